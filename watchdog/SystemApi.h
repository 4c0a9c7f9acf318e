// What the watchdog needs of the operating system, behind two small interfaces so that the watch loop can be
// driven by tests: the process functions (snapshot, open, wait, path, create) and the clock (tick, local time,
// sleep). Win32SystemApi.h implements both on platform/win.
#pragma once

#include <string>
#include <vector>

#include "platform/win/time.h"
#include "platform/win/types.h"

// One entry of a process snapshot, as the Toolhelp walk reports it.
struct WatchdogProcessEntry {
  DWORD processId = 0;
  DWORD threadCount = 0;
  std::wstring exeFile;  // executable file name with its ".exe" suffix, no folder
  std::wstring exePath;  // the executable's full path; empty when it cannot be read
  bool ownUser = false;  // runs as the user the watchdog runs as
};

class IProcessApi {
 public:
  virtual ~IProcessApi() = default;

  // Fills `entries` in snapshot order; false when no snapshot can be taken.
  virtual bool snapshotProcesses(std::vector<WatchdogProcessEntry>& entries) = 0;
  // Opens a process with full access; nullptr when it cannot be opened.
  virtual HANDLE openProcess(DWORD processId) = 0;
  // WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT, or WAIT_FAILED.
  virtual DWORD waitForProcess(HANDLE process, DWORD timeoutMs) = 0;
  // Copies the full path of the process's executable into `path` (at most `size` - 1 characters, always
  // terminated); returns the number of characters copied, 0 on failure.
  virtual DWORD processImagePath(HANDLE process, LPWSTR path, DWORD size) = 0;
  // Starts `applicationName` with `commandLine`; returns the new process's handle, nullptr on failure.
  virtual HANDLE createProcess(LPCWSTR applicationName, LPWSTR commandLine) = 0;
  virtual void closeHandle(HANDLE handle) = 0;
};

class IClock {
 public:
  virtual ~IClock() = default;

  virtual DWORD tickCount() = 0;  // milliseconds, 32-bit, wraps
  virtual SYSTEMTIME localTime() = 0;
  virtual void sleep(DWORD ms) = 0;
};
