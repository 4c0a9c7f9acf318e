// Inserts the server refuses, counted as the server receives them: a trigger on the table refuses every row that
// matches a condition (error 1644, a refusal, not a lost connection) and first notes the connection that sent it
// in a table that no statement rollback undoes. The trigger and its notes go when the object does.
//
//   telvane::test::RefusedInserts refused(Db(), "device_alarm", "NEW.AlarmInfo = 'refused'");
//   ... the writer sends ...
//   EXPECT_EQ(refused.Attempts(), 2);     // sent, and sent once more
//   EXPECT_EQ(refused.Connections(), 2);  // on a new connection
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestDb.h"

namespace telvane::test {

class RefusedInserts {
 public:
  RefusedInserts(const TestDb& db, const std::string& table, const std::string& condition)
      : m_db(db), m_trigger("refuse_" + table) {
    std::string error;
    m_ok = m_db.Execute("CREATE TABLE IF NOT EXISTS refused_inserts (connection BIGINT) ENGINE=MyISAM; "
                        "DELETE FROM refused_inserts; DROP TRIGGER IF EXISTS " + m_trigger + ";",
                        &error) &&
           m_db.Execute("CREATE TRIGGER " + m_trigger + " BEFORE INSERT ON " + table + " FOR EACH ROW BEGIN IF " +
                            condition +
                            " THEN INSERT INTO refused_inserts VALUES (CONNECTION_ID()); "
                            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'; END IF; END",
                        &error);
    EXPECT_TRUE(m_ok) << error;
  }
  ~RefusedInserts() { m_db.Execute("DROP TRIGGER IF EXISTS " + m_trigger + "; DROP TABLE IF EXISTS refused_inserts;"); }
  RefusedInserts(const RefusedInserts&) = delete;
  RefusedInserts& operator=(const RefusedInserts&) = delete;

  bool ok() const { return m_ok; }
  // How many times a refused row reached the server, and over how many connections.
  int Attempts() const { return Number("SELECT COUNT(*) FROM refused_inserts"); }
  int Connections() const { return Number("SELECT COUNT(DISTINCT connection) FROM refused_inserts"); }

 private:
  int Number(const std::string& sql) const { return std::stoi(m_db.QueryValue(sql).value_or("-1")); }

  const TestDb& m_db;
  std::string m_trigger;
  bool m_ok = false;
};

}  // namespace telvane::test
