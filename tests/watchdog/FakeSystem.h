// A scripted process table and clock for driving the watch loop: processes start and end at given times,
// sleeping moves the clock, and every open, launch and sleep is recorded.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "watchdog/SystemApi.h"

class FakeSystem : public IProcessApi, public IClock {
 public:
  static constexpr DWORD kNever = 0xFFFFFFFFu;

  struct Process {
    std::wstring exeFile;
    std::wstring path;
    DWORD startsAt = 0;
    DWORD endsAt = kNever;
    DWORD threads = 1;
    int snapshotsLeft = -1;  // >= 0: ends after showing in that many more snapshots
    bool ownUser = true;     // runs as the watchdog's user
    bool pathReadable = true;  // the snapshot shows its path (another user's process hides it)
  };
  struct Launch {
    std::wstring application;
    std::wstring commandLine;
  };

  DWORD now = 0;        // milliseconds since the script began
  DWORD tickBase = 0;   // tick count at now == 0
  bool snapshotFails = false;
  bool imagePathFails = false;
  std::vector<DWORD> unopenable;

  std::vector<DWORD> opened;          // process ids, in the order they were opened
  std::vector<Launch> launches;
  std::vector<DWORD> sleeps;
  bool waitedForever = false;         // a wait without time-out on a process that never ends
  // Describes the process a launch starts (path and name are filled in); nullopt makes the launch fail.
  std::function<std::optional<Process>(const Launch&)> onLaunch = [](const Launch&) { return Process{}; };

  // A process id may come back for a later process once the earlier one has ended.
  DWORD addProcess(DWORD processId, Process process) {
    m_table.push_back({processId, std::move(process)});
    return processId;
  }
  void endProcess(DWORD processId) { m_table[runningEntry(processId)].second.endsAt = now; }
  DWORD processIdOf(HANDLE handle) const { return m_handles.count(handle) ? m_table[m_handles.at(handle)].first : 0; }
  size_t openHandles() const { return m_handles.size(); }

  // IProcessApi
  bool snapshotProcesses(std::vector<WatchdogProcessEntry>& entries) override {
    if (snapshotFails) return false;
    for (auto& [processId, process] : m_table) {
      if (!isRunning(process)) continue;
      entries.push_back(
          {processId, process.threads, process.exeFile, process.pathReadable ? process.path : L"", process.ownUser});
      if (process.snapshotsLeft > 0 && --process.snapshotsLeft == 0) process.endsAt = now;
    }
    return true;
  }
  HANDLE openProcess(DWORD processId) override {
    size_t entry = runningEntry(processId);
    if (entry == m_table.size()) return nullptr;
    if (std::find(unopenable.begin(), unopenable.end(), processId) != unopenable.end()) return nullptr;
    opened.push_back(processId);
    return newHandle(entry);
  }
  DWORD waitForProcess(HANDLE handle, DWORD timeoutMs) override {
    Process& process = m_table[m_handles.at(handle)].second;
    if (process.endsAt == kNever && process.snapshotsLeft < 0) {
      if (timeoutMs == INFINITE) waitedForever = true;
      return WAIT_FAILED;
    }
    if (process.endsAt == kNever) process.endsAt = now;
    now = std::max(now, process.endsAt);
    return WAIT_OBJECT_0;
  }
  DWORD processImagePath(HANDLE handle, LPWSTR path, DWORD size) override {
    if (imagePathFails) return 0;
    std::wstring full = m_table[m_handles.at(handle)].second.path.substr(0, size - 1);
    std::copy(full.begin(), full.end(), path);
    path[full.size()] = 0;
    return static_cast<DWORD>(full.size());
  }
  HANDLE createProcess(LPCWSTR application, LPWSTR commandLine) override {
    Launch launch{application, commandLine};
    launches.push_back(launch);
    std::optional<Process> started = onLaunch(launch);
    if (launch.application.empty() || !started) return nullptr;
    started->path = launch.application;
    started->exeFile = launch.application.substr(launch.application.find_last_of(L"/\\") + 1);
    started->startsAt = std::max(started->startsAt, now);
    addProcess(m_nextProcessId++, *started);
    return newHandle(m_table.size() - 1);
  }
  void closeHandle(HANDLE handle) override { m_handles.erase(handle); }

  // IClock
  DWORD tickCount() override { return tickBase + now; }
  SYSTEMTIME localTime() override {
    // 2024-03-05 07:08:09.010 plus the script's time (tests stay within the day).
    DWORD ms = 25689010 + now;
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 5;
    t.wHour = static_cast<WORD>(ms / 3600000);
    t.wMinute = static_cast<WORD>(ms / 60000 % 60);
    t.wSecond = static_cast<WORD>(ms / 1000 % 60);
    t.wMilliseconds = static_cast<WORD>(ms % 1000);
    return t;
  }
  void sleep(DWORD ms) override {
    sleeps.push_back(ms);
    now += ms;
  }

 private:
  bool isRunning(const Process& process) const { return process.startsAt <= now && now < process.endsAt; }
  size_t runningEntry(DWORD processId) const {
    for (size_t i = 0; i < m_table.size(); ++i) {
      if (m_table[i].first == processId && isRunning(m_table[i].second)) return i;
    }
    return m_table.size();
  }
  HANDLE newHandle(size_t entry) {
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(m_nextHandle++) * 4);
    m_handles[handle] = entry;
    return handle;
  }

  std::vector<std::pair<DWORD, Process>> m_table;  // in snapshot order
  std::map<HANDLE, size_t> m_handles;              // handle -> table entry
  DWORD m_nextProcessId = 1000;
  int m_nextHandle = 1;
};
