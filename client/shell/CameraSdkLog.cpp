/*
 * Passes the camera layer's log lines to the event log under a budget per source. The hook asks
 * one process-wide limiter for admission; a refused line is only counted, and the count travels
 * with that source's next admitted line. The limiter keeps one window per source in a bounded map,
 * and sources beyond the bound share a single entry.
 */
#include "client/shell/CameraSdkLog.h"

#include <json/json.h>

#include <string>

#include "core/WriteLog.h"
#include "platform/camsdk/SdkSettings.h"
#include "platform/win/codepage.h"
#include "platform/win/time.h"

namespace {

constexpr uint64_t kMinuteMs = 60000;
// Logins and real plays counted at once; the oldest windows give way beyond it.
constexpr size_t kMaxSources = 4096;
// The key of the lines of sources beyond kMaxSources while every window is still running.
constexpr long long kOverflowSource = -1;

CSdkLogLimiter& RouteLimiter() {
  static CSdkLogLimiter limiter(kSdkLogLinesPerMinute, kMinuteMs, kMaxSources);
  return limiter;
}

}  // namespace

CSdkLogLimiter::CSdkLogLimiter(int linesPerWindow, uint64_t windowMs, size_t maxSources)
    : m_nLinesPerWindow(linesPerWindow), m_nWindowMs(windowMs), m_nMaxSources(maxSources) {}

bool CSdkLogLimiter::Admit(long long source, uint64_t nowMs, int64_t* skipped) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_windows.size() >= m_nMaxSources && m_windows.find(source) == m_windows.end()) {
    // Windows that ended with nothing left to report make room.
    std::erase_if(m_windows, [&](const auto& entry) {
      return nowMs - entry.second.startMs >= m_nWindowMs && entry.second.skipped == 0;
    });
    if (m_windows.size() >= m_nMaxSources) source = kOverflowSource;
  }
  // The shared overflow entry comes on top of the limit, so the map can hold one entry more than
  // m_nMaxSources.
  const auto [it, added] = m_windows.try_emplace(source);
  Window& window = it->second;
  if (added || nowMs - window.startMs >= m_nWindowMs) {
    window.startMs = nowMs;
    // The skipped count survives the new window: with a budget of 30, a 31st line is refused, and
    // the next window's first line reports 1.
    window.written = 0;
  }
  if (window.written >= m_nLinesPerWindow) {
    ++window.skipped;
    return false;
  }
  ++window.written;
  *skipped = window.skipped;
  window.skipped = 0;
  return true;
}

void WriteCameraSdkLine(int level, long long login, const char* text) {
  int64_t skipped = 0;
  if (!RouteLimiter().Admit(login, GetTickCount64(), &skipped)) return;
  Json::Value entry;
  entry["ac"] = "camsdk";
  entry["msg"] = win::ValidUtf8(text != nullptr ? text : "");
  if (login != 0) entry["login"] = static_cast<Json::Int64>(login);
  if (skipped > 0) entry["skipped"] = static_cast<Json::Int64>(skipped);
  entry["func"] = "camsdk";
  g_WriteLog.Write(entry, level == 1 ? 1 : 2);
}

void RouteCameraSdkLog() { camsdk::SetLogHook(&WriteCameraSdkLine); }

void UnrouteCameraSdkLog() { camsdk::SetLogHook(nullptr); }
