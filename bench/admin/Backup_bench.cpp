// The database backup against mariadb-dump in the same run: a 200,000-row record table written to a file,
// ours as one JSON line a row in keyset pages, the baseline as mariadb-dump's SQL text of the same table.
// Items are rows, so the report reads as rows per second.
//
// It needs a database server. Start the private test server and run it with the server's variables:
//   eval "$(tests/dataserver/start-test-server /tmp/telvane-bench-db)"
//   build/bench/admin/bench_backup
//   tests/dataserver/stop-test-server /tmp/telvane-bench-db
#include <benchmark/benchmark.h>
#include <mysql.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common/RatioReport.h"
#include "client/SystemSettings.h"
#include "client/admin/BackupModel.h"

namespace {

// Must stay a multiple of 5000, since Prepare writes whole batches; the report title in main also
// spells the number out.
constexpr int kRows = 200000;
// main fills in the server and login, and Prepare adds the scheme name, which both benchmarks and
// Drop then read.
DbSettings g_db;
std::string g_folder;

const char* Env(const char* name) {
  // A variable set to an empty string counts as not set.
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool Run(MYSQL* connection, const std::string& sql) {
  if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
    std::fprintf(stderr, "bench_backup: %s\n", mysql_error(connection));
    return false;
  }
  // Each result has to be fetched and freed before the connection accepts another query.
  // Statements without rows give a null result, which is skipped.
  do {
    if (MYSQL_RES* result = mysql_store_result(connection)) mysql_free_result(result);
  } while (mysql_next_result(connection) == 0);
  return true;
}

// Pass null to connect without choosing a database, as is needed before the scheme exists. The
// caller closes the returned connection; on failure the handle is already closed here.
MYSQL* Connect(const char* database) {
  MYSQL* connection = mysql_init(nullptr);
  // Without this the client library would take a host of "localhost" to mean the Unix socket and
  // ignore the port.
  const unsigned int protocol = MYSQL_PROTOCOL_TCP;
  mysql_options(connection, MYSQL_OPT_PROTOCOL, &protocol);
  // The inserted names hold Chinese text in UTF-8, so the connection has to use the same character
  // set.
  mysql_options(connection, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (mysql_real_connect(connection, g_db.DbHost.c_str(), g_db.DbUser.c_str(), g_db.DbPass.c_str(), database,
                         static_cast<unsigned>(g_db.DbPort), nullptr, CLIENT_MULTI_STATEMENTS) == nullptr) {
    std::fprintf(stderr, "bench_backup: cannot connect: %s\n", mysql_error(connection));
    mysql_close(connection);
    return nullptr;
  }
  return connection;
}

// A record table shaped like the capture records: key, device, times, names and a picture path.
bool Prepare() {
  MYSQL* connection = Connect(nullptr);
  if (connection == nullptr) return false;
  // The process id keeps simultaneous runs on one server in separate databases.
  g_db.DbScheme = "bench_backup_" + std::to_string(getpid());
  // The chain stops at the first failure. USE is needed because the connection was opened without
  // a database.
  bool ok = Run(connection, "CREATE DATABASE " + g_db.DbScheme + " CHARACTER SET utf8mb4") &&
            Run(connection, "USE " + g_db.DbScheme) &&
            Run(connection,
                "CREATE TABLE attend_record (RecordID BIGINT AUTO_INCREMENT PRIMARY KEY, DeviceID BIGINT, "
                "UserID BIGINT, UserName VARCHAR(64), RecTM DATETIME, Temperature INT, Picture VARCHAR(255)) "
                "ENGINE=InnoDB");
  // Forty statements of 5000 rows each; a failed one ends the loop through ok.
  for (int start = 0; ok && start < kRows; start += 5000) {
    std::string sql = "INSERT INTO attend_record (DeviceID, UserID, UserName, RecTM, Temperature, Picture) VALUES ";
    for (int i = start; i < start + 5000; ++i) {
      // For i = 5003 in the batch starting at 5000, the row gets a leading comma, device 5003 % 64
      // = 11, user 3 and temperature 360 + 8 = 368.
      sql += (i > start ? ",(" : "(") + std::to_string(i % 64) + "," + std::to_string(i % 5000) + ",'员工" +
             std::to_string(i % 5000) + "','2024-05-01 08:00:00'," + std::to_string(360 + i % 9) +
             ",'RecvFile/FaceImage/" + std::to_string(i) + ".jpg')";
    }
    ok = Run(connection, sql);
  }
  mysql_close(connection);
  return ok;
}

// Opens its own connection because Prepare has closed its one. The folder is removed even when the
// server can't be reached.
void Drop() {
  if (MYSQL* connection = Connect(nullptr)) {
    Run(connection, "DROP DATABASE IF EXISTS " + g_db.DbScheme);
    mysql_close(connection);
  }
  std::filesystem::remove_all(g_folder);
}

void BM_BackupTable(benchmark::State& state) {
  for (auto _ : state) {
    // A new job for each pass puts the start position back to 0, so every iteration covers the
    // whole table.
    BackupJob job;
    job.tables = {{"attend_record", L"record", "RecordID"}};
    job.positions = {0};
    job.folder = CString(std::filesystem::path(g_folder).wstring().c_str());
    // The callbacks stand in for the owner of a backup: it is never told to stop, its progress
    // goes nowhere and its waits return at once.
    job.running = [] { return true; };
    job.post = [](int, const CString&) {};
    job.wait = [](int) {};
    if (RunBackup(job, g_db) != 0) state.SkipWithError("backup failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_MariadbDumpTable(benchmark::State& state) {
  // The redirection needs a shell, so the measured time includes starting the shell and the dump
  // program. Each pass overwrites dump.sql.
  const std::string command = "mariadb-dump --protocol=tcp -h " + g_db.DbHost + " -P " +
                              std::to_string(g_db.DbPort) + " -u " + g_db.DbUser +
                              " --skip-ssl --single-transaction " + g_db.DbScheme + " attend_record > " + g_folder +
                              "/dump.sql";
  // The dump program reads its password from this variable, inherited through the shell, which
  // keeps it off the command line.
  setenv("MYSQL_PWD", g_db.DbPass.c_str(), 1);
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("mariadb-dump failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The fixed count becomes part of the benchmark's name as "/iterations:3"; the names given to
// RunWithRatios in main must change with it.
BENCHMARK(BM_MariadbDumpTable)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackupTable)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const char* host = Env("TELVANE_TEST_DB_HOST");
  const char* port = Env("TELVANE_TEST_DB_PORT");
  const char* user = Env("TELVANE_TEST_DB_USER");
  const char* password = Env("TELVANE_TEST_DB_PASSWORD");
  if (host == nullptr || port == nullptr || user == nullptr || password == nullptr) {
    std::fprintf(stderr,
                 "bench_backup needs a database server; none is configured (TELVANE_TEST_DB_*).\n"
                 "Run it as:\n"
                 "  eval \"$(tests/dataserver/start-test-server /tmp/telvane-bench-db)\"\n"
                 "  <build>/bench/admin/bench_backup\n"
                 "  tests/dataserver/stop-test-server /tmp/telvane-bench-db\n");
    // Exit code 2 marks a missing configuration, apart from the 1 returned when preparation fails.
    return 2;
  }
  g_db.DbHost = host;
  g_db.DbUser = user;
  g_db.DbPass = password;
  g_db.DbPort = std::atoi(port);
  g_folder = (std::filesystem::temp_directory_path() / ("bench_backup_" + std::to_string(getpid()))).string();
  // The folder has to exist before the benchmarks run, as the shell's redirection doesn't create
  // directories.
  std::filesystem::create_directories(g_folder);
  mysql_library_init(0, nullptr, nullptr);
  if (!Prepare()) {
    // A failed preparation may already have created the database or some of its rows.
    Drop();
    return 1;
  }
  const int result = bench::RunWithRatios(
      argc, argv,
      {{"back up 200,000 rows", "BM_BackupTable/iterations:3", "BM_MariadbDumpTable/iterations:3", 2.0}});
  // Cleanup waits until both benchmarks are done, and its outcome doesn't alter the exit code.
  Drop();
  return result;
}
