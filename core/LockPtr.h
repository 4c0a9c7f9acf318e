// The program's lock convention: a shared structure is guarded by a critical section allocated on the heap and
// held through a pointer by its owner (created in the constructor, freed with FreeLockPtr in the destructor);
// code enters it through CLockPtrGuard, which leaves it with UnlockPtr when the scope ends.
#pragma once

#include "platform/win/sync.h"

// Creates and initialises a heap critical section for an owner's constructor.
CRITICAL_SECTION* NewLockPtr();

// Deletes the critical section, frees it and clears the pointer.
void FreeLockPtr(CRITICAL_SECTION*& lock);

// Leaves the critical section when the pointer is not null.
void UnlockPtr(CRITICAL_SECTION*& lock);

class CLockPtrGuard {
 public:
  explicit CLockPtrGuard(CRITICAL_SECTION*& lock) : m_lock(lock) {
    if (m_lock != nullptr) EnterCriticalSection(m_lock);
  }
  ~CLockPtrGuard() { UnlockPtr(m_lock); }
  CLockPtrGuard(const CLockPtrGuard&) = delete;
  CLockPtrGuard& operator=(const CLockPtrGuard&) = delete;

 private:
  CRITICAL_SECTION*& m_lock;
};
