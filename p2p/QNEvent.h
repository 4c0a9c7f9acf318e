// Events: the plain Win32 event and the waitable wrapper the library's loops block on.
#pragma once

#include "p2p/QNObject.h"
#include "platform/win/types.h"

namespace quillon {

class QNEvent : public QNObject {
 public:
  QNEvent(bool manualReset, bool initiallySet);
  ~QNEvent() override;
  QNEvent(const QNEvent&) = delete;
  QNEvent& operator=(const QNEvent&) = delete;

  bool set();
  bool reset();
  // True when the event was signalled within the time (INFINITE waits without limit).
  bool wait(DWORD milliseconds);
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

// Wait results of the wrappers.
enum QNWaitResult { kQNWaitSignaled = 1, kQNWaitError = 2, kQNWaitTimeout = 3 };

class QNEventWrapper : public QNObject {
 public:
  ~QNEventWrapper() override = default;
  virtual bool set() = 0;
  virtual int wait(DWORD milliseconds) = 0;
};

// Auto-reset, starts clear.
class QNEventWrapperImpl : public QNEventWrapper {
 public:
  QNEventWrapperImpl();
  bool set() override;
  int wait(DWORD milliseconds) override;

 private:
  QNEvent event_;
};

}  // namespace quillon
