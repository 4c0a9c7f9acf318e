#include "platform/win/message.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/win/error.h"
#include "platform/win/thread.h"

namespace win {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kPostedLimit = 10000;
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

struct Queue;

struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::shared_ptr<Queue> sender;
  LRESULT result = 0;
  bool taken = false;  // the owner thread has begun handling it
  bool done = false;
};

struct Queue {
  explicit Queue(DWORD threadId) : threadId(threadId) {}

  const DWORD threadId;
  // Guarded by the core lock.
  bool alive = true;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> incoming;
  bool quit = false;
  int quitCode = 0;
  std::condition_variable wake;  // the owner thread waits on it for anything new

  std::mutex hookLock;  // held while the hook runs or is replaced
  QueueWakeHook hook;

  // The thread's own windows, for its sends to them: read and written on the owner thread alone (written under
  // the core lock too, as the window table is), so that a send to one of them takes no lock.
  struct Own {
    WndProcLike procedure;
    void* userdata;
  };
  std::unordered_map<HWND, Own> own;
};

struct Window {
  DWORD threadId;
  std::shared_ptr<Queue> queue;
  WndProcLike procedure;
  void* userdata;
  bool destroying = false;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  DWORD elapse;
  TIMERPROC procedure;
  std::shared_ptr<Queue> queue;
  Clock::time_point due;
  bool pending = false;  // one WM_TIMER waits in the queue; later expiries coalesce into it
};

struct Core {
  std::mutex lock;
  std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
  std::unordered_map<HWND, Window> windows;
  uintptr_t lastWindow = 0x10000;
  std::list<Timer> timers;
  UINT_PTR lastThreadTimer = 0;
  bool timerThreadRunning = false;
  std::condition_variable timersChanged;
};

Core& TheCore() {
  static auto* core = new Core;  // never destroyed: threads may post while the program's statics go away
  return *core;
}

DWORD TickNow() {
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return MSG{hwnd, message, wParam, lParam, TickNow(), POINT{0, 0}};
}

void CallHook(Queue& queue) {
  std::lock_guard guard(queue.hookLock);
  if (queue.hook) queue.hook();
}

Window* FindWindow(HWND hwnd) {
  auto& windows = TheCore().windows;
  auto found = windows.find(hwnd);
  return found == windows.end() ? nullptr : &found->second;
}

void FinishSend(SentMessage& sent, LRESULT result) {
  sent.result = result;
  sent.done = true;
  sent.sender->wake.notify_all();
}

// The per-thread queue; created on first need and taken down when the thread ends.
struct QueueHolder {
  std::shared_ptr<Queue> queue;
  ~QueueHolder();
};
thread_local QueueHolder t_queue;

// A reference to the thread's own holder: valid as long as the thread runs.
const std::shared_ptr<Queue>& OwnQueue() {
  const DWORD self = GetCurrentThreadId();  // first: the thread's identity must outlive its queue
  if (!t_queue.queue) {
    auto queue = std::make_shared<Queue>(self);
    std::lock_guard guard(TheCore().lock);
    TheCore().queues[self] = queue;
    t_queue.queue = queue;
  }
  return t_queue.queue;
}

// Forgets a window: its posted messages and timers are dropped, senders blocked on it get 0. Core lock held.
void ForgetWindow(HWND hwnd) {
  auto& core = TheCore();
  auto found = core.windows.find(hwnd);
  if (found == core.windows.end()) return;
  Queue& queue = *found->second.queue;
  std::erase_if(queue.posted, [hwnd](const MSG& msg) { return msg.hwnd == hwnd; });
  std::erase_if(queue.incoming, [hwnd](const auto& sent) {
    if (sent->hwnd != hwnd) return false;
    FinishSend(*sent, 0);
    return true;
  });
  core.timers.remove_if([hwnd](const Timer& timer) { return timer.hwnd == hwnd; });
  queue.own.erase(hwnd);  // on the owner thread: windows are forgotten by it alone
  core.windows.erase(found);
}

QueueHolder::~QueueHolder() {
  if (!queue) return;
  {
    auto& core = TheCore();
    std::lock_guard guard(core.lock);
    queue->alive = false;
    core.queues.erase(queue->threadId);
    std::vector<HWND> owned;
    for (auto& [hwnd, window] : core.windows) {
      if (window.threadId == queue->threadId) owned.push_back(hwnd);
    }
    for (HWND hwnd : owned) ForgetWindow(hwnd);
    core.timers.remove_if([this](const Timer& timer) { return timer.queue == queue; });
    for (auto& sent : queue->incoming) FinishSend(*sent, 0);
    queue->incoming.clear();
    queue->posted.clear();
  }
  QueueWakeHook old;
  {
    std::lock_guard guard(queue->hookLock);
    old.swap(queue->hook);
  }
}

// Queues a posted message; false with the last error set when the queue cannot take it. Core lock held.
bool PostLocked(Queue& queue, const MSG& msg) {
  if (!queue.alive) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  if (queue.posted.size() >= kPostedLimit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  queue.posted.push_back(msg);
  queue.wake.notify_all();
  return true;
}

BOOL PostTo(const std::shared_ptr<Queue>& queue, std::unique_lock<std::mutex>& lock, const MSG& msg) {
  if (!PostLocked(*queue, msg)) return FALSE;
  lock.unlock();
  CallHook(*queue);
  return TRUE;
}

// Handles messages sent to this thread from others, at most limit of them; the core lock is let go while a
// procedure runs. Returns how many were handled.
int HandleIncomingSends(std::unique_lock<std::mutex>& lock, Queue& queue, int limit = INT_MAX) {
  int handled = 0;
  while (handled < limit && !queue.incoming.empty()) {
    auto sent = queue.incoming.front();
    queue.incoming.pop_front();
    sent->taken = true;
    LRESULT result = 0;
    Window* window = FindWindow(sent->hwnd);
    if (window && window->threadId == queue.threadId) {
      auto procedure = window->procedure;
      void* userdata = window->userdata;
      lock.unlock();
      result = procedure(sent->hwnd, sent->message, sent->wParam, sent->lParam, userdata);
      lock.lock();
    }
    FinishSend(*sent, result);
    ++handled;
  }
  return handled;
}

struct Filter {
  HWND hwnd = nullptr;
  UINT minimum = 0;
  UINT maximum = 0;

  bool Matches(HWND target, UINT message) const {
    if (hwnd == kThreadMessagesOnly) {
      if (target) return false;
    } else if (hwnd && target != hwnd) {
      return false;
    }
    return (minimum == 0 && maximum == 0) || (message >= minimum && message <= maximum);
  }
};

enum class Next { Nothing, Message, Quit };

// The next waiting message in retrieval order (posted, quit, timers), without the sent ones. With remove it
// leaves the queue; WM_QUIT leaves it only when takeQuit is set too. Core lock held.
Next TakeWaiting(Queue& queue, const Filter& filter, bool remove, bool takeQuit, MSG* out) {
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!filter.Matches(it->hwnd, it->message)) continue;
    *out = *it;
    if (remove) queue.posted.erase(it);
    return Next::Message;
  }
  if (queue.quit) {
    *out = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0);
    if (remove && takeQuit) queue.quit = false;
    return Next::Quit;
  }
  for (auto& timer : TheCore().timers) {
    if (timer.queue.get() != &queue || !timer.pending || !filter.Matches(timer.hwnd, WM_TIMER)) continue;
    *out = MakeMessage(timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.procedure));
    if (remove) timer.pending = false;
    return Next::Message;
  }
  return Next::Nothing;
}

bool HasWaiting(Queue& queue) {
  if (!queue.incoming.empty() || !queue.posted.empty() || queue.quit) return true;
  const auto& timers = TheCore().timers;
  return std::any_of(timers.begin(), timers.end(),
                     [&queue](const Timer& timer) { return timer.queue.get() == &queue && timer.pending; });
}

// GetMessage's -1 case: a filter window that does not exist or is not the calling thread's. Core lock held.
bool IsBadFilterWindow(HWND hwnd, DWORD self) {
  if (!hwnd || hwnd == kThreadMessagesOnly) return false;
  Window* window = FindWindow(hwnd);
  return !window || window->threadId != self;
}

// Marks due timers and wakes their threads; runs for the life of the process once a timer was set.
void RunTimers() {
  auto& core = TheCore();
  std::unique_lock lock(core.lock);
  for (;;) {
    const auto now = Clock::now();
    auto next = Clock::time_point::max();
    std::vector<std::shared_ptr<Queue>> woken;
    for (auto& timer : core.timers) {
      if (timer.due <= now) {
        if (!timer.pending) {
          timer.pending = true;
          timer.queue->wake.notify_all();
          woken.push_back(timer.queue);
        }
        timer.due = now + std::chrono::milliseconds(timer.elapse);
      }
      next = std::min(next, timer.due);
    }
    if (!woken.empty()) {
      lock.unlock();
      for (auto& queue : woken) CallHook(*queue);
      woken.clear();
      lock.lock();
      continue;
    }
    if (next == Clock::time_point::max()) {
      core.timersChanged.wait(lock);
    } else {
      core.timersChanged.wait_until(lock, next);
    }
  }
}

// Adds or restarts a timer. Core lock held.
void ArmTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC procedure, std::shared_ptr<Queue> queue) {
  auto& core = TheCore();
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  auto found = std::find_if(core.timers.begin(), core.timers.end(), [&](const Timer& timer) {
    return timer.hwnd == hwnd && timer.id == id && timer.queue == queue;
  });
  if (found == core.timers.end()) {
    found = core.timers.insert(core.timers.end(), Timer{hwnd, id, elapse, procedure, std::move(queue), {}});
  }
  found->elapse = elapse;
  found->procedure = procedure;
  found->due = Clock::now() + std::chrono::milliseconds(elapse);
  if (!core.timerThreadRunning) {
    core.timerThreadRunning = true;
    std::thread(RunTimers).detach();
  }
  core.timersChanged.notify_all();
}

// A TIMERPROC is called only when a timer of this thread was set with it: a posted WM_TIMER cannot make
// DispatchMessage call an arbitrary address. Core lock held.
bool IsRegisteredTimerProc(const MSG& msg, DWORD self) {
  const auto& timers = TheCore().timers;
  return std::any_of(timers.begin(), timers.end(), [&](const Timer& timer) {
    return timer.hwnd == msg.hwnd && timer.id == msg.wParam && timer.queue->threadId == self &&
           reinterpret_cast<LPARAM>(timer.procedure) == msg.lParam;
  });
}

struct SendOutcome {
  bool failed = false;    // no such window (the last error is set)
  bool timedOut = false;  // SendMessageTimeout gave up
};

// A send to a window of another thread: queue it there and wait, handling sends to this thread meanwhile.
LRESULT SendToOtherThread(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Queue>& self,
                          const std::shared_ptr<Queue>& target, const MSG& msg, bool handleIncoming,
                          const Clock::time_point* deadline, SendOutcome* outcome) {
  auto sent = std::make_shared<SentMessage>(SentMessage{msg.hwnd, msg.message, msg.wParam, msg.lParam, self});
  target->incoming.push_back(sent);
  target->wake.notify_all();
  lock.unlock();
  CallHook(*target);
  lock.lock();
  while (!sent->done) {
    if (handleIncoming && !self->incoming.empty()) {
      HandleIncomingSends(lock, *self);
      continue;
    }
    if (!deadline) {
      self->wake.wait(lock);
    } else if (self->wake.wait_until(lock, *deadline) == std::cv_status::timeout && !sent->done) {
      if (!sent->taken) std::erase(target->incoming, sent);
      outcome->timedOut = true;
      return 0;
    }
  }
  return sent->result;
}

LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool handleIncoming,
             const Clock::time_point* deadline, SendOutcome* outcome) {
  const auto& self = OwnQueue();  // a sender needs its queue to take sends while it waits
  // A window of this thread is called directly, without the core lock: most sends are a window's own thread
  // asking its controls.
  if (auto mine = self->own.find(hwnd); mine != self->own.end()) {
    const Queue::Own own = mine->second;
    return own.procedure(hwnd, message, wParam, lParam, own.userdata);
  }
  std::unique_lock lock(TheCore().lock);
  Window* window = FindWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    outcome->failed = true;
    return 0;
  }
  if (window->threadId == self->threadId) {
    auto procedure = window->procedure;
    void* userdata = window->userdata;
    lock.unlock();
    return procedure(hwnd, message, wParam, lParam, userdata);
  }
  auto target = window->queue;
  return SendToOtherThread(lock, self, target, MakeMessage(hwnd, message, wParam, lParam), handleIncoming,
                           deadline, outcome);
}

// The calling thread's queue when it has one. Its identity is made first, so that it outlives the queue.
std::shared_ptr<Queue> ExistingOwnQueue() {
  GetCurrentThreadId();
  return t_queue.queue;
}

}  // namespace

HWND CreateWindowHandle(WndProcLike procedure, void* userdata) {
  auto queue = OwnQueue();
  auto& core = TheCore();
  std::lock_guard guard(core.lock);
  core.lastWindow += 4;
  HWND hwnd = reinterpret_cast<HWND>(core.lastWindow);
  core.windows.emplace(hwnd, Window{queue->threadId, queue, procedure, userdata});
  queue->own.emplace(hwnd, Queue::Own{procedure, userdata});
  return hwnd;
}

BOOL DestroyWindowHandle(HWND hwnd) {
  auto& core = TheCore();
  std::unique_lock lock(core.lock);
  Window* window = FindWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (window->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (window->destroying) return TRUE;  // destroyed again from its own WM_DESTROY
  window->destroying = true;
  auto procedure = window->procedure;
  void* userdata = window->userdata;
  lock.unlock();
  procedure(hwnd, WM_DESTROY, 0, 0, userdata);
  procedure(hwnd, WM_NCDESTROY, 0, 0, userdata);
  lock.lock();
  ForgetWindow(hwnd);
  return TRUE;
}

void* GetWindowUserData(HWND hwnd) {
  std::lock_guard guard(TheCore().lock);
  Window* window = FindWindow(hwnd);
  return window ? window->userdata : nullptr;
}

DWORD GetWindowThreadId(HWND hwnd) {
  std::lock_guard guard(TheCore().lock);
  Window* window = FindWindow(hwnd);
  return window ? window->threadId : 0;
}

int PumpMessages(int maxCount) {
  auto queue = OwnQueue();
  int handled = 0;
  std::unique_lock lock(TheCore().lock);
  while (handled < maxCount) {
    if (!queue->incoming.empty()) {
      handled += HandleIncomingSends(lock, *queue, maxCount - handled);
      continue;
    }
    MSG msg;
    if (TakeWaiting(*queue, Filter{}, true, false, &msg) != Next::Message) break;
    lock.unlock();
    DispatchMessage(&msg);
    lock.lock();
    ++handled;
  }
  return handled;
}

void SetQueueWakeHook(QueueWakeHook hook) {
  auto queue = OwnQueue();
  {
    std::lock_guard guard(queue->hookLock);
    queue->hook.swap(hook);
  }
  // The previous hook (now in `hook`) is destroyed here, outside the lock.
}

BOOL WaitForMessage(DWORD milliseconds) {
  auto queue = OwnQueue();
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds == INFINITE ? 0 : milliseconds);
  std::unique_lock lock(TheCore().lock);
  while (!HasWaiting(*queue)) {
    if (milliseconds == INFINITE) {
      queue->wake.wait(lock);
    } else if (queue->wake.wait_until(lock, deadline) == std::cv_status::timeout) {
      return HasWaiting(*queue) ? TRUE : FALSE;
    }
  }
  return TRUE;
}

}  // namespace win

using win::Queue;

BOOL IsWindow(HWND hwnd) {
  std::lock_guard guard(win::TheCore().lock);
  return win::FindWindow(hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  DWORD thread = win::GetWindowThreadId(hwnd);
  if (processId) *processId = thread ? static_cast<DWORD>(getpid()) : 0;
  return thread;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) {
    auto queue = win::OwnQueue();
    std::unique_lock lock(win::TheCore().lock);
    return win::PostTo(queue, lock, win::MakeMessage(nullptr, message, wParam, lParam));
  }
  std::unique_lock lock(win::TheCore().lock);
  win::Window* window = win::FindWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto queue = window->queue;
  return win::PostTo(queue, lock, win::MakeMessage(hwnd, message, wParam, lParam));
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& core = win::TheCore();
  std::unique_lock lock(core.lock);
  auto found = core.queues.find(threadId);
  if (found == core.queues.end()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  auto queue = found->second;
  return win::PostTo(queue, lock, win::MakeMessage(nullptr, message, wParam, lParam));
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  win::SendOutcome outcome;
  return win::Send(hwnd, message, wParam, lParam, true, nullptr, &outcome);
}

LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                           PDWORD_PTR result) {
  win::SendOutcome outcome;
  const auto deadline = win::Clock::now() + std::chrono::milliseconds(timeout);
  LRESULT value = win::Send(hwnd, message, wParam, lParam, !(flags & SMTO_BLOCK), &deadline, &outcome);
  if (outcome.timedOut) SetLastError(ERROR_TIMEOUT);
  if (outcome.failed || outcome.timedOut) return 0;
  if (result) *result = static_cast<DWORD_PTR>(value);
  return 1;
}

void PostQuitMessage(int exitCode) {
  auto queue = win::OwnQueue();
  {
    std::lock_guard guard(win::TheCore().lock);
    queue->quit = true;
    queue->quitCode = exitCode;
    queue->wake.notify_all();
  }
  win::CallHook(*queue);
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT minFilter, UINT maxFilter) {
  auto queue = win::OwnQueue();
  const win::Filter filter{hwnd, minFilter, maxFilter};
  std::unique_lock lock(win::TheCore().lock);
  if (!msg || win::IsBadFilterWindow(hwnd, queue->threadId)) {
    SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return -1;
  }
  for (;;) {
    win::HandleIncomingSends(lock, *queue);
    switch (win::TakeWaiting(*queue, filter, true, true, msg)) {
      case win::Next::Message: return msg->message == WM_QUIT ? FALSE : TRUE;  // a posted WM_QUIT ends it too
      case win::Next::Quit: return FALSE;
      case win::Next::Nothing: break;
    }
    if (queue->incoming.empty()) queue->wake.wait(lock);
  }
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT minFilter, UINT maxFilter, UINT removeFlags) {
  auto queue = win::OwnQueue();
  const win::Filter filter{hwnd, minFilter, maxFilter};
  std::unique_lock lock(win::TheCore().lock);
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  win::HandleIncomingSends(lock, *queue);
  const bool remove = removeFlags & PM_REMOVE;
  return win::TakeWaiting(*queue, filter, remove, remove, msg) == win::Next::Nothing ? FALSE : TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  const DWORD self = GetCurrentThreadId();
  std::unique_lock lock(win::TheCore().lock);
  if (msg->message == WM_TIMER && msg->lParam) {
    if (!win::IsRegisteredTimerProc(*msg, self)) return 0;
    lock.unlock();
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, win::TickNow());
    return 0;
  }
  if (!msg->hwnd) return 0;
  win::Window* window = win::FindWindow(msg->hwnd);
  if (!window || window->threadId != self) {
    SetLastError(window ? ERROR_WINDOW_OF_OTHER_THREAD : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  auto procedure = window->procedure;
  void* userdata = window->userdata;
  lock.unlock();
  return procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam, userdata);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapse, TIMERPROC timerProc) {
  if (!hwnd) {
    auto queue = win::OwnQueue();
    auto& core = win::TheCore();
    std::lock_guard guard(core.lock);
    bool existing = idEvent && std::any_of(core.timers.begin(), core.timers.end(), [&](const win::Timer& timer) {
                      return !timer.hwnd && timer.id == idEvent && timer.queue == queue;
                    });
    if (!existing) {
      do {
        idEvent = ++core.lastThreadTimer;
      } while (idEvent == 0);
    }
    win::ArmTimer(nullptr, idEvent, elapse, timerProc, queue);
    return idEvent;
  }
  std::lock_guard guard(win::TheCore().lock);
  win::Window* window = win::FindWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  win::ArmTimer(hwnd, idEvent, elapse, timerProc, window->queue);
  return idEvent ? idEvent : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR idEvent) {
  // A thread timer belongs to the calling thread's queue; a window timer to the window's.
  std::shared_ptr<Queue> own = hwnd ? nullptr : win::ExistingOwnQueue();
  auto& core = win::TheCore();
  std::lock_guard guard(core.lock);
  auto removed = core.timers.remove_if([&](const win::Timer& timer) {
    return timer.hwnd == hwnd && timer.id == idEvent && (hwnd || timer.queue == own);
  });
  if (removed == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  core.timersChanged.notify_all();
  return TRUE;
}
