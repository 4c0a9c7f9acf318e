/*
 * Hosts the device tree panel and stretches it over the whole client area. The panel object is
 * made in the constructor and its window in CreateChildren, called from OnInitDialog; from then on
 * OnSize does the layout and hides the three buttons. The device and group commands share one
 * handler, which shows the same panel.
 */
#include "client/shell/ListContainerDlg.h"

#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "client/devices/DevDlg.h"

namespace {

constexpr int kStateImages = 4;

}  // namespace

BEGIN_MESSAGE_MAP(ListContainerDlg, CDialogEx)
  ON_WM_SIZE()
  ON_BN_CLICKED(IDC_BTN_DEVICELIST, OnDeviceList)
  ON_BN_CLICKED(IDC_BTN_GROUPLIST, OnDeviceList)
END_MESSAGE_MAP()

ListContainerDlg::ListContainerDlg(CWnd* parent, const wchar_t* language)
    : CDialogEx(IDD_LISTCONTAINER_DLG, parent),
      CLang((InstallLangWindowHost(), language), this),
      m_pDevDlg(std::make_unique<CDevDlg>(this, language)) {}

ListContainerDlg::~ListContainerDlg() {
  // The window is destroyed while its object is still whole; only then is the object released.
  if (m_pDevDlg && m_pDevDlg->GetSafeHwnd() != nullptr) m_pDevDlg->DestroyWindow();
  m_pDevDlg.reset();
}

BOOL ListContainerDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetBackgroundColor(RGB(0, 34, 93));
  CreateChildren();
  // Set last, because creating windows can already bring size messages, and OnSize must not touch
  // buttons that are not bound yet.
  m_bCreated = 1;
  return TRUE;
}

int ListContainerDlg::CreateChildren() {
  if (!m_pDevDlg) m_pDevDlg = std::make_unique<CDevDlg>(this, GetLanguage());
  if (m_pDevDlg->GetSafeHwnd() == nullptr) {
    // The language is handed over before the window is created; LoadText passes it on only once
    // there is a window.
    m_pDevDlg->SetLanguage(GetLanguage());
    m_pDevDlg->Create(IDD_DEVDLG, this);
    m_pDevDlg->ShowWindow(SW_SHOW);
  }
  m_btnDevices.SubclassDlgItem(IDC_BTN_DEVICELIST, this);
  m_btnGroups.SubclassDlgItem(IDC_BTN_GROUPLIST, this);
  m_btnMap.SubclassDlgItem(IDC_BTN_MAPLIST, this);
  m_btnDevices.LoadImage(g_strSkinDir + L"preview\\devicelist.png", kStateImages);
  m_btnGroups.LoadImage(g_strSkinDir + L"preview\\grouplist.png", kStateImages);
  m_btnMap.LoadImage(g_strSkinDir + L"preview\\maplist.png", kStateImages);
  m_btnDevices.m_bSelected = TRUE;
  m_btnDevices.m_nFontWeight = FW_BOLD;
  m_btnMap.EnableWindow(FALSE);
  m_btnMap.ShowWindow(SW_HIDE);
  return 0;
}

int ListContainerDlg::LoadText() {
  if (m_pDevDlg && m_pDevDlg->GetSafeHwnd() != nullptr) m_pDevDlg->SetLanguage(GetLanguage());
  return 0;
}

void ListContainerDlg::OnSize(UINT type, int cx, int cy) {
  CDialogEx::OnSize(type, cx, cy);
  if (m_bCreated == 0 || !m_pDevDlg || m_pDevDlg->GetSafeHwnd() == nullptr) return;
  for (CPngButton* button : {&m_btnDevices, &m_btnGroups, &m_btnMap}) button->ShowWindow(SW_HIDE);
  // The panel gets the full client size, since the buttons hidden above take up no room.
  m_pDevDlg->MoveWindow(0, 0, cx, cy, TRUE);
}

void ListContainerDlg::OnDeviceList() {
  if (m_pDevDlg && m_pDevDlg->GetSafeHwnd() != nullptr) m_pDevDlg->ShowWindow(SW_SHOW);
  // Devices is marked as the selected button whichever of the two commands came in, and the other
  // two are reset.
  m_btnDevices.m_bSelected = TRUE;
  m_btnDevices.m_nFontWeight = FW_BOLD;
  for (CPngButton* button : {&m_btnGroups, &m_btnMap}) {
    button->m_bSelected = FALSE;
    button->m_nFontWeight = FW_NORMAL;
  }
  if (m_btnDevices.GetSafeHwnd() != nullptr) m_btnDevices.Invalidate();
}
