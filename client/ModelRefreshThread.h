// CModelRefreshThread: keeps the project model of this workstation in step with what other workstations write to
// the shared database. Every few seconds it reads the change counters (sys_change) on a connection of its own
// and, for each table whose counter moved, that table's rows; it hands them to the window thread, which applies
// them to the data cache (CDataCache::applyRefresh) and acts on the result. The window thread never waits on the
// database for it.
//
// Ownership: the main window owns it and stops it (Kill(-1)) before the cache goes; the destructor waits too.
// Threads: the body runs alone on its thread; Deliver is called there with a heap record the receiver owns.
// The counters it compares against are its own (from the cache's reading at start, then from each delivery), so
// a refresh the window thread has not applied yet is not read again. A poll the database does not answer changes
// nothing and is tried again at the next interval on a new connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/ModelChanges.h"
#include "core/ThreadClass.h"

class XMysql;

class CModelRefreshThread : public CThreadClass {
 public:
  struct Account {
    std::string host;
    std::string schema;
    std::string user;
    std::string password;
    int port = 0;
  };
  using Deliver = std::function<void(std::unique_ptr<modelchange::Refresh>)>;

  // seen: the counters the cache was loaded at. intervalMs: the pause between polls.
  CModelRefreshThread(Account account, int64_t projectId, modelchange::Versions seen, int intervalMs,
                      Deliver deliver);
  ~CModelRefreshThread() override;
  CModelRefreshThread(const CModelRefreshThread&) = delete;
  CModelRefreshThread& operator=(const CModelRefreshThread&) = delete;

  int Thread() override;

  // One poll on the connection: the rows of the tables whose counter moved since the last delivered poll, null
  // when nothing moved; answered false (and null) when a query failed, with the counters left as they were.
  std::unique_ptr<modelchange::Refresh> PollOnce(XMysql& db, bool& answered);

 private:
  Account m_account;
  int64_t m_nProjectId;
  modelchange::Versions m_seen;
  int m_nIntervalMs;
  Deliver m_deliver;
};
