#include "core/ThreadClass.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/DebugLog.h"
#include "core/WriteLog.h"
#include "platform/win/error.h"
#include "platform/win/handle.h"
#include "platform/win/process.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"

namespace {

const char kStatusLock[] = "thread_statusvar";
// Serialises whole starts: the status lock is left while an earlier body is awaited, so two callers that both
// found the object idle would each create a body.
const char kStartLock[] = "thread_start";

// Values of the end hand-shake word.
constexpr int kShakeKillWaits = 0;
constexpr int kShakeClosing = -10;
constexpr int kShakeAcknowledged = -100;
constexpr int kShakeNobodyWaits = 1;

// A wait without limit (destructors) says so in the log once a second.
constexpr DWORD kWaitLogEveryMs = 1000;
constexpr DWORD kThreadGoneWaitMs = 2000;  // a thread past its body ends within milliseconds

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// CPostedTextRegistry

CPostedTextRegistry::CPostedTextRegistry() { InitializeCriticalSection(&m_cs); }

CPostedTextRegistry::~CPostedTextRegistry() {
  EnterCriticalSection(&m_cs);
  for (auto& entry : m_texts) std::free(entry.second);
  m_texts.clear();
  LeaveCriticalSection(&m_cs);
  DeleteCriticalSection(&m_cs);
}

void CPostedTextRegistry::Register(char* text) {
  EnterCriticalSection(&m_cs);
  m_texts[text] = text;
  LeaveCriticalSection(&m_cs);
}

bool CPostedTextRegistry::TakePosted(const char* text) {
  char* owned = nullptr;
  EnterCriticalSection(&m_cs);
  auto it = m_texts.find(text);
  if (it != m_texts.end()) {
    owned = it->second;
    m_texts.erase(it);
  }
  LeaveCriticalSection(&m_cs);
  std::free(owned);
  return owned != nullptr;
}

size_t CPostedTextRegistry::Count() {
  EnterCriticalSection(&m_cs);
  const size_t n = m_texts.size();
  LeaveCriticalSection(&m_cs);
  return n;
}

// ---------------------------------------------------------------------------------------------------------------
// CThreadClass

CThreadClass::CThreadClass()
    : m_Name{},
      m_nPrefix(0),
      m_bStop(1),
      m_hLogWnd(nullptr),
      m_nChannel(0),
      m_nSync(1),
      m_szText{},
      m_hThread(nullptr),
      m_dwThreadId(0),
      m_nExited(*this, 1),
      m_nTimestamp(0),
      m_nPause(0),
      m_nRunning(*this, 0),
      m_nEndShake(0),
      m_nWake(*this, 0),
      m_nRun(0),
      m_nLiveBodies(0),
      m_nKillTimeoutMs(0) {
  InitializeCriticalSection(&m_csTable);
}

CThreadClass::~CThreadClass() {
  Kill(-1);
  if (m_hLastRun != nullptr) CloseHandle(m_hLastRun);
  EnterCriticalSection(&m_csTable);
  for (auto& entry : m_mapLocks) {
    DeleteCriticalSection(entry.second);
    delete entry.second;
  }
  m_mapLocks.clear();
  LeaveCriticalSection(&m_csTable);
  DeleteCriticalSection(&m_csTable);
}

int CThreadClass::SetName(const THREAD_NAME_INFO& name) {
  m_Name = name;
  m_Name.szName[sizeof m_Name.szName - 1] = '\0';
  return static_cast<int>(std::strlen(m_Name.szName));
}

int CThreadClass::IsRunning() { return (m_nRunning.load() == 1 && m_nExited.load() == 0) ? 1 : 0; }

int CThreadClass::IsExited() { return m_nExited.load(); }

int CThreadClass::Stop() { return Kill(0); }

int CThreadClass::Thread() { return -1; }

void CThreadClass::LogThreadEntry(const char* msg, const char* func, int line, int extraKind) {
  Json::Value entry;
  entry["ac"] = "thread";
  entry["thname"] = m_Name.szName;
  entry["msg"] = msg;
  if (extraKind == 1) entry["threadid"] = static_cast<Json::UInt>(m_dwThreadId.load());
  if (extraKind == 2) {
    entry["stopval"] = static_cast<int>(m_bStop.load());
    entry["exitval"] = m_nExited.load();
  }
  entry["func"] = func;
  entry["f"] = __FILE__;
  entry["ln"] = line;
  g_WriteLog.Write(entry, 2);
}

bool CThreadClass::QueryStillActive() {
  if (m_hThread == nullptr) return false;
  DWORD code = 0;
  return GetExitCodeThread(m_hThread, &code) && code == STILL_ACTIVE;
}

int CThreadClass::Start(int stackSize) {
  Lock(kStartLock);
  const int result = StartOne(stackSize);
  Unlock(kStartLock);
  return result;
}

int CThreadClass::StartOne(int stackSize) {
  Lock(kStatusLock);
  const bool busy = m_nRunning.load() == 1 && m_nExited.load() == 0 && QueryStillActive();
  Unlock(kStatusLock);
  if (busy) {
    m_nPause = 0;
    LogThreadEntry("start thread error,thread is running", "CThreadClass::Start", __LINE__, 0);
    return -1;
  }

  if (!WaitForEarlierBodies()) {
    LogThreadEntry("start refused: previous body still running", "CThreadClass::Start", __LINE__, 0);
    return -3;
  }

  int result = 0;
  Lock(kStatusLock);
  m_nRunning = 1;
  m_bStop = 0;
  m_nExited = 0;
  m_hThread = nullptr;
  m_dwThreadId = 0;
  m_nRun.fetch_add(1);
  DWORD id = 0;
  HANDLE handle = nullptr;
  for (int attempt = 0; attempt < 100 && handle == nullptr; ++attempt) {
    if (attempt > 0) Sleep(10);
    handle = CreateThread(nullptr, static_cast<SIZE_T>(stackSize), &CThreadClass::TheThread, this, 0, &id);
  }
  if (handle != nullptr && id != 0) {
    m_hThread = handle;
    m_dwThreadId = id;
    if (m_hLastRun != nullptr) CloseHandle(m_hLastRun);
    m_hLastRun = nullptr;
    DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &m_hLastRun, 0, FALSE, DUPLICATE_SAME_ACCESS);
    m_dwLastRunId = id;
  } else {
    Json::Value entry;
    entry["ac"] = "thread";
    entry["thname"] = m_Name.szName;
    entry["msg"] = "create thread error";
    entry["err"] = static_cast<Json::UInt>(GetLastError());
    entry["func"] = "CThreadClass::Start";
    entry["f"] = __FILE__;
    entry["ln"] = __LINE__;
    g_WriteLog.Write(entry, 2);
    if (handle != nullptr) CloseHandle(handle);
    m_nRunning = 0;
    m_bStop = 1;
    m_nExited = 1;
    result = -2;
  }
  Unlock(kStatusLock);
  if (result == 0) LogThreadEntry("startthread", "CThreadClass::Start", __LINE__, 1);
  return result;
}

DWORD WINAPI CThreadClass::TheThread(LPVOID param) {
  auto* self = static_cast<CThreadClass*>(param);
  if (self == nullptr) {
    DebugLog(__FUNCTION__, __FILE__, __LINE__, 0, nullptr,
             "Create Thread Error,RTPRecvThread not find in TheThread!");
    return static_cast<DWORD>(-1);
  }
  // The flags were set by Start before the thread existed; a stop requested since then is kept.
  self->m_nLiveBodies.fetch_add(1);
  self->RunThread();
  return 0;
}

int CThreadClass::RunThread() {
  const unsigned run = m_nRun.load();
  const DWORD waitStart = GetTickCount();
  // The creator holds the status lock until it has stored the id; passing through it also orders this
  // thread after everything Start did.
  Lock(kStatusLock);
  Unlock(kStatusLock);
  while (m_dwThreadId.load() == 0 && m_nRun.load() == run) Sleep(20);
  {
    Json::Value entry;
    entry["ac"] = "thread";
    entry["msg"] = "startthread";
    entry["thname"] = m_Name.szName;
    entry["threadid"] = static_cast<Json::UInt>(m_dwThreadId.load());
    entry["du"] = static_cast<Json::UInt>(GetTickCount() - waitStart);
    entry["func"] = "CThreadClass::RunThread";
    entry["f"] = __FILE__;
    entry["ln"] = __LINE__;
    g_WriteLog.Write(entry, 2);
  }

  const int result = Thread();

  Lock(kStatusLock);
  if (m_nRun.load() == run) {
    m_nPause = 0;
    m_bStop = 1;
    HANDLE handle = m_hThread;
    m_hThread = nullptr;
    // Announce the close and give a waiting Kill up to 100 ms to acknowledge, so it never queries a handle
    // that is being closed.
    for (int i = 0; i < 5; ++i) {
      if (m_nEndShake.load() == kShakeAcknowledged) break;
      m_nEndShake = kShakeClosing;
      Sleep(20);
    }
    if (handle != nullptr) CloseHandle(handle);
    m_dwThreadId = 0;
    m_nRunning = 0;
    m_nExited = 1;
  }
  // A run that Kill gave up no longer owns the state: a newer run may be using it.
  Unlock(kStatusLock);
  m_nLiveBodies.fetch_sub(1);
  return result;
}

void CThreadClass::WaitForAbandonedBodies() {
  DWORD lastLog = GetTickCount();
  while (m_nLiveBodies.load() > 0) {
    Sleep(10);
    if (GetTickCount() - lastLog >= kWaitLogEveryMs) {
      lastLog = GetTickCount();
      LogThreadEntry("waiting for a given-up body to end", "CThreadClass::WaitForAbandonedBodies", __LINE__, 0);
    }
  }
}

// A body that has returned still leaves its thread tearing down (its handle closed, the libraries' per-thread
// data freed); an owner about to free what the thread's code lives in, or to end the process, waits for that too.
void CThreadClass::WaitForThreadGone() {
  Lock(kStatusLock);
  HANDLE thread = nullptr;
  if (m_hLastRun != nullptr && m_dwLastRunId != GetCurrentThreadId()) {
    DuplicateHandle(GetCurrentProcess(), m_hLastRun, GetCurrentProcess(), &thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
  }
  Unlock(kStatusLock);
  if (thread == nullptr) return;
  if (WaitForSingleObject(thread, kThreadGoneWaitMs) != WAIT_OBJECT_0) {
    LogThreadEntry("the ended body's thread is still tearing down", "CThreadClass::WaitForThreadGone", __LINE__, 0);
  }
  CloseHandle(thread);
}

bool CThreadClass::WaitForEarlierBodies() {
  const int limit = m_nKillTimeoutMs.load();
  if (limit <= 0) {
    Kill(-1);  // nothing was ever given up: returns at once unless an earlier run is still ending
    return true;
  }
  // A body given up by Kill may never end: the caller (usually the UI thread) waits no longer than that Kill did.
  m_nRunning = 0;
  m_bStop = 1;
  const DWORD start = GetTickCount();
  while (m_nLiveBodies.load() > 0 || m_nExited.load() == 0) {
    if (GetTickCount() - start >= static_cast<DWORD>(limit)) return false;
    Sleep(5);
  }
  return true;
}

int CThreadClass::Kill(int timeoutMs) {
  m_nRunning = 0;
  m_bStop = 1;
  if (timeoutMs > 0) m_nKillTimeoutMs = timeoutMs;
  if (m_nExited.load() == 1 || timeoutMs == 0) {
    // A body given up by an earlier Kill may still run: a caller that waits without limit (destructors) must
    // not free what it uses.
    if (timeoutMs < 0) {
      WaitForAbandonedBodies();
      WaitForThreadGone();
    }
    return 0;
  }

  m_nEndShake = kShakeKillWaits;
  const DWORD start = GetTickCount();
  DWORD lastLog = start;
  bool ended = false;
  for (;;) {
    if (timeoutMs > 0 && GetTickCount() - start >= static_cast<DWORD>(timeoutMs)) break;
    if (timeoutMs < 0 && GetTickCount() - lastLog >= kWaitLogEveryMs) {
      lastLog = GetTickCount();
      LogThreadEntry("waiting for the body to end", "CThreadClass::Kill", __LINE__, 0);
    }
    if (m_nEndShake.load() != kShakeKillWaits) {
      m_nEndShake = kShakeAcknowledged;  // the ending thread is closing its handle: leave it alone this pass
    } else if (TryEnterStatusLockAndCheck()) {
      break;  // the thread is gone without having ended its run
    }
    if (m_nExited.load() == 1) {
      ended = true;
      break;
    }
    m_bStop = 1;
    m_nRunning = 0;
    Sleep(10);
  }
  m_nEndShake = kShakeNobodyWaits;

  Lock(kStatusLock);
  if (!ended && timeoutMs > 0 && m_hThread != nullptr) {
    // Give the thread up: the layer detaches it and marks it ended; it is never cancelled, since it may hold
    // a lock. Its run no longer owns this object's state.
    if (TerminateThread(m_hThread, static_cast<DWORD>(-1))) {
      CloseHandle(m_hThread);
      m_hThread = nullptr;
    }
    m_nRun.fetch_add(1);
    m_dwThreadId = 0;
    m_nExited = 1;
  } else if (!ended && timeoutMs > 0) {
    m_nExited = 1;
  }
  Unlock(kStatusLock);

  LogThreadEntry("stop thread", "CThreadClass::Kill", __LINE__, 2);
  if (ended && timeoutMs < 0) {
    WaitForAbandonedBodies();
    WaitForThreadGone();
  }
  return ended ? 1 : 0;
}

bool CThreadClass::TryEnterStatusLockAndCheck() {
  CRITICAL_SECTION* status = FindOrCreateLock(kStatusLock);
  if (!TryEnterCriticalSection(status)) return false;  // the ending thread holds it: check again next pass
  bool gone = false;
  if (m_hThread != nullptr) {
    DWORD code = 0;
    gone = GetExitCodeThread(m_hThread, &code) && code != STILL_ACTIVE;
  }
  LeaveCriticalSection(status);
  return gone;
}

CThreadWaitWord& CThreadWaitWord::operator=(int value) {
  m_value.store(value);
  m_owner.WakeWaits();
  return *this;
}

void CThreadClass::WakeWaits() {
  { std::lock_guard lock(m_waitMutex); }
  m_waitChanged.notify_all();
}

int CThreadClass::Wait(int timeMs, int stepMs) {
  (void)stepMs;  // every change of the words wakes the sleep below, so it needs no steps
  m_nWake = 0;
  const DWORD start = GetTickCount();
  DWORD elapsed = 0;
  const auto woken = [this] { return IsRunning() == 0 || m_nWake.load() != 0; };
  while (IsRunning()) {
    if (m_nWake.load() != 0) return 1;
    elapsed = GetTickCount() - start;
    if (elapsed > static_cast<DWORD>(timeMs)) break;
    std::unique_lock lock(m_waitMutex);
    // Until the time has passed (a negative time is the longest a DWORD holds, as it always was).
    const auto left = std::chrono::milliseconds(static_cast<int64_t>(static_cast<DWORD>(timeMs)) - elapsed + 1);
    m_waitChanged.wait_for(lock, left, woken);
  }
  if (m_nWake.load() != 0) return 1;
  return (timeMs >= 0 && elapsed >= static_cast<DWORD>(timeMs)) ? 1 : 0;
}

int CThreadClass::Pause(int on, int timeoutMs) {
  if (!IsRunning()) return -1;
  if (on == 0) {
    m_nPause = 0;
    return 0;
  }
  m_nPause = -1;
  const DWORD start = GetTickCount();
  for (;;) {
    if (m_nPause.load() == 1) return 0;
    if (!IsRunning()) return -2;
    if (timeoutMs > 0 && GetTickCount() - start >= static_cast<DWORD>(timeoutMs)) return -2;
    Sleep(100);
  }
}

int CThreadClass::WaitPause(int timeoutMs) { return Pause(1, timeoutMs); }

int CThreadClass::GetPauseState() { return m_nPause.load(); }

int CThreadClass::CheckPause() {
  int requested = -1;
  if (m_nPause.compare_exchange_strong(requested, 1)) return 0;
  return 1;
}

int CThreadClass::FormatLogText(const char* format, va_list args) {
  const size_t size = sizeof m_szText;
  size_t used = 0;
  m_szText[0] = '\0';
  if (m_nPrefix) used += static_cast<size_t>(std::snprintf(m_szText, size, "[%d]:", m_nChannel));
  if (m_nTimestamp && used < size) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    used += static_cast<size_t>(std::snprintf(m_szText + used, size - used, "%02d-%02d %02d:%02d:%02d", now.wMonth,
                                              now.wDay, now.wHour, now.wMinute, now.wSecond));
  }
  if (used < size) std::vsnprintf(m_szText + used, size - used, format, args);
  return static_cast<int>(std::strlen(m_szText));
}

int CThreadClass::PostLog(int level, const char* format, ...) {
  if (m_hLogWnd == nullptr || !IsWindow(m_hLogWnd)) return -1;
  va_list args;
  va_start(args, format);
  const int length = FormatLogText(format, args);
  va_end(args);
  const LPARAM param = static_cast<LPARAM>(level) + (static_cast<LPARAM>(m_nChannel) << 16);
  if (m_nSync) {
    SendMessage(m_hLogWnd, WM_THREAD_LOG_TEXT, reinterpret_cast<WPARAM>(m_szText), param);
    return 0;
  }
  char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (copy == nullptr) return -1;
  std::memcpy(copy, m_szText, static_cast<size_t>(length) + 1);
  g_TextRegistry.Register(copy);
  if (!PostMessage(m_hLogWnd, WM_THREAD_LOG_TEXT, reinterpret_cast<WPARAM>(copy), param)) {
    g_TextRegistry.TakePosted(copy);  // never delivered: nobody else will free it
    return -1;
  }
  return 0;
}

CRITICAL_SECTION* CThreadClass::FindOrCreateLock(const std::string& name) {
  EnterCriticalSection(&m_csTable);
  CRITICAL_SECTION*& section = m_mapLocks[name];
  if (section == nullptr) {
    section = new CRITICAL_SECTION;
    InitializeCriticalSection(section);
  }
  CRITICAL_SECTION* result = section;
  LeaveCriticalSection(&m_csTable);
  return result;
}

void CThreadClass::Lock(const char* name) { EnterCriticalSection(FindOrCreateLock(name)); }

void CThreadClass::Unlock(const char* name) {
  EnterCriticalSection(&m_csTable);
  auto it = m_mapLocks.find(name);
  CRITICAL_SECTION* section = it == m_mapLocks.end() ? nullptr : it->second;
  LeaveCriticalSection(&m_csTable);
  if (section != nullptr) LeaveCriticalSection(section);
}
