// The "ScrollBar" class, painted through WM_PAINT with the Qt style's scroll bar, whose geometry also tells
// which part the mouse pressed.
#include "platform/ui/scrollbar.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include "platform/ui/behaviours.h"
#include "platform/ui/gdi_qt.h"
#include "platform/ui/window_state.h"

namespace ui {
namespace {

// Holds one scroll bar's range, page and position. Mouse input never changes m_info: a press or
// drag only sends messages to the parent, and the position moves when a set message comes back
// through Set. The drag keeps its own position in m_trackPos meanwhile.
class ScrollBarBehaviour : public Behaviour {
 public:
  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case SBM_GETPOS:
        return m_info.nPos;
      case SBM_SETPOS: {
        const int old = m_info.nPos;
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
        Set(state, info);
        return old;
      }
      case SBM_SETRANGE: {
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
        Set(state, info);
        // Set may have clamped the position to the new range, so this is the value after the
        // change.
        return m_info.nPos;
      }
      case SBM_GETRANGE:
        if (auto* low = reinterpret_cast<LPINT>(wParam)) *low = m_info.nMin;
        if (auto* high = reinterpret_cast<LPINT>(lParam)) *high = m_info.nMax;
        return 0;
      case SBM_SETSCROLLINFO:
        // A null pointer changes nothing and still returns the current position.
        if (lParam) Set(state, *reinterpret_cast<const SCROLLINFO*>(lParam));
        return m_info.nPos;
      case SBM_GETSCROLLINFO: {
        auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!info) return FALSE;
        // Only the fields named in the caller's fMask are written; the others keep what the caller
        // had in them.
        if (info->fMask & SIF_RANGE) info->nMin = m_info.nMin, info->nMax = m_info.nMax;
        if (info->fMask & SIF_PAGE) info->nPage = m_info.nPage;
        if (info->fMask & SIF_POS) info->nPos = m_info.nPos;
        // Outside a drag there is no tracked position, so the settled one is reported.
        if (info->fMask & SIF_TRACKPOS) info->nTrackPos = m_tracking ? m_trackPos : m_info.nPos;
        return TRUE;
      }
      case WM_LBUTTONDOWN:
        Press(state, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
      case WM_MOUSEMOVE:
        if (m_tracking) Track(state, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
      case WM_LBUTTONUP:
      // Losing the capture ends a press just as letting go of the button does, so the parent still
      // gets its closing messages.
      case WM_CAPTURECHANGED:
        Release(state);
        return 0;
      case WM_ERASEBKGND:
        // Claims the erase as done, because Paint fills the background itself.
        return 1;
      case WM_PAINT:
        Paint(state);
        return 0;
      default:
        return PlainDefWindowProc(state, message, wParam, lParam);
    }
  }

  void EnableChanged(WindowState& state) override { InvalidateRect(state.hwnd, nullptr, TRUE); }

 private:
  bool Vertical(const WindowState& state) const { return state.style & SBS_VERT; }

  // The largest position at which a full page still fits. Range 0 to 100 with page 10 gives 100 -
  // 9 = 91; page 0 or 1 gives 100, and a page larger than the range gives nMin. nPage is unsigned,
  // so it is cast before the subtraction to keep page 0 from wrapping round.
  int Limit() const { return std::max(m_info.nMin, m_info.nMax - std::max(static_cast<int>(m_info.nPage) - 1, 0)); }

  void Set(WindowState& state, const SCROLLINFO& info) {
    // A maximum below the minimum is raised to it, which keeps the bounds of the clamp below in
    // order.
    if (info.fMask & SIF_RANGE) m_info.nMin = info.nMin, m_info.nMax = std::max(info.nMin, info.nMax);
    if (info.fMask & SIF_PAGE) m_info.nPage = info.nPage;
    if (info.fMask & SIF_POS) m_info.nPos = info.nPos;
    // Runs after all fields are in, so a position sent together with a new range or page is
    // checked against the new limits. It also pulls in an old position that no longer fits.
    m_info.nPos = std::clamp(m_info.nPos, m_info.nMin, Limit());
    InvalidateRect(state.hwnd, nullptr, TRUE);
  }

  void Scroll(WindowState& state, UINT code, int pos = 0) {
    // A child reports to its parent, another window to its owner; with neither, the message is
    // dropped.
    HWND parent = state.IsChild() ? state.parent : state.owner;
    // The position travels in the high word, so only its low 16 bits arrive: 70000 is received as
    // 4464. During SB_THUMBTRACK the parent can read the full value with SIF_TRACKPOS.
    if (!parent) return;
    ::SendMessage(parent, Vertical(state) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                  reinterpret_cast<LPARAM>(state.hwnd));
  }

  QStyleOptionSlider Option(const WindowState& state, int position) const {
    QStyleOptionSlider option;
    option.rect = state.ClientRect();
    option.minimum = m_info.nMin;
    // Qt's maximum is the last position the slider can take, not the end of the content, hence
    // Limit() rather than nMax. The page size goes in separately as pageStep.
    option.maximum = Limit();
    option.pageStep = std::max(1, static_cast<int>(m_info.nPage));
    option.singleStep = 1;
    option.sliderPosition = position;
    option.sliderValue = position;
    option.orientation = Vertical(state) ? Qt::Vertical : Qt::Horizontal;
    option.state = (state.Enabled() ? QStyle::State_Enabled : QStyle::State_None) |
                   (Vertical(state) ? QStyle::State_None : QStyle::State_Horizontal);
    option.subControls = QStyle::SC_All;
    return option;
  }

  QStyle::SubControl PartAt(const WindowState& state, QPoint point) const {
    QStyleOptionSlider option = Option(state, m_info.nPos);
    return QApplication::style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, point, nullptr);
  }

  // Turns a mouse point into a position for the handle's leading edge. With a vertical groove from
  // 16, 100 high, a handle of 20 and m_grab 5, y = 61 gives 61 - 16 - 5 = 40 of a span of 80,
  // which is 50 in a range of 0 to 100.
  int PositionAt(const WindowState& state, QPoint point) const {
    QStyleOptionSlider option = Option(state, m_info.nPos);
    const QRect groove = QApplication::style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, nullptr);
    const QRect handle = QApplication::style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, nullptr);
    const bool vertical = Vertical(state);
    const int length = vertical ? handle.height() : handle.width();
    const int span = (vertical ? groove.height() : groove.width()) - length;
    const int at = (vertical ? point.y() - groove.top() : point.x() - groove.left()) - m_grab;
    // The span is kept at 1 or more for a bar so short that the handle fills its groove.
    return QStyle::sliderValueFromPosition(m_info.nMin, Limit(), at, std::max(span, 1));
  }

  void Press(WindowState& state, QPoint point) {
    // With the capture held, moves and the button's release reach this window even when the
    // pointer has left it.
    SetCapture(state.hwnd);
    m_pressed = true;
    switch (PartAt(state, point)) {
      case QStyle::SC_ScrollBarSubLine: Scroll(state, SB_LINEUP); break;
      case QStyle::SC_ScrollBarAddLine: Scroll(state, SB_LINEDOWN); break;
      case QStyle::SC_ScrollBarSubPage: Scroll(state, SB_PAGEUP); break;
      case QStyle::SC_ScrollBarAddPage: Scroll(state, SB_PAGEDOWN); break;
      case QStyle::SC_ScrollBarSlider: {
        QStyleOptionSlider option = Option(state, m_info.nPos);
        const QRect handle = QApplication::style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, nullptr);
        // Remembers how far into the handle the press fell, so the handle does not jump to the
        // pointer: a handle starting at 40 pressed at 45 gives 5.
        m_grab = Vertical(state) ? point.y() - handle.top() : point.x() - handle.left();
        m_tracking = true;
        m_trackPos = m_info.nPos;
        break;
      }
      default:
        break;
    }
  }

  void Track(WindowState& state, QPoint point) {
    const int pos = PositionAt(state, point);
    // Mouse moves that map to the same position are not reported again.
    if (pos == m_trackPos) return;
    // Stored before the message goes out, so a parent asking for SIF_TRACKPOS in its handler sees
    // the new value.
    m_trackPos = pos;
    Scroll(state, SB_THUMBTRACK, pos);
  }

  void Release(WindowState& state) {
    if (!m_pressed) return;
    // Cleared before ReleaseCapture, which can bring WM_CAPTURECHANGED back into this method; the
    // nested call then returns at once and the closing messages are sent only once.
    m_pressed = false;
    if (GetCapture() == state.hwnd) ReleaseCapture();
    if (m_tracking) {
      m_tracking = false;
      // The final position must come before SB_ENDSCROLL, which closes every press, dragged or
      // not.
      Scroll(state, SB_THUMBPOSITION, m_trackPos);
    }
    Scroll(state, SB_ENDSCROLL);
  }

  void Paint(WindowState& state) {
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(state.hwnd, &paint);
    if (hdc) {
      // During a drag the thumb is drawn where the user holds it, even if the parent has not yet
      // set that position.
      const QStyleOptionSlider option = Option(state, m_tracking ? m_trackPos : m_info.nPos);
      PaintOnDc(hdc, QRectF(option.rect), [&](QPainter& painter, detail::Dc&) {
        painter.fillRect(option.rect, QApplication::palette().window());
        QApplication::style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, nullptr);
      });
    }
    EndPaint(state.hwnd, &paint);
  }

  SCROLLINFO m_info{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
  bool m_pressed = false;
  bool m_tracking = false;
  // This and m_grab are set afresh at the start of each drag and mean nothing before the first
  // one.
  int m_trackPos = 0;
  int m_grab = 0;
};

}  // namespace

std::unique_ptr<Behaviour> MakeScrollBarBehaviour() { return std::make_unique<ScrollBarBehaviour>(); }

}  // namespace ui

IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"ScrollBar", L"", style, rect, parent, id);
}

void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL redraw) {
  SendMessage(SBM_SETRANGE, static_cast<WPARAM>(minPos), maxPos);
  if (redraw) Invalidate();
}

BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO info, UINT mask) const {
  // Overwrites the caller's size and mask, so info needs no preparation but must not be null.
  info->cbSize = sizeof(SCROLLINFO);
  info->fMask = mask;
  return static_cast<BOOL>(SendMessage(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
}

int CScrollBar::GetScrollLimit() const {
  // Starts zeroed, so the result is 0 if the message goes unanswered. The sum below is the same as
  // the control's own limit: 0 to 100 with page 10 gives 91.
  SCROLLINFO info{};
  GetScrollInfo(&info, SIF_RANGE | SIF_PAGE);
  return std::max(info.nMin, info.nMax - std::max(static_cast<int>(info.nPage) - 1, 0));
}
