// The live view against simulated cameras, cameras opened the operator's way: a double click in the device tree
// (current pane), a drop on a pane, a dropped organisation filling 16 panes (sub streams), and the layout file at
// start. Each pane must end in state 3 with its camera's colour block in the middle of its picture (never black);
// a camera that goes away and comes back plays again; the stream faults of a camera give log entries and no
// crash; a pane's own recording gives a file that ffprobe reads, and a full disk ends it while live video goes on.
// The panes' pictures are kept as PNGs under gallery/live/ of the build tree.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/Globals.h"
#include "core/Lang.h"
#include "BaseClass/MainDlgServices.h"
#include "BaseClass/ShellHelpers.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/devices/DevDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "client/video/PlayBase.h"
#include "client/video/PreviewToolbar.h"
#include "client/video/VideoDlg.h"
#include "client/video/VideoManagerDlg.h"
#include "client/video/VideoMessages.h"
#include "platform/camsdk/Mp4Writer.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/testing.h"
#include "platform/win/path.h"
#include "resources/resource.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/support/ProgramEnv.h"
#include "tools/camsim/Camera.h"

namespace {

using camsdk::test::SdkTest;

// The device tree as the live view's page shows it.
class LiveTree : public CDevDlg {
 public:
  int CurrentMainPage() override { return 0; }
  bool IsFeatureEnabled(const char* feature) override { return std::string(feature) == "CVideoManagerDlg"; }
  bool AskOpenOffline() override { return true; }
};

class LiveGrid : public CVideoManagerDlg {
 public:
  explicit LiveGrid(CWnd* parent) : CVideoManagerDlg(parent, L"zh-cn") {}
  CString ScreenSavePath() override { return path; }
  bool PlayMoreEnabled() override { return false; }
  CString path;
};

// A wait, stretched in sanitizer runs.
int Scaled(int milliseconds) { return milliseconds * camsdk::test::TimeScale(); }

bool Near(QRgb pixel, uint32_t colour) {
  const int dr = qRed(pixel) - static_cast<int>((colour >> 16) & 0xFF);
  const int dg = qGreen(pixel) - static_cast<int>((colour >> 8) & 0xFF);
  const int db = qBlue(pixel) - static_cast<int>(colour & 0xFF);
  return dr * dr + dg * dg + db * db < 60 * 60;
}

class LiveViewTest : public SdkTest {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::EnsureApplication();
    SdkTest::SetUp();
    telvane::test::NewSiteCache(L"site");
    theApp.m_nAdminFlag = 1;
    m_folder = std::filesystem::temp_directory_path() / ("liveview-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override {
    // Withdrawn (waiting for a running call) before the tree goes.
    if (m_bRouted) IP_NET_DVR_SetStatusEventCallBack(nullptr, m_tree.get());
    if (m_grid && m_grid->GetSafeHwnd() != nullptr) m_grid->DestroyWindow();
    m_grid.reset();
    if (m_tree && m_tree->GetSafeHwnd() != nullptr) m_tree->DestroyWindow();
    m_tree.reset();
    if (m_host.GetSafeHwnd() != nullptr) m_host.DestroyWindow();
    delete g_pDataCache;
    g_pDataCache = nullptr;
    theApp.m_nAdminFlag = 0;
    std::filesystem::remove_all(m_folder);
    SdkTest::TearDown();
  }
  void AddDevices(int count) {
    for (int i = 1; i <= count; ++i) {
      camsim::Camera* camera = AddCamera();
      m_cameras.push_back(camera);
      CString name;
      name.Format(L"cam%d", i);
      _DEVICE_INFO* device = telvane::test::SimCameraRecord(i, name, camera->port());
      device->status = 1;
      g_pDataCache->addDevice(device);
    }
  }
  // The tree and the grid side by side, the tree filled and every camera logged in.
  void OpenWindows() {
    CreateWindows();
    m_tree->LoginAllDevice();
    for (int i = 1; i <= static_cast<int>(m_cameras.size()); ++i) {
      ASSERT_TRUE(ui::testing::PumpUntil([&] { return m_tree->GetLoginHandle(i) != 0; }, Scaled(5000)));
      ASSERT_TRUE(rec_.WaitEvent(m_tree->GetLoginHandle(i), IPC_EVENT_LOGIN_OK));
    }
  }
  void CreateWindows() {
    m_host.Create(IDD_FULLSCREEN_DLG, nullptr);
    m_host.MoveWindow(0, 0, 1200, 700, FALSE);
    m_tree = std::make_unique<LiveTree>();
    m_tree->Create(IDD_DEVDLG, &m_host);
    m_tree->MoveWindow(0, 0, 200, 700, TRUE);
    m_tree->ShowWindow(SW_SHOW);
    m_grid = std::make_unique<LiveGrid>(&m_host);
    m_grid->path = CString((m_folder / "ScreenSave.xml").c_str());
    m_grid->Create(IDD_VIDEOMANAGER_DLG, &m_host);
    g_pVideoManagerDlg = m_grid.get();
    m_grid->MoveWindow(200, 0, 1000, 700, TRUE);
    m_grid->ShowWindow(SW_SHOW);
    m_host.ShowWindow(SW_SHOW);
    m_tree->RefreshDeviceTree();
  }
  // The status events reach the device registry as the main window's routing hands them on.
  static LONG ToTree(LONGLONG handle, LONG code, char* data, LONG, void* user) {
    static_cast<LiveTree*>(user)->OnDeviceEvent(handle, code, data);
    return 0;
  }
  void RouteEventsToTree() {
    IP_NET_DVR_SetStatusEventCallBack(&ToTree, m_tree.get());
    m_bRouted = true;
  }
  HTREEITEM ItemOf(const CString& text) {
    for (HTREEITEM organ = m_tree->m_tree.GetRootItem(); organ != nullptr;
         organ = m_tree->m_tree.GetNextSiblingItem(organ)) {
      if (m_tree->m_tree.GetItemText(organ).Find(text) == 0) return organ;
      for (HTREEITEM item = m_tree->m_tree.GetChildItem(organ); item != nullptr;
           item = m_tree->m_tree.GetNextSiblingItem(item)) {
        if (m_tree->m_tree.GetItemText(item).Find(text) == 0) return item;
        for (HTREEITEM sub = m_tree->m_tree.GetChildItem(item); sub != nullptr;
             sub = m_tree->m_tree.GetNextSiblingItem(sub)) {
          if (m_tree->m_tree.GetItemText(sub).Find(text) == 0) return sub;
        }
      }
    }
    return nullptr;
  }
  POINT PaneCentre(int slot) {
    const VideoRect& r = m_grid->Pane(slot)->Placement();
    POINT point{r.x + r.width / 2, r.y + r.height / 2};
    m_grid->ClientToScreen(&point);
    return point;
  }
  // Waits until the slot's pane plays and shows the camera's block in its middle; keeps the PNG.
  bool ShowsCamera(int slot, int cameraIndex, const std::string& name) {
    CPlayBase* player = m_grid->Pane(slot)->Player();
    const uint32_t colour = m_cameras[static_cast<size_t>(cameraIndex)]->config().colour;
    QImage picture;
    const bool shown = ui::testing::PumpUntil(
        [&] {
          if (player->PlayState() != 3) return false;
          picture = ui::testing::Grab(player->GetSafeHwnd());
          return !picture.isNull() && Near(picture.pixel(picture.width() / 2, picture.height() / 2), colour);
        },
        Scaled(15000));
    std::filesystem::create_directories("gallery/live");
    if (!picture.isNull()) picture.save(QString::fromStdString("gallery/live/" + name + ".png"));
    return shown;
  }

  std::filesystem::path m_folder;
  std::vector<camsim::Camera*> m_cameras;
  CDialog m_host{IDD_FULLSCREEN_DLG};
  std::unique_ptr<LiveTree> m_tree;
  std::unique_ptr<LiveGrid> m_grid;
  bool m_bRouted = false;
};

// The main window's language for the live view's texts.
class LanguageHost : public CMainDlgServices {
 public:
  explicit LanguageHost(const wchar_t* language) : m_lang(language, nullptr) {}
  int DoEvents(int) override {
    ui::testing::PumpFor(1);
    return 0;
  }
  CLang& GetLang() override { return m_lang; }
  CWnd* GetWnd() override { return nullptr; }

 private:
  CLang m_lang;
};

TEST_F(LiveViewTest, CamerasOpenedTheOperatorsWayPlayInTheirPanes) {
  AddDevices(4);
  OpenWindows();
  // The layout file of the last run puts cameras 3 and 4 in panes 2 and 3.
  std::ofstream(m_folder / "ScreenSave.xml") << "<Screens><SplitCount>4</SplitCount>"
                                                "<Screen No=\"2\" Stream=\"0\" CameraDin=\"3\"/>"
                                                "<Screen No=\"3\" Stream=\"1\" CameraDin=\"4\"/></Screens>";
  m_grid->LoadScreenSave();
  // Camera 1 by a double click while pane 0 is current; the pane is told states 1, 2 and 3 in turn.
  struct StateLog : IMouseEventHandle {
    void OnMouseEvent(MSG* msg, int) override {
      if (msg->message == WM_PLAY_STATE) states.push_back(static_cast<int>(msg->wParam));
    }
    std::vector<int> states;
  } stateLog;
  m_grid->Pane(0)->SetMouseHandler(&stateLog);
  m_grid->SelectSlot(0);
  HTREEITEM first = ItemOf(L"cam1");
  ASSERT_NE(first, nullptr);
  m_tree->OpenItem(first);
  // Camera 2 dragged onto pane 1.
  HTREEITEM second = ItemOf(L"cam2");
  ASSERT_NE(second, nullptr);
  m_tree->m_tree.SelectItem(second);
  m_tree->DropAt(PaneCentre(1));

  EXPECT_TRUE(ShowsCamera(0, 0, "pane0-cam1"));
  EXPECT_EQ(stateLog.states, (std::vector<int>{1, 2, 3}));
  m_grid->Pane(0)->SetMouseHandler(nullptr);
  EXPECT_TRUE(ShowsCamera(1, 1, "pane1-cam2"));
  EXPECT_TRUE(ShowsCamera(2, 2, "pane2-cam3"));
  EXPECT_TRUE(ShowsCamera(3, 3, "pane3-cam4"));
  EXPECT_EQ(m_grid->Pane(3)->Player()->m_nStreamType, 1);
  // One camera in one pane: opening camera 1 in pane 2 stops pane 0.
  m_grid->PlayVideoInWnd(2, 1, L"cam1", -1);
  EXPECT_EQ(m_grid->Pane(0)->Player()->PlayState(), 0);
  EXPECT_TRUE(ShowsCamera(2, 0, "pane2-cam1"));
  EXPECT_EQ(m_grid->SlotOfDevice(1), 2);
}

// A camera dropped onto a pane is in the layout file ten seconds later without the program being closed, so a
// watchdog restart after a crash brings it back too.
TEST_F(LiveViewTest, ADroppedCameraIsWrittenToTheLayoutFileWithoutAClose) {
  AddDevices(2);
  OpenWindows();
  HTREEITEM second = ItemOf(L"cam2");
  ASSERT_NE(second, nullptr);
  m_tree->m_tree.SelectItem(second);
  m_tree->DropAt(PaneCentre(1));
  ASSERT_TRUE(ShowsCamera(1, 1, "dropped-cam2"));
  const std::filesystem::path file = m_folder / "ScreenSave.xml";
  auto saved = [&] {
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("<Screen No=\"1\"") != std::string::npos && text.find("CameraDin=\"2\"") != std::string::npos;
  };
  EXPECT_FALSE(saved()) << "written at once";
  EXPECT_TRUE(ui::testing::PumpUntil(saved, Scaled(15000))) << "the save timer was not armed by the drop";
}

// After a restart the layout comes back before its cameras are online (they log in seconds later, as after a
// watchdog restart): each pane asks for its stream too early, says it waits for its camera, and plays once the
// camera's login arrives.
TEST_F(LiveViewTest, ARestoredLayoutPlaysOnceItsCamerasLogIn) {
  AddDevices(2);
  for (camsim::Camera* camera : m_cameras) camera->SetOffline(true);
  CreateWindows();
  RouteEventsToTree();
  m_tree->LoginAllDevice();
  std::ofstream(m_folder / "ScreenSave.xml") << "<Screens><SplitCount>4</SplitCount>"
                                                "<Screen No=\"0\" Stream=\"0\" CameraDin=\"1\"/>"
                                                "<Screen No=\"3\" Stream=\"1\" CameraDin=\"2\"/></Screens>";
  m_grid->LoadScreenSave();
  ui::PumpMessages(1000);  // the restarts the login calls posted find the cameras still offline
  for (int slot : {0, 3}) {
    SCOPED_TRACE(slot);
    CPlayBase* player = m_grid->Pane(slot)->Player();
    EXPECT_TRUE(player->WaitsForCamera());
    EXPECT_EQ(player->PlayState(), 1);
    EXPECT_EQ(player->Subscription(), 0);
  }
  // The grid as the operator sees it meanwhile, in each language.
  ASSERT_EQ(CLang::LoadLangXml(TELVANE_TEST_SKIN_DIR "/lang.xml"), 0);
  std::filesystem::create_directories(TELVANE_GALLERY_DIR);
  for (const wchar_t* language : {L"zh-cn", L"en-us", L"ru-ru"}) {
    LanguageHost host(language);
    g_pMainDlg = &host;
    for (int slot : {0, 3}) m_grid->Pane(slot)->Player()->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    ui::testing::PumpFor(50);
    EXPECT_TRUE(ui::testing::SaveWindowPng(m_grid->GetSafeHwnd(), std::string(TELVANE_GALLERY_DIR) + "/live_waiting_" +
                                                                      CStringA(language).GetString() + ".png"));
    g_pMainDlg = nullptr;
  }
  for (camsim::Camera* camera : m_cameras) camera->SetOffline(false);
  EXPECT_TRUE(ShowsCamera(0, 0, "restored-cam1"));
  EXPECT_TRUE(ShowsCamera(3, 1, "restored-cam2"));
  EXPECT_EQ(m_grid->Pane(3)->Player()->m_nStreamType, 1);
  for (int slot : {0, 3}) EXPECT_FALSE(m_grid->Pane(slot)->Player()->WaitsForCamera()) << slot;
}

TEST_F(LiveViewTest, ADroppedOrganisationFillsSixteenPanesWithSubStreams) {
  AddDevices(16);
  OpenWindows();
  m_grid->SetSplitScreen(16);
  HTREEITEM organ = m_tree->m_tree.GetRootItem();
  ASSERT_NE(organ, nullptr);
  // The organisation of the cameras (the root may be the project above it).
  while (organ != nullptr && ItemOf(L"cam1") != nullptr && m_tree->m_tree.GetParentItem(ItemOf(L"cam1")) != organ) {
    organ = m_tree->m_tree.GetChildItem(organ);
  }
  ASSERT_NE(organ, nullptr);
  m_tree->m_tree.SelectItem(organ);
  m_tree->DropAt(PaneCentre(0));
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    CPlayBase* player = m_grid->Pane(i)->Player();
    ASSERT_NE(player->m_nDeviceId.load(), 0);
    EXPECT_EQ(player->m_nStreamType, 1);
    EXPECT_TRUE(ShowsCamera(i, static_cast<int>(player->m_nDeviceId.load()) - 1, "sixteen-" + std::to_string(i)));
  }
  for (camsim::Camera* camera : m_cameras) EXPECT_EQ(camera->OpenStreams(1), 1);
}

TEST_F(LiveViewTest, ACameraThatGoesAwayPlaysAgainWhenItReturns) {
  AddDevices(1);
  OpenWindows();
  m_grid->PlayVideoInWnd(0, 1, L"cam1", 0);
  ASSERT_TRUE(ShowsCamera(0, 0, "return-before"));
  const long long before = m_cameras[0]->MediaPacketsSent();
  m_cameras[0]->SetOffline(true);
  ui::testing::PumpFor(1500);
  m_cameras[0]->SetOffline(false);
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return m_cameras[0]->MediaPacketsSent() > before + 30; }, Scaled(20000)));
  EXPECT_TRUE(ShowsCamera(0, 0, "return-after"));
}

// "Stop preview" and "stop all" clear the panes to their idle look at once (black, no last frame), and a camera
// that drops off the network keeps its last picture with a line saying it is offline until its pictures resume.
TEST_F(LiveViewTest, StoppedPanesLookIdleAndALostCameraSaysSoUntilItReturns) {
  AddDevices(3);
  OpenWindows();
  RouteEventsToTree();
  for (int i = 0; i < 3; ++i) m_grid->PlayVideoInWnd(i, i + 1, CString(L"cam") + std::to_wstring(i + 1).c_str(), 0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ShowsCamera(i, i, "stop-before-" + std::to_string(i)));
  const auto idle = [&](int slot) {
    const QImage picture = ui::testing::Grab(m_grid->Pane(slot)->Player()->GetSafeHwnd());
    if (picture.isNull()) return false;
    for (const QPoint& p :
         {QPoint(picture.width() / 2, picture.height() / 2), QPoint(picture.width() / 4, picture.height() / 4),
          QPoint(3 * picture.width() / 4, 3 * picture.height() / 4)}) {
      if (!Near(picture.pixel(p), 0x000000)) return false;
    }
    return true;
  };
  {
    SCOPED_TRACE("stop preview of the current pane");
    m_grid->SelectSlot(0);
    ASSERT_EQ(m_grid->StopVideoWnd(-1), 0);
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return idle(0); }, Scaled(2000))) << "the last frame stayed";
    EXPECT_FALSE(idle(1));
  }
  {
    SCOPED_TRACE("a camera that goes away");
    m_cameras[1]->SetOffline(true);
    CPlayBase* player = m_grid->Pane(1)->Player();
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return player->CameraLost(); }, Scaled(10000)));
    // The band is painted by the window thread after the loss is known: a loaded machine paints it late.
    QImage picture;
    EXPECT_TRUE(ui::testing::PumpUntil(
        [&] {
          picture = ui::testing::Grab(player->GetSafeHwnd());
          return !picture.isNull() && Near(picture.pixel(2, picture.height() / 2), 0x800000);
        },
        Scaled(5000)))
        << "no offline band across the picture";
    picture.save("gallery/live/lost-cam2.png");
    // The camera's block fills the middle of its picture; the band crosses it at half height.
    EXPECT_TRUE(Near(picture.pixel(picture.width() / 2, picture.height() * 2 / 5), m_cameras[1]->config().colour))
        << "the last picture stays";
    m_cameras[1]->SetOffline(false);
    EXPECT_TRUE(ShowsCamera(1, 1, "lost-returned"));
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return !player->CameraLost(); }, Scaled(5000)));
  }
  {
    SCOPED_TRACE("stop all");
    m_grid->StopAllVideo();
    for (int slot : {1, 2}) EXPECT_TRUE(ui::testing::PumpUntil([&] { return idle(slot); }, Scaled(2000))) << slot;
  }
}

TEST_F(LiveViewTest, StreamFaultsAreLoggedAndSurvived) {
  AddDevices(1);
  OpenWindows();
  m_grid->PlayVideoInWnd(0, 1, L"cam1", 0);
  ASSERT_TRUE(ShowsCamera(0, 0, "faults-before"));
  struct Case {
    const char* name;
    camsim::StreamFaults faults;
    const char* logged;  // part of the log line the fault gives; null: none expected
  } cases[5];
  cases[0] = {"frames stop", {}, "no frame from camera"};
  cases[0].faults.framesStopped = true;
  cases[1] = {"a header of another size", {}, "sent a stream header of 900 bytes"};
  cases[1].faults.oddHeaderSize = 900;
  cases[2] = {"corrupt NAL units", {}, "did not decode"};
  cases[2].faults.corruptFrames = true;
  cases[3] = {"lengths beyond the data", {}, "malformed frame"};
  cases[3].faults.lengthsBeyondData = true;
  cases[4] = {"a slow sender", {}, nullptr};
  cases[4].faults.slowBytesPerSecond = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camsdk::test::LogCapture::Clear();
    m_cameras[0]->SetStreamFaults(c.faults);
    if (c.logged != nullptr) {
      EXPECT_TRUE(ui::testing::PumpUntil([&] { return camsdk::test::LogCapture::Contains(c.logged); }, Scaled(8000)));
    } else {
      ui::testing::PumpFor(1500);
    }
    m_cameras[0]->SetStreamFaults(camsim::StreamFaults{});
    EXPECT_TRUE(ShowsCamera(0, 0, "faults-after"));
  }
}

TEST_F(LiveViewTest, SnapshotAndRecordingOfAPlayingPane) {
  AddDevices(1);
  OpenWindows();
  SystemSettings& settings = GetSystemSettings();
  std::wstring saved(settings.RecordPath);
  // A first run's recording folder does not exist yet: its free space is that of the folder it will be made in.
  const std::filesystem::path fresh = m_folder / "first-run" / "Record";
  const std::wstring folder = fresh.wstring();
  std::wcsncpy(settings.RecordPath, folder.c_str(), SystemSettings::kTextChars - 1);
  static std::vector<std::wstring> viewed;
  viewed.clear();
  SetSnapshotViewer([](const wchar_t* path, CWnd*, const wchar_t*) {
    viewed.emplace_back(path);
    return 0;
  });
  m_grid->PlayVideoInWnd(0, 1, L"cam1(online)", 0);
  ASSERT_TRUE(ShowsCamera(0, 0, "snapshot-pane"));
  CPlayBase* player = m_grid->Pane(0)->Player();
  player->CapturePicture();
  ASSERT_TRUE(ui::testing::PumpUntil([] { return !viewed.empty(); }, Scaled(8000))) << "event 7 opens the viewer";
  const QImage shot(QString::fromStdString(win::ToNativePath(viewed[0].c_str())));
  EXPECT_EQ(shot.size(), QSize(1280, 720)) << "the snapshot has the stream's size";
  EXPECT_NE(viewed[0].find(L"\\Capture\\cam1\\"), std::wstring::npos);
  EXPECT_EQ(win::ToNativePath(viewed[0].c_str()).rfind(fresh.string(), 0), 0u) << "in the recording folder";
  // The menu's command 922 starts the pane's recording, 923 stops it; ffprobe reads the file at the stream's size.
  player->SendMessage(WM_COMMAND, 922, 0);
  ASSERT_EQ(player->m_bRecording.load(), 1);
  const CString file = player->m_strRecordPath;
  EXPECT_NE(file.Find(L"\\RealVideo\\cam1\\"), -1);
  // The file starts at a key frame and takes a fragment per key frame (the camera sends one every 2 s).
  const auto holdsAFragment = [](const CString& path) {
    std::error_code ec;
    return std::filesystem::file_size(win::ToNativePath(path.GetString()), ec) > 100000 && !ec;
  };
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return holdsAFragment(file); }, Scaled(8000)));
  player->SendMessage(WM_COMMAND, 923, 0);
  EXPECT_EQ(player->m_bRecording.load(), 0);
  const camsdk::test::Probe recorded = camsdk::test::ProbeFile(win::ToNativePath(file.GetString()));
  EXPECT_EQ(recorded.video, "h264");
  EXPECT_EQ(recorded.width, 1280);
  EXPECT_EQ(recorded.height, 720);
  EXPECT_GT(recorded.duration, 1.0);
  // A disk that fills up: the recorder answers with the record-stop result and the pane's recording ends, live
  // video goes on, and what was written before still plays.
  ui::testing::PumpFor(1100);  // a second of its own for the next file's name
  player->SendMessage(WM_COMMAND, 922, 0);
  ASSERT_EQ(player->m_bRecording.load(), 1);
  const CString cut = player->m_strRecordPath;
  ASSERT_NE(cut, file);
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return holdsAFragment(cut); }, Scaled(8000)));
  camsdk::SetRecordWriteFunction([](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  const bool stopped = ui::testing::PumpUntil([&] { return player->m_bRecording.load() == 0; }, Scaled(5000));
  camsdk::SetRecordWriteFunction(nullptr);
  EXPECT_TRUE(stopped) << "the record-stop result ends the pane's recording";
  const QImage before = ui::testing::Grab(player->GetSafeHwnd());
  EXPECT_TRUE(ui::testing::PumpUntil(
      [&] {
        const QImage now = ui::testing::Grab(player->GetSafeHwnd());
        return player->PlayState() == 3 && !now.isNull() && now != before;
      },
      Scaled(3000)))
      << "live video goes on";
  const camsdk::test::Probe kept = camsdk::test::ProbeFile(win::ToNativePath(cut.GetString()));
  EXPECT_EQ(kept.video, "h264");
  EXPECT_GT(kept.duration, 1.0);
  SetSnapshotViewer(nullptr);
  std::wcsncpy(settings.RecordPath, saved.c_str(), SystemSettings::kTextChars - 1);
}

// The grid at 4 and 16 panes with live video, its toolbar and status strip, in Chinese and English.
TEST_F(LiveViewTest, Gallery) {
  ASSERT_TRUE(telvane::test::UseTestSkin());
  // The program's own feature switches, so the menu has the entries an operator sees.
  theApp.m_uiConfig.Load(TELVANE_TEST_SKIN_DIR L"/ui.xml");
  AddDevices(16);
  OpenWindows();
  std::filesystem::create_directories(TELVANE_GALLERY_DIR);
  for (const wchar_t* language : {L"zh-cn", L"en-us"}) {
    LanguageHost host(language);
    g_pMainDlg = &host;
    const std::string suffix = std::string(CStringA(language).GetString()) + ".png";
    for (int panes : {4, 16}) {
      SCOPED_TRACE(panes);
      m_grid->StopAllVideo();
      m_grid->SetSplitScreen(panes);
      for (int i = 0; i < panes; ++i)
        m_grid->PlayVideoInWnd(i, i + 1, CString(L"cam") + std::to_wstring(i + 1).c_str(), -1);
      for (int i = 0; i < panes; ++i) EXPECT_TRUE(ShowsCamera(i, i, "gallery-pane"));
      CVideoStateDlg& strip = m_grid->Toolbar()->StateStrip();
      strip.m_nNormal = 16;
      strip.m_nQueue = 2;
      strip.m_nFace = 40;
      strip.m_nRecognised = 7;
      strip.m_nAlarm = 1;
      strip.Invalidate(FALSE);
      ui::testing::PumpFor(200);
      const std::string name = std::string(TELVANE_GALLERY_DIR) + "/live_grid" + std::to_string(panes) + "_" + suffix;
      EXPECT_TRUE(ui::testing::SaveWindowPng(m_grid->GetSafeHwnd(), name));
    }
    EXPECT_TRUE(ui::testing::SaveWindowPng(m_grid->Toolbar()->GetSafeHwnd(),
                                           std::string(TELVANE_GALLERY_DIR) + "/live_toolbar_" + suffix));
    // The context menu of a playing pane, opened by a right click on its video, with its layout submenu beside it
    // and the snapshot item under the mouse.
    QImage menuPicture;
    ui::AnswerNextPopup([&](HMENU menu) {
      const QImage top = ui::RenderPopup(menu, 917), layouts = ui::RenderPopup(GetSubMenu(menu, 0));
      menuPicture =
          QImage(top.width() + layouts.width(), std::max(top.height(), layouts.height()), QImage::Format_RGB32);
      menuPicture.fill(Qt::white);
      QPainter painter(&menuPicture);
      painter.drawImage(0, 0, top);
      painter.drawImage(top.width(), 0, layouts);
      return 0u;
    });
    const HWND video = m_grid->Pane(0)->Player()->GetSafeHwnd();
    ui::testing::MouseDown(video, POINT{40, 40}, true);
    ui::testing::MouseUp(video, POINT{40, 40}, true);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return !menuPicture.isNull(); }, Scaled(2000)))
        << "a right click opens the menu";
    const std::string menuName = std::string(TELVANE_GALLERY_DIR) + "/live_context_menu_" + suffix;
    EXPECT_TRUE(menuPicture.save(QString::fromStdString(menuName)));
    g_pMainDlg = nullptr;
  }
  telvane::test::ClearUiSwitches();
}

}  // namespace
