#include "client/devices/pages/DeviceMainDlg.h"

#include "client/devices/pages/DeviceCfgSheetDlg.h"
#include "client/devices/pages/DeviceRecordDlg.h"

namespace {

// The pages made with their windows at once, then the three temperature pages (the remote configuration page is
// made here too when the first pass did not make it).
const DevicePage kWindowPages[] = {kDevOrganPage, kDevListPage, kDevFacePage, kDevRemoteCfgPage, kDevRecordPage};
const DevicePage kLatePages[] = {kDevFixPosPage, kDevBlackBodyPage, kDevCompensatePage};
// Destruction order of the destructor.
const DevicePage kDestroyOrder[] = {kDevListPage,   kDevFacePage,      kDevRemoteCfgPage,
                                    kDevOrganPage,  kDevRecordPage,    kDevFixPosPage,
                                    kDevBlackBodyPage, kDevCompensatePage};

}  // namespace

CDeviceMainDlg* g_pDeviceMainDlg = nullptr;

IMPLEMENT_DYNAMIC(CDeviceMainDlg, CDeviceTabsDlg)

CDeviceMainDlg::CDeviceMainDlg(CWnd* parent, const wchar_t* language)
    : CDeviceTabsDlg(parent, language, "CDeviceMainDlg", DeviceMainTabs()) {
  g_pDeviceMainDlg = this;
}

CDeviceMainDlg::~CDeviceMainDlg() {
  if (g_pDeviceMainDlg == this) g_pDeviceMainDlg = nullptr;
  for (DevicePage page : kDestroyOrder) DestroyPage(page);
}

int CDeviceMainDlg::CreateSubPages() {
  for (DevicePage page : kWindowPages) {
    ConstructPage(page);
    if (MakePageWindow(page) == -100) return -1;
  }
  for (DevicePage page : kLatePages) ConstructPage(page);
  for (DevicePage page : kLatePages) {
    if (MakePageWindow(page) == -100) return -1;
  }
  return 0;
}

int CDeviceMainDlg::CreatePages() {
  CreateSubPages();
  DevListPageIndex = -1;
  DevListPageIndex = DeviceListTabIndex(AddDeviceTabs());
  return 1;
}

void CDeviceMainDlg::OnDestroy() {
  for (DevicePage page : {kDevListPage, kDevFacePage, kDevRemoteCfgPage, kDevOrganPage, kDevRecordPage}) {
    DestroyPage(page);
  }
  CDeviceTabsDlg::OnDestroy();
}

CDeviceCfgSheetDlg* CDeviceMainDlg::DeviceListPage() const {
  return static_cast<CDeviceCfgSheetDlg*>(Page(kDevListPage));
}

CDeviceRecordDlg* CDeviceMainDlg::RecordPage() const { return static_cast<CDeviceRecordDlg*>(Page(kDevRecordPage)); }

int CDeviceMainDlg::OpenDeviceListForAutoAdd() {
  if (DevListPageIndex >= 0) SelectPage(DevListPageIndex, 1);
  CDeviceCfgSheetDlg* list = DeviceListPage();
  if (list != nullptr && list->GetSafeHwnd() != nullptr && m_pCurrentPage == list) list->AutoAddDevice();
  return 0;
}
