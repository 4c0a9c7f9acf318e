/*
 * Turns write statements into counter updates and counter readings into the set of tables to read
 * again. On the writing side TablesWritten finds the table's bit in the SQL text and BumpSql
 * builds the statement that raises its counter. On the reading side VersionsFromRows,
 * ChangedTables and TableQuery lead from the counter rows to the queries for the tables that
 * moved. Both sides rest on kTables, which ties each bit to its table name and sort column.
 */
#include "client/ModelChanges.h"

#include <cctype>

#include "client/SqlText.h"
#include "mysql/XMysql.h"

namespace modelchange {

namespace {

struct TableText {
  unsigned table;
  const char* name;
  const char* order;  // the column the model reads the rows in
};

// BumpSql writes its rows in the order of this table, so the order is part of the locking rule and
// must be the same in every program that writes the counters. A new table needs an entry here, a
// bit in Table and a higher kTableCount.
const TableText kTables[kTableCount] = {
    {kDevices, "sys_device", "id"},          {kOrgans, "sys_organ", "id"},
    {kUsers, "sys_user", "id"},              {kRoles, "sys_role", "id"},
    {kRoleDevices, "sys_role_device", "role_id"}, {kRoleOrgans, "sys_role_organ", "role_id"},
    {kPlans, "sys_record_project", "ProjID"},
};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The next word of the statement: letters, digits, '_', '$', '.' or a back-quoted name (without its quotes).
std::string NextWord(std::string_view sql, size_t& at) {
  while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
  // Quoted and plain pieces that touch are joined into one word: `db`.`sys_user` is read as db,
  // then the dot, then sys_user, and gives db.sys_user.
  std::string word;
  while (at < sql.size()) {
    const char c = sql[at];
    if (c == '`') {
      const size_t close = sql.find('`', at + 1);
      // A quote that is never closed ends the word without moving at; the next call then returns
      // an empty word, which ends the loop in TablesWritten.
      if (close == std::string_view::npos) return Lower(word);
      word.append(sql.substr(at + 1, close - at - 1));
      at = close + 1;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.') {
      word += c;
      ++at;
    } else {
      // The character is not consumed. In sys_user(id) the word is sys_user and at stays on the
      // bracket.
      break;
    }
  }
  return Lower(word);
}

unsigned TableOfName(std::string name) {
  const size_t dot = name.rfind('.');  // schema.table
  if (dot != std::string::npos) name = name.substr(dot + 1);
  for (const TableText& table : kTables) {
    if (name == table.name) return table.table;
  }
  return 0;
}

}  // namespace

const char* const kReadVersionsSql = "select tbl, ver from sys_change";

const char* TableName(unsigned table) {
  for (const TableText& entry : kTables) {
    if (entry.table == table) return entry.name;
  }
  return "";
}

// For "INSERT IGNORE INTO `sys_user` (id)" the verb is insert, the loop passes over ignore and
// into, and sys_user gives kUsers.
unsigned TablesWritten(std::string_view sql) {
  size_t at = 0;
  const std::string verb = NextWord(sql, at);
  if (verb != "insert" && verb != "replace" && verb != "update" && verb != "delete") return 0;
  std::string word = NextWord(sql, at);
  while (word == "low_priority" || word == "delayed" || word == "high_priority" || word == "ignore" ||
         word == "quick" || word == "into" || word == "from") {
    word = NextWord(sql, at);
  }
  return TableOfName(word);
}

// For kDevices | kUsers the values are ('sys_device',1),('sys_user',1). The duplicate-key clause
// needs a unique key on tbl; without one each call would add rows and leave the old counters
// unchanged.
std::string BumpSql(unsigned tables) {
  std::string values;
  for (const TableText& table : kTables) {
    if ((tables & table.table) == 0) continue;
    values += (values.empty() ? "('" : ",('") + std::string(table.name) + "',1)";
  }
  if (values.empty()) return std::string();
  return "insert into sys_change (tbl, ver) values " + values + " on duplicate key update ver=ver+1";
}

Versions VersionsFromRows(const std::list<XMysqlRecord>& rows) {
  Versions versions;
  for (const XMysqlRecord& row : rows) {
    versions[row.GetValueUtf8(L"tbl")] = ParseLeadingInt64(row.GetValue(L"ver"));
  }
  return versions;
}

unsigned ChangedTables(const Versions& seen, const Versions& now) {
  const auto value = [](const Versions& versions, const char* name) {
    const auto found = versions.find(name);
    return found == versions.end() ? int64_t{0} : found->second;
  };
  unsigned changed = 0;
  for (const TableText& table : kTables) {
    // Tested for difference, not for growth, so a counter that went back, as after a restored
    // backup, also causes a reading. Seen sys_user 3 against now sys_user 4 and sys_role 1 gives
    // kUsers | kRoles.
    if (value(seen, table.name) != value(now, table.name)) changed |= table.table;
  }
  return changed;
}

std::string TableQuery(unsigned table, int64_t projectId) {
  for (const TableText& entry : kTables) {
    if (entry.table != table) continue;
    return SqlFormat("SELECT * FROM %s where proj_id='%lld' order by %s asc", entry.name, projectId, entry.order);
  }
  return std::string();
}

}  // namespace modelchange
