// The "msctls_trackbar32" class, painted through WM_PAINT with the Qt style's slider; the same style geometry
// places the thumb for drawing and for the mouse.
#include "platform/ui/slider.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include "platform/ui/behaviours.h"
#include "platform/ui/gdi_qt.h"
#include "platform/ui/native.h"

namespace ui {
namespace {

// Holds one slider's range, position and drag state. User input moves the thumb here first through
// SetPos, and then Scroll tells the parent, so a handler that asks for the position already gets
// the new one. Drawing and hit-testing both build on Option, which keeps them in step.
class SliderBehaviour : public Behaviour {
 public:
  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case TBM_GETPOS: return m_pos;
      case TBM_GETRANGEMIN: return m_min;
      case TBM_GETRANGEMAX: return m_max;
      case TBM_SETPOS:
        // A position set by message is not reported back to the parent; only mouse and key input
        // calls Scroll.
        SetPos(state, static_cast<int>(lParam));
        return 0;
      case TBM_SETRANGE:
        // Both ends come packed as 16-bit halves. The cast to short restores the sign, so 0xFFF6
        // becomes -10 and not 65526.
        m_min = static_cast<short>(LOWORD(lParam));
        m_max = static_cast<short>(HIWORD(lParam));
        RangeChanged(state);
        return 0;
      case TBM_SETRANGEMIN:
        m_min = static_cast<int>(lParam);
        RangeChanged(state);
        return 0;
      case TBM_SETRANGEMAX:
        m_max = static_cast<int>(lParam);
        RangeChanged(state);
        return 0;
      case TBM_SETTICFREQ:
        m_ticFrequency = std::max(1, static_cast<int>(wParam));
        Redraw(state);
        return 0;
      // The exchange stores the new size and returns the old one as the message's result.
      case TBM_SETPAGESIZE: return std::exchange(m_page, static_cast<int>(lParam));
      case TBM_GETPAGESIZE: return m_page;
      case TBM_SETLINESIZE: return std::exchange(m_line, static_cast<int>(lParam));
      case TBM_GETLINESIZE: return m_line;
      case TBM_GETTHUMBRECT:
      case TBM_GETCHANNELRECT: {
        if (!lParam) return 0;
        // QRect's right and bottom are the last pixels inside, while RECT's lie one past them,
        // hence the + 1 below: left 10 with width 5 has right() 14 and becomes 15.
        const QRect part = Part(state, message == TBM_GETTHUMBRECT ? QStyle::SC_SliderHandle : QStyle::SC_SliderGroove);
        *reinterpret_cast<RECT*>(lParam) = RECT{part.left(), part.top(), part.right() + 1, part.bottom() + 1};
        return 0;
      }
      case WM_LBUTTONDOWN:
        Press(state, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
      case WM_MOUSEMOVE:
        if (m_dragging) Drag(state, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
      case WM_LBUTTONUP:
        Release(state);
        return 0;
      case WM_CAPTURECHANGED:
        // Release gives up the capture itself, which can send this message again; by then both
        // flags are clear and it is ignored.
        if (m_dragging || m_paging) Release(state);
        return 0;
      case WM_KEYDOWN:
        Key(state, static_cast<UINT>(wParam));
        return 0;
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        m_focused = message == WM_SETFOCUS;
        Redraw(state);
        return 0;
      case WM_GETDLGCODE:
        // Asks the dialog to leave the arrow keys to the slider instead of moving the focus with
        // them.
        return DLGC_WANTARROWS;
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
        Paint(state);
        return 0;
      default:
        return PlainDefWindowProc(state, message, wParam, lParam);
    }
  }

  void EnableChanged(WindowState& state) override { Redraw(state); }
  void StyleChanged(WindowState& state, DWORD) override { Redraw(state); }

 private:
  void Redraw(WindowState& state) { InvalidateRect(state.hwnd, nullptr, TRUE); }
  bool Vertical(const WindowState& state) const { return state.style & TBS_VERT; }

  void RangeChanged(WindowState& state) {
    // The minimum wins over a smaller maximum. Setting the minimum to 200 on a 0 to 100 slider
    // gives 200 to 200 until a new maximum arrives. The clamp below needs its bounds in this
    // order.
    if (m_max < m_min) m_max = m_min;
    m_pos = std::clamp(m_pos, m_min, m_max);
    Redraw(state);
  }

  // Returns true when the position moved.
  bool SetPos(WindowState& state, int pos) {
    // Callers may pass a target outside the range; it stops at the nearer end. The result lets
    // mouse handlers skip the parent's message when nothing moved.
    pos = std::clamp(pos, m_min, m_max);
    if (pos == m_pos) return false;
    m_pos = pos;
    Redraw(state);
    return true;
  }

  // Tells the parent about a move by the user.
  void Scroll(WindowState& state, UINT code, int pos = 0) {
    // A child reports to its parent, another window to its owner; a slider with neither moves
    // silently.
    HWND parent = state.IsChild() ? state.parent : state.owner;
    if (!parent) return;
    ::SendMessage(parent, Vertical(state) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                  reinterpret_cast<LPARAM>(state.hwnd));
  }

  QStyleOptionSlider Option(const WindowState& state) const {
    QStyleOptionSlider option;
    option.rect = state.ClientRect();
    option.minimum = m_min;
    option.maximum = m_max;
    option.sliderPosition = m_pos;
    option.sliderValue = m_pos;
    option.singleStep = m_line;
    option.pageStep = m_page;
    option.orientation = Vertical(state) ? Qt::Vertical : Qt::Horizontal;
    option.upsideDown = Vertical(state);  // the minimum is at the top, as on the platform
    option.tickInterval = m_ticFrequency;
    // The order of the tests matters: no ticks overrides both sides, which overrides the top.
    // Ticks below are the default, as that style has no bit to test.
    option.tickPosition = (state.style & TBS_NOTICKS) ? QSlider::NoTicks
                          : (state.style & TBS_BOTH)  ? QSlider::TicksBothSides
                          : (state.style & TBS_TOP)   ? QSlider::TicksAbove
                                                      : QSlider::TicksBelow;
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle |
                         (option.tickPosition != QSlider::NoTicks ? QStyle::SC_SliderTickmarks : QStyle::SC_None);
    option.state = (state.Enabled() ? QStyle::State_Enabled : QStyle::State_None) |
                   (m_focused ? QStyle::State_HasFocus : QStyle::State_None) |
                   (Vertical(state) ? QStyle::State_None : QStyle::State_Horizontal);
    // The handle is drawn pressed for as long as the drag lasts, which is why Press and Release
    // redraw even if the position stays.
    if (m_dragging) option.activeSubControls = QStyle::SC_SliderHandle, option.state |= QStyle::State_Sunken;
    return option;
  }

  QRect Part(const WindowState& state, QStyle::SubControl part) const {
    QStyleOptionSlider option = Option(state);
    return QApplication::style()->subControlRect(QStyle::CC_Slider, &option, part, nullptr);
  }

  // Maps a point to the value whose thumb would be centred on it. In a horizontal groove from 0,
  // 110 wide, with a handle of 10, the start is 5 and the span 100, so x = 55 gives 50 in a range
  // of 0 to 100. Points beyond either end give the end value.
  int ValueAt(const WindowState& state, QPoint point) const {
    const QRect groove = Part(state, QStyle::SC_SliderGroove);
    const QRect handle = Part(state, QStyle::SC_SliderHandle);
    const bool vertical = Vertical(state);
    const int length = vertical ? handle.height() : handle.width();
    const int start = (vertical ? groove.top() : groove.left()) + length / 2;
    const int span = (vertical ? groove.height() : groove.width()) - length;
    const int at = (vertical ? point.y() : point.x()) - start;
    // The last argument must equal the upsideDown flag set in Option, or the mouse and the drawn
    // thumb would run in opposite directions.
    return QStyle::sliderValueFromPosition(m_min, m_max, at, std::max(span, 1), vertical);
  }

  void Press(WindowState& state, QPoint point) {
    SetFocus(state.hwnd);
    SetCapture(state.hwnd);
    if (Part(state, QStyle::SC_SliderHandle).contains(point)) {
      m_dragging = true;
      // Kept in value units, not pixels. A thumb at 40 grabbed where the value reads 42 stores 2,
      // so dragging to 62 sets 60 and the press itself moves nothing.
      m_grabOffset = ValueAt(state, point) - m_pos;
      Redraw(state);
      return;
    }
    // A press beside the thumb pages towards the point.
    m_paging = true;
    // Steps one whole page, however near the point is: from 50 with page 20, a press at value 45
    // goes to 30. At the end of the range no page message is sent, but m_paging still brings
    // TB_ENDTRACK on release.
    const bool up = ValueAt(state, point) < m_pos;
    if (SetPos(state, m_pos + (up ? -m_page : m_page))) Scroll(state, up ? TB_PAGEUP : TB_PAGEDOWN);
  }

  void Drag(WindowState& state, QPoint point) {
    if (SetPos(state, ValueAt(state, point) - m_grabOffset)) Scroll(state, TB_THUMBTRACK, m_pos);
  }

  void Release(WindowState& state) {
    // The flags are copied and cleared before ReleaseCapture, since a nested WM_CAPTURECHANGED
    // must find them clear; otherwise the parent would get the closing messages twice.
    const bool dragged = m_dragging;
    const bool paged = m_paging;
    m_dragging = m_paging = false;
    if (GetCapture() == state.hwnd) ReleaseCapture();
    // The final position goes out before TB_ENDTRACK. A button release without a press sends
    // neither.
    if (dragged) Scroll(state, TB_THUMBPOSITION, m_pos);
    if (dragged || paged) Scroll(state, TB_ENDTRACK);
    Redraw(state);
  }

  void Key(WindowState& state, UINT key) {
    // Right and down move towards the maximum, as the platform's slider does.
    int target = m_pos;
    UINT code;
    switch (key) {
      case VK_LEFT: case VK_UP: target -= m_line; code = TB_LINEUP; break;
      case VK_RIGHT: case VK_DOWN: target += m_line; code = TB_LINEDOWN; break;
      case VK_PRIOR: target -= m_page; code = TB_PAGEUP; break;
      case VK_NEXT: target += m_page; code = TB_PAGEDOWN; break;
      case VK_HOME: target = m_min; code = TB_TOP; break;
      case VK_END: target = m_max; code = TB_BOTTOM; break;
      // Other keys leave here, before code is read without a value.
      default: return;
    }
    // The target may overshoot and is clamped: 95 plus a page of 20 ends at 100. The result is not
    // checked, so unlike a drag, a key at the end of the range still notifies the parent.
    SetPos(state, target);
    Scroll(state, code);
    Scroll(state, TB_ENDTRACK);
  }

  void Paint(WindowState& state) {
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(state.hwnd, &paint);
    if (hdc) {
      HWND parent = state.IsChild() ? state.parent : state.owner;
      // Asks the parent for its background brush, as a static control would, so the slider blends
      // in with the window around it. Without a parent or a brush the button face colour is used.
      HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(::SendMessage(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
                                                                      reinterpret_cast<LPARAM>(state.hwnd)))
                            : nullptr;
      RECT client{0, 0, state.rect.width(), state.rect.height()};
      // The whole client area must be filled before the style draws, because WM_ERASEBKGND erases
      // nothing.
      FillRect(hdc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
      const QStyleOptionSlider option = Option(state);
      PaintOnDc(hdc, QRectF(option.rect), [&](QPainter& painter, detail::Dc&) {
        QApplication::style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, nullptr);
      });
    }
    EndPaint(state.hwnd, &paint);
  }

  int m_min = 0;
  int m_max = 100;
  // Stays within m_min and m_max; RangeChanged and SetPos restore this after every change.
  int m_pos = 0;
  int m_line = 1;
  int m_page = 20;
  int m_ticFrequency = 1;
  int m_grabOffset = 0;
  // A press sets either this or m_paging, depending on whether it hit the thumb, and Release
  // clears both.
  bool m_dragging = false;
  bool m_paging = false;
  bool m_focused = false;
};

}  // namespace

// Each call makes a new object, since range, position and drag state belong to a single slider.
std::unique_ptr<Behaviour> MakeSliderBehaviour() { return std::make_unique<SliderBehaviour>(); }

}  // namespace ui

IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"msctls_trackbar32", L"", style, rect, parent, id);
}
