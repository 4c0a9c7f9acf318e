// Threads: creation, ids, stack sizes, exit codes, TerminateThread's semantics, the end signalled after teardown, the
// process's exit waiting for threads still tearing down, ExitThread, TLS.
#include "platform/win/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/win/error.h"
#include "platform/win/sync.h"

namespace {

// The tests start threads whose progress they control or observe, then compare what the thread
// handle reports with what the body really did. A Gate holds a body at a known point: the test
// sets go to let it continue, and the body sets done as its last act before returning. The later
// tests hang slow destructors on pthread keys, to see whether waiters and the exiting process stay
// until a thread's data is gone. Objects passed to a thread live on the test's stack, so a test
// waits for the thread's last use of them before it returns.
struct Gate {
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // Atomic because the new thread writes it while the test's thread may be running.
  std::atomic<DWORD> seenId{0};
  ~Gate() {
    CloseHandle(go);
    CloseHandle(done);
  }
};

DWORD WINAPI WaitForGateThenReturn5(LPVOID parameter) {
  auto* gate = static_cast<Gate*>(parameter);
  gate->seenId = GetCurrentThreadId();
  WaitForSingleObject(gate->go, INFINITE);
  // Tells the test that the body got this far, independently of the thread handle, which may have
  // been signalled earlier by TerminateThread.
  SetEvent(gate->done);
  return 5;
}

TEST(Thread, RunsItsFunctionAndReportsStillActiveThenTheResult) {
  Gate gate;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, WaitForGateThenReturn5, &gate, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(GetThreadId(thread), id);
  DWORD code = 0;
  // The body cannot pass the closed gate, so the thread is certain to be running for this check
  // and the zero-length wait below.
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  SetEvent(gate.go);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(gate.seenId.load(), id) << "GetCurrentThreadId inside matches the id handed out";
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 5u);
  CloseHandle(thread);
}

TEST(Thread, IdsAreNonZeroDistinctAndStable) {
  std::mutex lock;
  std::set<DWORD> ids;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      DWORD id = GetCurrentThreadId();
      EXPECT_EQ(GetCurrentThreadId(), id);
      // Guards only the shared set; the ids are fetched outside the lock.
      std::lock_guard guard(lock);
      ids.insert(id);
    });
  }
  for (auto& t : threads) t.join();
  ids.insert(GetCurrentThreadId());
  // Eight threads and this one. A thread may end before the next one starts, so nine also requires
  // that an ended thread's id was not handed out again in the meantime.
  EXPECT_EQ(ids.size(), 9u);
  EXPECT_EQ(ids.count(0u), 0u);
}

struct StackProbe {
  size_t size = 0;
};

DWORD WINAPI MeasureStack(LPVOID parameter) {
  pthread_attr_t attributes;
  // Reads the attributes of the running thread, which gives the stack it really has and not the
  // size that was asked for. The filled attributes must be destroyed afterwards.
  pthread_getattr_np(pthread_self(), &attributes);
  pthread_attr_getstacksize(&attributes, &static_cast<StackProbe*>(parameter)->size);
  pthread_attr_destroy(&attributes);
  return 0;
}

size_t StackOf(SIZE_T requested, DWORD flags) {
  StackProbe probe;
  HANDLE thread = CreateThread(nullptr, requested, MeasureStack, &probe, flags, nullptr);
  EXPECT_NE(thread, nullptr);
  // probe lives on this stack, so the wait must come before both the read and the return.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return probe.size;
}

TEST(Thread, StackSizeIsHonouredAsOnTheOriginalPlatform) {
  struct Case {
    SIZE_T requested;
    DWORD flags;
    size_t expected;
  } cases[] = {
      {64000, 0, 1u << 20},                                     // a commit size: the default reservation
      {3u << 20, 0, 3u << 20},                                  // larger: whole MiB
      {0x40000, STACK_SIZE_PARAM_IS_A_RESERVATION, 0x40000},    // a reservation is taken as it is
      {1000, STACK_SIZE_PARAM_IS_A_RESERVATION, PTHREAD_STACK_MIN},  // but never below the minimum
  };
  // At least the expected size: the C library may hand a thread a larger cached stack.
  for (const auto& c : cases) EXPECT_GE(StackOf(c.requested, c.flags), c.expected) << c.requested;
}

TEST(Thread, RejectsWhatItCannotDo) {
  SetLastError(0);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  Gate gate;
  // The other arguments are valid, so the refusal can only come from the CREATE_SUSPENDED flag.
  EXPECT_EQ(CreateThread(nullptr, 0, WaitForGateThenReturn5, &gate, CREATE_SUSPENDED, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeThread(gate.go, &code)) << "an event is not a thread";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Thread, TerminateMarksTheThreadEndedButLetsItRunToItsEnd) {
  Gate gate;
  HANDLE thread = CreateThread(nullptr, 0, WaitForGateThenReturn5, &gate, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(TerminateThread(thread, 77));
  // The handle is signalled at once although the body is still blocked on go. From here on only
  // gate.done can tell when the body finishes.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 77u);

  EXPECT_EQ(WaitForSingleObject(gate.done, 0), WAIT_TIMEOUT) << "the body was not cut off";
  SetEvent(gate.go);
  EXPECT_EQ(WaitForSingleObject(gate.done, 5000), WAIT_OBJECT_0) << "the body still runs to its end";
  Sleep(20);  // the body returns meanwhile: its result would have replaced the code by now
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 77u) << "the body's own result does not replace the terminate code";
  CloseHandle(thread);
}

// Per-thread data of another library, torn down by the system after the thread's own C++ destructors.
pthread_key_t g_lateKey;
std::atomic<bool> g_lateTeardownDone{false};

DWORD WINAPI HoldLateThreadData(LPVOID) {
  // The value must not be null, because pthread runs a key's destructor only for non-null values.
  // What it points to does not matter here.
  pthread_setspecific(g_lateKey, &g_lateKey);
  return 3;
}

TEST(Thread, IsSignalledOnlyAfterEveryLibrarysThreadDataIsTornDown) {
  ASSERT_EQ(pthread_key_create(&g_lateKey,
                               [](void*) {
                                 // Long enough for a signal given too early to wake the waiter
                                 // while the flag is still false.
                                 std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a slow teardown
                                 g_lateTeardownDone = true;
                               }),
            0);
  HANDLE thread = CreateThread(nullptr, 0, HoldLateThreadData, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(g_lateTeardownDone) << "a waiter woke while the thread was still tearing down";
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(thread);
  // Deleted only after the thread has ended: once a key is deleted, its destructor no longer runs
  // for values still stored.
  pthread_key_delete(g_lateKey);
}

// A thread nobody waits for, whose libraries' per-thread data takes a while to go after its function returned.
pthread_key_t g_slowKey;
// Set as the first step of the teardown. The main thread spins on it, so that its exit falls
// within the 300 ms sleep.
std::atomic<bool> g_teardownBegun{false};

DWORD WINAPI HoldSlowThreadData(LPVOID) {
  pthread_setspecific(g_slowKey, &g_slowKey);
  return 0;
}

void TearDownSlowly(void*) {
  g_teardownBegun = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a slow teardown, for the exit to come during it
  // The death tests look for this text, which appears only if the process outlives the sleep.
  std::fputs("torn down\n", stderr);
}

// Ends the process while the thread tears its data down (after its own C++ destructors, before the join).
void ExitWhileAThreadTearsDown(bool ownThread) {
  pthread_key_create(&g_slowKey, TearDownSlowly);
  if (ownThread) {
    // A std::thread whose owner goes while it runs hands itself over.
    static std::thread self;
    // Holds the new thread back until the assignment to self is complete. Otherwise it could pass
    // self on while the main thread is still writing it.
    static std::atomic<bool> started{false};
    self = std::thread([] {
      while (!started.load()) std::this_thread::yield();
      // A static std::thread that is still joinable at exit would end the process through
      // std::terminate, so self has to be given up before then.
      win::HandOverOwnThread(std::move(self));
      HoldSlowThreadData(nullptr);
    });
    started = true;
  } else {
    // Closing the handle does not stop the thread. It only leaves nobody outside holding or
    // waiting on it.
    CloseHandle(CreateThread(nullptr, 0, HoldSlowThreadData, nullptr, 0, nullptr));
  }
  while (!g_teardownBegun.load()) std::this_thread::yield();
  std::exit(0);
}

TEST(ThreadDeathTest, TheProcessExitsOnlyOnceItsEndedThreadsAreGone) {
  // This style runs the test program afresh for each child instead of continuing from a bare fork,
  // which suits children that start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWhileAThreadTearsDown(false), ::testing::ExitedWithCode(0), "torn down");
  EXPECT_EXIT(ExitWhileAThreadTearsDown(true), ::testing::ExitedWithCode(0), "torn down");
}

DWORD WINAPI LeaveThroughExitThread(LPVOID parameter) {
  struct Local {
    bool* flag;
    // Runs only if ExitThread unwinds the stack, so the flag tells unwinding from a plain stop.
    ~Local() { *flag = true; }
  } local{static_cast<bool*>(parameter)};
  ExitThread(9);
}

DWORD WINAPI TerminateItself(LPVOID) {
  // On the calling thread itself the call does end the body, unlike a call from another thread, so
  // the exit code is 11 and not the 1 below.
  TerminateThread(GetCurrentThread(), 11);
  return 1;  // never reached
}

TEST(Thread, ExitThreadUnwindsAndSetsTheExitCode) {
  bool unwound = false;
  HANDLE thread = CreateThread(nullptr, 0, LeaveThroughExitThread, &unwound, 0, nullptr);
  // The thread writes unwound through a pointer to this stack, so it must have ended before the
  // flag is read.
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 9u);
  EXPECT_TRUE(unwound);
  CloseHandle(thread);

  thread = CreateThread(nullptr, 0, TerminateItself, nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 11u);
  CloseHandle(thread);
}

TEST(Thread, CurrentThreadPseudoHandleIsActive) {
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
}

TEST(Thread, SleepWaitsAtLeastTheGivenTime) {
  auto start = std::chrono::steady_clock::now();
  Sleep(20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  // A zero sleep gives up the rest of the time slice at most, so no duration is checked.
  Sleep(0);
  EXPECT_TRUE(SwitchToThread());
}

TEST(ThreadLocalStorage, ValuesArePerThreadAndResetWhenTheIndexIsReused) {
  DWORD index = TlsAlloc();
  ASSERT_NE(index, TLS_OUT_OF_INDEXES);
  int mine = 1;
  int theirs = 2;
  EXPECT_EQ(TlsGetValue(index), nullptr);
  EXPECT_TRUE(TlsSetValue(index, &mine));
  std::thread([&] {
    // The slot was set in the main thread, but a new thread starts with null in it.
    EXPECT_EQ(TlsGetValue(index), nullptr);
    TlsSetValue(index, &theirs);
    EXPECT_EQ(TlsGetValue(index), &theirs);
  }).join();
  EXPECT_EQ(TlsGetValue(index), &mine);

  EXPECT_TRUE(TlsFree(index));
  // A null from TlsGetValue can be a stored value or a failure, and only the last error tells them
  // apart. It is cleared so that an older error cannot pass the check.
  SetLastError(0);
  EXPECT_EQ(TlsGetValue(index), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(TlsFree(index));
  // Getting the same index back matters: this thread had stored &mine under it before TlsFree, and
  // that old value must not show through to the new owner.
  DWORD again = TlsAlloc();
  ASSERT_EQ(again, index) << "the lowest free index is handed out";
  EXPECT_EQ(TlsGetValue(again), nullptr) << "a new owner of the index starts empty";
  TlsFree(again);
}

}  // namespace
