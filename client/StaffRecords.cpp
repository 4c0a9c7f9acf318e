/*
 * Builds the SQL text that stores imported people and departments, and runs the department insert.
 * An import row becomes a quoted value list, which ImportUserCall wraps in a procedure call;
 * DepartInsertSql composes the statement that InsertDepart executes.
 */
#include "client/StaffRecords.h"

#include "core/SqlEscape.h"
#include "mysql/XMysql.h"

namespace attend {

int BuildSqlValueList(const ImportRow& row, const std::vector<std::string>& columns, std::string& out) {
  if (columns.empty()) return -1;
  out.clear();
  out.reserve(40960);
  bool first = true;
  for (const std::string& column : columns) {
    // With columns a and b and a value x for a alone, the result is 'x','' so later values keep
    // their positions.
    out += first ? "'" : ",'";
    first = false;
    const auto found = row.find(column);
    if (found != row.end()) out += EscapeSqlText(found->second);
    out += "'";
  }
  return 0;
}

std::string ImportUserCall(const std::string& values) { return "call p_Attend_ImportUser(" + values + ");"; }

std::string DepartInsertSql(XMysql& db, int64_t id, const std::string& nameUtf8, DepartIdTaken taken) {
  const std::string name = db.QuoteText(nameUtf8);
  std::string sql = id > 0
                        ? "insert into attend_depart (DeptID,DeptName) values(" + std::to_string(id) + "," + name + ")"
                        : "insert into attend_depart (DeptName) values(" + name + ")";
  // Assigning the column to itself changes nothing, so a duplicate key counts as success.
  if (taken == DepartIdTaken::kKeep) sql += " on duplicate key update DeptID=DeptID";
  return sql + ";";
}

int64_t InsertDepart(XMysql& db, int64_t id, const std::string& nameUtf8) {
  int64_t value = 0;
  return db.ExecSql(DepartInsertSql(db, id, nameUtf8), value) && value > 0 ? value : 0;
}

}  // namespace attend
