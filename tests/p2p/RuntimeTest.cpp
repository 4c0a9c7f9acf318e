// The library's runtime layer: message-loop and plain-loop threads, events, multimedia timers and the gated
// log.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/QNEvent.h"
#include "p2p/QNEventTimer.h"
#include "p2p/QNLog.h"
#include "p2p/QNThread.h"
#include "platform/win/debug.h"
#include "platform/win/message.h"
#include "platform/win/mmtimer.h"
#include "platform/win/sync.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

// Captures the debugger output while alive and restores the log settings afterwards.
class LogCapture {
 public:
  LogCapture(int level, int mask) : savedLevel_(globalLogLevel()), savedMask_(globalLogMask()) {
    setGlobalLogLevel(level);
    setGlobalLogMask(mask);
    // Installed last, so the object is complete and the new settings are in force when the first
    // line arrives.
    win::SetDebugOutputHook(&LogCapture::hook, this);
  }
  ~LogCapture() {
    // The hook holds a raw pointer to this object, so it goes before the members it uses are
    // destroyed.
    win::SetDebugOutputHook(nullptr, nullptr);
    setGlobalLogLevel(savedLevel_);
    setGlobalLogMask(savedMask_);
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  bool contains(const std::string& part) {
    for (auto& line : lines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  bool waitFor(const std::string& part, std::chrono::milliseconds timeout = 5s) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!contains(part)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // Runs on the logging thread for each line, before the logging call returns.
  std::function<void(const std::string&)> onLine;

 private:
  static void hook(const char* text, void* self) {
    auto* capture = static_cast<LogCapture*>(self);
    {
      std::lock_guard<std::mutex> guard(capture->lock_);
      capture->lines_.push_back(text);
    }
    // Called after the lock is released, so the callback may block or call lines() without holding
    // up other readers.
    if (capture->onLine) capture->onLine(text);
  }
  int savedLevel_, savedMask_;
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// Polls about every millisecond for states that have nothing to wait on, such as isRunning(). The
// condition is tried before the deadline is looked at, so it runs at least once.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// ---- Threads ----

struct Recorder {
  std::mutex lock;
  std::vector<WPARAM> values;
  // The value that ends the loop. Tests that leave it at 0 post only nonzero values, so their
  // handler keeps returning true.
  WPARAM stopAt = 0;
  static bool handle(void* self, WPARAM value) {
    auto* recorder = static_cast<Recorder*>(self);
    std::lock_guard<std::mutex> guard(recorder->lock);
    // Recorded before the comparison, so the stop value itself appears in the list.
    recorder->values.push_back(value);
    return value != recorder->stopAt;
  }
  std::vector<WPARAM> snapshot() {
    std::lock_guard<std::mutex> guard(lock);
    return values;
  }
};

TEST(QNThreadWindows, MessageLoopRunsPostedValuesInOrderAndEndsWhenHandlerSaysSo) {
  Recorder recorder;
  recorder.stopAt = 1000;
  QNThreadWindows thread(&Recorder::handle, &recorder, "ORDER_TEST");
  ASSERT_TRUE(thread.start(true));
  std::vector<WPARAM> expected;
  for (WPARAM v = 1; v <= 200; ++v) {
    ASSERT_EQ(thread.postMessage(v), 0);
    expected.push_back(v);
  }
  ASSERT_EQ(thread.postMessage(1000), 0);
  expected.push_back(1000);
  // The handler's false return must end the loop by itself; stop() is called only afterwards and
  // must still succeed on a loop that has already finished.
  ASSERT_TRUE(waitUntil([&] { return !thread.isRunning(); }));
  ASSERT_TRUE(thread.stop(-1));
  EXPECT_EQ(expected, recorder.snapshot());
  EXPECT_FALSE(thread.isRunning());
  EXPECT_TRUE(thread.isStopRequested());
}

TEST(QNThreadWindows, StopZeroReturnsAtOnceAndTheLoopEndsAfterItsNextMessage) {
  Recorder recorder;
  QNThreadWindows thread(&Recorder::handle, &recorder);
  ASSERT_TRUE(thread.start(true));
  ASSERT_EQ(thread.postMessage(7), 0);
  // Once 7 is recorded the queue is empty, so stop(0) meets a loop with nothing left to handle.
  ASSERT_TRUE(waitUntil([&] { return recorder.snapshot().size() == 1; }));

  EXPECT_TRUE(thread.stop(0));
  EXPECT_TRUE(thread.isStopRequested());
  EXPECT_TRUE(thread.isRunning());  // waiting for its next message
  ASSERT_EQ(thread.postMessage(8), 0);
  EXPECT_TRUE(waitUntil([&] { return !thread.isRunning(); }));
  // The message that wakes the loop is still handled: 8 is recorded although the stop was
  // requested before it was posted.
  EXPECT_EQ(recorder.snapshot(), (std::vector<WPARAM>{7, 8}));

  // The object can be started again after a stop.
  ASSERT_TRUE(thread.start(true));
  EXPECT_FALSE(thread.isStopRequested());
  ASSERT_EQ(thread.postMessage(9), 0);
  // The recorder keeps its earlier values, so the third entry is the 9 handled by the new run.
  EXPECT_TRUE(waitUntil([&] { return recorder.snapshot().size() == 3; }));
}

TEST(QNThreadWindows, StopOfAThreadNeverStartedIsFalse) {
  // The null context is never used, because without a start the handler does not run.
  QNThreadWindows thread(&Recorder::handle, nullptr);
  EXPECT_FALSE(thread.stop(0));
  EXPECT_FALSE(thread.stop(-1));
  EXPECT_EQ(thread.name(), "quillon");
}

TEST(QNThreadWindows, StopWithTimeOutIsFalseWhileTheHandlerIsBusy) {
  // Manual reset, initially clear. Once set it lets every later round through; an auto-reset event
  // would release one wait, and a further round could block for good and hang stop(-1).
  QNEvent release(true, false);
  std::atomic<int> rounds{0};
  struct Context {
    QNEvent* release;
    std::atomic<int>* rounds;
  } context{&release, &rounds};
  QNThreadWindows thread(
      [](void* self, WPARAM) {
        auto* c = static_cast<Context*>(self);
        ++*c->rounds;
        c->release->wait(INFINITE);
        return true;
      },
      &context, "BUSY");
  ASSERT_TRUE(thread.start(false));
  // Makes sure the handler has been entered, so the 20 ms stop below times out on a busy handler
  // and not on a thread still starting.
  ASSERT_TRUE(waitUntil([&] { return rounds == 1; }));
  EXPECT_FALSE(thread.stop(20));
  // Must come before stop(-1), which would otherwise wait on a handler that cannot return.
  release.set();
  EXPECT_TRUE(thread.stop(-1));
  EXPECT_FALSE(thread.isRunning());
}

TEST(QNThreadWindows, PlainLoopRunsUntilTheHandlerReturnsFalse) {
  std::atomic<int> rounds{0};
  // The plain loop passes 0 as the value. Calls one to four return true and the fifth makes 5 < 5
  // false, so rounds ends at 5; a nonzero value would end the loop early and leave a smaller
  // count.
  QNThreadWindows thread([](void* self, WPARAM value) { return ++*static_cast<std::atomic<int>*>(self) < 5 && value == 0; },
                         &rounds);
  ASSERT_TRUE(thread.start(false));
  ASSERT_TRUE(waitUntil([&] { return !thread.isRunning(); }));
  EXPECT_EQ(rounds, 5);
  EXPECT_TRUE(thread.stop(-1));
}

TEST(QNThreadWindows, ThreadCarriesItsNameCutToWhatTheSystemKeeps) {
  struct Seen {
    std::mutex lock;
    std::string name;
  } seen;
  QNThreadWindows thread(
      [](void* self, WPARAM) {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        auto* s = static_cast<Seen*>(self);
        std::lock_guard<std::mutex> guard(s->lock);
        s->name = name;
        return false;
      },
      &seen, "TNP_RECV_DATA_WITH_A_LONG_NAME");
  ASSERT_TRUE(thread.start(false));
  ASSERT_TRUE(waitUntil([&] { return !thread.isRunning(); }));
  ASSERT_TRUE(thread.stop(-1));
  std::lock_guard<std::mutex> guard(seen.lock);
  // Linux keeps 16 bytes for a thread name including the terminating null, so 15 characters
  // remain.
  EXPECT_EQ(seen.name, "TNP_RECV_DATA_W");
}

// stop(0) leaves a loop to finish by itself. A start right after it is a run of its own: the loop left behind
// ends at its next check instead of running the handler beside the new one, and leaves the new run's flags.
TEST(QNThreadWindows, AStartAfterStopZeroRunsTheHandlerInOneLoop) {
  struct Context {
    QNEvent releaseFirst{true, false};
    std::mutex lock;
    std::map<pid_t, int> calls;  // by system thread id
    pid_t first = 0;
    int callsOf(pid_t thread) {
      std::lock_guard<std::mutex> guard(lock);
      // Looks the thread up with count() first, because indexing a missing key would insert it and
      // threads() would then count a thread that never called the handler.
      return calls.count(thread) ? calls[thread] : 0;
    }
    size_t threads() {
      std::lock_guard<std::mutex> guard(lock);
      return calls.size();
    }
  } context;
  QNThreadWindows thread(
      [](void* self, WPARAM) {
        auto* c = static_cast<Context*>(self);
        // The kernel's thread ID, not the pthread handle, since the test later looks for it under
        // /proc/self/task.
        const pid_t me = static_cast<pid_t>(syscall(SYS_gettid));
        bool first;
        {
          std::lock_guard<std::mutex> guard(c->lock);
          if (!c->first) c->first = me;
          first = c->first == me;
          ++c->calls[me];
        }
        // Waits outside the lock, so the second run can record its calls while the first is held
        // here.
        if (first) c->releaseFirst.wait(INFINITE);  // the first run is inside its handler when stopped
        std::this_thread::yield();
        return true;
      },
      &context, "RESTART");
  ASSERT_TRUE(thread.start(false));
  ASSERT_TRUE(waitUntil([&] { return context.threads() == 1; }));
  pid_t first;
  {
    std::lock_guard<std::mutex> guard(context.lock);
    first = context.first;
  }
  EXPECT_TRUE(thread.stop(0));
  ASSERT_TRUE(thread.start(false));
  // A second ID in the map proves that the new run is in its handler while the old one is still
  // held in its own.
  ASSERT_TRUE(waitUntil([&] { return context.threads() == 2; }));

  context.releaseFirst.set();
  // The first run's thread either calls its handler again (two loops) or ends.
  const std::string task = "/proc/self/task/" + std::to_string(first);
  // Waiting for either outcome makes the check below conclusive: by then the old thread has either
  // called the handler again or gone.
  ASSERT_TRUE(waitUntil([&] { return context.callsOf(first) > 1 || access(task.c_str(), F_OK) != 0; }));
  EXPECT_EQ(context.callsOf(first), 1);
  EXPECT_TRUE(thread.isRunning());
  // The old run's ending must not mark the new run as stopped, although both belong to the same
  // object.
  EXPECT_FALSE(thread.isStopRequested());
  EXPECT_TRUE(thread.stop(-1));
  EXPECT_FALSE(thread.isRunning());
}

// A thread whose queue appears only after the first post failed: the post succeeds on a later try. The queue is
// made while the poster reports its first failure, so the next try finds it however slow the machine is.
TEST(QNThreadWindows, PostMessageRetriesUntilTheQueueExists) {
  LogCapture capture(0, kLogFacade);
  struct Context {
    QNEvent queueMayExist{true, false};
    QNEvent queueExists{true, false};
    std::atomic<WPARAM> received{0};
  } context;
  capture.onLine = [&](const std::string& line) {
    // Only the first failure is held up; later lines pass straight through.
    if (line.find("Error,Count:1") == std::string::npos) return;
    context.queueMayExist.set();
    // The hook runs on the posting thread inside its logging call, so blocking here keeps the
    // second try from starting before the queue exists.
    context.queueExists.wait(INFINITE);
  };
  QNThreadWindows thread(
      [](void* self, WPARAM) {
        auto* c = static_cast<Context*>(self);
        // No message function may be called before this point: the first one would create the
        // queue, and the first post could then succeed.
        c->queueMayExist.wait(INFINITE);
        MSG msg;
        // Peeking creates the thread's queue, and PM_NOREMOVE leaves any message in place for
        // GetMessageW.
        PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        c->queueExists.set();
        if (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message == kQNThreadMessage) c->received = msg.wParam;
        return false;
      },
      &context, "LATE_QUEUE");
  ASSERT_TRUE(thread.start(false));

  std::atomic<int> result{1};
  std::thread poster([&] { result = thread.postMessage(42); });
  poster.join();

  EXPECT_EQ(result, 0);
  EXPECT_TRUE(thread.stop(-1));
  // Read after stop(-1) has waited for the thread, so the handler has finished with the message.
  EXPECT_EQ(context.received, 42u);
  EXPECT_TRUE(capture.contains("OK,Count:1") || capture.contains("OK,Count:2"));
}

TEST(QNThreadWindows, PostMessageGivesUpAfterThreeTries) {
  LogCapture capture(1, kLogFacade);
  QNThreadWindows thread(&Recorder::handle, nullptr);  // never started: no thread, no queue
  EXPECT_EQ(thread.postMessage(1), -1);
  EXPECT_TRUE(capture.contains("Error,Count:3"));
  // Together with the line above this fixes the limit: a third failure is logged and no fourth try
  // follows.
  EXPECT_FALSE(capture.contains("Count:4"));
}

// ---- Events and timers ----

TEST(QNEventWrapperImpl, IsAutoResetAndStartsClear) {
  QNEventWrapperImpl event;
  EXPECT_EQ(event.wait(0), kQNWaitTimeout);
  EXPECT_TRUE(event.set());
  EXPECT_EQ(event.wait(0), kQNWaitSignaled);
  // The successful wait consumed the signal, so a second one finds the event clear.
  EXPECT_EQ(event.wait(0), kQNWaitTimeout);
}

TEST(QNEvent, ManualResetStaysSetUntilReset) {
  QNEvent event(true, true);
  EXPECT_TRUE(event.wait(0));
  // The first wait leaves the event set; only reset() clears it.
  EXPECT_TRUE(event.wait(0));
  EXPECT_TRUE(event.reset());
  EXPECT_FALSE(event.wait(0));
}

TEST(QNEventTimerWindows, OneShotFiresOnce) {
  QNEventTimerWindows timer;
  ASSERT_TRUE(timer.start(false, 20));
  EXPECT_EQ(timer.wait(5000), kQNWaitSignaled);
  // Three times the delay, long enough for a repeating timer to have shown a second shot.
  EXPECT_EQ(timer.wait(60), kQNWaitTimeout);
}

TEST(QNEventTimerWindows, PeriodicFiresUntilStopped) {
  QNEventTimerWindows timer;
  ASSERT_TRUE(timer.start(true, 5));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(timer.wait(5000), kQNWaitSignaled) << i;
  EXPECT_TRUE(timer.stop());
  // Covers twelve periods. A tick that came between the third wait and stop() must not be left
  // signalled either, or this wait would succeed.
  EXPECT_EQ(timer.wait(60), kQNWaitTimeout);
}

TEST(QNEventTimerWindows, StopAndRestartCancelThePendingShot) {
  QNEventTimerWindows timer;
  ASSERT_TRUE(timer.start(false, 150));
  EXPECT_TRUE(timer.stop());
  // Twice the delay, so a shot that survived stop() would be seen.
  EXPECT_EQ(timer.wait(300), kQNWaitTimeout);

  ASSERT_TRUE(timer.start(false, 150));
  // The new delay lies far beyond the test, so a signal within the next 300 ms could only come
  // from the replaced shot.
  ASSERT_TRUE(timer.start(false, 100000));  // replaces the first shot
  EXPECT_EQ(timer.wait(300), kQNWaitTimeout);
  // Signals by hand while the long shot is pending, which shows that the timeout above was not
  // caused by an event that can't be signalled.
  EXPECT_TRUE(timer.set());
  EXPECT_EQ(timer.wait(0), kQNWaitSignaled);
}

TEST(MultimediaTimer, CallbackRunsOnTheTimerThreadAndKillStopsIt) {
  struct Shots {
    std::atomic<int> count{0};
    std::atomic<UINT> id{0};
  } shots;
  auto proc = [](UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* s = reinterpret_cast<Shots*>(user);
    // Stored before the count is raised, so a test that sees count reach 3 also sees the ID.
    s->id = id;
    ++s->count;
  };
  // The callback gets a pointer to a local object. TIME_KILL_SYNCHRONOUS makes timeKillEvent wait
  // for a callback in progress, so none touches it after the kill returns.
  UINT periodic = timeSetEvent(5, 0, proc, reinterpret_cast<DWORD_PTR>(&shots), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
  ASSERT_NE(periodic, 0u);
  ASSERT_TRUE(waitUntil([&] { return shots.count >= 3; }));
  EXPECT_EQ(periodic, shots.id);
  EXPECT_EQ(timeKillEvent(periodic), TIMERR_NOERROR);
  int after = shots.count;
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(after, shots.count);  // a synchronous kill leaves no callback behind
  // The ID died with the first kill, so a second one is refused.
  EXPECT_EQ(timeKillEvent(periodic), MMSYSERR_INVALPARAM);
  // A delay of 0 is refused and 0 returned, so the callback never runs with this null user
  // pointer.
  EXPECT_EQ(timeSetEvent(0, 0, proc, 0, TIME_ONESHOT), 0u);
}

// ---- Log ----

struct GateCase {
  // The global settings come first, then those of the line. The line is written when level >=
  // globalLevel and mask & globalMask is not 0: 10 and 8 share bit 8, while 16 and 8 share
  // nothing.
  int globalLevel, globalMask, level, mask;
  bool written;
};

TEST(LogMessage, WritesOnlyAtOrAboveTheLevelAndWithASharedMaskBit) {
  const GateCase cases[] = {
      {1, 8, 1, 10, true},   // level met, bit 8 shared
      {1, 8, 0, 8, false},   // below the level
      {1, 8, 1, 16, false},  // no shared bit
      {1, 8, 3, 8, true},
      {3, 0, 3, 0xFF, false},  // what getQuillon sets: silent
      {0, 0xFF, 0, 32, true},
  };
  for (const GateCase& c : cases) {
    // A new capture for each case, so a "gate 1" written by an earlier case can't count for this
    // one.
    LogCapture capture(c.globalLevel, c.globalMask);
    logMessage(c.level, c.mask, "gate %d", 1);
    EXPECT_EQ(c.written, capture.contains("gate 1"))
        << "global " << c.globalLevel << "/" << c.globalMask << " line " << c.level << "/" << c.mask;
  }
}

TEST(LogMessage, LineHasTheLocalTimeAndIsCutTo511Characters) {
  LogCapture capture(0, 0xFF);
  logMessage(1, 1, "%s", std::string(600, 'x').c_str());
  QN_LOG(1, kLogFacade, "value:%d", 5);
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  // "YYYY-MM-DD HH:MM:SS.mmm " before the text, a line feed after it.
  const std::string& cut = lines[0];
  // The prefix is 11 characters of date and blank plus 13 of time and blank, 24 in all. The limit
  // of 511 covers the text alone, so the whole line has 536.
  ASSERT_EQ(cut.size(), 24u + 511u + 1u) << cut;
  int year, month, day, hour, minute, second, millisecond;
  char blank;
  // All eight conversions must match; %c does not skip white space, so it picks up the blank after
  // the milliseconds.
  ASSERT_EQ(std::sscanf(cut.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d%c", &year, &month, &day, &hour, &minute, &second,
                        &millisecond, &blank),
            8);
  EXPECT_EQ(blank, ' ');
  EXPECT_EQ(cut.substr(24), std::string(511, 'x') + "\n");

  const std::string& tagged = lines[1];
  // Only the ends of the function name are checked, since GoogleTest generates the class between
  // them; TestBody is the method that holds a TEST's code.
  EXPECT_NE(std::string::npos, tagged.find(" quillon::")) << tagged;
  EXPECT_NE(std::string::npos, tagged.find("TestBody [Line ")) << tagged;
  EXPECT_TRUE(tagged.ends_with("] value:5\n")) << tagged;
}

TEST(LogMessage, QualifiedFunctionNameDropsReturnTypeAndParameters) {
  const std::pair<const char*, const char*> cases[] = {
      {"virtual int quillon::QuillonImpl::connectCamera(const char*, bool)", "quillon::QuillonImpl::connectCamera"},
      {"quillon::QuillonImpl::QuillonImpl(quillon::P2PEngineFactory)", "quillon::QuillonImpl::QuillonImpl"},
      {"static bool quillon::QuillonImpl::cameraThreadHandler(void*, WPARAM)",
       "quillon::QuillonImpl::cameraThreadHandler"},
      {"main", "main"},
  };
  char buffer[160];
  // The cases cover one and two words before the name, a constructor with no return type, and a
  // name with neither type nor parameters.
  for (auto& [pretty, expected] : cases) EXPECT_STREQ(expected, qualifiedFunctionName(pretty, buffer, sizeof buffer));
  char small[8];
  // Eight bytes hold seven characters and the null, so quillon::X::y is cut to exactly "quillon"
  // and stays terminated.
  EXPECT_STREQ("quillon", qualifiedFunctionName("void quillon::X::y()", small, sizeof small));
}

}  // namespace
}  // namespace quillon
