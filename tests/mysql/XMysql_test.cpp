// XMysql against the private test server: results and their codes, rows and NULLs, escaping, stored
// procedures, multi-statement texts, what happens to reads and writes when the server drops the
// connection, and an impostor on the server's port that asks for the password in clear.
#include "mysql/XMysql.h"

#include <gtest/gtest.h>
#include <mysqld_error.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/SqlEscape.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "tests/support/Relay.h"
#include "tests/support/TestDb.h"

using telvane::test::DbTestGroup;
using telvane::test::Relay;

namespace {

class XMysqlTest : public DbTestGroup {
 protected:
  static void SetUpTestSuite() {
    DbTestGroup::SetUpTestSuite();
    if (!DbReady()) return;
    Db().Execute(
        "CREATE TABLE x_item (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(200), n INT NULL, "
        "note VARCHAR(50) NULL) DEFAULT CHARSET=utf8mb4;"
        "CREATE TABLE x_plain (k INT NOT NULL, v VARCHAR(20) NOT NULL) DEFAULT CHARSET=utf8mb4;"
        "CREATE PROCEDURE x_twosets(IN a INT) BEGIN SELECT a + 1 AS first; SELECT 'second' AS s; END;"
        "CREATE PROCEDURE x_failsafter() BEGIN SELECT 1 AS one; INSERT INTO x_nosuch VALUES (1); END;");
  }

  void SetUp() override {
    DbTestGroup::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(OpenDb(m_db));
    ASSERT_TRUE(Db().Execute("DELETE FROM x_item; DELETE FROM x_plain;"));
  }

  static bool OpenDb(XMysql& db) {
    return db.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(), Db().password().c_str(),
                   static_cast<int>(Db().port()));
  }

  static int64_t ConnectionId(XMysql& db) {
    int64_t id = 0;
    EXPECT_TRUE(db.ExecSql("SELECT CONNECTION_ID()", id));
    return id;
  }

  // Ends a connection from the server's side, as an administrator or a restart would.
  static void KillFromOutside(int64_t connectionId) {
    ASSERT_TRUE(Db().Execute("KILL " + std::to_string(connectionId)));
  }

  static std::string Count(const std::string& where) {
    return Db().QueryValue("SELECT COUNT(*) FROM x_item WHERE " + where).value_or("?");
  }

  XMysql m_db;
};

TEST_F(XMysqlTest, OpenRefusesBadAccountAndConnectsWithoutSchema) {
  XMysql bad;
  EXPECT_FALSE(bad.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(), "wrong-password",
                        static_cast<int>(Db().port())));
  EXPECT_FALSE(bad.IsOpen());
  int64_t value = 7;
  EXPECT_FALSE(bad.ExecSql("SELECT 1", value));
  EXPECT_EQ(value, -1);

  // An empty host means "localhost"; an empty database means no default schema.
  XMysql noSchema;
  ASSERT_TRUE(noSchema.Open("", "", Db().user().c_str(), Db().password().c_str(), static_cast<int>(Db().port())));
  XMysqlRecord record;
  int64_t count = 0;
  EXPECT_EQ(noSchema.GetFirtRecord("SELECT DATABASE() AS db", record, count), "");
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(record.IsEmpty());  // NULL has no pair

  // A closed object with no account answers "not accepted".
  XMysql never;
  EXPECT_FALSE(never.ExecSql("SELECT 1", value));
  EXPECT_EQ(value, -1);
  std::string text;
  EXPECT_FALSE(never.ExecSqlStr("SELECT 1", text));
  EXPECT_EQ(text, "-1");
}

TEST_F(XMysqlTest, OneValueIsInsertIdOrAffectedRowsOrFirstValue) {
  int64_t first = 0;
  int64_t second = 0;
  ASSERT_TRUE(m_db.ExecSql("INSERT INTO x_item (name, n) VALUES ('a', 1)", first));
  ASSERT_TRUE(m_db.ExecSqlA("INSERT INTO x_item (name, n) VALUES ('b', 1)", second));
  EXPECT_GT(first, 0);
  EXPECT_EQ(second, first + 1);

  int64_t value = 0;
  ASSERT_TRUE(m_db.ExecSql("INSERT INTO x_plain VALUES (1, 'x'), (2, 'y'), (3, 'z')", value));
  EXPECT_EQ(value, 3);  // no auto-increment key: the affected-row count
  // Found rows: rows that already hold the values count as affected.
  ASSERT_TRUE(m_db.ExecSql("UPDATE x_item SET n = 1", value));
  EXPECT_EQ(value, 2);
  ASSERT_TRUE(m_db.ExecSqlW(L"DELETE FROM x_plain WHERE k > 1", value));
  EXPECT_EQ(value, 2);

  struct Case {
    const char* sql;
    int64_t value;
    const char* text;
  };
  const Case cases[] = {
      {"SELECT 42", 42, "42"},
      {"SELECT 8589934592", 8589934592LL, "8589934592"},
      {"SELECT ' 17 '", 17, " 17 "},
      {"SELECT 'abc'", 0, "abc"},
      {"SELECT NULL", 0, "0"},
      {"SELECT id FROM x_item WHERE id < 0", 0, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(m_db.ExecSql(c.sql, value)) << c.sql;
    EXPECT_EQ(value, c.value) << c.sql;
    std::string text;
    EXPECT_TRUE(m_db.ExecSqlStr(c.sql, text)) << c.sql;
    EXPECT_EQ(text, c.text) << c.sql;
  }
}

TEST_F(XMysqlTest, RowsKeepColumnOrderAndLeaveNullsOut) {
  int64_t value = 0;
  ASSERT_TRUE(m_db.ExecSql("INSERT INTO x_item (name, n, note) VALUES ('first', 5, NULL), ('second', NULL, 'x')",
                           value));

  XMysqlRecordSet set;
  int64_t count = 0;
  ASSERT_TRUE(m_db.Select_SQL_W(L"SELECT name AS Label, n, note FROM x_item ORDER BY id", set.m_Records, count));
  ASSERT_EQ(count, 2);
  ASSERT_EQ(set.GetCount(), 2u);

  const XMysqlRecord* row = set.First();
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->GetFieldCount(), 2u);  // note is NULL
  EXPECT_EQ(row->m_Fields[0].first, L"Label");
  EXPECT_EQ(row->GetValue(L"label"), L"first");
  EXPECT_EQ(row->GetValue(L"LABEL"), L"first");
  EXPECT_EQ(row->GetInt(L"N"), 5);
  EXPECT_EQ(row->GetValue(L"note"), L"");
  EXPECT_EQ(row->GetValue(nullptr), L"");

  row = set.Next();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->GetInt(L"n"), 0);  // NULL reads like a missing column
  EXPECT_EQ(row->GetString(L"note"), CString(L"x"));
  EXPECT_EQ(set.Next(), nullptr);

  // The row-by-row form gives the same rows, each with the result's row count; a record the visitor puts in
  // place of a row is written over whole, whatever it held.
  for (const bool spare : {false, true}) {
    std::vector<XMysqlRecord> visited;
    ASSERT_TRUE(m_db.Select_SQL_W(
        L"SELECT name AS Label, n, note FROM x_item ORDER BY id",
        [&](XMysqlRecord& one, int64_t rows) {
          EXPECT_EQ(rows, 2);
          visited.push_back(std::move(one));
          if (spare) {
            for (const wchar_t* name : {L"a", L"b", L"c", L"d"}) one.AddField(name, L"a longer stale value");
          }
        },
        count));
    ASSERT_EQ(count, 2);
    ASSERT_EQ(visited.size(), 2u);
    EXPECT_EQ(visited[0].m_Fields, set.m_Records.front().m_Fields);
    EXPECT_EQ(visited[1].m_Fields, set.m_Records.back().m_Fields);
  }
  EXPECT_FALSE(m_db.Select_SQL_W(L"SELECT * FROM x_nosuch", [&](XMysqlRecord&, int64_t) { ADD_FAILURE(); }, count));

  // The list form appends; the JSON form replaces and gives NULL as "".
  ASSERT_TRUE(m_db.Select_SQL_V1("SELECT name FROM x_item", set.m_Records, count));
  EXPECT_EQ(set.GetCount(), 4u);
  Json::Value json(Json::arrayValue);
  json.append("stale");
  ASSERT_TRUE(m_db.Select_SQL_V1("SELECT name, note FROM x_item ORDER BY id", json, count));
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0]["name"].asString(), "first");
  EXPECT_EQ(json[0]["note"].asString(), "");
  EXPECT_TRUE(json[0]["note"].isString());
  EXPECT_EQ(json[1]["note"].asString(), "x");
}

// A query's rows followed by a second statement sent before the rows are visited: both answers as their own
// calls give them, whichever of the two fails, and a second answer lost with the connection is asked for again.
TEST_F(XMysqlTest, ASecondStatementSentWithTheRowsIsAnsweredAsItsOwnCallWouldBe) {
  int64_t value = 0;
  ASSERT_TRUE(m_db.ExecSql("INSERT INTO x_item (name) VALUES ('a'), ('b'), ('c')", value));
  struct Case {
    const wchar_t* query;
    std::string next;
    bool ok;
    int64_t rows;
    int64_t nextCount;
    std::wstring cnt;
    bool killWhileVisiting;
  };
  const Case cases[] = {
      {L"SELECT name FROM x_item ORDER BY id", "SELECT COUNT(0) AS cnt FROM x_item", true, 3, 1, L"3", false},
      {L"SELECT * FROM x_nosuch", "SELECT COUNT(0) AS cnt FROM x_item", false, -1, 1, L"3", false},
      {L"SELECT name FROM x_item ORDER BY id", "SELECT COUNT(0) AS cnt FROM x_nosuch", true, 3, -1, L"", false},
      {L"SELECT name FROM x_item ORDER BY id", "SELECT SLEEP(0.5) AS s, 4 AS cnt", true, 3, 1, L"4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.query) + " / " + c.next);
    const int64_t connection = ConnectionId(m_db);
    std::vector<std::wstring> names;
    int64_t count = 0, nextCount = 0;
    XMysqlRecord next;
    const bool ok = m_db.Select_SQL_W(
        c.query,
        [&](XMysqlRecord& row, int64_t) {
          // The second statement is on its way: the server loses the connection while it works on it.
          if (c.killWhileVisiting && names.empty()) KillFromOutside(connection);
          names.push_back(row.GetValue(L"name"));
        },
        count, c.next.c_str(), next, nextCount);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(count, c.rows);
    if (c.ok) {
      EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"b", L"c"}));
    }
    EXPECT_EQ(nextCount, c.nextCount);
    EXPECT_EQ(next.GetValue(L"cnt"), c.cnt);
    // The connection serves the next caller (a new one after the loss).
    const int64_t after = ConnectionId(m_db);
    EXPECT_NE(after, 0);
    if (c.killWhileVisiting) {
      EXPECT_NE(after, connection);
    }
  }
}

TEST_F(XMysqlTest, QueryFailuresGiveTheirCodes) {
  XMysqlRecordList rows;
  int64_t count = 0;
  // An INSERT has no result set: -2, but it has run.
  EXPECT_FALSE(m_db.Select_SQL_V1("INSERT INTO x_item (name) VALUES ('ran')", rows, count));
  EXPECT_EQ(count, -2);
  EXPECT_EQ(Count("name = 'ran'"), "1");

  EXPECT_FALSE(m_db.Select_SQL_V1("SELECT * FROM x_nosuch", rows, count));
  EXPECT_EQ(count, -1);
  Json::Value json;
  EXPECT_FALSE(m_db.Select_SQL_V1("SELEC 1", json, count));
  EXPECT_EQ(count, -1);
  EXPECT_TRUE(rows.empty());

  XMysqlRecord record;
  record.AddField(L"old", L"value");
  EXPECT_EQ(m_db.GetFirtRecord("SELECT name FROM x_item WHERE id < 0", record, count), "");
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(record.IsEmpty());
  EXPECT_EQ(m_db.GetFirtRecord("SELECT '中文' AS t, 2", record, count), "\xd6\xd0\xce\xc4");  // code page 936
  EXPECT_EQ(m_db.GetFirtRecord("UPDATE x_item SET n = 3", record, count), "");
  EXPECT_EQ(count, -2);
}

TEST_F(XMysqlTest, QuotesBackslashesAndWideTextsRoundTrip) {
  const std::string values[] = {
      "O'Brien",   "back\\slash", "\\'", "\"double\"", "50%_off", "中文名字", "emoji \xF0\x9F\x98\x80",
      "line\nbreak", "'; DROP TABLE x_item; --", std::string("nul\0byte", 8).substr(0, 3),
  };
  for (const std::string& value : values) {
    int64_t id = 0;
    ASSERT_TRUE(m_db.ExecSql("INSERT INTO x_item (name) VALUES (" + m_db.QuoteText(value) + ")", id)) << value;
    XMysqlRecord record;
    int64_t count = 0;
    m_db.GetFirtRecord(("SELECT name FROM x_item WHERE id = " + std::to_string(id)).c_str(), record, count);
    EXPECT_EQ(record.GetValueUtf8(L"name"), value);
    // The wide road: the same value looked up by an escaped wide statement.
    const std::wstring wide = L"SELECT COUNT(*) AS c FROM x_item WHERE name = " +
                              Utf8ToWstring(m_db.QuoteText(value));
    XMysqlRecordList rows;
    ASSERT_TRUE(m_db.Select_SQL_W(wide.c_str(), rows, count));
    EXPECT_EQ(rows.front().GetInt(L"c"), 1) << value;
  }
  EXPECT_EQ(Db().QueryValue("SELECT COUNT(*) FROM x_item"), std::to_string(std::size(values)));
}

TEST_F(XMysqlTest, StoredProcedureResultsAreDrainedForTheNextStatement) {
  std::string text;
  ASSERT_TRUE(m_db.ExecSqlStr("CALL x_twosets(4)", text));
  EXPECT_EQ(text, "5");
  int64_t value = 0;
  ASSERT_TRUE(m_db.ExecSql("SELECT 7", value));
  EXPECT_EQ(value, 7);

  XMysqlRecordList rows;
  int64_t count = 0;
  ASSERT_TRUE(m_db.Select_SQL_V1("CALL x_twosets(1)", rows, count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rows.front().GetInt(L"first"), 2);
  ASSERT_TRUE(m_db.ExecSql("INSERT INTO x_item (name) VALUES ('after')", value));
  EXPECT_GT(value, 0);

  // A procedure whose later statement fails is reported failed, and the connection stays usable.
  EXPECT_FALSE(m_db.ExecSqlStr("CALL x_failsafter()", text));
  EXPECT_EQ(text, "-1");
  ASSERT_TRUE(m_db.ExecSql("SELECT 8", value));
  EXPECT_EQ(value, 8);
}

TEST_F(XMysqlTest, MultiStatementTextRunsEveryStatementAndStopsAtTheFirstFailure) {
  int64_t value = 0;
  ASSERT_TRUE(m_db.ExecMutSql(
      "INSERT INTO x_item (name) VALUES ('m1');\nINSERT INTO x_item (name) VALUES ('m2');\n"
      "CREATE TABLE IF NOT EXISTS x_made (a INT);",
      value));
  EXPECT_GT(value, 0);  // the first statement's insert id
  EXPECT_EQ(Count("name IN ('m1', 'm2')"), "2");

  EXPECT_FALSE(m_db.ExecMutSql(
      "INSERT INTO x_item (name) VALUES ('m3'); INSERT INTO x_nosuch VALUES (1); "
      "INSERT INTO x_item (name) VALUES ('m4');",
      value));
  EXPECT_EQ(value, -1);
  EXPECT_EQ(Count("name = 'm3'"), "1");
  EXPECT_EQ(Count("name = 'm4'"), "0");

  // The option is on for that call only: a plain statement with two parts is refused.
  EXPECT_FALSE(m_db.ExecSql("SELECT 1; SELECT 2", value));
  ASSERT_TRUE(m_db.ExecSql("SELECT 3", value));
  EXPECT_EQ(value, 3);
}

TEST_F(XMysqlTest, MultiStatementOptionIsOffAgainWhenTheFirstStatementFails) {
  int64_t value = 0;
  EXPECT_FALSE(m_db.ExecMutSql("INSERT INTO x_nosuch VALUES (1); INSERT INTO x_item (name) VALUES ('m5');", value));
  EXPECT_EQ(value, -1);
  EXPECT_EQ(Count("name = 'm5'"), "0");
  // The shared connection must not take stacked statements from a later plain call.
  EXPECT_FALSE(m_db.ExecSql("SELECT 1; SELECT 2", value));
  EXPECT_EQ(value, -1);
  ASSERT_TRUE(m_db.ExecSql("SELECT 3", value));
  EXPECT_EQ(value, 3);
}

TEST_F(XMysqlTest, LastErrorSurvivesAFailureThatClosedTheConnection) {
  const std::string account = "x_gone";
  std::string error;
  ASSERT_TRUE(Db().Execute("DROP USER IF EXISTS '" + account + "'@'%'; CREATE USER '" + account +
                               "'@'%' IDENTIFIED BY 'pw-9';",
                           &error))
      << error;
  XMysql db;  // no schema: the account has no rights beyond connecting
  ASSERT_TRUE(db.Open(Db().host().c_str(), "", account.c_str(), "pw-9", static_cast<int>(Db().port())));
  const int64_t id = ConnectionId(db);
  EXPECT_EQ(db.GetLastErrno(), 0u);
  // The account goes away with its connection: the read is tried again, and the reconnection is refused.
  ASSERT_TRUE(Db().Execute("DROP USER '" + account + "'@'%'"));
  KillFromOutside(id);
  int64_t value = 0;
  EXPECT_FALSE(db.ExecSql("SELECT 1", value));
  EXPECT_FALSE(db.IsOpen());
  EXPECT_NE(db.GetLastErrno(), 0u);
  EXPECT_FALSE(db.GetLastError().empty());

  // A refused statement keeps its own error until the next statement, which clears it.
  EXPECT_FALSE(m_db.ExecSql("SELECT * FROM x_nosuch", value));
  EXPECT_EQ(m_db.GetLastErrno(), static_cast<unsigned>(ER_NO_SUCH_TABLE));
  ASSERT_TRUE(m_db.ExecSql("SELECT 4", value));
  EXPECT_EQ(m_db.GetLastErrno(), 0u);
}

TEST_F(XMysqlTest, RefusedStatementIsTriedOnceMoreOnANewConnection) {
  const int64_t before = ConnectionId(m_db);
  int64_t value = 0;
  EXPECT_FALSE(m_db.ExecSql("SELEC 1", value));
  EXPECT_EQ(value, -1);
  EXPECT_NE(ConnectionId(m_db), before);
}

TEST_F(XMysqlTest, AfterTheServerDropsTheConnectionReadsAreRetriedAndWritesAreNot) {
  const int64_t first = ConnectionId(m_db);
  KillFromOutside(first);
  XMysqlRecordList rows;
  int64_t count = 0;
  ASSERT_TRUE(m_db.Select_SQL_V1("SELECT CONNECTION_ID() AS id", rows, count));
  const int64_t second = rows.front().GetInt(L"id");
  EXPECT_NE(second, first);

  KillFromOutside(second);
  int64_t value = 0;
  EXPECT_FALSE(m_db.ExecSql("INSERT INTO x_item (name) VALUES ('once')", value));
  EXPECT_EQ(value, -1);
  EXPECT_EQ(Count("name = 'once'"), "0");
  // The object has reconnected and carries on.
  const int64_t third = ConnectionId(m_db);
  EXPECT_NE(third, second);
  EXPECT_NE(third, 0);
}

TEST_F(XMysqlTest, ADroppedTransactionIsNeverPartlyCommitted) {
  int64_t value = 0;
  ASSERT_TRUE(m_db.ExecSql("START TRANSACTION", value));
  ASSERT_TRUE(m_db.ExecSql("INSERT INTO x_item (name) VALUES ('t1')", value));
  KillFromOutside(ConnectionId(m_db));
  // Neither a read nor a write goes again on the new connection: the transaction is gone.
  EXPECT_FALSE(m_db.ExecSql("SELECT COUNT(*) FROM x_item", value));
  ASSERT_TRUE(m_db.ExecSql("INSERT INTO x_item (name) VALUES ('alone')", value));  // a new, autocommitted run
  EXPECT_EQ(Count("name = 't1'"), "0");

  // A refused statement inside a transaction does not reconnect (which would end the transaction).
  ASSERT_TRUE(m_db.ExecSql("START TRANSACTION", value));
  const int64_t id = ConnectionId(m_db);
  ASSERT_TRUE(m_db.ExecSql("INSERT INTO x_item (name) VALUES ('t2')", value));
  EXPECT_FALSE(m_db.ExecSql("INSERT INTO x_nosuch VALUES (1)", value));
  EXPECT_EQ(ConnectionId(m_db), id);
  ASSERT_TRUE(m_db.ExecSql("ROLLBACK", value));
  EXPECT_EQ(Count("name = 't2'"), "0");
}

// Two nodes of one database behind two relays, named in one host list.
class XMysqlHostListTest : public XMysqlTest {
 protected:
  void SetUp() override {
    XMysqlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_first = std::make_unique<Relay>(Db().host(), Db().port());
    m_second = std::make_unique<Relay>(Db().host(), Db().port());
  }
  std::string List() const {
    return "127.0.0.1:" + std::to_string(m_first->port()) + ", 127.0.0.1:" + std::to_string(m_second->port());
  }
  bool OpenList(XMysql& db) {
    return db.Open(List().c_str(), Db().database().c_str(), Db().user().c_str(), Db().password().c_str(), 0);
  }
  std::unique_ptr<Relay> m_first;
  std::unique_ptr<Relay> m_second;
};

TEST_F(XMysqlHostListTest, TheListIsWalkedWhenAHostIsDown) {
  m_first->SetUp(false);
  XMysql db;
  ASSERT_TRUE(OpenList(db)) << "the first host is down, the second answers";
  int64_t value = 0;
  ASSERT_TRUE(db.ExecSql("INSERT INTO x_item (name) VALUES ('second')", value));
  // The second goes down and the first comes back: the next statement reconnects to the first.
  m_first->SetUp(true);
  m_second->SetUp(false);
  XMysqlRecordList rows;
  int64_t count = 0;
  EXPECT_TRUE(db.Select_SQL_V1("SELECT name FROM x_item", rows, count));
  db.Close();
  ASSERT_TRUE(db.ExecSql("INSERT INTO x_item (name) VALUES ('first')", value));
  EXPECT_EQ(Count("name IN ('first', 'second')"), "2");
  m_first->SetUp(false);
  db.Close();
  EXPECT_FALSE(db.ExecSql("INSERT INTO x_item (name) VALUES ('none')", value)) << "no host answers";
  EXPECT_TRUE(db.LastFailureKeepsRecord());
}

// A node cut off from its cluster refuses every write (1047): the write goes to the next host, once.
TEST_F(XMysqlHostListTest, ANodeOutOfItsClusterSendsTheWriteToTheNextHost) {
  XMysql db;
  ASSERT_TRUE(OpenList(db));
  m_first->RefuseStatements(1047, "insert", -1);
  int64_t value = 0;
  ASSERT_TRUE(db.ExecSql("INSERT INTO x_item (name) VALUES ('moved')", value));
  EXPECT_EQ(m_first->Refused(), 1);
  EXPECT_EQ(Count("name = 'moved'"), "1");
  ASSERT_TRUE(db.ExecSql("INSERT INTO x_item (name) VALUES ('stays')", value));
  EXPECT_EQ(m_first->Refused(), 1) << "the connection stays on the node that answers";
}

// Refusals that pass leave a write for a later try; a refusal for good does not.
TEST_F(XMysqlTest, TransientRefusalsKeepTheRecordAndOthersDoNot) {
  Relay relay(Db().host(), Db().port());
  XMysql db;
  ASSERT_TRUE(db.Open("127.0.0.1", Db().database().c_str(), Db().user().c_str(), Db().password().c_str(),
                      static_cast<int>(relay.port())));
  for (unsigned error : {1047u, 1213u, 1205u}) {
    SCOPED_TRACE(error);
    relay.RefuseStatements(error, "insert", 2);  // the send and the one more
    int64_t value = 0;
    EXPECT_FALSE(db.ExecSql("INSERT INTO x_item (name) VALUES ('later')", value));
    EXPECT_EQ(db.GetLastErrno(), error);
    EXPECT_TRUE(db.LastFailureKeepsRecord());
  }
  int64_t value = 0;
  EXPECT_FALSE(db.ExecSql("INSERT INTO x_nosuch VALUES (1)", value));
  EXPECT_FALSE(db.LastFailureKeepsRecord());
  EXPECT_EQ(Count("name = 'later'"), "0");
}

// Two transactions that lock two rows in opposite orders, behind a barrier: the server aborts one of them with a
// deadlock, which runs again whole; both are committed, each once.
TEST_F(XMysqlTest, ADeadlockedTransactionRunsAgainWholeAndBothCommit) {
  ASSERT_TRUE(Db().Execute("CREATE TABLE IF NOT EXISTS x_pair (k INT PRIMARY KEY, v VARCHAR(20)) ENGINE=InnoDB;"
                           "DELETE FROM x_pair; INSERT INTO x_pair VALUES (1, ''), (2, '')"));
  // Both hold their first row before either asks for its second; a side that waits 10 s in vain goes on.
  std::atomic<int> holding{0};
  const auto bothHolding = [&] {
    ++holding;
    for (int waited = 0; holding.load() < 2 && waited < 10000; waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  std::atomic<int> runs{0};
  std::atomic<int> committed{0};
  auto transaction = [&](int firstKey, int secondKey, const char* mark) {
    XMysql db;
    if (!OpenDb(db)) return;
    bool first = true;
    const auto update = [&](int key) {
      int64_t value = 0;
      return db.ExecSql("UPDATE x_pair SET v = CONCAT(v, '" + std::string(mark) + "') WHERE k = " + std::to_string(key),
                        value);
    };
    const bool ok = db.RunTransaction([&] {
      ++runs;
      if (!update(firstKey)) return false;
      if (first) bothHolding();
      first = false;
      return update(secondKey);
    });
    if (ok) ++committed;
  };
  std::thread a(transaction, 1, 2, "a");
  std::thread b(transaction, 2, 1, "b");
  a.join();
  b.join();
  EXPECT_EQ(committed.load(), 2);
  EXPECT_EQ(runs.load(), 3) << "one of them ran twice";
  for (int k : {1, 2}) {
    const std::string v = Db().QueryValue("SELECT v FROM x_pair WHERE k = " + std::to_string(k)).value_or("?");
    EXPECT_TRUE(v == "ab" || v == "ba") << k << ": " << v;
  }
}

// A run whose statement or commit a node refuses for a passing reason goes again whole, bounded; a refusal for
// good does not go again. Nothing of a refused run stays.
TEST_F(XMysqlTest, TransactionsRunAgainAfterPassingRefusalsOnly) {
  Relay relay(Db().host(), Db().port());
  XMysql db;
  ASSERT_TRUE(db.Open("127.0.0.1", Db().database().c_str(), Db().user().c_str(), Db().password().c_str(),
                      static_cast<int>(relay.port())));
  int runs = 0;
  const auto body = [&] {
    ++runs;
    int64_t value = 0;
    return db.ExecSql("INSERT INTO x_item (name) VALUES ('run')", value) &&
           db.ExecSql("UPDATE x_item SET n = 1 WHERE name = 'run'", value);
  };
  const struct {
    unsigned error;
    const char* prefix;
    int refusals;
    bool committed;
    int runs;
  } cases[] = {
      {1213, "update", 1, true, 2},   // a deadlock on the second statement
      {1213, "commit", 1, true, 2},   // a certification conflict at the commit
      {1047, "insert", 2, true, 3},   // a node out of its cluster, twice
      {1205, "update", 9, false, XMysql::kTransactionRuns},  // bounded
      {1146, "update", 1, false, 1},  // refused for good
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.error) + " " + c.prefix);
    ASSERT_TRUE(Db().Execute("DELETE FROM x_item"));
    runs = 0;
    relay.RefuseStatements(c.error, c.prefix, c.refusals);
    EXPECT_EQ(db.RunTransaction(body), c.committed);
    relay.RefuseStatements(0, "", 0);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(Count("name = 'run'"), c.committed ? "1" : "0");
  }
}

TEST_F(XMysqlTest, SecretsNeverReachTheLog) {
  const std::string secret = "Secret'Pa\\ss-9f3k";
  int64_t value = 0;
  // Fails (no such table), so the statement is logged twice (first refusal and the retry).
  EXPECT_FALSE(m_db.ExecSql("INSERT INTO x_nosuch (pwd) VALUES (" + m_db.QuoteSecret(secret) + ")", value));
  g_WriteLog.Flush();
  std::string all;
  ASSERT_TRUE(std::filesystem::exists("jslog"));
  for (const auto& entry : std::filesystem::directory_iterator("jslog")) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  EXPECT_NE(all.find("x_nosuch (pwd) VALUES (/*secret*/'***')"), std::string::npos);
  EXPECT_EQ(all.find("9f3k"), std::string::npos);
  EXPECT_EQ(all.find(Db().password()), std::string::npos);
}

TEST_F(XMysqlTest, SharedConnectionSerialisesThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t, &failures] {
      for (int i = 0; i < 50; ++i) {
        XMysqlRecordList rows;
        int64_t count = 0;
        const std::string sql = "SELECT " + std::to_string(t * 1000 + i) + " AS v";
        if (!m_db.Select_SQL_V1(sql.c_str(), rows, count) || rows.front().GetInt(L"v") != t * 1000 + i) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Without a server

TEST(XMysqlRecordTest, CursorAndLookupEdges) {
  XMysqlRecordSet set;
  EXPECT_EQ(set.First(), nullptr);
  EXPECT_EQ(set.Next(), nullptr);
  set.m_Records.emplace_back().AddField(L"A", L"  -12xyz");
  const XMysqlRecord* row = set.First();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->GetInt(L"a"), -12);
  EXPECT_EQ(set.Next(), nullptr);
  set.Reset();
  EXPECT_EQ(set.GetCount(), 0u);

  // Names match without regard to the case of a to z, over at most kMaxNameChars characters.
  const std::wstring longName(XMysqlRecord::kMaxNameChars, L'n');
  XMysqlRecord named;
  named.AddField(L"Name", L"1");
  named.AddField(longName + L"x", L"2");
  named.AddField(L"Nam", L"3");
  const struct {
    std::wstring name;
    std::wstring value;
  } lookups[] = {{L"NAME", L"1"}, {L"nam", L"3"}, {L"names", L""}, {L"na", L""}, {L"", L""},
                 {longName, L"2"}, {longName + L"yz", L"2"}, {longName.substr(1), L""}};
  for (const auto& lookup : lookups) EXPECT_EQ(named.GetValue(lookup.name.c_str()), lookup.value) << lookup.name.size();

  XMysqlRecord big;
  big.AddField(L"v", std::wstring(XMysqlRecord::kMaxAnsiBytes, L'a'));
  big.AddField(L"w", std::wstring(XMysqlRecord::kMaxAnsiBytes - 1, L'a'));
  big.AddField(L"g", std::wstring(XMysqlRecord::kMaxAnsiBytes / 2, L'中'));  // two bytes each
  EXPECT_EQ(big.GetValueAnsi(L"v"), "");
  EXPECT_EQ(big.GetValueAnsi(L"w").size(), XMysqlRecord::kMaxAnsiBytes - 1);
  EXPECT_EQ(big.GetValueAnsi(L"g"), "");
}

TEST(DbHostsTest, HostListsParseInTheClientLibrarysForm) {
  const struct {
    std::string text;
    bool ok;
    std::string hosts;  // "host:port;..." or the bad entry
  } cases[] = {
      {"", true, "localhost:3306;"},
      {"db.site-1.local", true, "db.site-1.local:3306;"},
      {"127.0.0.1:34302,127.0.0.1:34303, 10.0.0.7", true, "127.0.0.1:34302;127.0.0.1:34303;10.0.0.7:3306;"},
      {"[::1]:3307,[fe80::1]", true, "::1:3307;fe80::1:3306;"},
      {"a,,b", false, ""},
      {"a, ", false, ""},
      {"a:0", false, "a:0"},
      {"a:65536", false, "a:65536"},
      {"a:33x", false, "a:33x"},
      {"a:", false, "a:"},
      {"host name", false, "host name"},
      {"x';drop", false, "x';drop"},
      {"[::1", false, "[::1"},
      {"[::1]3306", false, "[::1]3306"},
      {"h,h,h,h,h,h,h,h,h,h,h,h,h,h,h,h,h", false, "h"},  // more than 16
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<DbHostEntry> hosts;
    std::string bad;
    ASSERT_EQ(ParseDbHosts(c.text, 3306, hosts, &bad), c.ok);
    std::string joined;
    for (const DbHostEntry& h : hosts) joined += h.host + ":" + std::to_string(h.port) + ";";
    EXPECT_EQ(c.ok ? joined : bad, c.hosts);
  }
  EXPECT_EQ(FirstDbHost("10.0.0.5:3306,10.0.0.6"), "10.0.0.5");
  EXPECT_EQ(TidyDbHosts(" 10.0.0.5:3306 ,\t10.0.0.6 "), "10.0.0.5:3306,10.0.0.6");
  EXPECT_EQ(FirstDbHost("not a list"), "not a list");
}

TEST(XMysqlMaskTest, SecretValuesAreMasked) {
  struct Case {
    const char* sql;
    const char* logged;
  };
  const Case cases[] = {
      {"UPDATE u SET pwd=/*secret*/'abc' WHERE id=1", "UPDATE u SET pwd=/*secret*/'***' WHERE id=1"},
      {"VALUES (/*secret*/'a\\'b', /*secret*/'c''d', 'open')", "VALUES (/*secret*/'***', /*secret*/'***', 'open')"},
      {"x=/*secret*/'unterminated", "x=/*secret*/'***'"},
      {"no secret here", "no secret here"},
      {"/*secret*/ 5", "/*secret*/ 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(XMysql::MaskSecrets(c.sql), c.logged) << c.sql;
}

TEST(XMysqlEscapeTest, WithoutConnectionFallsBackToTheConnectionFreeEscape) {
  XMysql closed;
  EXPECT_EQ(closed.QuoteText("O'Br\\ien"), "'O\\'Br\\\\ien'");
}

TEST(XMysqlEscapeTest, OverLongValuesAreRefusedOrEscapedWholeNeverEmptied) {
  const std::string longValue(kMaxEscapeInputBytes + 1, '\'');
  std::string escaped = "stale";
  EXPECT_EQ(EscapeSqlText(longValue, escaped), kEscapeTooLong);
  EXPECT_EQ(escaped, "");
  EXPECT_EQ(EscapeSqlText(std::string(kMaxEscapeInputBytes, 'a'), escaped), kEscapeOk);
  EXPECT_EQ(escaped.size(), kMaxEscapeInputBytes);
  EXPECT_EQ(EscapeSqlText("", escaped), kEscapeOk);
  EXPECT_EQ(escaped, "");

  // Without a connection an object escapes any length: the value is never replaced by ''.
  XMysql closed;
  EXPECT_EQ(closed.QuoteText(longValue).size(), longValue.size() * 2 + 2);
}

// ---------------------------------------------------------------------------------------------------------
// An impostor on loopback: greets as a server, then asks for an authentication method of its choosing. It
// records every byte the client sends, so a test can tell whether the password left the program.

class ImpostorServer {
 public:
  ImpostorServer(std::string greetMethod, std::string switchMethod, std::string switchData)
      : m_greetMethod(std::move(greetMethod)), m_switchMethod(std::move(switchMethod)),
        m_switchData(std::move(switchData)) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listener, 1) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    m_nPort = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~ImpostorServer() {
    shutdown(m_listener, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    close(m_listener);
  }

  int Port() const { return m_nPort; }
  // Waits for the conversation to end; everything the client sent, and what it sent after the switch.
  const std::string& Received() {
    if (m_thread.joinable()) m_thread.join();
    return m_received;
  }
  size_t BytesAfterSwitch() {
    Received();
    return m_nAfterSwitch;
  }

 private:
  static std::string Packet(uint8_t sequence, const std::string& payload) {
    std::string packet(4, '\0');
    packet[0] = static_cast<char>(payload.size() & 0xff);
    packet[1] = static_cast<char>((payload.size() >> 8) & 0xff);
    packet[2] = static_cast<char>((payload.size() >> 16) & 0xff);
    packet[3] = static_cast<char>(sequence);
    return packet + payload;
  }

  std::string Greeting() const {
    const uint32_t capabilities = 0x00000001 | 0x00000008 | 0x00000200 | 0x00002000 | 0x00008000 | 0x00080000;
    std::string payload;
    payload += '\x0a';
    payload += std::string("5.5.5-10.11.6-MariaDB") + '\0';
    payload += std::string("\x07\x00\x00\x00", 4);           // connection id
    payload += "abcdefgh";                                    // first part of the scramble
    payload += '\0';
    payload += static_cast<char>(capabilities & 0xff);
    payload += static_cast<char>((capabilities >> 8) & 0xff);
    payload += '\x2d';                                        // utf8mb4
    payload += std::string("\x02\x00", 2);                    // autocommit
    payload += static_cast<char>((capabilities >> 16) & 0xff);
    payload += static_cast<char>((capabilities >> 24) & 0xff);
    payload += '\x15';                                        // scramble length 21
    payload += std::string(10, '\0');
    payload += std::string("ijklmnopqrst") + '\0';            // second part of the scramble
    payload += m_greetMethod + '\0';
    return Packet(0, payload);
  }

  // One read with a short time-out; false when the client closed, failed or went silent.
  bool ReadSome(int connection) {
    char buffer[4096];
    const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    m_received.append(buffer, static_cast<size_t>(n));
    return true;
  }

  void Serve() {
    const int connection = accept(m_listener, nullptr, nullptr);
    if (connection < 0) return;
    timeval wait{2, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    const std::string greeting = Greeting();
    send(connection, greeting.data(), greeting.size(), MSG_NOSIGNAL);
    if (ReadSome(connection) && !m_switchMethod.empty()) {
      const size_t beforeSwitch = m_received.size();
      const std::string request = Packet(2, "\xfe" + m_switchMethod + '\0' + m_switchData);
      send(connection, request.data(), request.size(), MSG_NOSIGNAL);
      while (ReadSome(connection)) {
      }
      m_nAfterSwitch = m_received.size() - beforeSwitch;
    } else {
      while (ReadSome(connection)) {
      }
    }
    close(connection);
  }

  std::string m_greetMethod;
  std::string m_switchMethod;
  std::string m_switchData;
  int m_listener = -1;
  int m_nPort = 0;
  std::thread m_thread;
  std::string m_received;
  size_t m_nAfterSwitch = 0;
};

TEST(XMysqlImpostorTest, APasswordIsNeverSentToAServerThatAsksForItInClear) {
  const std::string password = "Imp0stor-Bait-5517";
  const std::string scramble = std::string("01234567890123456789") + '\0';
  struct Case {
    const char* name;
    const char* greetMethod;
    const char* switchMethod;
    std::string switchData;
    bool answersSwitch;  // the client is expected to answer the switch (an allowed method)
  } cases[] = {
      {"switch to clear text", "mysql_native_password", "mysql_clear_password", scramble, false},
      {"greets with clear text", "mysql_clear_password", "", "", false},
      {"switch to a password dialog", "mysql_native_password", "dialog", "\x04Password: ", false},
      {"switch to sha256 over plain tcp", "mysql_native_password", "sha256_password", scramble, false},
      // The control: an allowed method is answered, so the impostor does hear what follows a switch.
      {"switch to native", "mysql_native_password", "mysql_native_password", scramble, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImpostorServer impostor(c.greetMethod, c.switchMethod, c.switchData);
    ASSERT_NE(impostor.Port(), 0);
    XMysql db;
    EXPECT_FALSE(db.Open("127.0.0.1", "telvane", "telvane", password.c_str(), impostor.Port()));
    EXPECT_FALSE(db.IsOpen());
    const std::string& received = impostor.Received();
    // A greeting that names the clear-text method is refused before the client answers it at all.
    if (*c.switchMethod != '\0') {
      EXPECT_NE(received.find("telvane"), std::string::npos) << "the client answered";
    }
    EXPECT_EQ(received.find(password), std::string::npos);
    EXPECT_EQ(received.find(password.substr(0, 6)), std::string::npos);
    if (*c.switchMethod != '\0') {
      EXPECT_EQ(impostor.BytesAfterSwitch() > 0, c.answersSwitch);
    }
  }
}

TEST_F(XMysqlTest, AValuePastTheEscapeBoundIsStoredWhole) {
  ASSERT_TRUE(Db().Execute("CREATE TABLE IF NOT EXISTS x_long (v LONGTEXT) DEFAULT CHARSET=utf8mb4;"));
  const std::string value = std::string(kMaxEscapeInputBytes + 10, 'x') + "'end";
  XMysql closed;  // escapes without a connection, as before the first statement of a reconnecting object
  int64_t affected = 0;
  ASSERT_TRUE(m_db.ExecSql("INSERT INTO x_long (v) VALUES (" + closed.QuoteText(value) + ")", affected));
  EXPECT_EQ(Db().QueryValue("SELECT LENGTH(v) FROM x_long"), std::to_string(value.size()));
}

}  // namespace
