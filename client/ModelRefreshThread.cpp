/*
 * Polls the change counters on a worker thread and delivers the rows of the tables that moved.
 * Thread keeps one connection open across polls, calls PollOnce on it and passes a non-null result
 * to m_deliver. PollOnce compares the counters with m_seen and advances m_seen only when every
 * reading succeeded.
 */
#include "client/ModelRefreshThread.h"

#include "core/WriteLog.h"
#include "mysql/XMysql.h"

namespace {

constexpr int kWaitStepMs = 100;

}  // namespace

CModelRefreshThread::CModelRefreshThread(Account account, int64_t projectId, modelchange::Versions seen,
                                         int intervalMs, Deliver deliver)
    : m_account(std::move(account)),
      m_nProjectId(projectId),
      m_seen(std::move(seen)),
      m_nIntervalMs(intervalMs),
      m_deliver(std::move(deliver)) {}

// The thread is stopped here and not left to the base destructor, because its body uses m_account,
// m_seen and m_deliver, which are destroyed before the base.
CModelRefreshThread::~CModelRefreshThread() { Kill(-1); }

std::unique_ptr<modelchange::Refresh> CModelRefreshThread::PollOnce(XMysql& db, bool& answered) {
  answered = false;
  std::list<XMysqlRecord> counters;
  int64_t count = 0;
  if (!db.Select_SQL_V1(modelchange::kReadVersionsSql, counters, count)) return nullptr;
  auto refresh = std::make_unique<modelchange::Refresh>();
  refresh->versions = modelchange::VersionsFromRows(counters);
  refresh->tables = modelchange::ChangedTables(m_seen, refresh->versions);
  // The rows are read after the counters: a write in between is newer than the rows' reading and moves its
  // counter past what is recorded here, so it is read again at the next poll.
  for (int n = 0; n < modelchange::kTableCount && refresh->tables != 0; ++n) {
    const unsigned table = modelchange::TableBit(n);
    if ((refresh->tables & table) == 0) continue;
    std::list<XMysqlRecord>& rows = refresh->rows[table];
    // A failure drops the tables already read in this poll as well. m_seen has not moved, so the
    // next poll finds the same differences and reads them all again.
    if (!db.Select_SQL_V1(modelchange::TableQuery(table, m_nProjectId).c_str(), rows, count)) return nullptr;
  }
  // Set before the return for no changes, so that the caller can tell a quiet poll from a failed
  // one; both return null.
  answered = true;
  if (refresh->tables == 0) return nullptr;
  m_seen = refresh->versions;
  return refresh;
}

int CModelRefreshThread::Thread() {
  XMysql db;
  bool open = false;
  while (m_bStop.load() == 0) {
    if (!open) open = db.Open(m_account.host.c_str(), m_account.schema.c_str(), m_account.user.c_str(),
                              m_account.password.c_str(), m_account.port);
    if (open) {
      bool answered = false;
      std::unique_ptr<modelchange::Refresh> refresh = PollOnce(db, answered);
      if (!answered) {
        // A failed query closes the connection, and the next round opens a new one after the usual
        // pause.
        db.Close();
        open = false;
      } else if (refresh) {
        Json::Value entry;
        entry["ac"] = "modelrefresh";
        entry["msg"] = "tables changed";
        entry["tables"] = refresh->tables;
        entry["func"] = "CModelRefreshThread::Thread";
        WRITE_LOG(entry, 2);
        // The record is given away here, so the log entry above has to read its tables first.
        m_deliver(std::move(refresh));
      }
    }
    // Reached after failures too, so an unreachable database is tried once per interval and not in
    // a tight loop. A result of 0 ends the thread.
    if (Wait(m_nIntervalMs, kWaitStepMs) == 0) break;
  }
  db.Close();
  return 0;
}
