// The camera layer's log in the program's log: every line the layer writes (a dropped reply, a refused text, a
// lost connection) becomes an event-log entry {"ac": "camsdk", "msg": line, "login": handle}, so an operator can
// see why a camera keeps dropping. Each login (or real play) has a budget of lines per minute, so a camera that
// trickles hostile messages cannot fill the disk; the lines it skipped are counted in its next entry ("skipped").
//
// Locking: the hook runs on the layer's threads; the limiter has its own lock, held only to count.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

class CSdkLogLimiter {
 public:
  CSdkLogLimiter(int linesPerWindow, uint64_t windowMs, size_t maxSources);

  // True when a line of this source may be written now; *skipped then holds the lines of the source refused
  // since its last written one.
  bool Admit(long long source, uint64_t nowMs, int64_t* skipped);

 private:
  struct Window {
    uint64_t startMs = 0;
    int written = 0;
    int64_t skipped = 0;
  };

  const int m_nLinesPerWindow;
  const uint64_t m_nWindowMs;
  const size_t m_nMaxSources;
  std::mutex m_lock;
  std::unordered_map<long long, Window> m_windows;  // guarded by m_lock
};

// Budget of the program's route: lines per login and minute.
constexpr int kSdkLogLinesPerMinute = 30;

// Sets the layer's log hook to the program's route (start-up) or back to the layer's default (after release).
void RouteCameraSdkLog();
void UnrouteCameraSdkLog();

// The route's hook: writes the line to the program's event log unless the login's budget is spent.
void WriteCameraSdkLine(int level, long long login, const char* text);
