// The device tabs' sub-pages by "ui.xml" and rights: the tab order of both tabs and the device list's tab index
// for the users the rights tables describe (face rights alone, a group and modify right, a configuration
// right alone, no device list tab), and the device management tab built for real: its pages made hidden,
// tabs titled in order, a page without a tab left hidden and a device clicked in the device panel reaching the
// current page only.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/devices/DevDlg.h"
#include "client/devices/DeviceTabTable.h"
#include "client/devices/pages/DeviceCfgSheetDlg.h"
#include "client/devices/pages/DeviceMainDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "resources/resource.h"
#include "tests/support/ProgramEnv.h"

namespace {

std::vector<std::string> Titles(const std::vector<const DeviceTabRow*>& tabs) {
  std::vector<std::string> titles;
  for (const DeviceTabRow* row : tabs) titles.push_back(row->titleKey);
  return titles;
}

TEST(DeviceTabTable, TabsFollowTheRightsTables) {
  struct Case {
    const char* name;
    bool configTab;
    std::set<std::string> rights;
    std::vector<std::string> titles;
    int listIndex;
  } cases[] = {
      {"face right only", false, {"devaddface"}, {"DEVMAINDLG_FACEMANG", "AICFG_COMSTEMP_TITLE"}, -1},
      {"group and modify", false, {"devicegroup", "modifydevice"},
       {"DEVMAINDLG_DEVGRP", "DEVMAINDLG_DEVCFG", "AICFG_POSFIX_TITLE", "AICFG_COMPENSATE_TITLE"}, 1},
      {"modify only", false, {"modifydevice"}, {"DEVMAINDLG_DEVCFG", "AICFG_POSFIX_TITLE", "AICFG_COMPENSATE_TITLE"}, 0},
      {"record and config", false, {"recordcfg", "devicecfg"}, {"DEVMAINDLG_DEVREMOTCFG", "DEVMAINDLG_RECORDCFG"}, -1},
      {"nothing", false, {}, {}, -1},
      {"config tab: devicecfg only", true, {"devicecfg"}, {"DEVMAINDLG_DEVREMOTCFG"}, -1},
      {"config tab: changedevip and devlistface", true, {"changedevip", "devlistface"},
       {"AICFG_POSFIX_TITLE", "AICFG_COMSTEMP_TITLE", "AICFG_COMPENSATE_TITLE"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tabs = PlanDeviceTabs(
        c.configTab ? DeviceCfgTabs() : DeviceMainTabs(), [](const char*) { return true; },
        [&c](const char* right) { return c.rights.count(right) != 0; });
    EXPECT_EQ(Titles(tabs), c.titles);
    EXPECT_EQ(DeviceListTabIndex(tabs), c.listIndex);
  }
}

TEST(DeviceTabTable, APageSwitchedOffInUiXmlGetsNoTab) {
  const auto tabs = PlanDeviceTabs(
      DeviceMainTabs(), [](const char* name) { return std::string(name) != "COrganMngDlg"; },
      [](const char*) { return true; });
  ASSERT_EQ(tabs.size(), 7u);
  EXPECT_EQ(DeviceListTabIndex(tabs), 0) << "without the group tab the device list is the first tab";
}

class DeviceMainTabTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::EnsureApplication();
  }
  void SetUp() override {
    telvane::test::WriteUiSwitches({"CDeviceMainDlg/COrganMngDlg", "CDeviceMainDlg/CDeviceCfgSheetDlg",
                                    "CDeviceMainDlg/CFaceImportSheetDlg", "CDeviceMainDlg/CDeviceRecordDlg"});
    m_host.Create(IDD_FULLSCREEN_DLG, nullptr);
    m_host.MoveWindow(0, 0, 1300, 800, FALSE);
  }
  void TearDown() override {
    m_host.DestroyWindow();
    telvane::test::ClearUiSwitches();
    telvane::test::ResetRights();
  }
  static void Grant(std::initializer_list<std::string> rights) { telvane::test::GrantModuleRights("device", rights); }

  CDialog m_host{IDD_FULLSCREEN_DLG};
};

TEST_F(DeviceMainTabTest, FirstShowGivesTabsByRightsAndKeepsTheOtherPagesHidden) {
  Grant({"devicegroup", "modifydevice"});
  CDeviceMainDlg tab(&m_host, L"zh-cn");
  ASSERT_TRUE(tab.Create(IDD_MAINTAB_DLG, &m_host));
  EXPECT_EQ(g_pDeviceMainDlg, &tab);
  for (DevicePage page : {kDevOrganPage, kDevListPage, kDevFacePage, kDevRecordPage}) {
    ASSERT_NE(tab.Page(page), nullptr) << page;
    EXPECT_NE(tab.Page(page)->GetSafeHwnd(), nullptr) << "made with the tab's window";
  }
  EXPECT_EQ(tab.Page(kDevRemoteCfgPage), nullptr) << "not enabled: never constructed";
  EXPECT_EQ(tab.DevListPageIndex, -1) << "no tabs before the first show";

  tab.MoveWindow(0, 0, 1200, 700, FALSE);
  tab.ShowWindow(SW_SHOW);
  tab.InitLayout();
  ASSERT_EQ(tab.m_tab.m_nTabCount, 2);
  EXPECT_EQ(tab.m_tab.GetTab(0)->strTitle, CString(L"设备分组"));
  EXPECT_EQ(tab.m_tab.GetTab(1)->strTitle, CString(L"设备管理"));
  EXPECT_EQ(tab.DevListPageIndex, 1);
  EXPECT_EQ(tab.m_pCurrentPage, tab.Page(kDevOrganPage));
  EXPECT_FALSE(tab.Page(kDevRecordPage)->IsWindowVisible()) << "a page without a tab stays hidden";

  tab.SelectPage(tab.DevListPageIndex, 1);
  EXPECT_EQ(tab.m_pCurrentPage, tab.DeviceListPage());
  // The device panel's click hands the camera over as the program routes it: the configuration tab's click
  // (page 9, no such tab here) reaches nothing, the management tab's reaches its current page.
  CDevDlg panel;
  _DEVICE_INFO device;
  device.ip = L"10.1.1.9";
  device.ptzport = 8000;
  device.name = L"Gate";
  _DEVICE_INFO other = device;
  other.ip = L"10.1.1.7";
  panel.SelectInDeviceTab(9, &other, false);
  panel.SelectInDeviceTab(4, &device, false);
  CString address;
  tab.DeviceListPage()->GetDlgItemText(IDC_EDIT_DEVIP, address);
  EXPECT_EQ(address, CString(L"10.1.1.9"));
  tab.DestroyWindow();
  EXPECT_EQ(g_pDeviceCfgSheet, nullptr);
}

}  // namespace
