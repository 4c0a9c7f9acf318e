// CDeviceCfgMainDlg: the device configuration tab (main page 9): its own instances of the position correction,
// black-body, compensation and remote configuration pages, made hidden when "ui.xml" enables them under
// "CDeviceCfgMainDlg", with tabs for those the user's device rights allow (DeviceCfgTabs). The device tree
// hands a clicked camera to its current page.
//
// Ownership: the tab owns its pages; g_pDeviceCfgMainDlg points at it while it exists. UI thread only.
#pragma once

#include "client/devices/pages/DeviceTabsDlg.h"

class CDeviceCfgMainDlg : public CDeviceTabsDlg {
  DECLARE_DYNAMIC(CDeviceCfgMainDlg)

 public:
  CDeviceCfgMainDlg(CWnd* parent, const wchar_t* language);
  ~CDeviceCfgMainDlg() override;

  // 0, or -1 when closing was asked for while pages were being made.
  int CreateSubPages() override;
  int CreatePages() override;
  void OnDestroy() override;
};

extern CDeviceCfgMainDlg* g_pDeviceCfgMainDlg;
