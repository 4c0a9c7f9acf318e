// The temperature configuration pages against simulated cameras: the compensation page reads the camera's
// block on selection (clamped into its ranges, any root element name), writes exactly the body the camera
// stores (attribute order, quoting, clamped and rewritten edits, a switch without selection sent as -1),
// ignores replies of another login handle or with a status until its time-out (fired by hand) leaves the
// fields as they were, and refuses to save without the rights of its tab.
#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <string>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/DataCache.h"
#include "client/devices/pages/AICfgCompensateDlg.h"
#include "client/devices/ConfigReplyRouter.h"
#include "client/devices/DevDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/support/ProgramEnv.h"

namespace {

using camsdk::test::SdkTest;

// Hands each reply of the SDK on to the router, through which it can reach the page. The user
// pointer is ignored, so the fixture passed at registration is not used here.
LONG RouteReply(LONGLONG handle, DWORD value, char* data, LONG, void*) {
  OfferConfigReply(handle, value, data);
  return 0;
}

// Runs the page against one simulated camera, stored as device 7 and logged in before the page
// exists. Block 2110 of that camera is what the page reads and writes.
class TempPagesTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    telvane::test::UseTestSkin();
    // Registered before the login and before the page sends its first request, so that replies
    // have a way to the page from the start.
    IP_NET_DVR_SetAUXResponseCallBack(&RouteReply, this);
    // Rights are shared by the whole program. They are reset here and again in TearDown, so a test
    // that narrows them does not affect the next one.
    telvane::test::ResetRights();
    telvane::test::NewSiteCache(L"Site");
    theApp.m_nVirtualRootOrganId = 1;
    m_camera = AddCamera();
    g_pDataCache->addDevice(telvane::test::SimCameraRecord(7, L"Door", m_camera->port()));
    g_pDataCache->getDeviceById(L"7", m_device);
    m_devices = std::make_unique<CDevDlg>();
    m_devices->CDeviceRegistry::RefreshDeviceTree(nullptr);
    m_devices->LoginAllDevice();
    // The handle is there as soon as the login has been started; the login itself is complete only
    // with the event awaited below. The page must not ask the camera before that.
    m_handle = m_devices->GetLoginHandle(7);
    ASSERT_NE(m_handle, 0);
    ASSERT_TRUE(rec_.WaitEvent(m_handle, IPC_EVENT_LOGIN_OK));
    m_host.Create(IDD_FULLSCREEN_DLG, nullptr);
    m_host.MoveWindow(0, 0, 1100, 700, FALSE);
    m_page = std::make_unique<CAICfgCompensateDlg>(&m_host, L"zh-cn");
    ASSERT_TRUE(m_page->Create(IDD_AICFGCOMPENSATE_DLG, &m_host));
    m_page->ShowWindow(SW_SHOW);
    m_page->InitLayout();  // the tab's current page: it takes replies
  }
  // Takes things down against the order of SetUp: the page before the host window that is its
  // parent, and the devices before the cache they were filled from.
  void TearDown() override {
    if (m_page != nullptr) m_page->DestroyWindow();
    m_page.reset();
    m_host.DestroyWindow();
    m_devices.reset();
    delete g_pDataCache;
    // The global is cleared after the delete so that no stale pointer remains for code that runs
    // later.
    g_pDataCache = nullptr;
    telvane::test::ResetRights();
    SdkTest::TearDown();
  }

  // The page's waiting animation has a window only while a request is running, so its presence
  // tells whether the page is busy.
  bool Busy() { return ::IsWindow(m_page->m_gifPic.GetSafeHwnd()) != FALSE; }
  bool WaitIdle() { return ui::testing::PumpUntil([this] { return !Busy(); }, 5000 * camsdk::test::TimeScale()); }
  // Read as signed, since the fields go down to -500. Text that is not a number also comes back as
  // 0.
  int Int(int id) { return static_cast<int>(m_page->GetDlgItemInt(id, nullptr, TRUE)); }
  // A combo box with nothing selected answers -1, which is also the value the page sends for it.
  int Selected(int id) { return static_cast<int>(m_page->SendDlgItemMessage(id, CB_GETCURSEL)); }
  // Selects the camera with this block stored and waits for the page to show it.
  void SelectWith(const std::string& block) {
    m_camera->SetConfigBlock(2110, block);
    m_page->SelectDevice(m_device, false);
    // Checked before messages are pumped: it proves that the selection started a request, so the
    // wait that follows cannot succeed merely because nothing happened.
    EXPECT_TRUE(Busy());
    EXPECT_TRUE(WaitIdle());
  }
  void Save() {
    ui::testing::Click(m_page->GetDlgItem(IDC_COMPENSATE_SAVE)->GetSafeHwnd());
    EXPECT_TRUE(WaitIdle()) << "the camera acknowledged";
  }

  camsim::Camera* m_camera = nullptr;
  _DEVICE_INFO* m_device = nullptr;
  LONGLONG m_handle = 0;
  std::unique_ptr<CDevDlg> m_devices;
  CDialog m_host{IDD_FULLSCREEN_DLG};
  std::unique_ptr<CAICfgCompensateDlg> m_page;
};

TEST_F(TempPagesTest, CompensationBlockIsReadIntoItsRanges) {
  // The first block shows the bounds: 1200 becomes 1000 and -700 becomes -500. A missing attribute
  // shows as 0, while a switch value outside the list, such as 3, leaves the combo without a
  // selection, -1. 4294967297 is 2^32 + 1 and would pass for a valid 1 if it were cut to 32 bits.
  struct Case {
    const char* block;
    int temperature, correction, distance, environment;
  } cases[] = {
      {"<AICompensate Temperature=\"1200\" DisEnable=\"1\" EnvEnable=\"0\" CorrectionTemper=\"-700\" />", 1000, -500,
       1, 0},
      {"<Other Temperature=\" -20x\" EnvEnable=\"1\" />", -20, 0, 0, 1},
      {"<AICompensate DisEnable=\"3\" />", 0, 0, -1, 0},
      // Past 32 bits: held to the range, not wrapped round into it (500 and 500 once wrapped).
      {"<AICompensate Temperature=\"4294967796\" DisEnable=\"4294967297\" EnvEnable=\"1\" "
       "CorrectionTemper=\"-4294966796\" />",
       1000, -500, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    SelectWith(c.block);
    EXPECT_EQ(Int(IDC_EDIT_ENVTEMP), c.temperature);
    EXPECT_EQ(Int(IDC_EDIT_CORRECTTEMP), c.correction);
    EXPECT_EQ(Selected(IDC_CMB_DISENABLE), c.distance);
    EXPECT_EQ(Selected(IDC_CMB_ENVENABLE), c.environment);
  }
}

TEST_F(TempPagesTest, CompensationSaveSendsTheExactBody) {
  // The switch value 3 selects nothing in the combo, which is why each body below carries
  // DisEnable -1. The environment switch stays at 1.
  SelectWith("<AICompensate Temperature=\"0\" DisEnable=\"3\" EnvEnable=\"1\" CorrectionTemper=\"0\" />");
  // The inputs are typed text and the body is what the camera must hold afterwards. Temperature is
  // kept within -500 to 1000 and correction within -500 to 500, and text without a number is sent
  // as 0.
  struct Case {
    const wchar_t* temperature;
    const wchar_t* correction;
    int shownTemperature;
    std::string body;
  } cases[] = {
      {L"abc", L"12", 0, "<AICompensate Temperature=\"0\" DisEnable=\"-1\" EnvEnable=\"1\" CorrectionTemper=\"12\" />"},
      {L"5000", L"-900", 1000,
       "<AICompensate Temperature=\"1000\" DisEnable=\"-1\" EnvEnable=\"1\" CorrectionTemper=\"-500\" />"},
      // Past 32 bits: the nearer bound is sent (500 and -500 once wrapped).
      {L"-4294966796", L"4294966796", -500,
       "<AICompensate Temperature=\"-500\" DisEnable=\"-1\" EnvEnable=\"1\" CorrectionTemper=\"500\" />"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    m_page->SetDlgItemText(IDC_EDIT_ENVTEMP, c.temperature);
    m_page->SetDlgItemText(IDC_EDIT_CORRECTTEMP, c.correction);
    Save();
    EXPECT_EQ(Int(IDC_EDIT_ENVTEMP), c.shownTemperature) << "the edit shows what was sent";
    EXPECT_EQ(m_camera->ConfigBlock(2110), c.body);
  }
}

TEST_F(TempPagesTest, OnlyTheSelectedCamerasExactReplyIsTaken) {
  SelectWith("<AICompensate Temperature=\"25\" DisEnable=\"0\" EnvEnable=\"1\" CorrectionTemper=\"3\" />");
  // Makes the page busy without sending a request, so no genuine reply can arrive and end the wait
  // in place of the three false ones.
  m_page->StartJob(60, 350, 600);  // busy, as after a request
  const char* other = "<AICompensate Temperature=\"99\" CorrectionTemper=\"9\" />";
  // Each of these replies is wrong in one respect: the first has another handle, the second a
  // status in the top byte, the third another command.
  m_page->OnConfigReply(m_handle + 1, 2110, other);
  m_page->OnConfigReply(m_handle, 2110u | (1u << 24), other);
  m_page->OnConfigReply(m_handle, 2112, other);
  // Gives a reply that was wrongly accepted time to take effect before the fields are checked.
  ui::testing::PumpFor(50);
  EXPECT_TRUE(Busy()) << "none of them ends the request";
  EXPECT_EQ(Int(IDC_EDIT_ENVTEMP), 25);
  // Sending the timer message directly ends the job at once, so the test does not have to wait a
  // minute.
  m_page->SendMessage(WM_TIMER, kJobTimeoutTimerId);  // the 60 s time-out
  EXPECT_FALSE(Busy());
  EXPECT_EQ(Int(IDC_EDIT_ENVTEMP), 25) << "the time-out keeps the fields";
  EXPECT_EQ(Int(IDC_EDIT_CORRECTTEMP), 3);
}

TEST_F(TempPagesTest, SavingNeedsTheRightsOfTheTab) {
  SelectWith("<AICompensate Temperature=\"25\" DisEnable=\"0\" EnvEnable=\"1\" CorrectionTemper=\"3\" />");
  // Narrowed only after the block has been read. The two rights granted are not enough for saving
  // on this tab.
  telvane::test::GrantRights({"device", "device_devicecfg"});
  m_page->SetDlgItemText(IDC_EDIT_ENVTEMP, L"30");
  std::wstring text;
  // The answer has to be prepared before the click, because the message box is modal and would
  // hold the click up until someone answered it.
  ui::testing::AnswerNextMessageBox(IDOK, &text);
  ui::testing::Click(m_page->GetDlgItem(IDC_COMPENSATE_SAVE)->GetSafeHwnd());
  EXPECT_EQ(text, L"没有执行此操作的权限,请联系管理员!");
  // Not being busy shows that the refusal came before a request was started.
  EXPECT_FALSE(Busy());
  EXPECT_EQ(m_camera->ConfigBlock(2110).find("Temperature=\"30\""), std::string::npos) << "nothing sent";
}

TEST_F(TempPagesTest, Gallery) {
  SelectWith("<AICompensate Temperature=\"250\" DisEnable=\"1\" EnvEnable=\"1\" CorrectionTemper=\"-15\" />");
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    m_page->SetLanguage(lang);
    // Repaints the page and its child windows at once, so the picture does not show text left over
    // from the previous language.
    m_page->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(50);
    // Creates the folder with its parents if needed, since saving a picture into a missing folder
    // would fail.
    QDir().mkpath(TELVANE_GALLERY_DIR);
    const std::string path = std::string(TELVANE_GALLERY_DIR) + "/devices_compensation_" +
                             (std::wstring(lang) == L"en-us" ? "en-us" : "zh-cn") + ".png";
    EXPECT_TRUE(ui::testing::SaveWindowPng(m_page->GetSafeHwnd(), path)) << path;
  }
}

}  // namespace
