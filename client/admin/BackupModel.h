// The database backup and its restore routine, without windows.
//
// A backup run writes the chosen tables into a new folder named by its local start time ("_2", "_3" ...
// when a run of the same second exists), one file "<table>.json" a table, one compact JSON object a row
// (members sorted, every value a string, pure ASCII, LF line ends). Tables are read in keyset pages of
// their key column, so memory holds one page whatever the table's size. Folder and files are readable by
// their owner only.
//
// Threads: RunBackup runs on the backup page's job thread with a connection of its own, made from the copy
// of the database settings it is given; it reaches the page only through the post callback. RestoreBackup
// runs on its caller's thread with its own connection.
#pragma once

#include <json/json.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win/cstring.h"

struct DbSettings;
class XMysql;

// One table of the backup list.
struct _BACKUP_TABLE {
  std::string table;  // also the file name stem
  CString text;       // the table's name on the page and in the status texts
  std::string key;    // the column the table is read by, in ascending order
};

// The list's rows with their text keys and Chinese defaults.
struct BackupTableDef {
  const char* table;
  const char* textKey;
  const wchar_t* defaultText;
  const char* key;
};
const std::vector<BackupTableDef>& BackupTableDefs();

// Rows a page query asks for.
constexpr int kBackupPageRows = 1000;
// Failed queries in a row after which a table is given up (and reported).
constexpr int kBackupMaxFailures = 11;
// Levels of the posted texts: 0 the run started, 1 progress, 88 the run ended.
constexpr int kBackupLevelStart = 0;
constexpr int kBackupLevelInfo = 1;
constexpr int kBackupLevelEnd = 88;

// The texts a run posts; the page fills them from its language part.
struct BackupTexts {
  CString start = L"开始备份中...";
  CString dbError = L"连接数据库失败";
  CString createFileError = L"创建文件失败";
  CString reading = L"读取数据表[%s]中%d...";
  CString saving = L"保存数据表[%s]中%d...";
  CString tableOk = L"备份数据表[%s]成功，共%d条记录";
  CString tableFailed = L"备份数据表[%s]失败";
  CString exportFail = L"导出失败";
  CString exportOk = L"导出结束";
  CString savedIn = L"%s，备份文件夹：%s";  // the end text and the run folder
};

struct BackupJob {
  std::vector<_BACKUP_TABLE> tables;
  std::vector<int> positions;  // chosen positions in tables, ascending
  CString folder;              // the backup folder; the run folder is made inside it
  BackupTexts texts;
  std::function<bool()> running;                             // false once a stop was asked
  std::function<void(int level, const CString& text)> post;  // every status text
  std::function<void(int ms)> wait;                          // a pause that ends early on a stop request
  bool withPasswords = true;  // false: the password columns (backup::PasswordColumns) are left out
};

// Runs the backup with a connection opened from the settings (host, schema, user, password, port). The
// run folder it wrote into goes to runFolder (set before the first text is posted), and the end text names it. 0 when every chosen table was written whole, -1 otherwise
// (a cancel, a file that could not be created, a table given up).
int RunBackup(const BackupJob& job, const DbSettings& db, CString* runFolder = nullptr);

// The pieces of the backup, for its tests.
namespace backup {
// One row's line: a compact JSON object of the members in byte order, every value written as a string,
// non-ASCII as lower-case \u escapes (surrogate pairs above U+FFFF, \ufffd for bytes that are not UTF-8),
// ending in one line feed.
std::string RowLine(const Json::Value& row);
// The page query: the first page without lower bound, later ones after the last key, written as a number
// when it is one and as an escaped quoted text otherwise.
std::string PageQuery(XMysql& db, const std::string& table, const std::string& key, const std::string* lastKey);
// "%04d-%02d-%02d_%02d%02d%02d" of the local time, then "_2", "_3" ... until the name is free; the folder
// is created (owner-only) and its path returned with a trailing backslash; empty when it cannot be made.
CString MakeRunFolder(const CString& folder);
// A posted text with the table's name and a count ("%s" and "%d"); no other sequence is read as a format.
CString TableText(const CString& format, const CString& table, long long count);
// The columns of a table that hold a password or its digest (cameras', program users', the project's app
// password); a backup by anyone but the administrator leaves them out.
const std::vector<std::string>& PasswordColumns(const std::string& table);
}  // namespace backup

// Loads a run folder into the database of the connection: each "<table>.json" of the list that the folder
// holds replaces that table's rows, in one transaction a table; values are inserted as the text they hold
// (an empty value goes into a column that is not text as NULL where the column allows it). A row without a
// password column (a backup without passwords) keeps the value the database holds for its key. 0 on success,
// -1 when a file could not be read, a row names a column the table lacks or holds an array or object, or the
// server refused a statement (that table is left as it was).
int RestoreBackup(XMysql& db, const CString& runFolder, const std::vector<_BACKUP_TABLE>& tables,
                  std::function<void(const CString& text)> progress = nullptr);
