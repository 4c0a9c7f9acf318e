// The "SysHeader32" class: sections with a text, a width and an alignment, painted with the Qt style's header
// sections. The list view that owns a header reads the section widths from it.
#include "platform/ui/header.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

#include <string>
#include <vector>

#include "platform/ui/behaviours.h"
#include "platform/ui/gdi_qt.h"
#include "platform/ui/native.h"

namespace ui {
namespace {

// A new section has width 0 until an item with HDI_WIDTH sets it, and is then neither visible nor
// clickable.
struct Section {
  std::wstring text;
  int width = 0;
  int format = HDF_LEFT | HDF_STRING;
  LPARAM data = 0;
  int image = -1;
};

// Holds the sections in display order. Their positions are not stored: SectionRect, SectionAt and
// Draw each add up the widths from the left, so these three have to keep agreeing on the layout.
class HeaderBehaviour : public Behaviour {
 public:
  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case HDM_GETITEMCOUNT:
        return static_cast<LRESULT>(m_sections.size());
      case HDM_INSERTITEM:
        return Insert(state, static_cast<int>(wParam), reinterpret_cast<const HDITEM*>(lParam));
      case HDM_DELETEITEM:
        if (!Valid(wParam)) return FALSE;
        m_sections.erase(m_sections.begin() + static_cast<int>(wParam));
        Redraw(state);
        return TRUE;
      case HDM_GETITEM:
        return Valid(wParam) && lParam ? Get(m_sections[wParam], *reinterpret_cast<HDITEM*>(lParam)) : FALSE;
      case HDM_SETITEM:
        if (!Valid(wParam) || !lParam) return FALSE;
        Set(m_sections[wParam], *reinterpret_cast<const HDITEM*>(lParam));
        Redraw(state);
        return TRUE;
      case HDM_GETITEMRECT:
        if (!Valid(wParam) || !lParam) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = SectionRect(state, static_cast<int>(wParam));
        return TRUE;
      case HDM_LAYOUT:
        return Layout(state, reinterpret_cast<HDLAYOUT*>(lParam));
      case WM_LBUTTONDOWN: {
        const int index = SectionAt(GET_X_LPARAM(lParam));
        // Without HDS_BUTTONS nothing is pressed, so no click is reported later. The capture
        // brings the release here even if the mouse has left the header.
        if (index >= 0 && (state.style & HDS_BUTTONS)) m_pressed = index, SetCapture(state.hwnd), Redraw(state);
        return 0;
      }
      case WM_LBUTTONUP: {
        const int pressed = m_pressed;
        if (pressed < 0) return 0;
        // Cleared before the capture is released, so that a WM_CAPTURECHANGED arriving from that
        // call finds nothing left to undo. The local copy still tells which section was pressed.
        m_pressed = -1;
        if (GetCapture() == state.hwnd) ReleaseCapture();
        Redraw(state);
        // A click counts only if the button is released over the section where it went down. The
        // parent is told last, when the pressed state is already settled.
        if (SectionAt(GET_X_LPARAM(lParam)) == pressed) Notify(state, HDN_ITEMCLICK, pressed);
        return 0;
      }
      case WM_LBUTTONDBLCLK: {
        // The second press of a double click: the section is told HDN_ITEMDBLCLICK, not another click.
        const int index = SectionAt(GET_X_LPARAM(lParam));
        // m_pressed stays unset here, so the release that follows a double click returns early and
        // does not report a further click. Unlike a click, this does not depend on HDS_BUTTONS.
        if (index >= 0) Notify(state, HDN_ITEMDBLCLICK, index);
        return 0;
      }
      case WM_CAPTURECHANGED:
        // Losing the capture to something else cancels the press without telling the parent.
        if (m_pressed >= 0) m_pressed = -1, Redraw(state);
        return 0;
      case WM_ERASEBKGND:
        // Draw fills the whole client area itself, so erasing first would only cause flicker.
        return 1;
      case WM_PAINT:
        Paint(state);
        return 0;
      default:
        return PlainDefWindowProc(state, message, wParam, lParam);
    }
  }

 private:
  // WPARAM is unsigned, so a negative index passed through the CHeaderCtrl wrappers turns into a
  // huge number and fails this one comparison.
  bool Valid(WPARAM index) const { return index < m_sections.size(); }
  void Redraw(WindowState& state) { InvalidateRect(state.hwnd, nullptr, TRUE); }

  LRESULT Insert(WindowState& state, int index, const HDITEM* item) {
    if (!item) return -1;
    // An index past the end appends and a negative one inserts at the front. With three sections,
    // 99 becomes 3, and that real position is what the caller gets back.
    index = std::clamp(index, 0, static_cast<int>(m_sections.size()));
    Section section;
    Set(section, *item);
    m_sections.insert(m_sections.begin() + index, section);
    Redraw(state);
    return index;
  }

  // Changes only the fields named in the mask, so the others keep their values, or their defaults
  // for a section being inserted.
  static void Set(Section& section, const HDITEM& item) {
    if (item.mask & HDI_TEXT) section.text = item.pszText ? item.pszText : L"";
    // Negative widths would make the running left edge go backwards and sections overlap, so they
    // become 0.
    if (item.mask & HDI_WIDTH) section.width = std::max(item.cxy, 0);
    if (item.mask & HDI_FORMAT) section.format = item.fmt;
    if (item.mask & HDI_LPARAM) section.data = item.lParam;
    if (item.mask & HDI_IMAGE) section.image = item.iImage;
  }

  static BOOL Get(const Section& section, HDITEM& item) {
    if (item.mask & HDI_TEXT && item.pszText && item.cchTextMax > 0) {
      // cchTextMax counts the terminating zero as well. A buffer of 4 receives "Nam" from "Name",
      // followed by the zero.
      const size_t n = std::min(section.text.size(), static_cast<size_t>(item.cchTextMax - 1));
      std::copy_n(section.text.c_str(), n, item.pszText);
      item.pszText[n] = 0;
    }
    if (item.mask & HDI_WIDTH) item.cxy = section.width;
    if (item.mask & HDI_FORMAT) item.fmt = section.format;
    if (item.mask & HDI_LPARAM) item.lParam = section.data;
    if (item.mask & HDI_IMAGE) item.iImage = section.image;
    return TRUE;
  }

  // The index must be valid; the caller checks it. With widths 50, 80 and 30, section 2 runs from
  // 130 to 160.
  RECT SectionRect(const WindowState& state, int index) const {
    int left = 0;
    for (int i = 0; i < index; ++i) left += m_sections[static_cast<size_t>(i)].width;
    return RECT{left, 0, left + m_sections[static_cast<size_t>(index)].width, state.rect.height()};
  }

  int SectionAt(int x) const {
    int left = 0;
    for (size_t i = 0; i < m_sections.size(); ++i) {
      // Half-open like the rectangles: with widths 50 and 80, x = 50 belongs to section 1, not 0.
      // A section of width 0 can never match, and a point beyond the last one gives -1.
      if (x >= left && x < left + m_sections[i].width) return static_cast<int>(i);
      left += m_sections[i].width;
    }
    return -1;
  }

  // The header takes the top of the given rectangle, as high as its font needs.
  LRESULT Layout(WindowState& state, HDLAYOUT* layout) {
    if (!layout || !layout->prc || !layout->pwpos) return FALSE;
    RECT& area = *layout->prc;
    // A hidden header still answers, with height 0, so the parent leaves no gap for it.
    const int height = (state.style & HDS_HIDDEN) ? 0 : QFontMetrics(ControlFont(state)).height() + 8;
    *layout->pwpos = WINDOWPOS{state.hwnd, nullptr, area.left, area.top, area.right - area.left, height, SWP_NOZORDER};
    // Moved only after the header's own position was taken from area.top. With a font height of
    // 16, an area starting at 0 gives a header 24 high and leaves the rest starting at 24.
    area.top += height;
    return TRUE;
  }

  void Notify(WindowState& state, UINT code, int index) {
    NMHEADER notice{};
    notice.hdr.code = code;
    notice.iItem = index;
    notice.iButton = 0;
    NotifyParent(state, notice.hdr);
  }

  void Paint(WindowState& state) {
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(state.hwnd, &paint);
    if (hdc) Draw(state, hdc);
    // Has to follow BeginPaint even when no device context was obtained.
    EndPaint(state.hwnd, &paint);
  }

  void Draw(WindowState& state, HDC hdc) {
    const QRect client = state.ClientRect();
    HWND parent = state.IsChild() ? state.parent : state.owner;
    // Selected before the loop, so an owner drawing its section gets a device context that already
    // has the header's font.
    SelectObject(hdc, state.font ? reinterpret_cast<HGDIOBJ>(state.font) : GetStockObject(DEFAULT_GUI_FONT));
    PaintOnDc(hdc, QRectF(client), [&](QPainter& painter, detail::Dc&) {
      painter.fillRect(client, QApplication::palette().button());
    });
    int left = 0;
    // Runs one step past the last section: that extra step is the filler, which covers what the
    // sections leave free. In a client 200 wide with sections of 50 and 80 it is 70 wide; if
    // nothing is left, the loop ends.
    for (size_t i = 0; i <= m_sections.size(); ++i) {
      const bool filler = i == m_sections.size();
      const int width = filler ? std::max(0, client.width() - left) : m_sections[i].width;
      if (width <= 0 && filler) break;
      RECT cell{left, 0, left + width, client.height()};
      if (!filler && (m_sections[i].format & HDF_OWNERDRAW)) {
        DRAWITEMSTRUCT dis{ODT_HEADER, static_cast<UINT>(state.id), static_cast<UINT>(i), ODA_DRAWENTIRE,
                           m_pressed == static_cast<int>(i) ? ODS_SELECTED : 0u, state.hwnd, hdc, cell,
                           static_cast<ULONG_PTR>(m_sections[i].data)};
        // The parent draws the whole cell, or passes the message back to CHeaderCtrl::DrawItem.
        // Without a parent only the background filled above is seen.
        if (parent) ::SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(state.id), reinterpret_cast<LPARAM>(&dis));
      } else {
        DrawSection(state, hdc, cell, filler ? nullptr : &m_sections[i], m_pressed == static_cast<int>(i));
      }
      left += width;
    }
  }

  void DrawSection(WindowState& state, HDC hdc, RECT cell, const Section* section, bool pressed) {
    QStyleOptionHeader option;
    option.rect = QRect(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top);
    option.state = QStyle::State_Raised | (state.Enabled() ? QStyle::State_Enabled : QStyle::State_None);
    if (pressed) option.state |= QStyle::State_Sunken;
    option.position = QStyleOptionHeader::Middle;
    PaintOnDc(hdc, QRectF(option.rect), [&](QPainter& painter, detail::Dc&) {
      QApplication::style()->drawControl(QStyle::CE_HeaderSection, &option, &painter);
    });
    // The filler has no section behind it, so it gets the style's background but no text.
    if (!section) return;
    RECT text{cell.left + 6, cell.top, cell.right - 6, cell.bottom};
    // Only the justification bits are compared, since format also carries flags such as
    // HDF_STRING. Any value other than right or center is drawn left-aligned.
    const int align = section->format & HDF_JUSTIFYMASK;
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(state.Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawText(hdc, section->text.c_str(), -1, &text,
             DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX |
                 (align == HDF_RIGHT ? DT_RIGHT : align == HDF_CENTER ? DT_CENTER : DT_LEFT));
  }

  std::vector<Section> m_sections;
  // Index of the section held down by the mouse, or -1 for none.
  int m_pressed = -1;
};

}  // namespace

std::unique_ptr<Behaviour> MakeHeaderBehaviour() { return std::make_unique<HeaderBehaviour>(); }

}  // namespace ui

IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)

BOOL CHeaderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"SysHeader32", L"", style, rect, parent, id);
}

// Turns the reflected WM_DRAWITEM into a call of the virtual DrawItem and reports it as handled;
// everything else goes on to CWnd.
BOOL CHeaderCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  if (result) *result = TRUE;
  return TRUE;
}
