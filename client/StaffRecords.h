// The staff records and statements that the staff pages and the face library both use: the selected staff rows,
// a person of a bulk import and the pictures it stages, the department list and insert, and the call that stores
// an imported person. Pure functions, any thread (the department insert uses the connection it is given).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "BaseClass/RecordQueries.h"

class XMysql;

// The selected staff rows: UserID to the row's columns of attend_user_v, ordered as texts ("10" before "9").
typedef std::map<std::wstring, std::map<std::wstring, std::wstring>> UserRowMap;

namespace attend {

// ---- Bulk import ----
// One person of a bulk import: column name to value, both UTF-8.
typedef std::map<std::string, std::string> ImportRow;
typedef std::vector<ImportRow> ImportRowList;
// A picture an import wrote beside its final name, to be put in place once the person is stored.
struct StagedFace {
  std::wstring staged;
  std::wstring target;
};
typedef std::vector<StagedFace> StagedFaceList;
// The quoted, escaped values of the columns in order ('' for a missing column); -1 (out untouched) without
// columns.
int BuildSqlValueList(const ImportRow& row, const std::vector<std::string>& columns, std::string& out);
// The call that stores one imported person (its answer is the person's id, "-1" refused); values as
// BuildSqlValueList gives them.
std::string ImportUserCall(const std::string& values);

// ---- Departments (attend_depart) ----
// The department list query (kDepartListQuery) is the record pages' (BaseClass/RecordQueries.h).
// How a stored department meets a row of the same id: the insert is refused, or the row stays as it is and the
// statement succeeds (the built-in groups the start-up writes only where they are missing).
enum class DepartIdTaken { kRefuse, kKeep };
// The one statement that stores a department: an id above 0 is stored as given, 0 or below lets the server
// number it; the UTF-8 name is escaped on db's connection.
std::string DepartInsertSql(XMysql& db, int64_t id, const std::string& nameUtf8,
                            DepartIdTaken taken = DepartIdTaken::kRefuse);
// Runs DepartInsertSql: the stored department's id, 0 when the server refused it (id taken, no connection).
int64_t InsertDepart(XMysql& db, int64_t id, const std::string& nameUtf8);

}  // namespace attend
