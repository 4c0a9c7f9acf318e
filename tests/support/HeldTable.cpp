/*
 * The constructor takes the lock on the calling thread, so it is held on return; a second thread
 * then waits for Release or the scaled deadline and unlocks over the same connection.
 */
#include "tests/support/HeldTable.h"

#include <chrono>

#include "tests/support/TimeScale.h"

namespace telvane::test {

HeldTable::HeldTable(const TestDb& db, const std::string& table, int deadlineMs) {
  m_connection = db.Connect();
  if (m_connection == nullptr) return;
  m_locked = mysql_query(m_connection, ("LOCK TABLES " + table + " WRITE").c_str()) == 0;
  if (!m_locked) return;
  // The connection belongs to the holder from here on.
  m_holder = std::thread([this, deadlineMs] {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // The predicate catches a Release made before this wait begins; a false result means the
      // deadline passed first.
      if (!m_wake.wait_for(lock, std::chrono::milliseconds(Scaled(deadlineMs)), [this] { return m_releaseAsked; })) {
        m_forced = true;
      }
    }
    mysql_query(m_connection, "UNLOCK TABLES");
  });
}

HeldTable::~HeldTable() {
  Release();
  // Release has joined the holder, so no other thread still uses the connection.
  if (m_connection != nullptr) mysql_close(m_connection);
}

void HeldTable::Release() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_releaseAsked = true;
  }
  m_wake.notify_all();
  if (m_holder.joinable()) m_holder.join();
}

}  // namespace telvane::test
