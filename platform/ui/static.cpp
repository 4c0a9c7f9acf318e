// The "Static" class: texts drawn with the colours and brush of the parent's WM_CTLCOLORSTATIC, pictures
// (SS_BITMAP, SS_ICON), rectangles and frames, and owner-drawn statics (WM_DRAWITEM).
#include <QWidget>

#include "platform/ui/behaviours.h"
#include "platform/ui/gdi_qt.h"
#include "platform/ui/static.h"

namespace ui {
namespace {

DWORD StaticType(const WindowState& state) { return state.style & SS_TYPEMASK; }

// DrawText flags for a text static's style.
UINT TextFormat(DWORD style) {
  const DWORD type = style & SS_TYPEMASK;
  UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  // DrawText centres vertically only for a single line, so the two flags go together, and such a
  // text no longer wraps.
  if (style & SS_CENTERIMAGE) format |= DT_VCENTER | DT_SINGLELINE;
  switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS: format |= DT_END_ELLIPSIS | DT_SINGLELINE; break;
    case SS_PATHELLIPSIS: format |= DT_PATH_ELLIPSIS | DT_SINGLELINE; break;
    case SS_WORDELLIPSIS: format |= DT_WORD_ELLIPSIS | DT_SINGLELINE; break;
    default: break;
  }
  // Wrapping is added only when nothing above asked for a single line. For example, SS_CENTER with
  // SS_CENTERIMAGE gives DT_CENTER, DT_VCENTER and DT_SINGLELINE without DT_WORDBREAK, while plain
  // SS_CENTER gives DT_CENTER with DT_WORDBREAK.
  if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) format |= DT_SINGLELINE;
  else if (!(format & DT_SINGLELINE)) format |= DT_WORDBREAK;
  return format;
}

// Answers a static's messages from the style, text and font in its WindowState; only the picture
// handle is kept here. Changes just invalidate the window, and the drawing waits until WM_PAINT
// reaches Draw.
class StaticBehaviour : public Behaviour {
 public:
  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_CREATE:
        LoadImageFromText(state);
        return 0;
      case STM_SETIMAGE:
      case STM_SETICON: {
        HANDLE old = m_image;
        // STM_SETICON carries the handle in wParam; STM_SETIMAGE carries it in lParam, with the
        // picture type in wParam. The previous handle goes back to the sender and is not deleted
        // here.
        m_image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wParam : lParam);
        InvalidateRect(state.hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
      }
      case STM_GETIMAGE:
      case STM_GETICON:
        return reinterpret_cast<LRESULT>(m_image);
      case WM_LBUTTONDOWN:
        if (state.style & SS_NOTIFY) NotifyParentCommand(state, STN_CLICKED);
        return 0;
      case WM_LBUTTONDBLCLK:
        if (state.style & SS_NOTIFY) NotifyParentCommand(state, STN_DBLCLK);
        return 0;
      case WM_NCHITTEST:
        return (state.style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
      case WM_ERASEBKGND:
        return 1;  // painted with the text in WM_PAINT
      case WM_ENABLE:
        InvalidateRect(state.hwnd, nullptr, TRUE);
        return 0;
      case WM_PAINT:
        Paint(state);
        return 0;
      default:
        return PlainDefWindowProc(state, message, wParam, lParam);
    }
  }

  void Created(WindowState& state) override { UpdateMouseTransparency(state); }
  void StyleChanged(WindowState& state, DWORD) override {
    UpdateMouseTransparency(state);
    InvalidateRect(state.hwnd, nullptr, TRUE);
  }
  void TextChanged(WindowState& state) override { InvalidateRect(state.hwnd, nullptr, TRUE); }

 private:
  void UpdateMouseTransparency(WindowState& state) {
    // Qt picks the widget under the mouse itself, so the HTTRANSPARENT answer has to be matched by
    // this attribute. It is set again on each style change because SS_NOTIFY may come or go.
    if (state.widget) state.widget->setAttribute(Qt::WA_TransparentForMouseEvents, !(state.style & SS_NOTIFY));
  }

  // A picture static's template text names its bitmap or icon resource (decimal id).
  void LoadImageFromText(WindowState& state) {
    const DWORD type = StaticType(state);
    if ((type != SS_BITMAP && type != SS_ICON) || state.text.empty()) return;
    wchar_t* end = nullptr;
    unsigned long id = wcstoul(state.text.c_str() + (state.text[0] == L'#' ? 1 : 0), &end, 10);
    // Both "#101" and "101" give 101. Text left over after the number, as in "101x", a zero and
    // values above 0xFFFF are refused, since a resource id has to fit in 16 bits; m_image then
    // stays as it was.
    if (!end || *end || id == 0 || id > 0xFFFF) return;
    m_image = LoadImage(nullptr, MAKEINTRESOURCE(id), type == SS_BITMAP ? IMAGE_BITMAP : IMAGE_ICON, 0, 0, 0);
  }

  void Paint(WindowState& state) {
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(state.hwnd, &paint);
    if (hdc) Draw(state, hdc);
    EndPaint(state.hwnd, &paint);
  }

  void Draw(WindowState& state, HDC hdc) {
    const DWORD type = StaticType(state);
    RECT client{0, 0, state.rect.width(), state.rect.height()};
    HWND parent = state.IsChild() ? state.parent : state.owner;
    // The parent paints the whole area, background included, as this returns before the brush is
    // asked for. The structure lives on the stack, so it is valid only during the SendMessage
    // call.
    if (type == SS_OWNERDRAW) {
      DRAWITEMSTRUCT dis{ODT_STATIC, static_cast<UINT>(state.id), 0, ODA_DRAWENTIRE, state.Enabled() ? 0u : ODS_DISABLED,
                         state.hwnd, hdc, client, 0};
      if (parent) ::SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(state.id), reinterpret_cast<LPARAM>(&dis));
      return;
    }
    // The font goes in before WM_CTLCOLORSTATIC is sent, so whatever the parent's handler sets on
    // the DC comes later and stays in force for the text.
    SelectObject(hdc, state.font ? reinterpret_cast<HGDIOBJ>(state.font) : GetStockObject(DEFAULT_GUI_FONT));
    HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(::SendMessage(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
                                                                    reinterpret_cast<LPARAM>(state.hwnd)))
                          : nullptr;
    switch (type) {
      case SS_BLACKRECT: case SS_GRAYRECT: case SS_WHITERECT:
        FillRect(hdc, &client, GetSysColorBrush(type == SS_BLACKRECT ? COLOR_WINDOWFRAME : type == SS_GRAYRECT ? COLOR_BTNSHADOW : COLOR_WINDOW));
        return;
      case SS_BLACKFRAME: case SS_GRAYFRAME: case SS_WHITEFRAME: case SS_ETCHEDFRAME:
        FrameRect(hdc, &client, GetSysColorBrush(type == SS_BLACKFRAME ? COLOR_WINDOWFRAME : type == SS_WHITEFRAME ? COLOR_WINDOW : COLOR_BTNSHADOW));
        return;
      case SS_ETCHEDHORZ: {
        RECT line{0, 0, client.right, 1};
        FillRect(hdc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
        return;
      }
      case SS_ETCHEDVERT: {
        RECT line{0, 0, 1, client.bottom};
        FillRect(hdc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
        return;
      }
      default:
        break;
    }
    // WM_ERASEBKGND painted nothing, so this fill is the background of texts and pictures; with a
    // null brush the old pixels stay.
    if (brush) FillRect(hdc, &client, brush);
    if (type == SS_BITMAP || type == SS_ICON) {
      DrawPicture(state, hdc, client);
      return;
    }
    // This must follow WM_CTLCOLORSTATIC, or the parent's text colour would replace the grey.
    if (!state.Enabled()) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(hdc, state.text.c_str(), -1, &client, TextFormat(state.style));
  }

  void DrawPicture(WindowState& state, HDC hdc, RECT client) {
    if (!m_image) return;
    BITMAP info{};
    if (!GetObject(m_image, sizeof info, &info)) return;
    int x = 0, y = 0;
    if (state.style & SS_CENTERIMAGE) {
      // A picture 40 wide in a client 100 wide starts at 30. A larger one gets a negative start,
      // 50 in 20 giving -15, and is cut evenly on both sides.
      x = (client.right - info.bmWidth) / 2;
      y = (client.bottom - info.bmHeight) / 2;
    }
    HDC memory = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(memory, m_image);
    BitBlt(hdc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    // The picture is taken out of the memory DC before the DC is deleted, so that it can be
    // selected again at the next paint.
    SelectObject(memory, old);
    DeleteDC(memory);
  }

  HANDLE m_image = nullptr;
};

}  // namespace

std::unique_ptr<Behaviour> MakeStaticBehaviour() { return std::make_unique<StaticBehaviour>(); }

}  // namespace ui

IMPLEMENT_DYNAMIC(CStatic, CWnd)

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"Static", text, style, rect, parent, id);
}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Only WM_DRAWITEM is kept from the base class. The TRUE returned marks it as handled, and
  // result may be null.
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  if (result) *result = TRUE;
  return TRUE;
}
