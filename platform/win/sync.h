// Synchronisation: critical sections (recursive), events, mutexes, semaphores and the interlocked operations.
#pragma once

#include <pthread.h>

#include <atomic>
#include <concepts>
#include <type_traits>

#include "platform/win/handle.h"
#include "platform/win/types.h"

#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288u
#endif
#ifndef ERROR_TOO_MANY_POSTS
#define ERROR_TOO_MANY_POSTS 298u
#endif

// A critical section is re-entrant: the owning thread may enter it again and leaves it as often.
struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
  DWORD spinCount;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
typedef CRITICAL_SECTION* PCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
// The spin count is recorded only; entering blocks at once.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Events. The name is ignored: no object is shared between processes.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return CreateEventW(attributes, manualReset, initialState, name);
}
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Releases the threads waiting right now (all for a manual-reset event, one for an auto-reset event) and
// leaves the event reset.
BOOL PulseEvent(HANDLE event);

// Mutexes: owned by a thread, re-entrant; a mutex whose owner ends without releasing it is abandoned, and the
// next wait that acquires it returns WAIT_ABANDONED_0 + index. The name is ignored.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
inline HANDLE CreateMutex(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name) {
  return CreateMutexW(attributes, initialOwner, name);
}
// FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE mutex);

// Semaphores. The name is ignored. ReleaseSemaphore fails with ERROR_TOO_MANY_POSTS beyond the maximum.
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCWSTR name);
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCSTR name);
inline HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount,
                              LPCWSTR name) {
  return CreateSemaphoreW(attributes, initialCount, maximumCount, name);
}
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

// Interlocked operations: sequentially consistent, on 32-bit and 64-bit integers (LONG, DWORD, LONGLONG ...).
namespace win {
template <class T>
concept InterlockedInteger = std::integral<T> && (sizeof(T) == 4 || sizeof(T) == 8);

template <class T>
std::atomic_ref<T> AtomicAt(volatile T* target) {
  return std::atomic_ref<T>(const_cast<T&>(*target));
}
}  // namespace win

template <win::InterlockedInteger T>
T InterlockedIncrement(volatile T* target) {
  return win::AtomicAt(target).fetch_add(1) + 1;
}
template <win::InterlockedInteger T>
T InterlockedDecrement(volatile T* target) {
  return win::AtomicAt(target).fetch_sub(1) - 1;
}
// Returns the previous value.
template <win::InterlockedInteger T>
T InterlockedExchange(volatile T* target, std::type_identity_t<T> value) {
  return win::AtomicAt(target).exchange(value);
}
// Stores exchange when *target equals comparand; returns the previous value either way.
template <win::InterlockedInteger T>
T InterlockedCompareExchange(volatile T* target, std::type_identity_t<T> exchange,
                             std::type_identity_t<T> comparand) {
  win::AtomicAt(target).compare_exchange_strong(comparand, exchange);
  return comparand;
}
// Returns the previous value.
template <win::InterlockedInteger T>
T InterlockedExchangeAdd(volatile T* target, std::type_identity_t<T> value) {
  return win::AtomicAt(target).fetch_add(value);
}

inline LONGLONG InterlockedIncrement64(volatile LONGLONG* target) { return InterlockedIncrement(target); }
inline LONGLONG InterlockedDecrement64(volatile LONGLONG* target) { return InterlockedDecrement(target); }
inline LONGLONG InterlockedExchange64(volatile LONGLONG* target, LONGLONG value) {
  return InterlockedExchange(target, value);
}
inline LONGLONG InterlockedCompareExchange64(volatile LONGLONG* target, LONGLONG exchange, LONGLONG comparand) {
  return InterlockedCompareExchange(target, exchange, comparand);
}
inline LONGLONG InterlockedExchangeAdd64(volatile LONGLONG* target, LONGLONG value) {
  return InterlockedExchangeAdd(target, value);
}
inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return std::atomic_ref<PVOID>(const_cast<PVOID&>(*target)).exchange(value);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand) {
  std::atomic_ref<PVOID>(const_cast<PVOID&>(*target)).compare_exchange_strong(comparand, exchange);
  return comparand;
}

namespace win {

// Holds a critical section for the life of the scope. A null section is not entered.
class CritSecLock {
 public:
  explicit CritSecLock(CRITICAL_SECTION* section) : section_(section) {
    if (section_) EnterCriticalSection(section_);
  }
  ~CritSecLock() {
    if (section_) LeaveCriticalSection(section_);
  }
  CritSecLock(const CritSecLock&) = delete;
  CritSecLock& operator=(const CritSecLock&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

// Called by the thread layer when a thread ends: the mutexes it still owns become abandoned.
void AbandonMutexesOwnedBy(DWORD threadId);

}  // namespace win
