/*
 * Allocates, frees and leaves heap critical sections; freeing and leaving accept a null pointer
 * and then do nothing.
 */
#include "core/LockPtr.h"

CRITICAL_SECTION* NewLockPtr() {
  auto* lock = new CRITICAL_SECTION;
  InitializeCriticalSection(lock);
  return lock;
}

void FreeLockPtr(CRITICAL_SECTION*& lock) {
  if (lock == nullptr) return;
  DeleteCriticalSection(lock);
  delete lock;
  lock = nullptr;
}

void UnlockPtr(CRITICAL_SECTION*& lock) {
  if (lock != nullptr) LeaveCriticalSection(lock);
}
