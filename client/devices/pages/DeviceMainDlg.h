// CDeviceMainDlg: the device management tab (main page 4). It creates, hidden, every sub-page that "ui.xml"
// enables under "CDeviceMainDlg" when its window is made, and on its first show gives a tab to the pages the
// user's device rights allow (DeviceMainTabs). A page that exists without a tab stays hidden for the run. The
// device tree hands a clicked camera to the current page (SelectDevice); start-up opens the device list page
// through DevListPageIndex.
//
// Ownership: the tab owns its sub-pages; g_pDeviceMainDlg points at it while it exists. UI thread only.
#pragma once

#include "client/devices/pages/DeviceTabsDlg.h"

class CDeviceCfgSheetDlg;
class CDeviceRecordDlg;

class CDeviceMainDlg : public CDeviceTabsDlg {
  DECLARE_DYNAMIC(CDeviceMainDlg)

 public:
  CDeviceMainDlg(CWnd* parent, const wchar_t* language);
  ~CDeviceMainDlg() override;

  // 0, or -1 when closing was asked for while pages were being made.
  int CreateSubPages() override;
  int CreatePages() override;
  void OnDestroy() override;

  // A first start without devices: shows the device list page and starts its automatic add. 0.
  int OpenDeviceListForAutoAdd();

  CDeviceCfgSheetDlg* DeviceListPage() const;
  CDeviceRecordDlg* RecordPage() const;

  // The tab index of the device list page; -1 while it has no tab.
  int DevListPageIndex = -1;
};

extern CDeviceMainDlg* g_pDeviceMainDlg;
