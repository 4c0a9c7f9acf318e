// Simulated cameras' captures reach the AI views through the receive path: the SDK's status events are routed
// into the receive queue, a worker turns them into picture files and capture records, and the records reach the
// face view's and the person/vehicle/face view's panes, whose display threads put them into the views' lists
// (their pictures are the cameras' JPEGs). A click on a kind's "详细记录>>" opens the record query on that kind.
// A new login of a camera (a device edit) plays it again in the temperature page's two players.
#include <gtest/gtest.h>

#include <QDir>
#include <atomic>
#include <filesystem>
#include <thread>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/DataCache.h"
#include "client/capture/AIFaceMainDlg.h"
#include "client/capture/AIMainDlg.h"
#include "client/capture/AIPVFMainDlg.h"
#include "client/capture/AIPVFRecordDlg.h"
#include "client/capture/FaceVieoDlg.h"
#include "client/capture/PVFVieoDlg.h"
#include "client/capture/TempFilterVieoDlg.h"
#include "client/capture/TemperatureFilterDlg.h"
#include "client/devices/DevDlg.h"
#include "client/devices/DeviceRegistry.h"
#include "client/shell/CaptureReceiver.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/ReceiveHost.h"
#include "client/shell/RecvQueue.h"
#include "client/shell/SdkRouting.h"
#include "client/video/PlayBase.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/client/shell/ReceivingSim.h"
#include "tests/support/CaptureViewsSim.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/support/TestSkin.h"

namespace {

namespace fs = std::filesystem;
using camsdk::test::SdkTest;

using Window = telvane::test::ReceivingWindow;

// The device panel, with the main window's temperature page given by the test.
class TemperaturePanel : public CDevDlg {
 public:
  CWnd* temperaturePage = nullptr;
  CWnd* TemperaturePage() override { return temperaturePage; }
};

// The status events the main window hands the device panel (a login reopens the players that show the camera).
LONG PanelEvents(LONGLONG handle, LONG code, char* data, LONG, void* user) {
  static_cast<CDeviceRegistry*>(user)->OnDeviceEvent(handle, code, data);
  return 0;
}

class CaptureViewsSimTest : public telvane::test::CaptureViewsSimTest {
 protected:
  void SetUp() override {
    auto panel = std::make_unique<TemperaturePanel>();  // the device panel the players use
    m_panel = panel.get();
    m_registry = std::move(panel);
    SdkTest::SetUp();
    telvane::test::UseTestSkin();
    QDir().mkpath(TELVANE_GALLERY_DIR);
    FileCamera("capture_views_sim_");
    theApp.m_nAdminFlag = 1;
    OpenViews();
    if (HasFatalFailure()) return;
    StartReceiving(Window::Panes{.face = m_face->Pane(), .personVehicle = m_pvf->VideoPane});
  }
  void TearDown() override {
    StopReceiving();
    CloseViews();
    ForgetCamera();
    m_host->DestroyWindow();
    theApp.m_nAdminFlag = 0;
    SdkTest::TearDown();
  }
  static void Save(CWnd& window, const std::string& name) {
    window.ShowWindow(SW_SHOW);
    window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(200);
    EXPECT_TRUE(ui::testing::SaveWindowPng(window.GetSafeHwnd(), std::string(TELVANE_GALLERY_DIR) + "/" + name + ".png"));
  }

  TemperaturePanel* m_panel = nullptr;
};

TEST_F(CaptureViewsSimTest, CamerasCapturesReachBothViews) {
  for (int kind : {1, 2, 3, 4, 5, 1, 3, 4}) {
    camsim::CaptureSpec capture;
    capture.kind = kind;
    capture.vehicleCycle = kind == 5 ? 1 : 0;
    if (kind == 1) {
      capture.userId = "11";
      capture.faceId = "7";
      capture.userName = "Ann";
      capture.result = 1;
      capture.similar = 9300;
    }
    m_camera->SendCapture(capture);
  }
  ASSERT_TRUE(ui::testing::PumpUntil(
      [&] {
        // Recognised faces are stored but not shown in this view: it sets no face limit.
        return m_pvf->CellCount(1) == 0 && m_pvf->CellCount(3) == 2 && m_pvf->CellCount(4) == 2 &&
               m_pvf->CellCount(5) == 1 && !m_face->Strip().CapturePath(1).IsEmpty();
      },
      15000));
  // The pictures are the files the worker wrote.
  std::wstring newestFace(m_face->Strip().CapturePath(0).GetString());
  for (wchar_t& c : newestFace) c = c == L'\\' ? L'/' : c;
  EXPECT_TRUE(fs::exists(newestFace)) << std::string(newestFace.begin(), newestFace.end());
  EXPECT_NE(newestFace.find(L"face_img"), std::wstring::npos);
  ui::testing::PumpUntil([&] { return m_pvf->VideoPane->QueuedCount() == 0 && m_face->Pane()->QueuedCount() == 0; });
  // The device tree's play request: each view's pane plays the camera's main stream.
  m_face->ShowWindow(SW_SHOW);
  m_pvf->PlayDeviceVideo(5, L"Gate");
  m_face->PlayDeviceVideo(5, L"Gate");
  EXPECT_TRUE(ui::testing::PumpUntil(
      [&] { return m_pvf->VideoPane->Player()->PlayState() == 3 && m_face->Pane()->Player()->PlayState() == 3; },
      10000))
      << m_pvf->VideoPane->Player()->PlayState() << " " << m_face->Pane()->Player()->PlayState();
  EXPECT_EQ(m_pvf->VideoPane->Player()->m_nDeviceId.load(), 5);
  EXPECT_EQ(m_pvf->VideoPane->Player()->m_nStreamType, 0);
  // Playing on the device's current login: a replay leaves it alone; a window left on an earlier login (its
  // stream gone) plays again; a window that shows another device is not touched.
  CPlayBase* player = m_pvf->VideoPane->Player();
  EXPECT_FALSE(ReplayDeviceVideo(player, 5));
  EXPECT_FALSE(ReplayDeviceVideo(player, 6));
  player->CloseStream();
  player->m_lLoginHandle = m_handle + 1000;
  EXPECT_TRUE(ReplayDeviceVideo(player, 5));
  EXPECT_EQ(player->m_lLoginHandle.load(), m_handle);
  EXPECT_NE(player->Subscription(), 0);
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return player->PlayState() == 3; }, 10000));
  ui::testing::PumpFor(500);
  Save(*m_pvf, "capture_sim_pvf_view");
  m_pvf->ShowWindow(SW_HIDE);  // the two views share the host's corner
  ui::testing::PumpFor(300);
  Save(*m_face, "capture_sim_face_view");

  // The plates' "详细记录>>" opens the record query on kind 4.
  int kindShown = -2;
  ui::testing::AnswerNextModal([&](HWND dialog) {
    auto* query = static_cast<CAIPVFRecordDlg*>(CWnd::FromHandle(dialog));
    kindShown = query->KindCombo.GetCurSel();
    ui::testing::PumpUntil([&] { return !query->JobBusy(); }, 3000);
    query->EndDialog(IDCANCEL);
  });
  ui::testing::AnswerNextMessageBox(IDOK);  // the query's error without a database, if it shows one
  const CRect link = m_pvf->Cell(4).MoreRect;
  m_pvf->OnLButtonDown(0, CPoint(link.right - 4, link.top + 3));
  EXPECT_EQ(kindShown, 4);
}

TEST_F(CaptureViewsSimTest, ANewLoginPlaysTheCameraAgainInBothPlayersOfTheTemperaturePage) {
  auto page = std::make_unique<CTemperatureFilterDlg>(m_host.get(), L"zh-cn");
  ASSERT_TRUE(page->Create(CTemperatureFilterDlg::kTemplateId, m_host.get()));
  page->MoveWindow(0, 0, 1000, 600);
  page->ShowWindow(SW_SHOW);
  m_panel->temperaturePage = page.get();
  CPlayBase* capture = page->CapturePane()->Player();
  CPlayBase* plain = page->PlainPane()->Player();
  page->PlayDeviceVideo(5, L"Gate");
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return capture->PlayState() == 3 && plain->PlayState() == 3; }, 10000));
  ASSERT_EQ(capture->m_lLoginHandle.load(), m_handle);

  // A device edit: the session ends, the tree is built again and every device logs in. The camera answers the
  // login late, so the players' first restart (posted with the login call) finds no stream yet; the login's
  // "logged in" event, routed to the device panel as the main window routes it, restarts them again.
  IP_NET_DVR_SetStatusEventCallBack(&PanelEvents, m_registry.get());
  m_camera->SetReplyDelay(1000);
  _DEVICE_INFO* device = nullptr;
  ASSERT_TRUE(g_pDataCache->getDeviceById(L"5", device));
  m_registry->LogoutDevice(device);
  m_registry->RefreshDeviceTree(nullptr);
  m_registry->LoginAllDevice();
  const LONGLONG again = m_registry->GetLoginHandle(5);
  ASSERT_NE(again, 0);
  ASSERT_NE(again, m_handle);
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return capture->m_lLoginHandle.load() == again; }, 10000));
  EXPECT_EQ(camsdk::test::Recorder::Find(rec_.events(), again, IPC_EVENT_LOGIN_OK), nullptr) << "the login was answered early";
  m_camera->SetReplyDelay(0);
  EXPECT_TRUE(ui::testing::PumpUntil(
      [&] {
        return capture->m_lLoginHandle.load() == again && plain->m_lLoginHandle.load() == again &&
               capture->PlayState() == 3 && plain->PlayState() == 3;
      },
      10000))
      << capture->m_lLoginHandle.load() << " " << plain->m_lLoginHandle.load() << " " << again;
  EXPECT_EQ(capture->m_nStreamType, 1);
  EXPECT_EQ(plain->m_nStreamType, 0);
  EXPECT_NE(capture->Subscription(), 0);
  EXPECT_NE(plain->Subscription(), 0);
  IP_NET_DVR_SetStatusEventCallBack(nullptr, m_registry.get());
  m_panel->temperaturePage = nullptr;
  page->DestroyWindow();
}

}  // namespace
