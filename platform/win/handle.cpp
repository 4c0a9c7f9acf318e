/*
 * Implements the handle table and the waits on kernel objects. A handle is the address of a
 * HandleEntry and is looked up in the set of live entries before it is dereferenced. A wait puts a
 * WaitBlock on its own stack, enlists it with its objects and sleeps; the thread that changes an
 * object calls WakeWaiters, which acquires the objects on the sleeper's behalf and wakes it.
 * WaitLock guards signal state, waiter lists and enlisted blocks, while the table has a lock of
 * its own.
 */
#include "platform/win/handle.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <unordered_set>

#include "platform/win/error.h"
#include "platform/win/process.h"
#include "platform/win/thread.h"

namespace win {

using Clock = std::chrono::steady_clock;

// How often a wait re-checks objects whose changes nobody announces (processes ending).
constexpr auto kUnannouncedPollStep = std::chrono::milliseconds(5);

// One waiting call. threadId is stored because TrySatisfy may run on the signalling thread, yet a
// mutex must go to the waiter. The shared pointers keep the objects alive even if their handles
// are closed during the wait.
struct WaitBlock {
  std::vector<std::shared_ptr<KernelObject>> objects;
  bool waitAll = false;
  DWORD threadId = 0;
  bool done = false;
  DWORD result = WAIT_TIMEOUT;
  std::condition_variable wake;
};

struct WaitRegistry {
  static void Enlist(WaitBlock& wait) {
    for (auto& object : wait.objects) object->waiters_.push_back(&wait);
  }
  static void Delist(WaitBlock& wait) {
    for (auto& object : wait.objects) std::erase(object->waiters_, &wait);
  }
  // Returns a copy, because completing a wait removes it from the object's own list while
  // WakeWaiters is still looping.
  static std::vector<WaitBlock*> Waiters(const KernelObject& object) { return object.waiters_; }
};

std::mutex& WaitLock() {
  // Never destroyed: threads may still signal objects while the program's statics are torn down.
  static auto* lock = new std::mutex;
  return *lock;
}

namespace {

// With WaitLock held: when the wait can be satisfied now, acquires its objects and returns the result.
std::optional<DWORD> TrySatisfy(WaitBlock& wait) {
  auto& objects = wait.objects;
  if (wait.waitAll) {
    // A first pass only checks, so a wait-all that cannot finish yet consumes nothing and leaves
    // the objects free for other waits.
    for (auto& object : objects) {
      if (!object->IsSignaledFor(wait.threadId)) return std::nullopt;
    }
    std::optional<DWORD> abandoned;
    for (DWORD i = 0; i < objects.size(); ++i) {
      // Every object is acquired, but only the lowest abandoned index is reported: with objects 1
      // and 2 of three abandoned, the result is WAIT_ABANDONED_0 + 1.
      if (objects[i]->AcquireFor(wait.threadId) && !abandoned) abandoned = i;
    }
    return abandoned ? WAIT_ABANDONED_0 + *abandoned : WAIT_OBJECT_0;
  }
  for (DWORD i = 0; i < objects.size(); ++i) {
    if (objects[i]->IsSignaledFor(wait.threadId)) {
      bool abandoned = objects[i]->AcquireFor(wait.threadId);
      return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
    }
  }
  return std::nullopt;
}

// Delisting at once, before the sleeper runs, keeps later signals from being spent on a wait that
// is already over.
void Complete(WaitBlock& wait, DWORD result) {
  wait.result = result;
  wait.done = true;
  WaitRegistry::Delist(wait);
  wait.wake.notify_one();
}

DWORD WaitForObjects(std::vector<std::shared_ptr<KernelObject>> objects, bool waitAll, DWORD milliseconds) {
  WaitBlock wait;
  wait.objects = std::move(objects);
  wait.waitAll = waitAll;
  wait.threadId = GetCurrentThreadId();
  const bool polled = std::any_of(wait.objects.begin(), wait.objects.end(),
                                  [](const auto& object) { return object->ChangesUnannounced(); });
  const bool forever = milliseconds == INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);

  std::unique_lock lock(WaitLock());
  // Comes before the zero-timeout test, so a timeout of 0 still acquires an object that is ready.
  if (auto result = TrySatisfy(wait)) return *result;
  if (milliseconds == 0) return WAIT_TIMEOUT;
  // The lock has been held since the failed try, so no signal can slip in between the try and the
  // enlisting.
  WaitRegistry::Enlist(wait);
  while (!wait.done) {
    const auto now = Clock::now();
    if (!forever && now >= deadline) break;
    if (polled) {
      auto until = now + kUnannouncedPollStep;
      // Sleeps in short slices cut off at the deadline: with 12 ms left, about 5, 5 and 2 ms.
      wait.wake.wait_until(lock, forever ? until : std::min(until, deadline));
      // A signaller may have completed the wait during the sleep; trying again would acquire the
      // objects a second time.
      if (!wait.done) {
        if (auto result = TrySatisfy(wait)) Complete(wait, *result);
      }
    } else if (forever) {
      wait.wake.wait(lock);
    } else {
      wait.wake.wait_until(lock, deadline);
    }
  }
  if (!wait.done) {
    // The block is about to leave the stack, so no object may keep a pointer to it.
    WaitRegistry::Delist(wait);
    return WAIT_TIMEOUT;
  }
  return wait.result;
}

struct HandleEntry {
  std::shared_ptr<KernelObject> object;
};

struct HandleTable {
  std::mutex lock;
  std::unordered_set<HandleEntry*> live;
};

HandleTable& Handles() {
  static auto* table = new HandleTable;  // never destroyed, like WaitLock
  return *table;
}

// Accepts the pseudo handle as well as a real handle, which is recognised by leading to the same
// object.
bool IsCurrentProcessHandle(HANDLE handle) {
  if (handle == CurrentProcessPseudoHandle()) return true;
  auto object = ObjectFromHandle(handle);
  return object && object == CurrentProcessObject();
}

}  // namespace

void WakeWaiters(KernelObject& object) {
  for (WaitBlock* wait : WaitRegistry::Waiters(object)) {
    // A wait-any may name the same object twice and so appear twice in the copied list; the second
    // entry is skipped here.
    if (wait->done) continue;
    if (auto result = TrySatisfy(*wait)) Complete(*wait, *result);
  }
}

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
  auto* entry = new HandleEntry{std::move(object)};
  auto& table = Handles();
  std::lock_guard guard(table.lock);
  table.live.insert(entry);
  return entry;
}

std::shared_ptr<KernelObject> ObjectFromHandle(HANDLE handle) {
  if (handle == CurrentProcessPseudoHandle()) return CurrentProcessObject();
  if (handle == CurrentThreadPseudoHandle()) return CurrentThreadObject();
  auto& table = Handles();
  std::lock_guard guard(table.lock);
  // Searches by address without reading through it, so a closed or made-up handle is simply not
  // found.
  auto found = table.live.find(static_cast<HandleEntry*>(handle));
  if (found == table.live.end()) return nullptr;
  return (*found)->object;
}

}  // namespace win

using win::KernelObject;

BOOL CloseHandle(HANDLE handle) {
  if (handle == win::CurrentProcessPseudoHandle() || handle == win::CurrentThreadPseudoHandle()) return TRUE;
  auto* entry = static_cast<win::HandleEntry*>(handle);
  {
    auto& table = win::Handles();
    std::lock_guard guard(table.lock);
    // Of two threads closing the same handle, only the one whose erase succeeds goes on to delete
    // the entry.
    if (table.live.erase(entry) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  delete entry;  // outside the table lock: the object's destructor may do work of its own
  return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD access,
                     BOOL inherit, DWORD options) {
  if (!win::IsCurrentProcessHandle(sourceProcess) || !win::IsCurrentProcessHandle(targetProcess)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto object = win::ObjectFromHandle(source);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (target) *target = win::NewHandle(std::move(object));
  // Closed last, when the new entry already holds its reference, so the object survives the move.
  // With a null target no new handle is made and the source is still closed.
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    auto object = win::ObjectFromHandle(handles[i]);
    if (!object || !object->IsWaitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Compares objects, not handles, so two different handles to one event also count as a
    // duplicate. Both could pass the signal check although there is only one signal to take.
    if (waitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  return win::WaitForObjects(std::move(objects), waitAll, milliseconds);
}
