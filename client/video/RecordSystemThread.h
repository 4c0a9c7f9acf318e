// CRecordSystemThread: the recording housekeeping thread of the main window. Each pass it waits 10 s in steps
// of 1 s (its wake flag ends the wait early). Until recording plans are applied by the live-view subsystem,
// a pass does nothing else.
//
// Ownership: created by the main window's constructor and owned by it; started by the start-up, stopped and
// joined by the shutdown. Locking: none of its own; the wait flags are the base's atomics.
#pragma once

#include "BaseClass/ThreadClass.h"

class CWnd;

class CRecordSystemThread : public CThreadClass {
 public:
  explicit CRecordSystemThread(CWnd* owner);
  ~CRecordSystemThread() override;

  int Thread() override;

  // Passes made so far (for the shutdown's tests and the log).
  int Passes() const { return m_nPasses; }

 private:
  CWnd* m_pOwner;
  std::atomic<int> m_nPasses{0};
};
