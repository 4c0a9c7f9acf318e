/*
 * Runs SQL for the schema tests and turns the server's answers into texts a test can compare. Line
 * and Plan build on Query, which passes its statement to Fetch; Fetch opens a connection of its
 * own through Db().Connect and reads the rows with the MySQL C API. RunAll, RunFailing and Value
 * go straight to Db(). Failures are reported with EXPECT macros, so a test carries on after one.
 */
#include "tests/dataserver/SchemaTest.h"

#include <mysql.h>

#include <memory>

namespace telvane::test {

namespace {

struct Closer {
  void operator()(MYSQL* connection) const { mysql_close(connection); }
};

// Runs a statement and returns every row of its first result; false with the server's message otherwise.
bool Fetch(const TestDb& db, const std::string& sql, Rows* rows, std::string* error) {
  std::unique_ptr<MYSQL, Closer> connection(db.Connect(error));
  if (!connection) return false;
  if (mysql_real_query(connection.get(), sql.data(), sql.size()) != 0) {
    *error = mysql_error(connection.get());
    return false;
  }
  // A null result has two meanings: the statement has no columns, as an INSERT, or storing its
  // rows failed. The field count tells them apart.
  MYSQL_RES* result = mysql_store_result(connection.get());
  if (result == nullptr) {
    if (mysql_field_count(connection.get()) != 0) {
      *error = mysql_error(connection.get());
      return false;
    }
    return true;  // a statement without rows
  }
  const unsigned int columns = mysql_num_fields(result);
  while (MYSQL_ROW row = mysql_fetch_row(result)) {
    const unsigned long* lengths = mysql_fetch_lengths(result);
    Row values;
    for (unsigned int i = 0; i < columns; ++i) {
      // The length matters because a column value may hold zero bytes, at which a plain C string
      // would end.
      values.push_back(row[i] == nullptr ? std::string("NULL") : std::string(row[i], lengths[i]));
    }
    rows->push_back(std::move(values));
  }
  mysql_free_result(result);
  // A CALL ends with a status result; a failing later statement of the procedure shows here.
  while (mysql_next_result(connection.get()) == 0) {
    if (MYSQL_RES* more = mysql_store_result(connection.get())) mysql_free_result(more);
  }
  // The loop above ends both when no result is left and when a later one fails; only the error
  // number shows which.
  if (mysql_errno(connection.get()) != 0) {
    *error = mysql_error(connection.get());
    return false;
  }
  return true;
}

}  // namespace

void SchemaTest::RunAll(const std::vector<std::string>& statements) {
  for (const std::string& statement : statements) {
    std::string error;
    EXPECT_TRUE(Db().Execute(statement, &error)) << statement << "\n" << error;
  }
}

std::string SchemaTest::RunFailing(const std::string& statement) {
  std::string error;
  EXPECT_FALSE(Db().Execute(statement, &error)) << statement << " succeeded";
  return error;
}

std::string SchemaTest::Value(const std::string& sql) { return Db().QueryValue(sql).value_or("<none>"); }

Rows SchemaTest::Query(const std::string& sql) {
  Rows rows;
  std::string error;
  EXPECT_TRUE(Fetch(Db(), sql, &rows, &error)) << sql << "\n" << error;
  return rows;
}

std::string SchemaTest::Line(const std::string& sql) {
  const Rows rows = Query(sql);
  if (rows.empty()) return "<none>";
  std::string line;
  for (size_t i = 0; i < rows[0].size(); ++i) line += (i == 0 ? "" : "|") + rows[0][i];
  return line;
}

std::vector<std::string> SchemaTest::Plan(const std::string& sql) {
  std::vector<std::string> plan;
  // EXPLAIN columns: id, select_type, table, type, possible_keys, key, ...
  for (const Row& row : Query("EXPLAIN " + sql)) {
    // A full scan without a key gives "t:ALL:NULL" for table t.
    if (row.size() > 5) plan.push_back(row[2] + ":" + row[3] + ":" + row[5]);
  }
  return plan;
}

}  // namespace telvane::test
