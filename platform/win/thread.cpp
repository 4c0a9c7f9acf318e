#include "platform/win/thread.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/error.h"
#include "platform/win/sync.h"
#include "platform/win/threadhook.h"

namespace win {
namespace {

class ThreadObject : public KernelObject {
 public:
  explicit ThreadObject(DWORD id) : id(id) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaledFor(DWORD) override { return ended; }

  // Records the end once: a thread marked ended by TerminateThread keeps that exit code. WaitLock held.
  void MarkEnded(DWORD code) {
    if (ended) return;
    ended = true;
    exitCode = code;
    WakeWaiters(*this);
  }

  const DWORD id;
  bool ended = false;  // guarded by WaitLock()
  DWORD exitCode = STILL_ACTIVE;
};

DWORD NewThreadId() {
  static std::atomic<DWORD> next{1};
  DWORD id = next.fetch_add(1);
  while (id == 0) id = next.fetch_add(1);
  return id;
}

// How long a process that exits waits for the threads that are still tearing down.
constexpr auto kExitWait = std::chrono::milliseconds(5000);

// Joins the threads CreateThread made (and the threads handed over by HandOverOwnThread) and signals each one's
// object once its thread is gone. A thread's own last C++ destructors run before the system's per-thread data is
// torn down (other libraries' thread data, the user interface toolkit's among them); a waiter woken from those
// destructors could end the process under a thread still tearing down, so the end is signalled only after the
// join. For the same reason the process's exit waits until every thread that has left its function is joined.
// Never destroyed: it may still be joining while the process exits.
class Reaper {
 public:
  static Reaper& Get() {
    static auto* reaper = new Reaper;
    return *reaper;
  }

  // A thread of the layer left its function: it is counted until joined.
  void Leaving() {
    std::lock_guard guard(lock_);
    ++leaving_;
  }

  void Finished(pthread_t native, std::shared_ptr<ThreadObject> object, DWORD code) {
    {
      std::lock_guard guard(lock_);
      queue_.push_back({native, std::move(object), code, std::thread()});
    }
    wake_.notify_one();
  }

  // A thread that handed itself over ends; it was not counted yet.
  void FinishedOwn(std::thread thread) {
    {
      std::lock_guard guard(lock_);
      ++leaving_;
      queue_.push_back({thread.native_handle(), nullptr, 0, std::move(thread)});
    }
    wake_.notify_one();
  }

  bool WaitGone(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    return gone_.wait_for(guard, limit, [this] { return leaving_ == 0; });
  }

 private:
  struct Ended {
    pthread_t native;
    std::shared_ptr<ThreadObject> object;
    DWORD code;
    std::thread own;
  };

  Reaper() {
    std::thread([this] { Run(); }).detach();
    std::atexit([] {
      if (!Get().WaitGone(kExitWait)) std::fprintf(stderr, "exit: threads of the process are still ending\n");
    });
  }

  void Run() {
    for (;;) {
      std::vector<Ended> batch;
      {
        std::unique_lock guard(lock_);
        wake_.wait(guard, [this] { return !queue_.empty(); });
        batch.swap(queue_);
      }
      for (Ended& ended : batch) {
        if (ended.own.joinable()) {
          ended.own.join();
        } else {
          pthread_join(ended.native, nullptr);
          std::lock_guard guard(WaitLock());
          ended.object->MarkEnded(ended.code);
        }
        std::lock_guard guard(lock_);
        if (--leaving_ == 0) gone_.notify_all();
      }
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable gone_;
  std::vector<Ended> queue_;
  int leaving_ = 0;  // threads that left their function and are not joined yet
};

// Per-thread identity. Constructed on a thread's first use of this layer (for threads made by CreateThread,
// first of all), so it is destroyed after the thread's other layer state (its message queue). A thread made by
// CreateThread is signalled by the reaper once joined; a thread made elsewhere is signalled here.
struct ThreadIdentity {
  DWORD id = 0;
  DWORD exitCode = 0;
  bool joinable = false;
  bool leaving = false;  // counted by the reaper as having left its function
  std::shared_ptr<ThreadObject> object;
  std::thread own;  // this thread's own object, handed over to be joined at its end

  ~ThreadIdentity() {
    if (id) AbandonMutexesOwnedBy(id);
    if (own.joinable()) Reaper::Get().FinishedOwn(std::move(own));
    if (!object) return;
    if (joinable) {
      if (!leaving) Reaper::Get().Leaving();
      Reaper::Get().Finished(pthread_self(), std::move(object), exitCode);
      return;
    }
    std::lock_guard guard(WaitLock());
    object->MarkEnded(exitCode);
  }
};

thread_local ThreadIdentity t_self;

struct Launch {
  std::shared_ptr<ThreadObject> object;
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
};

void* RunLaunchedThread(void* argument) {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(argument));
  t_self.id = launch->object->id;
  t_self.object = launch->object;
  t_self.joinable = true;
  DWORD code = launch->start(launch->parameter);
  t_self.exitCode = code;
  t_self.leaving = true;
  Reaper::Get().Leaving();
  return nullptr;
}

constexpr size_t kDefaultReservation = 1u << 20;

size_t RoundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

// The stack to reserve for a requested size (0: the system default), see CreateThread.
size_t StackReservation(SIZE_T requested, DWORD flags) {
  if (requested == 0) return 0;
  size_t reserve = (flags & STACK_SIZE_PARAM_IS_A_RESERVATION)
                       ? requested
                       : std::max(kDefaultReservation, RoundUp(requested, kDefaultReservation));
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return std::max(RoundUp(reserve, page), static_cast<size_t>(PTHREAD_STACK_MIN));
}

// Thread-local storage: a slot's generation changes at every TlsAlloc, so that a value stored under an
// earlier owner of the index reads as null in every thread.
constexpr DWORD kTlsSlots = 1088;

struct TlsTable {
  std::mutex lock;
  std::array<std::atomic<bool>, kTlsSlots> used{};  // written under the lock, read without it
  std::array<std::atomic<uint32_t>, kTlsSlots> generation{};
};

TlsTable& Tls() {
  static auto* table = new TlsTable;
  return *table;
}

struct TlsValue {
  uint32_t generation = 0;
  LPVOID value = nullptr;
};
thread_local std::vector<TlsValue> t_tls;

bool TlsIndexInUse(DWORD index) { return index < kTlsSlots && Tls().used[index].load(); }

}  // namespace

std::shared_ptr<KernelObject> CurrentThreadObject() {
  if (!t_self.object) t_self.object = std::make_shared<ThreadObject>(GetCurrentThreadId());
  return t_self.object;
}

void HandOverOwnThread(std::thread&& self) {
  if (!self.joinable() || self.get_id() != std::this_thread::get_id()) return;
  Reaper::Get();  // made now, so that the process's exit already waits for threads
  t_self.own = std::move(self);
}

namespace {
DWORD WINAPI RunBody(LPVOID parameter) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
  (*body)();
  return 0;
}
}  // namespace

bool RunOnOwnThread(std::function<void()> body) {
  auto* heap = new std::function<void()>(std::move(body));
  HANDLE thread = ::CreateThread(nullptr, 0, RunBody, heap, 0, nullptr);
  if (thread == nullptr) {
    delete heap;
    return false;
  }
  CloseHandle(thread);
  return true;
}

}  // namespace win

using win::ThreadObject;

namespace {
std::mutex g_createHookLock;
std::function<void()> g_createHook;
}  // namespace

void win::SetCreateThreadHook(std::function<void()> hook) {
  std::lock_guard guard(g_createHookLock);
  g_createHook = std::move(hook);
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
  std::function<void()> hook;
  {
    std::lock_guard guard(g_createHookLock);
    hook = g_createHook;
  }
  if (hook) hook();
  if (!start || (creationFlags & CREATE_SUSPENDED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>(win::NewThreadId());
  win::Reaper::Get();  // made before the first thread, so that the process's exit waits for its threads
  auto* launch = new win::Launch{object, start, parameter};

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int rc = 0;
  if (size_t stack = win::StackReservation(stackSize, creationFlags)) {
    rc = pthread_attr_setstacksize(&attributes, stack);
  }
  pthread_t native;
  if (rc == 0) rc = pthread_create(&native, &attributes, win::RunLaunchedThread, launch);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    delete launch;
    SetLastError(win::ErrnoToWin32(rc));
    return nullptr;
  }
  if (threadId) *threadId = object->id;
  return win::NewHandle(std::move(object));
}

DWORD GetCurrentThreadId() {
  if (!win::t_self.id) win::t_self.id = win::NewThreadId();
  return win::t_self.id;
}

HANDLE GetCurrentThread() { return win::CurrentThreadPseudoHandle(); }

DWORD GetThreadId(HANDLE thread) {
  auto object = win::ObjectFromHandleAs<ThreadObject>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return object->id;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = win::ObjectFromHandleAs<ThreadObject>(thread);
  if (!object || !exitCode) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard guard(win::WaitLock());
  *exitCode = object->ended ? object->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
  auto object = win::ObjectFromHandleAs<ThreadObject>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (object->id == GetCurrentThreadId()) ExitThread(exitCode);
  bool marked = false;
  {
    std::lock_guard guard(win::WaitLock());
    marked = !object->ended;
    object->MarkEnded(exitCode);
  }
  if (marked) {
    std::fprintf(stderr, "TerminateThread: thread %u marked ended with code %u and left running to its end\n",
                 static_cast<unsigned>(object->id), static_cast<unsigned>(exitCode));
  }
  return TRUE;
}

void ExitThread(DWORD exitCode) {
  win::t_self.exitCode = exitCode;
  if (win::t_self.joinable && !win::t_self.leaving) {
    win::t_self.leaving = true;
    win::Reaper::Get().Leaving();
  }
  pthread_exit(nullptr);  // unwinds the stack; the thread's identity records the end on the way out
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) pause();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

BOOL SwitchToThread() {
  sched_yield();
  return TRUE;
}

DWORD TlsAlloc() {
  auto& table = win::Tls();
  std::lock_guard guard(table.lock);
  for (DWORD index = 0; index < win::kTlsSlots; ++index) {
    if (!table.used[index]) {
      table.used[index] = true;
      table.generation[index].fetch_add(1);
      return index;
    }
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index) {
  auto& table = win::Tls();
  std::lock_guard guard(table.lock);
  if (index >= win::kTlsSlots || !table.used[index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  table.used[index] = false;
  return TRUE;
}

LPVOID TlsGetValue(DWORD index) {
  if (!win::TlsIndexInUse(index)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  if (index >= win::t_tls.size()) return nullptr;
  const auto& slot = win::t_tls[index];
  return slot.generation == win::Tls().generation[index].load() ? slot.value : nullptr;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
  if (!win::TlsIndexInUse(index)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (index >= win::t_tls.size()) win::t_tls.resize(index + 1);
  win::t_tls[index] = {win::Tls().generation[index].load(), value};
  return TRUE;
}
