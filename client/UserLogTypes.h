// The operation log's types: the codes written to sys_systemlog.type with their display texts, in the order
// of the log page's type box (the first entry, -1, stands for every type), and the codes this program writes.
#pragma once

#include <string>
#include <vector>

#include "platform/win/cstring.h"

class CLang;

struct UserLogType {
  int code;
  const wchar_t* defaultText;
};

const std::vector<UserLogType>& UserLogTypeTable();
// "USERLOG_TY_Z1" for -1, otherwise "USERLOG_TY_" and the code.
std::string UserLogTypeKey(int code);
// The display text of a code in the language part's language; the code in decimal when the table lacks it.
CString UserLogTypeText(CLang& lang, int code);

// The codes this program writes: logins, the administration actions, device changes, the log's own queries,
// alarm handling, backups and cameras that lose captures for sending too many.
enum UserLogCode {
  USERLOG_LOGIN = 100,
  USERLOG_DELUSER = 300,
  USERLOG_ADDUSER = 301,
  USERLOG_EDITUSER = 303,
  USERLOG_ADDORGAN = 401,
  USERLOG_EDITORGAN = 403,
  USERLOG_ADDROLE = 501,
  USERLOG_DELROLE = 502,
  USERLOG_EDITROLE = 503,
  USERLOG_ROLEDEVICE = 701,
  USERLOG_MOVEDEVICE = 1300,
  USERLOG_MOVEDEVICES = 1301,
  USERLOG_ADDDEVICE = 1401,
  USERLOG_DELDEVICE = 1402,
  USERLOG_EDITDEVICE = 1403,
  USERLOG_QUERYLOG = 1500,
  USERLOG_HANDLEALARM = 1600,
  USERLOG_BACKUP = 1700,
  USERLOG_CAMERADROP = 1800,  // a camera sent more captures or alarms than could be kept
};

// Writes one entry for the logged-in user through the data cache (when there is one); the result of
// CDataCache::dbAddUserLog, or -1 without a cache.
int64_t AddUserLog(int code, const CString& info);
// The same with the description in the program's language: the key's text with its places filled (FillText).
int64_t AddUserLog(int code, const char* key, const wchar_t* defaultText, const std::vector<CString>& values);

// Rows a log page holds for a list of that client height: (h - 60) / 26 from 320 pixels on, else 10.
int UserLogPageSize(int listHeight);
// Pages of a reply: allcount over the page size, rounded up; 0 for no entries.
int UserLogPageCount(long long allCount, int pageSize);
