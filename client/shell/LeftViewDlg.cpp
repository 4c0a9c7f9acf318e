/*
 * Stacks the device list, a toggle button and the optional PTZ panel in one column. OnInitDialog
 * creates the child windows, loads the texts and applies the first layout; after that the button,
 * resizes and outside callers go through LayoutPanels or ShowListOnly. m_nLayoutMode holds the
 * last layout applied, and m_bListOnly overrides it on a resize. Both layout methods return early
 * while the list has no window, so they may be called before creation is complete.
 */
#include "client/shell/LeftViewDlg.h"

#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "client/shell/ListContainerDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "client/video/PTZDlg.h"

namespace {

constexpr int kPtzHeight = 192;
constexpr int kButtonRow = 24;
constexpr int kStateImages = 4;
constexpr int kDefaultFontSize = 12;

// Reads the leading number of the text and accepts 9 to 32: "14" and "14px" give 14, while an
// empty text, "abc", "8" and "33" give the default 12.
int ButtonFontSize(const CString& text) {
  wchar_t* end = nullptr;
  const long size = std::wcstol(text.GetString(), &end, 10);
  if (text.IsEmpty() || end == text.GetString() || size < 9 || size > 32) return kDefaultFontSize;
  return static_cast<int>(size);
}

}  // namespace

BEGIN_MESSAGE_MAP(CLeftViewDlg, CDialogEx)
  ON_WM_SIZE()
  ON_BN_CLICKED(IDC_BTN_PTZ, OnPtzButton)
  ON_BN_CLICKED(IDC_BTN_ALARMLIST, OnPtzButton)
END_MESSAGE_MAP()

CLeftViewDlg::CLeftViewDlg(CWnd* parent, const wchar_t* language)
    : CDialogEx(IDD_LEFTVIEW_DLG, parent), CLang((InstallLangWindowHost(), language), this) {}

CLeftViewDlg::~CLeftViewDlg() {
  // m_pPtzDlg is a bare pointer to the object m_pPtz owns, so the window is destroyed and the
  // pointer cleared before the owner lets go of it.
  if (m_pPtzDlg != nullptr && m_pPtzDlg->GetSafeHwnd() != nullptr) m_pPtzDlg->DestroyWindow();
  m_pPtzDlg = nullptr;
  m_pPtz.reset();
  m_pList.reset();
}

bool CLeftViewDlg::PtzEnabled() const { return theApp.m_uiConfig.IsEnabled("CRanvikClientDlg", "CPTZDlg") != 0; }

int CLeftViewDlg::PrepareChildren() {
  if (!m_pList) m_pList = std::make_unique<ListContainerDlg>(this, GetLanguage());
  return 0;
}

BOOL CLeftViewDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetBackgroundColor(RGB(0, 34, 93));
  PrepareChildren();
  if (m_pList->GetSafeHwnd() == nullptr) {
    m_pList->SetLanguage(GetLanguage());
    m_pList->Create(IDD_LISTCONTAINER_DLG, this);
    m_pList->ShowWindow(SW_SHOW);
  }
  m_btnPtz.SubclassDlgItem(IDC_BTN_PTZ, this);
  m_btnAlarm.SubclassDlgItem(IDC_BTN_ALARMLIST, this);
  m_btnPtz.LoadImage(g_strSkinDir + L"ptz\\ptz_btn.png", kStateImages);
  m_btnAlarm.LoadImage(g_strSkinDir + L"ptz\\ptz_btn.png", kStateImages);
  m_btnAlarm.ShowWindow(SW_HIDE);
  if (PtzEnabled() && !m_pPtz) {
    // Its language is chosen before its window exists, so its first text load changes nothing.
    m_pPtz = std::make_unique<CPTZDlg>(this, GetLanguage());
    m_pPtz->SetLanguage(GetLanguage());
    // m_pPtzDlg is set only when the window was created, so m_pPtz can exist while m_pPtzDlg is
    // null. The layout code therefore tests m_pPtzDlg and its window handle.
    if (m_pPtz->Create(IDD_PTZ_DLG, this)) m_pPtzDlg = m_pPtz.get();
  }
  // Both calls need what was built above: LoadText styles buttons that have windows, and
  // LayoutPanels returns at once without the list's window.
  LoadText();
  LayoutPanels(kModeList);
  return TRUE;
}

int CLeftViewDlg::LoadText() {
  if (m_pList) m_pList->SetLanguage(GetLanguage());
  // The pointer has the type CDialog, so the cast crosses over to the CLang side of the object; a
  // null pointer gives null and the panel is skipped.
  if (auto* ptz = dynamic_cast<CLang*>(m_pPtzDlg)) ptz->SetLanguage(GetLanguage());
  const int size = ButtonFontSize(GetText("DLGBNT_TEXT_FONT_SIZE", L"12"));
  SetItemText(IDC_BTN_PTZ, "IDC_BTN_PTZ", L"云台控制");
  SetItemText(IDC_BTN_ALARMLIST, "IDC_BTN_ALARM", L"告警列表");
  for (CPngButton* button : {&m_btnPtz, &m_btnAlarm}) {
    if (button->GetSafeHwnd() == nullptr) continue;
    CString caption;
    // The caption is read back from the control because SetItemText has just put the translated
    // text there.
    button->GetWindowText(caption);
    button->SetTextStyle(0, DT_SINGLELINE | DT_CENTER | DT_VCENTER, caption, size, RGB(255, 255, 255));
  }
  return 0;
}

// The column is filled from the bottom up. With the panel open in a client area 800 high, the list
// takes 0 to 584, the button 584 to 608 and the panel 608 to 800; with the list only, the list
// ends at 776 and the button takes the last 24.
void CLeftViewDlg::LayoutPanels(int mode) {
  if (GetSafeHwnd() == nullptr || !m_pList || m_pList->GetSafeHwnd() == nullptr) return;
  // An unknown mode leaves the flag alone, so a later resize still shows what was there before.
  if (mode == kModeList || mode == kModeWithPtz || !PtzEnabled()) m_bListOnly = false;
  CRect client;
  GetClientRect(&client);
  const int width = client.Width();
  const int height = client.Height();
  const bool ptzWindow = m_pPtzDlg != nullptr && m_pPtzDlg->GetSafeHwnd() != nullptr;
  if (!PtzEnabled()) {
    m_nLayoutMode = kModeList;
    m_pList->MoveWindow(0, 0, width, height, TRUE);
    // With the panel disabled the button is squeezed to zero height at the bottom edge, and the
    // recorded mode goes back to the list whatever was asked for.
    m_btnPtz.MoveWindow(0, height, width, 0, TRUE);
    if (ptzWindow) m_pPtzDlg->ShowWindow(SW_HIDE);
  } else if (mode == kModeWithPtz) {
    if (ptzWindow) {
      m_pPtzDlg->MoveWindow(0, height - kPtzHeight, width, kPtzHeight, TRUE);
      m_pPtzDlg->ShowWindow(SW_SHOW);
      if (m_pPtz) m_pPtz->UpdateRights();  // each showing and each login re-reads the right
      m_pList->MoveWindow(0, 0, width, height - kPtzHeight - kButtonRow, TRUE);
      m_btnPtz.MoveWindow(0, height - kPtzHeight - kButtonRow, width, kButtonRow, TRUE);
      m_btnPtz.m_bSelected = TRUE;
      m_btnPtz.m_nFontWeight = FW_BOLD;
    } else {
      m_pList->MoveWindow(0, 0, width, height - kButtonRow, TRUE);
      m_btnPtz.MoveWindow(0, height - kButtonRow, width, kButtonRow, TRUE);
      m_btnPtz.m_bSelected = FALSE;
      m_btnPtz.m_nFontWeight = FW_NORMAL;
    }
    m_btnPtz.ShowWindow(SW_SHOW);
    m_nLayoutMode = kModeWithPtz;
  } else if (mode == kModeList) {
    m_nLayoutMode = kModeList;
    m_pList->MoveWindow(0, 0, width, height - kButtonRow, TRUE);
    m_btnPtz.MoveWindow(0, height - kButtonRow, width, kButtonRow, TRUE);
    m_btnPtz.m_bSelected = FALSE;
    m_btnPtz.m_nFontWeight = FW_NORMAL;
    if (ptzWindow) m_pPtzDlg->ShowWindow(SW_HIDE);
  } else {
    return;
  }
  m_btnPtz.Invalidate();
}

void CLeftViewDlg::ShowPtzButton(bool show) {
  if (m_btnPtz.GetSafeHwnd() != nullptr) m_btnPtz.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CLeftViewDlg::ShowListOnly() {
  // m_nLayoutMode is left untouched here, so that a later LayoutPanels with it brings back the
  // layout in use before.
  m_bListOnly = true;
  ShowPtzButton(false);
  if (m_pPtzDlg != nullptr && m_pPtzDlg->GetSafeHwnd() != nullptr) m_pPtzDlg->ShowWindow(SW_HIDE);
  if (!m_pList || m_pList->GetSafeHwnd() == nullptr) return;
  CRect client;
  GetClientRect(&client);
  m_pList->MoveWindow(0, 0, client.Width(), client.Height(), TRUE);
}

void CLeftViewDlg::ShowDeviceList() {
  if (m_pList && m_pList->GetSafeHwnd() != nullptr) m_pList->OnDeviceList();
}

void CLeftViewDlg::OnPtzButton() {
  // The toggle goes by the panel's real visibility, not by the recorded mode. Without a panel,
  // hidden is false and the list layout is applied.
  const bool hidden = m_pPtzDlg != nullptr && !m_pPtzDlg->IsWindowVisible();
  LayoutPanels(hidden ? kModeWithPtz : kModeList);
}

void CLeftViewDlg::OnSize(UINT type, int cx, int cy) {
  CDialogEx::OnSize(type, cx, cy);
  // A resize keeps the layout shown: the list alone on the pages without PTZ (a maximise there must not bring the
  // panel back over the list), else the one the user chose.
  if (m_bListOnly) ShowListOnly();
  else LayoutPanels(m_nLayoutMode);
}

BOOL CLeftViewDlg::PreTranslateMessage(MSG* msg) {
  // TRUE marks the key as handled, so Escape and Enter stop here instead of reaching the dialog's
  // cancel and default button handling.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
  return CDialogEx::PreTranslateMessage(msg);
}
