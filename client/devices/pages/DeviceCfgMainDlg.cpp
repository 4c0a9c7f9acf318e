#include "client/devices/pages/DeviceCfgMainDlg.h"

namespace {

const DevicePage kConstructOrder[] = {kDevFixPosPage, kDevBlackBodyPage, kDevRemoteCfgPage, kDevCompensatePage};
const DevicePage kWindowOrder[] = {kDevFixPosPage, kDevBlackBodyPage, kDevCompensatePage, kDevRemoteCfgPage};

}  // namespace

CDeviceCfgMainDlg* g_pDeviceCfgMainDlg = nullptr;

IMPLEMENT_DYNAMIC(CDeviceCfgMainDlg, CDeviceTabsDlg)

CDeviceCfgMainDlg::CDeviceCfgMainDlg(CWnd* parent, const wchar_t* language)
    : CDeviceTabsDlg(parent, language, "CDeviceCfgMainDlg", DeviceCfgTabs()) {
  g_pDeviceCfgMainDlg = this;
}

CDeviceCfgMainDlg::~CDeviceCfgMainDlg() {
  if (g_pDeviceCfgMainDlg == this) g_pDeviceCfgMainDlg = nullptr;
  for (DevicePage page : kConstructOrder) DestroyPage(page);
}

int CDeviceCfgMainDlg::CreateSubPages() {
  for (DevicePage page : kConstructOrder) ConstructPage(page);
  for (DevicePage page : kWindowOrder) {
    if (MakePageWindow(page) == -100) return -1;
  }
  return 0;
}

int CDeviceCfgMainDlg::CreatePages() {
  CreateSubPages();
  AddDeviceTabs();
  return 1;
}

void CDeviceCfgMainDlg::OnDestroy() {
  DestroyPage(kDevRemoteCfgPage);
  CDeviceTabsDlg::OnDestroy();
}
