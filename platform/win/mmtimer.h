// Multimedia timers (winmm): one-shot and periodic timers served by one timer thread per process. A timer either
// calls a function on that thread or sets/pulses an event (the event handle is passed in place of the function,
// as winmm does).
#pragma once

#include "platform/win/types.h"

typedef UINT MMRESULT;
typedef void(CALLBACK* LPTIMECALLBACK)(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR reserved1,
                                       DWORD_PTR reserved2);

#define TIME_ONESHOT 0x0000u
#define TIME_PERIODIC 0x0001u
#define TIME_CALLBACK_FUNCTION 0x0000u
#define TIME_CALLBACK_EVENT_SET 0x0010u
#define TIME_CALLBACK_EVENT_PULSE 0x0020u
#define TIME_KILL_SYNCHRONOUS 0x0100u

#define TIMERR_NOERROR 0u
#define MMSYSERR_INVALPARAM 11u
#define TIMERR_NOCANDO 97u

// Returns the timer id (never 0) or 0 when the delay is 0 or above 1,000,000 ms or the function is missing.
// The resolution is accepted and ignored: the timer thread sleeps on a monotonic clock.
MMRESULT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK proc, DWORD_PTR user, UINT flags);
// Cancels a timer. An event timer never fires after this returns. A function callback already running on the
// timer thread is waited for only when the timer was created with TIME_KILL_SYNCHRONOUS (and the caller is not
// that callback itself). Returns TIMERR_NOERROR, or MMSYSERR_INVALPARAM for an unknown or spent id.
MMRESULT timeKillEvent(UINT timerId);
// The tick resolution is already fine-grained; these only keep the calls balanced.
MMRESULT timeBeginPeriod(UINT periodMs);
MMRESULT timeEndPeriod(UINT periodMs);
