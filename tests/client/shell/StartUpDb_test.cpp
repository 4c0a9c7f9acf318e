// The staged start-up against real servers, up to the login window: with the database down on "127.0.0.1"
// the start-up installs and starts the real launcher as the local database service and connects once the first
// start has filled the database, however long that takes (the first start's passwords reach the launcher alone) (its first administrator logs in, and a second start
// finds it up); "localhost" and "127.0.0.1 " never start it; No to
// the question ends it with -1, and a question nobody answers closes itself and the start tries again; a missing
// project row gives -2; a cancelled login -4; closing the loading window while the worker connects gives -100 and
// the shutdown waits for that connect.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <thread>

#include "core/PasswordDigest.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/StartSecrets.h"
#include "client/shell/UserLoginDlg.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/testing.h"
#include "platform/win/service.h"
#include "tests/client/shell/ShellFixture.h"
#include "tests/support/TestDb.h"
#include "tests/support/Wait.h"

namespace {

namespace fs = std::filesystem;

// A TCP port nobody listens on right now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t size = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

class StartDlg : public CRanvikClientDlg {
 public:
  StartDlg() : CRanvikClientDlg(L"zh-cn"), m_sdk(&m_calls) { m_pSdk = &m_sdk; }
  std::vector<std::wstring> progress;
  bool HasProgress(const wchar_t* text) const {
    return std::find(progress.begin(), progress.end(), std::wstring(text)) != progress.end();
  }

 protected:
  void SetProgress(const CString& text) override {
    if (!text.IsEmpty()) progress.emplace_back(text.GetString());
    CRanvikClientDlg::SetProgress(text);
  }

 private:
  std::vector<std::string> m_calls;
  shelltest::RecordingSdk m_sdk;
};

// One start-up of the main window in a program folder of its own, with the settings' database account.
class StartUpDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    theApp.m_strProgramDir = m_folder.ProgramDir();
    theApp.m_projectInfo = _PROJECT_INFO();
    theApp.m_projectInfo.id = 1;
    theApp.SetAppKeys(APP_DEFAULT_APPID, APP_DEFAULT_APPPWD);
    setenv("TELVANE_SERVICE_DIR", (m_folder.path() + "/services").c_str(), 1);
    m_cache = std::make_unique<CDataCache>();
    g_pDataCache = m_cache.get();
  }
  void TearDown() override {
    // A server the test started never outlives it.
    if (ServiceInstalled()) win::ServiceControlCommand(L"sc stop zudevudidede");
    g_pDataCache = nullptr;
    m_cache.reset();
    theApp.m_mysql.Close();
    theApp.m_strProgramDir.Empty();
    unsetenv("TELVANE_SERVICE_DIR");
  }
  void UseDatabase(const std::string& host, int port, const std::string& schema, const std::string& user,
                   const std::string& password) {
    DbSettings& db = GetSystemSettings().DbCfg;
    db.DbHost = host;
    db.DbPort = port;
    db.DbScheme = schema;
    db.DbUser = user;
    db.DbPass = password;
  }
  // Runs the main window until its start-up ends; when the login window is expected, it is cancelled.
  int RunStartUp(StartDlg& dlg, bool loginExpected) {
    CUserLoginDlg login(&dlg, 0, L"zh-cn");
    g_pLoginDlg = &login;
    ui::testing::AnswerNextModal([](HWND) {});  // the main window's own modal loop runs on
    if (loginExpected) {
      ui::testing::AnswerNextModal([this](HWND window) {
        m_loginShown = true;
        ::PostMessage(window, WM_COMMAND, IDCANCEL, 0);
      });
    }
    dlg.DoModal();
    g_pLoginDlg = nullptr;
    return dlg.m_nInitResult;
  }
  bool ServiceInstalled() const { return fs::exists(m_folder.path() + "/services/zudevudidede.service"); }

  shelltest::TempFolder m_folder;
  std::unique_ptr<CDataCache> m_cache;
  bool m_loginShown = false;
};

TEST_F(StartUpDbTest, DownLocalDatabaseIsInstalledStartedAndConnectedThroughTheService) {
  // The launcher's folder and a data folder of this test; the first start creates the database.
  fs::create_directories(m_folder.path() + "/dataserver");
  fs::copy(std::string(TELVANE_SOURCE_DIR) + "/dataserver/bin", m_folder.path() + "/dataserver/bin",
           fs::copy_options::recursive);
  fs::copy(std::string(TELVANE_SOURCE_DIR) + "/dataserver/schema", m_folder.path() + "/dataserver/schema",
           fs::copy_options::recursive);
  // The first start fills the database for longer than the start-up lets a started service settle, as on a
  // loaded machine: the server answers seconds before the project row exists.
  std::ofstream(m_folder.path() + "/dataserver/schema/seed/00_slow.sql") << "DO SLEEP(4);\n";
  const int port = FreePort();
  setenv("TELVANE_DB_PORT", std::to_string(port).c_str(), 1);
  // The first start's passwords, given as to a program started by hand: its entry takes them out of its
  // environment, and only the database launcher, started through the service, gets them.
  setenv("TELVANE_DB_PASSWORD", "start-up-test-pw", 1);
  setenv("TELVANE_ADMIN_PASSWORD", "admin-test-pw", 1);
  EXPECT_EQ(TakeStartSecrets(), 2);
  EXPECT_EQ(std::getenv("TELVANE_DB_PASSWORD"), nullptr);
  EXPECT_EQ(std::getenv("TELVANE_ADMIN_PASSWORD"), nullptr);
  UseDatabase("127.0.0.1", port, "telvane", "telvane", "start-up-test-pw");

  StartDlg first;
  // A launcher that did not get the passwords makes a database the start can never log in to, and the start waits
  // for it: once the database is made, the loading window is closed if the start has not ended soon after, so that
  // the test fails then instead of at its time-out.
  std::atomic<bool> over{false};
  std::thread guard([&] {
    const std::string made = m_folder.path() + "/dataserver/data/.telvane-initialised";
    if (telvane::test::WaitUntil([&] { return over.load() || fs::exists(made); }, 180000, 100) &&
        telvane::test::WaitUntil([&] { return over.load(); }, 30000, 100)) {
      return;
    }
    const HWND splash = first.m_splash.GetSafeHwnd();
    ::PostMessage(splash, WM_COMMAND, MAKEWPARAM(IDC_BTN_CLOSE, BN_CLICKED),
                  reinterpret_cast<LPARAM>(::GetDlgItem(splash, IDC_BTN_CLOSE)));
  });
  const int started = RunStartUp(first, true);
  over = true;
  guard.join();
  ASSERT_EQ(started, kInitLoginCancelled) << "the start reaches the login";
  EXPECT_TRUE(m_loginShown);
  EXPECT_TRUE(ServiceInstalled());
  EXPECT_TRUE(first.HasProgress(L"连接数据库失败,尝试启动本地数据库中..."));
  EXPECT_TRUE(first.HasProgress(L"重新连接数据库中..."));
  EXPECT_FALSE(first.IsRunning());

  // The launcher's first administrator logs in through the program's own check, and that login stores the
  // digest again with a salt of the program's length.
  _ROLE_INFO role;
  ASSERT_TRUE(m_cache->reloadAll());
  const auto digest = [this] {
    _USER_INFO* admin = nullptr;
    return m_cache->getUser(1, admin) ? std::string(CStringA(admin->pwd).GetString()) : std::string();
  };
  const std::string seeded = digest();
  EXPECT_EQ(CheckPasswordDigest(L"admin-test-pw", seeded), PasswordMatch::kYesUpgrade) << seeded;
  EXPECT_EQ(m_cache->checkUserLogin(L"admin", L"admin-test-pW", role), -1);
  EXPECT_EQ(m_cache->checkUserLogin(L"admin", L"admin-test-pw", role), 1);
  EXPECT_EQ(CheckPasswordDigest(L"admin-test-pw", digest()), PasswordMatch::kYes) << digest();

  // The second start finds the database up: no service start.
  theApp.m_mysql.Close();
  m_loginShown = false;
  StartDlg second;
  EXPECT_EQ(RunStartUp(second, true), kInitLoginCancelled);
  EXPECT_TRUE(m_loginShown);
  EXPECT_FALSE(second.HasProgress(L"连接数据库失败,尝试启动本地数据库中..."));

  EXPECT_EQ(win::ServiceControlCommand(L"sc stop zudevudidede"), 0u);
  unsetenv("TELVANE_DB_PORT");
  win::SetServiceStartEnvironment({});
}

TEST_F(StartUpDbTest, OnlyTheExactLocalAddressStartsTheServiceAndNoEndsTheStart) {
  for (const char* host : {"localhost", "127.0.0.1 "}) {
    SCOPED_TRACE(host);
    UseDatabase(host, FreePort(), "telvane", "telvane", "x");
    StartDlg dlg;
    std::wstring question;
    ui::testing::AnswerNextModal([](HWND) {});
    ui::testing::AnswerNextMessageBox(IDNO, &question);
    g_pLoginDlg = nullptr;
    CUserLoginDlg login(&dlg, 0, L"zh-cn");
    g_pLoginDlg = &login;
    dlg.DoModal();
    EXPECT_EQ(dlg.m_nInitResult, kInitDbRefused);
    EXPECT_EQ(ui::testing::PendingAnswers(), 0);
    EXPECT_EQ(question, L"连接MYSQL数据库失败,重新配置数据库吗？");
    EXPECT_FALSE(ServiceInstalled());
    EXPECT_FALSE(dlg.HasProgress(L"连接数据库失败,尝试启动本地数据库中..."));
    EXPECT_EQ(dlg.m_pTabDlg, nullptr) << "the orderly end destroyed the pages";
  }
}

// Nobody at the screen of a start by hand: the question closes itself, the start connects again, and asks again.
TEST_F(StartUpDbTest, AQuestionNobodyAnswersClosesItselfAndTheStartTriesAgain) {
  UseDatabase("localhost", FreePort(), "telvane", "telvane", "x");
  StartDlg dlg;
  dlg.m_nQuestionCloseMs = 300;
  std::vector<std::wstring> unanswered;
  std::wstring last;
  ui::testing::AnswerNextModal([](HWND) {});  // the main window's own modal loop runs on
  for (int i = 0; i < 2; ++i) {
    ui::testing::AnswerNextModal([&unanswered](HWND box) {
      std::wstring text;
      ui::ReadMessageBox(box, &text, nullptr);
      unanswered.push_back(text);
      // A question that stayed open is answered No after ten seconds: the start ends and the checks below fail.
      std::thread([box] {
        std::this_thread::sleep_for(std::chrono::seconds(10));
        if (::IsWindow(box)) ::PostMessage(box, WM_COMMAND, IDNO, 0);
      }).detach();
    });
  }
  ui::testing::AnswerNextMessageBox(IDNO, &last);
  CUserLoginDlg login(&dlg, 0, L"zh-cn");
  g_pLoginDlg = &login;
  dlg.DoModal();
  g_pLoginDlg = nullptr;
  EXPECT_EQ(dlg.m_nInitResult, kInitDbRefused) << "No still ends the start";
  EXPECT_EQ(ui::testing::PendingAnswers(), 0) << "three questions, two of them closed by themselves";
  EXPECT_EQ(unanswered, std::vector<std::wstring>(2, L"连接MYSQL数据库失败,重新配置数据库吗？"));
  EXPECT_EQ(last, L"连接MYSQL数据库失败,重新配置数据库吗？");
}

TEST_F(StartUpDbTest, ClosingTheLoadingWindowDuringTheConnectEndsAfterThatConnect) {
  // A server that takes connections and never greets: the connect runs until its time-out.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t size = sizeof(address);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  UseDatabase("127.0.0.1", ntohs(address.sin_port), "telvane", "telvane", "x");

  StartDlg dlg;
  std::thread closer([&dlg, listener] {
    EXPECT_TRUE(telvane::test::WaitUntil(
        [&] { return dlg.HasProgress(L"连接数据库中...") && dlg.IsRunning() != 0; }, 10000, 20));
    // The connection waiting in the listener's queue: the connect is under way, waiting for a greeting.
    pollfd pending{listener, POLLIN, 0};
    EXPECT_TRUE(telvane::test::WaitUntil([&] { return poll(&pending, 1, 0) == 1; }, 10000));
    const HWND close = ::GetDlgItem(dlg.m_splash.GetSafeHwnd(), IDC_BTN_CLOSE);
    ::PostMessage(dlg.m_splash.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_BTN_CLOSE, BN_CLICKED),
                  reinterpret_cast<LPARAM>(close));
  });
  EXPECT_EQ(RunStartUp(dlg, false), kInitExitRequested);
  closer.join();
  EXPECT_EQ(dlg.IsExited(), 1) << "the shutdown waited for the connect";
  EXPECT_EQ(dlg.m_bConnected.load(), 0);
  close(listener);
}

// Against the test server's seeded database.
class StartUpSeededTest : public telvane::test::SeededDbTestGroup {};

TEST_F(StartUpSeededTest, MissingProjectRowAndCancelledLogin) {
  struct Case {
    const char* name;
    const char* appId;
    int expected;
    bool message;
  } cases[] = {
      {"project row missing", "no-such-app", kInitNoProject, true},
      {"login cancelled", APP_DEFAULT_APPID, kInitLoginCancelled, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shelltest::TempFolder folder;
    theApp.m_strProgramDir = folder.ProgramDir();
    theApp.m_projectInfo = _PROJECT_INFO();
    theApp.m_projectInfo.id = 1;
    theApp.SetAppKeys(c.appId, APP_DEFAULT_APPPWD);
    DbSettings& db = GetSystemSettings().DbCfg;
    telvane::test::PointAccountAt(db, Db());
    CDataCache cache;
    g_pDataCache = &cache;
    StartDlg dlg;
    CUserLoginDlg login(&dlg, 0, L"zh-cn");
    g_pLoginDlg = &login;
    std::wstring message;
    bool loginShown = false;
    ui::testing::AnswerNextModal([](HWND) {});  // the main window's own modal loop runs on
    if (c.message) {
      ui::testing::AnswerNextMessageBox(IDOK, &message);
    } else {
      ui::testing::AnswerNextModal([&loginShown](HWND window) {
        loginShown = true;
        ::PostMessage(window, WM_COMMAND, IDCANCEL, 0);
      });
    }
    dlg.DoModal();
    EXPECT_EQ(dlg.m_nInitResult, c.expected);
    EXPECT_EQ(message, c.message ? L"获取项目信息失败" : L"");
    EXPECT_EQ(loginShown, !c.message);
    EXPECT_EQ(ui::testing::PendingAnswers(), 0);
    g_pLoginDlg = nullptr;
    g_pDataCache = nullptr;
    theApp.m_mysql.Close();
    theApp.m_strProgramDir.Empty();
  }
  theApp.SetAppKeys(APP_DEFAULT_APPID, APP_DEFAULT_APPPWD);
}

}  // namespace
