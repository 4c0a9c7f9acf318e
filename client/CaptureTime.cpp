/*
 * Decides whether a record keeps the time its camera reported or takes the receive time instead.
 * The text is parsed to seconds, compared with the receive time and, unless it is kept,
 * overwritten in the caller's string in the same local form. The CString overload converts to
 * UTF-8 and leaves the decision to the std::string one.
 */
#include "client/CaptureTime.h"

#include <cstdio>
#include <ctime>

#include "core/TextConvert.h"
#include "platform/win/time.h"

namespace {

// Seconds since 1970 of a local "YYYY-MM-DD HH:MM:SS"; -1 when the text is not such a time.
int64_t ParseLocalTime(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
  // The closing %c raises the count to 7 when anything follows the seconds, so only a text that
  // ends there gives 6.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &tail) !=
      6)
    return -1;
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return -1;
  const std::time_t when = CTime(year, month, day, hour, minute, second, -1).GetTime();
  return when == static_cast<std::time_t>(-1) ? -1 : static_cast<int64_t>(when);
}

std::string LocalTimeText(int64_t when) {
  const std::time_t t = static_cast<std::time_t>(when);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

CaptureTimeCheck CheckCaptureTime(std::string& time, int64_t receivedAt) {
  if (receivedAt <= 0) return CaptureTimeCheck::kKept;
  const int64_t camera = ParseLocalTime(time);
  CaptureTimeCheck verdict = CaptureTimeCheck::kKept;
  // Both limits are inclusive: with receivedAt 1,700,000,000, times from 1,699,913,600 to
  // 1,700,086,400 are kept.
  if (camera < 0)
    verdict = CaptureTimeCheck::kMissing;
  else if (camera > receivedAt + kMaxCameraClockSkewSec || camera < receivedAt - kMaxCameraClockSkewSec)
    verdict = CaptureTimeCheck::kFarOff;
  if (verdict != CaptureTimeCheck::kKept) time = LocalTimeText(receivedAt);
  return verdict;
}

CaptureTimeCheck CheckCaptureTime(CString& time, int64_t receivedAt) {
  std::string text = CStringToUtf8(time);
  const CaptureTimeCheck verdict = CheckCaptureTime(text, receivedAt);
  // Written back only after a replacement, so a kept text stays exactly as the caller passed it.
  if (verdict != CaptureTimeCheck::kKept) time = Utf8ToCString(text.c_str());
  return verdict;
}

int64_t ReceiveTimeNow() { return static_cast<int64_t>(std::time(nullptr)); }
