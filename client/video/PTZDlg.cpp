/*
 * Steers the camera of the current video window and manages its presets. A press on a move button
 * sends a command to the SDK and the release sends the stop, both caught in PreTranslateMessage.
 * Presets take a longer path: RefreshPresets shows the stored list and asks the camera for a new
 * one; StoreText keeps the reply under its login handle, and PostChanged posts a message that
 * makes the window thread rebuild the list. The static methods find the panel through g_panel,
 * under g_panelLock. CurrentTarget is asked anew for each action, because the current window can
 * change at any time.
 */
#include "client/video/PTZDlg.h"

#include <mutex>

#include "BaseClass/DrawHelpers.h"
#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "BaseClass/TBaseDialog.h"
#include "client/AppServices.h"
#include "client/ShellMessages.h"
#include "platform/ui/dc.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/win/codepage.h"

namespace {

// Row i of kMoves describes m_btnMove[i]: DoDataExchange, OnInitDialog and CommandOf all pair them
// by index up to kMoveButtons, so the table and that count have to change together.
struct MoveButton {
  int id;
  int x, y;
  const wchar_t* image;
  const char* key;
  const wchar_t* text;
  // Must not be 0, which CommandOf returns for a window that is not a move button.
  int command;
};

// Directions on the left, the lens rows (zoom, focus, iris) on the right; each 32 x 32.
const MoveButton kMoves[] = {
    {IDC_BTN_LEFTUP, 1, 4, L"ptz\\leftup.png", "IDC_BTN_LEFTUP", L"左上", 21},
    {IDC_BTN_UP, 47, 4, L"ptz\\up.png", "IDC_BTN_UP", L"上", 17},
    {IDC_BTN_RIGHTUP, 89, 4, L"ptz\\rightup.png", "IDC_BTN_RIGHTUP", L"右上", 22},
    {IDC_BTN_LEFT, 1, 42, L"ptz\\left.png", "IDC_BTN_LEFT", L"左", 19},
    {IDC_BTN_AUTOMOVE, 47, 42, L"ptz\\auto.png", "IDC_BTN_AUTOMOVE", L"自动", 25},
    {IDC_BTN_RIGHT, 89, 42, L"ptz\\right.png", "IDC_BTN_RIGHT", L"右", 20},
    {IDC_BTN_LEFTDOWN, 1, 80, L"ptz\\leftdown.png", "IDC_BTN_LEFTDOWN", L"左下", 23},
    {IDC_BTN_DOWN, 47, 80, L"ptz\\down.png", "IDC_BTN_DOWN", L"下", 18},
    {IDC_BTN_RIGHTDOWN, 89, 80, L"ptz\\rightdown.png", "IDC_BTN_RIGHTDOWN", L"右下", 24},
    {IDC_BTN_LIGHT_ADD, 148, 4, L"ptz\\add.png", "IDC_BTN_LIGHT_ADD", L"亮度+", 11},
    {IDC_BTN_LIGHT_SUB, 236, 4, L"ptz\\sub.png", "IDC_BTN_LIGHT_SUB", L"亮度-", 12},
    {IDC_BTN_FOCUS_ADD, 148, 42, L"ptz\\add.png", "IDC_BTN_FOCUS_ADD", L"聚焦+", 13},
    {IDC_BTN_FOCUS_SUB, 236, 42, L"ptz\\sub.png", "IDC_BTN_FOCUS_SUB", L"聚焦-", 14},
    {IDC_BTN_RANGE_ADD, 148, 80, L"ptz\\add.png", "IDC_BTN_RANGE_ADD", L"范围+", 15},
    {IDC_BTN_RANGE_SUB, 236, 80, L"ptz\\sub.png", "IDC_BTN_RANGE_SUB", L"范围-", 16},
};

struct PresetButton {
  int id;
  const wchar_t* image;
  const char* key;
  const wchar_t* text;
};

// Paired by index with m_btnPreset in loops that run to a literal 3; a new row needs those loops
// changed too.
const PresetButton kPresetButtons[] = {
    {IDC_BNT_CALLPTZ, L"ptz\\left.png", "IDC_BNT_CALLPTZ", L"调用"},
    {IDC_BNT_SETPTZ, L"ptz\\add.png", "IDC_BNT_SETPTZ", L"设置"},
    {IDC_BNT_DELPTZ, L"ptz\\sub.png", "IDC_BNT_DELPTZ", L"删除"},
};

struct Label {
  int id;
  int y;
  const char* key;
  const wchar_t* text;
};

const Label kRowLabels[] = {
    {IDC_STATIC_ZOOM, 13, "IDC_STATIC_ZOOM", L"变倍"},
    {IDC_STATIC_FOCUS, 50, "IDC_STATIC_FOCUS", L"聚焦"},
    {IDC_STATIC_IRIS, 85, "IDC_STATIC_IRIS", L"光圈"},
};

// The y values stay 0 because LayoutRow places these labels; only the lens labels above use
// theirs.
const Label kLowerLabels[] = {
    {IDC_PTZ1_TIP, 0, "IDC_PTZ1_TIP", L"水平速度"},
    {IDC_PTZ2_TIP, 0, "IDC_PTZ2_TIP", L"垂直速度"},
    {IDC_PTZPRESET_TIP, 0, "IDC_PTZPRESET_TIP", L"预置点"},
};

constexpr int kButtonSize = 32;
// The lens rows' labels take the room between the plus and minus buttons.
constexpr int kLabelX = 183;
// The plus buttons end at 148 + 32 = 180 and the minus buttons start at 236, so a label from 183
// to 233 leaves 3 pixels on either side.
constexpr int kLabelWidth = 50;
constexpr int kLabelHeight = 18;
// An index, not a speed: PreTranslateMessage adds 1, so the default reaches the SDK as 6.
constexpr int kDefaultSpeedIndex = 5;
constexpr int kImageMode = 4;
constexpr int kRowGap = 3;
// Control ids from left to right, ended by 0, which is where LayoutRow stops.
const int kSpeedRow[] = {IDC_PTZ1_TIP, IDC_COMBO_PTZSPEED1, IDC_PTZ2_TIP, IDC_COMBO_PTZSPEED2, 0};
const int kPresetRow[] = {IDC_PTZPRESET_TIP, IDC_COMBO_PRESET, IDC_BNT_CALLPTZ, IDC_BNT_SETPTZ, IDC_BNT_DELPTZ, 0};
constexpr int kSpeedRowTop = 128;
constexpr int kPresetRowTop = 163;
const char kPresetListRequest[] = "<xml><cmd>GetPresetList</cmd></xml>";

// The panel the main window's status handler reaches from the SDK's thread.
std::mutex g_panelLock;
// The panel constructed last, or null. Holding the lock for the whole of each use keeps the panel
// from being destroyed in the middle of a call from another thread.
CPTZDlg* g_panel = nullptr;

}  // namespace

BEGIN_MESSAGE_MAP(CPTZDlg, CDialogEx)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR()
  ON_WM_SHOWWINDOW()
  ON_MESSAGE(WM_AUX_REPLY, OnPresetReply)
  ON_BN_CLICKED(IDC_BNT_CALLPTZ, OnCallPreset)
  ON_BN_CLICKED(IDC_BNT_SETPTZ, OnSetPreset)
  ON_BN_CLICKED(IDC_BNT_DELPTZ, OnDeletePreset)
END_MESSAGE_MAP()

CPTZDlg::CPTZDlg(CWnd* parent, const wchar_t* language)
    : CDialogEx(IDD_PTZ_DLG, parent), CLang((InstallLangWindowHost(), language), this) {
  m_pBackground.reset(Gdiplus::Image::FromFile(g_strSkinDir + L"left.png"));
  m_brush.CreateSolidBrush(RGB(28, 28, 28));
  // Registered last, when the members are ready for other threads. Until OnInitDialog sets
  // m_hPanel, StoreText already keeps reports but PostChanged has no window to post to.
  std::lock_guard<std::mutex> guard(g_panelLock);
  g_panel = this;
}

// Unregisters first: taking the lock waits for a static call in progress, and later ones find no
// panel, so the presets and the window can then go.
CPTZDlg::~CPTZDlg() {
  {
    std::lock_guard<std::mutex> guard(g_panelLock);
    // A panel constructed later may have taken the place; its registration must stay.
    if (g_panel == this) g_panel = nullptr;
  }
  m_hPanel.store(nullptr);
  m_presets.Clear();
  if (GetSafeHwnd() != nullptr) DestroyWindow();
}

void CPTZDlg::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  for (int i = 0; i < kMoveButtons; ++i) DDX_Control(dx, kMoves[i].id, m_btnMove[i]);
  for (int i = 0; i < 3; ++i) DDX_Control(dx, kPresetButtons[i].id, m_btnPreset[i]);
  DDX_Control(dx, IDC_COMBO_PTZSPEED1, m_cboHSpeed);
  DDX_Control(dx, IDC_COMBO_PTZSPEED2, m_cboVSpeed);
  DDX_Control(dx, IDC_COMBO_PRESET, m_cboPreset);
}

BOOL CPTZDlg::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches the button and combo members; the image and
  // position calls below need them attached.
  CDialogEx::OnInitDialog();
  m_hPanel.store(GetSafeHwnd());
  for (int i = 0; i < kMoveButtons; ++i) m_btnMove[i].LoadImage(g_strSkinDir + kMoves[i].image, kImageMode);
  for (int i = 0; i < 3; ++i) m_btnPreset[i].LoadImage(g_strSkinDir + kPresetButtons[i].image, kImageMode);
  for (int i = 0; i < kMoveButtons; ++i)
    m_btnMove[i].SetWindowPos(nullptr, kMoves[i].x, kMoves[i].y, kButtonSize, kButtonSize,
                              SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  for (const Label& label : kRowLabels)
    if (CWnd* wnd = GetDlgItem(label.id)) wnd->MoveWindow(kLabelX, label.y, kLabelWidth, kLabelHeight, FALSE);
  for (CComboBox* speed : {&m_cboHSpeed, &m_cboVSpeed}) {
    for (int i = 1; i <= 10; ++i) speed->AddString(std::to_wstring(i).c_str());
    speed->SetCurSel(kDefaultSpeedIndex);
  }
  UpdateRights();
  LoadText();
  for (const Label& label : kRowLabels) SetItemText(label.id, label.key, label.text);
  for (const Label& label : kLowerLabels) SetItemText(label.id, label.key, label.text);
  return TRUE;
}

// Sets the texts and then lays out the lower rows, in that order because the label widths follow
// from the texts. It can be called again at any time and does nothing before the window exists.
int CPTZDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  for (const MoveButton& button : kMoves) SetItemText(button.id, button.key, button.text);
  for (const PresetButton& button : kPresetButtons) SetItemText(button.id, button.key, button.text);
  for (const Label& label : kRowLabels) SetItemText(label.id, label.key, label.text);
  for (const Label& label : kLowerLabels) SetItemText(label.id, label.key, label.text);
  // The lower labels a line high and as wide as their texts, their rows placed again.
  static const int kLower[] = {IDC_PTZ1_TIP, IDC_PTZ2_TIP, IDC_PTZPRESET_TIP, 0};
  for (const int* id = kLower; *id != 0; ++id) {
    CWnd* label = GetDlgItem(*id);
    if (label == nullptr) continue;
    // Only the height changes here. It matters beyond looks: each lower row starts with one of
    // these labels, and LayoutRow takes the row's centre line from its first control.
    label->SetWindowPos(nullptr, 0, 0, ChildRectOf(this, *id).Width(), kLabelHeight, SWP_NOMOVE | SWP_NOZORDER);
  }
  // Has to come before the LayoutRow calls, which place each control after the width of the one
  // before it.
  WidenToText(this, kLower);
  LayoutRow(kSpeedRow, kSpeedRowTop);
  LayoutRow(kPresetRow, kPresetRowTop);
  return 0;
}

// Places the controls side by side, centred on the first one found. With a first control 18 high,
// half is 9, so one 24 high goes to top + 9 - 12, 3 pixels above top. A first control 60 wide puts
// the second at x = 63. Missing controls are skipped and leave no gap.
int CPTZDlg::LayoutRow(const int* ids, int top) {
  int x = 0;
  int half = -1;
  for (const int* id = ids; *id != 0; ++id) {
    CWnd* control = GetDlgItem(*id);
    if (control == nullptr) continue;
    CRect client;
    control->GetClientRect(&client);
    const CRect window = ChildRectOf(this, *id);
    if (half < 0) half = client.Height() / 2;
    control->SetWindowPos(nullptr, x, top + half - client.Height() / 2, 0, 0,
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    x += window.Width() + kRowGap;
  }
  return 0;
}

bool CPTZDlg::MayControl() const { return AppServices().HasRight("video", "ptzctrl"); }

void CPTZDlg::UpdateRights() {
  // Disabling the panel's window keeps mouse and keyboard input from its child controls as well.
  if (GetSafeHwnd() != nullptr) EnableWindow(MayControl() ? TRUE : FALSE);
}

// False when no m_target callback is set or when the callback reports no target; callers then
// leave the target's fields unread.
bool CPTZDlg::CurrentTarget(Target* target) const { return m_target && m_target(target); }

int CPTZDlg::CommandOf(HWND hwnd) const {
  for (int i = 0; i < kMoveButtons; ++i)
    if (hwnd != nullptr && m_btnMove[i].GetSafeHwnd() == hwnd) return kMoves[i].command;
  return 0;
}

// Moves the camera for as long as a button is held. BN_CLICKED would come only after the release,
// so the press and the release are caught here and then passed on, which lets the button still
// react to them. Escape and Enter are swallowed, or the dialog's default handling would close the
// panel.
BOOL CPTZDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
  const int command = (msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONUP) ? CommandOf(msg->hwnd) : 0;
  if (command == 0) return CDialogEx::PreTranslateMessage(msg);
  Target target;
  const bool playing = CurrentTarget(&target) && target.playState >= 3 && target.playState <= 5;
  // The right is asked for again at the press, since the enabled state is only as fresh as the
  // last UpdateRights.
  if (msg->message == WM_LBUTTONDOWN && playing && MayControl()) {
    const int h = m_cboHSpeed.GetCurSel() + 1;
    const int v = m_cboVSpeed.GetCurSel() + 1;
    IP_NET_DVR_PTZControl(target.loginHandle, command, h, v);
    // Kept for the release: if the press moved login 7 and the current window now shows login 9,
    // the stop still goes to 7.
    m_llMovingLogin = target.loginHandle;
  } else if (msg->message == WM_LBUTTONUP) {
    // A release always stops: the camera being moved even when the window changed meanwhile, else the current one.
    const LONGLONG login = m_llMovingLogin != 0 ? m_llMovingLogin : (playing ? target.loginHandle : 0);
    if (login != 0) IP_NET_DVR_PTZControl(login, kStop, 0, 0);
    m_llMovingLogin = 0;
  }
  return CDialogEx::PreTranslateMessage(msg);
}

// Returns -1 with the list untouched when there is no target, -2 with the list emptied when the
// camera is not logged in, and 0 once the request has been sent.
int CPTZDlg::RefreshPresets() {
  Target target;
  if (!CurrentTarget(&target)) return -1;
  m_llLoginHandle = target.loginHandle;
  if (target.loginHandle == 0) {
    // No camera to ask: the list must not keep the last camera's presets.
    m_cboPreset.ResetContent();
    return -2;
  }
  // The stored presets are shown at once; the camera's answer comes later and rebuilds the list
  // through OnPresetReply.
  FillPresetList(target.loginHandle);
  IP_NET_DVR_PTZControlEx(target.loginHandle, kPresetListRequest);
  return 0;
}

void CPTZDlg::FillPresetList(LONGLONG loginHandle) {
  if (m_cboPreset.GetSafeHwnd() == nullptr) return;
  // Read before ResetContent, which clears the selection; PresetSelection then picks the new one
  // from it and the new item count, and a negative result leaves nothing selected.
  const int remembered = m_cboPreset.GetCurSel();
  m_cboPreset.ResetContent();
  const std::vector<std::wstring> items = PresetItems(m_presets.Text(loginHandle));
  for (const std::wstring& item : items) m_cboPreset.AddString(item.c_str());
  const int selection = PresetSelection(remembered, static_cast<int>(items.size()));
  if (selection >= 0) m_cboPreset.SetCurSel(selection);
}

// Returns -1 without a target, -2 when the window's play state is outside 3 to 5 or the user lacks
// the right, otherwise the SDK's own result.
int CPTZDlg::SendPresetCommand(int command, const CString& text) {
  Target target;
  if (!CurrentTarget(&target)) return -1;
  if (target.playState < 3 || target.playState > 5 || !MayControl()) return -2;
  m_llLoginHandle = target.loginHandle;
  return IP_NET_DVR_PTZPreset(target.loginHandle, command, PresetNumber(text.GetString()));
}

CString CPTZDlg::PresetBoxText() const {
  CString text;
  m_cboPreset.GetWindowText(text);
  return text;
}

void CPTZDlg::OnCallPreset() {
  const CString text = PresetBoxText();
  if (!text.IsEmpty()) SendPresetCommand(kPresetGo, text);
}

void CPTZDlg::OnSetPreset() {
  const CString text = PresetBoxText();
  if (text.IsEmpty()) return;
  SendPresetCommand(kPresetSet, text);
  // Runs whatever the command returned. The list first shows what was stored before, so a change
  // appears only when the camera's answer has arrived.
  RefreshPresets();
}

void CPTZDlg::OnDeletePreset() {
  const CString text = PresetBoxText();
  if (text.IsEmpty()) return;
  SendPresetCommand(kPresetDelete, text);
  RefreshPresets();
}

// A report of the current window's camera rebuilds the list from it, also when the camera logged in again since
// the list was last asked for (its handle is new); a report of any other camera stays in the store only.
LRESULT CPTZDlg::OnPresetReply(WPARAM wParam, LPARAM) {
  const LONGLONG loginHandle = static_cast<LONGLONG>(wParam);
  Target target;
  if (!CurrentTarget(&target) || target.loginHandle == 0 || target.loginHandle != loginHandle) return 0;
  m_llLoginHandle = loginHandle;
  UpdateRights();
  FillPresetList(loginHandle);
  return 0;
}

// Rights may have changed while the panel was hidden, so they are applied again each time it is
// shown.
void CPTZDlg::OnShowWindow(BOOL show, UINT status) {
  CDialogEx::OnShowWindow(show, status);
  if (show) UpdateRights();
}

// OnPaint copies over the whole client area, so erasing first would only cause flicker.
BOOL CPTZDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CPTZDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The background is composed once and kept; only a change of the client size builds it again,
  // and other paints just copy it.
  if (!m_pMemDC || m_pMemDC->Area().Size() != client.Size()) {
    m_pMemDC = std::make_unique<TMemDC>(&dc, &client, false);
    m_pMemDC->FillSolidRect(&client, RGB(28, 28, 28));
    DrawImageToMemDC(m_pMemDC.get(), client, m_pBackground.get());
  }
  dc.BitBlt(0, 0, client.Width(), client.Height(), m_pMemDC.get(), 0, 0, SRCCOPY);
}

HBRUSH CPTZDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (ctlColor != CTLCOLOR_STATIC) return CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  dc->SetTextColor(RGB(201, 201, 201));
  dc->SetBkColor(RGB(28, 28, 28));
  // The brush is a member because Windows goes on using it after this returns. Its colour equals
  // the text background set above, so labels show no box around their text.
  return reinterpret_cast<HBRUSH>(m_brush.GetSafeHandle());
}

// Keeps a report under its login even when another camera is current, so FillPresetList can show
// it later. False when no panel exists. Call it before PostChanged, whose message makes the window
// thread read the store.
bool CPTZDlg::StoreText(LONGLONG loginHandle, const std::string& text) {
  std::lock_guard<std::mutex> guard(g_panelLock);
  if (g_panel == nullptr) return false;
  g_panel->m_presets.Store(loginHandle, text);
  return true;
}

bool CPTZDlg::ShowsLogin(LONGLONG loginHandle) {
  std::lock_guard<std::mutex> guard(g_panelLock);
  // Any login other than 0 counts while a panel exists; whether it is the current camera is
  // decided in OnPresetReply, on the window thread.
  return g_panel != nullptr && loginHandle != 0;
}

void CPTZDlg::PostChanged(LONGLONG loginHandle) {
  std::lock_guard<std::mutex> guard(g_panelLock);
  const HWND panel = g_panel != nullptr ? g_panel->m_hPanel.load() : nullptr;
  // Posted, not sent: a send would wait for the window thread while g_panelLock is held, and that
  // thread may itself be waiting for the lock in the destructor.
  if (panel != nullptr) ::PostMessage(panel, WM_AUX_REPLY, static_cast<WPARAM>(loginHandle), 0);
}
