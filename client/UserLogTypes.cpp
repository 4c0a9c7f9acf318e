/*
 * Gives operation-log codes their texts, writes log entries through the data cache and does the
 * log page's paging arithmetic. The table supplies the texts, UserLogTypeKey the language keys.
 * The AddUserLog with a key fills its text in the program's language and passes it to the plain
 * one, which alone reaches the cache.
 */
#include "client/UserLogTypes.h"

#include "core/Lang.h"
#include "BaseClass/MainDlgServices.h"
#include "core/TextConvert.h"
#include "client/DataCache.h"

const std::vector<UserLogType>& UserLogTypeTable() {
  // Built on the first call and kept for the whole run, so references and text pointers taken from
  // it stay valid.
  static const std::vector<UserLogType> table = {
      {-1, L"所有类型"},        {100, L"用户登录"},       {200, L"更新RanvikToken"}, {300, L"删除用户"},
      {301, L"增加用户"},       {302, L"获取用户列表"},   {303, L"修改用户信息"},    {400, L"获取设备分组"},
      {401, L"增加设备分组"},   {403, L"修改设备分组"},   {500, L"获取角色列表"},    {501, L"增加角色"},
      {502, L"删除角色"},       {503, L"修改角色"},       {600, L"获取轮询设备"},    {601, L"增加轮询分组"},
      {602, L"删除轮询分组"},   {603, L"修改轮询分组"},   {610, L"获取轮询分组"},    {700, L"获取授权列表"},
      {701, L"更新设备授权"},   {702, L"删除授权分组"},   {800, L"获取用户主分组"},  {900, L"获取设备列表"},
      {1000, L"获取监视器列表"}, {1100, L"获取项目列表"},  {1200, L"获取软件版本列表"}, {1300, L"更改设备分组"},
      {1301, L"批量更改设备分组"}, {1401, L"增加设备"},    {1402, L"删除设备"},       {1403, L"修改设备"},
      {1500, L"日志查询"},      {1600, L"处理报警"},    {1700, L"数据备份"},
  };
  return table;
}

std::string UserLogTypeKey(int code) {
  if (code == -1) return "USERLOG_TY_Z1";
  return "USERLOG_TY_" + std::to_string(code);
}

CString UserLogTypeText(CLang& lang, int code) {
  for (const UserLogType& type : UserLogTypeTable()) {
    if (type.code == code) return lang.GetText(UserLogTypeKey(code).c_str(), type.defaultText);
  }
  return CString(std::to_wstring(code).c_str());
}

int64_t AddUserLog(int code, const CString& info) {
  if (g_pDataCache == nullptr) return -1;
  return g_pDataCache->dbAddUserLog(code, WstringToUtf8(std::wstring(info.View())));
}

int64_t AddUserLog(int code, const char* key, const wchar_t* defaultText, const std::vector<CString>& values) {
  return AddUserLog(code, FillText(ProgramLang().GetText(key, defaultText), values));
}

// At 320 pixels the formula gives (320 - 60) / 26 = 10, so it joins the fixed value without a
// jump; 580 pixels give 20.
int UserLogPageSize(int listHeight) { return listHeight >= 320 ? (listHeight - 60) / 26 : 10; }

int UserLogPageCount(long long allCount, int pageSize) {
  if (pageSize <= 0 || allCount <= 0) return 0;
  // Adding pageSize - 1 rounds up: 101 entries at 20 give 120 / 20 = 6 pages, while 100 give 119 /
  // 20 = 5.
  return static_cast<int>((allCount + pageSize - 1) / pageSize);
}
