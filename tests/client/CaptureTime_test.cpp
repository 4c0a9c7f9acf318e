// The time a capture or alarm is stored with: a camera time within a day of the receive time is kept as sent; one
// that is missing, no time, or far off (a clock that says 2099, a flat clock battery) becomes the receive time.
#include "client/CaptureTime.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}

TEST(CaptureTimeTest, FarOffAndMissingTimesBecomeTheReceiveTime) {
  const int64_t received = LocalSeconds(2026, 12, 18, 9, 30, 15);
  const std::string now = "2026-12-18 09:30:15";
  struct Case {
    const char* name;
    std::string time;
    CaptureTimeCheck verdict;
    std::string stored;
  } cases[] = {
      {"as received", "2026-12-18 09:30:14", CaptureTimeCheck::kKept, "2026-12-18 09:30:14"},
      {"a camera eight hours behind", "2026-12-18 01:30:15", CaptureTimeCheck::kKept, "2026-12-18 01:30:15"},
      {"a day ahead, just", "2026-12-19 09:30:15", CaptureTimeCheck::kKept, "2026-12-19 09:30:15"},
      {"a day and a second ahead", "2026-12-19 09:30:16", CaptureTimeCheck::kFarOff, now},
      {"a clock that says 2099", "2099-01-01 00:00:00", CaptureTimeCheck::kFarOff, now},
      {"a flat clock battery", "2000-01-01 00:00:07", CaptureTimeCheck::kFarOff, now},
      {"empty", "", CaptureTimeCheck::kMissing, now},
      {"no date", "09:30:15", CaptureTimeCheck::kMissing, now},
      {"month 13", "2026-13-18 09:30:15", CaptureTimeCheck::kMissing, now},
      {"text after the time", "2026-12-18 09:30:15'; --", CaptureTimeCheck::kMissing, now},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string time = c.time;
    EXPECT_EQ(CheckCaptureTime(time, received), c.verdict);
    EXPECT_EQ(time, c.stored);
    CString wide(c.time.c_str());
    EXPECT_EQ(CheckCaptureTime(wide, received), c.verdict);
    EXPECT_EQ(wide, CString(c.stored.c_str()));
  }
  std::string unknown = "2099-01-01 00:00:00";
  EXPECT_EQ(CheckCaptureTime(unknown, 0), CaptureTimeCheck::kKept) << "no receive time: nothing to compare with";
}

}  // namespace
