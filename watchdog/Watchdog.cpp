#include "watchdog/Watchdog.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win/codepage.h"

namespace {

// The two lines the watch loop ever logs.
const char kSnapshotFailedMessage[] = "CreateToolhelp32Snapshot return invlid handle";
const char kOpenFailedMessage[] = "无法打开应用程序，请检查权限";

// The fixed names findClientProcess looks for, whatever the client name says.
const wchar_t kReleaseExeName[] = L"Telvane.exe";
const wchar_t kDebugExeName[] = L"Telvane_d.exe";

bool isNamed(const WatchdogProcessEntry& entry, const wchar_t* name) {
  return name != nullptr && entry.exeFile == name;  // whole name, case-sensitive
}

// "\" and "/" alike; the folder keeps its trailing separator.
std::wstring withBackslashes(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

std::wstring folderOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : withBackslashes(path.substr(0, cut + 1));
}

}  // namespace

bool RestartLimit::reached(DWORD nowTick) {
  if (count == 0) {
    firstRestartTick = nowTick;
    count = 1;
    return false;
  }
  if (count < kLimit) {
    ++count;
    return false;
  }
  count = kLimit + 1;
  if (nowTick - firstRestartTick < kWindowMs) return true;  // unsigned: right across the tick's wrap
  count = 0;
  return false;
}

CWatchdog::CWatchdog(IProcessApi& processes, IClock& clock, CWatchdogLog& log, std::wstring programFolder)
    : m_processes(processes), m_clock(clock), m_log(log), m_programFolder(withBackslashes(std::move(programFolder))) {
  swprintf(m_releaseName, std::size(m_releaseName), L"%ls.exe", kClientName);
  swprintf(m_debugName, std::size(m_debugName), L"%ls_d.exe", kClientName);
}

CWatchdog::~CWatchdog() { closeWatched(); }

int CWatchdog::main() {
  while (step()) {
  }
  return 0;
}

bool CWatchdog::step() {
  switch (m_state) {
    case State::Looking:
      lookForClient();
      break;
    case State::Watching:
      waitForClientEnd();
      break;
    case State::Grace:
      decideAfterClientEnd();
      break;
    case State::Restart:
      restartClient();
      break;
    case State::Ended:
      break;
  }
  return m_state != State::Ended;
}

bool CWatchdog::isClientRunning(const wchar_t* releaseName, const wchar_t* debugName) {
  std::vector<WatchdogProcessEntry> entries;
  if (!m_processes.snapshotProcesses(entries)) return false;
  for (const WatchdogProcessEntry& entry : entries) {
    if ((isNamed(entry, releaseName) || isNamed(entry, debugName)) && entry.threadCount > 0 && isOwnProgram(entry))
      return true;
  }
  return false;
}

DWORD CWatchdog::findClientProcess() {
  std::vector<WatchdogProcessEntry> entries;
  if (!m_processes.snapshotProcesses(entries)) {
    m_log.writeLog("%s", kSnapshotFailedMessage);
    return 0;
  }
  for (const WatchdogProcessEntry& entry : entries) {
    if ((isNamed(entry, kReleaseExeName) || isNamed(entry, kDebugExeName)) && entry.threadCount > 0 &&
        isOwnProgram(entry)) {
      return entry.processId;
    }
  }
  return 0;
}

// Looking: one look-up; on success the found process becomes the watched one.
void CWatchdog::lookForClient() {
  DWORD processId = findClientProcess();
  if (processId == 0) {
    m_clock.sleep(kLookupIntervalMs);
    return;
  }
  if (!watchRunningClient(processId)) {
    m_log.writeLog("%s", win::Utf8ToAnsi(kOpenFailedMessage).c_str());
    m_clock.sleep(kOpenRetryMs);
  }
}

// Opens a client found by name and takes its executable path for later restarts.
bool CWatchdog::watchRunningClient(DWORD processId) {
  HANDLE process = m_processes.openProcess(processId);
  if (process == nullptr) return false;
  m_watched = process;
  wmemset(m_restartPath, 0, kRestartPathSize);
  m_processes.processImagePath(process, m_restartPath, kRestartPathSize);
  m_restartPath[kRestartPathSize - 1] = 0;
  m_state = State::Watching;
  return true;
}

void CWatchdog::waitForClientEnd() {
  m_processes.waitForProcess(m_watched, INFINITE);
  m_state = State::Grace;
}

// Grace: another client process that keeps running for up to 5 s is watched instead of restarting.
void CWatchdog::decideAfterClientEnd() {
  for (int poll = 0; poll < kGracePolls; ++poll) {
    if (!isClientRunning(m_releaseName, m_debugName)) break;
    m_clock.sleep(kPollIntervalMs);
  }
  if (isClientRunning(m_releaseName, m_debugName)) {
    // The ended process's id may already belong to another process: watch the running client by its own id.
    closeWatched();
    DWORD processId = findClientProcess();
    if (processId == 0 || !watchRunningClient(processId)) m_state = State::Looking;
    return;
  }
  m_state = m_restartLimit.reached(m_clock.tickCount()) ? State::Ended : State::Restart;
}


void CWatchdog::restartClient() {
  closeWatched();
  m_watched = startClient();
  confirmRestart();
  m_state = m_watched != nullptr ? State::Watching : State::Looking;
}

// Starts the client from the restart path with the command line "\"<path>\" autologin".
HANDLE CWatchdog::startClient() {
  std::wstring commandLine = std::wstring(L"\"") + m_restartPath + L"\" " + kAutoLoginArgument;
  return m_processes.createProcess(m_restartPath, commandLine.data());
}

// Waits up to 10 s for the started client to show, then up to 6 s to find it; finding it clears the count.
void CWatchdog::confirmRestart() {
  for (int poll = 0; poll < kShowPolls; ++poll) {
    if (isClientRunning(m_releaseName, m_debugName)) break;
    m_clock.sleep(kPollIntervalMs);
  }
  for (int poll = 0; poll < kConfirmPolls; ++poll) {
    if (findClientProcess() != 0) {
      m_restartLimit.confirmed();
      break;
    }
    m_clock.sleep(kPollIntervalMs);
  }
}

bool CWatchdog::isOwnProgram(const WatchdogProcessEntry& entry) const {
  return entry.ownUser && !m_programFolder.empty() && folderOf(entry.exePath) == m_programFolder;
}

void CWatchdog::closeWatched() {
  if (m_watched == nullptr) return;
  m_processes.closeHandle(m_watched);
  m_watched = nullptr;
}
