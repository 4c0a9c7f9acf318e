/*
 * Builds each message box as an ordinary window with a static label and push buttons, then blocks
 * in RunModalLoop until the box's window procedure ends that loop with a result. Button presses,
 * Enter, Escape and the close box all become WM_COMMAND, so one handler settles those answers;
 * only the timeout ends the loop by another path. Button texts come from a table row chosen by a
 * shared atomic index. They are read while the buttons are created, so a language change does not
 * touch a box already open.
 */
#include "platform/ui/msgbox.h"

#include <QFontMetrics>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/gdi_qt.h"
#include "platform/ui/window_state.h"
#include "platform/ui/wnd.h"

namespace ui {
namespace {

constexpr int kTextId = 0xFFFF;  // the message text's static control
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kMargin = 16;

struct ButtonSpec {
  int id;
  const wchar_t* text;
};

// The standard buttons' texts in each language the system dialogs speak: OK, Cancel, Yes, No, Abort, Retry,
// Ignore.
enum StandardKind { kOk, kCancel, kYes, kNo, kAbort, kRetry, kIgnore, kStandardTextCount };
// The code must be lower case, since SetStandardTextLanguage lower-cases its input before
// comparing. The texts follow the order of StandardKind, which indexes them.
struct StandardTexts {
  const wchar_t* code;
  const wchar_t* texts[kStandardTextCount];
};
// Row 0 is both the starting language and the fallback for an unknown code, so English has to stay
// first.
const StandardTexts kStandardTexts[] = {
    {L"en-us", {L"OK", L"Cancel", L"Yes", L"No", L"Abort", L"Retry", L"Ignore"}},
    {L"zh-cn", {L"确定", L"取消", L"是", L"否", L"中止", L"重试", L"忽略"}},
    {L"ru-ru", {L"ОК", L"Отмена", L"Да", L"Нет", L"Прервать", L"Повторить", L"Пропустить"}},
};
// Row index into kStandardTexts. SetStandardTextLanguage stores only indexes of existing rows, so
// readers use it without a range check.
std::atomic<int> g_standardLanguage{0};

const wchar_t* Standard(StandardKind which) { return kStandardTexts[g_standardLanguage.load()].texts[which]; }

// The order is the left-to-right order on screen and the one MB_DEFBUTTON2 and MB_DEFBUTTON3 count
// in; the first entry is also what Enter falls back to.
std::vector<ButtonSpec> ButtonsFor(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, Standard(kOk)}, {IDCANCEL, Standard(kCancel)}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, Standard(kAbort)}, {IDRETRY, Standard(kRetry)}, {IDIGNORE, Standard(kIgnore)}};
    case MB_YESNOCANCEL: return {{IDYES, Standard(kYes)}, {IDNO, Standard(kNo)}, {IDCANCEL, Standard(kCancel)}};
    case MB_YESNO: return {{IDYES, Standard(kYes)}, {IDNO, Standard(kNo)}};
    case MB_RETRYCANCEL: return {{IDRETRY, Standard(kRetry)}, {IDCANCEL, Standard(kCancel)}};
    default: return {{IDOK, Standard(kOk)}};
  }
}

// The box: any button ends it with its id; Escape and the close box answer Cancel (or OK when that is the only
// button), and do nothing when the box has no such button.
class MessageBoxWindow : public CWnd {
 public:
  static constexpr UINT_PTR kTimeoutTimer = 1;

  explicit MessageBoxWindow(UINT type) : m_type(type) {}

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // A window timer repeats until killed, so it is stopped before the loop is ended.
    if (message == WM_TIMER && wParam == kTimeoutTimer) {
      ::KillTimer(m_hWnd, kTimeoutTimer);
      EndModalLoop(m_hWnd, MB_TIMEDOUT);
      return 0;
    }
    if (message == WM_COMMAND) {
      int id = LOWORD(wParam);
      // Escape and the close box send IDCANCEL even when no such button exists. An MB_OK box turns
      // it into IDOK, while MB_YESNO and MB_ABORTRETRYIGNORE swallow it and stay open.
      if (id == IDCANCEL && !::GetDlgItem(m_hWnd, IDCANCEL)) {
        if ((m_type & MB_TYPEMASK) != MB_OK) return 0;
        id = IDOK;
      }
      EndModalLoop(m_hWnd, id);
      return 0;
    }
    // Returning 0 keeps WM_CLOSE from the default handling, which in Win32 destroys the window.
    // RunMessageBox destroys the box itself once the loop has returned.
    if (message == WM_CLOSE) {
      ::PostMessage(m_hWnd, WM_COMMAND, IDCANCEL, 0);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

  BOOL PreTranslateMessage(MSG* msg) override {
    // The focused button, not the box, usually receives the key, so messages for child windows
    // count too.
    if (msg->message != WM_KEYDOWN || (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))) return FALSE;
    if (msg->wParam == VK_ESCAPE) {
      ::PostMessage(m_hWnd, WM_COMMAND, IDCANCEL, 0);
      return TRUE;
    }
    if (msg->wParam == VK_RETURN) {
      HWND focus = ::GetFocus();
      // Enter answers with the focused child's id, so with the focus on No it posts IDNO. Without
      // a focused direct child it takes the first button, IDYES for MB_YESNO.
      int id = focus && ::GetParent(focus) == m_hWnd ? ::GetDlgCtrlID(focus) : ButtonsFor(m_type)[0].id;
      ::PostMessage(m_hWnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
      return TRUE;
    }
    return FALSE;
  }

 private:
  UINT m_type;
};

// Wraps the text at 480 pixels; the 10000 is only generous room for lines, and the box takes its
// height from the result.
SIZE TextSize(HFONT font, const std::wstring& text) {
  QFontMetrics metrics(FontOf(font));
  QRect box = metrics.boundingRect(QRect(0, 0, 480, 10000), Qt::TextWordWrap, QString::fromStdWString(text));
  return SIZE{box.width(), box.height()};
}

}  // namespace

// A window counts as a message box when it has a child with the id kTextId. Either output pointer
// may be null, and both targets stay untouched when the result is false.
bool ReadMessageBox(HWND box, std::wstring* text, std::wstring* caption) {
  WindowState* state = FindWindowState(box);
  HWND label = GetDlgItem(box, kTextId);
  if (!state || !label) return false;
  if (caption) *caption = state->text;
  if (text) {
    WindowState* labelState = FindWindowState(label);
    *text = labelState ? labelState->text : std::wstring();
  }
  return true;
}

}  // namespace ui

namespace ui {

void SetStandardTextLanguage(const std::wstring& code) {
  std::wstring lower;
  for (wchar_t c : code) lower += static_cast<wchar_t>(std::towlower(c));
  // Only a whole code matches: "ZH-CN" finds row 1, but "zh" alone keeps row 0.
  int chosen = 0;
  for (int i = 0; i < static_cast<int>(std::size(kStandardTexts)); ++i) {
    if (lower == kStandardTexts[i].code) chosen = i;
  }
  g_standardLanguage = chosen;
}

std::wstring StandardTextLanguage() { return kStandardTexts[g_standardLanguage.load()].code; }

std::wstring StandardText(int which) {
  return which >= 0 && which < kStandardTextCount ? kStandardTexts[g_standardLanguage.load()].texts[which] : L"";
}

}  // namespace ui

namespace {

// Returns the id that ended the loop, MB_TIMEDOUT, or 0 when the box window could not be created.
int RunMessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type, DWORD timeoutMs) {
  ui::EnsureApplication();
  const std::wstring message = text ? text : L"";
  const CString title = caption ? CString(caption) : ui::ProgramTitle();
  if (!owner) {
    CWnd* main = AfxGetMainWnd();
    owner = main ? main->GetSafeHwnd() : nullptr;
  }
  // Disabling and centring must apply to the whole top-level window, so a child passed as owner is
  // replaced by its root.
  if (owner) owner = GetAncestor(owner, GA_ROOT);
  HFONT font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const SIZE textSize = ui::TextSize(font, message);
  const auto buttons = ui::ButtonsFor(type);
  // Each button takes 80 pixels plus a gap of 8, less the gap after the last: three buttons need
  // 256.
  const int buttonsWidth = static_cast<int>(buttons.size()) * (ui::kButtonWidth + 8) - 8;
  // With a short text and two buttons, 168 + 32 gives 200, which is raised to the minimum of 240.
  const int width = std::clamp<int>(std::max<int>(textSize.cx, buttonsWidth) + 2 * ui::kMargin, 240, 640);
  const int height = textSize.cy + 3 * ui::kMargin + ui::kButtonHeight;
  RECT area;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  // The box is centred on a visible owner; with a hidden owner or none, the work area stays in
  // use.
  if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &area);
  const int x = area.left + ((area.right - area.left) - width) / 2;
  const int y = area.top + ((area.bottom - area.top) - height) / 2;

  ui::MessageBoxWindow box(type);
  // Created without WS_VISIBLE, so the label and buttons are in place before it shows. A failure
  // returns here while the owner is still enabled.
  if (!box.CreateEx(WS_EX_DLGMODALFRAME, L"#32770", title, WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y, width, height,
                    owner, nullptr)) {
    return 0;
  }
  box.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  HWND label = CreateWindowEx(0, L"Static", message.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, ui::kMargin, ui::kMargin,
                              width - 2 * ui::kMargin, textSize.cy, box.m_hWnd,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(ui::kTextId)), nullptr, nullptr);
  SendMessage(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  // The row is right-aligned: a 240 wide box with two buttons starts them at 240 - 16 - 168 = 56.
  int bx = width - ui::kMargin - buttonsWidth;
  const int by = height - ui::kMargin - ui::kButtonHeight;
  const int defaultIndex = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
  HWND focus = nullptr;
  for (size_t i = 0; i < buttons.size(); ++i) {
    // The index is capped at the last button, so MB_DEFBUTTON3 on a two-button box selects the
    // second.
    const bool isDefault = static_cast<int>(i) == std::min<int>(defaultIndex, static_cast<int>(buttons.size()) - 1);
    HWND button = CreateWindowEx(0, L"Button", buttons[i].text,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), bx, by,
                                 ui::kButtonWidth, ui::kButtonHeight, box.m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(buttons[i].id)), nullptr, nullptr);
    SendMessage(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    if (isDefault) focus = button;
    bx += ui::kButtonWidth + 8;
  }
  // An owner that was already disabled, for example by an outer modal dialog, must stay so
  // afterwards; only a box that disabled it enables it again.
  const bool disableOwner = owner && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  box.ShowWindow(SW_SHOW);
  if (focus) SetFocus(focus);
  if (timeoutMs > 0) box.SetTimer(ui::MessageBoxWindow::kTimeoutTimer, timeoutMs, nullptr);
  const INT_PTR result = ui::RunModalLoop(box.m_hWnd);
  // The owner is enabled before the box goes, because Win32 does not hand activation to a disabled
  // window and another one could come to the front.
  if (disableOwner) EnableWindow(owner, TRUE);
  box.DestroyWindow();
  return static_cast<int>(result);
}

}  // namespace

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
  return RunMessageBox(owner, text, caption, type, 0);
}

int MessageBoxTimeout(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type, DWORD timeoutMs) {
  return RunMessageBox(owner, text, caption, type, timeoutMs);
}

// The null caption passed on makes the box use the program's title.
int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
  CWnd* main = AfxGetMainWnd();
  return MessageBox(main ? main->GetSafeHwnd() : nullptr, text, nullptr, type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT) {
  CString text;
  text.LoadString(stringId);
  return AfxMessageBox(text, type, 0);
}
