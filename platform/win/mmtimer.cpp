/*
 * Keeps the process's pending timers in a map by id and has one background thread sleep until the
 * earliest is due, then fire it. Adding and killing run on the callers' threads and share the map
 * with the timer thread under one mutex; a condition variable wakes that thread when a timer is
 * added. Function callbacks run with the mutex released, so they may set or kill timers
 * themselves, while events are signalled with it held.
 */
#include "platform/win/mmtimer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win/sync.h"

namespace {
using Clock = std::chrono::steady_clock;

struct Timer {
  UINT delayMs = 0;
  UINT flags = 0;
  LPTIMECALLBACK proc = nullptr;
  DWORD_PTR user = 0;
  Clock::time_point due;

  bool periodic() const { return (flags & TIME_PERIODIC) != 0; }
  bool setsEvent() const { return (flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE)) != 0; }
};

// All timers of the process, served by one detached thread. The service is never freed, so timers may still
// be killed by objects destroyed after main returns.
class TimerService {
 public:
  UINT add(UINT delayMs, LPTIMECALLBACK proc, DWORD_PTR user, UINT flags) {
    std::lock_guard<std::mutex> guard(lock_);
    startThreadLocked();
    UINT id = nextId_++;
    // After the counter wraps, 0 is skipped: it means failure to callers of timeSetEvent and no
    // running callback in runningId_.
    if (nextId_ == 0) nextId_ = 1;
    Timer& timer = timers_[id];
    timer.delayMs = delayMs;
    timer.flags = flags;
    timer.proc = proc;
    timer.user = user;
    timer.due = Clock::now() + std::chrono::milliseconds(delayMs);
    wake_.notify_all();
    return id;
  }

  MMRESULT kill(UINT id) {
    std::unique_lock<std::mutex> guard(lock_);
    auto it = timers_.find(id);
    bool known = it != timers_.end();
    // A running one-shot has already left the map and its flags with it, so runningSync_ stands in
    // for them. The wait compares ids, so an unrelated unknown id returns at once. The timer
    // thread must not wait here, as it would wait for its own callback to end.
    bool waitForCallback = known ? (it->second.flags & TIME_KILL_SYNCHRONOUS) != 0 : runningSync_;
    if (known) timers_.erase(it);
    if (waitForCallback && std::this_thread::get_id() != threadId_)
      callbackDone_.wait(guard, [&] { return runningId_ != id; });
    return known ? TIMERR_NOERROR : MMSYSERR_INVALPARAM;
  }

 private:
  void startThreadLocked() {
    if (started_) return;
    started_ = true;
    // The caller holds lock_, so the new thread blocks in run() until add has stored the first
    // timer.
    std::thread([this] { run(); }).detach();
  }

  void run() {
    std::unique_lock<std::mutex> guard(lock_);
    threadId_ = std::this_thread::get_id();
    for (;;) {
      if (timers_.empty()) {
        wake_.wait(guard);
        continue;
      }
      auto next = timers_.begin();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due < next->second.due) next = it;
      Clock::time_point due = next->second.due;  // the timer may be killed while this thread waits
      if (Clock::now() < due) {
        wake_.wait_until(guard, due);
        continue;
      }
      fire(guard, next);
    }
  }

  void fire(std::unique_lock<std::mutex>& guard, std::map<UINT, Timer>::iterator it) {
    UINT id = it->first;
    // A copy, because a one-shot's entry is erased below and a periodic one can be erased by kill
    // while the callback runs unlocked.
    Timer timer = it->second;
    if (timer.periodic()) {
      // Counting from the old due time avoids drift, and missed ticks are skipped: with a 10 ms
      // period due at 100, firing at 103 gives 110, but firing at 125 gives 135.
      it->second.due += std::chrono::milliseconds(timer.delayMs);
      if (it->second.due < Clock::now()) it->second.due = Clock::now() + std::chrono::milliseconds(timer.delayMs);
    } else {
      timers_.erase(it);
    }
    if (timer.setsEvent()) {
      // Under the lock, so that a killed event timer can never touch a handle closed after the kill.
      HANDLE event = reinterpret_cast<HANDLE>(timer.proc);
      if (timer.flags & TIME_CALLBACK_EVENT_PULSE)
        PulseEvent(event);
      else
        SetEvent(event);
      return;
    }
    runningId_ = id;
    runningSync_ = (timer.flags & TIME_KILL_SYNCHRONOUS) != 0;
    guard.unlock();
    timer.proc(id, 0, timer.user, 0, 0);
    guard.lock();
    runningId_ = 0;
    runningSync_ = false;
    callbackDone_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable callbackDone_;
  std::map<UINT, Timer> timers_;
  UINT nextId_ = 1;
  UINT runningId_ = 0;
  bool runningSync_ = false;
  bool started_ = false;
  std::thread::id threadId_;
};

TimerService& Service() {
  static TimerService* service = new TimerService;
  return *service;
}
}  // namespace

MMRESULT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK proc, DWORD_PTR user, UINT flags) {
  (void)resolutionMs;
  if (delayMs == 0 || delayMs > 1000000 || !proc) return 0;
  return Service().add(delayMs, proc, user, flags);
}

MMRESULT timeKillEvent(UINT timerId) {
  if (timerId == 0) return MMSYSERR_INVALPARAM;
  return Service().kill(timerId);
}

MMRESULT timeBeginPeriod(UINT periodMs) { return periodMs == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }
MMRESULT timeEndPeriod(UINT periodMs) { return periodMs == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }
