/*
 * Combines an auto-reset event with a multimedia timer that signals it, so a loop can block in
 * wait and be woken by the timer or by set.
 */
#include "p2p/QNEventTimer.h"

#include "platform/win/handle.h"
#include "platform/win/mmtimer.h"
#include "platform/win/sync.h"

namespace quillon {

QNEventTimerWindows::QNEventTimerWindows() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

QNEventTimerWindows::~QNEventTimerWindows() {
  // The timer goes first, because it signals the handle closed on the next line.
  killTimer();
  if (event_) CloseHandle(event_);
}

bool QNEventTimerWindows::set() { return event_ && SetEvent(event_) != FALSE; }

int QNEventTimerWindows::wait(DWORD milliseconds) {
  if (!event_) return kQNWaitError;
  switch (WaitForSingleObject(event_, milliseconds)) {
    case WAIT_OBJECT_0:
      return kQNWaitSignaled;
    case WAIT_TIMEOUT:
      return kQNWaitTimeout;
    default:
      return kQNWaitError;
  }
}

bool QNEventTimerWindows::start(bool periodic, DWORD periodMs) {
  killTimer();
  UINT flags = periodic ? (TIME_PERIODIC | TIME_CALLBACK_EVENT_PULSE) : (TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
  // Under the TIME_CALLBACK_EVENT flags the third argument is taken as an event handle, not a
  // function, hence the cast.
  UINT id = timeSetEvent(periodMs, 0, reinterpret_cast<LPTIMECALLBACK>(event_), 0, flags);
  timerId_ = id;
  return id != 0;
}

bool QNEventTimerWindows::stop() {
  killTimer();
  return true;
}

void QNEventTimerWindows::killTimer() {
  // The exchange hands the id to a single caller, so concurrent stops do not kill the same timer
  // twice.
  UINT id = timerId_.exchange(0);
  if (id != 0) timeKillEvent(id);
}

}  // namespace quillon
