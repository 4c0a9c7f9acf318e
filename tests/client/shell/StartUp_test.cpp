// The application object's start-up up to the main window: the "autologin" argument, a second copy activating
// the first, the settings and version checks that end the program before the main window (the pages' services
// installed once the settings are read), the ui.xml switches
// that decide which pages the main window creates, and the shipped ui.xml, which switches every built page on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/Globals.h"
#include "client/DataCache.h"
#include "client/devices/DeviceTabTable.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/UserLoginDlg.h"
#include "client/signin/SignInVisitorDlg.h"
#include "client/signin/SigninAddMeetingDlg.h"
#include "platform/ui/testing.h"
#include "platform/ui/window.h"
#include "tests/client/shell/ShellFixture.h"
#include "tests/support/EventLog.h"
#include "tests/support/ProgramEnv.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

const char* const kSettings =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<CONFIG><DBCFG><DbHost>127.0.0.1</DbHost></DBCFG></CONFIG>\n";

TEST(StartUpTest, AutoLoginArgument) {
  struct Case {
    std::vector<std::string> arguments;
    bool expected;
  } cases[] = {
      {{"autologin"}, true}, {{"--x", "autologin"}, true}, {{"AutoLogin"}, false}, {{"autologin2"}, false}, {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? std::string("none") : c.arguments.back());
    EXPECT_EQ(CRanvikClientApp::HasAutoLoginArgument(c.arguments), c.expected);
  }
}

// InitInstance in a program folder of its own; this test program carries no version block.
class InitInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    theApp.m_strProgramDir = m_folder.ProgramDir();
    g_strApiHost.clear();
  }
  void TearDown() override {
    theApp.m_strProgramDir.Empty();
    g_strLanguage = L"zh-cn";
    CLang::LoadLangXml((std::string(TELVANE_TEST_SKIN_DIR) + "/lang.xml").c_str());
  }
  std::string Path(const char* name) const { return m_folder.path() + "/" + name; }
  shelltest::TempFolder m_folder;
};

// A missing or broken Skin/lang.xml leaves the program's built-in language table answering (and is logged), so
// the chosen language still shows.
TEST_F(InitInstanceTest, ProgramEndsBeforeTheMainWindowWithoutSettingsOrVersion) {
  enum LangFile { kCopied, kMissing, kBroken };
  struct Case {
    const char* name;
    bool settings;
    LangFile langFile;
    const wchar_t* message;
  } cases[] = {
      // In the built-in text even with an English language table: the table may be what is missing.
      {"settings unreadable", false, kCopied, L"获取系统配置文件失败"},
      {"program file without version", true, kCopied, L"Failed to read the program version"},
      {"lang.xml missing: the built-in table", true, kMissing, L"Failed to read the program version"},
      {"lang.xml broken: the built-in table", true, kBroken, L"Failed to read the program version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(Path("Skin"));
    fs::remove(Path("Skin/lang.xml"));
    if (c.langFile == kCopied) {
      fs::copy_file(std::string(TELVANE_TEST_SKIN_DIR) + "/lang.xml", Path("Skin/lang.xml"));
    } else if (c.langFile == kBroken) {
      WriteFile(Path("Skin/lang.xml"), "<?xml version=\"1.0\"?><Lang><Resources><en-us><oops></Lang>");
    }
    // As at a start, no table of the earlier case answers: a bare one without languages stands in.
    WriteFile(Path("bare.xml"), "<?xml version=\"1.0\"?><Lang><Resources><CCFGShowDlg_dlgtitleinfo/></Resources></Lang>");
    ASSERT_EQ(CLang::LoadLangXml(Path("bare.xml").c_str()), kLangXmlLoaded);
    const int logged = telvane::test::EventLogLinesWith("lang.xml unusable", Path("Skin/lang.xml"));
    WriteFile(Path("Skin/language.txt"), "en-us");
    WriteFile(Path("hosturl.txt"), "http://10.1.2.3/api\r\n");
    if (c.settings) WriteFile(Path("config/setting.xml"), kSettings);
    CSignInVisitorDlg::Sender() = nullptr;
    CSigninAddMeetingDlg::Picker() = nullptr;
    std::wstring text;
    std::wstring caption;
    ui::testing::AnswerNextMessageBox(IDOK, &text, &caption);
    EXPECT_FALSE(theApp.InitInstance());
    // Past the settings, the pages' services are installed whichever pages are made later.
    EXPECT_EQ(static_cast<bool>(CSignInVisitorDlg::Sender()), c.settings);
    EXPECT_EQ(static_cast<bool>(CSigninAddMeetingDlg::Picker()), c.settings);
    EXPECT_EQ(text, c.message);
    EXPECT_EQ(caption, L"Telvane");
    EXPECT_EQ(telvane::test::EventLogLinesWith("lang.xml unusable", Path("Skin/lang.xml")) - logged,
              c.langFile == kCopied ? 0 : 1);
    EXPECT_EQ(ui::testing::PendingAnswers(), 0);
    EXPECT_EQ(g_pDataCache, nullptr) << "nothing of the main window was built";
    EXPECT_EQ(g_pLoginDlg, nullptr);
    EXPECT_EQ(g_strApiHost, "http://10.1.2.3/api\r\n") << "hosturl.txt is taken as it stands";
    EXPECT_TRUE(fs::is_directory(Path("RecvFile/Backup")));
    EXPECT_TRUE(fs::is_directory(Path("RecvFile/UserFace")));
  }
}

TEST_F(InitInstanceTest, SecondCopyActivatesTheRunningMainWindowAndEnds) {
  CDialog running(IDD_RANVIKCLIENT_DIALOG);
  ASSERT_TRUE(running.Create(IDD_RANVIKCLIENT_DIALOG, nullptr));
  running.SetWindowText(L"Telvane");
  running.ShowWindow(SW_SHOW);
  CDialog other(IDD_ABOUTBOX);
  ASSERT_TRUE(other.Create(IDD_ABOUTBOX, nullptr));
  other.SetWindowText(L"Other");
  other.ShowWindow(SW_SHOW);
  other.SetForegroundWindow();
  ASSERT_NE(GetForegroundWindow(), running.GetSafeHwnd());

  WriteFile(Path("config/setting.xml"), kSettings);
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_EQ(ui::testing::PendingAnswers(), 0) << "no message";
  EXPECT_EQ(GetForegroundWindow(), running.GetSafeHwnd());
  other.DestroyWindow();
  running.DestroyWindow();
}

// A second start of the same program folder, while another process runs from it (a copy the watchdog restarted,
// or one still at its login), is refused with its message and starts nothing; the operator's start shows the
// message, the watchdog's ("autologin") only logs it.
TEST_F(InitInstanceTest, ASecondStartOfTheSameProgramFolderIsRefusedWithItsMessage) {
  WriteFile(Path("config/setting.xml"), kSettings);
  const std::string lock = Path("Telvane.lock");
  pid_t holder = 0;
  // The holder is the lock's own process (no child of flock), so killing it frees the folder at once.
  char* const argv[] = {const_cast<char*>("flock"), const_cast<char*>("--no-fork"), const_cast<char*>(lock.c_str()),
                        const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
  ASSERT_EQ(posix_spawnp(&holder, "flock", nullptr, nullptr, argv, environ), 0);
  // The other process holds the folder once a try of our own is refused.
  ASSERT_TRUE(ui::testing::PumpUntil(
      [&] {
        const int fd = open(lock.c_str(), O_RDONLY);
        const bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0) close(fd);
        return held;
      },
      5000));
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    bool message;
  } cases[] = {{"the operator's start", {}, true}, {"the watchdog's start", {"autologin"}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int logged = telvane::test::EventLogLinesWith("already runs from this folder");
    std::vector<char*> args{const_cast<char*>("Telvane")};
    for (const std::string& a : c.arguments) args.push_back(const_cast<char*>(a.c_str()));
    theApp.SetArguments(static_cast<int>(args.size()), args.data());
    std::wstring text;
    if (c.message) ui::testing::AnswerNextMessageBox(IDOK, &text);
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(ui::testing::PendingAnswers(), 0);
    if (c.message) {
      EXPECT_EQ(text, L"本程序已在运行（同一程序目录），不再启动第二个。");
    }
    EXPECT_EQ(g_pLoginDlg, nullptr) << "nothing of the program was started";
    EXPECT_EQ(telvane::test::EventLogLinesWith("already runs from this folder") - logged, 1);
  }
  theApp.SetArguments(0, nullptr);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

// Pages: which page objects CreatePages asks for under each set of ui.xml switches.
class PageDlg : public CRanvikClientDlg {
 public:
  PageDlg() : CRanvikClientDlg(L"zh-cn"), m_sdk(&m_calls) { m_pSdk = &m_sdk; }
  std::vector<MainPage> created;

 protected:
  CDialog* CreatePageObject(MainPage page) override {
    created.push_back(page);
    return new CDialog();
  }

 private:
  std::vector<std::string> m_calls;
  shelltest::RecordingSdk m_sdk;
};

TEST(CreatePagesTest, UiSwitchesDecideThePagesCreated) {
  using P = MainPage;
  struct Case {
    const char* name;
    std::vector<const char*> switches;
    std::vector<MainPage> expected;
  } cases[] = {
      {"no switch", {}, {P::Tab, P::LeftView, P::AI}},
      {"sign-in without AI", {"CSignInMainDlg"}, {P::Tab, P::LeftView, P::AI, P::SignIn}},
      {"attendance, live view and playback",
       {"CAttendMainDlg", "CVideoManagerDlg", "CPlayBackMngDlg"},
       {P::Attend, P::Tab, P::LeftView, P::VideoManager, P::PlayBack, P::AI}},
      {"every page",
       {"CAttendMainDlg", "CSystemMainCfgDlg", "CAlarmRecordListDlg", "CVideoManagerDlg", "CTemperatureFilterDlg",
        "CUserMainDlg", "CDeviceMainDlg", "CPlayBackMngDlg", "CDeviceCfgMainDlg", "CSignInMainDlg"},
       {P::Attend, P::Tab, P::LeftView, P::SystemCfg, P::AlarmList, P::VideoManager, P::Temperature, P::User,
        P::DeviceMain, P::PlayBack, P::DeviceCfgMain, P::AI, P::SignIn}},
      {"a switch of another window does not count", {"CAttendMainDlgX"}, {P::Tab, P::LeftView, P::AI}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> switches;
    for (const char* name : c.switches) switches.push_back(std::string("CRanvikClientDlg/") + name);
    telvane::test::WriteUiSwitches(switches);
    PageDlg dlg;
    ASSERT_EQ(dlg.CreatePages(), 0);
    EXPECT_EQ(dlg.created, c.expected);
    dlg.created.clear();
    ASSERT_EQ(dlg.CreatePages(), 0);
    EXPECT_TRUE(dlg.created.empty()) << "existing pages are not made again";
  }
  telvane::test::ClearUiSwitches();
}

// The shipped "ui.xml" switches on every page the main window can make and every sub-page of its tabs, so that
// a new user reaches them all. The main window's own temperature page is the exception: it stands in for the
// live view where that is switched off, and beside the live view it would be made and fed but never shown.
TEST(CreatePagesTest, TheShippedUiXmlSwitchesOnEveryPageTheProgramBuilds) {
  theApp.m_uiConfig.Load(CString(TELVANE_TEST_SKIN_DIR) + L"/ui.xml");
  PageDlg dlg;
  ASSERT_EQ(dlg.CreatePages(), 0);
  const std::set<MainPage> made(dlg.created.begin(), dlg.created.end());
  for (int i = 0; i < static_cast<int>(MainPage::Count); ++i) {
    const auto page = static_cast<MainPage>(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(made.count(page), page == MainPage::Temperature ? 0u : 1u);
  }
  const UiConfigDoc& ui = theApp.m_uiConfig;
  for (const DeviceTabRow& row : DeviceMainTabs()) EXPECT_NE(ui.IsEnabled("CDeviceMainDlg", row.className), 0) << row.className;
  for (const DeviceTabRow& row : DeviceCfgTabs()) EXPECT_NE(ui.IsEnabled("CDeviceCfgMainDlg", row.className), 0) << row.className;
  const std::pair<const char*, const char*> switches[] = {
      {"CAIMainDlg", "CAIFaceMainDlg"},         {"CAIMainDlg", "CAIPVFMainDlg"},
      {"CAIMainDlg", "CAIHtmlPVFDlg"},          {"CAIMainDlg", "CTemperatureFilterDlg"},
      {"CAttendMainDlg", "CAttendDepartDlg"},   {"CAttendMainDlg", "CAttendUserDlg"},
      {"CAttendMainDlg", "CAttendRuleDlg"},     {"CAttendMainDlg", "CAttendRecordDlg"},
      {"CAttendMainDlg", "CAttendAbsentDlg"},   {"CAttendMainDlg", "CAttendReportDlg"},
      {"CSignInMainDlg", "CSignInRoomDlg"},     {"CSignInMainDlg", "CSigninMeetigDlg"},
      {"CSignInMainDlg", "CSignInVisitorDlg"},  {"CUserMainDlg", "COrganMngDlg"},
      {"CUserMainDlg", "CUserDlg"},             {"CUserMainDlg", "CRoleManagerDlg"},
      {"CSystemMainCfgDlg", "CSystemBaseCfgDlg"}, {"CSystemMainCfgDlg", "CPellanVisionToolsDlg"},
      {"CSystemMainCfgDlg", "CUserLogDlg"},     {"CSystemMainCfgDlg", "CSystemBackupDlg"},
      {"CRanvikClientDlg", "CPTZDlg"},          {"CUserLoginDlg", "UI_LANGUAGE_CHANGE_LIST"},
  };
  for (const auto& [main, sub] : switches) EXPECT_NE(ui.IsEnabled(main, sub), 0) << main << " " << sub;
  telvane::test::ClearUiSwitches();
}

}  // namespace
