/*
 * Formats the layer's log lines and hands them to one process-wide hook. Log and LogFor both end
 * in Write, which loads the hook once per line, so a hook swapped meanwhile cannot turn null
 * between check and call.
 */
#include "platform/camsdk/SdkLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/camsdk/SdkSettings.h"

namespace camsdk {
namespace {

void StderrHook(int level, long long, const char* text) { std::fprintf(stderr, "camsdk[%d] %s\n", level, text); }

LogHook DefaultHook() { return std::getenv("TELVANE_CAMSDK_LOG") ? &StderrHook : nullptr; }

// The function-local static is built on first use, so logging works even during the construction
// of other statics.
std::atomic<LogHook>& Hook() {
  static std::atomic<LogHook> hook{DefaultHook()};
  return hook;
}

void Write(long long login, int level, const char* format, va_list args) {
  LogHook hook = Hook().load();
  if (!hook) return;
  // Longer lines are cut to 1023 characters and stay terminated.
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  hook(level, login, line);
}

}  // namespace

void SetLogHook(LogHook hook) { Hook().store(hook ? hook : DefaultHook()); }

void Log(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(0, level, format, args);
  va_end(args);
}

void LogFor(long long login, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(login, level, format, args);
  va_end(args);
}

}  // namespace camsdk
