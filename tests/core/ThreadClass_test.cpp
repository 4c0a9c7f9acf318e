#include "core/ThreadClass.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/message.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"
#include "tests/support/Wait.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A worker that loops on IsRunning, counting passes, the way every body of the program does.
class LoopWorker : public CThreadClass {
 public:
  ~LoopWorker() override { Kill(-1); }
  int Thread() override {
    started = true;
    while (IsRunning()) {
      ++passes;
      if (usePause && CheckPause() == 0) paused = true;
      Sleep(1);
    }
    return 7;
  }
  std::atomic<bool> started{false};
  std::atomic<bool> paused{false};
  std::atomic<int> passes{0};
  bool usePause = false;
};

// A body that ignores stop requests until released.
class StubbornWorker : public CThreadClass {
 public:
  ~StubbornWorker() override {
    release = true;
    Kill(-1);
  }
  int Thread() override {
    while (!release) Sleep(5);
    ++finished;
    return 0;
  }
  std::atomic<bool> release{false};
  std::atomic<int> finished{0};
};

// A body that counts how many times it was entered and loops until stopped.
class CountingWorker : public CThreadClass {
 public:
  ~CountingWorker() override { Kill(-1); }
  int Thread() override {
    ++bodies;
    while (IsRunning()) Sleep(1);
    return 0;
  }
  std::atomic<int> bodies{0};
};

class OneShotWorker : public CThreadClass {
 public:
  ~OneShotWorker() override { Kill(-1); }
  int Thread() override {
    ++runs;
    return 0;
  }
  std::atomic<int> runs{0};
};

using telvane::test::WaitUntil;

TEST(ThreadClass, StartStopAndKillResults) {
  LoopWorker worker;
  EXPECT_EQ(worker.Kill(-1), 0);  // never started: exited flag is 1
  EXPECT_EQ(worker.IsExited(), 1);
  ASSERT_EQ(worker.Start(64000), 0);
  EXPECT_EQ(worker.Start(64000), -1);  // already running
  ASSERT_TRUE(WaitUntil([&] { return worker.started.load(); }));
  EXPECT_EQ(worker.IsRunning(), 1);

  const auto start = Clock::now();
  EXPECT_EQ(worker.Kill(0), 0);  // requests and returns at once
  EXPECT_LT(MsSince(start), 50);
  EXPECT_EQ(worker.IsRunning(), 0);
  EXPECT_EQ(worker.Kill(-1), 1) << "a waiting Kill sees the body end by itself";
  EXPECT_EQ(worker.IsExited(), 1);
}

// Starts racing on an idle object: threads released together by a barrier, round after round. Exactly one of
// them creates a body; the others are told it runs.
TEST(ThreadClass, RacingStartsMakeOneBody) {
  constexpr int kCallers = 8;
  constexpr int kRounds = 100;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    CountingWorker worker;
    std::barrier gate(kCallers);
    std::vector<int> results(kCallers, -9);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
      callers.emplace_back([&, i] {
        gate.arrive_and_wait();
        results[static_cast<size_t>(i)] = worker.Start(64000);
      });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(std::count(results.begin(), results.end(), 0), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), -1), kCallers - 1);
    worker.Kill(-1);
    EXPECT_EQ(worker.bodies.load(), 1);
    ASSERT_FALSE(HasFailure());
  }
}

TEST(ThreadClass, StartsAgainAfterTheBodyReturned) {
  OneShotWorker worker;
  ASSERT_EQ(worker.Start(64000), 0);
  ASSERT_TRUE(WaitUntil([&] { return worker.IsExited() == 1; }));
  ASSERT_EQ(worker.Start(64000), 0);
  ASSERT_TRUE(WaitUntil([&] { return worker.runs.load() == 2 && worker.IsExited() == 1; }));
}

// A body holding per-thread data of another library, which the system tears down after the body has returned.
pthread_key_t g_lateKey;
std::atomic<bool> g_lateTeardownDone{false};

class LateTeardownWorker : public CThreadClass {
 public:
  int Thread() override {
    pthread_setspecific(g_lateKey, &g_lateKey);
    holding = true;
    while (IsRunning()) Sleep(1);
    return 0;
  }
  std::atomic<bool> holding{false};
};

TEST(ThreadClass, KillWithoutLimitReturnsOnlyOnceTheThreadIsGone) {
  ASSERT_EQ(pthread_key_create(&g_lateKey,
                               [](void*) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a slow teardown
                                 g_lateTeardownDone = true;
                               }),
            0);
  {
    LateTeardownWorker worker;
    ASSERT_EQ(worker.Start(64000), 0);
    ASSERT_TRUE(WaitUntil([&] { return worker.holding.load(); }));
    EXPECT_EQ(worker.Kill(-1), 1);
    EXPECT_TRUE(g_lateTeardownDone) << "the owner went on while the thread was still tearing down";
  }
  pthread_key_delete(g_lateKey);
}

TEST(ThreadClass, StopRightAfterStartIsKept) {
  for (int i = 0; i < 5; ++i) {
    LoopWorker worker;
    // Holding the status lock keeps the new thread before its body until the stop is requested.
    worker.Lock("thread_statusvar");
    ASSERT_EQ(worker.Start(64000), 0);
    worker.Stop();
    worker.Unlock("thread_statusvar");
    ASSERT_TRUE(WaitUntil([&] { return worker.IsExited() == 1; }));
    EXPECT_EQ(worker.passes.load(), 0) << "the body must see the stop request";
  }
}

TEST(ThreadClass, KillWithTimeoutGivesUpAStubbornBody) {
  StubbornWorker worker;
  ASSERT_EQ(worker.Start(64000), 0);
  const auto start = Clock::now();
  EXPECT_EQ(worker.Kill(300), 0);
  const long long took = MsSince(start);
  EXPECT_GE(took, 290);
  EXPECT_LT(took, 2000);
  EXPECT_EQ(worker.IsExited(), 1);
  // The given-up body still runs (it is never cancelled); once it ends, a new run starts.
  EXPECT_EQ(worker.finished.load(), 0);
  worker.release = true;
  ASSERT_EQ(worker.Start(64000), 0);
  EXPECT_EQ(worker.Kill(-1), 1);
  EXPECT_EQ(worker.finished.load(), 2) << "Kill(-1) waits for the given-up body too";
}

TEST(ThreadClass, StartRefusesWhileAGivenUpBodyIsStuck) {
  StubbornWorker worker;
  ASSERT_EQ(worker.Start(64000), 0);
  EXPECT_EQ(worker.Kill(200), 0);
  // Start runs on a thread of its own so that a Start that blocks for ever fails the test instead of hanging it.
  std::promise<int> started;
  std::future<int> result = started.get_future();
  std::thread caller([&] { started.set_value(worker.Start(64000)); });
  const bool returned = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!returned) worker.release = true;
  caller.join();
  ASSERT_TRUE(returned) << "Start blocked behind the stuck body";
  EXPECT_EQ(result.get(), -3);
  EXPECT_EQ(worker.finished.load(), 0) << "the body was still stuck while Start ran";

  worker.release = true;
  ASSERT_TRUE(WaitUntil([&] { return worker.finished.load() == 1; }));
  EXPECT_EQ(worker.Start(64000), 0);
}

class WaitingWorker : public CThreadClass {
 public:
  ~WaitingWorker() override { Kill(-1); }
  int Thread() override {
    while (IsRunning()) {
      const auto start = Clock::now();
      const long switchesBefore = VoluntarySwitches();
      inWait = true;
      const int r = Wait(waitMs, stepMs);
      inWait = false;
      lastSwitches = VoluntarySwitches() - switchesBefore;
      lastResult = r;
      lastMs = MsSince(start);
      ++waits;
      if (once) break;
    }
    return 0;
  }
  // How often the calling thread gave up its processor by itself so far.
  static long VoluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
  }
  int waitMs = 200;
  int stepMs = 10;
  bool once = false;
  std::atomic<long> lastSwitches{-1};
  std::atomic<bool> inWait{false};
  std::atomic<int> lastResult{-5};
  std::atomic<long long> lastMs{0};
  std::atomic<int> waits{0};
};

TEST(ThreadClass, WaitEndsOnTimeWakeOrStop) {
  {
    WaitingWorker worker;
    worker.once = true;
    ASSERT_EQ(worker.Start(64000), 0);
    ASSERT_TRUE(WaitUntil([&] { return worker.waits.load() == 1; }));
    EXPECT_EQ(worker.lastResult.load(), 1);
    EXPECT_GE(worker.lastMs.load(), 195);
  }
  {
    WaitingWorker worker;
    worker.waitMs = 10000;
    ASSERT_EQ(worker.Start(64000), 0);
    ASSERT_TRUE(WaitUntil([&] { return worker.inWait.load(); }));
    Sleep(20);  // a late waker: the wake comes while the worker is well inside its wait
    worker.m_nWake = 1;
    ASSERT_TRUE(WaitUntil([&] { return worker.waits.load() >= 1; }, 500));
    EXPECT_EQ(worker.lastResult.load(), 1);
    ASSERT_TRUE(WaitUntil([&] { return worker.inWait.load(); }));
    Sleep(20);  // a late stop: it comes while the worker is well inside its wait
    worker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return worker.IsExited() == 1; }, 500));
    EXPECT_EQ(worker.lastResult.load(), 0);
  }
  WaitingWorker idle;
  EXPECT_EQ(idle.Wait(100, 10), 0);  // not running
}

// An idle body sleeps through its wait in one piece: a 300 ms wait in steps of 1 ms gives its processor up a
// few times, not once a step, and still lasts its whole time.
TEST(ThreadClass, AnIdleWaitSleepsInOnePiece) {
  WaitingWorker worker;
  worker.waitMs = 300;
  worker.stepMs = 1;
  worker.once = true;
  ASSERT_EQ(worker.Start(64000), 0);
  ASSERT_TRUE(WaitUntil([&] { return worker.waits.load() == 1; }));
  EXPECT_EQ(worker.lastResult.load(), 1);
  EXPECT_GE(worker.lastMs.load(), 295);
  EXPECT_LT(worker.lastSwitches.load(), 20);
}

// A stop that lands after Wait has looked at the words for the last time but before it sleeps: the worker's
// second look inside its Wait (the one just before sleeping) is made stale on purpose: the stop is stored while
// that look still reports the thread running. The sleep must end at once all the same, not after its 10 s.
class StaleLookWorker : public WaitingWorker {
 public:
  int IsRunning() override {
    if (inWait.load() && ++looksInWait == 2) {
      const int running = CThreadClass::IsRunning();
      stopper = std::thread([this] { Stop(); });
      WaitUntil([this] { return m_nRunning.load() == 0; });  // stored; its wake-up is still on its way
      return running;
    }
    return CThreadClass::IsRunning();
  }
  ~StaleLookWorker() override {
    Kill(-1);
    if (stopper.joinable()) stopper.join();
  }
  std::atomic<int> looksInWait{0};
  std::thread stopper;
};

TEST(ThreadClass, AStopBetweenWaitsLastLookAndItsSleepEndsTheSleep) {
  StaleLookWorker worker;
  worker.waitMs = 10000;
  worker.once = true;
  ASSERT_EQ(worker.Start(64000), 0);
  ASSERT_TRUE(WaitUntil([&] { return worker.waits.load() == 1; }, 3000));
  EXPECT_EQ(worker.lastResult.load(), 0);
  EXPECT_LT(worker.lastMs.load(), 3000);
  EXPECT_GE(worker.looksInWait.load(), 3);
}

TEST(ThreadClass, PauseHandShake) {
  LoopWorker ignoring;
  EXPECT_EQ(ignoring.Pause(1, 300), -1);  // not running
  ASSERT_EQ(ignoring.Start(64000), 0);
  const auto start = Clock::now();
  EXPECT_EQ(ignoring.Pause(1, 300), -2);
  EXPECT_GE(MsSince(start), 290);

  LoopWorker cooperating;
  cooperating.usePause = true;
  ASSERT_EQ(cooperating.Start(64000), 0);
  EXPECT_EQ(cooperating.WaitPause(2000), 0);
  EXPECT_EQ(cooperating.GetPauseState(), 1);
  EXPECT_TRUE(cooperating.paused.load());
  EXPECT_EQ(cooperating.Pause(0, 0), 0);
  EXPECT_EQ(cooperating.GetPauseState(), 0);
  EXPECT_EQ(cooperating.CheckPause(), 1);
}

TEST(ThreadClass, SetNameCopiesTheRecord) {
  LoopWorker worker;
  THREAD_NAME_INFO name{};
  std::strcpy(name.szName, "alarm-writer");
  name.wValue = 7;
  EXPECT_EQ(worker.SetName(name), 12);
  EXPECT_STREQ(worker.m_Name.szName, "alarm-writer");
  EXPECT_EQ(worker.m_Name.wValue, 7);
}

// The camera tools page's receiver of WM_THREAD_LOG_TEXT, reduced to what the thread base relies on: it reads
// the text and frees it when it was posted (registered).
struct LogReceiver {
  static LRESULT CALLBACK Proc(HWND, UINT msg, WPARAM wParam, LPARAM lParam, void* userdata) {
    auto* self = static_cast<LogReceiver*>(userdata);
    if (msg == WM_THREAD_LOG_TEXT) {
      self->texts.push_back(reinterpret_cast<const char*>(wParam));
      self->params.push_back(lParam);
      self->freed += g_TextRegistry.TakePosted(reinterpret_cast<const char*>(wParam)) ? 1 : 0;
      return 0;
    }
    return 0;
  }
  std::vector<std::string> texts;
  std::vector<LPARAM> params;
  int freed = 0;
};

TEST(ThreadClass, PostLogSendsOrPostsToTheLogWindow) {
  LoopWorker worker;
  EXPECT_EQ(worker.PostLog(2, "no window %d", 1), -1);

  LogReceiver receiver;
  HWND hwnd = win::CreateWindowHandle(&LogReceiver::Proc, &receiver);
  worker.m_hLogWnd = hwnd;
  worker.m_nChannel = 3;
  worker.m_nPrefix = 1;

  EXPECT_EQ(worker.PostLog(2, "sent %s", "now"), 0);  // same thread: handled during the call
  ASSERT_EQ(receiver.texts.size(), 1u);
  EXPECT_EQ(receiver.texts[0], "[3]:sent now");
  EXPECT_EQ(receiver.params[0], 2 + (3 << 16));
  EXPECT_EQ(receiver.freed, 0) << "a sent text is not the receiver's to free";

  worker.m_nSync = 0;
  const size_t before = g_TextRegistry.Count();
  EXPECT_EQ(worker.PostLog(1, "posted"), 0);
  EXPECT_EQ(g_TextRegistry.Count(), before + 1);
  win::PumpMessages(100);
  ASSERT_EQ(receiver.texts.size(), 2u);
  EXPECT_EQ(receiver.texts[1], "[3]:posted");
  EXPECT_EQ(receiver.freed, 1);
  EXPECT_EQ(g_TextRegistry.Count(), before);

  win::DestroyWindowHandle(hwnd);
  EXPECT_EQ(worker.PostLog(2, "gone"), -1);
}

}  // namespace
