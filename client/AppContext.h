// The application object's part that the project model relies on: the project record every query filters
// on, the application id and password that select the project row, the project's root organisation, the
// shared database connection, and the logged-in user's role and rights. The application shell builds the
// rest of CRanvikClientApp (start-up, windows, folders) on this part.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "client/ProjectRecords.h"
#include "mysql/XMysql.h"
#include "platform/win/cstring.h"

// Where config.ini keeps the application id and password, and their defaults: the values of the project row
// that a new installation's database holds.
constexpr const wchar_t* APP_CONFIG_SECTION = L"Config";
constexpr const wchar_t* APP_CONFIG_KEY_APPID = L"appid";
constexpr const wchar_t* APP_CONFIG_KEY_APPPWD = L"apppwd";
constexpr const char* APP_DEFAULT_APPID = "telvane";
constexpr const char* APP_DEFAULT_APPPWD = "telvane-local";

// Size of the application id and password buffers; each text holds at most 127 bytes in the system code page.
constexpr int APP_KEY_BUFFER_BYTES = 128;

class CRanvikClientApp {
 public:
  CRanvikClientApp();
  ~CRanvikClientApp();
  CRanvikClientApp(const CRanvikClientApp&) = delete;
  CRanvikClientApp& operator=(const CRanvikClientApp&) = delete;

  // Reads the application id and password from section "Config" of config.ini ("appid", "apppwd"); a key
  // that is missing, or a value that does not fit 127 bytes in the system code page, gives its default.
  void LoadAppKeys(const CString& configIniPath);
  // Sets the application id and password directly (narrow texts in the system code page); a text that does
  // not fit 127 bytes is stored empty, so it selects no project.
  void SetAppKeys(const char* appId, const char* appPassword);

  // Copies the logged-in user's role level, id and administrator flag from the role record and grants every
  // member name of its rights text. Returns 0.
  int SetLoginUser(const _ROLE_INFO& role);
  // The administrator has every right (a null key included); otherwise the key must be granted and, with a
  // sub-key, also the key joined to the sub-key by "_". Exact, case-sensitive comparisons.
  bool HasRight(const char* key, const char* subKey = nullptr) const;

  CString m_strProgramDir;  // the program folder, ending in a backslash
  CString m_strSkinDir;     // the program folder followed by "Skin\"

  XMysql m_mysql;               // the shared connection of the UI thread and the data cache
  _PROJECT_INFO m_projectInfo;  // the current project; id 1 until the start-up reads the project row
  char m_szAppId[APP_KEY_BUFFER_BYTES];
  char m_szAppPwd[APP_KEY_BUFFER_BYTES];
  int64_t m_nVirtualRootOrganId = 0;

  CString m_strUserName;  // the logged-in user, set by the login thread
  int64_t m_nUserId = 0;
  int64_t m_nRoleLevel = 0;
  int64_t m_nRoleId = 0;
  int m_nAdminFlag = 0;                   // the role's registered_role: non-zero makes an administrator
  std::map<std::string, int> m_mapRights;  // granted right keys
};

extern CRanvikClientApp theApp;
