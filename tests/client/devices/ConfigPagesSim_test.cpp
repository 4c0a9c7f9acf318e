// The black-body and position pages and the remote configuration sheet against a simulated camera: the blocks
// read into their ranges with the box drawn where the reply puts it, the exact bodies saved, the rectangle drawn
// with the mouse on the preview in video pixels, corner picking and nudging (each nudge saves), the composite of
// the position page (a frame area that grows on "too small", the blend inside the rectangle and none for a
// rectangle the wrong way round), and the sheet's configuration window: made for a logged-in device only, rebuilt
// on a resize and only with "devicecfg", its requests carried to the camera and its streams taken from the shared
// session. Each page saves only with the rights that give it its tab, and the device configuration tab hands the
// tree's clicks and the camera's replies to its current page.
#include <gtest/gtest.h>

#include <QDir>

#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/DataCache.h"
#include "client/devices/pages/AICFGConsTepmDlg.h"
#include "client/devices/pages/AICfgFixPosDlg.h"
#include "client/devices/pages/AIIPCConfigSheetDlg.h"
#include "client/devices/ConfigReplyRouter.h"
#include "client/devices/DevDlg.h"
#include "client/devices/pages/DeviceCfgMainDlg.h"
#include "client/devices/YuvConvert.h"
#include "client/shell/RanvikClientApp.h"
#include "client/video/PlayBase.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/support/ProgramEnv.h"

namespace {

using camsdk::test::SdkTest;
using camsdk::test::TimeScale;

// Its address is the key of the reply handler, and its value is not used. TearDown passes the same
// address with a null callback to take the handler out again.
int g_routeTag = 0;

// Turns a rectangle into something gtest can compare and print. The corners are not put in order,
// so one drawn backwards shows as, for example, {300, 200, 200, 120}.
std::array<int, 4> Corners(const CRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Links the camera to the pages: a reply heard by the SDK goes to OfferConfigReply, which finds
// the page waiting for it. Without this handler a page would stay busy until WaitIdle gives up.
LONG RouteReply(LONGLONG handle, DWORD value, char* data, LONG, void*) {
  OfferConfigReply(handle, value, data);
  return 0;
}

class ConfigPagesTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    telvane::test::UseTestSkin();
    IP_NET_DVR_SetAUXResponseCallBack(&RouteReply, &g_routeTag);
    telvane::test::ResetRights();
    // The cache must exist before AddDevice files a record in it, and the record must be filed
    // before the tree is refreshed and the devices are logged in.
    telvane::test::NewSiteCache(L"Site");
    theApp.m_nVirtualRootOrganId = 1;
    m_camera = AddCamera();
    m_device = AddDevice(7, L"Door", m_camera->port());
    g_pDevDlg = m_devices.get();
    // The qualified name calls the CDeviceRegistry version directly, past any override in CDevDlg.
    m_devices->CDeviceRegistry::RefreshDeviceTree(nullptr);
    m_devices->LoginAllDevice();
    m_handle = m_devices->GetLoginHandle(7);
    ASSERT_NE(m_handle, 0);
    // The handle is there before the login has finished, so a handle other than 0 is not enough.
    // The tests start once the camera has accepted the login.
    ASSERT_TRUE(rec_.WaitEvent(m_handle, IPC_EVENT_LOGIN_OK));
    m_host.Create(IDD_FULLSCREEN_DLG, nullptr);
    m_host.MoveWindow(0, 0, 1100, 900, FALSE);
    m_host.ShowWindow(SW_SHOW);
  }
  // Takes things down in the reverse order of their use: page windows, page objects, the host
  // window, the reply handler, the device dialog and last the cache whose records it worked with.
  // g_pDevDlg is cleared before its object is freed so that it does not dangle.
  void TearDown() override {
    for (CWnd* page : m_pages) {
      // A test may already have destroyed a page's window, so the handle is checked first.
      if (page->GetSafeHwnd() != nullptr) page->DestroyWindow();
    }
    m_owned.clear();
    m_host.DestroyWindow();
    IP_NET_DVR_SetAUXResponseCallBack(nullptr, &g_routeTag);
    g_pDevDlg = nullptr;
    m_devices.reset();
    delete g_pDataCache;
    g_pDataCache = nullptr;
    telvane::test::ResetRights();
    SdkTest::TearDown();
  }

  _DEVICE_INFO* AddDevice(int64_t id, const wchar_t* name, int port) {
    _DEVICE_INFO* device = telvane::test::SimCameraRecord(id, name, port);
    g_pDataCache->addDevice(device);
    _DEVICE_INFO* filed = nullptr;
    g_pDataCache->getDeviceById(device->idText, filed);
    // The caller gets the record the cache finds under the id, or null when it finds none, and not
    // the pointer made above. The cache keeps ownership.
    return filed;
  }

  // A page of the tab, made, shown and made the tab's current page (it takes replies).
  template <typename Page>
  Page* MakePage(UINT templateId, int width = 1000, int height = 860) {
    auto page = std::make_unique<Page>(&m_host, L"zh-cn");
    Page* raw = page.get();
    EXPECT_TRUE(raw->Create(templateId, &m_host));
    raw->MoveWindow(0, 0, width, height, TRUE);
    raw->ShowWindow(SW_SHOW);
    // The layout comes after the window has its size. A test that needs another size passes it to
    // MakePage or moves the page later and so tests the resize.
    raw->InitLayout();
    m_pages.push_back(raw);
    // Ownership moves here as a CWnd, while m_pages keeps the plain pointer. TearDown destroys the
    // windows through m_pages first and then frees the objects by clearing m_owned.
    m_owned.push_back(std::unique_ptr<CWnd>(page.release()));
    return raw;
  }

  // A page counts as busy for as long as its m_gifPic window exists, so tests can see a pending
  // request without knowing which command it was.
  static bool Busy(CHttpRecordTBaseDialog* page) { return ::IsWindow(page->m_gifPic.GetSafeHwnd()) != FALSE; }
  // Pumps messages while it waits, since the page needs them to take in the reply. TimeScale()
  // stretches the limit.
  static bool WaitIdle(CHttpRecordTBaseDialog* page) {
    return ui::testing::PumpUntil([page] { return !Busy(page); }, 5000 * TimeScale());
  }
  // Reads the field as a signed number. With no success flag asked for, an empty or unreadable
  // field comes back as 0.
  static int Int(CWnd* page, int id) { return static_cast<int>(page->GetDlgItemInt(id, nullptr, TRUE)); }
  // The size is above 0 once the player knows its video. Call this before ClientOfVideo, which
  // divides by that size.
  static bool WaitVideo(CVideoDlg* pane) {
    return ui::testing::PumpUntil([pane] { return pane->Player()->VideoWidth() > 0; }, 8000 * TimeScale());
  }
  // The client point of the pane whose video pixel is (x, y).
  static POINT ClientOfVideo(CVideoDlg* pane, int x, int y) {
    CRect client;
    pane->GetClientRect(&client);
    const int vw = pane->Player()->VideoWidth();
    const int vh = pane->Player()->VideoHeight();
    // Rounds up so that a truncating division back gives the same pixel. With a client width of
    // 800 and a video width of 640, x = 301 gives 377, and 377 * 640 / 800 is 301; rounding down
    // would give 376 and come back as 300. In a pane smaller than the video not all pixels can be
    // reached.
    return POINT{(x * client.Width() + vw - 1) / vw, (y * client.Height() + vh - 1) / vh};
  }
  size_t Requests(int command) {
    size_t n = 0;
    const std::string suffix = ":" + std::to_string(command);
    for (const std::string& r : m_camera->ReceivedRequests()) {
      // The length test guards the subtraction against wrapping, and the colon in the suffix keeps
      // 2101 from matching ":12101". The log grows through the test, so callers compare with an
      // earlier count or expect a command sent once.
      n += r.size() >= suffix.size() && r.compare(r.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    return n;
  }
  static void SaveGallery(CWnd* window, const std::string& name) {
    QDir().mkpath(TELVANE_GALLERY_DIR);
    for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
      // A window that is not a TBaseDialog keeps its language and is saved twice as it stands.
      // Other windows are left in en-us, so checks on Chinese text belong before this call.
      if (auto* dialog = dynamic_cast<TBaseDialog*>(window)) dialog->SetLanguage(lang);
      window->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      ui::testing::PumpFor(600);  // the previews draw their next pictures
      const std::string path = std::string(TELVANE_GALLERY_DIR) + "/devices_" + name + "_" +
                               (std::wstring(lang) == L"en-us" ? "en-us" : "zh-cn") + ".png";
      EXPECT_TRUE(ui::testing::SaveWindowPng(window->GetSafeHwnd(), path)) << path;
    }
  }

  camsim::Camera* m_camera = nullptr;
  _DEVICE_INFO* m_device = nullptr;
  LONGLONG m_handle = 0;
  std::unique_ptr<CDevDlg> m_devices = std::make_unique<CDevDlg>();
  CDialog m_host{IDD_FULLSCREEN_DLG};
  // Plain pointers for destroying the windows; m_owned holds the same pages for freeing the
  // objects. MakePage fills both together.
  std::vector<CWnd*> m_pages;
  std::vector<std::unique_ptr<CWnd>> m_owned;
};

// ---------------------------------------------------------------------------------------------------------------
// Black-body page.

TEST_F(ConfigPagesTest, BlackBodyReplyIsClampedAndItsBoxDrawn) {
  auto* page = MakePage<CAICFGConsTepmDlg>(IDD_AICFGCONSTEMP_DLG);
  m_camera->SetConfigBlock(2120,
                           "<ConstantTemperature Temperature=\"2000\" Left=\"-5\" Top=\"40\" Right=\"700\" "
                           "Bottom=\"300\" />");
  page->SelectDevice(m_device, false);
  // Checked with no pumping in between: selecting a device sends the request and marks the page
  // busy before it returns. The camera's block was set first so that this request reads it.
  ASSERT_TRUE(Busy(page));
  ASSERT_TRUE(WaitIdle(page));
  // Values outside a range move to its nearer end: 2000 becomes 1000, Left -5 becomes 0 and Right
  // 700 becomes 640. Top 40 and Bottom 300 lie inside and stay.
  EXPECT_EQ(Int(page, IDC_EDIT_BBTEMP), 1000);
  EXPECT_EQ(Int(page, IDC_EDIT_BBLEFT), 0);
  EXPECT_EQ(Int(page, IDC_EDIT_BBTOP), 40);
  EXPECT_EQ(Int(page, IDC_EDIT_BBRIGHT), 640);
  EXPECT_EQ(Int(page, IDC_EDIT_BBBOTTOM), 300);
  EXPECT_EQ(page->SendDlgItemMessage(IDC_CMB_BBENABLE, CB_GETCURSEL), 0) << "no Enable selects disabled";
  EXPECT_EQ(Corners(page->BoxShown()), (std::array<int, 4>{0, 40, 640, 300})) << "the box at the clamped corners";
  EXPECT_EQ(page->Preview()->Player()->m_nStreamType, 1) << "the preview shows the sub stream";
}

// An Enable the page has no entry for shows an empty combo and goes back to the camera as it came.
TEST_F(ConfigPagesTest, BlackBodyKeepsAnEnableItCannotShow) {
  auto* page = MakePage<CAICFGConsTepmDlg>(IDD_AICFGCONSTEMP_DLG);
  // The value -1 is the combo's answer for "nothing selected". The rows share one page, so the
  // last one also shows that a known value is selected again after two that had no entry.
  const struct {
    const char* enable;
    int selected;
  } cases[] = {{"2", -1}, {"-3", -1}, {"1", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.enable);
    m_camera->SetConfigBlock(2120, std::string("<ConstantTemperature Temperature=\"350\" Left=\"1\" Top=\"2\" "
                                               "Right=\"3\" Bottom=\"4\" Enable=\"") + c.enable + "\" />");
    page->SelectDevice(m_device, false);
    ASSERT_TRUE(WaitIdle(page));
    EXPECT_EQ(page->SendDlgItemMessage(IDC_CMB_BBENABLE, CB_GETCURSEL), c.selected);
    ui::testing::Click(page->GetDlgItem(IDC_CONTMP_SAVE)->GetSafeHwnd());
    ASSERT_TRUE(WaitIdle(page));
    // Compared as a whole string, so the order and spacing of the attributes count as well as the
    // values. An Enable of "2" has to survive although the combo has nothing selected at the time
    // of saving.
    EXPECT_EQ(m_camera->ConfigBlock(2120), std::string("<ConstantTemperature Temperature=\"350\" Left=\"1\" Top=\"2\" "
                                                       "Right=\"3\" Bottom=\"4\" Enable=\"") + c.enable + "\" />");
  }
}

TEST_F(ConfigPagesTest, BlackBodyRectangleIsDrawnWithTheMouseOnceAfterArming) {
  auto* page = MakePage<CAICFGConsTepmDlg>(IDD_AICFGCONSTEMP_DLG);
  m_camera->SetConfigBlock(2120, "<ConstantTemperature Temperature=\"350\" Enable=\"1\" />");
  page->SelectDevice(m_device, false);
  ASSERT_TRUE(WaitIdle(page));
  CVideoDlg* pane = page->Preview();
  ASSERT_TRUE(WaitVideo(pane));
  const HWND video = pane->Player()->GetSafeHwnd();
  // Mouse positions must be in the player window's own coordinates, while ClientOfVideo answers in
  // those of the pane. Going through the screen accounts for any offset between the two windows.
  auto inVideo = [&](int x, int y) {
    POINT p = ClientOfVideo(pane, x, y);
    pane->ClientToScreen(&p);
    ::ScreenToClient(video, &p);
    return p;
  };
  EXPECT_EQ(page->DrawingState(), 1) << "armed from the start";
  ui::testing::MouseDown(video, inVideo(300, 200));
  ui::testing::MouseMove(video, inVideo(200, 120), true);
  ui::testing::PumpFor(30);
  EXPECT_EQ(Corners(page->BoxShown()), (std::array<int, 4>{300, 200, 200, 120})) << "the box follows the drag";
  ui::testing::MouseMove(video, inVideo(100, 50), true);
  ui::testing::MouseUp(video, inVideo(100, 50));
  // Lets the page handle the mouse messages before its state and fields are read.
  ui::testing::PumpFor(30);
  EXPECT_EQ(page->DrawingState(), 0);
  // The fields keep the order of the drag: the press at (300, 200) becomes Left and Top, the
  // release at (100, 50) Right and Bottom, although that makes Left the larger.
  EXPECT_EQ(Int(page, IDC_EDIT_BBLEFT), 300);
  EXPECT_EQ(Int(page, IDC_EDIT_BBTOP), 200);
  EXPECT_EQ(Int(page, IDC_EDIT_BBRIGHT), 100);
  EXPECT_EQ(Int(page, IDC_EDIT_BBBOTTOM), 50);

  ui::testing::MouseDown(video, inVideo(10, 10));
  ui::testing::MouseUp(video, inVideo(20, 20));
  ui::testing::PumpFor(30);
  EXPECT_EQ(Int(page, IDC_EDIT_BBLEFT), 300) << "a second drag without Select does nothing";

  // Drawn from bottom-right to top-left, the rectangle is sent as drawn; the temperature is held to its range.
  page->SetDlgItemText(IDC_EDIT_BBTEMP, L"2000");
  ui::testing::Click(page->GetDlgItem(IDC_CONTMP_SAVE)->GetSafeHwnd());
  ASSERT_TRUE(WaitIdle(page)) << "the camera acknowledged";
  // The limit is written back to the field as well as into the body, so what the page shows agrees
  // with what was sent.
  EXPECT_EQ(Int(page, IDC_EDIT_BBTEMP), 1000);
  EXPECT_EQ(m_camera->ConfigBlock(2120),
            "<ConstantTemperature Temperature=\"1000\" Left=\"300\" Top=\"200\" "
            "Right=\"100\" Bottom=\"50\" Enable=\"1\" />");

  ui::testing::Click(page->GetDlgItem(IDC_CONTMP_POS_SEL)->GetSafeHwnd());
  EXPECT_EQ(page->DrawingState(), 1) << "Select arms the next rectangle";
  SaveGallery(page, "blackbody");
}

TEST_F(ConfigPagesTest, EachPageSavesOnlyWithTheRightsOfItsTab) {
  auto* blackBody = MakePage<CAICFGConsTepmDlg>(IDD_AICFGCONSTEMP_DLG);
  auto* position = MakePage<CAICfgFixPosDlg>(IDD_AICFGFIXPOS_DLG);
  m_camera->SetConfigBlock(2120, "<ConstantTemperature Temperature=\"350\" />");
  m_camera->SetConfigBlock(2100, "<TemptureFixPos FaceSize=\"100\" />");
  // Both pages read their block before any right is narrowed, so the cases below concern saving
  // alone.
  blackBody->SelectDevice(m_device, false);
  position->SelectDevice(m_device, false);
  ASSERT_TRUE(WaitIdle(blackBody));
  ASSERT_TRUE(WaitIdle(position));
  struct Case {
    CHttpRecordTBaseDialog* page;
    int save;
    int setCommand;
    const char* right;  // a right of the page's tab
    const char* other;  // a device right of another tab
  } cases[] = {
      {blackBody, IDC_CONTMP_SAVE, 2121, "devlistface", "modifydevice"},  // the black body goes with the face rights
      {position, IDC_FIXPOS_SAVE, 2101, "modifydevice", "devlistface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right);
    // A grant has to replace the rights before it: the second case starts with "modifydevice"
    // still held from its own row's opposite, and expects the position page to be refused with
    // "devlistface" alone.
    telvane::test::GrantModuleRights("device", {c.other});
    const size_t before = Requests(c.setCommand);
    std::wstring text;
    // The answer must be set up before the click, because the message box opens inside the click
    // and would otherwise wait for a user. The string receives the text of the box.
    ui::testing::AnswerNextMessageBox(IDOK, &text);
    ui::testing::Click(c.page->GetDlgItem(c.save)->GetSafeHwnd());
    EXPECT_EQ(text, L"没有执行此操作的权限,请联系管理员!");
    EXPECT_FALSE(Busy(c.page));
    EXPECT_EQ(Requests(c.setCommand), before) << "nothing sent";
    telvane::test::GrantModuleRights("device", {c.right});
    ui::testing::Click(c.page->GetDlgItem(c.save)->GetSafeHwnd());
    // Exactly one more request than before the refused click, so this count would also show a
    // request that the refusal had let through late.
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return Requests(c.setCommand) == before + 1; }, 5000 * TimeScale()))
        << "sent";
    EXPECT_TRUE(WaitIdle(c.page));
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Position page.

TEST_F(ConfigPagesTest, PositionReplyIsHeldToItsRanges) {
  auto* page = MakePage<CAICfgFixPosDlg>(IDD_AICFGFIXPOS_DLG);
  m_camera->SetConfigBlock(2100,
                           "<TemptureFixPos Left=\"-3\" Top=\"20\" Right=\"4000\" Bottom=\"900\" FaceSize=\"10\" />");
  page->SelectDevice(m_device, false);
  ASSERT_TRUE(WaitIdle(page));
  // Left -3 is raised to 0, Right 4000 lowered to 2048 and FaceSize 10 raised to 48, while Top 20
  // and Bottom 900 are in range and pass unchanged into the box.
  EXPECT_EQ(Int(page, IDC_EDIT_FPLEFT), 0);
  EXPECT_EQ(Int(page, IDC_EDIT_FPRIGHT), 2048);
  EXPECT_EQ(Int(page, IDC_EDIT_FPFACESIZE), 48);
  EXPECT_EQ(Int(page, IDC_EDIT_FPDISTANCE), 50) << "a missing distance is its minimum";
  EXPECT_EQ(Corners(page->BoxShown()), (std::array<int, 4>{0, 20, 2048, 900}));
  EXPECT_EQ(page->MainPane()->Player()->m_nStreamType, 0);
  EXPECT_EQ(page->SubPane()->Player()->m_nStreamType, 1);
  // Selecting a device also starts the thread that draws the composite from both previews.
  EXPECT_EQ(page->BlendThread().IsRunning(), 1);
}

TEST_F(ConfigPagesTest, PositionCornersArePickedAndNudged) {
  auto* page = MakePage<CAICfgFixPosDlg>(IDD_AICFGFIXPOS_DLG);
  m_camera->SetConfigBlock(2100,
                           "<TemptureFixPos Left=\"3\" Top=\"10\" Right=\"600\" Bottom=\"400\" FaceSize=\"120\" "
                           "Distance=\"300\" />");
  page->SelectDevice(m_device, false);
  ASSERT_TRUE(WaitIdle(page));
  CVideoDlg* pane = page->MainPane();
  ASSERT_TRUE(WaitVideo(pane));
  const HWND video = pane->Player()->GetSafeHwnd();
  auto inVideo = [&](int x, int y) {
    POINT p = ClientOfVideo(pane, x, y);
    pane->ClientToScreen(&p);
    ::ScreenToClient(video, &p);
    return p;
  };

  ui::testing::Click(video, inVideo(50, 50));
  EXPECT_EQ(Int(page, IDC_EDIT_FPLEFT), 3) << "no corner pending: a click changes nothing";
  ui::testing::Click(page->GetDlgItem(IDC_FIXPOS_LEFTTOP_SEL)->GetSafeHwnd());
  // PendingCorner() is 1 for the top-left corner, 2 for the bottom-right and 0 for none. A click
  // on the video uses it up, whereas a nudge leaves it set.
  EXPECT_EQ(page->PendingCorner(), 1);
  ui::testing::Click(video, inVideo(256, 240));  // a pixel the pane's scale reaches exactly
  EXPECT_EQ(Int(page, IDC_EDIT_FPLEFT), 256);
  EXPECT_EQ(Int(page, IDC_EDIT_FPTOP), 240);
  EXPECT_EQ(Corners(page->BoxShown()), (std::array<int, 4>{256, 240, 600, 400})) << "the box moves";
  EXPECT_EQ(page->PendingCorner(), 0);
  ui::testing::Click(video, inVideo(10, 10));
  EXPECT_EQ(Int(page, IDC_EDIT_FPLEFT), 256) << "a second click does nothing";

  // Three presses of "+" on the pending bottom-right corner: Right grows by 15 and the block goes out three times.
  const size_t before = Requests(2101);
  ui::testing::Click(page->GetDlgItem(IDC_FIXPOS_RIGHTBOTTOM_SEL)->GetSafeHwnd());
  // No wait between the presses: each must send its block even while an earlier one is unanswered.
  // The step is 5, so Right goes 600, 605, 610, 615.
  for (int i = 0; i < 3; ++i) ui::testing::Click(page->GetDlgItem(IDC_FIXPOS_RIGHT)->GetSafeHwnd());
  EXPECT_EQ(Int(page, IDC_EDIT_FPRIGHT), 615);
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return Requests(2101) == before + 3; }, 5000 * TimeScale()))
      << Requests(2101) - before << " set requests";
  // The camera holds the last block only after the replies are in, so the comparison waits for the
  // page to become idle.
  ASSERT_TRUE(WaitIdle(page));
  EXPECT_EQ(m_camera->ConfigBlock(2100),
            "<TemptureFixPos Left=\"256\" Top=\"240\" Right=\"615\" Bottom=\"400\" "
            "FaceSize=\"120\" Distance=\"300\" />");
  EXPECT_EQ(page->PendingCorner(), 2) << "the corner stays pending for more nudges";

  // "-" on the left edge never goes below 0.
  page->SetDlgItemInt(IDC_EDIT_FPLEFT, 3, TRUE);
  ui::testing::Click(page->GetDlgItem(IDC_FIXPOS_LEFTTOP_SEL)->GetSafeHwnd());
  // One step of 5 from 3 would give -2, which is held at 0. The saved rectangle keeps the other
  // three edges from before.
  ui::testing::Click(page->GetDlgItem(IDC_FIXPOS_LEFT)->GetSafeHwnd());
  EXPECT_EQ(Int(page, IDC_EDIT_FPLEFT), 0);
  ASSERT_TRUE(WaitIdle(page));
  EXPECT_EQ(Corners(page->BoxShown()), (std::array<int, 4>{0, 240, 615, 400}));
}

// A player stand-in: frames of one luma and chroma value, a first answer "too small" when asked.
struct FakePlayer {
  int width;
  int height;
  uint8_t y;
  uint8_t u;
  uint8_t v;
  bool tooSmallFirst = false;
  // Counts the captures, including those refused for size, so that a refusal can be limited to the
  // first.
  int calls = 0;
};

LONG FakeCapture(void* player, BYTE* area, LONG* size, LONG* width, LONG* height, LONG* stride) {
  auto* p = static_cast<FakePlayer*>(player);
  ++p->calls;
  // Planar 4:2:0 takes one luma byte per pixel and two chroma planes of a quarter each, so 4096 x
  // 2160 needs 13271040 bytes.
  const LONG needed = p->width * p->height * 3 / 2;
  // A refusal reports the size needed through the same parameter that brought in the size offered,
  // and leaves the area untouched. The caller can then grow its area and ask again.
  if (*size < needed || (p->tooSmallFirst && p->calls == 1)) {
    *size = needed;
    return -119993;
  }
  // The planes follow each other without gaps. For 640 x 360, luma fills bytes 0 to 230399, u
  // starts at 230400 and v at 288000, ending at 345600. The stride equals the width, so rows have
  // no padding.
  std::memset(area, p->y, static_cast<size_t>(p->width) * p->height);
  std::memset(area + p->width * p->height, p->u, static_cast<size_t>(p->width) * p->height / 4);
  std::memset(area + p->width * p->height * 5 / 4, p->v, static_cast<size_t>(p->width) * p->height / 4);
  *size = needed;
  *width = p->width;
  *height = p->height;
  *stride = p->width;
  return needed;
}

TEST_F(ConfigPagesTest, CompositeGrowsItsAreaAndBlendsInsideTheRectangle) {
  auto* page = MakePage<CAICfgFixPosDlg>(IDD_AICFGFIXPOS_DLG);
  // No device is selected in this test; the composite is driven by hand with made-up frames, so
  // the pixel values can be worked out beforehand.
  HDC screen = ::GetDC(page->GetSafeHwnd());
  HDC target = ::CreateCompatibleDC(screen);
  CRect client;
  page->GetClientRect(&client);
  // Made from the window's DC and not the memory DC: a new memory DC holds a one-pixel monochrome
  // bitmap, and a bitmap compatible with that would have no colours.
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.Width(), client.Height());
  // The earlier bitmap is put back before the clean-up, since a bitmap still selected into a DC
  // cannot be deleted.
  HGDIOBJ old = ::SelectObject(target, bitmap);
  // A point of the composite that shows main-frame pixel (1024, 540).
  const POINT inside{client.Width() - 320 + 80, client.Height() - 240 + 60};

  // A 4096 x 2160 main frame does not fit the 4K area: the first pass grows it and draws nothing.
  FakePlayer main{4096, 2160, 128, 128, 128};
  // With both chroma values at 128 the frames are plain grey. Luma 128 becomes about 130 and luma
  // 235 about 254 after video-range conversion, which are the numbers used in the cases below.
  FakePlayer sub{640, 360, 235, 128, 128};
  EXPECT_FALSE(page->BlendPass(target, &FakeCapture, &main, &sub));
  ASSERT_NE(page->MainSource(), nullptr);
  // The frame's 13271040 bytes and 2048 spare. The loop below uses the same page, so its passes
  // find the area large enough and must succeed.
  EXPECT_GE(page->MainSource()->area.Capacity(), 13271040u + 2048u);

  struct Case {
    const wchar_t* left;
    const wchar_t* right;
    // The blended case works out as 130 + 124 * 160 / 255 = 207; the main picture alone stays at
    // 130, far outside the tolerance.
    int grey;  // at the composite's point
  } cases[] = {
      {L"0", L"2048", 130 + (254 - 130) * 160 / 255},  // the sub picture over it at alpha 160
      {L"2048", L"0", 130},                            // the wrong way round: the main picture alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "left " << c.left);
    page->SetDlgItemText(IDC_EDIT_FPLEFT, c.left);
    page->SetDlgItemText(IDC_EDIT_FPTOP, L"0");
    page->SetDlgItemText(IDC_EDIT_FPRIGHT, c.right);
    page->SetDlgItemText(IDC_EDIT_FPBOTTOM, L"1536");
    // BlendPass works from the rectangle the page has stored, so without this call the second case
    // would still blend with the first one's edges.
    page->CollectBody();  // takes the rectangle from the edits
    ASSERT_TRUE(page->BlendPass(target, &FakeCapture, &main, &sub));
    // The composite takes the bottom-right 320 x 240 of the page. The offsets 80 and 60 are a
    // quarter of that, hence pixel (1024, 540) of the main frame, well inside 0 to 2048 by 0 to
    // 1536.
    const COLORREF pixel = ::GetPixel(target, inside.x, inside.y);
    // A tolerance of 2 allows for rounding in the colour conversion and the blend.
    EXPECT_NEAR(GetRValue(pixel), c.grey, 2);
    EXPECT_NEAR(GetGValue(pixel), c.grey, 2);
  }
  ::SelectObject(target, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(target);
  ::ReleaseDC(page->GetSafeHwnd(), screen);
}

TEST_F(ConfigPagesTest, PositionPageGallery) {
  auto* page = MakePage<CAICfgFixPosDlg>(IDD_AICFGFIXPOS_DLG);
  m_camera->SetConfigBlock(2100,
                           "<TemptureFixPos Left=\"200\" Top=\"120\" Right=\"1000\" Bottom=\"600\" "
                           "FaceSize=\"160\" Distance=\"250\" />");
  page->SelectDevice(m_device, false);
  ASSERT_TRUE(WaitIdle(page));
  // Both previews must have pictures before the saved image means anything, because the composite
  // is made from the two together.
  ASSERT_TRUE(WaitVideo(page->MainPane()));
  ASSERT_TRUE(WaitVideo(page->SubPane()));
  ui::testing::PumpFor(300);  // a few composite passes
  // Selecting again stops the running blend thread before the previews change, then starts it anew.
  page->SelectDevice(m_device, true);
  ASSERT_TRUE(WaitIdle(page));
  EXPECT_EQ(page->BlendThread().IsRunning(), 1);
  ui::testing::PumpFor(300);
  SaveGallery(page, "position");
}

// ---------------------------------------------------------------------------------------------------------------
// Remote configuration sheet.

TEST_F(ConfigPagesTest, SheetMakesTheWindowForALoggedInDeviceAndRebuildsItOnResize) {
  auto* sheet = MakePage<CAIIPCConfigSheetDlg>(IDD_AIIPCCONFIGSHEET_DLG);
  EXPECT_TRUE(sheet->GetDlgItem(IDC_CONFIGSHEET_TIP)->IsWindowVisible()) << "the tip until a device is chosen";
  ASSERT_EQ(sheet->SelectDevice(m_device, false), 0);
  const LONG first = sheet->WindowId();
  ASSERT_GE(first, 1);
  EXPECT_NE(sheet->Manager().GetConfigWnd(first), nullptr);
  EXPECT_FALSE(sheet->GetDlgItem(IDC_CONFIGSHEET_TIP)->IsWindowVisible());
  EXPECT_EQ(sheet->LoginHandle(), m_handle);

  sheet->MoveWindow(0, 0, 900, 700, TRUE);
  // Lets the sheet act on its new size before the window id is read again.
  ui::testing::PumpFor(30);
  const LONG rebuilt = sheet->WindowId();
  // A larger id, together with the null lookup of the old one, shows that a new window was made
  // and the old one removed, not merely moved.
  EXPECT_GT(rebuilt, first) << "a resize makes the window anew";
  EXPECT_EQ(sheet->Manager().GetConfigWnd(first), nullptr);
  SaveGallery(sheet, "remote_sheet");

  // Only the id is set. No session exists for 99, so the selection fails after the previous
  // device's window has been given up.
  _DEVICE_INFO stranger;  // not in the device tree: no session
  stranger.id = 99;
  EXPECT_EQ(sheet->SelectDevice(&stranger, false), -1) << "a device without a session";
  EXPECT_EQ(sheet->WindowId(), -1);
  EXPECT_EQ(sheet->Manager().GetConfigWnd(rebuilt), nullptr) << "the previous device's window is gone";
  EXPECT_EQ(sheet->SystemControl(1007, 0, nullptr), 0) << "no login: nothing is sent";

  // The same device that was accepted above is now refused, so the right alone makes the
  // difference. The grant that follows shows the refusal leaves the sheet usable.
  telvane::test::GrantModuleRights("device", {"modifydevice"});
  EXPECT_EQ(sheet->SelectDevice(m_device, false), -1) << "the camera's configuration needs \"devicecfg\"";
  EXPECT_EQ(sheet->WindowId(), -1);
  telvane::test::GrantModuleRights("device", {"devicecfg"});
  EXPECT_EQ(sheet->SelectDevice(m_device, false), 0);
}

// Stream callback that keeps type and length in order of arrival. The user pointer must be a
// vector of pairs that outlives the subscription.
LONG CountPackets(LONG type, char*, LONG length, LONG, LONGLONG, void* user) {
  auto* seen = static_cast<std::vector<std::pair<LONG, LONG>>*>(user);
  seen->emplace_back(type, length);
  return 0;
}

TEST_F(ConfigPagesTest, SheetCarriesRequestsAndSharesTheDevicesStreams) {
  auto* sheet = MakePage<CAIIPCConfigSheetDlg>(IDD_AIIPCCONFIGSHEET_DLG);
  ASSERT_EQ(sheet->SelectDevice(m_device, false), 0);

  EXPECT_EQ(sheet->SystemControl(6003, 2, "x"), 0);
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return Requests(6003) == 1; }, 3000 * TimeScale()))
      << "a decoder command goes as an auxiliary string";
  EXPECT_EQ(sheet->UploadMediaFile(-1, "a.bin", "", -1), 0);

  std::vector<std::pair<LONG, LONG>> seen;
  // Refused before any subscription is made, so it does not disturb the counts checked below.
  EXPECT_EQ(CAIIPCConfigSheetDlg::StreamControl(12, &CountPackets, &seen, sheet), -2) << "no slot above 9";
  EXPECT_GT(CAIIPCConfigSheetDlg::StreamControl(1, &CountPackets, &seen, sheet), 0);
  std::shared_ptr<_DEVICE_HANDLE> session = m_devices->GetSession(7);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->SubscriberCount(1), 1u) << "channel 1 takes the shared sub stream";
  // More than three packets means that data keeps coming after the header, so the subscription is
  // live and not just answered with a kept header.
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return seen.size() > 3; }, 8000 * TimeScale()));
  EXPECT_EQ(seen.front().first, 2) << "the header first";
  // A null callback gives the channel back. The count is read right after, so the release happens
  // within the call.
  EXPECT_EQ(CAIIPCConfigSheetDlg::StreamControl(1, nullptr, nullptr, sheet), 0);
  EXPECT_EQ(session->SubscriberCount(1), 0u);

  // Left open on purpose: the selection below has to release the channel without a stop request of
  // its own.
  EXPECT_GT(CAIIPCConfigSheetDlg::StreamControl(0, &CountPackets, &seen, sheet), 0);
  EXPECT_EQ(session->SubscriberCount(0), 1u);
  _DEVICE_INFO stranger;
  stranger.id = 99;
  sheet->SelectDevice(&stranger, false);
  EXPECT_EQ(session->SubscriberCount(0), 0u) << "a new selection releases the channels";
}

// ---------------------------------------------------------------------------------------------------------------
// The device configuration tab.

TEST_F(ConfigPagesTest, TheConfigurationTabHandsClicksAndRepliesToItsCurrentPage) {
  // Written before the tab is made, since the tab builds its pages from these switches. The pages
  // come out in the order listed here, so position 1 is the black-body page and position 3 the
  // remote configuration page.
  telvane::test::WriteUiSwitches({"CDeviceCfgMainDlg/CAICfgFixPosDlg", "CDeviceCfgMainDlg/CAICFGConsTepmDlg",
                                  "CDeviceCfgMainDlg/CAICfgCompensateDlg", "CDeviceCfgMainDlg/CAIIPCConfigSheetDlg"});
  {
    // The tab lives in its own block and is not in m_pages, so it is destroyed here by hand,
    // before the switches are cleared and TearDown removes the host and the devices.
    CDeviceCfgMainDlg tab(&m_host, L"zh-cn");
    ASSERT_TRUE(tab.Create(IDD_MAINTAB_DLG, &m_host));
    tab.MoveWindow(0, 0, 1080, 880, FALSE);
    tab.ShowWindow(SW_SHOW);
    tab.InitLayout();
    ASSERT_EQ(tab.m_tab.m_nTabCount, 4);
    // Pages are looked up by constant here but selected by position below; the m_pCurrentPage
    // checks tie the two together. A page of another type would give null.
    auto* blackBody = dynamic_cast<CAICFGConsTepmDlg*>(tab.Page(kDevBlackBodyPage));
    auto* sheet = dynamic_cast<CAIIPCConfigSheetDlg*>(tab.Page(kDevRemoteCfgPage));
    ASSERT_NE(blackBody, nullptr);
    ASSERT_NE(sheet, nullptr);

    tab.SelectPage(3, 1);  // the remote configuration page
    ASSERT_EQ(tab.m_pCurrentPage, sheet);
    tab.SelectDevice(m_device, false);
    EXPECT_GE(sheet->WindowId(), 1) << "the click reached the page";

    tab.SelectPage(1, 1);  // the black-body page
    ASSERT_EQ(tab.m_pCurrentPage, blackBody);
    m_camera->SetConfigBlock(2120, "<ConstantTemperature Temperature=\"365\" />");
    tab.SelectDevice(m_device, false);
    // The reply goes through RouteReply and OfferConfigReply to the tab's current page. The page
    // was made by the tab and not by MakePage, so this covers the routing a user's click relies
    // on.
    EXPECT_TRUE(WaitIdle(blackBody)) << "its reply was routed to it";
    EXPECT_EQ(Int(blackBody, IDC_EDIT_BBTEMP), 365);
    tab.DestroyWindow();
  }
  // The switches are written outside the tab, so they are cleared to keep them from shaping the
  // pages of later tests.
  telvane::test::ClearUiSwitches();
}

}  // namespace
