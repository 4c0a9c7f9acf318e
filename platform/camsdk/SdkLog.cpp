#include "platform/camsdk/SdkLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/camsdk/SdkSettings.h"

namespace camsdk {
namespace {

void StderrHook(int level, const char* text) { std::fprintf(stderr, "camsdk[%d] %s\n", level, text); }

LogHook DefaultHook() { return std::getenv("TELVANE_CAMSDK_LOG") ? &StderrHook : nullptr; }

std::atomic<LogHook>& Hook() {
  static std::atomic<LogHook> hook{DefaultHook()};
  return hook;
}

}  // namespace

void SetLogHook(LogHook hook) { Hook().store(hook ? hook : DefaultHook()); }

void Log(int level, const char* format, ...) {
  LogHook hook = Hook().load();
  if (!hook) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  hook(level, line);
}

}  // namespace camsdk
