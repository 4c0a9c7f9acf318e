// Critical sections, events, mutexes, semaphores and interlocked operations.
#include "platform/win/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win/error.h"
#include "platform/win/thread.h"
#include "tests/support/Wait.h"

namespace {

// The tests drive each synchronisation object from one thread and look at its state with waits of
// zero length, which report without blocking. Where ownership matters, a second thread does the
// asking, since an owner may enter its own critical section or mutex again. Waiters supplies
// groups of blocked threads for the event and mutex tests and counts the waits that succeeded.
// Threads are joined before plain variables they wrote are read, so those variables need no
// locking of their own.
TEST(CriticalSection, IsReentrantAndExcludesOtherThreadsUntilFullyLeft) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  // Leaves again at once if it got in, so asking does not change how often the section is held.
  auto tryFromOtherThread = [&] {
    BOOL entered = FALSE;
    std::thread([&] {
      entered = TryEnterCriticalSection(&section);
      if (entered) LeaveCriticalSection(&section);
    }).join();
    return entered;
  };
  EXPECT_FALSE(tryFromOtherThread());
  LeaveCriticalSection(&section);
  // The section was entered twice, so the first leave only brings the depth from 2 to 1.
  EXPECT_FALSE(tryFromOtherThread()) << "still held once";
  LeaveCriticalSection(&section);
  EXPECT_TRUE(tryFromOtherThread());
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, GuardsACounterUnderContention) {
  CRITICAL_SECTION section;
  // The spin count affects only how a contended enter waits, not the total.
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 4000));
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        win::CritSecLock lock(&section);
        // A plain int: without the lock, two threads could read the same value and lose an
        // increment. With it, 4 threads times 5000 give 20000.
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 20000);
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, ScopeGuardLeavesAtScopeEndAndIgnoresNull) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  { win::CritSecLock lock(&section); }
  BOOL entered = FALSE;
  // Asked from another thread, because this one could re-enter even if the guard had never left.
  std::thread([&] {
    entered = TryEnterCriticalSection(&section);
    if (entered) LeaveCriticalSection(&section);
  }).join();
  EXPECT_TRUE(entered);
  { win::CritSecLock none(nullptr); }
  DeleteCriticalSection(&section);
}

// Starts `count` threads that each wait once on `handle` (up to 5 s) and counts those that got it.
class Waiters {
 public:
  // Returns once the threads have counted themselves as started, which each does just before it
  // waits, so some may not be blocked yet. That is harmless for a state that lasts, such as a set
  // event, but a pulse can miss them.
  Waiters(HANDLE handle, int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, handle] {
        started_.fetch_add(1);
        // Time-outs and abandoned mutexes are not counted, so a total below count means that some
        // waiter did not get the object normally.
        if (WaitForSingleObject(handle, 5000) == WAIT_OBJECT_0) released_.fetch_add(1);
      });
    }
    telvane::test::WaitUntil([&] { return started_.load() >= count; });
  }
  int Released() const { return released_.load(); }
  // Must run before the object goes away: the threads use its counters, and destroying a
  // std::thread that is still joinable ends the program. After the joins the number is final.
  int Join() {
    for (auto& t : threads_) t.join();
    return released_.load();
  }

 private:
  std::vector<std::thread> threads_;
  std::atomic<int> started_{0};
  std::atomic<int> released_{0};
};

TEST(Event, InitialStateAndResetModes) {
  struct Case {
    BOOL manual;
    BOOL initial;
    DWORD firstWait;
    // Shows whether the first wait used up the signal. For an auto-reset event that starts set,
    // the first wait succeeds and clears it, so the second times out.
    DWORD secondWait;
  } cases[] = {
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
  };
  for (const auto& c : cases) {
    HANDLE event = CreateEvent(nullptr, c.manual, c.initial, L"ignored name");
    EXPECT_EQ(WaitForSingleObject(event, 0), c.firstWait) << c.manual << c.initial;
    EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait) << c.manual << c.initial;
    CloseHandle(event);
  }
}

TEST(Event, AutoResetSetReleasesExactlyOneWaiter) {
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  Waiters waiters(event, 3);
  SetEvent(event);
  ASSERT_TRUE(telvane::test::WaitUntil([&] { return waiters.Released() >= 1; }));
  Sleep(30);  // a window for a wrongly released second waiter to show
  EXPECT_EQ(waiters.Released(), 1);
  // One waiter is out and two remain, so one set is made for each.
  SetEvent(event);
  SetEvent(event);
  EXPECT_EQ(waiters.Join(), 3);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "each set was taken by one waiter";
  CloseHandle(event);
}

TEST(Event, ManualResetSetReleasesAllWaitersAndStaysSet) {
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  Waiters waiters(event, 3);
  SetEvent(event);
  // The event stays set, so a waiter that arrives after SetEvent gets through as well.
  EXPECT_EQ(waiters.Join(), 3);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ResetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST(Event, PulseReleasesCurrentWaitersAndLeavesTheEventReset) {
  HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  Waiters all(manual, 2);
  while (all.Released() < 2) {  // a waiter not yet blocked misses a pulse: pulse until both were caught
    PulseEvent(manual);
    Sleep(2);
  }
  EXPECT_EQ(all.Join(), 2);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  HANDLE automatic = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  PulseEvent(automatic);  // nobody waits: nothing is kept
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  CloseHandle(manual);
  CloseHandle(automatic);
}

TEST(Mutex, IsOwnedRecursivelyAndReleasedOnlyByItsOwner) {
  HANDLE mutex = CreateMutex(nullptr, TRUE, nullptr);
  // The creator already owns it once, so this wait raises the depth to 2 and two releases are due.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owner re-enters
  DWORD otherWait = 0;
  // Starts as TRUE so that the FALSE checked below can only come from the call.
  BOOL otherRelease = TRUE;
  DWORD otherError = 0;
  std::thread([&] {
    otherWait = WaitForSingleObject(mutex, 0);
    otherRelease = ReleaseMutex(mutex);
    // The last error belongs to the calling thread, so it has to be fetched here and not after the
    // join.
    otherError = GetLastError();
  }).join();
  EXPECT_EQ(otherWait, WAIT_TIMEOUT);
  EXPECT_FALSE(otherRelease);
  EXPECT_EQ(otherError, ERROR_NOT_OWNER);

  EXPECT_TRUE(ReleaseMutex(mutex));
  std::thread([&] { otherWait = WaitForSingleObject(mutex, 0); }).join();
  EXPECT_EQ(otherWait, WAIT_TIMEOUT) << "one release of two leaves it owned";
  EXPECT_TRUE(ReleaseMutex(mutex));
  // The depth is back at 0, and a thread that no longer owns the mutex may not release it.
  EXPECT_FALSE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(Mutex, WaiterGetsItWhenTheOwnerReleases) {
  HANDLE mutex = CreateMutex(nullptr, TRUE, nullptr);
  Waiters waiter(mutex, 1);
  // Works whether the waiter is already blocked or only arrives later, when it finds the mutex
  // free.
  ReleaseMutex(mutex);
  EXPECT_EQ(waiter.Join(), 1);
  CloseHandle(mutex);
}

TEST(Mutex, OwnerEndingWithoutReleaseAbandonsIt) {
  HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
  // The thread ends while owning the mutex, and the join makes sure that it has ended before the
  // next wait.
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();
  // The event is never set. It takes index 0 so that the mutex sits at index 1 and the result must
  // carry that index.
  HANDLE handles[2] = {CreateEvent(nullptr, TRUE, FALSE, nullptr), mutex};
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 5000), WAIT_ABANDONED_0 + 1);
  // A wait that reports abandonment still grants ownership, so this release succeeds.
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandonment is reported once";
  ReleaseMutex(mutex);
  CloseHandle(handles[0]);
  CloseHandle(mutex);
}

TEST(Semaphore, CountsDownAndRefusesReleasesBeyondItsMaximum) {
  HANDLE semaphore = CreateSemaphore(nullptr, 1, 2, nullptr);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  // The count goes from 0 to 2, its maximum, and previous receives the count from before.
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(previous, 0);
  SetLastError(0);
  // 2 + 1 would exceed the maximum of 2, so the release is refused as a whole. The count stays at
  // 2, as the two successful waits below show.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  CloseHandle(semaphore);
}

TEST(Semaphore, RejectsImpossibleCounts) {
  // The maximum must be at least 1 and the initial count must lie between 0 and the maximum. Each
  // pair breaks one of these.
  for (auto [initial, maximum] : {std::pair{0, 0}, std::pair{3, 2}, std::pair{-1, 2}}) {
    SetLastError(0);
    EXPECT_EQ(CreateSemaphore(nullptr, initial, maximum, nullptr), nullptr) << initial << "/" << maximum;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

TEST(Interlocked, ReturnValuesFollowTheOriginal) {
  // Increment and decrement return the new value, the exchange calls the old one. The value runs
  // 5, 6, 5, 9, 12.
  volatile LONG value = 5;
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
  EXPECT_EQ(value, 12);
  // The new value comes before the expected one: 1 would be stored only if the value were 7, but
  // it is 12.
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 7), 12) << "no match: unchanged";
  EXPECT_EQ(value, 12);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
  EXPECT_EQ(value, 1);

  // Needs more than 32 bits, so an operation that cut it to 32 would show up as a wrong result.
  volatile LONGLONG wide = 0x100000000LL;
  EXPECT_EQ(InterlockedIncrement64(&wide), 0x100000001LL);
  EXPECT_EQ(InterlockedExchangeAdd64(&wide, -1), 0x100000001LL);
  EXPECT_EQ(InterlockedCompareExchange64(&wide, 7, 0x100000000LL), 0x100000000LL);
  EXPECT_EQ(InterlockedExchange64(&wide, 8), 7);
  EXPECT_EQ(InterlockedDecrement64(&wide), 7);

  int target = 0;
  PVOID pointer = nullptr;
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &target, nullptr), nullptr);
  EXPECT_EQ(InterlockedExchangePointer(&pointer, nullptr), &target);
}

TEST(Interlocked, IncrementsFromManyThreadsAreNotLost) {
  LONG counter = 0;
  DWORD unsignedCounter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        InterlockedIncrement(&counter);
        // Adds 2 to a DWORD instead of a LONG: 4 threads times 10000 rounds times 2 make 80000.
        InterlockedExchangeAdd(&unsignedCounter, 2u);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  EXPECT_EQ(unsignedCounter, 80000u);
}

}  // namespace
