// A visitor from camera to database: a simulated camera recognises a listed VIP visitor, the capture travels the
// receive path to the welcome screen, the card with the VIP greeting shows, the visitor's row on the reception
// page and the visitor's database row record the visit; a second arrival moves only the last time and device;
// an unlisted person is refused (-3) and nothing is queued. Then the welcome screen shows the simulated camera
// as its door camera with the overlay on its frames, and a picture ends the stream and the camera's login.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/CaptureRecord.h"
#include "client/devices/DeviceRegistry.h"
#include "client/shell/CaptureReceiver.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/ReceiveHost.h"
#include "client/shell/RecvQueue.h"
#include "client/shell/SdkRouting.h"
#include "client/signin/DoorCamera.h"
#include "client/signin/DoorCameraSdk.h"
#include "client/signin/SignInVisitorDlg.h"
#include "client/video/PlayBase.h"
#include "platform/ui/app.h"
#include "platform/ui/surface.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/client/shell/ReceivingSim.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestSkin.h"

namespace {

namespace fs = std::filesystem;
using camsdk::test::SdkTest;
using ui::testing::PumpUntil;

// Hands each recognised face to the screen and keeps the answers.
class ScreenTap : public IVisitorScreen {
 public:
  explicit ScreenTap(IVisitorScreen& screen) : m_screen(screen) {}
  int PushVisitor(_CAPTURE_RECORD* record) override {
    const int result = m_screen.PushVisitor(record);
    std::lock_guard<std::mutex> lock(mutex);
    results.push_back(result);
    return result;
  }
  std::vector<int> Results() {
    std::lock_guard<std::mutex> lock(mutex);
    return results;
  }
  std::mutex mutex;
  std::vector<int> results;

 private:
  IVisitorScreen& m_screen;
};

using Window = telvane::test::ReceivingWindow;

// The SDK's door camera calls, logging in at the simulated camera's port instead of the SDK port, and counting.
class DoorAtPort : public IDoorCamera {
 public:
  explicit DoorAtPort(int port) : m_port(port) {}
  LONG Login(const std::string& a, int, const std::string& u, const std::string& p) override {
    ++logins;
    return SdkDoorCamera().Login(a, m_port, u, p);
  }
  LONG Logout(const std::string& a) override {
    ++logouts;
    return SdkDoorCamera().Logout(a);
  }
  LONG OpenStream(const std::string& a, const std::string& u, const std::string& p, HWND w, int s) override {
    return SdkDoorCamera().OpenStream(a, u, p, w, s);
  }
  LONG SetDisplayFinishCallBack(const std::string& a, int s, DoorDisplayFinish c, void* x) override {
    return SdkDoorCamera().SetDisplayFinishCallBack(a, s, c, x);
  }
  LONG SetFullFill(const std::string& a, int s, int f) override { return SdkDoorCamera().SetFullFill(a, s, f); }
  LONG CloseStream(const std::string& a, int s) override {
    ++closes;
    return SdkDoorCamera().CloseStream(a, s);
  }
  std::atomic<int> logins{0}, logouts{0}, closes{0};

 private:
  int m_port;
};

class VisitorArrivalTest : public telvane::test::ReceivingSimTest {
 protected:
  static void SetUpTestSuite() {
    telvane::test::UseTestSkin();
    if (auto server = telvane::test::TestDbServer::FromEnvironment()) {
      s_db = std::make_unique<telvane::test::TestDb>(*server);
    }
  }
  static void TearDownTestSuite() { s_db.reset(); }

  void SetUp() override {
    if (!s_db) GTEST_SKIP() << "no test database server";
    ASSERT_TRUE(s_db->ok()) << s_db->error();
    SdkTest::SetUp();
    ASSERT_TRUE(s_db->Execute("DELETE FROM signin_visitors; DELETE FROM attend_user;"
                              "INSERT INTO attend_user(UserID,UserName) VALUES(11,'Ann'),(12,'Bo');"
                              "INSERT INTO signin_visitors(VisID,VisType) VALUES(11,'vip'),(12,'');"));
    DbSettings& db = GetSystemSettings().DbCfg;
    telvane::test::PointAccountAt(db, *s_db);
    ASSERT_TRUE(theApp.m_mysql.Open(db.DbHost.c_str(), db.DbScheme.c_str(), db.DbUser.c_str(), db.DbPass.c_str(),
                                    db.DbPort));
    theApp.m_nAdminFlag = 1;
    FileCamera("visitor_arrival_", L"Front door");

    m_host = std::make_unique<CDialog>(IDD_USERADD_DLG);
    ASSERT_TRUE(m_host->Create(IDD_USERADD_DLG, nullptr));
    m_host->MoveWindow(0, 0, 1200, 700);
    m_page = std::make_unique<CSignInVisitorDlg>(m_host.get(), L"en-us");
    m_page->SetSettingsPath((m_dir / "sigin.cfg").string());
    ASSERT_TRUE(m_page->Create(IDD_SIGNINVISITOR_DLG, m_host.get()));
    m_page->MoveWindow(0, 0, 1180, 680);
    m_page->ShowWindow(SW_SHOW);
    m_host->ShowWindow(SW_SHOW);  // the page as the operator sees it: a window never shown holds no picture
    ASSERT_TRUE(PumpUntil([&] { return m_page->m_list.GetItemCount() == 2 && !m_page->JobBusy(); }));

    m_tap = std::make_unique<ScreenTap>(m_page->m_video);
    StartReceiving(Window::Panes{.visitorScreen = m_tap.get(),
                                 .aiPage = false,
                                 .uiEnabled = [](const char*, const char*) { return true; }},
                   1);
  }
  void TearDown() override {
    if (!s_db) return;
    SetDoorCamera(nullptr);
    StopReceiving();
    if (m_page) m_page->DestroyWindow();
    m_page.reset();
    ForgetCamera();
    if (m_host) m_host->DestroyWindow();
    m_host.reset();
    theApp.m_mysql.Close();
    SdkTest::TearDown();
  }

  void Recognise(const char* userId) {
    camsim::CaptureSpec face;
    face.kind = 1;
    face.result = 1;
    face.userId = userId;
    face.faceId = userId;
    face.userName = "Ann";
    ASSERT_GT(m_camera->SendCapture(face), 0);
  }
  std::wstring Cell(int column) { return m_page->m_list.GetItemText(RowOfAnn(), column).GetString(); }
  int RowOfAnn() {
    for (int i = 0; i < m_page->m_list.GetItemCount(); ++i) {
      if (m_page->m_list.GetItemText(i, 0) == L"11") return i;
    }
    return 0;
  }
  static std::string Value(const std::string& sql) { return s_db->QueryValue(sql).value_or("<none>"); }

  static std::unique_ptr<telvane::test::TestDb> s_db;
  std::unique_ptr<CDialog> m_host;
  std::unique_ptr<CSignInVisitorDlg> m_page;
  std::unique_ptr<ScreenTap> m_tap;  // the window that feeds it goes first (ForgetCamera)
};

std::unique_ptr<telvane::test::TestDb> VisitorArrivalTest::s_db;

TEST_F(VisitorArrivalTest, ListedVipIsWelcomedAndTheVisitRecorded) {
  m_page->ApplyWelcomeSettings(0);
  Recognise("11");
  ASSERT_TRUE(PumpUntil([&] { return m_page->m_video.ShownVip() == 1; }, 10000));
  EXPECT_EQ(m_tap->Results(), std::vector<int>{VISITOR_QUEUED});
  ASSERT_TRUE(PumpUntil([&] { return !Cell(4).empty(); }));
  const std::wstring firstTime = Cell(4);
  EXPECT_EQ(Cell(2), firstTime);
  EXPECT_EQ(Cell(5), L"Arrived");
  EXPECT_EQ(Cell(6), L"Front door");
  // The visit and then its device are written by the screen's thread.
  const std::string visit = "SELECT CONCAT(VisState,VisTM IS NOT NULL,VisLastTM IS NOT NULL,'|',LastDevName) "
                            "FROM signin_visitors WHERE VisID=11";
  EXPECT_TRUE(PumpUntil([&] { return Value(visit) == "111|Front door"; })) << Value(visit);
  const std::string firstVisit = Value("SELECT VisTM FROM signin_visitors WHERE VisID=11");

  // A second arrival a second later moves the last time only.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Recognise("11");
  ASSERT_TRUE(PumpUntil([&] { return Cell(4) != firstTime; }, 10000));
  EXPECT_EQ(Cell(2), firstTime);
  ASSERT_TRUE(PumpUntil([&] {
    return Value("SELECT VisLastTM > VisTM FROM signin_visitors WHERE VisID=11") == "1";
  }, 10000));
  EXPECT_EQ(Value("SELECT VisTM FROM signin_visitors WHERE VisID=11"), firstVisit);

  // Somebody who is not listed.
  Recognise("99");
  ASSERT_TRUE(PumpUntil([&] { return m_tap->Results().size() == 3; }, 10000));
  EXPECT_EQ(m_tap->Results().back(), VISITOR_NOT_LISTED);
  EXPECT_EQ(m_page->m_video.QueuedCount(), 0u);
}

TEST_F(VisitorArrivalTest, DoorCameraVideoCarriesTheOverlayUntilAPictureReplacesIt) {
  DoorAtPort door(m_camera->port());
  SetDoorCamera(&door);
  m_page->SetDlgItemText(IDC_VISITOR_TITLEVAL, L"WELCOME");
  m_page->SetDlgItemText(IDC_VISITOR_IPCADDR, L"127.0.0.1");
  m_page->SetDlgItemText(IDC_VISITOR_LOGINPASS, L"907135");
  m_page->m_comboInfo.SetCurSel(-1);  // no picture: the camera
  m_page->OnSave();
  EXPECT_EQ(m_page->m_video.DisplayMode(), 1);
  ASSERT_TRUE(Eventually([&] { return m_camera->OpenStreams(0) == 1; }, 10000));
  // The pane's video window shows the camera's frames, and the title is drawn in red on them.
  EXPECT_TRUE(m_page->m_video.VideoWindowShown());
  const HWND window = m_page->m_video.Player()->GetSafeHwnd();
  auto shows = [&](auto test) {
    const auto surface = ui::WindowSurface(window);
    if (!surface) return false;
    const QImage image = surface->Snapshot();
    for (int y = 0; y < image.height(); y += 2) {
      for (int x = 0; x < image.width(); x += 2) {
        if (test(image.pixel(x, y), x, y)) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(PumpUntil([&] {
    return shows([](QRgb p, int, int y) { return y < 40 && qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80; }) &&
           shows([](QRgb p, int, int y) { return y > 100 && (qRed(p) + qGreen(p) + qBlue(p)) > 120; });
  }, 10000));

  m_page->m_comboInfo.SetCurSel(0);
  m_page->OnSave();
  EXPECT_EQ(m_page->m_video.DisplayMode(), 0);
  EXPECT_EQ(door.closes.load(), 1);
  EXPECT_EQ(door.logouts.load(), 1);
  EXPECT_TRUE(m_page->m_video.CameraAddress().IsEmpty());
  EXPECT_FALSE(m_page->m_video.VideoWindowShown());  // the picture shows on the pane's canvas
  EXPECT_TRUE(Eventually([&] { return m_camera->OpenStreams(0) == 0; }, 10000));
  // With no camera left, closing the page calls nothing more.
  m_page->DestroyWindow();
  EXPECT_EQ(door.closes.load(), 1);
  EXPECT_EQ(door.logouts.load(), 1);
}

}  // namespace
