// A recording plan the whole way, as a new user meets it: the built-in plan "全天录像" of a fresh database chosen
// in the recording-plan page, a folder browsed for, a camera added and the plan switched on and saved; the
// housekeeping then records the simulated camera's stream into a file on disk, the playback calendar marks the
// day, and the day plays back with the camera's picture. A day without files says so.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <filesystem>

#include "client/DataCache.h"
#include "client/devices/DevDlg.h"
#include "client/devices/pages/DeviceRecordDlg.h"
#include "client/video/PlayBackDlg.h"
#include "client/video/PlayBackMngDlg.h"
#include "client/video/PlaybackCalendar.h"
#include "client/video/RecordSystemThread.h"
#include "platform/camsdk/SdkSettings.h"
#include "platform/ui/surface.h"
#include "platform/win/path.h"
#include "resources/resource.h"
#include "tests/client/PageDbTest.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tools/camsim/Camera.h"
#include "tools/camsim/Pictures.h"

namespace {

namespace fs = std::filesystem;
using ui::testing::PumpUntil;

int Scaled(int milliseconds) { return milliseconds * camsdk::test::TimeScale(); }

bool Near(QRgb pixel, uint32_t colour) {
  const int dr = qRed(pixel) - static_cast<int>((colour >> 16) & 0xFF);
  const int dg = qGreen(pixel) - static_cast<int>((colour >> 8) & 0xFF);
  const int db = qBlue(pixel) - static_cast<int>(colour & 0xFF);
  return dr * dr + dg * dg + db * db < 60 * 60;
}

std::vector<fs::path> Mp4Files(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto& f : fs::recursive_directory_iterator(folder, ec))
    if (f.path().extension() == ".mp4") out.push_back(f.path());
  return out;
}

// The status recorder of the camera layer's tests, reached through a class that may name it.
struct StatusHook : camsdk::test::SdkTest {
  using SdkTest::OnStatus;
};

class RecordingPlanTest : public telvane::test::PageDbTest {
 protected:
  void SetUp() override {
    PageDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_folder = fs::temp_directory_path() / ("telvane-planwhole-" + std::to_string(getpid()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    camsim::PictureFor(0);
    m_sim = std::make_unique<camsim::Simulator>();
    ASSERT_TRUE(m_sim->ok());
    ASSERT_TRUE(IP_NET_DVR_Init());
    IP_NET_DVR_SetAutoReconnect(0, 1);
    IP_NET_DVR_SetStatusEventCallBack(&StatusHook::OnStatus, &m_events);
  }
  void TearDown() override {
    if (m_sim == nullptr) return;
    m_devices.reset();
    IP_NET_DVR_Cleanup();
    m_sim.reset();
    DisconnectProgram();
    fs::remove_all(m_folder);
  }

  fs::path m_folder;
  std::unique_ptr<camsim::Simulator> m_sim;
  camsdk::test::Recorder m_events;
  std::unique_ptr<CDevDlg> m_devices;
};

TEST_F(RecordingPlanTest, ABuiltInPlanSavedInThePageRecordsAndPlaysBack) {
  // A fresh database: the built-in plans as the seed writes them, never edited (no file length, no rule, off).
  ASSERT_EQ(Value("SELECT CONCAT(ProjType,FileLen,IsEnabled,'|',ProjName,'|',Dir1) FROM sys_record_project "
                  "WHERE ProjID=18"),
            "000|全天录像|");
  camsim::Camera* camera = m_sim->AddCamera({});
  ASSERT_NE(camera, nullptr);
  ASSERT_TRUE(Db().Execute("DELETE FROM sys_device; INSERT INTO sys_device(id,proj_id,organ_id,name,ip,ptzport,"
                           "videoport,user,pwd,device_type) VALUES(1,1,1,'Gate','127.0.0.1'," +
                           std::to_string(camera->port()) + "," + std::to_string(camera->port()) +
                           ",'admin','907135',1)"));
  ConnectProgram();
  theApp.m_nVirtualRootOrganId = 1;
  m_devices = std::make_unique<CDevDlg>();
  m_devices->CDeviceRegistry::RefreshDeviceTree(nullptr);
  m_devices->LoginAllDevice();
  ASSERT_TRUE(m_events.WaitEvent(m_devices->GetLoginHandle(1), IPC_EVENT_LOGIN_OK));

  // The operator's way through the page.
  CDialog host(IDD_FULLSCREEN_DLG);
  ASSERT_TRUE(host.Create(IDD_FULLSCREEN_DLG, nullptr));
  host.MoveWindow(0, 0, 1300, 800);
  host.ShowWindow(SW_SHOW);
  CDeviceRecordDlg page(&host, L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_DEVICERECORD_DLG, &host));
  page.MoveWindow(0, 0, 1250, 760);
  page.ShowWindow(SW_SHOW);
  ASSERT_TRUE(ui::testing::PickItem(page.m_cmbPlan.GetSafeHwnd(), L"全天录像"));
  const fs::path storage = m_folder / "storage";
  fs::create_directories(storage);
  ui::testing::AnswerNextFileDialog({storage.string()});
  ui::testing::Click(page.GetDlgItem(IDC_BTNSELECTDIR1)->GetSafeHwnd());
  for (HTREEITEM item = page.m_treeFree.GetRootItem(); item != nullptr; item = page.m_treeFree.GetNextSiblingItem(item))
    page.m_treeFree.SetCheck(item, TRUE);
  ui::testing::Click(page.GetDlgItem(IDC_BTN_ADDTOGROUP)->GetSafeHwnd());
  ui::testing::Click(page.GetDlgItem(IDC_CHK_ENABLE)->GetSafeHwnd());
  ASSERT_EQ(page.IsDlgButtonChecked(IDC_CHK_ENABLE), BST_CHECKED);
  ui::testing::Click(page.GetDlgItem(IDC_BTN_SAVE)->GetSafeHwnd());
  EXPECT_EQ(Value("SELECT RecProjId FROM sys_device WHERE id=1"), "18");
  EXPECT_EQ(Value("SELECT CONCAT(IsEnabled,'|',FileLen>0,'|',ProjType>0) FROM sys_record_project WHERE ProjID=18"),
            "1|1|1")
      << "a plan saved from the page records";

  // The housekeeping's pass after the save: the camera's stream goes into a file under the browsed folder.
  CRecordSystemThread housekeeping(nullptr);
  housekeeping.RunPass();
  EXPECT_EQ(housekeeping.Recordings().size(), 1u);
  const auto grown = [&] {
    for (const fs::path& file : Mp4Files(storage)) {
      std::error_code ec;
      if (fs::file_size(file, ec) > 100000 && !ec) return true;
    }
    return false;
  };
  ASSERT_TRUE(PumpUntil(grown, Scaled(15000))) << "a recording file on disk";
  const std::vector<fs::path> files = Mp4Files(storage);
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files[0].parent_path().parent_path().parent_path().filename(), "Record");

  // Switched off again: the file is closed.
  ui::testing::Click(page.GetDlgItem(IDC_CHK_ENABLE)->GetSafeHwnd());
  ui::testing::Click(page.GetDlgItem(IDC_BTN_SAVE)->GetSafeHwnd());
  housekeeping.RunPass();
  EXPECT_TRUE(housekeeping.Recordings().empty());

  // The calendar marks today.
  const COleDateTime today = COleDateTime::GetCurrentTime();
  CPlaybackCalendar calendar(L"zh-cn");
  calendar.m_nDeviceId = 1;
  ASSERT_TRUE(calendar.Create(IDD_PLAYBACK_CALENDAR, nullptr));
  calendar.ShowWindow(SW_SHOW);
  EXPECT_TRUE(PumpUntil([&] { return !calendar.m_calendar.IsRunning() && calendar.m_calendar.GetMarkedDayCount() > 0; },
                        Scaled(5000)))
      << CStringA(calendar.m_strTitle).GetString();
  EXPECT_TRUE(calendar.m_calendar.IsMarked(today.GetDay()));
  calendar.DestroyWindow();

  // The day plays back with the camera's picture; yesterday has nothing.
  CPlayBackMngDlg playback(&host, L"zh-cn");
  ASSERT_TRUE(playback.Create(IDD_PLAYBACKMNG_DLG, &host));
  playback.MoveWindow(0, 0, 1024, 700, TRUE);
  playback.ShowWindow(SW_SHOW);
  CPlayBackDlg* window = playback.Window(0);
  ASSERT_EQ(window->PlayDay(1, L"Gate", COleDateTime(today.GetYear(), today.GetMonth(), today.GetDay(), 0, 0, 0)), 0);
  const uint32_t colour = camera->config().colour;
  EXPECT_TRUE(PumpUntil(
      [&] {
        const auto surface = ui::WindowSurface(window->PictureWindow());
        if (!surface) return false;
        const QImage image = surface->Snapshot();
        return !image.isNull() && Near(image.pixel(image.width() / 2, image.height() / 2), colour);
      },
      Scaled(10000)))
      << "the recording plays";
  window->StopPlayback();
  const COleDateTime yesterday = today - COleDateTimeSpan(1, 0, 0, 0);
  ASSERT_EQ(window->PlayDay(1, L"Gate", COleDateTime(yesterday.GetYear(), yesterday.GetMonth(), yesterday.GetDay(), 0,
                                                      0, 0)),
            0);
  EXPECT_TRUE(PumpUntil([&] { return window->TipText() == CString(L"当天没有录像"); }));
  window->StopPlayback();
  playback.DestroyWindow();
  page.DestroyWindow();
  host.DestroyWindow();
}

}  // namespace
