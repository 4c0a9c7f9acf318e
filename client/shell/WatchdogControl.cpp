#include "client/shell/WatchdogControl.h"

#include <limits.h>
#include <stdlib.h>

#include <cwchar>

#include "BaseClass/PathUtil.h"
#include "platform/win/codepage.h"
#include "platform/win/handle.h"
#include "platform/win/path.h"
#include "platform/win/process.h"
#include "platform/win/shell.h"
#include "platform/win/thread.h"

namespace {

constexpr const wchar_t* kWatchdogExe = L"Borlent.exe";
constexpr int kEndTries = 20;
constexpr DWORD kEndPauseMs = 100;

void LogWatcher(const WatchdogLog& log, const char* msg, const char* msgext, int line) {
  Json::Value entry;
  entry["ac"] = "StartWatcher";
  entry["msg"] = msg;
  if (msgext != nullptr) entry["msgext"] = msgext;
  entry["f"] = __FILE__;
  entry["ln"] = line;
  entry["func"] = "CRanvikClientDlg::StartWatcher";
  log(entry, 2);
}

void LogTerminate(const WatchdogLog& log, const char* msg, int level, int line) {
  Json::Value entry;
  entry["ac"] = "TerminProcessByName";
  entry["msg"] = msg;
  entry["f"] = __FILE__;
  entry["ln"] = line;
  entry["func"] = "CExitDlg::TerminProcessByName";
  log(entry, level);
}

// 1 when a process named exactly "Borlent.exe" runs (and, with a folder given, is that folder's Borlent);
// 0 when none; -1 when the snapshot failed. *processId receives the first match.
int FindWatchdog(const std::string& programFolder, DWORD* processId) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  int found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (std::wcscmp(entry.szExeFile, kWatchdogExe) != 0) continue;
    if (!programFolder.empty()) {
      HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
      if (process == nullptr) continue;
      wchar_t image[MAX_PATH] = {};
      DWORD size = MAX_PATH;
      const BOOL known = QueryFullProcessImageNameW(process, 0, image, &size);
      CloseHandle(process);
      if (!known || win::ToNativePath(image) != programFolder + "Borlent") continue;
    }
    *processId = entry.th32ProcessID;
    found = 1;
    break;
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace

bool StartWatcher(const CString& markerFolder, const CString& programPath, HWND owner, const WatchdogLog& log) {
  DWORD processId = 0;
  if (FindWatchdog(std::string(), &processId) == 1) {
    LogWatcher(log, "OK", "is running skip", __LINE__);
    return true;
  }
  if (PathExists((markerFolder + L"nowatch.txt").GetString(), true)) {
    LogWatcher(log, "OK", "file control no need watcher", __LINE__);
    return false;
  }
  const std::wstring program(programPath.GetString());
  const size_t cut = program.find_last_of(L"\\/");
  if (cut == std::wstring::npos) {
    LogWatcher(log, "not find watcher", nullptr, __LINE__);
    return true;
  }
  const CString wide((program.substr(0, cut + 1) + L"Borlent.exe").c_str());
  const std::string watcher = win::WideToUtf8(wide.GetString());
  const HINSTANCE result = ShellExecuteW(owner, L"open", wide, nullptr, nullptr, SW_HIDE);
  if (reinterpret_cast<intptr_t>(result) > 32) {
    LogWatcher(log, "OK", nullptr, __LINE__);
  } else {
    Json::Value entry;
    entry["ac"] = "StartWatcher";
    entry["msg"] = "exec watcher error";
    entry["fname"] = watcher;
    entry["f"] = __FILE__;
    entry["ln"] = __LINE__;
    entry["func"] = "CRanvikClientDlg::StartWatcher";
    log(entry, 2);
  }
  return true;
}

int TerminProcessByName(const std::string& programFolder, const WatchdogLog& log) {
  DWORD processId = 0;
  const int found = FindWatchdog(programFolder, &processId);
  if (found < 0) {
    LogTerminate(log, "snapshot process err", 1, __LINE__);
    return -1;
  }
  if (found == 0) {
    LogTerminate(log, "not find process err", 2, __LINE__);
    return 2;
  }
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
  if (process == nullptr) {
    LogTerminate(log, "open process access err", 2, __LINE__);
    return -2;
  }
  TerminateProcess(process, 0);
  CloseHandle(process);
  LogTerminate(log, "OK", 2, __LINE__);
  return 0;
}

void EndWatchdogLoop(const std::string& programFolder, const WatchdogLog& log) {
  for (int i = 0; i < kEndTries; ++i) {
    if (TerminProcessByName(programFolder, log) != 0) return;
    Sleep(kEndPauseMs);
  }
}
