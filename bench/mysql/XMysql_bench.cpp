// XMysql against plain libmariadb calls doing the same work in the same run: selects of 1,000 and 20,000
// rows read into (field name, value) wide-text rows, and a run of 10,000 single-row inserts with an escaped
// text each. The insert run commits once at its end on both sides, so that the disk's flush of each commit,
// which both would wait for alike, does not drown the client's own cost.
//
// It needs a database server. Start the private test server and run it with the server's variables:
//   eval "$(tests/dataserver/start-test-server /tmp/telvane-bench-db)"
//   build/bench/mysql/bench_xmysql
//   tests/dataserver/stop-test-server /tmp/telvane-bench-db
#include <benchmark/benchmark.h>
#include <mysql.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "core/TextConvert.h"
#include "bench/common/RatioReport.h"
#include "mysql/XMysql.h"

namespace {

// Times XMysql and the bare client library on the same statements against a throwaway database.
// main reads the server's address from the environment, PrepareDatabase creates and fills the
// tables, the benchmarks run, and DropDatabase removes everything again. g_server ties these steps
// together: each connection is opened from it, and its database name exists only once
// PrepareDatabase has set it. Each benchmark opens its own connection before its timed loop.
struct Server {
  std::string host, user, password, database;
  unsigned int port = 0;
};

Server g_server;
// Keep this a multiple of 1000, because PrepareDatabase inserts whole batches, and no smaller than
// the largest select below, or LIMIT would return fewer rows than the benchmarks report as
// processed.
constexpr int kTableRows = 20000;
constexpr int kInsertRun = 10000;

// An empty variable counts as unset, so main stops with its usage text instead of trying to
// connect with a blank value.
const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Returns null after printing the reason; otherwise the caller owns the connection and must close
// it. A null database connects without selecting one, which is needed before the database exists
// and for dropping it.
MYSQL* RawConnect(const char* database) {
  MYSQL* connection = mysql_init(nullptr);
  // Without this the client library would use the Unix socket for the host name localhost and
  // ignore the configured port.
  const unsigned int protocol = MYSQL_PROTOCOL_TCP;
  mysql_options(connection, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_options(connection, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // CLIENT_MULTI_STATEMENTS is what lets PrepareDatabase send its two CREATE TABLE statements as
  // one string.
  if (mysql_real_connect(connection, g_server.host.c_str(), g_server.user.c_str(), g_server.password.c_str(),
                         database, g_server.port, nullptr, CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS) ==
      nullptr) {
    std::fprintf(stderr, "bench_xmysql: cannot connect: %s\n", mysql_error(connection));
    mysql_close(connection);
    return nullptr;
  }
  return connection;
}

bool RunRaw(MYSQL* connection, const std::string& sql) {
  if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
    std::fprintf(stderr, "bench_xmysql: %s\n", mysql_error(connection));
    return false;
  }
  // Every result has to be fetched and freed before the connection accepts another command.
  // Statements that yield no rows give a null result here, so there is nothing to free for them.
  do {
    if (MYSQL_RES* result = mysql_store_result(connection)) mysql_free_result(result);
  } while (mysql_next_result(connection) == 0);
  return true;
}

// A database of its own with 20,000 rows to read and an empty table to insert into.
bool PrepareDatabase() {
  MYSQL* connection = RawConnect(nullptr);
  if (connection == nullptr) return false;
  // The process id keeps runs at the same time on one machine out of each other's tables.
  g_server.database = "bench_xmysql_" + std::to_string(getpid());
  bool ok = RunRaw(connection, "CREATE DATABASE " + g_server.database + " CHARACTER SET utf8mb4") &&
            RunRaw(connection, "USE " + g_server.database) &&
            RunRaw(connection,
                   "CREATE TABLE b_rows (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(64), devid BIGINT, "
                   "tm DATETIME, note VARCHAR(64) NULL) ENGINE=InnoDB;"
                   "CREATE TABLE b_insert (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(64), devid BIGINT) "
                   "ENGINE=InnoDB;");
  // Twenty statements of 1,000 rows each fill the table, which saves a round trip per row. The
  // first failure clears ok and ends the loop.
  for (int start = 0; ok && start < kTableRows; start += 1000) {
    std::string sql = "INSERT INTO b_rows (name, devid, tm, note) VALUES ";
    for (int i = start; i < start + 1000; ++i) {
      sql += (i > start ? ",(" : "(");
      // Row 65 becomes '设备 65' with devid 1001 (1000 + 65 % 64) and the note 'note'; row 66 gets
      // devid 1002 and a NULL note, as does every row whose number divides by 3, so that the
      // selects also meet NULL values.
      sql += "'设备 " + std::to_string(i) + "'," + std::to_string(1000 + i % 64) + ",'2024-05-01 12:00:00',";
      sql += (i % 3 == 0 ? "NULL)" : "'note')");
    }
    ok = RunRaw(connection, sql);
  }
  ok = ok && RunRaw(connection, "SELECT COUNT(*), MAX(name) FROM b_rows");  // warm the table for both sides
  mysql_close(connection);
  return ok;
}

void DropDatabase() {
  if (MYSQL* connection = RawConnect(nullptr)) {
    RunRaw(connection, "DROP DATABASE IF EXISTS " + g_server.database);
    mysql_close(connection);
  }
}

// Ordering by the primary key makes both sides read the same rows in the same order.
std::string SelectSql(int64_t rows) {
  return "SELECT id, name, devid, tm, note FROM b_rows ORDER BY id LIMIT " + std::to_string(rows);
}

void BM_XMysqlSelect(benchmark::State& state) {
  XMysql db;
  db.Open(g_server.host.c_str(), g_server.database.c_str(), g_server.user.c_str(), g_server.password.c_str(),
          static_cast<int>(g_server.port));
  const std::string sql = SelectSql(state.range(0));
  for (auto _ : state) {
    // Declared inside the loop, so that freeing the rows is timed as well, just as in
    // BM_RawSelect.
    XMysqlRecordList rows;
    int64_t count = 0;
    if (!db.Select_SQL_V1(sql.c_str(), rows, count)) state.SkipWithError("select failed");
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same rows read with plain calls into the same kind of rows.
void BM_RawSelect(benchmark::State& state) {
  MYSQL* connection = RawConnect(g_server.database.c_str());
  const std::string sql = SelectSql(state.range(0));
  for (auto _ : state) {
    std::list<std::vector<std::pair<std::wstring, std::wstring>>> rows;
    if (mysql_real_query(connection, sql.data(), sql.size()) != 0) state.SkipWithError("select failed");
    MYSQL_RES* result = mysql_store_result(connection);
    const unsigned int columns = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    std::vector<std::wstring> labels;
    // The field names are converted once per result and then copied into each row's pairs.
    for (unsigned int i = 0; i < columns; ++i) labels.push_back(Utf8ToWstring(fields[i].name));
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
      // The lengths belong to the row just fetched, so they must be asked for again after each
      // fetch.
      const unsigned long* lengths = mysql_fetch_lengths(result);
      auto& record = rows.emplace_back();
      record.reserve(columns);
      for (unsigned int i = 0; i < columns; ++i) {
        // A NULL column is left out of the record, so a row without a note holds four pairs
        // instead of five.
        if (row[i] != nullptr) record.emplace_back(labels[i], Utf8ToWstring(std::string(row[i], lengths[i])));
      }
    }
    mysql_free_result(result);
    benchmark::DoNotOptimize(rows);
  }
  mysql_close(connection);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_XMysqlInsertRun(benchmark::State& state) {
  XMysql db;
  db.Open(g_server.host.c_str(), g_server.database.c_str(), g_server.user.c_str(), g_server.password.c_str(),
          static_cast<int>(g_server.port));
  for (auto _ : state) {
    int64_t id = 0;
    db.ExecSql("START TRANSACTION", id);
    for (int i = 0; i < kInsertRun; ++i) {
      // No quotes are written around the name here, unlike in BM_RawInsertRun, so QuoteText has to
      // supply them along with the escaping.
      const std::string sql = "INSERT INTO b_insert (name, devid) VALUES (" +
                              db.QuoteText("抓拍 O'Brien " + std::to_string(i)) + "," + std::to_string(i % 64) + ")";
      if (!db.ExecSql(sql, id)) state.SkipWithError("insert failed");
    }
    db.ExecSql("COMMIT", id);
  }
  state.SetItemsProcessed(state.iterations() * kInsertRun);
}

void BM_RawInsertRun(benchmark::State& state) {
  MYSQL* connection = RawConnect(g_server.database.c_str());
  for (auto _ : state) {
    RunRaw(connection, "START TRANSACTION");
    for (int i = 0; i < kInsertRun; ++i) {
      const std::string name = "抓拍 O'Brien " + std::to_string(i);
      // Escaping can at worst double each byte, and the call adds a terminating zero. "抓拍 O'Brien
      // 7" is 16 bytes in UTF-8, so the buffer gets 33; the apostrophe gains one byte, and the
      // resize cuts the text to 17.
      std::string escaped(name.size() * 2 + 1, '\0');
      escaped.resize(mysql_real_escape_string(connection, escaped.data(), name.data(), name.size()));
      const std::string sql = "INSERT INTO b_insert (name, devid) VALUES ('" + escaped + "'," +
                              std::to_string(i % 64) + ")";
      if (mysql_real_query(connection, sql.data(), sql.size()) != 0) state.SkipWithError("insert failed");
      // Reads the new row's id, since ExecSql is given a variable for one on the other side.
      benchmark::DoNotOptimize(mysql_insert_id(connection));
    }
    RunRaw(connection, "COMMIT");
  }
  mysql_close(connection);
  state.SetItemsProcessed(state.iterations() * kInsertRun);
}

BENCHMARK(BM_RawSelect)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMysqlSelect)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
// The fixed count adds "/iterations:3" to the name, which main's table must repeat. Each side adds
// 30,000 rows per run to b_insert, which is not emptied in between.
BENCHMARK(BM_RawInsertRun)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMysqlInsertRun)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const char* host = Env("TELVANE_TEST_DB_HOST");
  const char* port = Env("TELVANE_TEST_DB_PORT");
  const char* user = Env("TELVANE_TEST_DB_USER");
  const char* password = Env("TELVANE_TEST_DB_PASSWORD");
  if (host == nullptr || port == nullptr || user == nullptr || password == nullptr) {
    std::fprintf(
        stderr,
        "bench_xmysql needs a database server; none is configured (TELVANE_TEST_DB_*).\n"
        "Run it as:\n"
        "  eval \"$(tests/dataserver/start-test-server /tmp/telvane-bench-db)\"\n"
        "  <build>/bench/mysql/bench_xmysql\n"
        "  tests/dataserver/stop-test-server /tmp/telvane-bench-db\n");
    return 2;  // nothing was measured: never a success
  }
  g_server = {host, user, password, "", static_cast<unsigned int>(std::atoi(port))};
  // Initialises the client library before the first connection is made.
  mysql_library_init(0, nullptr, nullptr);
  if (!PrepareDatabase()) {
    // The failure may have come after CREATE DATABASE, so the drop is still needed; IF EXISTS
    // covers the case where it came before.
    DropDatabase();
    return 1;
  }
  // The result is kept, not returned at once, so that the database is dropped first.
  const int result = bench::RunWithRatios(
      argc, argv,
      {
          {"select 1,000 rows", "BM_XMysqlSelect/1000", "BM_RawSelect/1000", 1.3},
          {"select 20,000 rows", "BM_XMysqlSelect/20000", "BM_RawSelect/20000", 1.3},
          {"10,000 single-row inserts", "BM_XMysqlInsertRun/iterations:3", "BM_RawInsertRun/iterations:3", 1.3},
      });
  DropDatabase();
  return result;
}
