// The "tooltips_class32" class: a top-level popup painted through WM_PAINT, shown and hidden by its own timers.
#include "platform/ui/tooltip.h"

#include <algorithm>

#include <QFontMetrics>

#include <string>
#include <vector>

#include "platform/ui/behaviours.h"
#include "platform/ui/native.h"
#include "platform/ui/window_state.h"

namespace ui {
namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;

// hwnd and id together name a tool. With TTF_IDISHWND the id is itself a window handle and rect
// plays no part in the hit test.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  bool callback = false;
  std::wstring text;
  LPARAM data = 0;
};

class ToolTipBehaviour : public Behaviour {
 public:
  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    auto* info = reinterpret_cast<TOOLINFO*>(lParam);
    switch (message) {
      case TTM_ADDTOOL:
        if (!info) return FALSE;
        m_tools.push_back(MakeTool(*info));
        return TRUE;
      case TTM_DELTOOL:
        if (Tool* tool = info ? Find(*info) : nullptr) {
          if (m_current == Index(tool)) Hide(state);
          m_tools.erase(m_tools.begin() + Index(tool));
          m_current = -1;
        }
        return 0;
      case TTM_NEWTOOLRECT:
        if (Tool* tool = info ? Find(*info) : nullptr) tool->rect = info->rect;
        return 0;
      case TTM_UPDATETIPTEXT:
        if (Tool* tool = info ? Find(*info) : nullptr) {
          const Tool updated = MakeTool(*info);
          tool->callback = updated.callback;
          tool->text = updated.text;
          // A tip on screen is measured and placed again for its new text, and its pop time starts
          // over.
          if (m_shown && m_current == Index(tool)) Show(state);
        }
        return 0;
      case TTM_GETTEXT:
        if (Tool* tool = info ? Find(*info) : nullptr; tool && info->lpszText && wParam > 0) {
          // wParam counts the buffer with its terminator: 256 lets at most 255 characters through.
          // A callback tool has no stored text and yields an empty string.
          const std::wstring text = tool->text.substr(0, static_cast<size_t>(wParam) - 1);
          std::copy(text.begin(), text.end(), info->lpszText);
          info->lpszText[text.size()] = 0;
        }
        return 0;
      case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(m_tools.size());
      case TTM_GETCURRENTTOOL:
        if (!m_shown || m_current < 0) return FALSE;
        if (info) Describe(m_tools[static_cast<size_t>(m_current)], *info);
        return TRUE;
      case TTM_ACTIVATE:
        m_active = wParam != 0;
        if (!m_active) Hide(state);
        return 0;
      case TTM_SETDELAYTIME:
        // The time is the low word read as signed, so -1 arrives negative and SetDelay restores
        // the defaults.
        SetDelay(static_cast<DWORD>(wParam), static_cast<int>(static_cast<short>(LOWORD(lParam))));
        return 0;
      case TTM_SETMAXTIPWIDTH:
        return std::exchange(m_maxWidth, static_cast<int>(lParam));
      case TTM_SETTIPBKCOLOR:
        m_back = static_cast<COLORREF>(wParam);
        return 0;
      case TTM_SETTIPTEXTCOLOR:
        m_textColor = static_cast<COLORREF>(wParam);
        return 0;
      case TTM_POP:
        Hide(state);
        return 0;
      case TTM_RELAYEVENT:
        if (lParam) Relay(state, *reinterpret_cast<const MSG*>(lParam));
        return 0;
      case WM_TIMER:
        if (wParam == kShowTimer) {
          // A timer repeats until killed; this makes the delay fire once.
          KillTimer(state.hwnd, kShowTimer);
          if (m_current >= 0 && m_active) Show(state);
        } else if (wParam == kPopTimer) {
          Hide(state);
        }
        return 0;
      case WM_NCHITTEST:
        // Keeps the tip from taking the mouse, so the window under it goes on getting the moves it
        // relays.
        return HTTRANSPARENT;
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
        Paint(state);
        return 0;
      default:
        return PlainDefWindowProc(state, message, wParam, lParam);
    }
  }

 private:
  // The pointer must come from m_tools and holds until the vector next grows or shrinks.
  int Index(const Tool* tool) const { return static_cast<int>(tool - m_tools.data()); }

  static Tool MakeTool(const TOOLINFO& info) {
    Tool tool;
    tool.flags = info.uFlags;
    tool.hwnd = info.hwnd;
    tool.id = info.uId;
    tool.rect = info.rect;
    tool.data = info.lParam;
    // The callback mark is a special pointer value, not a string, and a resource id is a small
    // number in a pointer's place; both must be sorted out before the text is read as characters.
    // Null leaves the text empty, and Show then shows nothing.
    if (info.lpszText == LPSTR_TEXTCALLBACK) {
      tool.callback = true;
    } else if (info.lpszText && IS_INTRESOURCE(info.lpszText)) {
      CString text;
      text.LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info.lpszText)));
      tool.text = text.GetString();
    } else if (info.lpszText) {
      tool.text = info.lpszText;
    }
    return tool;
  }

  Tool* Find(const TOOLINFO& info) {
    for (Tool& tool : m_tools) {
      if (tool.hwnd == info.hwnd && tool.id == info.uId) return &tool;
    }
    return nullptr;
  }

  static void Describe(const Tool& tool, TOOLINFO& info) {
    info.uFlags = tool.flags;
    info.hwnd = tool.hwnd;
    info.uId = tool.id;
    info.rect = tool.rect;
    info.lParam = tool.data;
  }

  void SetDelay(DWORD kind, int milliseconds) {
    const bool reset = milliseconds < 0;
    switch (kind) {
      case TTDT_INITIAL: m_initial = reset ? 500 : milliseconds; break;
      case TTDT_AUTOPOP: m_autoPop = reset ? 5000 : milliseconds; break;
      case TTDT_RESHOW: break;
      default:
        // The automatic kind sets both times from one number: 200 gives a delay of 200 ms and a
        // stay of 2000 ms; a negative value gives 500 and 5000.
        m_initial = reset ? 500 : milliseconds;
        m_autoPop = reset ? 5000 : milliseconds * 10;
        break;
    }
  }

  // The point is in the client coordinates of the message's window, as tool rectangles are. Where
  // tools overlap, the first added wins; a rectangle's right and bottom edges are outside.
  int ToolAt(const MSG& msg) const {
    const POINT point{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    for (size_t i = 0; i < m_tools.size(); ++i) {
      const Tool& tool = m_tools[i];
      if (tool.flags & TTF_IDISHWND) {
        if (reinterpret_cast<HWND>(tool.id) == msg.hwnd) return static_cast<int>(i);
      } else if (tool.hwnd == msg.hwnd && PtInRect(&tool.rect, point)) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  void Relay(WindowState& state, const MSG& msg) {
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN) {
      Hide(state);
      // Forgetting the tool makes the next move over it count as a fresh entry, which starts the
      // delay again.
      m_current = -1;
      return;
    }
    if (msg.message != WM_MOUSEMOVE) return;
    POINT screen{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    ClientToScreen(msg.hwnd, &screen);
    // Kept for moves within a tool too, so Show places the tip where the mouse is when the delay
    // ends, not where it came in.
    m_cursor = screen;
    const int tool = ToolAt(msg);
    if (tool == m_current) return;
    // Also stops a delay still running for the tool just left.
    Hide(state);
    m_current = tool;
    if (tool >= 0 && m_active) SetTimer(state.hwnd, kShowTimer, static_cast<UINT>(m_initial), nullptr);
  }

  // For a callback tool, asks the tool's window with TTN_GETDISPINFO. The answer may be a string
  // pointer or a resource id in lpszText, or characters written into szText with lpszText left
  // null.
  std::wstring TextOf(WindowState& state, Tool& tool) {
    if (!tool.callback) return tool.text;
    NMTTDISPINFO ask{};
    ask.hdr.hwndFrom = state.hwnd;
    ask.hdr.idFrom = tool.id;
    ask.hdr.code = TTN_GETDISPINFO;
    ask.uFlags = tool.flags;
    ask.lParam = tool.data;
    // After this call only ask is read: the receiver may have changed the tool list that tool
    // refers into.
    if (tool.hwnd) ::SendMessage(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&ask));
    if (ask.lpszText && IS_INTRESOURCE(ask.lpszText)) {
      CString text;
      text.LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ask.lpszText)));
      return text.GetString();
    }
    return ask.lpszText ? std::wstring(ask.lpszText) : std::wstring(ask.szText);
  }

  void Show(WindowState& state) {
    if (m_current < 0) return;
    const std::wstring text = TextOf(state, m_tools[static_cast<size_t>(m_current)]);
    if (text.empty() || !FindWindowState(state.hwnd)) return;
    // Paint draws the window's own text, so the tip's text is stored there before the window
    // shows.
    SetWindowText(state.hwnd, text.c_str());
    QFontMetrics metrics(ControlFont(state));
    const int limit = m_maxWidth > 0 ? m_maxWidth : 10000;
    const QRect bounds = metrics.boundingRect(QRect(0, 0, limit, 10000), Qt::TextWordWrap, QString::fromStdWString(text));
    // Room for the margins Paint leaves, 4 pixels at each side and 3 above and below: a text of
    // 100 by 16 gets a window of 108 by 22.
    const int width = bounds.width() + 8;
    const int height = bounds.height() + 6;
    // Below the cursor, or above it where the screen's bottom edge would cut the tip; never past a side.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int x = std::max(0, std::min<int>(m_cursor.x, screenWidth - width));
    int y = m_cursor.y + 20;
    // With the cursor at 1070, a height of 22 and a screen 1080 high, 1090 + 22 runs over, so the
    // tip goes to 1070 - 22 - 4 = 1044.
    if (y + height > screenHeight) y = std::max(0, static_cast<int>(m_cursor.y) - height - 4);
    SetWindowPos(state.hwnd, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    m_shown = true;
    SetTimer(state.hwnd, kPopTimer, static_cast<UINT>(m_autoPop), nullptr);
  }

  // Stops both timers before looking at m_shown, because a delay can be running while no tip is
  // up. m_current stays, so a tip that timed out returns when the mouse re-enters the tool, not on
  // its next move inside it.
  void Hide(WindowState& state) {
    KillTimer(state.hwnd, kShowTimer);
    KillTimer(state.hwnd, kPopTimer);
    if (!m_shown) return;
    m_shown = false;
    ShowWindow(state.hwnd, SW_HIDE);
  }

  void Paint(WindowState& state) {
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(state.hwnd, &paint);
    if (hdc) {
      RECT client{0, 0, state.rect.width(), state.rect.height()};
      HBRUSH brush = CreateSolidBrush(m_back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : m_back);
      FillRect(hdc, &client, brush);
      DeleteObject(brush);
      FrameRect(hdc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
      SelectObject(hdc, state.font ? reinterpret_cast<HGDIOBJ>(state.font) : GetStockObject(DEFAULT_GUI_FONT));
      SetBkMode(hdc, TRANSPARENT);
      ::SetTextColor(hdc, m_textColor == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : m_textColor);
      RECT text{4, 3, client.right - 4, client.bottom - 3};
      DrawText(hdc, state.text.c_str(), -1, &text, DT_WORDBREAK | DT_NOPREFIX);
    }
    EndPaint(state.hwnd, &paint);
  }

  std::vector<Tool> m_tools;
  // Index into m_tools of the tool under the mouse, -1 for none; set while the delay still runs,
  // so it does not mean that a tip is up.
  int m_current = -1;
  bool m_shown = false;
  bool m_active = true;
  int m_initial = 500;
  int m_autoPop = 5000;
  int m_maxWidth = -1;
  COLORREF m_back = CLR_DEFAULT;
  COLORREF m_textColor = CLR_DEFAULT;
  POINT m_cursor{0, 0};
};

}  // namespace

std::unique_ptr<Behaviour> MakeToolTipBehaviour() { return std::make_unique<ToolTipBehaviour>(); }

}  // namespace ui

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  return CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"tooltips_class32", nullptr, WS_POPUP | style, 0, 0, 0, 0,
                  parent ? parent->GetSafeHwnd() : nullptr, nullptr);
}

// As the framework does: a tool with id 0 is the whole window (held by its parent), any other id is a rectangle
// of the window.
TOOLINFO CToolTipCtrl::Info(CWnd* wnd, UINT_PTR id) const {
  TOOLINFO info{};
  info.cbSize = sizeof(TOOLINFO);
  HWND hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
  if (id == 0 && hwnd) {
    info.uFlags = TTF_IDISHWND;
    info.hwnd = ::GetParent(hwnd);
    info.uId = reinterpret_cast<UINT_PTR>(hwnd);
  } else {
    info.hwnd = hwnd;
    info.uId = id;
  }
  return info;
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect, UINT_PTR id) {
  TOOLINFO info = Info(wnd, id);
  info.lpszText = const_cast<LPTSTR>(text);
  if (rect) info.rect = *rect;
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, UINT textId, LPCRECT rect, UINT_PTR id) {
  // The id travels in the pointer argument, and MakeTool loads the string when the tool is added.
  return AddTool(wnd, MAKEINTRESOURCE(textId), rect, id);
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
  TOOLINFO info = Info(wnd, id);
  SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&info));
}

// The window and id must be those given to AddTool; an unknown pair changes nothing.
void CToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id) {
  TOOLINFO info = Info(wnd, id);
  info.lpszText = const_cast<LPTSTR>(text);
  SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::SetToolRect(CWnd* wnd, UINT_PTR id, LPCRECT rect) {
  TOOLINFO info = Info(wnd, id);
  // rect must not be null, unlike in AddTool.
  info.rect = *rect;
  SendMessage(TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::GetText(CString& text, CWnd* wnd, UINT_PTR id) const {
  // Texts longer than 255 characters come back cut. The buffer starts zeroed, so an unknown tool
  // gives an empty text.
  std::wstring buffer(256, L'\0');
  TOOLINFO info = Info(wnd, id);
  info.lpszText = buffer.data();
  SendMessage(TTM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(&info));
  text = buffer.c_str();
}
