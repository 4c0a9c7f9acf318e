// The main window's camera SDK start and its shutdown order, from the recorded SDK calls: the start-up order
// with the decoder options, then UnInit (auto-reconnect call, callbacks detached, threads stopped, pages
// destroyed, SDK released, face detector freed), a second UnInit making no call, and a close before any page
// window exists.
#include <gtest/gtest.h>

#include "client/SystemSettings.h"
#include "platform/ui/testing.h"
#include "tests/client/shell/ShellFixture.h"

namespace {

// Runs the main window's start and UnInit with nothing real behind them and compares one list of
// text lines. The recorded SDK, the overridden stop and free steps and the page destructors all
// append to the same vector, so the order between these different parts is checked too. That
// vector belongs to the dialog, and the pages and the SDK hold only a pointer to it, so a page
// must be destroyed while the dialog's own members still exist.
class LoggedPage : public CDialog {
 public:
  explicit LoggedPage(std::vector<std::string>* log) : m_log(log) {}
  ~LoggedPage() override { m_log->push_back("page destroyed"); }

 private:
  std::vector<std::string>* m_log;
};

class ShutdownDlg : public CRanvikClientDlg {
 public:
  ShutdownDlg() : CRanvikClientDlg(L"zh-cn"), m_sdk(&calls) {
    m_pSdk = &m_sdk;
    // The recorder compares plain addresses, so the pointer is taken as the base class, the type
    // whose code registers itself; any other non-null address would be logged as "other".
    m_sdk.m_pUser = static_cast<CRanvikClientDlg*>(this);
  }
  // Declared before m_sdk, so it exists before the recorder that writes to it and outlives it.
  std::vector<std::string> calls;

 protected:
  void StopAlarmWriter() override { calls.push_back("alarm writer stopped"); }
  void FreeFaceDetector() override { calls.push_back("face detector freed"); }
  // Only two pages are made and the others stay null, which is why the shutdown list holds exactly
  // two "page destroyed" lines. Both read alike, so their order between themselves is not checked.
  CDialog* CreatePageObject(MainPage page) override {
    return page == MainPage::Tab || page == MainPage::LeftView ? new LoggedPage(&calls) : nullptr;
  }

 private:
  shelltest::RecordingSdk m_sdk;
};

// Each callback is cleared twice: first all three with the window still as user pointer, then all
// three with null.
const std::vector<std::string> kDetach = {
    "IP_NET_DVR_SetStatusEventCallBack none window",  "IP_NET_DVR_SetAUXResponseCallBack none window",
    "IP_NET_DVR_SetSearchStatusCallBack none window", "IP_NET_DVR_SetStatusEventCallBack none null",
    "IP_NET_DVR_SetAUXResponseCallBack none null",    "IP_NET_DVR_SetSearchStatusCallBack none null"};

TEST(ShutdownTest, UnInitRunsOnceInItsOrderAlsoBeforeAnyPageWindowExists) {
  ShutdownDlg dlg;
  ASSERT_EQ(dlg.CreatePages(), 0);  // page objects, no windows yet
  ASSERT_NE(dlg.m_pTabDlg, nullptr);
  ASSERT_EQ(dlg.m_pTabDlg->GetSafeHwnd(), nullptr);
  // Drops whatever the page creation logged, so the comparison starts at UnInit.
  dlg.calls.clear();

  dlg.UnInit();
  std::vector<std::string> expected = {"IP_NET_DVR_SetAutoReconnect 0 1"};
  expected.insert(expected.end(), kDetach.begin(), kDetach.end());
  expected.insert(expected.end(), {"alarm writer stopped", "page destroyed", "page destroyed", "Player_Release",
                                   "IP_TPS_ReleaseAll", "IP_NET_DVR_Cleanup", "face detector freed"});
  EXPECT_EQ(dlg.calls, expected);
  EXPECT_EQ(dlg.m_pTabDlg, nullptr);
  EXPECT_EQ(dlg.m_pLeftViewDlg, nullptr);

  dlg.calls.clear();
  dlg.UnInit();
  EXPECT_TRUE(dlg.calls.empty()) << "no SDK call follows the release";
}

// With hardware decoding off, the count 4 and the size 921600 of the settings are ignored and 0
// and 19200000 are passed; with it on, both go through unchanged.
TEST(ShutdownTest, CameraSdkStartsInOrderWithTheDecoderOptionsOfTheSettings) {
  struct Case {
    const char* name;
    int hwEnable, hwMaxCnt, hwMinRes, dshow;
    const char* decoder;
    const char* directShow;
  } cases[] = {
      {"hardware decoding off", 0, 4, 921600, 1, "IP_TPS_EnableHWDecoder 0 19200000", "IP_TPS_EnableDirectShow 0 1"},
      {"hardware decoding on", 1, 4, 921600, 0, "IP_TPS_EnableHWDecoder 4 921600", "IP_TPS_EnableDirectShow 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These settings are shared by the whole process, so each case sets all four values, and does
    // so before the dialog is created and reads them.
    SystemSettings& settings = GetSystemSettings();
    settings.HwEnable = c.hwEnable;
    settings.HwMaxCnt = c.hwMaxCnt;
    settings.HwMinRes = c.hwMinRes;
    settings.DShow = c.dshow;
    ShutdownDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_RANVIKCLIENT_DIALOG, nullptr));
    dlg.KillTimer(kInitTimerId);  // the staged start-up is not part of this test
    const std::vector<std::string> expected = {"Player_Init",
                                               "IP_NET_DVR_Init",
                                               "IP_TPS_Init",
                                               c.decoder,
                                               c.directShow,
                                               "IP_NET_DVR_SetAutoReconnect 0 1",
                                               "IP_NET_DVR_SetStatusEventCallBack callback window",
                                               "IP_NET_DVR_SetAUXResponseCallBack callback window",
                                               "IP_NET_DVR_SetSearchStatusCallBack callback window"};
    EXPECT_EQ(dlg.calls, expected);
    EXPECT_NE(dlg.m_splash.GetSafeHwnd(), nullptr) << "the loading window shows during the start";
    CString title;
    dlg.GetWindowText(title);
    EXPECT_EQ(title, CString(L"Telvane"));
    dlg.DestroyWindow();
  }
}

}  // namespace
