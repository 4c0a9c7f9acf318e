/*
 * Gives a test group a freshly created database on the configured server and removes it
 * afterwards. StartGroup reads the server from the environment and builds a TestDb, whose
 * constructor creates a uniquely named database and runs the schema files, then the seed files if
 * asked, through RunScript. An empty error_ means ready, so a failing step has to leave its reason
 * there. The database sits in a static member, so the tests of a group share its contents. Execute
 * and the query helpers open a connection per call, so session state does not carry over between
 * them.
 */
#include "tests/support/TestDb.h"

#include <mysqld_error.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace telvane::test {

namespace fs = std::filesystem;

namespace {

// A variable set to an empty string counts as unset, so an empty password is reported as missing.
const char* EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

// Unique across the processes of one test run (ctest runs groups side by side) and across runs that
// share the server.
std::string UniqueDatabaseName() {
  // Keeps names apart within one process even if the random part repeats.
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  std::ostringstream name;
  // With process id 812, random value 0x1f3a and the first call this gives "tvt_812_1f3a_1";
  // std::dec keeps the counter out of hex.
  name << "tvt_" << ::getpid() << '_' << std::hex << random() << '_' << std::dec << ++counter;
  return name.str();
}

// Leaves *text alone when the file cannot be opened; an empty file gives empty text and true.
bool ReadWholeFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  *text = content.str();
  return true;
}

std::string ConnectionError(MYSQL* connection) {
  return std::to_string(mysql_errno(connection)) + " " + mysql_error(connection);
}

std::string SeedFolderOf(const std::string& schemaDir) { return (fs::path(schemaDir) / "seed").string(); }

// Owns a handle, possibly null, and closes it on every return path. Copying is deleted because two
// owners would close the same handle twice.
class Connection {
 public:
  explicit Connection(MYSQL* handle) : handle_(handle) {}
  ~Connection() {
    if (handle_ != nullptr) mysql_close(handle_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  MYSQL* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  MYSQL* handle_;
};

// An empty database name connects without a default database, which creating and dropping need.
// The caller owns the returned handle.
MYSQL* ConnectTo(const TestDbServer& server, const std::string& database, unsigned long flags,
                 std::string* error) {
  MYSQL* connection = mysql_init(nullptr);
  if (connection == nullptr) {
    if (error != nullptr) *error = "mysql_init failed";
    return nullptr;
  }
  // Seconds. Options take effect only when set between mysql_init and mysql_real_connect.
  unsigned int timeout = 10;
  mysql_options(connection, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_options(connection, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (mysql_real_connect(connection, server.host.c_str(), server.user.c_str(), server.password.c_str(),
                         database.empty() ? nullptr : database.c_str(), server.port, nullptr,
                         flags) == nullptr) {
    // The reason is read from the handle, so this has to come before mysql_close; a handle that
    // failed to connect still has to be closed.
    if (error != nullptr) {
      *error = "cannot connect to " + server.host + ":" + std::to_string(server.port) + " as " +
               server.user + ": " + ConnectionError(connection);
    }
    mysql_close(connection);
    return nullptr;
  }
  return connection;
}

}  // namespace

std::optional<TestDbServer> TestDbServer::FromEnvironment(std::string* missing) {
  TestDbServer server;
  std::string absent;
  // Collects all absent names instead of stopping at the first, giving for example
  // "TELVANE_TEST_DB_HOST, TELVANE_TEST_DB_USER".
  auto take = [&absent](const char* name, std::string* into) {
    if (const char* value = EnvironmentValue(name)) {
      *into = value;
    } else {
      absent += absent.empty() ? name : std::string(", ") + name;
    }
  };
  std::string port;
  take("TELVANE_TEST_DB_HOST", &server.host);
  take("TELVANE_TEST_DB_PORT", &port);
  take("TELVANE_TEST_DB_USER", &server.user);
  take("TELVANE_TEST_DB_PASSWORD", &server.password);
  if (!port.empty()) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(port.c_str(), &end, 10);
    // "3306x" stops at the x and is rejected, as are 0 and 65536. The complaint goes into absent,
    // so the value cast below is never returned in that case.
    if (*end != '\0' || value == 0 || value > 65535) {
      absent += absent.empty() ? "" : ", ";
      absent += "a valid TELVANE_TEST_DB_PORT (got \"" + port + "\")";
    }
    server.port = static_cast<unsigned int>(value);
  }
  if (!absent.empty()) {
    if (missing != nullptr) *missing = absent;
    return std::nullopt;
  }
  if (const char* socket = EnvironmentValue("TELVANE_TEST_DB_SOCKET")) server.socket = socket;
  const char* schema = EnvironmentValue("TELVANE_TEST_DB_SCHEMA_DIR");
  server.schemaDir = schema != nullptr ? schema : TELVANE_SOURCE_DIR "/dataserver/schema";
  return server;
}

TestDb::TestDb(TestDbServer server, TestDbOptions options)
    : server_(std::move(server)), database_(UniqueDatabaseName()) {
  // ok() looks only at error_, so a failure that left no text gets one here.
  if (!CreateAndLoad(options) && error_.empty()) error_ = "creating the test database failed";
}

TestDb::~TestDb() { Drop(); }

MYSQL* TestDb::Connect(std::string* error, unsigned long clientFlags) const {
  return ConnectTo(server_, database_, clientFlags, error);
}

bool TestDb::Execute(const std::string& sql, std::string* error) const {
  std::string reason;
  Connection connection(Connect(&reason));
  // RunScript is skipped when connecting failed, and reason then holds the connection error.
  const bool ran = connection && RunScript(connection.get(), sql, &reason);
  if (!ran && error != nullptr) *error = reason;
  return ran;
}

std::optional<std::string> TestDb::QueryValue(const std::string& sql) const {
  Connection connection(Connect());
  if (!connection || mysql_real_query(connection.get(), sql.data(), sql.size()) != 0) return std::nullopt;
  MYSQL_RES* result = mysql_store_result(connection.get());
  if (result == nullptr) return std::nullopt;
  std::optional<std::string> value;
  MYSQL_ROW row = mysql_fetch_row(result);
  if (row != nullptr && mysql_num_fields(result) > 0 && row[0] != nullptr) {
    // The length comes from the server's row, so a value with zero bytes inside is kept whole.
    value = std::string(row[0], mysql_fetch_lengths(result)[0]);
  }
  mysql_free_result(result);
  return value;
}

std::vector<std::string> TestDb::QueryColumn(const std::string& sql) const {
  std::vector<std::string> values;
  Connection connection(Connect());
  if (!connection || mysql_real_query(connection.get(), sql.data(), sql.size()) != 0) return values;
  MYSQL_RES* result = mysql_store_result(connection.get());
  if (result == nullptr) return values;
  while (MYSQL_ROW row = mysql_fetch_row(result))
    values.emplace_back(row[0] != nullptr ? std::string(row[0], mysql_fetch_lengths(result)[0]) : std::string());
  mysql_free_result(result);
  return values;
}

// Statements are counted from 1 for the error text: in "a; b; c" a failing c is reported as
// "statement 3". Number 0 means the multi-statement option itself could not be switched on.
bool TestDb::RunScript(MYSQL* connection, const std::string& script, std::string* error) {
  auto fail = [&](int statement) {
    if (error != nullptr) *error = "statement " + std::to_string(statement) + ": " + ConnectionError(connection);
    return false;
  };
  if (mysql_set_server_option(connection, MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0) return fail(0);
  int statement = 1;
  if (mysql_real_query(connection, script.data(), script.size()) != 0) {
    // A script of nothing but comments and blanks holds no statement.
    return mysql_errno(connection) == ER_EMPTY_QUERY ? true : fail(statement);
  }
  for (;;) {
    // Each result has to be fetched and freed before the next statement's can be read. A null
    // result is normal for a statement without columns; with a nonzero field count it means that
    // fetching failed.
    if (MYSQL_RES* result = mysql_store_result(connection)) {
      mysql_free_result(result);
    } else if (mysql_field_count(connection) != 0) {
      return fail(statement);
    }
    // Below 0 there are no more results, 0 means another one is ready, above 0 the next statement
    // failed.
    const int next = mysql_next_result(connection);
    if (next < 0) return true;
    ++statement;
    // A comment after the last semicolon arrives as an empty query, which ends the script
    // successfully.
    if (next > 0) return mysql_errno(connection) == ER_EMPTY_QUERY ? true : fail(statement);
  }
}

std::vector<std::string> TestDb::SqlFilesOf(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ignored;
  // With the error code passed, a missing folder gives an empty range instead of an exception.
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    if (entry.is_regular_file() && entry.path().extension() == ".sql") files.push_back(entry.path().string());
  }
  // Directory order is unspecified, so sorting by file name is what fixes the load order.
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return fs::path(a).filename() < fs::path(b).filename();
  });
  return files;
}

// The prefix runs on the same connection as the files because the user variables it sets exist
// only in that session.
bool TestDb::LoadFiles(MYSQL* connection, const std::vector<std::string>& files, const std::string& prefix) {
  if (!prefix.empty() && !RunScript(connection, prefix, &error_)) return false;
  for (const std::string& file : files) {
    std::string text;
    if (!ReadWholeFile(file, &text)) {
      error_ = "cannot read " + file;
      return false;
    }
    std::string reason;
    if (!RunScript(connection, text, &reason)) {
      error_ = "loading " + file + " failed at " + reason;
      return false;
    }
  }
  return true;
}

std::string TestDb::SeedVariables(MYSQL* connection, const TestDbOptions& options) const {
  auto quoted = [connection](const std::string& text) {
    // Escaping can double each byte and adds a terminating zero: "it's" needs a buffer of 9, and
    // the returned length 5 trims the rest.
    std::string escaped(text.size() * 2 + 1, '\0');
    escaped.resize(mysql_real_escape_string(connection, escaped.data(), text.data(), text.size()));
    return "'" + escaped + "'";
  };
  // The older digest form (MD5 over the password's code page 936 bytes, lower-case hex), as databases of
  // earlier versions hold it: the client still logs it in and renews it at that login. Tests that make the
  // current form make it through the client's own function.
  std::string sql =
      "SET @telvane_admin_pwd_digest = MD5(CONVERT(" + quoted(options.adminPassword) + " USING gbk));";
  // An empty option sets nothing, leaving the variable NULL for the seed files.
  if (!options.appId.empty()) sql += " SET @telvane_appid = " + quoted(options.appId) + ";";
  if (!options.appPassword.empty()) sql += " SET @telvane_apppwd = " + quoted(options.appPassword) + ";";
  return sql;
}

bool TestDb::CreateAndLoad(const TestDbOptions& options) {
  Connection admin(ConnectTo(server_, "", 0, &error_));
  if (!admin) return false;
  const std::string create =
      "CREATE DATABASE `" + database_ + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci";
  if (mysql_real_query(admin.get(), create.data(), create.size()) != 0) {
    error_ = "cannot create database " + database_ + ": " + ConnectionError(admin.get());
    return false;
  }
  // Set before anything is loaded, so that the destructor also drops a database whose loading
  // failed.
  created_ = true;

  Connection connection(Connect(&error_, CLIENT_MULTI_STATEMENTS));
  if (!connection) return false;
  const std::vector<std::string> schema = SqlFilesOf(server_.schemaDir);
  // An empty list would otherwise load nothing and pass as a ready database.
  if (schema.empty()) {
    error_ = "no schema files in " + server_.schemaDir;
    return false;
  }
  if (!LoadFiles(connection.get(), schema, "")) return false;
  if (options.seed) {
    const std::string seedFolder = SeedFolderOf(server_.schemaDir);
    if (!LoadFiles(connection.get(), SqlFilesOf(seedFolder), SeedVariables(connection.get(), options))) {
      return false;
    }
  }
  return true;
}

// Does nothing if creation never succeeded. Errors are not reported, and created_ stays true when
// the drop fails.
void TestDb::Drop() {
  if (!created_) return;
  Connection admin(ConnectTo(server_, "", 0, nullptr));
  if (!admin) return;
  const std::string drop = "DROP DATABASE IF EXISTS `" + database_ + "`";
  if (mysql_real_query(admin.get(), drop.data(), drop.size()) == 0) created_ = false;
}

std::unique_ptr<TestDb> DbTestGroup::db_;
std::string DbTestGroup::skipReason_;

void DbTestGroup::StartGroup(const TestDbOptions& options) {
  // The static members are shared by all groups derived from DbTestGroup, so an earlier database
  // is dropped and its skip reason cleared first.
  db_.reset();
  skipReason_.clear();
  std::string missing;
  std::optional<TestDbServer> server = TestDbServer::FromEnvironment(&missing);
  if (!server) {
    skipReason_ = "no test database server: " + missing +
                  " not set (scripts/test starts one with tests/dataserver/start-test-server)";
    return;
  }
  // The object is kept even if its set-up failed; SetUp then fails the tests with its error.
  db_ = std::make_unique<TestDb>(*server, options);
}

void DbTestGroup::TearDownTestSuite() { db_.reset(); }

void DbTestGroup::SetUp() {
  // GTEST_SKIP returns from SetUp, so db_ is not dereferenced below when null.
  if (!db_) GTEST_SKIP() << skipReason_;
  ASSERT_TRUE(db_->ok()) << "test database " << db_->database() << ": " << db_->error();
}

}  // namespace telvane::test
