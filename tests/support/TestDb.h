// Databases for the tests that need a real server.
//
// scripts/test starts a private MariaDB server (tests/dataserver/start-test-server) and exports where it
// is in TELVANE_TEST_DB_HOST, _PORT, _USER, _PASSWORD, _SOCKET and _SCHEMA_DIR. A test group derives its
// fixture from DbTestGroup (or SeededDbTestGroup) and gets one fresh database of its own, loaded from
// dataserver/schema, for the whole group; the database is dropped when the group ends. Without the
// variables the group's tests are skipped with a message saying so.
//
//   class XMysqlTest : public telvane::test::DbTestGroup {};
//   TEST_F(XMysqlTest, Reads) { MYSQL* c = Db().Connect(); ... mysql_close(c); }
#pragma once

#include <mysql.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mysql/DbSettings.h"

namespace telvane::test {

// The test server, as the environment describes it.
struct TestDbServer {
  std::string host;
  unsigned int port = 0;
  std::string user;
  std::string password;
  std::string socket;     // may be empty; connections use TCP
  std::string schemaDir;  // dataserver/schema; the seed files are in its folder "seed"

  // Reads TELVANE_TEST_DB_*; nullopt, with the names of the missing variables in *missing, when the host,
  // port, user or password is absent. The schema folder defaults to the source tree's.
  static std::optional<TestDbServer> FromEnvironment(std::string* missing = nullptr);
};

struct TestDbOptions {
  bool seed = false;  // also load dataserver/schema/seed: project 1, root group, admin role and user
  std::string adminPassword = "admin";  // the seeded administrator's password (stored as its older MD5 digest)
  std::string appId;        // the project's application id; empty keeps the seed's default
  std::string appPassword;  // the project's application password; empty keeps the seed's default
};

// One uniquely named database on the test server, created and loaded by the constructor and dropped by
// the destructor. A failure is kept in error(); ok() tells whether the database is ready.
class TestDb {
 public:
  explicit TestDb(TestDbServer server, TestDbOptions options = {});
  ~TestDb();
  TestDb(const TestDb&) = delete;
  TestDb& operator=(const TestDb&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  const std::string& host() const { return server_.host; }
  unsigned int port() const { return server_.port; }
  const std::string& user() const { return server_.user; }
  const std::string& password() const { return server_.password; }
  const std::string& socket() const { return server_.socket; }
  const std::string& database() const { return database_; }
  const TestDbServer& server() const { return server_; }

  // A new utf8mb4 connection to this database over TCP, with the given client flags; null on failure with
  // the reason in *error. The caller closes it with mysql_close.
  MYSQL* Connect(std::string* error = nullptr, unsigned long clientFlags = 0) const;

  // Runs SQL text of one or more statements on a connection of its own; false with the reason in *error.
  bool Execute(const std::string& sql, std::string* error = nullptr) const;

  // The first column of the first row of a query; nullopt when the query fails, gives no row or NULL.
  std::optional<std::string> QueryValue(const std::string& sql) const;
  // The first column of every row of a query (NULL as empty); empty when the query fails.
  std::vector<std::string> QueryColumn(const std::string& sql) const;

  // Runs a whole script as one multi-statement request on the connection (switching the option on) and
  // drains every result. False on the first failing statement, with its number and the server's message.
  static bool RunScript(MYSQL* connection, const std::string& script, std::string* error);

  // The .sql files of a folder in name order; empty when the folder is missing.
  static std::vector<std::string> SqlFilesOf(const std::string& folder);

 private:
  bool CreateAndLoad(const TestDbOptions& options);
  bool LoadFiles(MYSQL* connection, const std::vector<std::string>& files, const std::string& prefix);
  std::string SeedVariables(MYSQL* connection, const TestDbOptions& options) const;
  void Drop();

  TestDbServer server_;
  std::string database_;
  bool created_ = false;
  std::string error_;
};

// Points a program account at the database: its host, port, user, password and schema (the rest stays).
inline void PointAccountAt(DbSettings& account, const TestDb& db) {
  account.DbHost = db.host();
  account.DbPort = static_cast<int>(db.port());
  account.DbUser = db.user();
  account.DbPass = db.password();
  account.DbScheme = db.database();
}

// Fixture base of a test group with a database of its own (schema only). A group that needs other
// options defines its own static SetUpTestSuite calling StartGroup.
class DbTestGroup : public ::testing::Test {
 public:
  static void SetUpTestSuite() { StartGroup(TestDbOptions{}); }
  static void TearDownTestSuite();

 protected:
  // Skips the test when no test server is configured; fails it when the group's database is not ready.
  void SetUp() override;

  static TestDb& Db() { return *db_; }
  // True when the group has a database that is ready (false without a configured test server).
  static bool DbReady() { return db_ && db_->ok(); }
  static void StartGroup(const TestDbOptions& options);

 private:
  static std::unique_ptr<TestDb> db_;
  static std::string skipReason_;
};

// A test group whose database also holds the seed (administrator password "admin").
class SeededDbTestGroup : public DbTestGroup {
 public:
  static void SetUpTestSuite() { StartGroup(SeededOptions()); }
  static TestDbOptions SeededOptions() {
    TestDbOptions options;
    options.seed = true;
    return options;
  }
};

}  // namespace telvane::test
