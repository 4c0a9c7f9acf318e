// The database settings of the login window: the administrator's proof that opens them, the form, its save check
// (a host or a list of hosts that parses, and a test connection with the entered values that must read the user
// table) and the hand-over of accepted values
// to the settings file.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BaseClass/forms/FormDescriptions.h"
#include "BaseClass/forms/UpdateDlg.h"
#include "client/DataCache.h"
#include "client/shell/UserLoginDlg.h"
#include "core/Lang.h"
#include "core/WriteLog.h"
#include "mysql/DbHosts.h"
#include "mysql/XMysql.h"
#include "platform/win/codepage.h"

namespace {

constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65534;

// A missing field reads as an empty string, and std::atoi turns that into port 0.
std::string Value(const FormValueMap& values, const char* name) {
  auto it = values.find(name);
  return it == values.end() ? std::string() : it->second;
}

// The stored password may only go back to the server it belongs to.
bool SameServer(const FormValueMap& values, const DbSettings& stored) {
  // Both host lists are tidied before they are compared, so a difference that TidyDbHosts evens
  // out does not count as another server. The scheme is left out on purpose of the comparison:
  // another database under the same user and server still takes the stored password.
  return TidyDbHosts(Value(values, "dbHost")) == TidyDbHosts(stored.DbHost) &&
         Value(values, "dbUser") == stored.DbUser && std::atoi(Value(values, "dbPort").c_str()) == stored.DbPort;
}

}  // namespace

// Runs the checks that need no connection first, then opens a test connection; the first failure
// sets error and returns -1. It writes no settings, which is left to SaveDbConfig. The context
// must be a DbConfigContext, as it is used without a null check.
int CUserLoginDlg::TestDbConfig(CDataBaseDlg*, FormValueMap& values, FormValueMap&, CString& error, void* context) {
  auto* config = static_cast<DbConfigContext*>(context);
  const DbSettings& stored = config->settings.DbCfg;
  auto text = [config](const char* key, const wchar_t* defaultText) {
    return config->lang != nullptr ? config->lang->GetText(key, defaultText) : CString(defaultText);
  };
  // One host or a list of the servers of one database (the client library's form), each checked before any
  // connection; the test connection walks the list as every connection does.
  std::vector<DbHostEntry> hosts;
  std::string badHost;
  // The port field is handed in together with the host list, and badHost receives the entry that
  // the message names in place of {host}.
  if (!ParseDbHosts(Value(values, "dbHost"), std::atoi(Value(values, "dbPort").c_str()), hosts, &badHost)) {
    error =
        text("USERLOGIN_DBHOST_BAD", L"数据库地址有误：{host}（多个地址以逗号分隔，如 10.0.0.5:3306,10.0.0.6:3306）");
    error.Replace(L"{host}", CString(win::Utf8ToWide(badHost).c_str()));
    return -1;
  }
  std::string password = Value(values, "dbPasswd");
  if (password.empty()) {
    if (!SameServer(values, stored)) {
      error = text("USERLOGIN_DBPASS_NEEDED", L"更换数据库服务器时请输入登录密码");
      return -1;
    }
    password = stored.DbPass;
  }
  const std::string caFile = DbTlsCaFile(Value(values, "dbSslCa"));
  // An empty path skips this check. Testing the file here gives an unreadable one its own message
  // instead of a general connection error.
  if (!caFile.empty() && access(caFile.c_str(), R_OK) != 0) {
    error = text("USERLOGIN_DB_CA_MISSING", L"CA证书文件不存在或无法读取");
    return -1;
  }
  XMysql connection;
  // The CA file has to be set before Open, because Open makes the connection it applies to.
  connection.SetTlsCa(caFile);
  if (!connection.Open(Value(values, "dbHost").c_str(), Value(values, "dbScheme").c_str(),
                       Value(values, "dbUser").c_str(), password.c_str(), std::atoi(Value(values, "dbPort").c_str()))) {
    error = connection.GetLastErrno() == XMysql::kErrTlsRefused
                ? text("USERLOGIN_DB_TLS_REFUSED",
                       L"数据库服务器未通过证书验证:它不支持加密连接,或其证书与服务地址、CA证书文件不符")
                : text("USERLOGIN_DBCNTERR", L"数据库无法正常连接");
    connection.Close();
    return -1;
  }
  // The result is kept in a variable so that the connection is closed on both outcomes.
  const bool readable = ReadsProgramUsers(connection);
  connection.Close();
  if (!readable) {
    error = text("USERLOGIN_SELECT_ERR", L"数据表读取错误,请确保存数据库正确配置!");
    return -1;
  }
  error.Empty();
  return 0;
}

// Tests first and stores afterwards, so values that fail the test reach neither the settings
// object nor the file.
int CUserLoginDlg::SaveDbConfig(CDataBaseDlg* form, FormValueMap& values, FormValueMap& initial, CString& error,
                                void* context) {
  if (TestDbConfig(form, values, initial, error, context) != 0) return -1;
  auto* config = static_cast<DbConfigContext*>(context);
  // Starts from a copy of the stored settings, so whatever the form does not edit, and a password
  // left blank, keeps its value.
  DbSettings db = config->settings.DbCfg;
  db.DbHost = TidyDbHosts(Value(values, "dbHost"));
  db.DbUser = Value(values, "dbUser");
  if (!Value(values, "dbPasswd").empty()) db.DbPass = Value(values, "dbPasswd");
  db.DbScheme = Value(values, "dbScheme");
  db.DbSslCa = Value(values, "dbSslCa");
  const int port = std::atoi(Value(values, "dbPort").c_str());
  if (port >= kLowestPort && port <= kHighestPort) db.DbPort = port;
  SystemSettings& settings = GetSystemSettings();
  // Save is called on the shared settings object, so the new values must be in it beforehand;
  // previous is what a failed write puts back.
  const DbSettings previous = settings.DbCfg;
  settings.DbCfg = db;
  if (!settings.Save()) {
    settings.DbCfg = previous;
    error = config->lang != nullptr ? config->lang->GetText("SYSCFG_TIP_SAVE_FAILED", L"保存配置文件失败")
                                    : CString(L"保存配置文件失败");
    return -1;
  }
  // The form's context follows the saved state, so a further check with it compares against the
  // new server and password.
  config->settings.DbCfg = db;
  // Comes after the successful write, so a failed save leaves the TLS settings in use untouched.
  ApplyDbTlsSettings(db);
  return 0;
}

int CUserLoginDlg::CheckAdministrator(CDataBaseDlg*, FormValueMap& values, FormValueMap&, CString& error,
                                      void* context) {
  const auto* proof = static_cast<const AdminProofContext*>(context);
  CDataCache* cache = proof != nullptr ? proof->cache : nullptr;
  if (cache == nullptr) {
    error.Empty();
    return 0;
  }
  const CString name(win::Utf8ToWide(Value(values, "adminName")).c_str());
  const CString password(win::Utf8ToWide(Value(values, "adminPasswd")).c_str());
  _ROLE_INFO role;
  // Both conditions are needed: checkUserLogin accepts the name and password and fills role, and a
  // non-zero registered_role marks the administrator. A correct login with registered_role 0 is
  // refused.
  if (cache->checkUserLogin(name, password, role) > 0 && role.registered_role != 0) {
    error.Empty();
    return 0;
  }
  // The log entry names neither the user nor the password that was entered.
  Json::Value entry;
  entry["ac"] = "login";
  entry["msg"] = "database settings refused: not an administrator's name and password";
  entry["func"] = "CUserLoginDlg::CheckAdministrator";
  WRITE_LOG(entry, 1);
  // One text serves a wrong password and a user without the role, so the answer does not tell
  // which of the two it was.
  const wchar_t* refused = L"需要管理员的帐号和密码才能修改数据库配置";
  error = proof->lang != nullptr ? proof->lang->GetText("USERLOGIN_DBCFG_ADMIN_REFUSED", refused) : CString(refused);
  return -1;
}

int CUserLoginDlg::ProveAdministrator(CWnd* owner) {
  CDataCache::UserMap users;
  // Without users nobody could pass the proof, and the settings needed to reach a first database
  // would stay shut; hence 1 without asking.
  if (g_pDataCache == nullptr || !g_pDataCache->getUserMap(users) || users.empty()) return 1;
  CUpdateDlg dialog(owner, GetLanguage());
  dialog.ClearForm();
  dialog.SetForm({{"adminName", ""}, {"adminPasswd", ""}}, kFormAdminProof, CString());
  AdminProofContext context{g_pDataCache, this};
  dialog.m_pfnSave = &CUserLoginDlg::CheckAdministrator;
  // The context lives on this stack frame, which is enough because DoModal returns before it goes.
  dialog.m_pSaveCtx = &context;
  return dialog.DoModal() == IDOK ? 1 : -1;
}

// Fills the form from a copy of the settings. The password field stays blank, so the stored
// password is not put into the form.
int CUserLoginDlg::ShowDbConfig(CWnd* owner) {
  DbConfigContext context;
  context.settings = GetSystemSettings();
  context.lang = this;
  const DbSettings& stored = context.settings.DbCfg;
  FormValueMap values = {{"dbHost", stored.DbHost},
                         {"dbUser", stored.DbUser},
                         {"dbPasswd", ""},
                         {"dbScheme", stored.DbScheme},
                         {"dbPort", std::to_string(stored.DbPort)},
                         {"dbSslCa", stored.DbSslCa}};
  CUpdateDlg dialog(owner, GetLanguage());
  dialog.ClearForm();
  dialog.SetForm(values, kFormDbConfig, CString());
  // The form closes only once the values passed the test and were written to the settings file.
  dialog.m_pfnSave = &CUserLoginDlg::SaveDbConfig;
  // SaveDbConfig casts this pointer back to DbConfigContext, so the two assignments belong
  // together.
  dialog.m_pSaveCtx = &context;
  return dialog.DoModal() == IDOK ? 1 : -1;
}
