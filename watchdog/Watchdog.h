// Borlent's watch loop: finds the running client, waits until it ends and starts it again with "autologin"
// unless another client process runs by then. It stops only through the restart limit. A client is a process of
// the user the watchdog runs as whose executable, named like the client, lies in the watchdog's own program
// folder: a client of another folder or another user is never watched, adopted or restarted.
#pragma once

#include <cwchar>
#include <string>

#include "watchdog/SystemApi.h"
#include "watchdog/WatchdogLog.h"

// Restarts after which the client could not be found again. A fourth such loss within 30,000 ms of the first
// counted restart ends the watchdog; later than that, counting starts over.
struct RestartLimit {
  static constexpr int kLimit = 3;
  static constexpr DWORD kWindowMs = 30000;

  int count = 0;
  DWORD firstRestartTick = 0;

  // Called when the client is gone; true when the watchdog must end instead of restarting it.
  bool reached(DWORD nowTick);
  void confirmed() { count = 0; }
};

class CWatchdog {
 public:
  enum class State {
    Looking,       // no watched process; look for the client every 500 ms
    Watching,      // waiting on the watched client process
    Grace,         // the watched process ended; is another client process running?
    Restart,       // start the client again and wait for it to show (restart and confirmation)
    Ended,         // the restart limit ended the watchdog
  };

  static constexpr const wchar_t* kClientName = L"Telvane";
  static constexpr const wchar_t* kAutoLoginArgument = L"autologin";
  static constexpr DWORD kLookupIntervalMs = 500;
  static constexpr DWORD kOpenRetryMs = 1000;
  static constexpr DWORD kPollIntervalMs = 100;
  static constexpr int kGracePolls = 50;
  static constexpr int kShowPolls = 100;
  static constexpr int kConfirmPolls = 60;
  static constexpr size_t kRestartPathSize = 1024;

  // programFolder: the folder of the watchdog's own executable, with its trailing separator.
  CWatchdog(IProcessApi& processes, IClock& clock, CWatchdogLog& log, std::wstring programFolder);
  ~CWatchdog();
  CWatchdog(const CWatchdog&) = delete;
  CWatchdog& operator=(const CWatchdog&) = delete;

  // The whole program: runs the loop until the restart limit ends it; returns 0.
  int main();
  // Runs one state of the loop and moves to the next; false once the watchdog has ended.
  bool step();

  // True when a client with the release name, or the debug name when one is given, runs (exact,
  // case-sensitive, at least one thread). Silent when no snapshot can be taken.
  bool isClientRunning(const wchar_t* releaseName, const wchar_t* debugName);
  // Process id of the first running client "Telvane.exe" or "Telvane_d.exe", 0 when none.
  DWORD findClientProcess();

  State state() const { return m_state; }
  HANDLE watchedProcess() const { return m_watched; }
  const wchar_t* restartPath() const { return m_restartPath; }
  int restartCount() const { return m_restartLimit.count; }

 private:
  void lookForClient();
  void waitForClientEnd();
  void decideAfterClientEnd();
  void restartClient();

  bool watchRunningClient(DWORD processId);
  HANDLE startClient();
  void confirmRestart();
  void closeWatched();
  // This user's process whose executable lies in the program folder.
  bool isOwnProgram(const WatchdogProcessEntry& entry) const;

  IProcessApi& m_processes;
  IClock& m_clock;
  CWatchdogLog& m_log;

  std::wstring m_programFolder;  // separators as "\"
  wchar_t m_releaseName[64] = {};
  wchar_t m_debugName[64] = {};
  State m_state = State::Looking;
  HANDLE m_watched = nullptr;
  wchar_t m_restartPath[kRestartPathSize] = {};
  RestartLimit m_restartLimit;
};
