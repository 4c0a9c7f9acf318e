// Library threads: a message-loop thread runs its handler once per posted message (camera threads); a plain-loop
// thread runs its handler again and again until it returns false or a stop is requested (receive threads).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "p2p/QNObject.h"
#include "platform/win/types.h"

namespace quillon {

// The message that carries a posted value to a message-loop thread.
constexpr UINT kQNThreadMessage = WM_USER + 100;
// Stack reserved for every library thread.
constexpr SIZE_T kQNThreadStackSize = 0x40000;

// Handler of a thread: (context, posted value; 0 for a plain loop) -> keep running.
typedef bool (*QNThreadHandler)(void* context, WPARAM value);

class QNThreadWrapper : public QNObject {
 public:
  ~QNThreadWrapper() override = default;
  virtual void setContext(void* context) = 0;
  virtual uint32_t getThreadID() = 0;
  virtual bool start(bool messageLoop) = 0;
  virtual bool stop(int timeoutMs) = 0;
  virtual bool isRunning() = 0;
  virtual bool isStopRequested() = 0;
  virtual int postMessage(WPARAM value) = 0;
};

class QNThreadWindows : public QNThreadWrapper {
 public:
  QNThreadWindows(QNThreadHandler handler, void* context, const char* name = nullptr);
  // Ends the thread first (waking a message loop), waiting without limit: the owner ends what it blocks on.
  ~QNThreadWindows() override;
  QNThreadWindows(const QNThreadWindows&) = delete;
  QNThreadWindows& operator=(const QNThreadWindows&) = delete;

  void setContext(void* context) override { context_ = context; }
  uint32_t getThreadID() override { return threadId_; }
  bool start(bool messageLoop) override;
  // False without a thread. Time-out 0 only requests the stop; a negative time-out waits without limit.
  bool stop(int timeoutMs) override;
  bool isRunning() override { return running_; }
  bool isStopRequested() override { return stopRequested_; }
  // 0 when posted, -1 after three failed tries 10 ms apart. The caller keeps what the value points to on -1.
  int postMessage(WPARAM value) override;

  const std::string& name() const { return name_; }

 private:
  static DWORD WINAPI messageLoopMain(LPVOID self);
  static DWORD WINAPI plainLoopMain(LPVOID self);
  void runMessageLoop();
  void runPlainLoop();
  void announceName();
  void finish();
  void closeHandle();

  QNThreadHandler handler_;
  std::atomic<void*> context_;
  std::string name_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequested_{false};
  HANDLE thread_ = nullptr;
  std::atomic<uint32_t> threadId_{0};
  // Set by a message-loop thread once its queue exists; start waits for it so that the first post after
  // start never finds the queue missing.
  HANDLE queueReady_ = nullptr;
};

}  // namespace quillon
