// The base settings page against a simulated camera: a save with the time synchronisation switched on hands
// the new numbers to the device sessions, and a camera whose clock was off by more than the allowed difference
// is set right.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/admin/SystemBaseCfgDlg.h"
#include "client/devices/DevDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/support/ProgramEnv.h"

namespace {

namespace fs = std::filesystem;
using camsdk::test::SdkTest;

// Sets up one client beside the simulated cameras: settings file, SDK numbers, data cache and an
// administrator login state, all starting with the time synchronisation off. The cache and theApp
// are process-wide, so each test gets a new cache and gives it back at the end.
class BaseSettingsSimTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    // Must come before EnsureApplication, because Qt picks its platform when the application is
    // created. The 0 keeps a platform the environment already names.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::EnsureApplication();
    m_folder = fs::temp_directory_path() / ("telvane_basecfg_sim_" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
    std::ofstream(m_folder / "setting.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?><CONFIG><COMMONCFG>"
                                               "<AutoSynTime>0</AutoSynTime><SynDiffVal>5</SynDiffVal>"
                                               "<SynInterval>60</SynInterval></COMMONCFG></CONFIG>";
    ASSERT_TRUE(GetSystemSettings().Load((m_folder / "setting.xml").string().c_str()));
    // The same three numbers as in the file, so that the SDK and the settings agree before the
    // save.
    IP_NET_DVR_SetTimeSync(0, 5, 60);
    telvane::test::NewSiteCache(L"Site");
    theApp.m_nAdminFlag = 1;
    theApp.m_nVirtualRootOrganId = 1;
  }
  // The device dialog goes first, while the cache and the SDK fixture it worked with still exist.
  // The global pointer is cleared so that nothing later reaches the deleted cache.
  void TearDown() override {
    m_devices.reset();
    delete g_pDataCache;
    g_pDataCache = nullptr;
    fs::remove_all(m_folder);
    SdkTest::TearDown();
  }

  fs::path m_folder;
  std::unique_ptr<CDevDlg> m_devices;
};

TEST_F(BaseSettingsSimTest, ASaveWithTimeSynchronisationSetsACameraClockThatWasOff) {
  camsim::Camera* camera = AddCamera();
  g_pDataCache->addDevice(telvane::test::SimCameraRecord(21, L"gate", camera->port()));
  m_devices = std::make_unique<CDevDlg>();
  m_devices->RefreshDeviceTree(nullptr);
  m_devices->LoginAllDevice();
  const LONGLONG handle = m_devices->GetLoginHandle(21);
  ASSERT_NE(handle, 0);
  // Login completes through an event, so a handle alone does not yet mean the camera takes
  // commands.
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_LOGIN_OK));
  // The camera's clock runs an hour ahead.
  const std::time_t later = std::time(nullptr) + 3600;
  std::tm local{};
  localtime_r(&later, &local);
  char text[64];
  std::strftime(text, sizeof(text), "<TIME Time=\"%Y%m%d %H:%M:%S\"/>", &local);
  IP_NET_DVR_SystemControl(handle, 1005, 0, text);
  // Waits until the wrong clock has really arrived; otherwise the last check could pass on a clock
  // that was never off. The bound of 3000 leaves ten minutes of slack below the 3600 set.
  ASSERT_TRUE(Eventually([&] { return camera->ClockOffsetSeconds() > 3000; }));

  CDialog host(IDD_USERADD_DLG);
  ASSERT_TRUE(host.Create(IDD_USERADD_DLG, nullptr));
  CSystemBaseCfgDlg page(&host, L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_SYSTEMBASECFG_DLG, &host));
  page.CheckDlgButton(IDC_CHK_AUTOSYNTIME, BST_CHECKED);
  page.SetDlgItemText(IDC_EDIT_SYNDIFFVAL, L"5");
  ui::testing::Click(page.GetDlgItem(IDC_BTN_SAVECFG)->GetSafeHwnd());
  EXPECT_EQ(GetSystemSettings().AutoSynTime, 1);
  // The correction reaches the camera some time after the click, hence the polling. The tolerance
  // equals the 5 seconds typed into the box, and llabs accepts an error in either direction.
  EXPECT_TRUE(Eventually([&] { return std::llabs(camera->ClockOffsetSeconds()) <= 5; }))
      << camera->ClockOffsetSeconds();
  // The page is a child of the host, so it is destroyed before its parent.
  page.DestroyWindow();
  host.DestroyWindow();
}

}  // namespace
