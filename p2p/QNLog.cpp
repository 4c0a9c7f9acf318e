/*
 * Filters log lines by a global level and mask, stamps those that pass with the local time and
 * hands them to the debugger; timing helpers sit beside it. Both limits are atomics, so one thread
 * may change them while others log. QN_LOG tests logEnabled before it evaluates a line's
 * arguments, and logMessage tests again for direct calls.
 */
#include "p2p/QNLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/win/debug.h"
#include "platform/win/mmtimer.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"

namespace quillon {
namespace {
// Before the first getQuillon the log is at level 4, mask 8: nothing in use reaches that level.
std::atomic<int> g_logLevel{4};
std::atomic<int> g_logMask{8};
}  // namespace

void setGlobalLogLevel(int level) { g_logLevel = level; }
void setGlobalLogMask(int mask) { g_logMask = mask; }
int globalLogLevel() { return g_logLevel; }
int globalLogMask() { return g_logMask; }

// With level 4 and mask 8, a level 3 line fails, while level 4 with mask 24 passes because 24 & 8
// is 8.
bool logEnabled(int level, int mask) { return level >= g_logLevel && (mask & g_logMask) != 0; }

void logMessage(int level, int mask, const char* format, ...) {
  if (!logEnabled(level, mask) || !format) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);

  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[64];  // room for any WORD values, so the format is never cut
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  // Fits the longest case: 63 stamp characters, a space, 511 of text, the newline and the zero
  // byte make 577 of 578.
  char line[sizeof stamp + sizeof text + 2];
  std::snprintf(line, sizeof line, "%s %s\n", stamp, text);
  OutputDebugStringA(line);
}

// Takes the text between the first '(' and the last space before it: "int a::B::c(int)" gives
// "a::B::c".
const char* qualifiedFunctionName(const char* prettyFunction, char* buffer, int bufferSize) {
  if (!prettyFunction || !buffer || bufferSize <= 0) return "";
  const char* open = std::strchr(prettyFunction, '(');
  const char* end = open ? open : prettyFunction + std::strlen(prettyFunction);
  const char* begin = end;
  while (begin > prettyFunction && begin[-1] != ' ') --begin;
  int length = static_cast<int>(end - begin);
  if (length >= bufferSize) length = bufferSize - 1;
  std::memcpy(buffer, begin, static_cast<size_t>(length));
  buffer[length] = '\0';
  return buffer;
}

void sleepMs(uint32_t milliseconds) {
  // Must be paired with a timeEndPeriod of the same value, or the raised resolution outlasts the
  // sleep.
  timeBeginPeriod(1);
  Sleep(milliseconds);
  timeEndPeriod(1);
}

// Wraps to 0 after about 49.7 days, so measure spans by unsigned subtraction.
uint32_t tickCountMs() { return GetTickCount(); }

}  // namespace quillon
