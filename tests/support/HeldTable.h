// A table held locked by a connection of its own, as another client's long statement holds it, for tests of
// threads that must not wait for it. The lock goes when the test releases it, or when the deadline passes: a
// window thread that wrongly waits for the table then gets it back and the test fails on Forced() instead of
// hanging.
//
//   telvane::test::HeldTable held(Db(), "signin_meeting");
//   ... the action that must not wait ...
//   EXPECT_FALSE(held.Forced());
//   held.Release();
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/TestDb.h"

namespace telvane::test {

class HeldTable {
 public:
  // Locks the table for writing (no other session reads or writes it) before returning.
  HeldTable(const TestDb& db, const std::string& table, int deadlineMs = 8000);
  ~HeldTable();
  HeldTable(const HeldTable&) = delete;
  HeldTable& operator=(const HeldTable&) = delete;

  bool ok() const { return m_locked; }
  // Unlocks now (from any thread); returns once the lock is gone.
  void Release();
  // True when the deadline, not Release, ended the hold.
  bool Forced() const { return m_forced.load(); }

 private:
  MYSQL* m_connection = nullptr;
  bool m_locked = false;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_releaseAsked = false;
  std::atomic<bool> m_forced{false};
  std::thread m_holder;
};

}  // namespace telvane::test
