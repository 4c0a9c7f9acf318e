// The watchdog's system interfaces on platform/win's process, wait, time and sleep functions.
#pragma once

#include "watchdog/SystemApi.h"

// Holds no state: the handles that openProcess and createProcess return belong to the caller until
// closeHandle.
class CWin32ProcessApi : public IProcessApi {
 public:
  bool snapshotProcesses(std::vector<WatchdogProcessEntry>& entries) override;
  HANDLE openProcess(DWORD processId) override;
  DWORD waitForProcess(HANDLE process, DWORD timeoutMs) override;
  DWORD processImagePath(HANDLE process, LPWSTR path, DWORD size) override;
  HANDLE createProcess(LPCWSTR applicationName, LPWSTR commandLine) override;
  void closeHandle(HANDLE handle) override;
};

// tickCount serves for measuring spans, as in RestartLimit; localTime is wall-clock time, used for
// log names and stamps.
class CWin32Clock : public IClock {
 public:
  DWORD tickCount() override;
  SYSTEMTIME localTime() override;
  void sleep(DWORD ms) override;
};
