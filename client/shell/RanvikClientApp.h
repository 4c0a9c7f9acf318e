// CRanvikClientApp: the application object of Telvane, the one static `theApp`. InitInstance prepares the run
// (program folders, config.ini hosts, language table and "ui.xml", single instance, settings, program version,
// the data cache and the login dialog), runs the main window modally and tears everything down after it.
// For the whole run it also holds the shared database connection, the project record with the application id
// and password that select it, and the logged-in user with the rights check.
//
// It is the program's IAppServices, registered when theApp is made.
//
// Ownership: the data cache (also g_pDataCache), the login dialog (g_pLoginDlg) and the main window are created
// by InitInstance and deleted there after the main window's modal loop.
// Locking: everything here is written on the UI thread before any worker starts (the login thread writes the
// user while the start-up waits in the login dialog) and only read afterwards; m_mysql has its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/UiConfigDoc.h"
#include "client/AppServices.h"
#include "client/ProjectRecords.h"
#include "mysql/XMysql.h"
#include "platform/ui/app.h"
#include "platform/win/cstring.h"

class CDataCache;
class CRanvikClientDlg;

// Where config.ini keeps the application id and password, and their defaults: the values of the project row
// that a new installation's database holds.
constexpr const wchar_t* APP_CONFIG_SECTION = L"Config";
constexpr const wchar_t* APP_CONFIG_KEY_APPID = L"appid";
constexpr const wchar_t* APP_CONFIG_KEY_APPPWD = L"apppwd";
constexpr const char* APP_DEFAULT_APPID = "telvane";
constexpr const char* APP_DEFAULT_APPPWD = "telvane-local";

// The message port of config.ini when it names none.
constexpr int APP_DEFAULT_MSG_PORT = 16883;

class CRanvikClientApp : public CWinApp, public IAppServices {
 public:
  CRanvikClientApp();
  ~CRanvikClientApp() override;
  CRanvikClientApp(const CRanvikClientApp&) = delete;
  CRanvikClientApp& operator=(const CRanvikClientApp&) = delete;

  // Always FALSE: the program ends when it returns (after the main window's modal loop, or at once when a
  // step of the start-up failed or another copy runs).
  BOOL InitInstance() override;
  int ExitInstance() override;

  // The program's arguments after its name (main() hands them over before the framework starts).
  void SetArguments(int argc, char** argv);
  // True when one of the arguments is exactly "autologin".
  static bool HasAutoLoginArgument(const std::vector<std::string>& arguments);

  // Reads the application id and password from section "Config" of config.ini ("appid", "apppwd"); a key
  // that is missing, or a value that does not fit 127 bytes in the system code page, gives its default.
  void LoadAppKeys(const CString& configIniPath);
  // Sets the application id and password directly (narrow texts in the system code page); a text that does
  // not fit 127 bytes is stored empty, so it selects no project.
  void SetAppKeys(const char* appId, const char* appPassword);

  // Copies the logged-in user's role level, id and administrator flag from the role record and grants every
  // member name of its rights text (and nothing else). Returns 0.
  int SetLoginUser(const _ROLE_INFO& role);
  // After a refresh of the project model: the logged-in user's current row and role take effect at once. 1 the
  // rights changed, 0 they did not, -1 the user is gone or disabled (every right is withdrawn).
  int RefreshLoginUser(CDataCache& cache);
  // The administrator has every right (a null key included); otherwise the key must be granted and, with a
  // sub-key, also the key joined to the sub-key by "_". Exact, case-sensitive comparisons.
  bool HasRight(const char* key, const char* subKey = nullptr) const override;

  // IAppServices: the members below.
  std::set<std::string> GrantedRights() const override;
  XMysql& Database() override { return m_mysql; }
  const UiConfigDoc& UiConfig() const override { return m_uiConfig; }
  CString UserName() const override { return m_strUserName; }
  int64_t UserId() const override { return m_nUserId; }
  int64_t RoleId() const override { return m_nRoleId; }
  bool IsAdministrator() const override { return m_nAdminFlag != 0; }
  int64_t ProjectId() const override { return m_projectInfo.id; }
  int64_t VirtualRootOrganId() const override { return m_nVirtualRootOrganId; }
  const char* AppId() const override { return m_szAppId; }
  const char* AppPassword() const override { return m_szAppPwd; }
  CString ProgramDir() const override { return m_strProgramDir; }
  CString UserFaceDir() const override { return m_strUserFaceDir; }
  // The login window g_pLoginDlg and the exit dialog's password confirmation.
  bool GetLoginOptions(LoginOptions& options) const override;
  void ToggleAutoLogin() override;
  void ToggleCloseWithoutPassword() override;
  bool ConfirmUserPassword(CWnd* parent, const wchar_t* language) override;

  // Single instance: when a top-level dialog titled "Telvane" runs (in this or another process of the same
  // user), restores it if minimised or brings its last active pop-up forward, and returns true.
  static bool ActivateRunningInstance();

  CString m_strProgramDir;   // the program folder, ending in a backslash
  CString m_strSkinDir;      // the program folder followed by "Skin\"
  CString m_strBackupDir;    // "RecvFile\Backup\" under the program folder
  CString m_strUserFaceDir;  // "RecvFile\UserFace\" under the program folder
  CString m_strLayoutDir;    // where the live view keeps "ScreenSave.xml": the program folder
  CString m_strVersion;      // "%d.%d.%d.%d" of the program file
  int m_nMsgPort = APP_DEFAULT_MSG_PORT;
  int m_bAutoLogin = 0;  // the program was started with "autologin"

  XMysql m_mysql;  // the shared connection of the UI thread and the data cache
  CDataCache* m_pDataCache = nullptr;
  UiConfigDoc m_uiConfig;       // the loaded "ui.xml"
  _PROJECT_INFO m_projectInfo;  // the current project; id 1 until the start-up reads the project row
  char m_szAppId[APP_KEY_BUFFER_BYTES];
  char m_szAppPwd[APP_KEY_BUFFER_BYTES];
  int64_t m_nVirtualRootOrganId = 0;

  CString m_strUserName;  // the logged-in user, set by the login thread
  int64_t m_nUserId = 0;
  int64_t m_nRoleLevel = 0;
  int64_t m_nRoleId = 0;
  int m_nAdminFlag = 0;                    // the role's registered_role: non-zero makes an administrator
  std::map<std::string, int> m_mapRights;  // granted right keys

 private:
  // Steps of InitInstance; each returns false when the program must end.
  void ReadServerAddresses(const CString& configIni);
  void PrepareFolders();
  void LoadDocuments();
  void ReadLanguage();

  std::vector<std::string> m_arguments;
  CRanvikClientDlg* m_pMainDlg = nullptr;
};

// The services the pages hand each other, as the program sets them at start-up: the meeting editor's staff
// picker, the staff pages' face detector and face-sending dialog, the face library's use of the staff import and
// the visitor page's face sender. Tests install them as the program does.
void InstallPageServices();

// Returns 1 and "%d.%d.%d.%d" of the running program file's version block (major, minor, build, revision);
// 0 when the file has none or it cannot be read.
int GetFileVersionText(CString& text);

extern CRanvikClientApp theApp;
