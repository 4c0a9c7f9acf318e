// The test-database helper itself: where it finds the server, what a group's database holds, how scripts
// run, and that databases go away.
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

using telvane::test::DbTestGroup;
using telvane::test::SeededDbTestGroup;
using telvane::test::TestDb;
using telvane::test::TestDbOptions;
using telvane::test::TestDbServer;

namespace {

// Sets environment variables for one scope and puts the old values back.
class EnvironmentScope {
 public:
  // A null value removes the variable, which is how a test stands in for one that was never set.
  void Set(const char* name, const char* value) {
    // Only the first Set of a name records the old value. A second one would otherwise save what
    // the test itself had put there, and the destructor would restore that.
    if (saved_.count(name) == 0) {
      const char* old = std::getenv(name);
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvironmentScope() {
    for (const auto& [name, value] : saved_) {
      // No saved value means the variable did not exist before; it is removed again and not left
      // behind as an empty one.
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// QueryValue gives an optional, and an empty one never equals "1", so a failed query reads as
// "does not exist". Tests therefore check for true before they check for false.
bool DatabaseExists(const TestDb& other, const std::string& name) {
  return other.QueryValue("select count(*) from information_schema.schemata where schema_name = '" + name +
                          "'") == "1";
}

}  // namespace

TEST(TestDbServerTest, MissingOrBadVariablesAreNamed) {
  struct Case {
    const char* host;
    const char* port;
    const char* password;
    const char* expectedInMessage;
  };
  // The last three ports are present but unusable: 0 is no port to connect to, "33o6" contains a
  // letter, and 70000 is above 65535. Their message must say "valid" in front of the name, to tell
  // a bad value from a missing one.
  const Case cases[] = {
      {nullptr, "3306", "x", "TELVANE_TEST_DB_HOST"},
      {"127.0.0.1", nullptr, "x", "TELVANE_TEST_DB_PORT"},
      {"127.0.0.1", "3306", "", "TELVANE_TEST_DB_PASSWORD"},
      {"127.0.0.1", "0", "x", "valid TELVANE_TEST_DB_PORT"},
      {"127.0.0.1", "33o6", "x", "valid TELVANE_TEST_DB_PORT"},
      {"127.0.0.1", "70000", "x", "valid TELVANE_TEST_DB_PORT"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that each case starts from the real environment, restored at the
    // end of the case before.
    EnvironmentScope environment;
    environment.Set("TELVANE_TEST_DB_HOST", c.host);
    environment.Set("TELVANE_TEST_DB_PORT", c.port);
    environment.Set("TELVANE_TEST_DB_USER", "tester");
    environment.Set("TELVANE_TEST_DB_PASSWORD", c.password);
    std::string missing;
    EXPECT_FALSE(TestDbServer::FromEnvironment(&missing)) << c.expectedInMessage;
    EXPECT_NE(missing.find(c.expectedInMessage), std::string::npos) << missing;
  }
}

TEST(TestDbServerTest, SchemaFolderDefaultsToTheSourceTree) {
  EnvironmentScope environment;
  environment.Set("TELVANE_TEST_DB_HOST", "127.0.0.1");
  environment.Set("TELVANE_TEST_DB_PORT", "13389");
  environment.Set("TELVANE_TEST_DB_USER", "tester");
  environment.Set("TELVANE_TEST_DB_PASSWORD", "secret");
  // The variable may be set where the tests run, so it is removed to bring out the default.
  environment.Set("TELVANE_TEST_DB_SCHEMA_DIR", nullptr);
  const std::optional<TestDbServer> server = TestDbServer::FromEnvironment();
  ASSERT_TRUE(server);
  EXPECT_EQ(server->port, 13389u);
  // The default counts only if the folder really holds SQL files; a wrong path would show up as an
  // empty list.
  EXPECT_FALSE(TestDb::SqlFilesOf(server->schemaDir).empty()) << server->schemaDir;
}

class TestDbSmoke : public DbTestGroup {};

// The first check shows that a connection already has the group's database selected. The other two
// tell schema from seed: the tables exist, but sys_project has no row.
TEST_F(TestDbSmoke, GroupDatabaseHoldsTheSchemaAndNoSeed) {
  EXPECT_EQ(Db().QueryValue("select database()"), Db().database());
  EXPECT_EQ(Db().QueryValue("select count(*) from information_schema.tables where table_schema = database() "
                            "and table_name in ('sys_project', 'sys_device', 'sys_user', 'signin_room')"),
            "4");
  EXPECT_EQ(Db().QueryValue("select count(*) from sys_project"), "0");
}

TEST_F(TestDbSmoke, EachDatabaseIsFreshAndDroppedAfterUse) {
  // Kept outside the block because the name is still needed once the database object is gone.
  std::string name;
  {
    TestDb other(Db().server());
    ASSERT_TRUE(other.ok()) << other.error();
    name = other.database();
    EXPECT_NE(name, Db().database());
    ASSERT_TRUE(other.Execute("insert into sys_organ (proj_id, name) values (1, 'only here')"));
    // The row went into the other database, so the same table here is still empty.
    EXPECT_EQ(Db().QueryValue("select count(*) from sys_organ"), "0");
    EXPECT_TRUE(DatabaseExists(Db(), name));
  }
  // The block has ended and with it the object, whose destructor drops the database.
  EXPECT_FALSE(DatabaseExists(Db(), name));
}

TEST_F(TestDbSmoke, ScriptWithProcedureAndResultSetsLeavesConnectionUsable) {
  // The test keeps one connection for the script and the query after it. CALL p_test_two_rows(41)
  // answers with the rows 41 and 42 and then a status; if RunScript left one of these unread, the
  // server connection would refuse the next query as out of sync.
  MYSQL* connection = Db().Connect();
  ASSERT_NE(connection, nullptr);
  const std::string script =
      "-- procedures keep their inner semicolons when a script goes whole\n"
      "CREATE PROCEDURE p_test_two_rows(IN n INT)\n"
      "BEGIN\n"
      "  SELECT n AS first;\n"
      "  SELECT n + 1 AS second;\n"
      "END;\n"
      "CALL p_test_two_rows(41);\n"
      "INSERT INTO signin_room (RoomName) VALUES ('after the call');\n";
  std::string error;
  EXPECT_TRUE(TestDb::RunScript(connection, script, &error)) << error;
  const std::string query = "select RoomName from signin_room";
  ASSERT_EQ(mysql_real_query(connection, query.data(), query.size()), 0) << mysql_error(connection);
  MYSQL_RES* result = mysql_store_result(connection);
  ASSERT_NE(result, nullptr);
  MYSQL_ROW row = mysql_fetch_row(result);
  ASSERT_NE(row, nullptr);
  // The insert stands after the CALL, so finding its row shows that the script ran to its end and
  // did not stop at the procedure's results.
  EXPECT_STREQ(row[0], "after the call");
  mysql_free_result(result);
  mysql_close(connection);
}

TEST_F(TestDbSmoke, ScriptFailureNamesTheStatement) {
  struct Case {
    const char* script;
    bool ok;
    const char* expectedInError;
  };
  // Statements are counted from 1, and 1054 is the server's number for an unknown column. In the
  // first script "select 1" succeeds, so the message must say statement 2. A script or an ending
  // that is only a comment is no statement and must not count as a failure.
  const Case cases[] = {
      {"select 1; select no_such_column from sys_user; select 3;", false, "statement 2: 1054"},
      {"select no_such_column from sys_user", false, "statement 1: 1054"},
      {"-- nothing but a comment\n", true, ""},
      {"select 1; -- a trailing comment\n", true, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Db().Execute(c.script, &error), c.ok) << c.script;
    EXPECT_NE(error.find(c.expectedInError), std::string::npos) << c.script << " -> " << error;
  }
}

class TestDbSeeded : public SeededDbTestGroup {};

// Other tests and the client's statements name project 1, group 1 and role 1 outright, so the seed
// must produce exactly these ids.
TEST_F(TestDbSeeded, SeedHoldsProjectRootGroupAndAdministrator) {
  EXPECT_EQ(Db().QueryValue("select concat_ws(',', id, appid, apppwd) from sys_project"), "1,telvane,telvane-local");
  EXPECT_EQ(Db().QueryValue("select id from sys_organ where proj_id = 1 and virtualRoot = 1"), "1");
  EXPECT_EQ(Db().QueryValue("select registered_role from sys_role where id = 1"), "1");
  // MD5 of "admin".
  EXPECT_EQ(Db().QueryValue("select pwd from sys_user where name = 'admin' and role_id = 1"),
            "21232f297a57a5a743894a0e4a801fc3");
}

TEST_F(TestDbSeeded, SeedOptionsReachTheRows) {
  TestDbOptions options;
  options.seed = true;
  // The values carry what breaks an SQL text when it is pasted in unescaped: quotes, a backslash
  // and characters outside ASCII. The password even ends in a backslash, which would swallow the
  // closing quote.
  options.adminPassword = "管理员Pass'1\\";
  options.appId = "site-'7";
  options.appPassword = "pw\\x";
  // A second database on the same server, so the group's own, seeded with the default options,
  // stays as it is.
  TestDb db(Db().server(), options);
  ASSERT_TRUE(db.ok()) << db.error();
  EXPECT_EQ(db.QueryValue("select appid from sys_project"), "site-'7");
  EXPECT_EQ(db.QueryValue("select apppwd from sys_project"), "pw\\x");
  // The older digest form of this password: MD5 of its code page 936 bytes.
  EXPECT_EQ(db.QueryValue("select pwd from sys_user"), "8cdfd42cff3a4f595911c4207983a1cb");
}
