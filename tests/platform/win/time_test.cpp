// Time: SYSTEMTIME/FILETIME conversions, zones (fixed POSIX zones set per test), tick counters, and the
// COleDateTime/CTime date arithmetic, parsing and formatting.
#include "platform/win/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/error.h"

namespace {

// Every test runs in a known zone: China's (UTC+8, no daylight time) unless it picks another.
class TimeTest : public testing::Test {
 protected:
  // In POSIX notation the number counts hours west of Greenwich, so "CST-8" lies eight hours east,
  // at UTC+8.
  void SetUp() override { UseZone("CST-8"); }
  // The zone lives in the process environment, so a test that switched to New York would otherwise
  // leave it set for whatever runs next.
  void TearDown() override { UseZone("CST-8"); }
  static void UseZone(const char* tz) {
    // The 1 overwrites a value that is already there. tzset then makes the C library read the
    // variable again; without it the old zone could stay in force.
    setenv("TZ", tz, 1);
    tzset();
  }
  // Mm.w.d means month, week and weekday with 0 for Sunday. No clock time is given for the
  // changes, so the POSIX default of 02:00 applies, which NewYorkZone spells out as hour 2.
  static constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
};

// Fields are stored unchecked, so the tests can also build impossible dates and the year-0 entries
// of a daylight rule. wDayOfWeek stays 0, and a caller that compares weekdays has to set it.
SYSTEMTIME St(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  st.wMilliseconds = static_cast<WORD>(ms);
  return st;
}

// The high half is widened before the shift, because shifting a 32-bit DWORD by 32 is undefined.
// The result counts units of 100 ns since 1601-01-01.
unsigned long long Value(const FILETIME& ft) {
  return (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The reverse of Value: the first cast keeps just the low 32 bits, and the low half comes first in
// FILETIME.
FILETIME Ft(unsigned long long v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

// Gives a comparable and printable form of all eight fields. The weekday is part of it, so two
// equal times with different wDayOfWeek values do not match.
std::string Text(const SYSTEMTIME& st) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d w%d", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek);
  return buf;
}

// FILETIME units in one second: 10,000,000 steps of 100 ns.
constexpr unsigned long long kSecond = 10000000ULL;

TEST_F(TimeTest, SystemTimeAndFileTimeConvertBothWays) {
  struct Case {
    SYSTEMTIME st;
    unsigned long long fileTime;
    int dayOfWeek;
  };
  // The first row is the zero point of FILETIME. The second is 134774 days later: 134774 * 86400 *
  // 10000000 = 116444736000000000. The third ends in 7890000, which is its 789 ms, and checks that
  // a leap day and a fraction both survive.
  const std::vector<Case> cases = {
      {St(1601, 1, 1), 0, 1},
      {St(1970, 1, 1), 116444736000000000ULL, 4},
      {St(2024, 2, 29, 12, 34, 56, 789), 133536836967890000ULL, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.st));
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(Value(ft), c.fileTime);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    // The inputs carry weekday 0, which the conversion must accept without comparing it with the
    // date. On the way back the weekday is computed from the date, so it has to be filled in
    // before the texts can match.
    SYSTEMTIME expected = c.st;
    expected.wDayOfWeek = static_cast<WORD>(c.dayOfWeek);
    EXPECT_EQ(Text(back), Text(expected));
  }
}

TEST_F(TimeTest, InvalidSystemTimesAreRefused) {
  // Each entry puts one part out of range: a month above 12 or equal to 0, a day its month does
  // not have, a year before 1601, hour 24, minute 60 or millisecond 1000. None may be carried over
  // into the next larger part.
  const std::vector<SYSTEMTIME> cases = {St(2024, 13, 1), St(2023, 2, 29), St(2024, 4, 31), St(1600, 12, 31),
                                         St(2024, 1, 1, 24), St(2024, 1, 1, 0, 60), St(2024, 1, 1, 0, 0, 0, 1000),
                                         St(2024, 0, 1)};
  for (const SYSTEMTIME& st : cases) {
    FILETIME ft{};
    // Clears the code left by the previous round, so that the check below sees what this call set.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << Text(st);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The smallest value with the top bit set, which would be negative as a signed 64-bit number.
  // Such file times are refused.
  const FILETIME tooLarge = Ft(0x8000000000000000ULL);
  SYSTEMTIME st{};
  EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));
}

TEST_F(TimeTest, LocalFileTimesFollowTheZoneAtThatInstant) {
  FILETIME utc{}, local{}, back{};
  // The 250 ms show that shifting by the zone leaves the fraction of a second alone.
  const SYSTEMTIME noon = St(2024, 5, 6, 4, 0, 0, 250);
  SystemTimeToFileTime(&noon, &utc);
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  EXPECT_EQ(Value(local) - Value(utc), 8 * 3600 * kSecond);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(Value(back), Value(utc));

  UseZone(kNewYork);
  // Winter and summer dates are converted in one run, so the offset has to come from the date
  // converted and not from the day on which the test runs.
  for (const auto& [st, hours] : std::vector<std::pair<SYSTEMTIME, long long>>{{St(2024, 1, 15, 12), -5},
                                                                                 {St(2024, 7, 1, 12), -4}}) {
    SystemTimeToFileTime(&st, &utc);
    FileTimeToLocalFileTime(&utc, &local);
    // West of Greenwich local is smaller than UTC, so the unsigned difference wraps; the cast
    // turns it back into a negative number. kSecond is cast too, since otherwise the product on
    // the right would be unsigned.
    EXPECT_EQ(static_cast<long long>(Value(local) - Value(utc)), hours * 3600 * static_cast<long long>(kSecond));
    // The way back must find the offset from the local time alone. Both dates lie far from a clock
    // change, where a local time could be skipped or occur twice.
    LocalFileTimeToFileTime(&local, &back);
    EXPECT_EQ(Value(back), Value(utc));
  }
}

// The daylight rule of New York as Windows describes it: second Sunday of March to first Sunday of November.
TIME_ZONE_INFORMATION NewYorkZone() {
  TIME_ZONE_INFORMATION z{};
  // Biases are minutes to add to local time to get UTC, so west is positive: 300 is UTC-5.
  z.Bias = 300;
  // Added to Bias while daylight time holds: 300 - 60 = 240, which is UTC-4.
  z.DaylightBias = -60;
  // Year 0 marks a rule that recurs yearly. wDay is then the occurrence of the weekday in the
  // month, not a date: month 3, second Sunday, 02:00.
  z.DaylightDate = St(0, 3, 2, 2);
  z.DaylightDate.wDayOfWeek = 0;
  // First Sunday of November at 02:00, read on the clock in force before the change, which is
  // daylight time.
  z.StandardDate = St(0, 11, 1, 2);
  z.StandardDate.wDayOfWeek = 0;
  return z;
}

TEST_F(TimeTest, SystemTimeToTzSpecificLocalTimeAppliesBiasAndDaylightRule) {
  SYSTEMTIME local{};
  // The camera time page's example: 04:00 UTC on 6 May 2024 is noon in UTC+8.
  const SYSTEMTIME utc = St(2024, 5, 6, 4);
  // A null zone stands for the process's current one, here UTC+8.
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
  // St leaves the weekday at 0, so the expected value gets its Monday by hand.
  EXPECT_EQ(Text(local), Text([] { SYSTEMTIME s = St(2024, 5, 6, 12); s.wDayOfWeek = 1; return s; }()));
  TIME_ZONE_INFORMATION beijing{};
  // The transition dates stay zero, and month 0 means no daylight time, so only the bias counts:
  // 04:00 plus 480 minutes is 12:00.
  beijing.Bias = -480;
  SystemTimeToTzSpecificLocalTime(&beijing, &utc, &local);
  EXPECT_EQ(local.wHour, 12);

  const TIME_ZONE_INFORMATION ny = NewYorkZone();
  struct Case {
    SYSTEMTIME utc;
    SYSTEMTIME local;
  };
  // The March rows are one second apart in UTC: 06:59:59 less 300 minutes is 01:59:59, and 07:00
  // less 240 is 03:00. In November 05:59:59 less 240 minutes gives 01:59:59, and 06:00 less 300
  // gives 01:00.
  const std::vector<Case> cases = {
      {St(2024, 1, 15, 12), St(2024, 1, 15, 7)},
      {St(2024, 7, 1, 12), St(2024, 7, 1, 8)},
      {St(2024, 3, 10, 6, 59, 59), St(2024, 3, 10, 1, 59, 59)},  // last second of standard time
      {St(2024, 3, 10, 7), St(2024, 3, 10, 3)},                  // clocks jump to 03:00
      {St(2024, 11, 3, 5, 59, 59), St(2024, 11, 3, 1, 59, 59)},  // last second of daylight time
      {St(2024, 11, 3, 6), St(2024, 11, 3, 1)},                  // 01:00 again, standard
      {St(2025, 1, 1, 2), St(2024, 12, 31, 21)},                 // across the year
  };
  // Needed for the null-zone calls in the loop; the calls that pass ny carry their own rule.
  UseZone(kNewYork);
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.utc));
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&ny, &c.utc, &local));
    // The expected times come from St with weekday 0, so the computed weekday is cleared before
    // comparing.
    local.wDayOfWeek = 0;
    EXPECT_EQ(Text(local), Text(c.local));
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &local));  // the C library agrees
    local.wDayOfWeek = 0;
    EXPECT_EQ(Text(local), Text(c.local));
  }
  // An impossible date is refused here as well, not moved on to 1 March.
  const SYSTEMTIME bad = St(2024, 2, 30);
  EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &bad, &local));
}

TEST_F(TimeTest, GetTimeZoneInformationDescribesTheZone) {
  TIME_ZONE_INFORMATION z{};
  // UNKNOWN is the answer for a zone that has no daylight time, not a failure.
  EXPECT_EQ(GetTimeZoneInformation(&z), TIME_ZONE_ID_UNKNOWN);
  EXPECT_EQ(z.Bias, -480);
  // Month 0 says that the zone has no transition dates.
  EXPECT_EQ(z.StandardDate.wMonth, 0);
  EXPECT_EQ(std::wstring(z.StandardName), L"CST");

  UseZone(kNewYork);
  const DWORD id = GetTimeZoneInformation(&z);
  // Which of the two comes back depends on the date of the test run, so both are accepted.
  EXPECT_TRUE(id == TIME_ZONE_ID_STANDARD || id == TIME_ZONE_ID_DAYLIGHT);
  EXPECT_EQ(z.Bias, 300);
  EXPECT_EQ(z.DaylightBias, -60);
  EXPECT_EQ(z.DaylightDate.wMonth, 3);
  // The second Sunday, not the second day of the month.
  EXPECT_EQ(z.DaylightDate.wDay, 2);
  EXPECT_EQ(z.DaylightDate.wDayOfWeek, 0);
  EXPECT_EQ(z.DaylightDate.wHour, 2);
  EXPECT_EQ(z.StandardDate.wMonth, 11);
  EXPECT_EQ(z.StandardDate.wDay, 1);
  EXPECT_EQ(z.StandardDate.wHour, 2);
  // The description converts like the zone itself.
  SYSTEMTIME now{}, a{}, b{};
  GetSystemTime(&now);
  for (int month = 1; month <= 12; ++month) {
    // By the 15th the second Sunday of March (8th to 14th) and the first Sunday of November (1st
    // to 7th) are past, so no sample falls on a change. The current year is used for both
    // conversions.
    const SYSTEMTIME utc = St(now.wYear, month, 15, 12);
    SystemTimeToTzSpecificLocalTime(&z, &utc, &a);
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &b);
    EXPECT_EQ(Text(a), Text(b));
  }
}

TEST_F(TimeTest, LocalAndSystemClocksDifferByTheZone) {
  SYSTEMTIME local{}, utc{};
  GetSystemTime(&utc);
  GetLocalTime(&local);
  FILETIME l{}, u{};
  SystemTimeToFileTime(&local, &l);
  SystemTimeToFileTime(&utc, &u);
  const long long diff = static_cast<long long>(Value(l) - Value(u));
  // The two clocks are read one after the other, so the difference is 28800 seconds plus the time
  // between the calls; two seconds are allowed for that.
  EXPECT_NEAR(static_cast<double>(diff) / kSecond, 8 * 3600.0, 2.0);
}

TEST_F(TimeTest, TickCountersAreMonotonic) {
  const ULONGLONG t64 = GetTickCount64();
  const DWORD t32 = GetTickCount();
  // The 32-bit counter wraps after about 49.7 days. Unsigned subtraction of the low halves still
  // gives the small distance then, while a counter that ran behind would show up as a huge number.
  EXPECT_LE(t32 - static_cast<DWORD>(t64), 1000u);
  LARGE_INTEGER f{}, c1{}, c2{};
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  // One count is one nanosecond.
  EXPECT_EQ(f.QuadPart, 1000000000LL);
  QueryPerformanceCounter(&c1);
  QueryPerformanceCounter(&c2);
  // Equal values are allowed, since two reads may fall on the same count.
  EXPECT_LE(c1.QuadPart, c2.QuadPart);
  EXPECT_LE(GetTickCount64() - t64, 60000u);
  // timeGetTime has to share its starting point with GetTickCount, or this difference would be
  // arbitrary.
  EXPECT_LE(timeGetTime() - t32, 60000u);
}

// ---- COleDateTime ----

std::string Parts(const COleDateTime& d) {
  char buf[64];
  // Leaves out the weekday and anything finer than a second, so dates compare by what their
  // getters return and not by the exact double behind them.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.GetYear(), d.GetMonth(), d.GetDay(),
                d.GetHour(), d.GetMinute(), d.GetSecond());
  return buf;
}

TEST_F(TimeTest, OleDateValuesCountDaysFrom1899) {
  struct Case {
    COleDateTime date;
    double value;
  };
  // The whole part counts days from 1899-12-30 and the fraction is the time of day, so noon adds
  // 0.5. Below zero the fraction keeps its size: 06:00 on the day before is -1 with .25 after it,
  // hence -1.25.
  const std::vector<Case> cases = {
      {COleDateTime(1899, 12, 30, 0, 0, 0), 0.0},    {COleDateTime(1900, 1, 1, 0, 0, 0), 2.0},
      {COleDateTime(2000, 1, 1, 0, 0, 0), 36526.0},  {COleDateTime(2024, 5, 6, 12, 0, 0), 45418.5},
      {COleDateTime(1899, 12, 29, 6, 0, 0), -1.25},  // before day 0 the time still counts forward
      {COleDateTime(1899, 12, 30, 18, 0, 0), 0.75},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.date.m_dt, c.value) << Parts(c.date);
    // The same row is also read backwards, from the number to the calendar parts.
    EXPECT_EQ(Parts(COleDateTime(c.value)), Parts(c.date));
  }
  // Day -1 plus three quarters of a day. Taken as a plain distance from day 0, -1.75 would be
  // 06:00 on 28 December instead.
  EXPECT_EQ(Parts(COleDateTime(-1.75)), "1899-12-29 18:00:00");
  EXPECT_EQ(COleDateTime(3e6).GetStatus(), COleDateTime::invalid);  // past 9999-12-31
  // Leaving the range by arithmetic marks the result invalid, just as a number out of range does.
  EXPECT_EQ((COleDateTime(9999, 12, 31, 0, 0, 0) + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);
}

TEST_F(TimeTest, OleDateArithmeticCrossesMonthsYearsAndLeapDays) {
  struct Case {
    COleDateTime from;
    COleDateTimeSpan span;
    const char* expected;
  };
  // 1900 is no leap year but 2000 is. The last two rows cross day 0, where adding raw values
  // fails: 0.125 - 0.25 = -0.125 would read as 03:00 on 30 December, while the right answer, 21:00
  // on the 29th, is stored as -1.875.
  const std::vector<Case> cases = {
      {COleDateTime(2024, 1, 31, 10, 0, 0), COleDateTimeSpan(1, 0, 0, 0), "2024-02-01 10:00:00"},
      {COleDateTime(2024, 2, 28, 0, 0, 0), COleDateTimeSpan(1, 0, 0, 0), "2024-02-29 00:00:00"},
      {COleDateTime(2023, 2, 28, 0, 0, 0), COleDateTimeSpan(1, 0, 0, 0), "2023-03-01 00:00:00"},
      {COleDateTime(1900, 2, 28, 0, 0, 0), COleDateTimeSpan(1, 0, 0, 0), "1900-03-01 00:00:00"},
      {COleDateTime(2000, 2, 28, 0, 0, 0), COleDateTimeSpan(1, 0, 0, 0), "2000-02-29 00:00:00"},
      {COleDateTime(2024, 12, 31, 23, 59, 59), COleDateTimeSpan(0, 0, 0, 1), "2025-01-01 00:00:00"},
      {COleDateTime(2024, 3, 1, 0, 30, 0), COleDateTimeSpan(0, -1, 0, 0), "2024-02-29 23:30:00"},
      {COleDateTime(1899, 12, 29, 6, 0, 0), COleDateTimeSpan(1, 0, 0, 0), "1899-12-30 06:00:00"},
      {COleDateTime(1899, 12, 30, 3, 0, 0), COleDateTimeSpan(0, -6, 0, 0), "1899-12-29 21:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parts(c.from + c.span), c.expected) << Parts(c.from);
    EXPECT_EQ(Parts((c.from + c.span) - c.span), Parts(c.from));
  }
  const COleDateTimeSpan month = COleDateTime(2024, 3, 1, 0, 0, 0) - COleDateTime(2024, 2, 1, 0, 0, 0);
  EXPECT_EQ(month.GetDays(), 29);
  // The stored values are 0.5 and -1.75. Their plain difference of 2.25 days would be 54 hours, so
  // both must be put on a continuous scale before subtracting.
  EXPECT_EQ((COleDateTime(1899, 12, 30, 12, 0, 0) - COleDateTime(1899, 12, 29, 18, 0, 0)).GetTotalHours(), 18);

  // Many small steps do not drift: the parts are read rounded to the second.
  COleDateTime t(2024, 5, 6, 0, 0, 0);
  // One second is 1/86400 of a day, which a double cannot hold exactly, so the error builds up
  // over the 3600 additions.
  for (int i = 0; i < 3600; ++i) t += COleDateTimeSpan(0, 0, 0, 1);
  EXPECT_EQ(Parts(t), "2024-05-06 01:00:00");

  EXPECT_TRUE(COleDateTime(2024, 1, 1, 0, 0, 0) < COleDateTime(2024, 1, 1, 0, 0, 1));
  // The order follows time, not the raw doubles, which would compare the other way round here.
  EXPECT_TRUE(COleDateTime(1899, 12, 29, 6, 0, 0) < COleDateTime(1899, 12, 29, 18, 0, 0));  // -1.25 < -1.75
  EXPECT_TRUE(COleDateTime(2024, 1, 1, 0, 0, 0) == COleDateTime(45292.0));
}

TEST_F(TimeTest, OleDateCalendarParts) {
  struct Case {
    COleDateTime date;
    int dayOfWeek;  // 1 = Sunday
    int dayOfYear;
  };
  // For 6 May of a leap year, 31 + 29 + 31 + 30 + 6 = 127. The last row is the earliest date the
  // class accepts.
  const std::vector<Case> cases = {
      {COleDateTime(2024, 5, 6, 0, 0, 0), 2, 127},   {COleDateTime(1899, 12, 30, 0, 0, 0), 7, 364},
      {COleDateTime(1970, 1, 1, 0, 0, 0), 5, 1},     {COleDateTime(2024, 12, 31, 0, 0, 0), 3, 366},
      {COleDateTime(2023, 12, 31, 0, 0, 0), 1, 365}, {COleDateTime(100, 1, 1, 0, 0, 0), 6, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.date.GetDayOfWeek(), c.dayOfWeek) << Parts(c.date);
    EXPECT_EQ(c.date.GetDayOfYear(), c.dayOfYear) << Parts(c.date);
  }
  SYSTEMTIME st{};
  ASSERT_TRUE(COleDateTime(2024, 5, 6, 7, 8, 9).GetAsSystemTime(st));
  // SYSTEMTIME counts weekdays from 0 for Sunday, so Monday is 1 here but 2 from GetDayOfWeek.
  EXPECT_EQ(Text(st), Text([] { SYSTEMTIME s = St(2024, 5, 6, 7, 8, 9); s.wDayOfWeek = 1; return s; }()));
  // Milliseconds are dropped, not rounded: 09.999 stays at second 9.
  EXPECT_EQ(Parts(COleDateTime(St(2024, 5, 6, 7, 8, 9, 999))), "2024-05-06 07:08:09");
  // A time_t counts in UTC but is stored as local time, so 0 reads as 08:00 in UTC+8.
  EXPECT_EQ(Parts(COleDateTime(static_cast<time_t>(0))), "1970-01-01 08:00:00");
}

TEST_F(TimeTest, InvalidOleDatesStayInvalid) {
  // The year 99 is just below the smallest one allowed, 100. Hour 24 and second 60 are refused,
  // not carried over.
  const std::vector<COleDateTime> cases = {COleDateTime(2023, 2, 29, 0, 0, 0), COleDateTime(2024, 13, 1, 0, 0, 0),
                                           COleDateTime(99, 1, 1, 0, 0, 0), COleDateTime(2024, 1, 1, 24, 0, 0),
                                           COleDateTime(2024, 1, 1, 0, 0, 60)};
  for (const COleDateTime& d : cases) {
    EXPECT_EQ(d.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(d.GetYear(), -1);
    EXPECT_EQ(d.GetDayOfWeek(), -1);
    EXPECT_STREQ(d.Format(L"%Y"), L"Invalid DateTime");
    // Invalid status passes through sums and differences, so a chain of calculations can be
    // checked once at its end.
    EXPECT_EQ((d + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ((d - COleDateTime(2024, 1, 1, 0, 0, 0)).GetStatus(), COleDateTimeSpan::invalid);
  }
  COleDateTime d;
  // The setters return 1 for refused input and 0 for success. A later successful call makes the
  // object valid again.
  EXPECT_EQ(d.SetDate(2024, 2, 30), 1);
  EXPECT_EQ(d.SetDate(2024, 2, 29), 0);
  EXPECT_EQ(d.GetStatus(), COleDateTime::valid);
  EXPECT_EQ(d.SetTime(25, 0, 0), 1);
  EXPECT_EQ(d.SetTime(13, 14, 15), 0);
  // SetTime replaces the whole value: the 29 February set before is gone and the date is day 0.
  EXPECT_EQ(Parts(d), "1899-12-30 13:14:15");
  d.SetStatus(COleDateTime::null);
  // Null gives an empty text, unlike the message shown for an invalid date.
  EXPECT_STREQ(d.Format(L"%Y"), L"");
}

TEST_F(TimeTest, ParseDateTimeAcceptsTheProgramsForms) {
  struct Case {
    const wchar_t* text;
    DWORD flags;
    const char* expected;  // nullptr: refused
  };
  // A time alone lands on day 0 and a date alone on midnight. Outer spaces and a T between date
  // and time are accepted, but the two date separators must agree and nothing may follow the last
  // number. The flags drop one half of a text that has both.
  const std::vector<Case> cases = {
      {L"2024-05-06 12:34:56", 0, "2024-05-06 12:34:56"},
      {L"2024-05-06", 0, "2024-05-06 00:00:00"},
      {L"2024/5/6", 0, "2024-05-06 00:00:00"},
      {L"2024/05/06 08:00", 0, "2024-05-06 08:00:00"},
      {L" 2024-05-06T01:02:03 ", 0, "2024-05-06 01:02:03"},
      {L"12:30:00", 0, "1899-12-30 12:30:00"},
      {L"2024-05-06 12:34:56", VAR_DATEVALUEONLY, "2024-05-06 00:00:00"},
      {L"2024-05-06 12:34:56", VAR_TIMEVALUEONLY, "1899-12-30 12:34:56"},
      {L"", 0, nullptr},
      {L"2024-13-01", 0, nullptr},
      {L"2024-02-30", 0, nullptr},
      {L"2024-05-06 25:00:00", 0, nullptr},
      {L"2024-05/06", 0, nullptr},
      {L"2024-05-06x", 0, nullptr},
      {L"abc", 0, nullptr},
      {L"2024", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    // Starts from a valid date, so that a refused text must visibly change the status and a text
    // with only a time must not keep the year 2000.
    COleDateTime d(2000, 1, 1, 0, 0, 0);
    const bool ok = d.ParseDateTime(c.text, c.flags);
    EXPECT_EQ(ok, c.expected != nullptr);
    if (c.expected != nullptr) {
      EXPECT_EQ(Parts(d), c.expected);
    } else {
      EXPECT_EQ(d.GetStatus(), COleDateTime::invalid);
    }
  }
  EXPECT_FALSE(COleDateTime().ParseDateTime(nullptr));
}

TEST_F(TimeTest, OleDateFormatsAndParsesBack) {
  const COleDateTime d(2024, 5, 6, 9, 5, 7);
  EXPECT_STREQ(d.Format(L"%Y-%m-%d %H:%M:%S"), L"2024-05-06 09:05:07");
  // The # flag removes leading zeros, and characters outside the conversions are copied as they
  // are.
  EXPECT_STREQ(d.Format(L"%Y年%#m月%#d日 %#H时"), L"2024年5月6日 9时");
  EXPECT_STREQ(d.Format(L"%%Y %A %j"), L"%Y Monday 127");
  // The expected literal is split because a hex escape takes all hex digits that follow it:
  // joined, "05" would become part of \xea.
  EXPECT_EQ(std::string(d.Format("%Y\xc4\xea%m").GetString()), "2024\xc4\xea" "05");  // 年 in code page 936
  EXPECT_STREQ(d.Format(L""), L"");
  // Without a pattern, parts that carry nothing are left out: the time at midnight, and the date
  // on day 0.
  EXPECT_STREQ(d.Format(), L"2024/5/6 9:05:07");
  EXPECT_STREQ(COleDateTime(2024, 5, 6, 0, 0, 0).Format(), L"2024/5/6");
  EXPECT_STREQ(COleDateTime(1899, 12, 30, 13, 0, 0).Format(), L"13:00:00");
  EXPECT_STREQ(d.Format(VAR_DATEVALUEONLY), L"2024/5/6");

  // Includes both ends of the range. The times at 23:59:59 would slip into the next day if reading
  // back rounded too far up.
  for (const COleDateTime& original : {d, COleDateTime(100, 1, 1, 0, 0, 0), COleDateTime(9999, 12, 31, 23, 59, 59),
                                       COleDateTime(2024, 2, 29, 23, 59, 59)}) {
    COleDateTime parsed;
    ASSERT_TRUE(parsed.ParseDateTime(original.Format(L"%Y-%m-%d %H:%M:%S")));
    EXPECT_EQ(Parts(parsed), Parts(original));
  }
  const std::wstring longPattern(3000, L'x');
  // The result must grow with the pattern and not be cut at some fixed buffer size.
  EXPECT_EQ(d.Format(longPattern.c_str()).GetLength(), 3000);
}

TEST_F(TimeTest, OleDateSpanParts) {
  const COleDateTimeSpan s(1, 2, 3, 4);
  EXPECT_EQ(s.GetDays(), 1);
  EXPECT_EQ(s.GetHours(), 2);
  EXPECT_EQ(s.GetMinutes(), 3);
  EXPECT_EQ(s.GetSeconds(), 4);
  // 86400 + 2 * 3600 + 3 * 60 + 4 = 93784. The totals below drop the remainder: 93784 / 60 is 1563
  // and 93784 / 3600 is 26.
  EXPECT_EQ(s.GetTotalSeconds(), 93784);
  EXPECT_EQ(s.GetTotalMinutes(), 1563);
  EXPECT_EQ(s.GetTotalHours(), 26);
  EXPECT_EQ(s.GetTotalDays(), 1);
  // Parts of a negative span are cut towards zero and carry the sign, so days are -1 and not -2
  // with positive hours.
  const COleDateTimeSpan n = -s;
  EXPECT_EQ(n.GetDays(), -1);
  EXPECT_EQ(n.GetHours(), -2);
  EXPECT_EQ(n.GetSeconds(), -4);
  EXPECT_EQ(n.GetTotalSeconds(), -93784);
  EXPECT_EQ((s + n).GetTotalSeconds(), 0);
  EXPECT_TRUE(n < s);
  EXPECT_EQ(COleDateTimeSpan(0, 0, 0, 59).GetTotalMinutes(), 0);
}

TEST_F(TimeTest, CurrentTimeIsLocal) {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  const COleDateTime now = COleDateTime::GetCurrentTime();
  EXPECT_NEAR((now - COleDateTime(local)).GetTotalSeconds(), 0.0, 2.0);
  // GetTime counts seconds in UTC, so it matches the C clock whatever zone is set.
  EXPECT_NEAR(static_cast<double>(CTime::GetCurrentTime().GetTime() - std::time(nullptr)), 0.0, 2.0);
}

// ---- CTime ----

TEST_F(TimeTest, CTimeIsLocalSecondsSince1970) {
  const CTime t(2024, 5, 6, 12, 0, 0);
  // The constructor reads its parts as local time, so noon in UTC+8 is stored as 04:00 UTC.
  EXPECT_EQ(t.GetTime(), 1714968000);  // 04:00 UTC
  EXPECT_EQ(t.GetYear(), 2024);
  EXPECT_EQ(t.GetMonth(), 5);
  EXPECT_EQ(t.GetDay(), 6);
  EXPECT_EQ(t.GetHour(), 12);
  EXPECT_EQ(t.GetDayOfWeek(), 2);
  EXPECT_STREQ(t.Format(L"%Y-%m-%d %H:%M:%S"), L"2024-05-06 12:00:00");
  EXPECT_STREQ(t.Format(L"%Y%m%d_%H%M%S"), L"20240506_120000");
  EXPECT_EQ(std::string(t.Format("%H:%M").GetString()), "12:00");
  // Formats the stored UTC value without the zone's eight hours.
  EXPECT_STREQ(t.FormatGmt(L"%H:%M"), L"04:00");
  SYSTEMTIME st{};
  ASSERT_TRUE(t.GetAsSystemTime(st));
  EXPECT_EQ(Text(st), Text([] { SYSTEMTIME s = St(2024, 5, 6, 12); s.wDayOfWeek = 1; return s; }()));
  EXPECT_EQ(CTime(St(2024, 5, 6, 12)), t);

  // Unlike COleDateTime, which calls month 13 invalid, CTime moves on to January of the next year.
  EXPECT_EQ(CTime(2024, 13, 1, 0, 0, 0).GetYear(), 2025);  // carried over
  const CTimeSpan span(1, 2, 3, 4);
  EXPECT_EQ(span.GetTotalSeconds(), 93784);
  EXPECT_EQ(span.GetHours(), 2);
  EXPECT_EQ(span.GetMinutes(), 3);
  EXPECT_EQ(span.GetSeconds(), 4);
  EXPECT_EQ(span.GetTotalHours(), 26);
  const CTime later = t + span;
  EXPECT_EQ(later - t, span);
  // 12:00:00 on the 6th plus 1 day, 2 h, 3 min and 4 s.
  EXPECT_STREQ(later.Format(L"%m-%d %H:%M:%S"), L"05-07 14:03:04");
  EXPECT_TRUE(t < later);
  EXPECT_EQ(later - span, t);
}

}  // namespace
