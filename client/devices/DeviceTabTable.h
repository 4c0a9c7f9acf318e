// The sub-pages of the two device tabs (device management and device configuration) as tables: which page class
// a tab shows, its title and the device rights of which any one gives the tab. The tabs apply the tables with
// "ui.xml" and the user's rights; PlanDeviceTabs is the plain part of that, so that the tab order and the device
// list's tab index are checked without windows.
#pragma once

#include <functional>
#include <vector>

#include "client/TabIcons.h"

// The pages of the device management tab, in the order of its members.
enum DevicePage {
  kDevOrganPage,
  kDevListPage,
  kDevFacePage,
  kDevRemoteCfgPage,
  kDevRecordPage,
  kDevFixPosPage,
  kDevBlackBodyPage,
  kDevCompensatePage,
  kDevPageCount
};

struct DeviceTabRow {
  DevicePage page;
  const char* className;  // the "ui.xml" sub name under the tab's class
  const char* titleKey;
  const wchar_t* title;
  std::vector<const char*> rights;  // sub keys of "device"; any one suffices
  TabIcon icon;
};

// The device management tab's rows, in tab order.
const std::vector<DeviceTabRow>& DeviceMainTabs();
// The device configuration tab's rows, in tab order.
const std::vector<DeviceTabRow>& DeviceCfgTabs();
// The class name of a page ("CDeviceCfgSheetDlg", ...).
const char* DevicePageClass(DevicePage page);

// The rows that get a tab, in order: enabled in "ui.xml" and one of the rights held.
std::vector<const DeviceTabRow*> PlanDeviceTabs(const std::vector<DeviceTabRow>& rows,
                                                const std::function<bool(const char* className)>& enabled,
                                                const std::function<bool(const char* right)>& hasRight);
// True when one of the rights that give the page its tab is held (the pages check them again at their actions).
bool HoldsTabRights(DevicePage page, const std::function<bool(const char* right)>& hasRight);
// The tab index of the device list page among the planned tabs; -1 when it has none.
int DeviceListTabIndex(const std::vector<const DeviceTabRow*>& tabs);
