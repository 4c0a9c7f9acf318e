/*
 * Implements the watchdog's process and clock interfaces by handing each call to the matching
 * Win32-style function. Snapshots are turned into plain entries and their handle is closed here,
 * whereas process handles from opening or creating pass to the caller, who gives them back through
 * closeHandle.
 */
#include "watchdog/Win32SystemApi.h"

#include "platform/win/handle.h"
#include "platform/win/process.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"

bool CWin32ProcessApi::snapshotProcesses(std::vector<WatchdogProcessEntry>& entries) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // A failed snapshot is INVALID_HANDLE_VALUE, not null.
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless dwSize holds the structure's size.
  entry.dwSize = sizeof(entry);
  // Entries are appended without clearing the vector, so callers pass an empty one. If the first
  // call finds nothing, the result is still true.
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    entries.push_back({entry.th32ProcessID, entry.cntThreads, entry.szExeFile, entry.szExePath,
                       entry.th32OwnerId == win::CurrentUserId()});
  }
  CloseHandle(snapshot);
  return true;
}

HANDLE CWin32ProcessApi::openProcess(DWORD processId) { return OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId); }

DWORD CWin32ProcessApi::waitForProcess(HANDLE process, DWORD timeoutMs) {
  return WaitForSingleObject(process, timeoutMs);
}

DWORD CWin32ProcessApi::processImagePath(HANDLE process, LPWSTR path, DWORD size) {
  // The null module asks for the path of the process's own executable.
  return K32GetModuleFileNameExW(process, nullptr, path, size);
}

// Inheritable security attributes without a descriptor, no handle inheritance, the watchdog's own environment
// and current folder, and an empty start-up record: the client starts as it would from its own shortcut.
HANDLE CWin32ProcessApi::createProcess(LPCWSTR applicationName, LPWSTR commandLine) {
  SECURITY_ATTRIBUTES processAttributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  SECURITY_ATTRIBUTES threadAttributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(applicationName, commandLine, &processAttributes, &threadAttributes, FALSE,
                      CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr, &startup, &started)) {
    return nullptr;
  }
  // Closing the thread handle does not end the thread; only the process handle is needed, for
  // waiting.
  CloseHandle(started.hThread);
  return started.hProcess;
}

void CWin32ProcessApi::closeHandle(HANDLE handle) { CloseHandle(handle); }

DWORD CWin32Clock::tickCount() { return GetTickCount(); }

SYSTEMTIME CWin32Clock::localTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return now;
}

void CWin32Clock::sleep(DWORD ms) { Sleep(ms); }
