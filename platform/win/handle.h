// Kernel-object handles: a HANDLE points to an entry of the layer's handle table, and each entry holds one
// reference to a reference-counted kernel object (event, mutex, semaphore, thread, process, snapshot, or any
// kind another part of the layer defines). CloseHandle drops the entry's reference; the object lives on
// while other handles or running code still hold it. Waits work on every waitable kind.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/types.h"

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* PSECURITY_ATTRIBUTES;
typedef HANDLE* LPHANDLE;

#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u
#define MAXIMUM_WAIT_OBJECTS 64u
#define WAIT_ABANDONED_0 WAIT_ABANDONED
#define SYNCHRONIZE 0x00100000u

// Drops the handle's reference. Pseudo handles (GetCurrentProcess, GetCurrentThread) are accepted and ignored.
// An unknown or already closed handle gives FALSE with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle);

// Within this process only: both process handles must name the current process. A pseudo handle as source
// yields a real handle to the current thread or process. DUPLICATE_CLOSE_SOURCE closes the source.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD access,
                     BOOL inherit, DWORD options);

// WAIT_OBJECT_0 (+ index), WAIT_ABANDONED_0 (+ index) for a mutex whose owner thread ended while holding it,
// WAIT_TIMEOUT, or WAIT_FAILED with the last error (invalid handle, non-waitable object, a count of 0 or above
// MAXIMUM_WAIT_OBJECTS, the same object twice in a wait-all). Waiting for all acquires every object at once.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

namespace win {

// The pseudo handles of the current process and thread, as on the original platform.
inline HANDLE CurrentProcessPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }
inline HANDLE CurrentThreadPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }

struct WaitBlock;

// Base of every kernel object. Object kinds of the layer derive from it (files may too, so that CloseHandle
// closes them). The virtual state functions below are called with WaitLock() held.
class KernelObject {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  virtual ~KernelObject() = default;

  virtual bool IsWaitable() const { return false; }
  // True when a wait by this thread would be satisfied now.
  virtual bool IsSignaledFor(DWORD threadId) { return false; }
  // Takes what the wait consumes (an auto-reset event's signal, a semaphore count, a mutex ownership).
  // Returns true when it acquired a mutex abandoned by its previous owner.
  virtual bool AcquireFor(DWORD threadId) { return false; }
  // Kinds whose state changes without a call of this layer (another process ending) are re-checked every few
  // milliseconds while waited on; the others announce every change through WakeWaiters.
  virtual bool ChangesUnannounced() const { return false; }

 private:
  friend struct WaitRegistry;
  std::vector<WaitBlock*> waiters_;  // guarded by WaitLock()
};

// The one lock over the signal state of all waitable objects.
std::mutex& WaitLock();
// Call with WaitLock() held after an object's state changed: completes every wait it now satisfies, in the
// order the waits began (so an auto-reset event releases exactly the longest waiter).
void WakeWaiters(KernelObject& object);

// Handle table.
HANDLE NewHandle(std::shared_ptr<KernelObject> object);
// The object of a live handle (pseudo handles resolve to the current thread or process); null when invalid.
std::shared_ptr<KernelObject> ObjectFromHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> ObjectFromHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(ObjectFromHandle(handle));
}

}  // namespace win
