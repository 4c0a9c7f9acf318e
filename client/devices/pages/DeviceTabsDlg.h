// CDeviceTabsDlg: what the two device tabs (device management and device configuration) share: one slot per
// device page, made only when "ui.xml" enables the page under the tab's own class, each page's window made
// hidden on its own turn, the tabs of the pages the user's device rights allow (PlanDeviceTabs over the tab's
// table) and the hand-over of a camera clicked in the device tree to the current page. The derived tab decides
// which pages it makes, in which order, and when they go.
//
// Ownership: the tab owns its pages; a derived tab destroys them (DestroyPage) in its own destructor, while it
// is still whole. UI thread only.
#pragma once

#include <vector>

#include "client/devices/DeviceTabTable.h"
#include "client/MainTabBaseDlg.h"

struct _DEVICE_INFO;

class CDeviceTabsDlg : public CMainTabBaseDlg {
  DECLARE_DYNAMIC(CDeviceTabsDlg)

 public:
  // uiClass is the tab's class in "ui.xml"; tabs its table of tab rows (kept, not copied).
  CDeviceTabsDlg(CWnd* parent, const wchar_t* language, const char* uiClass, const std::vector<DeviceTabRow>& tabs);
  ~CDeviceTabsDlg() override;

  // Hands a camera clicked in the device tree to the current page when it takes devices. 0.
  int SelectDevice(_DEVICE_INFO* device, bool sameItem);

  TBaseDialog* Page(DevicePage page) const { return m_pPages[page]; }

 protected:
  // True when the program has the page and "ui.xml" enables it under the tab's class.
  bool Enabled(DevicePage page) const;
  // Makes the page object (no window) when it is enabled and not made yet.
  void ConstructPage(DevicePage page);
  // Makes the window of an enabled page that has none, hidden, then lets the queue run: PumpMessages' result
  // (-100 when closing was asked for meanwhile), 0 when there was nothing to make.
  int MakePageWindow(DevicePage page);
  // Destroys the page's window and object; the current page forgets it.
  void DestroyPage(DevicePage page);
  // Gives a tab, in table order, to each made and enabled page whose rights the user holds (a page without a
  // window gets it now); the first becomes the current page. The rows that got a tab.
  std::vector<const DeviceTabRow*> AddDeviceTabs();

 private:
  const char* m_szUiClass;
  const std::vector<DeviceTabRow>& m_tabs;
  TBaseDialog* m_pPages[kDevPageCount] = {};
};
