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
}  // namespace

QNThreadWindows::QNThreadWindows(QNThreadHandler handler, void* context, const char* name)
    : handler_(handler), context_(context), name_(name ? name : "quillon") {}

QNThreadWindows::~QNThreadWindows() {
  if (thread_) {
    stopRequested_ = true;
    // A message loop wakes on any message; its queue may not exist yet, so the wake is repeated until it ends.
    while (WaitForSingleObject(thread_, kWakeRetryMs) == WAIT_TIMEOUT)
      PostThreadMessageW(threadId_, kQNWakeMessage, 0, 0);
    closeHandle();
  }
  if (queueReady_) CloseHandle(queueReady_);
}

bool QNThreadWindows::start(bool messageLoop) {
  closeHandle();  // a thread left to finish by stop(0) runs on without its handle
  stopRequested_ = false;
  running_ = true;
  if (messageLoop && !queueReady_) queueReady_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD id = 0;
  thread_ = CreateThread(nullptr, kQNThreadStackSize, messageLoop ? &messageLoopMain : &plainLoopMain, this,
                         STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
  if (!thread_) {
    running_ = false;
    return false;
  }
  threadId_ = id;
  if (messageLoop && queueReady_) WaitForSingleObject(queueReady_, kQueueReadyWaitMs);
  return true;
}

bool QNThreadWindows::stop(int timeoutMs) {
  if (!thread_) return false;
  stopRequested_ = true;
  if (timeoutMs == 0) return true;
  DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  if (WaitForSingleObject(thread_, wait) != WAIT_OBJECT_0) return false;
  closeHandle();
  return true;
}

int QNThreadWindows::postMessage(WPARAM value) {
  for (int failed = 0; failed < kPostTries;) {
    if (PostThreadMessageW(threadId_, kQNThreadMessage, value, 0)) {
      QN_LOG(0, kLogFacade, "PostThreadMessage(threadID:%u) OK,Count:%d", static_cast<unsigned>(threadId_), failed);
      return 0;
    }
    std::printf("post message failed,errno:%u\n", static_cast<unsigned>(GetLastError()));
    ++failed;
    Sleep(10);
    QN_LOG(1, kLogFacade, "PostThreadMessage(threadID:%u) Error,Count:%d", static_cast<unsigned>(threadId_), failed);
  }
  return -1;
}

DWORD WINAPI QNThreadWindows::messageLoopMain(LPVOID self) {
  static_cast<QNThreadWindows*>(self)->runMessageLoop();
  return 0;
}

DWORD WINAPI QNThreadWindows::plainLoopMain(LPVOID self) {
  static_cast<QNThreadWindows*>(self)->runPlainLoop();
  return 0;
}

void QNThreadWindows::runMessageLoop() {
  announceName();
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // creates this thread's queue
  if (queueReady_) SetEvent(queueReady_);
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kQNThreadMessage && handler_ && !handler_(context_, msg.wParam)) break;
    if (stopRequested_) break;
  }
  finish();
}

void QNThreadWindows::runPlainLoop() {
  announceName();
  while (!stopRequested_ && handler_ && handler_(context_, 0)) {
  }
  finish();
}

void QNThreadWindows::announceName() {
  if (!name_.empty()) win::SetCurrentThreadName(name_.c_str());
}

void QNThreadWindows::finish() {
  stopRequested_ = true;
  running_ = false;
}

void QNThreadWindows::closeHandle() {
  if (!thread_) return;
  CloseHandle(thread_);
  thread_ = nullptr;
}

}  // namespace quillon
