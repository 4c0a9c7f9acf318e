#include "client/shell/DefaultData.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/Lang.h"
#include "core/PathUtil.h"
#include "core/UiConfigDoc.h"
#include "core/WriteLog.h"
#include "client/attendance/AttendQueries.h"
#include "mysql/XMysql.h"
#include "platform/win/codepage.h"
#include "platform/win/file.h"
#include "platform/win/format.h"
#include "platform/win/path.h"

namespace {

constexpr int kExitRequested = -100;

struct Department {
  int id;
  const char* key;
  const wchar_t* name;
};

const Department kDepartments[] = {
    {1, "INNSER_GRP_1", L"黑名单"},
    {2, "INNSER_GRP_2", L"白名单"},
    {3, "INNSER_GRP_3", L"VIP用户"},
    {4, "INNSER_GRP_4", L"普通用户"},
};

std::string Escaped(XMysql& db, CLang& lang, const char* key, const wchar_t* defaultText) {
  return db.EscapeText(win::WideToUtf8(lang.GetText(key, defaultText).GetString()));
}

// Several workstations share the database: a start adds what is missing and leaves every existing row as it is.
// The installation names the project's root group with a placeholder; the first start names it in its language,
// and no later start (of another language) names it again. The built-in plans 18 and 19 keep the installation's
// names, which the plan page shows in each viewer's language.
const char* const kInstalledRootName = "默认分组";

std::vector<std::string> DefaultStatements(XMysql& db, CLang& lang, const UiConfigDoc& ui) {
  std::vector<std::string> statements;
  // Without the switch this workstation wants no built-in departments; the staff of other workstations may
  // belong to them, so they are not taken away either.
  if (ui.IsEnabled("CRanvikClientDlg", "NEED_DEFAULT_VIPDEPT_NAME") != 0) {
    for (const Department& department : kDepartments) {
      const std::string name = win::WideToUtf8(lang.GetText(department.key, department.name).GetString());
      statements.push_back(attend::DepartInsertSql(db, department.id, name, attend::DepartIdTaken::kKeep));
    }
  }
  // Staff saved with the default rule hold rule 1: a database without rules gets that rule as a real row (Monday
  // to Friday, the table's default hours), so the first rule an operator creates takes the next number and never
  // judges staff nobody gave it.
  statements.push_back("insert into attend_rule (RuleID, RuleName, WorkDate) select 1, '" +
                       Escaped(db, lang, "UserDlg_sels_RuleID_1", L"默认规则") +
                       "', '1,2,3,4,5' from dual where not exists (select 1 from attend_rule);");
  return statements;
}

// A regular file itself, not a link or anything else.
bool IsRegularFile(const std::string& native) {
  struct stat info {};
  return lstat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void LogScriptFailure(const std::string& file, const std::string& error) {
  Json::Value entry;
  entry["ac"] = "updatesql";
  entry["msg"] = "script failed";
  entry["fname"] = file;
  entry["err"] = error;
  entry["f"] = __FILE__;
  entry["ln"] = __LINE__;
  entry["func"] = "InitDefaultGroups";
  g_WriteLog.Write(entry, 1);
}

constexpr char kScriptMarksTable[] =
    "CREATE TABLE IF NOT EXISTS sys_upgrade_script (ScriptName VARCHAR(255) NOT NULL, "
    "RunTM DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (ScriptName)) "
    "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;";
constexpr unsigned int kErrNoSuchTable = 1146;

// The names of the scripts that have run on this database; false when they cannot be read (nothing runs then). A
// database made before the marks gets their table.
bool ReadScriptMarks(XMysql& db, std::set<std::string>& marked) {
  XMysqlRecordList rows;
  int64_t count = 0;
  if (db.Select_SQL_V1("select ScriptName from sys_upgrade_script;", rows, count)) {
    for (const XMysqlRecord& row : rows) marked.insert(row.GetValueUtf8(L"ScriptName"));
    return true;
  }
  int64_t value = 0;
  return db.GetLastErrno() == kErrNoSuchTable && db.ExecSql(kScriptMarksTable, value);
}

// Runs every regular "*.sql" file of the folder in the order the file system lists them, unless the database
// marks it as run (by this workstation or another one); a script that ran is marked, and its file goes.
void RunUpgradeScripts(XMysql& db, const CString& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(folder + L"*.sql", &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::set<std::string> marked;
  bool marksRead = false;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const CString path = folder + found.cFileName;
    const std::string native = win::ToNativePath(path.GetString());
    if (!IsRegularFile(native)) continue;
    const std::string name = win::WideToUtf8(found.cFileName);
    if (!marksRead && !(marksRead = ReadScriptMarks(db, marked))) {
      LogScriptFailure(name, "the marks of the scripts that have run cannot be read: " + db.GetLastError());
      break;
    }
    if (marked.count(name) != 0) {
      DeleteFileW(path);
      continue;
    }
    std::ifstream in(native, std::ios::binary);
    if (!in) continue;
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    if (script.empty()) continue;
    int64_t value = 0;
    if (db.ExecMutSql(script, value)) {
      if (db.ExecSql("insert ignore into sys_upgrade_script (ScriptName) values (" + db.QuoteText(name) + ");",
                     value)) {
        DeleteFileW(path);
      } else {
        LogScriptFailure(name, "ran, but could not be marked: " + db.GetLastError());
      }
    } else {
      LogScriptFailure(name, db.GetLastError());
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

// The default rule judges staff only on the days of its calendar, and a month summed over no calendar has no days:
// a default rule never given a calendar gets this year's, as "初始化" would build it.
void GiveDefaultRuleItsCalendar(XMysql& db) {
  int64_t bare = 0;
  if (!db.ExecSqlA("select exists (select 1 from attend_rule where RuleID=1) and "
                   "not exists (select 1 from attend_holiday where RuleID=1);",
                   bare) ||
      bare != 1) {
    return;
  }
  // This year's, and last year's too in January, when the monthly report starts on December.
  int64_t thisYear = 0;
  int64_t lastMonthsYear = 0;
  if (!db.ExecSqlA("select YEAR(CURDATE());", thisYear) ||
      !db.ExecSqlA("select YEAR(CURDATE() - INTERVAL 1 MONTH);", lastMonthsYear)) {
    return;
  }
  std::vector<int64_t> years = {thisYear};
  if (lastMonthsYear != thisYear) years.push_back(lastMonthsYear);
  for (const int64_t year : years) {
    int64_t value = 0;
    if (db.ExecSqlA(("call p_Attend_InitRule(1, " + std::to_string(year) + ");").c_str(), value)) continue;
    Json::Value entry;
    entry["ac"] = "defaultrule";
    entry["msg"] = "calendar not built";
    entry["year"] = static_cast<Json::Int64>(year);
    entry["err"] = db.GetLastError();
    entry["func"] = "GiveDefaultRuleItsCalendar";
    g_WriteLog.Write(entry, 1);
  }
}

}  // namespace

int InitDefaultGroups(XMysql& db, CLang& lang, const UiConfigDoc& ui, const CString& programDir,
                      const std::function<int()>& pump) {
  const std::vector<std::string> statements = DefaultStatements(db, lang, ui);
  if (pump() == kExitRequested) return kExitRequested;
  for (const std::string& statement : statements) {
    int64_t value = 0;
    db.ExecSql(statement, value);
    if (pump() == kExitRequested) return kExitRequested;
  }
  GiveDefaultRuleItsCalendar(db);
  if (pump() == kExitRequested) return kExitRequested;
  if (!PathExists((programDir + L"noupdate.dat").GetString(), true)) RunUpgradeScripts(db, programDir + L"updatesql\\");
  return 0;
}

void NameProjectRootGroup(XMysql& db, CLang& lang, int64_t projectId) {
  int64_t value = 0;
  db.ExecSql("update sys_organ set `name`='" + Escaped(db, lang, "DEVICE_GROPROOT", L"设备列表") +
                 "' where virtualRoot=1 and proj_id=" + std::to_string(projectId) +
                 " and `name`=" + db.QuoteText(kInstalledRootName) + ";",
             value);
}
