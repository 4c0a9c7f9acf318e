// An event that a multimedia timer sets once or pulses periodically.
#pragma once

#include <atomic>

#include "p2p/QNEvent.h"

namespace quillon {

class QNEventTimerWrapper : public QNObject {
 public:
  ~QNEventTimerWrapper() override = default;
  virtual bool set() = 0;
  virtual int wait(DWORD milliseconds) = 0;
  virtual bool start(bool periodic, DWORD periodMs) = 0;
  virtual bool stop() = 0;
};

class QNEventTimerWindows : public QNEventTimerWrapper {
 public:
  QNEventTimerWindows();
  ~QNEventTimerWindows() override;

  bool set() override;
  int wait(DWORD milliseconds) override;
  // Kills a running timer first; true when the new timer was created.
  bool start(bool periodic, DWORD periodMs) override;
  bool stop() override;

 private:
  void killTimer();

  HANDLE event_;
  std::atomic<UINT> timerId_{0};
};

}  // namespace quillon
