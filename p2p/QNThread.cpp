/*
 * Runs a handler on a thread of its own, either once per posted message or in a repeating loop.
 * start numbers each run and passes the number to the new thread, which keeps it in a
 * thread-local; a thread whose number is out of date knows that it must end. stop only sets a
 * flag, which the loops check between handler calls. Thread handles and the list of earlier runs
 * have no lock, so start, stop and destruction belong to one owner thread.
 */
#include "p2p/QNThread.h"

#include <cstdio>

#include "p2p/QNLog.h"
#include "platform/win/debug.h"
#include "platform/win/error.h"
#include "platform/win/handle.h"
#include "platform/win/message.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"

namespace quillon {
namespace {
// Any message other than kQNThreadMessage wakes a message loop without running the handler.
constexpr UINT kQNWakeMessage = WM_USER + 101;
constexpr int kPostTries = 3;
constexpr DWORD kWakeRetryMs = 10;
// How long start waits for a new message loop's queue; a thread that is slower still is not an error.
constexpr DWORD kQueueReadyWaitMs = 5000;

// The object and run of the library thread this is; none on other threads.
thread_local QNThreadWindows* t_thread = nullptr;
thread_local unsigned t_run = 0;

// Ends a thread, waking a message loop with any message; its queue may not exist yet, so the wake is repeated.
void endThread(HANDLE thread, uint32_t threadId) {
  while (WaitForSingleObject(thread, kWakeRetryMs) == WAIT_TIMEOUT) PostThreadMessageW(threadId, kQNWakeMessage, 0, 0);
}
}  // namespace

// Carries the run number by value, because run_ may already have moved on when the new thread
// first executes.
struct QNThreadWindows::Launch {
  QNThreadWindows* self;
  unsigned run;
};

// A null name becomes "quillon"; an empty one leaves the thread unnamed.
QNThreadWindows::QNThreadWindows(QNThreadHandler handler, void* context, const char* name)
    : handler_(handler), context_(context), name_(name ? name : "quillon") {}

QNThreadWindows::~QNThreadWindows() {
  if (thread_) {
    stopRequested_ = true;
    endThread(thread_, threadId_);
    closeHandle();
  }
  // Earlier runs may still signal queueReady_, so they must end before it is closed.
  waitForEarlierRuns();
  if (queueReady_) CloseHandle(queueReady_);
}

QNThreadWindows* QNThreadWindows::current() { return t_thread; }

bool QNThreadWindows::isStopRequested() {
  // After two starts the first thread holds run 1 while run_ is 2, so it is told to stop even
  // though the shared flag was cleared for run 2.
  if (t_thread == this && t_run != run_) return true;
  return stopRequested_;
}

bool QNThreadWindows::start(bool messageLoop) {
  setAsideRun();
  unsigned run;
  {
    // The number and flags change together under the lock; otherwise an old run in finish could
    // pass its check and then mark the new run stopped.
    QNAutoLock guard(runLock_);
    run = ++run_;
    stopRequested_ = false;
    running_ = true;
  }
  messageLoop_ = messageLoop;
  // Created once and reused by later starts; it resets itself when a wait takes the signal. If
  // creation fails, start goes on without waiting.
  if (messageLoop && !queueReady_) queueReady_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The new thread copies and deletes this; start deletes it only when no thread was created.
  auto* launch = new Launch{this, run};
  DWORD id = 0;
  thread_ = CreateThread(nullptr, kQNThreadStackSize, messageLoop ? &messageLoopMain : &plainLoopMain, launch,
                         STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
  if (!thread_) {
    delete launch;
    running_ = false;
    return false;
  }
  threadId_ = id;
  if (messageLoop && queueReady_) WaitForSingleObject(queueReady_, kQueueReadyWaitMs);
  return true;
}

void QNThreadWindows::setAsideRun() {
  for (auto it = earlierRuns_.begin(); it != earlierRuns_.end();) {
    // A zero wait only tests whether the thread has ended.
    if (WaitForSingleObject(it->thread, 0) == WAIT_OBJECT_0) {
      CloseHandle(it->thread);
      it = earlierRuns_.erase(it);
    } else {
      ++it;
    }
  }
  if (!thread_) return;
  // A thread left to finish by stop(0) ends by itself; the destructor still waits for it.
  if (WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0)
    CloseHandle(thread_);
  else
    earlierRuns_.push_back({thread_, threadId_});
  thread_ = nullptr;
}

void QNThreadWindows::waitForEarlierRuns() {
  for (EarlierRun& run : earlierRuns_) {
    endThread(run.thread, run.threadId);
    CloseHandle(run.thread);
  }
  earlierRuns_.clear();
}

// A message loop sees the flag only after taking its next message. On a time-out the handle is
// kept, so a later stop can wait again.
bool QNThreadWindows::stop(int timeoutMs) {
  if (!thread_) return false;
  stopRequested_ = true;
  if (timeoutMs == 0) return true;
  DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  if (WaitForSingleObject(thread_, wait) != WAIT_OBJECT_0) return false;
  closeHandle();
  return true;
}

// Succeeds at once or after one or two failures; three failures take about 30 ms in all, as the
// last one sleeps too.
int QNThreadWindows::postMessage(WPARAM value) {
  for (int failed = 0; failed < kPostTries;) {
    if (PostThreadMessageW(threadId_, kQNThreadMessage, value, 0)) {
      QN_LOG(0, kLogFacade, "PostThreadMessage(threadID:%u) OK,Count:%d", static_cast<unsigned>(threadId_), failed);
      return 0;
    }
    // The error code is read first, before Sleep or the log line can replace it.
    std::printf("post message failed,errno:%u\n", static_cast<unsigned>(GetLastError()));
    ++failed;
    Sleep(10);
    QN_LOG(1, kLogFacade, "PostThreadMessage(threadID:%u) Error,Count:%d", static_cast<unsigned>(threadId_), failed);
  }
  return -1;
}

DWORD WINAPI QNThreadWindows::messageLoopMain(LPVOID launch) {
  Launch started = *static_cast<Launch*>(launch);
  delete static_cast<Launch*>(launch);
  // Both thread-locals must be set before the loop starts, since isStopRequested and current
  // depend on them.
  t_thread = started.self;
  t_run = started.run;
  started.self->runMessageLoop(started.run);
  return 0;
}

DWORD WINAPI QNThreadWindows::plainLoopMain(LPVOID launch) {
  Launch started = *static_cast<Launch*>(launch);
  delete static_cast<Launch*>(launch);
  t_thread = started.self;
  t_run = started.run;
  started.self->runPlainLoop(started.run);
  return 0;
}

void QNThreadWindows::runMessageLoop(unsigned run) {
  announceName();
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // creates this thread's queue
  if (queueReady_) SetEvent(queueReady_);
  // Ends on WM_QUIT, which returns 0, and on an error, which returns -1.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kQNThreadMessage && handler_ && !handler_(context_, msg.wParam)) break;
    // Checked after the handler, so a message already taken is still handled once a stop is
    // requested.
    if (isStopRequested()) break;
  }
  finish(run);
}

void QNThreadWindows::runPlainLoop(unsigned run) {
  announceName();
  // The stop is checked first, so a stop requested before the thread gets going means no handler
  // call; a null handler ends the loop at once.
  while (!isStopRequested() && handler_ && handler_(context_, 0)) {
  }
  finish(run);
}

void QNThreadWindows::announceName() {
  if (!name_.empty()) win::SetCurrentThreadName(name_.c_str());
}

void QNThreadWindows::finish(unsigned run) {
  QNAutoLock guard(runLock_);
  if (run != run_) return;  // a later start owns the flags
  // Also set when the handler itself ended the loop, so isStopRequested then reports true without
  // any call to stop.
  stopRequested_ = true;
  running_ = false;
}

void QNThreadWindows::closeHandle() {
  if (!thread_) return;
  // Closing the handle does not end the thread; callers first wait until it has finished.
  CloseHandle(thread_);
  thread_ = nullptr;
}

}  // namespace quillon
