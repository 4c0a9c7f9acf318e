/*
 * Gathers the columns of one row as pairs of SQL literals, opened and edited, and turns them into
 * a single conditional update. Literals enter the statement unescaped, so callers must quote texts
 * beforehand.
 */
#include "client/RowUpdate.h"

#include <utility>

RowUpdate::RowUpdate(std::string table, std::string keyCondition)
    : m_strTable(std::move(table)), m_strKey(std::move(keyCondition)) {}

void RowUpdate::Text(const char* column, const std::string& opened, const std::string& edited) {
  m_columns.push_back({column, opened, edited, true});
}

void RowUpdate::Number(const char* column, long long opened, long long edited) {
  m_columns.push_back({column, std::to_string(opened), std::to_string(edited), false});
}

bool RowUpdate::Changed() const {
  for (const Column& column : m_columns) {
    if (column.opened != column.edited) return true;
  }
  return false;
}

std::string RowUpdate::Statement() const {
  // With no change the set list would be empty, which is not valid SQL.
  if (!Changed()) return std::string();
  std::string set;
  std::string where = m_strKey;
  // With key id=12, `name` edited from 'a' to 'b' and `n` left at 3, this gives set `name`='b'
  // where id=12 and BINARY `name`='a' and `n`=3.
  for (const Column& column : m_columns) {
    const std::string name = "`" + column.name + "`";
    if (column.opened != column.edited) set += (set.empty() ? "" : ",") + name + "=" + column.edited;
    // BINARY: the tables' collation would take "Li" for "li" and ignore trailing spaces.
    where += " and " + (column.text ? "BINARY " + name : name) + "=" + column.opened;
  }
  return "update " + m_strTable + " set " + set + " where " + where;
}
