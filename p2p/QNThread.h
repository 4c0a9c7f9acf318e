// Library threads: a message-loop thread runs its handler once per posted message (camera threads); a plain-loop
// thread runs its handler again and again until it returns false or a stop is requested (receive threads).
//
// Each start is a run of its own. A run left to finish by stop(0) and followed by a new start ends at its next
// check of the stop (isStopRequested on its own thread answers for its own run) and no longer touches the
// object's flags, so one object never runs its handler in two loops.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "p2p/QNLock.h"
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
  // Ends the thread first (waking a message loop), and any earlier run still finishing, waiting without limit:
  // the owner ends what they block on.
  ~QNThreadWindows() override;
  QNThreadWindows(const QNThreadWindows&) = delete;
  QNThreadWindows& operator=(const QNThreadWindows&) = delete;

  void setContext(void* context) override { context_ = context; }
  uint32_t getThreadID() override { return threadId_; }
  bool start(bool messageLoop) override;
  // False without a thread. Time-out 0 only requests the stop; a negative time-out waits without limit.
  bool stop(int timeoutMs) override;
  bool isRunning() override { return running_; }
  // On a thread of an earlier run (one a later start replaced), always true.
  bool isStopRequested() override;
  // 0 when posted, -1 after three failed tries 10 ms apart. The caller keeps what the value points to on -1.
  int postMessage(WPARAM value) override;

  const std::string& name() const { return name_; }
  bool isMessageLoop() const { return messageLoop_; }

  // The library thread the caller runs on; null on a thread the library did not start.
  static QNThreadWindows* current();

 private:
  struct Launch;
  struct EarlierRun {
    HANDLE thread;
    uint32_t threadId;
  };

  static DWORD WINAPI messageLoopMain(LPVOID launch);
  static DWORD WINAPI plainLoopMain(LPVOID launch);
  void runMessageLoop(unsigned run);
  void runPlainLoop(unsigned run);
  void announceName();
  void finish(unsigned run);
  void closeHandle();
  // Keeps the current run's thread among the earlier runs when it has not ended yet (start and the destructor).
  void setAsideRun();
  void waitForEarlierRuns();

  QNThreadHandler handler_;
  std::atomic<void*> context_;
  std::string name_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> messageLoop_{false};
  // Counts starts; a body ends its loop once a later start has moved it on. Guarded with the two flags by
  // runLock_, so that an ending run never marks a newer one stopped.
  std::atomic<unsigned> run_{0};
  QNLock runLock_;
  // Threads of earlier runs that had not ended when a later start replaced them (the owner's thread only).
  std::vector<EarlierRun> earlierRuns_;
  HANDLE thread_ = nullptr;
  std::atomic<uint32_t> threadId_{0};
  // Set by a message-loop thread once its queue exists; start waits for it so that the first post after
  // start never finds the queue missing.
  HANDLE queueReady_ = nullptr;
};

}  // namespace quillon
