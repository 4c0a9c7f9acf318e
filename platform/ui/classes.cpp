// Window classes: the plain window's default procedure, the dialog class "#32770", registered classes
// (RegisterClass, AfxRegisterWndClass) and the table of standard control classes.
#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <map>
#include <mutex>

#include "platform/ui/app.h"
#include "platform/ui/behaviours.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdi_qt.h"
#include "platform/ui/window_state.h"
#include "platform/ui/wnd.h"

namespace ui {
namespace {

// One locked table maps a window class name to its style, brush, cursor and procedure.
// RegisterClass and AfxRegisterWndClass fill it; MakeBehaviour and ClassSettings read it by name.
// MakeBehaviour turns a name into the object that answers a window's default messages: dialog,
// standard control, registered procedure or plain. The plain handling sits in PlainDefWindowProc,
// which works on the window's WindowState and often sends follow-up messages to the same window. A
// class has to be registered before MakeBehaviour is asked for it, or its windows get the plain
// behaviour.
struct ClassRecord {
  UINT style = 0;
  HBRUSH brush = nullptr;
  HCURSOR cursor = nullptr;
  WNDPROC procedure = nullptr;
};

struct ClassTable {
  std::mutex lock;
  // Map nodes do not move when others are added or removed, so the key pointers that GetClassInfo
  // and AfxRegisterWndClass hand out last until that class is erased.
  std::map<std::wstring, ClassRecord> classes;
  std::map<std::wstring, std::wstring> names;  // AfxRegisterWndClass: settings text -> class name
};

// The table is created on first use and never freed, so registering from a static constructor or
// destructor in another source file still finds it alive.
ClassTable& Classes() {
  static auto* table = new ClassTable;
  return *table;
}

// A brush given as a system colour index plus one ((HBRUSH)(COLOR_WINDOW + 1)) is that colour's brush.
HBRUSH RealBrush(HBRUSH brush) {
  auto value = reinterpret_cast<ULONG_PTR>(brush);
  // COLOR_WINDOW is 5, so a class brush of (HBRUSH)6 becomes GetSysColorBrush(5). Null stays null
  // and means no background; values above 64 are taken as real handles.
  if (value > 0 && value <= 64) return GetSysColorBrush(static_cast<int>(value - 1));
  return brush;
}

bool EqualNoCase(const std::wstring& a, const wchar_t* b) {
  // Equal lengths are required first, which keeps b[i] within its string in the loop below.
  if (a.size() != wcslen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (towlower(a[i]) != towlower(b[i])) return false;
  }
  return true;
}

// A window of a class registered with its own procedure (RegisterClass): the procedure is the default.
class RegisteredBehaviour : public Behaviour {
 public:
  explicit RegisteredBehaviour(WNDPROC procedure) : m_procedure(procedure) {}
  // The registered procedure gets the message first. When it calls DefWindowProc for what it does
  // not handle, the call comes back here with m_inside set and goes to the plain default; without
  // the flag the two would call each other forever.
  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (m_inside) return PlainDefWindowProc(state, message, wParam, lParam);
    m_inside = true;
    LRESULT result = m_procedure(state.hwnd, message, wParam, lParam);
    m_inside = false;
    return result;
  }

 private:
  WNDPROC m_procedure;
  bool m_inside = false;  // the procedure's own DefWindowProc call reaches the plain default
};

// The dialog class: its background comes from WM_CTLCOLORDLG, closing asks for IDCANCEL.
class DialogBehaviour : public Behaviour {
 public:
  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_ERASEBKGND: {
        HDC hdc = reinterpret_cast<HDC>(wParam);
        // The brush is asked for by message, so a dialog that handles WM_CTLCOLORDLG can choose
        // its own background. The case below answers when it does not, and the button face colour
        // covers a null reply.
        HBRUSH brush = reinterpret_cast<HBRUSH>(::SendMessage(state.hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(state.hwnd)));
        if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
        RECT client{0, 0, state.rect.width(), state.rect.height()};
        FillRect(hdc, &client, brush);
        return 1;
      }
      case WM_CTLCOLORDLG:
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      // Closing does not destroy the dialog here. The command is posted, so WM_CLOSE returns
      // before the dialog handles IDCANCEL exactly as if its Cancel button had been clicked.
      case WM_CLOSE:
        ::PostMessage(state.hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                      reinterpret_cast<LPARAM>(::GetDlgItem(state.hwnd, IDCANCEL)));
        return 0;
      case WM_INITDIALOG:
        return TRUE;
      case WM_USER + 0:  // DM_GETDEFID
        // The low word is the id last stored by WM_USER + 1, or IDOK if none was.
        return MAKELONG(m_defaultId, 0x534B);
      case WM_USER + 1:  // DM_SETDEFID
        m_defaultId = static_cast<int>(wParam);
        return TRUE;
      default:
        return PlainDefWindowProc(state, message, wParam, lParam);
    }
  }

 private:
  int m_defaultId = IDOK;
};

// The window drag of WM_NCLBUTTONDOWN on HTCAPTION is done by the input layer.
void StartCaptionDrag(HWND hwnd);

}  // namespace

// The default is a bare drawing surface. Behaviours built on a Qt control, such as the combo box,
// override this to create that control instead.
QWidget* Behaviour::CreateWidget(WindowState& state, QWidget* parent) { return MakeSurfaceWidget(state, parent); }

LRESULT Behaviour::DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainDefWindowProc(state, message, wParam, lParam);
}

// A free function rather than a virtual method, so that RegisteredBehaviour and DialogBehaviour
// can fall back to it directly without re-entering their own DefProc.
LRESULT PlainDefWindowProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = state.hwnd;
  switch (message) {
    // Zero would refuse the creation of the window.
    case WM_NCCREATE:
      return TRUE;
    case WM_SETTEXT: {
      auto* text = reinterpret_cast<LPCTSTR>(lParam);
      // The state is updated before TextChanged runs, because the behaviour reads the new text
      // from there to pass it to its control. A null text counts as empty.
      state.text = text ? text : L"";
      if (!state.IsChild() && state.widget) state.widget->setWindowTitle(QString::fromStdWString(state.text));
      state.behaviour->TextChanged(state);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPTSTR>(lParam);
      if (!buffer || wParam == 0) return 0;
      std::wstring text = TextOf(state);
      // wParam counts the terminator: with room for 6, "Settings" is cut to "Setti" plus the null,
      // and 5 is returned. The zero check above keeps the subtraction from wrapping round.
      size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
      std::copy_n(text.c_str(), n, buffer);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(TextOf(state).size());
    case WM_SETICON: {
      // Any value other than ICON_BIG selects the small slot. The reference lets the old handle be
      // returned after the slot is overwritten.
      HICON& slot = wParam == ICON_BIG ? state.bigIcon : state.smallIcon;
      HICON old = slot;
      slot = reinterpret_cast<HICON>(lParam);
      if (!state.IsChild() && state.widget) {
        // Qt takes one icon holding several sizes, so it is rebuilt from both slots each time. If
        // neither yields an image, the empty icon clears the one shown.
        QIcon icon;
        for (HICON each : {state.bigIcon, state.smallIcon}) {
          const QImage image = each ? ui::BitmapImage(reinterpret_cast<HBITMAP>(each)) : QImage();
          if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
        }
        state.widget->setWindowIcon(icon);
      }
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
      if (wParam == ICON_BIG) return reinterpret_cast<LRESULT>(state.bigIcon);
      // ICON_SMALL2 settles for the big icon when no small one is set; plain ICON_SMALL returns
      // null in that case.
      if (wParam == ICON_SMALL2 && !state.smallIcon) return reinterpret_cast<LRESULT>(state.bigIcon);
      return reinterpret_cast<LRESULT>(state.smallIcon);
    case WM_ICONERASEBKGND:
      // A minimised window's background is erased as its client area would be.
      return ::SendMessage(hwnd, WM_ERASEBKGND, wParam, 0);
    case WM_SETFONT:
      state.font = reinterpret_cast<HFONT>(wParam);
      // The behaviour hears of the new font before the repaint is requested. The low word of
      // lParam is the caller's redraw flag.
      state.behaviour->FontChanged(state);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(state.font);
    case WM_ERASEBKGND: {
      HBRUSH brush = RealBrush(state.classBrush);
      // Zero tells the sender that the background was not erased.
      if (!brush) return 0;
      RECT client{0, 0, state.rect.width(), state.rect.height()};
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // Even with nothing to draw, the BeginPaint and EndPaint pair is needed: it marks the area
      // as painted, so that WM_PAINT is not asked for again.
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_CLOSE:
      // Nothing reads state after this call, as the window may be gone by then.
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system and must be masked off:
      // 0xF063 still means SC_CLOSE, 0xF060.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: ::SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE:
          if (state.widget) state.widget->showNormal();
          break;
        case SC_MINIMIZE:
          if (state.widget) state.widget->showMinimized();
          break;
        default: break;
      }
      return 0;
    case WM_NCHITTEST: {
      RECT window;
      GetWindowRect(hwnd, &window);
      // Screen coordinates can be negative on a monitor left of or above the main one. These
      // macros keep the sign, so 0xFFF6 is read as -10 and not 65526.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      return PtInRect(&window, p) ? HTCLIENT : HTNOWHERE;
    }
    case WM_NCLBUTTONDOWN:
      // The root is dragged, so a child that reports HTCAPTION moves the whole top-level window.
      if (wParam == HTCAPTION) StartCaptionDrag(GetAncestor(hwnd, GA_ROOT));
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      // WM_MOVE and WM_SIZE are derived here, from state.rect and not from the WINDOWPOS values. A
      // window that handles WM_WINDOWPOSCHANGED without passing it on to the default gets neither
      // from this code.
      if (!(pos->flags & SWP_NOMOVE)) ::SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(state.rect.x(), state.rect.y()));
      if (!(pos->flags & SWP_NOSIZE)) {
        ::SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(state.rect.width(), state.rect.height()));
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
      // Passed up to the parent, as the original platform does.
      if (state.IsChild() && state.parent) return ::SendMessage(state.parent, message, wParam, lParam);
      return 0;
    case WM_SETCURSOR:
      // The parent is asked first, and its default asks its own parent in turn. A nonzero answer
      // means the cursor has been dealt with, so this window's class cursor is not applied.
      if (state.IsChild() && state.parent && ::SendMessage(state.parent, message, wParam, lParam)) return TRUE;
      if (LOWORD(lParam) == HTCLIENT && state.classCursor) {
        SetCursor(state.classCursor);
        return TRUE;
      }
      return FALSE;
    case WM_SETREDRAW:
      // Only the flag changes; switching redraw back on does not repaint anything by itself.
      state.redrawOff = !wParam;
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      HDC hdc = reinterpret_cast<HDC>(wParam);
      // Edits and list boxes get window colours, the others button face colours. The text and
      // background colours go into the DC while the matching brush is returned, and a control
      // needs both to look even.
      const bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
      SetTextColor(hdc, GetSysColor(window ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
      SetBkColor(hdc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    default:
      return 0;
  }
}

// Class names are given in any case, but MakeBehaviour compares exactly, so "BUTTON" becomes
// "Button" here. Names not in the list come back unchanged.
std::wstring CanonicalClassName(const std::wstring& name) {
  static const wchar_t* known[] = {L"Button", L"Static", L"Edit", L"ComboBox", L"ListBox", L"ScrollBar",
                                   L"SysListView32", L"SysTreeView32", L"SysTabControl32", L"SysHeader32",
                                   L"SysDateTimePick32", L"msctls_trackbar32", L"msctls_progress32",
                                   L"msctls_updown32", L"SysIPAddress32", L"tooltips_class32", L"ComboBoxEx32",
                                   L"#32770", L"SysMonthCal32", L"RichEdit20W", L"SysLink"};
  for (const wchar_t* k : known) {
    if (EqualNoCase(name, k)) return k;
  }
  return name;
}

// The order decides: the dialog class and standard controls win over a registered class of the
// same name. A class without a procedure, as AfxRegisterWndClass makes, ends with the plain
// Behaviour.
std::unique_ptr<Behaviour> MakeBehaviour(const std::wstring& className, UINT* classStyle) {
  const std::wstring name = CanonicalClassName(className);
  if (name == L"#32770") {
    *classStyle = CS_DBLCLKS;
    return std::make_unique<DialogBehaviour>();
  }
  if (auto control = MakeControlBehaviour(name, classStyle)) return control;
  {
    auto& table = Classes();
    std::lock_guard guard(table.lock);
    auto found = table.classes.find(name);
    if (found != table.classes.end() && found->second.procedure) {
      // The procedure is copied into the behaviour, so replacing or unregistering the class later
      // does not affect windows that already exist.
      return std::make_unique<RegisteredBehaviour>(found->second.procedure);
    }
  }
  return std::make_unique<Behaviour>();
}

// The outputs stay untouched when the class is not in the table, so the caller must set defaults
// beforehand.
void ClassSettings(const std::wstring& name, UINT* style, HBRUSH* brush, HCURSOR* cursor) {
  auto& table = Classes();
  std::lock_guard guard(table.lock);
  auto found = table.classes.find(name);
  if (found == table.classes.end()) return;
  *style = found->second.style;
  *brush = found->second.brush;
  *cursor = found->second.cursor;
}

namespace {

// The caption drag: the top-level window follows the mouse until the left button goes up.
void StartCaptionDrag(HWND hwnd) { BeginWindowDrag(hwnd); }

}  // namespace

}  // namespace ui

// -----------------------------------------------------------------------------------------------------------------
// Registered classes.

ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName) return 0;
  auto& table = ui::Classes();
  std::lock_guard guard(table.lock);
  // Registering a name again replaces its settings. Only these four are kept from the WNDCLASS.
  table.classes[wc->lpszClassName] = ui::ClassRecord{wc->style, wc->hbrBackground, wc->hCursor, wc->lpfnWndProc};
  return static_cast<ATOM>(0xC000 + table.classes.size());
}

BOOL UnregisterClass(LPCTSTR className, HINSTANCE) {
  if (!className) return FALSE;
  auto& table = ui::Classes();
  std::lock_guard guard(table.lock);
  return table.classes.erase(className) ? TRUE : FALSE;
}

// The values that the table does not hold come back as zero or null. The returned name points into
// the table and is valid until the class is unregistered.
BOOL GetClassInfo(HINSTANCE, LPCTSTR className, WNDCLASS* wc) {
  if (!className || !wc) return FALSE;
  auto& table = ui::Classes();
  std::lock_guard guard(table.lock);
  auto found = table.classes.find(className);
  if (found == table.classes.end()) return FALSE;
  *wc = WNDCLASS{found->second.style, found->second.procedure, 0, 0, nullptr, nullptr,
                 found->second.cursor, found->second.brush, nullptr, found->first.c_str()};
  return TRUE;
}

LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  auto& table = ui::Classes();
  std::lock_guard guard(table.lock);
  CString key;
  // The name is made from the settings, so equal settings give the same name and share one record.
  // The icon only tells names apart, as the record does not store it.
  key.Format(L"Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor), static_cast<void*>(background),
             static_cast<void*>(icon));
  std::wstring name(key.GetString());
  auto& record = table.classes[name];
  record = ui::ClassRecord{classStyle, background, cursor, nullptr};
  return table.classes.find(name)->first.c_str();
}

BOOL AfxRegisterClass(WNDCLASS* wc) { return RegisterClass(wc) != 0; }
