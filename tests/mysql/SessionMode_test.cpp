// The session mode of every connection: on a server whose default mode holds NO_BACKSLASH_ESCAPES (set for
// this test alone, which runs by itself), texts escaped without a connection still arrive whole, also after
// the server dropped the connection and XMysql made a new one.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/SqlEscape.h"
#include "mysql/XMysql.h"
#include "tests/support/TestDb.h"

using telvane::test::DbTestGroup;

namespace {

constexpr char kStripMode[] =
    "TRIM(BOTH ',' FROM REPLACE(CONCAT(',', @@GLOBAL.sql_mode, ','), ',NO_BACKSLASH_ESCAPES,', ','))";

class SessionModeTest : public DbTestGroup {
 protected:
  void SetUp() override {
    DbTestGroup::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The global mode needs the server's administrator: the system user over the socket.
    const char* socket = std::getenv("TELVANE_TEST_DB_SOCKET");
    if (socket == nullptr || *socket == '\0') GTEST_SKIP() << "the test server's socket is not known";
    m_admin = mysql_init(nullptr);
    const passwd* self = getpwuid(geteuid());
    ASSERT_NE(mysql_real_connect(m_admin, nullptr, self->pw_name, nullptr, nullptr, 0, socket, 0), nullptr)
        << mysql_error(m_admin);
    Admin(std::string("SET GLOBAL sql_mode = CONCAT(") + kStripMode + ", ',NO_BACKSLASH_ESCAPES')");
  }
  void TearDown() override {
    if (m_admin != nullptr) {
      Admin(std::string("SET GLOBAL sql_mode = ") + kStripMode);
      mysql_close(m_admin);
    }
  }
  void Admin(const std::string& sql) { ASSERT_EQ(mysql_query(m_admin, sql.c_str()), 0) << mysql_error(m_admin); }

  MYSQL* m_admin = nullptr;
};

TEST_F(SessionModeTest, ConnectionFreeEscapesHoldOnAServerWithoutBackslashEscapes) {
  ASSERT_TRUE(Db().Execute("DROP TABLE IF EXISTS m_text; CREATE TABLE m_text (v VARCHAR(100)) CHARSET=utf8mb4"));
  EXPECT_EQ(Db().QueryValue("SELECT LOCATE('NO_BACKSLASH_ESCAPES', @@SESSION.sql_mode) > 0"), "1")
      << "a connection of its own gets the server's default";
  XMysql db;
  ASSERT_TRUE(db.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(), Db().password().c_str(),
                      static_cast<int>(Db().port())));
  const CString text = L"O'Brien \\' or 1=1 -- \\";
  for (const char* when : {"at connect", "after a reconnect"}) {
    SCOPED_TRACE(when);
    int64_t value = 0;
    ASSERT_TRUE(db.ExecSql("DELETE FROM m_text", value));
    ASSERT_TRUE(db.ExecSql("INSERT INTO m_text VALUES ('" + EscapeSqlText(text) + "')", value));
    Json::Value rows;
    int64_t count = 0;
    ASSERT_TRUE(db.Select_SQL_V1("SELECT v, CONNECTION_ID() AS id FROM m_text", rows, count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(rows[0]["v"].asString(), "O'Brien \\' or 1=1 -- \\");
    Admin("KILL CONNECTION " + rows[0]["id"].asString());
    db.ExecSql("DO 1", value);  // refused: the server dropped the session; XMysql connects again
  }
}

}  // namespace
