/*
 * Keeps a single locale value, the digit for the first day of the week, in a variable shared by
 * all threads under g_lock. It is filled on the first read, or earlier by a set, in which case the
 * environment is not consulted.
 */
#include "platform/win/locale.h"

#include <cstdlib>
#include <mutex>

#include "platform/win/error.h"

namespace {

std::mutex g_lock;
wchar_t g_firstDay = 0;  // 0 until first read

// Call with g_lock held. Settings such as "7" or "10" count as invalid and give "0". The stored
// character is a digit, never 0, so 0 can mark "not read yet".
wchar_t FirstDayLocked() {
  if (g_firstDay == 0) {
    const char* setting = std::getenv("TELVANE_FIRST_DAY_OF_WEEK");
    const bool valid = setting && setting[0] >= '0' && setting[0] <= '6' && setting[1] == 0;
    g_firstDay = valid ? static_cast<wchar_t>(setting[0]) : L'0';
  }
  return g_firstDay;
}

}  // namespace

int GetLocaleInfo(LCID, LCTYPE type, LPWSTR buffer, int size) {
  if (type != LOCALE_IFIRSTDAYOFWEEK) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (size == 0) return 2;
  if (buffer == nullptr || size < 2) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  buffer[0] = FirstDayLocked();
  buffer[1] = 0;
  return 2;
}

BOOL SetLocaleInfo(LCID, LCTYPE type, LPCWSTR value) {
  // value[1] is read only after value[0] proved to be a digit, so an empty text is refused without
  // reading past its end.
  if (type != LOCALE_IFIRSTDAYOFWEEK || value == nullptr || value[0] < L'0' || value[0] > L'6' || value[1] != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  g_firstDay = value[0];
  return TRUE;
}
