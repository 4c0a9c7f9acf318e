// The messaging core, pinned as sequences of the messages each window procedure saw: post order, sends across
// threads and nested sends, pump bounds, quit, filters, timers, destroyed windows and the wake hook.
#include "platform/win/message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/error.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"
#include "tests/support/Wait.h"

namespace {

// One message as a procedure saw it.
struct Seen {
  std::string window;
  UINT message;
  WPARAM wParam;
  // Compares all three fields, which lets the tests compare whole vectors of messages, order
  // included.
  bool operator==(const Seen&) const = default;
};
// GoogleTest uses this to print mismatches. The base goes back to decimal after the message number
// because std::hex stays in force on the stream.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{" << s.window << ", 0x" << std::hex << s.message << std::dec << ", " << s.wParam << "}";
}

// Collects what the procedures of several windows saw in one sequence. The lock is needed because
// those procedures may run on different threads.
class Log {
 public:
  void Add(Seen seen) {
    std::lock_guard guard(lock_);
    seen_.push_back(std::move(seen));
  }
  // Empties the log as it returns it, so a check sees just the messages logged since the previous
  // Take.
  std::vector<Seen> Take() {
    std::lock_guard guard(lock_);
    return std::exchange(seen_, {});
  }

 private:
  std::mutex lock_;
  std::vector<Seen> seen_;
};

// A window whose procedure logs every message and then runs an optional reaction.
struct TestWindow {
  std::string name;
  Log* log;
  // May be empty, in which case the procedure answers 0.
  std::function<LRESULT(UINT, WPARAM, LPARAM)> react;
  // Keeps its value after the window is destroyed; several tests use the stale handle on purpose.
  HWND hwnd = nullptr;
  // Plain and unlocked: the test that reads it does so after its SendMessage has returned, when
  // the procedure has already run.
  DWORD procedureThread = 0;

  static LRESULT Procedure(HWND, UINT message, WPARAM wParam, LPARAM lParam, void* userdata) {
    auto* self = static_cast<TestWindow*>(userdata);
    self->procedureThread = GetCurrentThreadId();
    // Logged before the reaction runs, so an outer message comes ahead of anything a nested send
    // logs.
    self->log->Add({self->name, message, wParam});
    return self->react ? self->react(message, wParam, lParam) : 0;
  }
  // The window keeps a pointer to this object, so the object must stay at its address while the
  // window can still receive messages. The calling thread becomes the window's owner.
  void Create() { hwnd = win::CreateWindowHandle(Procedure, this); }
};

// A thread that owns one window and runs a GetMessage loop until WM_QUIT; `before` runs on it first.
class WindowThread {
 public:
  // Returns only after the window exists and `before` has run, so callers can use hwnd and id()
  // straight away.
  WindowThread(TestWindow& window, std::function<void()> before = {}) {
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([&window, ready, before, this] {
      window.Create();
      // Stored before the event is set, so the constructor's wait also makes the id visible to the
      // constructing thread.
      id_ = GetCurrentThreadId();
      if (before) before();
      SetEvent(ready);
      // GetMessage gives 0 for WM_QUIT and -1 for an error. Testing for greater than 0 ends the
      // loop in both cases, where a plain truth test would go on after -1.
      MSG msg;
      while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    });
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
  }
  // Quit goes through the thread's queue, so messages posted earlier are handled before the loop
  // ends. The join keeps the window's owner from outliving the test's locals.
  ~WindowThread() {
    PostThreadMessage(id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  DWORD id() const { return id_; }

 private:
  std::thread thread_;
  // Both members are initialised before the constructor body starts the thread, so this 0 cannot
  // overwrite the id the thread stores.
  DWORD id_ = 0;
};

// Numbers above WM_USER cannot be confused with the WM_TIMER, WM_DESTROY and WM_NCDESTROY entries
// that also reach the log.
constexpr UINT kFirst = WM_USER + 1;
constexpr UINT kSecond = WM_USER + 2;
constexpr UINT kThird = WM_USER + 3;

TEST(Post, MessagesArriveInPostingOrderWithThreadMessagesInterleaved) {
  Log log;
  TestWindow a{"a", &log};
  a.Create();
  // Posting from a second thread and joining it first fixes the order before anything is
  // retrieved.
  std::thread poster([&] {
    PostMessage(a.hwnd, kFirst, 1, 0);
    PostThreadMessage(win::GetWindowThreadId(a.hwnd), kSecond, 2, 0);
    PostMessage(a.hwnd, kThird, 3, 0);
  });
  poster.join();
  struct Expected {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
  } expected[] = {{a.hwnd, kFirst, 1}, {nullptr, kSecond, 2}, {a.hwnd, kThird, 3}};
  for (const auto& e : expected) {
    MSG msg;
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.hwnd, e.hwnd);
    EXPECT_EQ(msg.message, e.message);
    EXPECT_EQ(msg.wParam, e.wParam);
    // A thread message has no window, so dispatching it calls no procedure. That is why kSecond is
    // retrieved above but missing from the log below.
    DispatchMessage(&msg);
  }
  EXPECT_EQ(log.Take(), (std::vector<Seen>{{"a", kFirst, 1}, {"a", kThird, 3}}));
  win::DestroyWindowHandle(a.hwnd);
  log.Take();
}

TEST(Post, FailsForDeadWindowsAndThreadsWithoutAQueue) {
  Log log;
  TestWindow a{"a", &log};
  a.Create();
  win::DestroyWindowHandle(a.hwnd);
  SetLastError(0);
  EXPECT_FALSE(PostMessage(a.hwnd, kFirst, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(IsWindow(a.hwnd));

  // A thread has no queue until it calls into the messaging core; posts to it fail until then.
  HANDLE idKnown = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE mayPeek = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> id{0};
  std::atomic<UINT> received{0};
  // idKnown serves two steps in turn: first that the id is stored, then that the queue exists.
  std::thread late([&] {
    id = GetCurrentThreadId();
    SetEvent(idKnown);
    WaitForSingleObject(mayPeek, INFINITE);
    MSG msg;
    // The narrow filter and PM_NOREMOVE make this a call without side effects on later retrieval.
    PeekMessage(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // creates the queue
    SetEvent(idKnown);
    GetMessage(&msg, nullptr, 0, 0);
    received = msg.message;
  });
  WaitForSingleObject(idKnown, INFINITE);
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessage(id, kFirst, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  // The reset must come before mayPeek is set. The other way round it could wipe out the thread's
  // second signal, and the infinite wait below would never return.
  ResetEvent(idKnown);
  SetEvent(mayPeek);
  WaitForSingleObject(idKnown, INFINITE);
  EXPECT_TRUE(PostThreadMessage(id, kFirst, 0, 0));
  // The thread ends once its GetMessage has returned, so after the join `received` holds the
  // message that the successful post delivered.
  late.join();
  EXPECT_EQ(received.load(), kFirst);
  EXPECT_FALSE(PostThreadMessage(id, kFirst, 0, 0)) << "the queue went with its thread";
  CloseHandle(idKnown);
  CloseHandle(mayPeek);
}

TEST(Post, AQueueHoldsAtMostTenThousandPostedMessages) {
  Log log;
  TestWindow a{"a", &log};
  a.Create();
  // The loop below tries at most 10001 posts, so it ends even if no limit is applied. The refused
  // post is not counted, which leaves 10000.
  int accepted = 0;
  while (accepted < 10001 && PostMessage(a.hwnd, kFirst, 0, 0)) ++accepted;
  EXPECT_EQ(accepted, 10000);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  // The bound of 20000 lies above what the queue can hold, so the count returned is the number of
  // messages that were really queued.
  EXPECT_EQ(win::PumpMessages(20000), 10000);
  EXPECT_TRUE(PostMessage(a.hwnd, kFirst, 0, 0)) << "room again once handled";
  win::DestroyWindowHandle(a.hwnd);
}

TEST(Pump, HandlesAtMostTheGivenCountAndStopsAtQuit) {
  Log log;
  TestWindow a{"a", &log};
  a.Create();
  for (WPARAM i = 1; i <= 5; ++i) PostMessage(a.hwnd, kFirst, i, 0);
  // Five messages are waiting: a bound of 2 handles two, 0 handles none, 10 takes the remaining
  // three, and another 10 finds nothing.
  struct Step {
    int max;
    int handled;
  } steps[] = {{2, 2}, {0, 0}, {10, 3}, {10, 0}};
  for (const auto& step : steps) EXPECT_EQ(win::PumpMessages(step.max), step.handled) << step.max;
  EXPECT_EQ(log.Take().size(), 5u);

  PostMessage(a.hwnd, kSecond, 1, 0);
  PostQuitMessage(4);
  PostMessage(a.hwnd, kSecond, 2, 0);  // posted messages come before WM_QUIT
  // The two window messages are handled, including the one posted after the quit request, and the
  // quit itself is not counted.
  EXPECT_EQ(win::PumpMessages(10), 2);
  EXPECT_EQ(win::PumpMessages(10), 0) << "WM_QUIT stays for the message loop";
  MSG msg;
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  // The exit code given to PostQuitMessage arrives as wParam.
  EXPECT_EQ(msg.wParam, 4u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT is retrieved once";
  EXPECT_EQ(log.Take(), (std::vector<Seen>{{"a", kSecond, 1}, {"a", kSecond, 2}}));
  win::DestroyWindowHandle(a.hwnd);
}

TEST(Retrieve, FiltersByWindowAndRange) {
  Log log;
  TestWindow a{"a", &log};
  TestWindow b{"b", &log};
  a.Create();
  b.Create();
  PostMessage(a.hwnd, kFirst, 1, 0);
  PostMessage(b.hwnd, kSecond, 2, 0);
  // A post to a null window becomes a message of the calling thread itself.
  PostMessage(nullptr, kThird, 3, 0);
  PostMessage(a.hwnd, kThird, 4, 0);

  // The rows share one queue, so their order matters. It starts as 1, 2, 3, 4: the first row looks
  // at 2 without taking it, the next two take 3 and then 4, and the last three find 1, 2 and
  // nothing.
  struct Case {
    HWND hwnd;
    UINT minimum, maximum;
    UINT flags;
    WPARAM expected;  // 0: nothing
  } cases[] = {
      {b.hwnd, 0, 0, PM_NOREMOVE, 2},                                       // that window's only
      {reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE, 3},                     // thread messages only
      {nullptr, kThird, kThird, PM_REMOVE, 4},                              // a range skips earlier ones
      {nullptr, 0, 0, PM_REMOVE, 1},
      {nullptr, 0, 0, PM_REMOVE, 2},                                        // NOREMOVE left it there
      {nullptr, 0, 0, PM_REMOVE, 0},
  };
  for (const auto& c : cases) {
    MSG msg{};
    // A minimum and maximum of 0 mean no range filter at all.
    BOOL found = PeekMessage(&msg, c.hwnd, c.minimum, c.maximum, c.flags);
    EXPECT_EQ(found, c.expected != 0) << c.expected;
    if (found) {
      EXPECT_EQ(msg.wParam, c.expected);
    }
  }
  MSG msg;
  win::DestroyWindowHandle(b.hwnd);
  EXPECT_EQ(GetMessage(&msg, b.hwnd, 0, 0), -1) << "a filter window that is gone";
  win::DestroyWindowHandle(a.hwnd);
}

TEST(Send, OnTheOwnerThreadCallsTheProcedureDirectly) {
  Log log;
  // Answers wParam + 1, so sending 41 must return 42, and a send that skipped the procedure could
  // not pass.
  TestWindow a{"a", &log, [](UINT, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(w) + 1; }};
  a.Create();
  EXPECT_EQ(SendMessage(a.hwnd, kFirst, 41, 0), 42);
  EXPECT_EQ(log.Take(), (std::vector<Seen>{{"a", kFirst, 41}}));
  EXPECT_EQ(win::PumpMessages(10), 0) << "nothing was queued";
  win::DestroyWindowHandle(a.hwnd);
  // A procedure may itself answer 0, so the last error is what tells a failed send apart; it is
  // cleared first.
  SetLastError(0);
  EXPECT_EQ(SendMessage(a.hwnd, kFirst, 1, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Send, FromAnotherThreadBlocksUntilTheOwnerHandledIt) {
  Log log;
  std::atomic<bool> handled{false};
  TestWindow w{"w", &log, [&](UINT, WPARAM wParam, LPARAM) -> LRESULT {
                 Sleep(20);  // a slow handler: the sender must wait it out
                 handled = true;
                 return static_cast<LRESULT>(wParam * 2);
               }};
  WindowThread owner(w);
  // The result 42 is 21 * 2 from the handler, carried back across threads. The flag set after the
  // handler's sleep shows that the sender did not return early.
  EXPECT_EQ(SendMessage(w.hwnd, kFirst, 21, 0), 42);
  EXPECT_TRUE(handled.load());
  // The procedure runs on the thread that created the window, not on the one that sends.
  EXPECT_EQ(w.procedureThread, owner.id());
  EXPECT_EQ(log.Take(), (std::vector<Seen>{{"w", kFirst, 21}}));
}

TEST(Send, NestedSendBackToTheWaitingSenderIsHandledWhileItWaits) {
  Log log;
  TestWindow mine{"main", &log, [](UINT, WPARAM wParam, LPARAM) -> LRESULT { return 100 + wParam; }};
  mine.Create();
  TestWindow theirs{"worker", &log, {}};
  theirs.react = [&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    // Messages other than kFirst, such as those of the window's destruction, must not send back to
    // the main window.
    if (message != kFirst) return 0;
    LRESULT inner = SendMessage(mine.hwnd, kSecond, wParam, 0);  // back to the thread blocked on us
    // A marker rather than a message: the field for the message number carries the inner result,
    // so the log also proves when the nested send returned.
    log.Add({"worker-got", static_cast<UINT>(inner), 0});
    return inner + 1;
  };
  WindowThread owner(theirs);
  // This thread is blocked in its send when the worker sends back, so it must run its own window's
  // procedure while it waits. With 7, the main window answers 100 + 7 = 107 and the worker returns
  // 108.
  EXPECT_EQ(SendMessage(theirs.hwnd, kFirst, 7, 0), 108);
  EXPECT_EQ(log.Take(), (std::vector<Seen>{{"worker", kFirst, 7}, {"main", kSecond, 7}, {"worker-got", 107, 0}}));
  win::DestroyWindowHandle(mine.hwnd);
}

TEST(Send, TwoThreadsSendingToEachOtherAtOnceDoNotDeadlock) {
  Log log;
  TestWindow a{"a", &log, [](UINT, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(w); }};
  TestWindow b{"b", &log, [](UINT, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(w); }};
  HANDLE bothReady = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // Counts finished windows up to two; the test takes one count per window before it opens the
  // gate.
  HANDLE windowsMade = CreateSemaphore(nullptr, 0, 2, nullptr);
  LRESULT resultA = 0;
  LRESULT resultB = 0;
  // Each thread creates its own window and so owns it. It sends only after the gate opens, when
  // both handles have been stored.
  auto side = [&](TestWindow& own, TestWindow& other, LRESULT& result, WPARAM value) {
    own.Create();
    ReleaseSemaphore(windowsMade, 1, nullptr);
    WaitForSingleObject(bothReady, INFINITE);
    // Both threads can be blocked here at once, and each send completes because a waiting sender
    // still handles sends that come in for its own window.
    result = SendMessage(other.hwnd, kFirst, value, 0);
    win::PumpMessages(100);  // the other side may still be sending to us
  };
  std::thread ta([&] { side(a, b, resultA, 1); });
  std::thread tb([&] { side(b, a, resultB, 2); });
  WaitForSingleObject(windowsMade, INFINITE);
  WaitForSingleObject(windowsMade, INFINITE);
  SetEvent(bothReady);
  ta.join();
  tb.join();
  // The procedures echo wParam, so each side gets back the value it sent itself; swapped replies
  // would show.
  EXPECT_EQ(resultA, 1);
  EXPECT_EQ(resultB, 2);
  CloseHandle(bothReady);
  CloseHandle(windowsMade);
}

TEST(Send, ReturnsZeroWhenTheWindowIsDestroyedBeforeHandlingIt) {
  Log log;
  TestWindow w{"w", &log};
  HANDLE sendArrived = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE destroyed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::thread owner([&] {
    w.Create();
    SetEvent(destroyed);  // "ready" for now
    // Returns when something is waiting but does not run it, which leaves the send pending while
    // the window is destroyed.
    win::WaitForMessage(INFINITE);  // the send is waiting, not yet handled
    SetEvent(sendArrived);
    win::DestroyWindowHandle(w.hwnd);
  });
  WaitForSingleObject(destroyed, INFINITE);
  SetLastError(0);
  EXPECT_EQ(SendMessage(w.hwnd, kFirst, 1, 0), 0);
  owner.join();
  // This signal is set between the wait and the destruction, so the send had already arrived when
  // the window went.
  EXPECT_EQ(WaitForSingleObject(sendArrived, 0), WAIT_OBJECT_0);
  // The destruction messages are there and kFirst is not: the pending send was answered with 0
  // without reaching the procedure.
  EXPECT_EQ(log.Take(), (std::vector<Seen>{{"w", WM_DESTROY, 0}, {"w", WM_NCDESTROY, 0}}));
  CloseHandle(sendArrived);
  CloseHandle(destroyed);
}

TEST(Send, ReturnsZeroWhenTheOwnerThreadEndsWithoutHandlingIt) {
  Log log;
  TestWindow w{"w", &log};
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::thread owner([&] {
    w.Create();
    SetEvent(ready);
    // The thread returns with the send still pending and the window still alive, so the end of the
    // thread has to release the sender.
    win::WaitForMessage(INFINITE);
  });
  WaitForSingleObject(ready, INFINITE);
  EXPECT_EQ(SendMessage(w.hwnd, kFirst, 1, 0), 0);
  owner.join();
  EXPECT_FALSE(IsWindow(w.hwnd)) << "windows go with their thread";
  // Even the destruction messages are absent: a window that goes with its thread does not have its
  // procedure called.
  EXPECT_TRUE(log.Take().empty());
  CloseHandle(ready);
}

TEST(Send, TimeoutWithdrawsAMessageTheOwnerHasNotTakenUp) {
  Log log;
  TestWindow w{"w", &log, [](UINT, WPARAM, LPARAM) -> LRESULT { return 5; }};
  HANDLE mayPump = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::thread owner([&] {
    w.Create();
    SetEvent(ready);
    // A plain wait on a handle does not take up sends, so the owner cannot handle the message
    // before the 30 ms are over.
    WaitForSingleObject(mayPump, INFINITE);
    win::PumpMessages(10);
  });
  WaitForSingleObject(ready, INFINITE);
  // A value that the procedure never returns, to show that a timed-out send leaves the result
  // untouched.
  DWORD_PTR result = 99;
  SetLastError(0);
  EXPECT_EQ(SendMessageTimeout(w.hwnd, kFirst, 1, 0, SMTO_NORMAL, 30, &result), 0);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(result, 99u);
  // The owner pumps only after the timeout was reported. A message that had stayed in its queue
  // would now be handled and appear in the log.
  SetEvent(mayPump);
  owner.join();
  EXPECT_TRUE(log.Take().empty()) << "the owner never saw the withdrawn message";
  CloseHandle(mayPump);
  CloseHandle(ready);
}

TEST(Send, TimeoutSucceedsWhenHandledInTime) {
  Log log;
  TestWindow w{"w", &log, [](UINT, WPARAM, LPARAM) -> LRESULT { return 5; }};
  WindowThread owner(w);
  DWORD_PTR result = 0;
  // The return value tells success or failure; the procedure's own answer, 5, comes through the
  // pointer.
  EXPECT_NE(SendMessageTimeout(w.hwnd, kFirst, 1, 0, SMTO_BLOCK, 5000, &result), 0);
  EXPECT_EQ(result, 5u);
}

TEST(Destroy, DropsWaitingMessagesAndIsRefusedFromOtherThreads) {
  Log log;
  TestWindow a{"a", &log};
  a.Create();
  PostMessage(a.hwnd, kFirst, 1, 0);
  SetTimer(a.hwnd, 3, 10, nullptr);
  // Both variables start with values opposite to the expected ones, so the checks fail if the
  // thread never writes them.
  BOOL fromOther = TRUE;
  DWORD error = 0;
  std::thread([&] {
    fromOther = win::DestroyWindowHandle(a.hwnd);
    // The last error belongs to the thread that failed, so it has to be read there and carried out
    // in a variable.
    error = GetLastError();
  }).join();
  EXPECT_FALSE(fromOther);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(win::DestroyWindowHandle(a.hwnd));
  Sleep(30);  // three periods of its timer: a timer the destruction left alive would have come due
  EXPECT_EQ(win::PumpMessages(10), 0);
  // The posted kFirst is missing because the destruction dropped it; the two destruction messages
  // reach the procedure directly, without a pump.
  EXPECT_EQ(log.Take(), (std::vector<Seen>{{"a", WM_DESTROY, 0}, {"a", WM_NCDESTROY, 0}}));
  EXPECT_EQ(win::GetWindowThreadId(a.hwnd), 0u);
  EXPECT_FALSE(KillTimer(a.hwnd, 3)) << "its timers went with it";
}

TEST(Timer, WindowTimerFiresThroughTheQueueAndStopsWhenKilled) {
  Log log;
  TestWindow a{"a", &log};
  a.Create();
  // A timer with a window keeps the id the caller chose, and that id is later found in wParam and
  // given to KillTimer.
  EXPECT_EQ(SetTimer(a.hwnd, 7, 10, nullptr), 7u);
  MSG msg;
  // Nothing else is queued, so this blocks until the timer comes due.
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.hwnd, a.hwnd);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 7u);
  DispatchMessage(&msg);
  // The timer has no procedure of its own, so dispatching hands WM_TIMER to the window procedure.
  EXPECT_EQ(log.Take(), (std::vector<Seen>{{"a", WM_TIMER, 7}}));
  EXPECT_TRUE(KillTimer(a.hwnd, 7));
  Sleep(40);  // four periods: a timer the kill left alive would have come due
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(KillTimer(a.hwnd, 7));
  win::DestroyWindowHandle(a.hwnd);
}

TEST(Timer, ExpiriesCoalesceAndComeAfterPostedMessages) {
  Log log;
  TestWindow a{"a", &log};
  a.Create();
  SetTimer(a.hwnd, 1, 10, nullptr);
  Sleep(80);  // about eight expiries, nobody retrieving
  // Posted long after the timer first came due and still handled first, since timer messages wait
  // until no posted message is left.
  PostMessage(a.hwnd, kFirst, 0, 0);
  win::PumpMessages(10);
  KillTimer(a.hwnd, 1);
  auto seen = log.Take();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], (Seen{"a", kFirst, 0}));
  EXPECT_EQ(seen[1], (Seen{"a", WM_TIMER, 1}));
  // One WM_TIMER for all the expiries (a second only if the timer came due again during the pump).
  EXPECT_LE(seen.size(), 3u);
  win::DestroyWindowHandle(a.hwnd);
}

// A global because a timer procedure gets no user pointer through which a test could pass its own
// counter.
std::atomic<int> g_timerProcCalls{0};
void CALLBACK CountTimerProc(HWND, UINT, UINT_PTR, DWORD) { g_timerProcCalls.fetch_add(1); }

TEST(Timer, ThreadTimerCallsItsTimerProcButAForgedOneIsIgnored) {
  // Reset here so that repeating the test in one process starts from zero again.
  g_timerProcCalls = 0;
  // Without a window the id passed in is not used; the call makes up a new one, which must be kept
  // for KillTimer.
  UINT_PTR id = SetTimer(nullptr, 0, 10, CountTimerProc);
  ASSERT_NE(id, 0u);
  MSG msg;
  // The filter lets through WM_TIMER alone, so other messages on this thread cannot be returned in
  // its place.
  ASSERT_EQ(GetMessage(&msg, nullptr, WM_TIMER, WM_TIMER), TRUE);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, id);
  DispatchMessage(&msg);
  EXPECT_EQ(g_timerProcCalls.load(), 1);
  EXPECT_TRUE(KillTimer(nullptr, id));

  // The message names a real function and the id of the timer just killed. Dispatching must check
  // it against the thread's live timers instead of calling whatever lParam points to.
  MSG forged{nullptr, WM_TIMER, id, reinterpret_cast<LPARAM>(&CountTimerProc), 0, {}};
  DispatchMessage(&forged);
  EXPECT_EQ(g_timerProcCalls.load(), 1) << "no timer of this thread carries that procedure any more";
  win::PumpMessages(10);
}

TEST(WakeHook, IsCalledForEveryArrivalUntilRemoved) {
  Log log;
  TestWindow w{"w", &log, [](UINT, WPARAM, LPARAM) -> LRESULT { return 1; }};
  std::atomic<int> wakes{0};
  HANDLE hookSet = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE hookRemoved = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::thread owner([&] {
    w.Create();
    // Set on the owner's thread for its own queue, and before hookSet, so the first post of the
    // test is already counted.
    win::SetQueueWakeHook([&] { wakes.fetch_add(1); });
    SetEvent(hookSet);
    // The loop ends at kThird without dispatching it, which gives the test a fixed point at which
    // the hook is taken off.
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0 && msg.message != kThird) DispatchMessage(&msg);
    win::SetQueueWakeHook(nullptr);
    SetEvent(hookRemoved);
    win::WaitForMessage(INFINITE);
    win::PumpMessages(10);
  });
  WaitForSingleObject(hookSet, INFINITE);
  PostMessage(w.hwnd, kFirst, 0, 0);                 // a post
  EXPECT_EQ(SendMessage(w.hwnd, kSecond, 0, 0), 1);  // a send
  // One wake for the post and one for the send. The count can be exact because no timer is running
  // yet.
  EXPECT_EQ(wakes.load(), 2);
  SetTimer(w.hwnd, 1, 10, nullptr);                  // a timer, woken from the timer thread
  // The timer repeats and may wake the queue more than once before it is killed, so the test asks
  // for at least 3.
  EXPECT_TRUE(telvane::test::WaitUntil([&] { return wakes.load() >= 3; }));
  KillTimer(w.hwnd, 1);
  PostMessage(w.hwnd, kThird, 0, 0);
  WaitForSingleObject(hookRemoved, INFINITE);
  // Read after hookRemoved is signalled, when the hook can no longer change the count.
  const int before = wakes.load();
  // The owner is held by its second wait until something arrives; this post lets it pump and
  // finish, so the join returns.
  PostMessage(w.hwnd, kFirst, 0, 0);
  owner.join();
  EXPECT_EQ(wakes.load(), before) << "a removed hook is not called";
  CloseHandle(hookSet);
  CloseHandle(hookRemoved);
}

TEST(WaitForMessage, TimesOutOnAnEmptyQueueAndWakesForAPost) {
  // The tests share one thread and therefore one queue, so this also relies on earlier tests
  // leaving nothing behind. As a call into the messaging core it gives the thread its queue, which
  // the poster needs.
  EXPECT_FALSE(win::WaitForMessage(20));
  // Taken here and captured by value; inside the lambda the call would give the poster's own id.
  const DWORD self = GetCurrentThreadId();
  std::thread poster([self] { PostThreadMessage(self, kFirst, 0, 0); });
  EXPECT_TRUE(win::WaitForMessage(5000));
  poster.join();
  EXPECT_TRUE(win::WaitForMessage(0)) << "handles nothing: the message still waits";
  MSG msg;
  // Takes the message off the queue, which also leaves it empty for the tests that follow.
  EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, kFirst);
}

TEST(Window, HandlesAreDistinctCarryUserdataAndTheirThread) {
  Log log;
  TestWindow a{"a", &log};
  TestWindow b{"b", &log};
  a.Create();
  b.Create();
  EXPECT_NE(a.hwnd, b.hwnd);
  // The user data is the TestWindow pointer that Create handed over, the same one the procedure
  // receives.
  EXPECT_EQ(win::GetWindowUserData(a.hwnd), &a);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(b.hwnd, &pid), GetCurrentThreadId());
  EXPECT_NE(pid, 0u);
  win::DestroyWindowHandle(a.hwnd);
  // Created after the first window is gone, when a scheme that reuses free handle values would
  // most likely hand out the old one.
  TestWindow c{"c", &log};
  c.Create();
  EXPECT_NE(c.hwnd, a.hwnd) << "handles are never reused";
  // A dead handle gives null rather than the old pointer, which could by then refer to an object
  // that no longer exists.
  EXPECT_EQ(win::GetWindowUserData(a.hwnd), nullptr);
  win::DestroyWindowHandle(b.hwnd);
  win::DestroyWindowHandle(c.hwnd);
}

}  // namespace
