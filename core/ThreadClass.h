// CThreadClass: the base of every worker thread of the client. A worker derives from it and overrides Thread(),
// the body; start, stop (with or without waiting), interruptible sleeping, the pause hand-shake and the thread's
// log entries are shared.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "core/AppMessages.h"
#include "platform/win/message.h"
#include "platform/win/sync.h"
#include "platform/win/types.h"

// WM_THREAD_LOG_TEXT (core/AppMessages.h): wParam points to a NUL-terminated narrow text, lParam is
// level | channel << 16. A posted text is a heap copy registered in g_TextRegistry: the receiver takes it out
// with TakePosted and frees it.

#pragma pack(push, 1)
struct THREAD_NAME_INFO {
  char szName[96];
  uint16_t wValue;  // copied with the name; not otherwise used
  uint8_t byValue;  // copied with the name; not otherwise used
};
#pragma pack(pop)

// The heap texts posted with WM_THREAD_LOG_TEXT, so that a receiver can tell a text it must free from one that
// is not its own. Program-wide (g_TextRegistry); every text still registered is freed at exit.
class CPostedTextRegistry {
 public:
  CPostedTextRegistry();
  ~CPostedTextRegistry();
  void Register(char* text);
  // Removes and frees the text when it is registered; returns whether it was.
  bool TakePosted(const char* text);
  size_t Count();

 private:
  CRITICAL_SECTION m_cs;
  std::map<const char*, char*> m_texts;
};

class CThreadClass;

// A word of the thread's state that Wait sleeps on: read like an atomic int, and every store wakes the owner's
// sleeping Wait at once. An idle body so sleeps its whole time in one piece, not one wake-up per step, while a
// stop or the wake flag still ends the sleep at once.
class CThreadWaitWord {
 public:
  CThreadWaitWord(CThreadClass& owner, int value) : m_owner(owner), m_value(value) {}
  CThreadWaitWord(const CThreadWaitWord&) = delete;
  CThreadWaitWord& operator=(const CThreadWaitWord&) = delete;
  CThreadWaitWord& operator=(int value);
  int load() const { return m_value.load(); }
  operator int() const { return m_value.load(); }

 private:
  CThreadClass& m_owner;
  std::atomic<int> m_value;
};

class CThreadClass {
 public:
  CThreadClass();
  virtual ~CThreadClass();

  virtual int SetName(const THREAD_NAME_INFO& name);
  virtual int IsRunning();
  virtual int IsExited();
  virtual int Stop();
  // 0: request and return; negative: wait without limit; positive: wait that long, then give the thread up
  // (it is detached and marked ended, never cancelled). 1 when the thread was seen to end by itself.
  virtual int Kill(int timeoutMs);
  virtual int Thread();
  // 0 started, -1 already running, -2 no thread could be created, -3 refused: a body that an earlier Kill gave
  // up (or a run still ending) did not end within the time-out of the last Kill that had one (logged "start
  // refused: previous body still running"). Without such a Kill, Start waits for an ending run as long as it
  // takes. The destructor always waits for every body, logging once a second while it does. Starts are one at a
  // time: of callers that race on an idle object, one creates the body and the others get -1.
  virtual int Start(int stackSize);
  // Sleeps up to timeMs; 1 when woken by m_nWake or the full time passed, 0 when a stop ended it. A stop or the
  // wake flag ends the sleep at once, so the step (kept for the callers) no longer wakes the thread in between.
  virtual int Wait(int timeMs, int stepMs);
  virtual int WaitPause(int timeoutMs);
  virtual int Pause(int on, int timeoutMs);
  virtual int GetPauseState();
  virtual int CheckPause();
  virtual int PostLog(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  virtual int RunThread();

  static DWORD WINAPI TheThread(LPVOID param);

  // Named critical sections, created on first use.
  void Lock(const char* name);
  void Unlock(const char* name);

  THREAD_NAME_INFO m_Name;
  int m_nPrefix;
  std::atomic<uint8_t> m_bStop;
  HWND m_hLogWnd;
  int m_nChannel;
  int m_nSync;
  char m_szText[5120];
  HANDLE m_hThread;  // guarded by the status lock
  std::atomic<DWORD> m_dwThreadId;
  CThreadWaitWord m_nExited;
  int m_nTimestamp;
  std::atomic<int> m_nPause;
  CThreadWaitWord m_nRunning;
  std::atomic<int> m_nEndShake;
  CThreadWaitWord m_nWake;

 private:
  friend class CThreadWaitWord;
  // Wakes a sleeping Wait to look at the words again (m_nRunning, m_nExited, m_nWake).
  void WakeWaits();

  int StartOne(int stackSize);
  CRITICAL_SECTION* FindOrCreateLock(const std::string& name);
  bool QueryStillActive();
  bool TryEnterStatusLockAndCheck();
  void WaitForAbandonedBodies();
  void WaitForThreadGone();
  bool WaitForEarlierBodies();
  void LogThreadEntry(const char* msg, const char* func, int line, int extraKind);
  int FormatLogText(const char* format, va_list args);

  std::map<std::string, CRITICAL_SECTION*> m_mapLocks;
  CRITICAL_SECTION m_csTable;
  // Each start is a new run; a run given up by Kill no longer owns the object's state when its body returns.
  std::atomic<unsigned> m_nRun;
  // Bodies still executing on this object, including given-up ones; destruction and Kill(-1) wait for them.
  std::atomic<int> m_nLiveBodies;
  // The time-out of the last Kill that had one: how long Start waits for a body that Kill gave up.
  std::atomic<int> m_nKillTimeoutMs;
  // A handle of the newest run's thread owned by this object (status lock), and that thread's id: an owner that
  // waits without limit also waits for the thread to be gone, not just for its body to return.
  HANDLE m_hLastRun = nullptr;
  DWORD m_dwLastRunId = 0;
  // Locking: m_waitMutex only orders a store to a wait word before the sleeping Wait's look at it (no lost
  // wake-up); nothing else is done under it.
  std::mutex m_waitMutex;
  std::condition_variable m_waitChanged;
};

extern CPostedTextRegistry g_TextRegistry;
