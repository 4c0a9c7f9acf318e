/*
 * Finds, starts and ends the watchdog process that belongs to this program's folder and user.
 * Starting and ending both rest on one search through a process snapshot, so they agree on which
 * process counts. The start compares against a folder it derives from the program path with links
 * resolved, while the ending functions take a folder already in that form. No state is kept
 * between calls: each call searches afresh and reports its outcome through the log function it is
 * given.
 */
#include "client/shell/WatchdogControl.h"

#include <limits.h>
#include <stdlib.h>

#include <cwchar>

#include "core/PathUtil.h"
#include "platform/win/codepage.h"
#include "platform/win/handle.h"
#include "platform/win/path.h"
#include "platform/win/process.h"
#include "platform/win/shell.h"
#include "platform/win/thread.h"

namespace {

constexpr const wchar_t* kWatchdogExe = L"Borlent.exe";
// Together with the pause below this bounds EndWatchdogLoop to about 20 x 100 ms = 2 seconds of
// waiting.
constexpr int kEndTries = 20;
constexpr DWORD kEndPauseMs = 100;

// The line comes from the caller, because __LINE__ in here would give the same number for every
// entry.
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

// 1 when a process of this user runs the executable "Borlent" of the program folder (its snapshot name exactly
// "Borlent.exe"); 0 when none; -1 when the snapshot failed. *processId receives the first match. A process of
// another folder or another user is never taken for this program's watchdog, whatever it is called.
int FindWatchdog(const std::string& programFolder, DWORD* processId) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W entry{};
  // The snapshot functions require the structure's size to be set before the first call.
  entry.dwSize = sizeof(entry);
  const DWORD user = win::CurrentUserId();
  const std::string own = programFolder + "Borlent";
  int found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (std::wcscmp(entry.szExeFile, kWatchdogExe) != 0 || entry.th32OwnerId != user) continue;
    // A process whose path is not known cannot be tied to the folder and is passed over.
    if (entry.szExePath[0] == L'\0' || win::ToNativePath(entry.szExePath) != own) continue;
    *processId = entry.th32ProcessID;
    found = 1;
    break;
  }
  CloseHandle(snapshot);
  return found;
}

// The native folder of a program path (up to its last separator), symbolic links resolved, ending in "/"; empty
// without a separator.
std::string NativeFolderOf(const std::string& programPath) {
  const size_t cut = programPath.find_last_of("\\/");
  if (cut == std::string::npos) return std::string();
  std::string folder = win::ToNativePath(programPath.substr(0, cut + 1));
  // realpath returns memory from malloc, hence the free. When it fails, for instance because the
  // folder does not exist, the unresolved path stays.
  if (char* real = realpath(folder.c_str(), nullptr)) {
    folder = real;
    free(real);
  }
  // realpath drops the final separator: "/opt/app/" comes back as "/opt/app". It is added again
  // because FindWatchdog appends the file name directly.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

bool StartWatcher(const CString& markerFolder, const CString& programPath, HWND owner, const WatchdogLog& log) {
  DWORD processId = 0;
  const std::string folder = NativeFolderOf(win::WideToUtf8(programPath.GetString()));
  if (!folder.empty() && FindWatchdog(folder, &processId) == 1) {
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
  // ShellExecuteW reports success by a value above 32; smaller values are error codes.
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
  // processId is set only when the result is 1, so both other results return before it is used.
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
    // A 0 leads to another round, since a second watchdog may run or the ended one may still be
    // listed. With one watchdog the usual course is 0, a pause of 100 ms, then 2 and the return.
    // Errors (-1, -2) stop the loop as well.
    if (TerminProcessByName(programFolder, log) != 0) return;
    Sleep(kEndPauseMs);
  }
}
