// The login and the database settings against the test server: the login thread's refusals (wrong password,
// missing role) and successes (a first start without remembered users, an administrator's reload, a role with
// registered_role 0 that reloads nothing), the automatic-login data written only for a user who chose it and
// read back by a restart in automatic-login mode, a cancel during the reload (a table held locked) that stops the
// login thread and is waited for, the inputs closed while a login runs, the administrator's proof that opens the
// database settings, and the settings form's test connection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "core/Lang.h"
#include "core/PasswordDigest.h"
#include "BaseClass/forms/FormDescriptions.h"
#include "BaseClass/forms/UpdateDlg.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/UserLoginDlg.h"
#include "platform/ui/app.h"
#include "platform/ui/combobox.h"
#include "platform/ui/testing.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "platform/win/thread.h"
#include "tests/client/shell/ShellFixture.h"
#include "tests/support/FormatTrapLang.h"
#include "tests/support/ProgramEnv.h"
#include "tests/support/TestDb.h"
#include "tests/support/Wait.h"

using telvane::test::SeededDbTestGroup;

namespace {

// The login thread ends by itself (asking it to stop would skip its loading steps).
void WaitForLogin(CUserLoginDlg& login) {
  telvane::test::WaitUntil([&] { return !login.IsRunning(); }, 30000);
  login.Kill(-1);
}

class LoginDbTest : public SeededDbTestGroup {
 protected:
  void SetUp() override {
    SeededDbTestGroup::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Db().Execute("DELETE FROM sys_user WHERE id<>1; DELETE FROM sys_role WHERE id<>1; DELETE FROM sys_device;"));
    ASSERT_TRUE(theApp.m_mysql.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(),
                                    Db().password().c_str(), static_cast<int>(Db().port())));
    theApp.m_projectInfo = _PROJECT_INFO();
    theApp.m_projectInfo.id = 1;
    theApp.SetAppKeys(APP_DEFAULT_APPID, APP_DEFAULT_APPPWD);
    theApp.m_strUserName.Empty();
    theApp.m_nUserId = 0;
    m_cache = std::make_unique<CDataCache>();
    g_pDataCache = m_cache.get();
    ASSERT_TRUE(m_cache->reloadAll());
  }
  void TearDown() override {
    g_pDataCache = nullptr;
    m_cache.reset();
    theApp.m_mysql.Close();
    telvane::test::GrantRights({});
  }

  // Runs one login on the window's thread (no window: the thread reports through its flags and files only).
  int Login(CUserLoginDlg& login, const wchar_t* name, const wchar_t* password) {
    login.m_strUser = name;
    login.m_strPwd = password;
    login.StartLoginThread();
    WaitForLogin(login);
    return theApp.m_strUserName == name ? 1 : 0;
  }
  std::string File(const char* name) const { return m_folder.path() + "/config/" + name; }
  bool Exists(const char* name) const { return std::filesystem::exists(File(name)); }

  shelltest::TempFolder m_folder;
  std::unique_ptr<CDataCache> m_cache;
};

TEST_F(LoginDbTest, RefusalsWriteNothing) {
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_user (id, proj_id, role_id, name, pwd, deleted_flag, registered_user, remark) "
                           "VALUES (7, 1, 99, 'orphan', MD5('pw'), 0, 0, '')"));
  ASSERT_TRUE(m_cache->reloadAll());
  ASSERT_TRUE(Db().Execute("DELETE FROM sys_systemlog"));
  const struct {
    const char* name;
    const wchar_t* user;
    const wchar_t* password;
  } cases[] = {{"wrong password", L"admin", L"wrong"}, {"letter case of the name", L"ADMIN", L"admin"},
               {"role missing", L"orphan", L"pw"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CUserLoginDlg login(nullptr, 0, L"zh-cn");
    login.m_strProgramDir = m_folder.ProgramDir();
    EXPECT_EQ(Login(login, c.user, c.password), 0);
    EXPECT_FALSE(Exists("userlist.xml"));
    EXPECT_FALSE(Exists("autodata.xml"));
  }
  EXPECT_EQ(Db().QueryValue("SELECT COUNT(*) FROM sys_systemlog").value_or(""), "0") << "no login entry";
}

// A login writes its operation-log entry in the login window's language, for the project it loaded.
TEST_F(LoginDbTest, ALoginWritesItsOperationLogEntry) {
  ASSERT_TRUE(Db().Execute("DELETE FROM sys_systemlog"));
  CUserLoginDlg login(nullptr, 0, L"zh-cn");
  login.m_strProgramDir = m_folder.ProgramDir();
  ASSERT_EQ(Login(login, L"admin", L"admin"), 1);
  EXPECT_EQ(Db().QueryValue("SELECT GROUP_CONCAT(CONCAT(proj_id,'|',user_id,'|',username,'|',type,'|',Info)) "
                            "FROM sys_systemlog")
                .value_or(""),
            "1|1|admin|100|用户“admin”登录");
}

// Under a language table whose texts with places are all "%s|%s|…", the entry names the user in the first place.
TEST_F(LoginDbTest, TheLoginEntryFillsTheTranslationsPlaceWithTheName) {
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(trap.Loaded());
  ASSERT_TRUE(Db().Execute("DELETE FROM sys_systemlog"));
  CUserLoginDlg login(nullptr, 0, L"zh-cn");
  login.m_strProgramDir = m_folder.ProgramDir();
  ASSERT_EQ(Login(login, L"admin", L"admin"), 1);
  EXPECT_EQ(Db().QueryValue("SELECT Info FROM sys_systemlog").value_or(""), telvane::test::FilledTrap({"admin"}));
}

TEST_F(LoginDbTest, FirstLoginIsRememberedWithNoPassExitAndOnlyAutoLoginKeepsCredentials) {
  CUserLoginDlg login(nullptr, 0, L"zh-cn");
  login.m_strProgramDir = m_folder.ProgramDir();
  EXPECT_FALSE(login.LoadUserList());
  ASSERT_EQ(Login(login, L"admin", L"admin"), 1);
  EXPECT_EQ(login.m_strPassword, "admin");
  LoginUserList list;
  ASSERT_TRUE(LoadLoginUserList(File("userlist.xml"), list));
  EXPECT_EQ(list.DefaultUser, "admin");
  ASSERT_EQ(list.Users.size(), 1u);
  EXPECT_EQ(list.Users[0].NoPassExit, 1);
  EXPECT_EQ(list.Users[0].AutoLogin, 0);
  EXPECT_FALSE(Exists("autodata.xml")) << "nobody chose automatic login";

  login.RememberPw = 1;
  login.AutoLogin = 1;
  ASSERT_EQ(Login(login, L"admin", L"admin"), 1);
  struct stat info {};
  ASSERT_EQ(stat(File("autodata.xml").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The watchdog's restart: automatic-login mode logs the user who chose it in and writes nothing.
  theApp.m_strUserName.Empty();
  std::filesystem::remove(File("userlist.xml"));
  ASSERT_TRUE(SaveLoginUserList(File("userlist.xml"), login.m_users));
  CUserLoginDlg restart(nullptr, 1, L"zh-cn");
  restart.m_strProgramDir = m_folder.ProgramDir();
  ASSERT_TRUE(restart.LoadUserList());
  restart.OnLogin();
  WaitForLogin(restart);
  EXPECT_EQ(theApp.m_strUserName, CString(L"admin"));
  EXPECT_EQ(restart.ToggleNoPassExit(), 0);
  LoginUserList after;
  ASSERT_TRUE(LoadLoginUserList(File("userlist.xml"), after));
  EXPECT_EQ(after.Users[0].NoPassExit, 1) << "toggles in automatic-login mode are not written";

  // Switching automatic login off removes the credentials.
  login.AutoLogin = 1;
  EXPECT_EQ(login.ToggleAutoLogin(), 0);
  EXPECT_FALSE(Exists("autodata.xml"));
}

// Names the system code page cannot hold are remembered as they are, and the watchdog's restart logs their user
// in again.
TEST_F(LoginDbTest, NamesBeyondTheCodePageAreRememberedAndLogInAutomatically) {
  ASSERT_TRUE(
      Db().Execute("INSERT INTO sys_user (id, proj_id, role_id, name, pwd, deleted_flag, registered_user, remark) "
                   "VALUES (8, 1, 1, '\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98', MD5('pw8'), 0, 0, ''),"
                   "(9, 1, 1, 'Zo\xC3\xAB', MD5('pw9'), 0, 0, '')"));
  ASSERT_TRUE(m_cache->reloadAll());
  for (const wchar_t* name : {L"\uAE40\uCCA0\uC218", L"Zo\u00EB"}) {
    SCOPED_TRACE(win::WideToUtf8(name));
    const wchar_t* password = name[0] == L'Z' ? L"pw9" : L"pw8";
    CUserLoginDlg login(nullptr, 0, L"zh-cn");
    login.m_strProgramDir = m_folder.ProgramDir();
    login.RememberPw = 1;
    login.AutoLogin = 1;
    ASSERT_EQ(Login(login, name, password), 1);
    LoginUserList list;
    ASSERT_TRUE(LoadLoginUserList(File("userlist.xml"), list));
    EXPECT_EQ(list.DefaultUser, win::WideToUtf8(name));

    theApp.m_strUserName.Empty();
    CUserLoginDlg restart(nullptr, 1, L"zh-cn");
    restart.m_strProgramDir = m_folder.ProgramDir();
    ASSERT_TRUE(restart.LoadUserList());
    restart.OnLogin();
    WaitForLogin(restart);
    EXPECT_EQ(theApp.m_strUserName, CString(name));
  }
}

// The language picked at the login is remembered with the account: the next start opens in it (the skin's
// language.txt is rewritten by every install, so only the account keeps it), and a remembered password of any
// length the login took comes back whole.
TEST_F(LoginDbTest, TheLoginsLanguageAndAWholePasswordComeBackAfterARestart) {
  ASSERT_EQ(CLang::LoadLangXml(TELVANE_TEST_SKIN_DIR "/lang.xml"), 0);
  theApp.m_uiConfig.Load(CString(TELVANE_TEST_SKIN_DIR) + L"/ui.xml");
  // Name and password of 126 bytes and more together (the password as long as the login takes): a remembered
  // password used to come back cut.
  const std::wstring longPassword = L"p" + std::wstring(kMaxPasswordBytes - 1, L'w');
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_user (id, proj_id, role_id, name, pwd, deleted_flag, registered_user, remark) "
                           "VALUES (8, 1, 1, 'operator-of-the-night', MD5('" + win::WideToUtf8(longPassword) + "'), 0, 0, '')"));
  ASSERT_TRUE(m_cache->reloadAll());
  {
    CUserLoginDlg login(nullptr, 0, L"zh-cn");
    login.m_strProgramDir = m_folder.ProgramDir();
    ASSERT_TRUE(login.Create(IDD_USERLOGIN_DLG, nullptr));
    ASSERT_TRUE(ui::testing::PickItem(login.GetDlgItem(IDC_LOGIN_LANGUAGE)->GetSafeHwnd(), L"English"));
    login.RememberPw = 1;
    ASSERT_EQ(Login(login, L"operator-of-the-night", longPassword.c_str()), 1);
    login.DestroyWindow();
  }
  theApp.m_strUserName.Empty();
  CUserLoginDlg restart(nullptr, 0, L"zh-cn");
  restart.m_strProgramDir = m_folder.ProgramDir();
  ASSERT_TRUE(restart.Create(IDD_USERLOGIN_DLG, nullptr));
  EXPECT_EQ(restart.GetLanguage(), CString(L"en-us"));
  CString text;
  restart.GetDlgItemText(IDOK, text);
  EXPECT_EQ(text, CString(L"Log in"));
  auto* list = static_cast<CComboBox*>(restart.GetDlgItem(IDC_LOGIN_LANGUAGE));
  list->GetLBText(list->GetCurSel(), text);
  EXPECT_EQ(text, CString(L"English"));
  restart.GetDlgItemText(IDC_LOGIN_PASSWORD, text);
  EXPECT_EQ(text, CString(longPassword.c_str())) << "the remembered password is whole";
  restart.OnLogin();
  WaitForLogin(restart);
  EXPECT_EQ(theApp.m_strUserName, CString(L"operator-of-the-night"));
  restart.DestroyWindow();
  telvane::test::ClearUiSwitches();
}

TEST_F(LoginDbTest, RegisteredRoleZeroLogsInWithoutReload) {
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_role (id, proj_id, name, level, roleRight, registered_role, remark, rolejson) "
                           "VALUES (5, 1, 'viewer', 1, 0, 0, '', '{\"video\":1}');"
                           "INSERT INTO sys_user (id, proj_id, role_id, name, pwd, deleted_flag, registered_user, remark) "
                           "VALUES (8, 1, 5, 'viewer', MD5('pw'), 0, 0, '')"));
  ASSERT_TRUE(m_cache->reloadAll());
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_device (id, proj_id, organ_id, name, device_type, ip, ptzport, user, pwd) "
                           "VALUES (31, 1, 1, 'door', 1, '10.0.0.31', 8091, 'admin', 'pw')"));
  _DEVICE_INFO* device = nullptr;
  CUserLoginDlg login(nullptr, 0, L"zh-cn");
  login.m_strProgramDir = m_folder.ProgramDir();
  ASSERT_EQ(Login(login, L"viewer", L"pw"), 1);
  EXPECT_TRUE(theApp.HasRight("video"));
  EXPECT_FALSE(m_cache->getDeviceById(L"31", device)) << "no reload for registered_role 0";
  ASSERT_EQ(Login(login, L"admin", L"admin"), 1);
  EXPECT_TRUE(m_cache->getDeviceById(L"31", device)) << "the administrator's login reloads";
}

// A cancel while the login thread reloads the data, held on a table that another session keeps locked: the
// thread is told to stop at once, RunModal returns only once it has ended, and no step after the cancel ran (a
// user added meanwhile was not loaded). While the login ran, its inputs were closed to the operator.
TEST_F(LoginDbTest, CancelDuringTheReloadStopsTheLoginAndRunModalWaitsForIt) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::EnsureApplication();
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_user (id, proj_id, role_id, name, pwd, deleted_flag, registered_user, "
                           "remark) VALUES (9, 1, 1, 'late', MD5('pw'), 0, 0, '')"));
  MYSQL* holder = Db().Connect();
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(telvane::test::TestDb::RunScript(holder, "LOCK TABLES sys_device WRITE", nullptr));
  std::promise<void> cancelled;
  std::thread unlocker([&holder, done = cancelled.get_future()] {
    done.wait();
    telvane::test::TestDb::RunScript(holder, "UNLOCK TABLES", nullptr);
    mysql_close(holder);
  });
  CUserLoginDlg login(nullptr, 0, L"zh-cn");
  login.m_strProgramDir = m_folder.ProgramDir();
  bool reloading = false;
  std::vector<int> enabled;
  int runningAfterCancel = -1;
  ui::testing::AnswerNextModal([&](HWND dialog) {
    CWnd* window = CWnd::FromHandle(dialog);
    window->SetDlgItemText(IDC_LOGIN_USER, L"admin");
    window->SetDlgItemText(IDC_LOGIN_PASSWORD, L"admin");
    ui::testing::Click(::GetDlgItem(dialog, IDOK));
    reloading = ui::testing::PumpUntil(
        [&] {
          CString status;
          window->GetDlgItemText(IDC_LOGIN_STATUS, status);
          return status == L"读取设备数据中...";
        },
        10000);
    for (int id : {IDC_LOGIN_USER, IDC_LOGIN_PASSWORD, IDC_LOGIN_REMEMBERPW, IDC_LOGIN_AUTOLOGIN, IDC_LOGIN_CONFIG}) {
      enabled.push_back(::IsWindowEnabled(::GetDlgItem(dialog, id)) ? 1 : 0);
    }
    ui::testing::Click(::GetDlgItem(dialog, IDCANCEL));
    runningAfterCancel = login.IsRunning();
    cancelled.set_value();
  });
  EXPECT_EQ(login.RunModal(), IDCANCEL);
  EXPECT_EQ(login.IsExited(), 1) << "RunModal returned while the login thread still ran";
  unlocker.join();
  EXPECT_TRUE(reloading);
  EXPECT_EQ(enabled, (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(runningAfterCancel, 0) << "the cancel did not stop the login thread";
  _ROLE_INFO role;
  EXPECT_LE(m_cache->checkUserLogin(L"late", L"pw", role), 0) << "a loading step ran after the cancel";
}

// A refused login opens the inputs again.
TEST_F(LoginDbTest, ARefusedLoginOpensTheInputsAgain) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::EnsureApplication();
  CUserLoginDlg login(nullptr, 0, L"zh-cn");
  login.m_strProgramDir = m_folder.ProgramDir();
  ASSERT_TRUE(login.Create(IDD_USERLOGIN_DLG, nullptr));
  login.ShowWindow(SW_SHOW);
  login.SetDlgItemText(IDC_LOGIN_USER, L"admin");
  login.SetDlgItemText(IDC_LOGIN_PASSWORD, L"wrong");
  login.OnLogin();
  EXPECT_FALSE(login.GetDlgItem(IDC_LOGIN_PASSWORD)->IsWindowEnabled());
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return login.GetDlgItem(IDC_LOGIN_PASSWORD)->IsWindowEnabled(); }));
  CString status;
  login.GetDlgItemText(IDC_LOGIN_STATUS, status);
  EXPECT_EQ(status, CString(L"用户名或者密码错误，请重新输入!"));
  login.Kill(-1);
  login.DestroyWindow();
}

// The settings form closes as saved only once config\setting.xml holds the accepted values; a file that cannot be
// written is said, and leaves the settings and the file's place as they were.
TEST_F(LoginDbTest, DatabaseSettingsAreSavedOnlyWhenTheFileIsWritten) {
  const std::string file = File("setting.xml");
  std::filesystem::create_directories(m_folder.path() + "/config");
  std::ofstream(file) << "<?xml version=\"1.0\" ?><CONFIG></CONFIG>";
  SystemSettings& settings = GetSystemSettings();
  const SystemSettings before = settings;
  ASSERT_TRUE(settings.Load(file.c_str()));
  settings.DbCfg.DbHost = Db().host();
  settings.DbCfg.DbPort = static_cast<int>(Db().port());
  settings.DbCfg.DbUser = Db().user();
  settings.DbCfg.DbPass = Db().password();
  settings.DbCfg.DbScheme = "old_scheme";
  // The file's place is taken by a folder: the settings file cannot be replaced.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);

  // The operator types the test database's name and saves.
  auto runForm = [&](bool expectError, std::wstring& shown) {
    CUserLoginDlg login(nullptr, 0, L"zh-cn");
    ui::testing::AnswerNextModal([&](HWND form) {
      auto* dialog = dynamic_cast<CUpdateDlg*>(CWnd::FromHandle(form));
      ASSERT_NE(dialog, nullptr);
      FormValueMap typed = dialog->m_mapValues;
      typed["dbScheme"] = Db().database();
      dialog->FillValues(typed);
      if (expectError) ui::testing::AnswerNextMessageBox(IDOK, &shown);
      ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId));
      if (expectError) ::SendMessage(form, WM_COMMAND, IDCANCEL, 0);  // the form stayed open: the operator gives up
    });
    return login.ShowDbConfig(nullptr);
  };
  std::wstring shown;
  EXPECT_EQ(runForm(true, shown), -1);
  EXPECT_EQ(shown, L"保存配置文件失败");
  EXPECT_EQ(settings.DbCfg.DbScheme, "old_scheme") << "the settings stay as they were";
  EXPECT_TRUE(std::filesystem::is_directory(file));

  std::filesystem::remove(file);
  EXPECT_EQ(runForm(false, shown), 1);
  EXPECT_EQ(settings.DbCfg.DbScheme, Db().database());
  SystemSettings reread;
  ASSERT_TRUE(reread.Load(file.c_str()));
  EXPECT_EQ(reread.DbCfg.DbScheme, Db().database());
  EXPECT_EQ(reread.DbCfg.DbPass, Db().password());
  settings = before;
}

// The database button opens the settings only for an administrator of the database reached: a wrong password, an
// unknown name or a user of another role (even one holding the settings right) is refused and the settings stay
// closed. Before any database was reached there is nobody to ask for.
TEST_F(LoginDbTest, TheDatabaseSettingsOpenOnlyForAnAdministrator) {
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_role (id, proj_id, name, level, roleRight, registered_role, remark, rolejson) "
                           "VALUES (5, 1, 'clerk', 1, 0, 0, '', '{\"syscfg\":1}');"
                           "INSERT INTO sys_user (id, proj_id, role_id, name, pwd, deleted_flag, registered_user, remark) "
                           "VALUES (8, 1, 5, 'clerk', MD5('pw'), 0, 0, '')"));
  ASSERT_TRUE(m_cache->reloadAll());
  AdminProofContext context{m_cache.get(), nullptr};
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    bool proven;
  } cases[] = {
      {"the administrator", "admin", "admin", true},
      {"a wrong password", "admin", "wrong", false},
      {"an unknown name", "nobody", "admin", false},
      {"a user of another role with their own password", "clerk", "pw", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormValueMap values = {{"adminName", c.user}, {"adminPasswd", c.password}};
    FormValueMap initial;
    CString error = L"stale";
    EXPECT_EQ(CUserLoginDlg::CheckAdministrator(nullptr, values, initial, error, &context), c.proven ? 0 : -1);
    EXPECT_EQ(error, c.proven ? CString() : CString(L"需要管理员的帐号和密码才能修改数据库配置"));
  }
  AdminProofContext nothingReached;
  FormValueMap values = {{"adminName", ""}, {"adminPasswd", ""}};
  FormValueMap initial;
  CString error;
  EXPECT_EQ(CUserLoginDlg::CheckAdministrator(nullptr, values, initial, error, &nothingReached), 0);

  // Through the login window's button: the forms that open, by what they ask.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::EnsureApplication();
  CUserLoginDlg login(nullptr, 0, L"zh-cn");
  login.m_strProgramDir = m_folder.ProgramDir();
  ASSERT_TRUE(login.Create(IDD_USERLOGIN_DLG, nullptr));
  auto formOf = [](HWND form) {
    auto* dialog = dynamic_cast<CUpdateDlg*>(CWnd::FromHandle(form));
    if (dialog == nullptr) return std::string("?");
    return std::string(dialog->m_mapRecord.count("adminName") != 0 ? "administrator" : "") +
           (dialog->m_mapRecord.count("dbHost") != 0 ? "database" : "");
  };
  for (const bool administrator : {false, true}) {
    SCOPED_TRACE(administrator ? "administrator" : "clerk");
    std::vector<std::string> opened;
    std::wstring told;
    ui::testing::AnswerNextModal([&](HWND form) {
      opened.push_back(formOf(form));
      auto* dialog = dynamic_cast<CUpdateDlg*>(CWnd::FromHandle(form));
      if (dialog == nullptr || opened.back() != "administrator") {  // the settings opened without the proof
        ::SendMessage(form, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      FormValueMap typed;
      typed["adminName"] = administrator ? "admin" : "clerk";
      typed["adminPasswd"] = administrator ? "admin" : "pw";
      dialog->FillValues(typed);
      if (!administrator) ui::testing::AnswerNextMessageBox(IDOK, &told);
      ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId));
      if (!administrator) ::SendMessage(form, WM_COMMAND, IDCANCEL, 0);  // the form stayed open: given up
    });
    if (administrator) {
      ui::testing::AnswerNextModal([&](HWND form) {
        opened.push_back(formOf(form));
        ::SendMessage(form, WM_COMMAND, IDCANCEL, 0);
      });
    }
    ui::testing::Click(login.GetDlgItem(IDC_LOGIN_CONFIG)->GetSafeHwnd());
    EXPECT_EQ(ui::testing::PendingAnswers(), 0);
    EXPECT_EQ(opened, administrator ? (std::vector<std::string>{"administrator", "database"})
                                    : std::vector<std::string>{"administrator"});
    EXPECT_EQ(told, administrator ? L"" : L"需要管理员的帐号和密码才能修改数据库配置");
  }
  login.DestroyWindow();
}

TEST_F(LoginDbTest, DatabaseSettingsTestConnection) {
  DbConfigContext context;
  telvane::test::PointAccountAt(context.settings.DbCfg, Db());
  const std::string port = std::to_string(Db().port());
  struct Case {
    const char* name;
    std::string host, user, password, scheme;
    std::wstring error;
    std::string ca = "";
  } cases[] = {
      {"entered password", Db().host(), Db().user(), Db().password(), Db().database(), L""},
      {"empty password keeps the stored one", Db().host(), Db().user(), "", Db().database(), L""},
      {"wrong password", Db().host(), Db().user(), "wrong-password", Db().database(), L"数据库无法正常连接"},
      {"no such database", Db().host(), Db().user(), Db().password(), "telvane_missing_db", L"数据库无法正常连接"},
      {"empty password for another account", Db().host(), "root", "", Db().database(),
       L"更换数据库服务器时请输入登录密码"},
      {"empty password for another host", "localhost", Db().user(), "", Db().database(),
       L"更换数据库服务器时请输入登录密码"},
      {"a CA file that cannot be read", Db().host(), Db().user(), Db().password(), Db().database(),
       L"CA证书文件不存在或无法读取", "/nonexistent/telvane-ca.pem"},
      // A list of the servers of one database: the first one down, the test connection reaches the next.
      {"host list with a dead first host", "127.0.0.1:1, " + Db().host() + ":" + port, Db().user(), Db().password(),
       Db().database(), L""},
      {"host list of dead hosts", "127.0.0.1:1,127.0.0.1:2", Db().user(), Db().password(), Db().database(),
       L"数据库无法正常连接"},
      {"port out of range", Db().host() + ":99999", Db().user(), Db().password(), Db().database(),
       L"数据库地址有误：" + std::wstring(Db().host().begin(), Db().host().end()) +
           L":99999（多个地址以逗号分隔，如 10.0.0.5:3306,10.0.0.6:3306）"},
      {"empty entry", Db().host() + ",,127.0.0.1", Db().user(), Db().password(), Db().database(),
       L"数据库地址有误：（多个地址以逗号分隔，如 10.0.0.5:3306,10.0.0.6:3306）"},
      {"not a host name", "db;drop", Db().user(), Db().password(), Db().database(),
       L"数据库地址有误：db;drop（多个地址以逗号分隔，如 10.0.0.5:3306,10.0.0.6:3306）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormValueMap values = {{"dbHost", c.host}, {"dbPort", port},        {"dbUser", c.user},
                           {"dbPasswd", c.password}, {"dbScheme", c.scheme}, {"dbSslCa", c.ca}};
    FormValueMap initial;
    CString error;
    CUserLoginDlg::TestDbConfig(nullptr, values, initial, error, &context);
    EXPECT_EQ(error, CString(c.error.c_str()));
  }
  FormValueMap values = {{"dbHost", Db().host()}, {"dbPort", port}, {"dbUser", Db().user()}, {"dbPasswd", ""},
                         {"dbScheme", Db().database()}};
  FormValueMap initial;
  CString error;
  ASSERT_TRUE(Db().Execute("DELETE FROM sys_user"));
  CUserLoginDlg::TestDbConfig(nullptr, values, initial, error, &context);
  EXPECT_EQ(error, CString(L"数据表读取错误,请确保存数据库正确配置!")) << "empty sys_user";
  ASSERT_TRUE(Db().Execute("DROP TABLE sys_user"));
  CUserLoginDlg::TestDbConfig(nullptr, values, initial, error, &context);
  EXPECT_EQ(error, CString(L"数据表读取错误,请确保存数据库正确配置!")) << "missing table";
}

}  // namespace
