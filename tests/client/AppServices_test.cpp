// The services seam: what pages and models reach is what the program registered (the application object, the
// device panel), and a model hands its request to whatever main window is registered, a recorder here.
#include "client/AppServices.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "client/devices/DevDlg.h"
#include "client/devices/RecordPlanModel.h"
#include "client/shell/RanvikClientApp.h"

namespace {

// Checks that the global accessors lead to the objects registered behind them. The application
// object answers questions about rights and role, the recorder below counts what
// WakeRecordHousekeeping passes on, and a device panel is the registry while it lives.
// Registration is shared by the whole process, so each test has to leave it as it found it.
class RecordingMainWindow : public IMainWindowServices {
 public:
  int MainPageIndex() override { return 7; }
  CWnd* TemperaturePage() override { return nullptr; }
  void WakeRecordHousekeeping() override { ++wakes; }
  void RegisterCameraTools(ICameraToolsHandler* page) override { tools = page; }
  void SettingsSaved() override { ++saves; }

  int wakes = 0;
  int saves = 0;
  ICameraToolsHandler* tools = nullptr;
};

}  // namespace

TEST(AppServices, TheApplicationObjectAnswersForTheLoggedInSession) {
  ASSERT_EQ(&AppServices(), static_cast<IAppServices*>(&theApp));
  // The rights are put back at the end, while flag and role are set to zero. The checks after this
  // point do not stop the test, so the restoring lines are reached even when one fails.
  const auto saved = theApp.m_mapRights;
  theApp.m_nAdminFlag = 0;
  theApp.m_nRoleId = 12;
  // A right within a group is stored under both names joined by an underscore. A zero entry counts
  // as not granted and is left out of GrantedRights.
  theApp.m_mapRights = {{"device", 1}, {"device_adddevice", 1}, {"video", 0}};
  EXPECT_TRUE(AppServices().HasRight("device", "adddevice"));
  EXPECT_FALSE(AppServices().HasRight("video"));
  EXPECT_EQ(AppServices().GrantedRights(), (std::set<std::string>{"device", "device_adddevice"}));
  EXPECT_FALSE(AppServices().IsAdministrator());
  EXPECT_EQ(AppServices().RoleId(), 12);
  theApp.m_nAdminFlag = 1;
  EXPECT_TRUE(AppServices().IsAdministrator());
  // The map still holds zero for "video", so the administrator flag alone grants it.
  EXPECT_TRUE(AppServices().HasRight("video"));
  theApp.m_nAdminFlag = 0;
  theApp.m_nRoleId = 0;
  theApp.m_mapRights = saved;
}

TEST(AppServices, ARecordPlanChangeWakesTheRegisteredMainWindowOnly) {
  RecordingMainWindow main;
  RecordingMainWindow other;
  WakeRecordHousekeeping();  // no main window: nothing to wake
  SetMainWindowServices(&main);
  WakeRecordHousekeeping();
  EXPECT_EQ(main.wakes, 1);
  // Clearing takes effect only for the window that is registered, so one closing late cannot
  // remove its successor.
  ClearMainWindowServices(&other);
  EXPECT_EQ(MainWindowServices(), &main);
  ClearMainWindowServices(&main);
  EXPECT_EQ(MainWindowServices(), nullptr);
  WakeRecordHousekeeping();
  EXPECT_EQ(main.wakes, 1);
}

TEST(AppServices, TheDevicePanelIsTheRegistryFromItsConstructionToItsDestruction) {
  // Needs a process in which no earlier test left a panel alive.
  EXPECT_EQ(DeviceRegistry(), nullptr);
  {
    CDevDlg panel;
    EXPECT_EQ(DeviceRegistry(), static_cast<CDeviceRegistry*>(&panel));
  }
  EXPECT_EQ(DeviceRegistry(), nullptr);
}
