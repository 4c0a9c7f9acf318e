// A record page's job measured two ways on one test database: through XMysql (the count, then the page read into
// records) and straight through libmariadb into the same wide-text rows, the baseline of the record-page benches.
#pragma once

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <cstdlib>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "core/TextConvert.h"
#include "mysql/XMysql.h"
#include "tests/support/TestDb.h"

namespace bench {

// Both functions connect before the timed loop, so the cost of connecting stays out of the figure,
// and both take the statements as a pair: the count first, the page second. Each iteration runs
// the two in that order on the one connection and builds its rows afresh, so allocating and
// freeing them is timed too. A failed connection or statement marks the benchmark as skipped with
// an error and ends it.
inline void XMysqlPageJob(benchmark::State& state, telvane::test::TestDb& database,
                          const std::pair<std::string, std::string>& statements) {
  XMysql db;
  if (!db.Open(database.host().c_str(), database.database().c_str(), database.user().c_str(),
               database.password().c_str(), static_cast<int>(database.port()))) {
    state.SkipWithError("connect failed");
    return;
  }
  const auto& [countSql, pageSql] = statements;
  for (auto _ : state) {
    int64_t total = 0;
    XMysqlRecordList rows;
    int64_t count = 0;
    if (!db.ExecSqlA(countSql.c_str(), total) || !db.Select_SQL_V1(pageSql.c_str(), rows, count)) {
      state.SkipWithError("query failed");
      break;
    }
    benchmark::DoNotOptimize(rows);
  }
}

// Failures inside the loop break rather than return, so that the connection is still closed at the
// end.
inline void RawPageJob(benchmark::State& state, telvane::test::TestDb& database,
                       const std::pair<std::string, std::string>& statements) {
  MYSQL* connection = database.Connect();
  if (connection == nullptr) {
    state.SkipWithError("connect failed");
    return;
  }
  const auto& [countSql, pageSql] = statements;
  for (auto _ : state) {
    if (mysql_real_query(connection, countSql.data(), countSql.size()) != 0) {
      state.SkipWithError("count failed");
      break;
    }
    // The count's result has to be fetched whole before the connection accepts the page's
    // statement.
    MYSQL_RES* total = mysql_store_result(connection);
    MYSQL_ROW first = mysql_fetch_row(total);
    benchmark::DoNotOptimize(first != nullptr && first[0] != nullptr ? std::atoll(first[0]) : 0);
    mysql_free_result(total);
    if (mysql_real_query(connection, pageSql.data(), pageSql.size()) != 0) {
      state.SkipWithError("page failed");
      break;
    }
    MYSQL_RES* result = mysql_store_result(connection);
    const unsigned int columns = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    std::list<std::vector<std::pair<std::wstring, std::wstring>>> rows;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
      // The lengths belong to the row just fetched, so they are asked for again after each fetch.
      const unsigned long* lengths = mysql_fetch_lengths(result);
      auto& record = rows.emplace_back();
      record.reserve(columns);
      for (unsigned int i = 0; i < columns; ++i) {
        // A NULL column adds no entry: a row of 5 columns with 2 NULLs gives a record of 3 pairs.
        if (row[i] != nullptr) {
          record.emplace_back(Utf8ToWstring(fields[i].name), Utf8ToWstring(std::string(row[i], lengths[i])));
        }
      }
    }
    mysql_free_result(result);
    benchmark::DoNotOptimize(rows);
  }
  mysql_close(connection);
}

}  // namespace bench
