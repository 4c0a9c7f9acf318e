/*
 * Implements critical sections directly on recursive pthread mutexes, and events, mutexes and
 * semaphores as kernel objects behind handles. For a wait, IsSignaledFor tells whether a thread
 * could take the object and AcquireFor takes it, returning true only for an abandoned mutex. The
 * functions that signal or release an object change its state under WaitLock and then call
 * WakeWaiters. Owned mutexes are also listed by thread, so that a thread's end can pass them on as
 * abandoned.
 */
#include "platform/win/sync.h"

#include <map>
#include <vector>

#include "platform/win/error.h"
#include "platform/win/thread.h"

namespace win {
namespace {

class EventObject : public KernelObject {
 public:
  EventObject(bool manualReset, bool signaled) : manualReset(manualReset), signaled(signaled) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaledFor(DWORD) override { return signaled; }
  bool AcquireFor(DWORD) override {
    // An auto-reset event is used up by the wait that takes it; a manual-reset event stays set for
    // further waiters until it is reset.
    if (!manualReset) signaled = false;
    return false;
  }

  const bool manualReset;
  bool signaled;  // guarded by WaitLock()
};

// Has to be held by a shared_ptr before it is acquired, because AcquireFor stores a weak pointer
// to itself in the owner's list.
class MutexObject : public KernelObject, public std::enable_shared_from_this<MutexObject> {
 public:
  bool IsWaitable() const override { return true; }
  bool IsSignaledFor(DWORD threadId) override { return owner == 0 || owner == threadId; }
  bool AcquireFor(DWORD threadId) override;
  void Release();
  void Abandon();

  // All guarded by WaitLock().
  DWORD owner = 0;
  ULONG recursion = 0;
  bool abandoned = false;
};

class SemaphoreObject : public KernelObject {
 public:
  SemaphoreObject(LONG count, LONG maximum) : count(count), maximum(maximum) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaledFor(DWORD) override { return count > 0; }
  bool AcquireFor(DWORD) override {
    // Relies on IsSignaledFor having been true under the same hold of the lock; otherwise the
    // count would drop below zero.
    --count;
    return false;
  }

  LONG count;  // guarded by WaitLock()
  const LONG maximum;
};

// The mutexes each thread owns, so that they can be abandoned when it ends. Guarded by WaitLock().
std::map<DWORD, std::vector<std::weak_ptr<MutexObject>>>& OwnedMutexes() {
  // Never destroyed, so threads that end while the process exits can still use it. Its weak
  // pointers do not keep a mutex alive.
  static auto* owned = new std::map<DWORD, std::vector<std::weak_ptr<MutexObject>>>;
  return *owned;
}

bool MutexObject::AcquireFor(DWORD threadId) {
  // Re-entry only counts up; the mutex is already in the owner's list and must not be added twice.
  if (owner == threadId) {
    ++recursion;
    return false;
  }
  owner = threadId;
  recursion = 1;
  OwnedMutexes()[threadId].push_back(weak_from_this());
  // Read and cleared together, so only the first owner after the abandonment is told of it.
  bool wasAbandoned = abandoned;
  abandoned = false;
  return wasAbandoned;
}

// The caller holds WaitLock and has checked ownership. A mutex taken three times goes 3, 2, 1, 0
// and becomes free only at the third release.
void MutexObject::Release() {
  if (--recursion > 0) return;
  // Looked up while owner still names the releasing thread, so this must come before owner is set
  // to 0. The erasure also clears out entries of mutexes that no longer exist.
  auto& owned = OwnedMutexes()[owner];
  std::erase_if(owned, [this](const auto& weak) {
    auto mutex = weak.lock();
    return !mutex || mutex.get() == this;
  });
  if (owned.empty()) OwnedMutexes().erase(owner);
  owner = 0;
  WakeWaiters(*this);
}

// Leaves the owner's list alone: AbandonMutexesOwnedBy has already detached it.
void MutexObject::Abandon() {
  owner = 0;
  recursion = 0;
  abandoned = true;
  WakeWaiters(*this);
}

// The returned pointer keeps the object alive for the caller even if another thread closes the
// handle meanwhile.
template <class T>
std::shared_ptr<T> ObjectOrError(HANDLE handle) {
  auto object = ObjectFromHandleAs<T>(handle);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// Sets the event, lets wake-ups happen, then applies the after-state (used by SetEvent and PulseEvent).
BOOL SignalEvent(HANDLE handle, bool resetAfterWake) {
  auto event = ObjectOrError<EventObject>(handle);
  if (!event) return FALSE;
  std::lock_guard guard(WaitLock());
  event->signaled = true;
  WakeWaiters(*event);
  // Still under the same lock, so a thread that takes the lock afterwards finds the event reset.
  if (resetAfterWake) event->signaled = false;
  return TRUE;
}

}  // namespace

// Runs from the destructor of the thread's identity. A thread that owned nothing has no entry and
// returns early.
void AbandonMutexesOwnedBy(DWORD threadId) {
  std::lock_guard guard(WaitLock());
  auto found = OwnedMutexes().find(threadId);
  if (found == OwnedMutexes().end()) return;
  // Moved out first, since erasing the map entry would destroy the list that the loop goes
  // through.
  auto owned = std::move(found->second);
  OwnedMutexes().erase(found);
  for (auto& weak : owned) {
    auto mutex = weak.lock();
    if (mutex && mutex->owner == threadId) mutex->Abandon();
  }
}

}  // namespace win

using win::EventObject;
using win::MutexObject;
using win::SemaphoreObject;

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // A default mutex could deadlock when its owner enters again.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&section->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  section->spinCount = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
  InitializeCriticalSection(section);
  // Set after the call above, which resets the count to 0.
  section->spinCount = spinCount;
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_lock(&section->mutex); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  // Also succeeds for the thread that already owns the section; each success needs its own leave.
  return pthread_mutex_trylock(&section->mutex) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_unlock(&section->mutex); }

void DeleteCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_destroy(&section->mutex); }

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR) {
  return win::NewHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR) {
  return CreateEventW(attributes, manualReset, initialState, nullptr);
}

BOOL SetEvent(HANDLE event) { return win::SignalEvent(event, false); }

BOOL PulseEvent(HANDLE event) { return win::SignalEvent(event, true); }

BOOL ResetEvent(HANDLE event) {
  auto object = win::ObjectOrError<EventObject>(event);
  if (!object) return FALSE;
  std::lock_guard guard(win::WaitLock());
  object->signaled = false;
  return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR) {
  auto mutex = std::make_shared<MutexObject>();
  if (initialOwner) {
    // No other thread can reach this mutex yet, but acquiring it changes the list of owned mutexes
    // that all threads share.
    std::lock_guard guard(win::WaitLock());
    mutex->AcquireFor(GetCurrentThreadId());
  }
  return win::NewHandle(std::move(mutex));
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR) {
  return CreateMutexW(attributes, initialOwner, nullptr);
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = win::ObjectOrError<MutexObject>(mutex);
  if (!object) return FALSE;
  const DWORD self = GetCurrentThreadId();
  std::lock_guard guard(win::WaitLock());
  // Also catches a free mutex, as owner is then 0 and no thread has that id.
  if (object->owner != self) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  object->Release();
  return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR) {
  // An initial count of 0 is valid and makes the first waits block; a maximum of 0 is not.
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return win::NewHandle(std::make_shared<SemaphoreObject>(initialCount, maximumCount));
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCSTR) {
  return CreateSemaphoreW(attributes, initialCount, maximumCount, nullptr);
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
  auto object = win::ObjectOrError<SemaphoreObject>(semaphore);
  if (!object) return FALSE;
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard guard(win::WaitLock());
  // Compares with the room left, because count + releaseCount could overflow. With a maximum of 5
  // and a count of 3, releasing 3 exceeds the 2 left: the call fails and the count stays 3.
  if (releaseCount > object->maximum - object->count) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  // Stored before the addition, and left untouched when the call fails.
  if (previousCount) *previousCount = object->count;
  object->count += releaseCount;
  win::WakeWaiters(*object);
  return TRUE;
}
