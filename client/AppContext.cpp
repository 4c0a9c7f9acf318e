/*
 * Fills the application object's keys and the session's rights, and answers rights checks from
 * them. Keys pass from the ini file through a length check into fixed buffers; rights pass from
 * the role's JSON text into a map that HasRight searches. With the administrator flag at 0 and the
 * map empty, HasRight refuses.
 */
#include "client/AppContext.h"

#include <json/json.h>

#include <cstring>
#include <memory>

#include "platform/win/codepage.h"
#include "platform/win/profile.h"

CRanvikClientApp theApp;

namespace {

// Copies a narrow text into a key buffer; a text of more than 127 bytes is stored empty.
void CopyAppKey(char (&buffer)[APP_KEY_BUFFER_BYTES], const char* text) {
  // Zeroing the whole buffer first leaves it terminated on each way out, a null or too long text
  // included.
  std::memset(buffer, 0, sizeof(buffer));
  if (text == nullptr) return;
  const size_t length = std::strlen(text);
  if (length >= sizeof(buffer)) return;
  std::memcpy(buffer, text, length);
}

std::string ReadConfigText(const CString& iniPath, const wchar_t* key, const char* defaultValue) {
  // A marker no real value holds tells a missing key from an empty one.
  const wchar_t* const missing = L"\x01missing\x01";
  wchar_t buffer[1024] = {};
  GetPrivateProfileStringW(APP_CONFIG_SECTION, key, missing, buffer, 1024, iniPath.GetString());
  if (std::wcscmp(buffer, missing) == 0) return defaultValue;
  const std::string ansi = win::WideToAnsi(buffer);
  // The length is measured after the conversion, because one wide character can take several bytes
  // in the code page.
  return ansi.size() < APP_KEY_BUFFER_BYTES ? ansi : std::string(defaultValue);
}

}  // namespace

CRanvikClientApp::CRanvikClientApp() {
  m_projectInfo.id = 1;
  CopyAppKey(m_szAppId, APP_DEFAULT_APPID);
  CopyAppKey(m_szAppPwd, APP_DEFAULT_APPPWD);
}

CRanvikClientApp::~CRanvikClientApp() = default;

void CRanvikClientApp::LoadAppKeys(const CString& configIniPath) {
  const std::string appId = ReadConfigText(configIniPath, APP_CONFIG_KEY_APPID, APP_DEFAULT_APPID);
  const std::string appPwd = ReadConfigText(configIniPath, APP_CONFIG_KEY_APPPWD, APP_DEFAULT_APPPWD);
  SetAppKeys(appId.c_str(), appPwd.c_str());
}

void CRanvikClientApp::SetAppKeys(const char* appId, const char* appPassword) {
  CopyAppKey(m_szAppId, appId);
  CopyAppKey(m_szAppPwd, appPassword);
}

int CRanvikClientApp::SetLoginUser(const _ROLE_INFO& role) {
  m_nRoleLevel = role.level;
  m_nRoleId = role.id;
  m_nAdminFlag = role.registered_role;

  const std::string text = win::WideToAnsi(role.rolejson.View());
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value rights;
  std::string errors;
  // Level, id and flag are already set here, so a role whose rights text is empty or no JSON still
  // gets those, with no rights added.
  if (text.empty() || !reader->parse(text.data(), text.data() + text.size(), &rights, &errors)) return 0;
  if (!rights.isObject()) return 0;
  for (const std::string& name : rights.getMemberNames()) m_mapRights.emplace(name, 1);
  return 0;
}

bool CRanvikClientApp::HasRight(const char* key, const char* subKey) const {
  if (m_nAdminFlag != 0) return true;
  if (key == nullptr) return false;
  const auto granted = [this](const std::string& name) {
    const auto it = m_mapRights.find(name);
    return it != m_mapRights.end() && it->second != 0;
  };
  // A granted sub-key alone is not enough: for "video" and "play" both "video" and "video_play"
  // must be in the map.
  if (!granted(key)) return false;
  if (subKey == nullptr) return true;
  return granted(std::string(key) + "_" + subKey);
}
