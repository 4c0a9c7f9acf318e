/*
 * Turns dialog templates into windows, runs them modal or modeless, and moves values between
 * controls and variables. Create and DoModal choose an owner and both build through
 * CreateFromTemplate, which converts dialog units to pixels, makes the controls and sends
 * WM_INITDIALOG; that message reaches OnInitDialog, which loads the controls from the variables.
 * The base units stay with the window as a property, so later conversions use the scale the dialog
 * was built with. The data exchange functions take their direction from m_bSaveAndValidate and
 * report trouble through Fail.
 */
#include "platform/ui/dialog.h"

#include <QFontMetrics>

#include <cmath>
#include <cwchar>

#include "platform/ui/app.h"
#include "platform/ui/gdi_qt.h"
#include "platform/ui/window_state.h"

namespace ui {
namespace {

const wchar_t* kBaseUnitsProp = L"telvane.dialogBaseUnits";

bool SameFace(const wchar_t* a, const wchar_t* b) { return std::wcscmp(a, b) == 0; }

// Rounds to the nearest pixel, halves away from zero: 7 units at base 6 and divisor 4 are 10.5,
// which gives 11.
int PixelsFor(int dialogUnits, int baseUnit, int divisor) {
  return static_cast<int>(std::lround(static_cast<double>(dialogUnits) * baseUnit / divisor));
}

// The size is rounded apart from the position, so controls of equal template size get equal pixel
// size wherever they stand. With base width 6, x 7 and cx 50 give left 11 and width 75, so right
// is 86.
RECT DialogRectToPixels(SIZE units, int x, int y, int cx, int cy) {
  int left = PixelsFor(x, units.cx, 4);
  int top = PixelsFor(y, units.cy, 8);
  return RECT{left, top, left + PixelsFor(cx, units.cx, 4), top + PixelsFor(cy, units.cy, 8)};
}

// The first control that takes the focus by Tab.
HWND FirstTabStop(HWND dialog) {
  // The order of ChildWindows decides which control wins; hidden and disabled ones are passed over
  // because they cannot take the focus.
  for (HWND child : ChildWindows(dialog)) {
    DWORD style = static_cast<DWORD>(GetWindowLongPtr(child, GWL_STYLE));
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return child;
  }
  return nullptr;
}

// Check boxes, radio buttons and group boxes share the "Button" class, so the type bits of the
// style have to tell them apart. Enter presses just the three types listed here.
bool IsPushButton(HWND hwnd) {
  if (WindowClassName(hwnd) != L"Button") return false;
  DWORD type = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

}  // namespace

// Returns the average character width and the height in pixels. A missing face or a size of zero
// or less gives the default (6, 13). Faces are compared exactly, including case, so a differently
// written name ends up measured.
SIZE BaseUnitsForFont(const wchar_t* face, int pointSize) {
  if (!face || !*face || pointSize <= 0) return SIZE{6, 13};
  static const wchar_t* systemFaces[] = {L"MS Shell Dlg", L"MS Shell Dlg 2", L"MS Sans Serif", L"Microsoft Sans Serif",
                                         L"Tahoma", L"System"};
  static const wchar_t* songFaces[] = {L"宋体", L"SimSun", L"新宋体", L"NSimSun"};
  for (const wchar_t* f : systemFaces) {
    if (SameFace(face, f)) {
      // Scaled from the 8 point values: at 9 points 6.75 and 14.625 round to (7, 15).
      return SIZE{static_cast<LONG>(std::lround(6.0 * pointSize / 8)), static_cast<LONG>(std::lround(13.0 * pointSize / 8))};
    }
  }
  // Points become pixels at 96 per inch whatever the screen is: 9 points are 12 pixels, and the
  // branch below then gives (6, 12).
  const int pixels = static_cast<int>(std::lround(pointSize * 96.0 / 72));
  for (const wchar_t* f : songFaces) {
    if (SameFace(face, f)) return SIZE{static_cast<LONG>((pixels + 1) / 2), pixels};
  }
  LOGFONT logFont{};
  logFont.lfHeight = -pixels;
  // The structure starts zeroed and one element is left out of the copy, so a long face name is
  // cut but still terminated.
  std::wcsncpy(logFont.lfFaceName, face, LF_FACESIZE - 1);
  QFontMetrics metrics(FontFromLogFont(logFont));
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The 52 letters are divided by 26 and then halved with rounding: a total width of 364 gives 14,
  // then 15 / 2, so 7.
  int average = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
  return SIZE{std::max(average, 1), std::max(metrics.height(), 1)};
}

SIZE DialogBaseUnits(HWND dialog) {
  HANDLE packed = GetProp(dialog, kBaseUnitsProp);
  // A null property means that none was stored, as for a window not built by CreateFromTemplate;
  // the default units then apply.
  if (!packed) return SIZE{6, 13};
  auto value = reinterpret_cast<ULONG_PTR>(packed);
  return SIZE{static_cast<LONG>(LOWORD(value)), static_cast<LONG>(HIWORD(value))};
}

}  // namespace ui

DWORD GetDialogBaseUnits() { return MAKELONG(6, 13); }

// Converts in place. The right and bottom edges go in as width and height, so a rectangle's size
// does not depend on where it lies.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect || !IsWindow(dialog)) return FALSE;
  SIZE units = ui::DialogBaseUnits(dialog);
  *rect = ui::DialogRectToPixels(units, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  return TRUE;
}

// -----------------------------------------------------------------------------------------------------------------
// CDialog.

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
  ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent), m_nIDTemplate(templateId) {}

// The window goes before the font, since the dialog and its controls were handed that font by
// WM_SETFONT and may still use it.
CDialog::~CDialog() {
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow();
  if (m_font) DeleteObject(m_font);
}

// Returns FALSE when no window could be made or when it was destroyed while it was being filled or
// initialised. The order matters: units, window, units property, font, controls, WM_INITDIALOG,
// placement, and showing last.
BOOL CDialog::CreateFromTemplate(const ui::DialogTemplate& dialog, HWND parent, bool hidden) {
  const bool child = dialog.style & WS_CHILD;
  if (child && !parent) return FALSE;
  const int pixels = static_cast<int>(std::lround(dialog.fontSize * 96.0 / 72));
  // The same object can be created again, so the font of an earlier run is released first.
  if (m_font) DeleteObject(m_font), m_font = nullptr;
  if (dialog.fontFace && *dialog.fontFace) {
    // A negative height asks for that character height without the internal leading, which is how
    // a point size is meant.
    m_font = CreateFont(-pixels, 0, 0, 0, dialog.fontWeight ? dialog.fontWeight : FW_NORMAL, dialog.fontItalic, 0, 0,
                        DEFAULT_CHARSET, 0, 0, 0, 0, dialog.fontFace);
  }
  const SIZE units = ui::BaseUnitsForFont(dialog.fontFace, dialog.fontSize);
  RECT rect = ui::DialogRectToPixels(units, dialog.x, dialog.y, dialog.cx, dialog.cy);
  if (!child && parent) {
    // A popup's position is relative to its owner's client area.
    POINT origin{0, 0};
    ::ClientToScreen(parent, &origin);
    OffsetRect(&rect, origin.x, origin.y);
  }
  // The window is created hidden, so the user does not see controls appear one by one or the
  // dialog jump when it is centred.
  DWORD style = dialog.style & ~WS_VISIBLE;
  ui::SetCreatingWindowObject(this);
  HWND hwnd = CreateWindowEx(dialog.exStyle, L"#32770", dialog.caption, style, rect.left, rect.top,
                             rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr, nullptr);
  // Runs before the test for failure, so that a failed creation takes the object back as well.
  ui::TakeCreatingWindowObject();
  if (!hwnd) return FALSE;
  // Stored before the controls and WM_INITDIALOG, so MapDialogRect already works in OnInitDialog.
  // The name must stay equal to kBaseUnitsProp, which DialogBaseUnits reads.
  SetProp(hwnd, L"telvane.dialogBaseUnits", reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(MAKELONG(units.cx, units.cy))));
  HFONT font = m_font ? m_font : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  ::SendMessage(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (int i = 0; i < dialog.itemCount; ++i) {
    const ui::DialogItemTemplate& item = dialog.items[i];
    if (!item.className || !*item.className) continue;
    RECT r = ui::DialogRectToPixels(units, item.x, item.y, item.cx, item.cy);
    HWND control = CreateWindowEx(item.exStyle, item.className, item.text, item.style | WS_CHILD, r.left, r.top,
                                  r.right - r.left, r.bottom - r.top, hwnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), nullptr, nullptr);
    if (control) ::SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Creating a control can run program code through messages to the parent; if that destroyed
    // the dialog, there is nothing left to fill.
    if (!IsWindow(hwnd)) return FALSE;
  }
  HWND first = ui::FirstTabStop(hwnd);
  // A nonzero answer asks for the default focus; an OnInitDialog that has set the focus itself
  // returns FALSE. The handler may have destroyed the control, hence the second IsWindow.
  if (::SendMessage(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0) && first && IsWindow(first)) {
    ::SetFocus(first);
  }
  if (!IsWindow(hwnd)) return FALSE;
  // A popup whose template gives no place and that nobody placed while it initialised opens centred over its
  // owner (over the work area without a visible one), not in the owner's top left corner.
  RECT now{};
  ::GetWindowRect(hwnd, &now);
  // Comparing with the position used at creation shows whether OnInitDialog moved the window; a
  // moved one stays where it was put, unless DS_CENTER is set.
  const bool unplaced = dialog.x == 0 && dialog.y == 0 && now.left == rect.left && now.top == rect.top;
  if (!child && ((dialog.style & DS_CENTER) || unplaced)) CenterWindow();
  if (!hidden && (dialog.style & WS_VISIBLE)) ::ShowWindow(hwnd, SW_SHOW);
  return TRUE;
}

// Zero and null arguments keep the template and parent given to the constructor.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  if (templateId) m_nIDTemplate = templateId;
  if (parent) m_pParentWnd = parent;
  const ui::DialogTemplate* dialog = ui::FindDialogTemplate(m_nIDTemplate);
  if (!dialog) return FALSE;
  HWND owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
  // The main window stands in as owner for popups only. A child template without a parent is
  // refused by CreateFromTemplate.
  if (!owner && !(dialog->style & WS_CHILD)) {
    CWnd* main = AfxGetMainWnd();
    if (main && main != this) owner = main->GetSafeHwnd();
  }
  m_modal = false;
  return CreateFromTemplate(*dialog, owner, false);
}

// Returns -1 when the template is missing or this object already has a window, before anything is
// disabled.
INT_PTR CDialog::DoModal() {
  const ui::DialogTemplate* dialog = ui::FindDialogTemplate(m_nIDTemplate);
  if (!dialog || m_hWnd) return -1;
  HWND owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
  if (!owner) {
    CWnd* main = AfxGetMainWnd();
    if (main && main != this) owner = main->GetSafeHwnd();
  }
  // The top-level window has to be disabled, as a disabled child would leave the rest of its frame
  // open to input.
  if (owner) owner = GetAncestor(owner, GA_ROOT);
  // An owner that is already disabled, for instance by an outer modal dialog, is left alone here
  // and is not enabled at the end either.
  const bool disableOwner = owner && ::IsWindowEnabled(owner);
  if (disableOwner) ::EnableWindow(owner, FALSE);
  // These are reset before creation because OnInitDialog may already call EndDialog, whose result
  // must not be overwritten.
  m_modal = true;
  m_ended = false;
  m_nModalResult = -1;
  // The resource template is shared and constant, so the style change is made on a copy: a modal
  // dialog is a popup even if its template says child.
  ui::DialogTemplate popup = *dialog;
  popup.style &= ~WS_CHILD;
  popup.style |= WS_POPUP;
  // If OnInitDialog ended the dialog, it is not shown and no loop starts; the result recorded by
  // EndDialog is returned.
  if (CreateFromTemplate(popup, owner, true) && !m_ended) {
    ::ShowWindow(m_hWnd, SW_SHOW);
    INT_PTR result = ui::RunModalLoop(m_hWnd);
    // The loop's own result counts only when it stopped without EndDialog.
    if (!m_ended) m_nModalResult = result;
  }
  m_modal = false;
  // The owner is enabled before the dialog disappears. While it is disabled it cannot be
  // activated, and the platform could bring some other window to the front.
  if (disableOwner) ::EnableWindow(owner, TRUE);
  if (owner && IsWindow(owner)) ::SetActiveWindow(owner);
  if (m_hWnd) {
    ::ShowWindow(m_hWnd, SW_HIDE);
    DestroyWindow();
  }
  return m_nModalResult;
}

// In a modal run this records the result and asks the loop to stop; DoModal destroys the window
// afterwards. A modeless dialog is just hidden, so its window lives on until DestroyWindow or the
// destructor.
void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  if (m_modal) {
    m_ended = true;
    ui::EndModalLoop(m_hWnd, result);
  } else if (m_hWnd) {
    ::ShowWindow(m_hWnd, SW_HIDE);
  }
}

// The return value travels back to the SendMessage in CreateFromTemplate, where it decides about
// the focus.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

// A failed exchange leaves the dialog open, so the user can correct the entry.
void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// TRUE means that the key is used up and must not be dispatched; FALSE lets the message go on to
// its window.
BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || !m_hWnd) return FALSE;
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  // A control inside a child dialog belongs to that dialog's keys.
  for (HWND up = msg->hwnd; up && up != m_hWnd; up = ::GetParent(up)) {
    if (up != msg->hwnd && ui::WindowClassName(up) == L"#32770") return FALSE;
  }
  // The message is passed along so that a control can answer for this very key. With the dialog
  // itself as target there is no control to ask.
  const UINT code = msg->hwnd != m_hWnd
                        ? static_cast<UINT>(::SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)))
                        : 0;
  if (code & DLGC_WANTALLKEYS) return FALSE;
  switch (msg->wParam) {
    case VK_ESCAPE: {
      HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL);
      // A disabled Cancel button swallows Escape. If no such button exists, the command is still
      // sent, with a null control handle.
      if (cancel && !::IsWindowEnabled(cancel)) return TRUE;
      ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return TRUE;
    }
    case VK_RETURN: {
      HWND target = nullptr;
      int id = 0;
      // A focused push button wins over the default button; from other controls Enter goes to the
      // default id.
      if (msg->hwnd != m_hWnd && ui::IsPushButton(msg->hwnd)) {
        target = msg->hwnd;
        id = ::GetDlgCtrlID(target);
      } else {
        id = LOWORD(GetDefID());
        target = ::GetDlgItem(m_hWnd, id);
      }
      // Enter does nothing while its button is disabled, as a click on that button would.
      if (target && !::IsWindowEnabled(target)) return TRUE;
      ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(target));
      return TRUE;
    }
    case VK_TAB:
      if (code & DLGC_WANTTAB) return FALSE;
      // A negative key state means that the key is down, so Shift+Tab goes backwards.
      if (GetKeyState(VK_SHIFT) < 0) PrevDlgCtrl();
      else NextDlgCtrl();
      return TRUE;
    default:
      return FALSE;
  }
}

void CDialog::NextDlgCtrl() const {
  if (CWnd* next = GetNextDlgTabItem(GetFocus(), FALSE)) next->SetFocus();
}

void CDialog::PrevDlgCtrl() const {
  if (CWnd* previous = GetNextDlgTabItem(GetFocus(), TRUE)) previous->SetFocus();
}

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control) control->SetFocus();
}

void CDialog::SetDefID(UINT id) { ::SendMessage(m_hWnd, WM_USER + 1, id, 0); }

DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessage(m_hWnd, WM_USER + 0, 0, 0)); }

void CDialog::MapDialogRect(LPRECT rect) const { ::MapDialogRect(m_hWnd, rect); }

// -----------------------------------------------------------------------------------------------------------------
// CDialogEx.

IMPLEMENT_DYNAMIC(CDialogEx, CDialog)

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDialogEx::~CDialogEx() {
  if (m_background) DeleteObject(m_background);
}

void CDialogEx::SetBackgroundColor(COLORREF color, BOOL repaint) {
  // A window shown meanwhile gets the new brush when it next asks for its colours; without repaint
  // that is its next painting.
  if (m_background) DeleteObject(m_background);
  m_background = CreateSolidBrush(color);
  if (repaint && m_hWnd) Invalidate();
}

HBRUSH CDialogEx::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // The brush covers the dialog's own surface; colours of controls are left to the base class.
  if (m_background && ctlColor == CTLCOLOR_DLG) return m_background;
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

// -----------------------------------------------------------------------------------------------------------------
// Data exchange.

HWND CDataExchange::PrepareCtrl(int id) {
  // A missing control marks the exchange as failed in either direction and gives null, on which
  // the callers return without touching their variable.
  HWND control = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
  if (!control) Fail();
  return control;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // A bound control is skipped before the lookup, so that repeated UpdateData calls do not
  // subclass it again.
  if (control.m_hWnd) return;
  HWND item = dx->PrepareCtrl(id);
  if (item) control.SubclassWindow(item);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND item = dx->PrepareEditCtrl(id);
  if (!item) return;
  if (dx->m_bSaveAndValidate) {
    CWnd::FromHandle(item)->GetWindowText(value);
  } else {
    ::SetWindowText(item, value);
  }
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  if (!dx->PrepareEditCtrl(id)) return;
  if (dx->m_bSaveAndValidate) {
    BOOL ok = FALSE;
    int read = static_cast<int>(::GetDlgItemInt(dx->m_pDlgWnd->m_hWnd, id, &ok, TRUE));
    // Text that is not a number leaves the variable at its old value and fails the exchange.
    if (ok) value = read;
    else dx->Fail();
  } else {
    ::SetDlgItemInt(dx->m_pDlgWnd->m_hWnd, id, static_cast<UINT>(value), TRUE);
  }
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  if (!dx->PrepareEditCtrl(id)) return;
  if (dx->m_bSaveAndValidate) {
    BOOL ok = FALSE;
    UINT read = ::GetDlgItemInt(dx->m_pDlgWnd->m_hWnd, id, &ok, FALSE);
    if (ok) value = read;
    else dx->Fail();
  } else {
    ::SetDlgItemInt(dx->m_pDlgWnd->m_hWnd, id, value, FALSE);
  }
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
  HWND item = dx->PrepareEditCtrl(id);
  if (!item) return;
  CString text;
  if (dx->m_bSaveAndValidate) {
    CWnd::FromHandle(item)->GetWindowText(text);
    wchar_t* end = nullptr;
    double read = std::wcstod(text.GetString(), &end);
    // An unmoved end pointer means that no number was found, as with an empty box. Text after the
    // number is ignored: "2.5 mm" gives 2.5.
    if (end && end != text.GetString()) value = read;
    else dx->Fail();
  } else {
    // Fifteen significant digits hide the binary rounding error, so 0.1 is shown as 0.1.
    text.Format(L"%.*g", 15, value);
    ::SetWindowText(item, text);
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND item = dx->PrepareCtrl(id);
  if (!item) return;
  if (dx->m_bSaveAndValidate) value = static_cast<int>(::SendMessage(item, BM_GETCHECK, 0, 0));
  else ::SendMessage(item, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// id names the first button of the group. With three adjacent buttons and the third one checked,
// saving gives 2; loading -1 unchecks them all.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND item = dx->PrepareCtrl(id);
  if (!item) return;
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND button = item; button; button = ::GetWindow(button, GW_HWNDNEXT), ++index) {
    DWORD style = static_cast<DWORD>(::GetWindowLongPtr(button, GWL_STYLE));
    // The next control with WS_GROUP starts another group. The first button normally carries that
    // style itself and is therefore exempt.
    if (button != item && (style & WS_GROUP)) break;
    if (ui::WindowClassName(button) != L"Button") continue;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessage(button, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessage(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND item = dx->PrepareCtrl(id);
  if (!item) return;
  // With nothing selected the message returns CB_ERR, so the variable becomes -1; loading -1
  // clears the selection.
  if (dx->m_bSaveAndValidate) index = static_cast<int>(::SendMessage(item, CB_GETCURSEL, 0, 0));
  else ::SendMessage(item, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  HWND item = dx->PrepareCtrl(id);
  if (!item) return;
  if (dx->m_bSaveAndValidate) {
    // When no list entry matches, the text is put into the box's edit field instead.
    CWnd::FromHandle(item)->GetWindowText(value);
  } else if (::SendMessage(item, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())) == CB_ERR) {
    ::SetWindowText(item, value);
  }
}

// The check looks at the variable, so it belongs after the DDX_Text that fills it. A refused value
// has already been stored; just the exchange is marked as failed.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
  if (dx->m_bSaveAndValidate && value.GetLength() > maxChars) dx->Fail();
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
  // Both bounds are allowed values, and loading is not checked.
  if (dx->m_bSaveAndValidate && (value < minValue || value > maxValue)) dx->Fail();
}
