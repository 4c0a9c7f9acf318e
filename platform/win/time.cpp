// Calendar arithmetic is done here on the proleptic Gregorian calendar (days since 1970-01-01), so that dates
// far from 1970 convert without the C library; the C library is asked only for the local zone.
#include "platform/win/time.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win/error.h"

namespace {

// Converts between calendar dates, file times, OLE dates and C library times, and formats and
// parses them. Most conversions pass through one middle form, a signed count of seconds since 1970
// with no zone attached: the source is turned into seconds, a zone offset is added where local
// time is wanted, and the seconds are split into fields again. OLE dates take one more step,
// because their negative values are not a continuous scale and must be made linear before
// arithmetic. The only state beyond the date objects is the C library's zone data and the thread's
// last error.
constexpr long long kSecondsPerDay = 86400;
constexpr long long kFileTimeUnitsPerSecond = 10000000;
constexpr long long kSecondsFrom1601To1970 = 11644473600LL;
constexpr long long kDaysFrom1899To1970 = 25569;  // DATE of 1970-01-01
constexpr double kMinDate = -657434.0;             // 0100-01-01
constexpr double kMaxDate = 2958465.0 + 86399.0 / 86400.0;  // 9999-12-31 23:59:59

// Rounds towards minus infinity, where plain division rounds towards zero. Moments before 1970
// depend on it: second -1 gives day -1, not day 0, so the remainder left for the time of day is
// never negative.
long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool IsLeapYear(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// month must be 1 to 12, since it indexes the table directly; ValidDateTime tests the month before
// it calls this.
int DaysInMonth(long long year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms).
long long DaysFromCivil(long long y, int m, int d) {
  // The year is counted from March, so that January and February belong to the year before and the
  // leap day comes last, where it cannot shift the other months.
  y -= m <= 2;
  const long long era = FloorDiv(y, 400);
  const long long yoe = y - era * 400;
  // (153 * n + 2) / 5 gives the days before the n-th month counted from March: 0 for March, 31 for
  // April, 61 for May.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01. For
  // 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  long long year;
  int month;
  int day;
};

// Undoes DaysFromCivil step by step. Day 0 becomes 719468, which is era 4 with doe 135080; that
// gives yoe 369, doy 306 and mp 10, hence January 1. The last line adds the year back for January
// and February: 369 + 1600 + 1 = 1970.
Civil CivilFromDays(long long z) {
  z += 719468;
  const long long era = FloorDiv(z, 146097);
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

// 0 = Sunday; 1970-01-01 was a Thursday.
int WeekdayFromDays(long long days) { return static_cast<int>(days + 4 - FloorDiv(days + 4, 7) * 7); }

// The order of the tests matters: the day is checked against the month's length only after the
// month is known to be in range. Second 60 is refused, so leap seconds are not representable.
bool ValidDateTime(long long year, int month, int day, int hour, int minute, int second) {
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) && hour >= 0 && hour < 24 &&
         minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

// Seconds since 1970 of a civil date and time (no zone).
long long SecondsFromParts(long long year, int month, int day, int hour, int minute, int second) {
  return DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600LL + minute * 60LL + second;
}

// Floor division keeps sod within 0 to 86399 for negative input too: second -1 becomes 1969-12-31
// 23:59:59. The year is narrowed to 16 bits, so callers must keep it in that range.
void SystemTimeFromSeconds(long long seconds, int milliseconds, SYSTEMTIME& st) {
  const long long days = FloorDiv(seconds, kSecondsPerDay);
  const long long sod = seconds - days * kSecondsPerDay;
  const Civil c = CivilFromDays(days);
  st.wYear = static_cast<WORD>(c.year);
  st.wMonth = static_cast<WORD>(c.month);
  st.wDay = static_cast<WORD>(c.day);
  st.wDayOfWeek = static_cast<WORD>(WeekdayFromDays(days));
  st.wHour = static_cast<WORD>(sod / 3600);
  st.wMinute = static_cast<WORD>(sod / 60 % 60);
  st.wSecond = static_cast<WORD>(sod % 60);
  st.wMilliseconds = static_cast<WORD>(milliseconds);
}

// wDayOfWeek is not examined, so a wrong weekday does not make a time invalid. The lower limit of
// 1601 keeps file times made from it from going negative.
bool ValidSystemTime(const SYSTEMTIME& st) {
  return st.wYear >= 1601 && st.wYear <= 30827 && st.wMilliseconds < 1000 &&
         ValidDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

long long SecondsFromSystemTime(const SYSTEMTIME& st) {
  return SecondsFromParts(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

// FILETIME <-> 100 ns units since 1601.
unsigned long long FileTimeValue(const FILETIME& ft) {
  // The high half is widened before the shift, because shifting a 32-bit value by 32 bits is
  // undefined.
  return (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

void SetFileTimeValue(FILETIME& ft, unsigned long long v) {
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
}

// The zone's offset from UTC in seconds at an instant (east positive), from the C library.
long long LocalOffsetAt(long long unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  std::tm tm{};
  // When the library cannot convert the instant, the offset is 0 and callers carry on as if the
  // zone were UTC.
  if (localtime_r(&t, &tm) == nullptr) return 0;
  return tm.tm_gmtoff;
}

BOOL FailInvalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

void FillFromClock(LPSYSTEMTIME out, bool local) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const long long offset = local ? LocalOffsetAt(ts.tv_sec) : 0;
  SystemTimeFromSeconds(ts.tv_sec + offset, static_cast<int>(ts.tv_nsec / 1000000), *out);
}

// The monotonic clock does not jump when the wall clock is set, so differences between readings
// are usable as durations. Its zero point is arbitrary and says nothing about the date.
unsigned long long MonotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<unsigned long long>(ts.tv_sec) * 1000000000ULL + static_cast<unsigned long long>(ts.tv_nsec);
}

// ---- Time-zone rules ----

// The wall-clock second (in the rule's own local time) at which a TIME_ZONE_INFORMATION date falls in a year:
// wYear 0 means "the wDay-th wDayOfWeek of wMonth" (5 = the last one); otherwise a fixed date of that year.
bool RuleSecondsInYear(const SYSTEMTIME& rule, long long year, long long& seconds) {
  if (rule.wMonth < 1 || rule.wMonth > 12) return false;
  int day;
  if (rule.wYear != 0) {
    // A rule with a fixed year applies to that year alone; in other years the function fails and
    // ZoneBiasAt falls back to standard time.
    if (rule.wYear != year) return false;
    day = rule.wDay;
  } else {
    const long long first = DaysFromCivil(year, rule.wMonth, 1);
    // The first wanted weekday of the month comes first, then whole weeks are added, then taken
    // off while the day is past the month's end. For the last Sunday (wDay 5) of February 2023,
    // the first Sunday is the 5th, 5 + 28 = 33, and one step back gives the 26th.
    day = 1 + (rule.wDayOfWeek - WeekdayFromDays(first) + 7) % 7;
    day += 7 * (std::max<int>(rule.wDay, 1) - 1);
    while (day > DaysInMonth(year, rule.wMonth)) day -= 7;
  }
  seconds = SecondsFromParts(year, rule.wMonth, day, rule.wHour, rule.wMinute, rule.wSecond);
  return true;
}

// Minutes to add to local time to get UTC at a UTC instant, under a zone description.
long long ZoneBiasAt(const TIME_ZONE_INFORMATION& zone, long long utcSeconds) {
  // The rules are compared in standard local time, so the year is also taken from that time: near
  // New Year it can differ from the UTC year.
  const long long standardLocal = utcSeconds - zone.Bias * 60LL;
  const long long year = CivilFromDays(FloorDiv(standardLocal, kSecondsPerDay)).year;
  long long start = 0, end = 0;
  if (zone.StandardDate.wMonth == 0 || !RuleSecondsInYear(zone.DaylightDate, year, start) ||
      !RuleSecondsInYear(zone.StandardDate, year, end)) {
    return zone.Bias + zone.StandardBias;
  }
  // DaylightBias is normally negative: with -60, an end at 03:00 daylight time becomes 02:00
  // standard time.
  end += zone.DaylightBias * 60LL;  // the end is given in daylight time; measure it in standard time
  // When the start comes later in the year than the end, as in the southern hemisphere, daylight
  // time runs over New Year and is everything outside the gap between end and start.
  const bool daylight = start < end ? (standardLocal >= start && standardLocal < end)
                                    : (standardLocal >= start || standardLocal < end);
  return zone.Bias + (daylight ? zone.DaylightBias : zone.StandardBias);
}

bool IsDaylightAt(long long unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  std::tm tm{};
  return localtime_r(&t, &tm) != nullptr && tm.tm_isdst > 0;
}

// The first second at or after lo (and at most hi) whose daylight state differs from lo's.
long long FindTransition(long long lo, long long hi) {
  const bool before = IsDaylightAt(lo);
  while (hi - lo > 1) {
    const long long mid = lo + (hi - lo) / 2;
    (IsDaylightAt(mid) == before ? lo : hi) = mid;
  }
  return hi;
}

// A transition as a "n-th weekday of the month" rule in the given local offset.
SYSTEMTIME TransitionRule(long long unixSeconds, long long offset) {
  SYSTEMTIME st{};
  SystemTimeFromSeconds(unixSeconds + offset, 0, st);
  // Day 10 is the second of its weekday, (10 - 1) / 7 + 1 = 2. A day with no such weekday after it
  // in the month is written as 5, "the last one", even if it is only the fourth. The year is
  // cleared after this, because the month's length depends on it.
  const int occurrence = (st.wDay - 1) / 7 + 1;
  st.wDay = static_cast<WORD>(st.wDay + 7 > DaysInMonth(st.wYear, st.wMonth) ? 5 : occurrence);
  st.wYear = 0;
  return st;
}

// Copies at most 31 characters, so the terminator always fits; longer names are cut and a null
// name gives an empty string.
void CopyZoneName(WCHAR (&out)[32], const char* name) {
  size_t i = 0;
  for (; name != nullptr && name[i] != '\0' && i < 31; ++i) out[i] = static_cast<WCHAR>(name[i]);
  out[i] = 0;
}

// ---- COleDateTime helpers ----

// DATE counts days from 1899-12-30 with the time as the fraction's magnitude, also before that day
// (-1.25 is 1899-12-29 06:00); the linear form is a plain continuous count of days.
double DateToLinear(double dt) {
  if (dt >= 0) return dt;
  const double day = std::trunc(dt);
  return day + (day - dt);
}

// The inverse of DateToLinear: -0.75 has floor -1 and fraction 0.25, giving -1.25. Whole days are
// returned as they are.
double LinearToDate(double linear) {
  if (linear >= 0) return linear;
  const double day = std::floor(linear);
  const double fraction = linear - day;
  return fraction == 0 ? day : day - fraction;
}

// Most times of day have no exact binary fraction, so the count is rounded to the nearest second;
// cutting it off could show a time one second early.
long long RoundedSeconds(double days) { return std::llround(days * kSecondsPerDay); }

// tm_isdst stays 0 and no zone is applied: the fields are the given seconds split up as they
// stand. tm_yday counts from 0 for January 1.
std::tm TmFromSeconds(long long seconds) {
  SYSTEMTIME st{};
  SystemTimeFromSeconds(seconds, 0, st);
  std::tm tm{};
  tm.tm_year = st.wYear - 1900;
  tm.tm_mon = st.wMonth - 1;
  tm.tm_mday = st.wDay;
  tm.tm_hour = st.wHour;
  tm.tm_min = st.wMinute;
  tm.tm_sec = st.wSecond;
  tm.tm_wday = st.wDayOfWeek;
  const long long days = FloorDiv(seconds, kSecondsPerDay);
  tm.tm_yday = static_cast<int>(days - DaysFromCivil(st.wYear, 1, 1));
  return tm;
}

// ---- strftime ----

// The Windows "#" flag ("%#d": no leading zero) becomes glibc's "-"; on other conversions it is dropped.
template <class Char>
std::basic_string<Char> TranslatePattern(const Char* pattern) {
  std::basic_string<Char> out;
  for (const Char* p = pattern; *p; ++p) {
    out.push_back(*p);
    if (*p != '%') continue;
    if (p[1] == '%') {
      // Both characters of "%%" are copied together, so that the second one is not taken as the
      // start of a conversion: "%%#d" stays literal text.
      out.push_back(*++p);
    } else if (p[1] == '#') {
      ++p;
      const auto c = static_cast<unsigned long>(p[1]);
      // The test for 0 is needed because strchr also finds the terminator, and a pattern may end
      // in "%#". The limit of 0x80 keeps wide characters from being narrowed into a false match.
      // "%#d" becomes "%-d", while "%#x" becomes "%x".
      if (c != 0 && c < 0x80 && std::strchr("dHIjmMSUwWyY", static_cast<int>(c)) != nullptr) out.push_back('-');
    }
  }
  return out;
}

// The two overloads let FormatTm serve narrow and wide text with the same code.
size_t CallStrftime(char* buf, size_t size, const char* f, const std::tm& tm) { return std::strftime(buf, size, f, &tm); }
size_t CallStrftime(wchar_t* buf, size_t size, const wchar_t* f, const std::tm& tm) {
  return std::wcsftime(buf, size, f, &tm);
}

template <class Char>
std::basic_string<Char> FormatTm(const Char* pattern, const std::tm& tm) {
  if (pattern == nullptr || *pattern == 0) return {};
  // A trailing blank keeps the result from being empty, so that 0 always means "buffer too small".
  std::basic_string<Char> f = TranslatePattern(pattern);
  f.push_back(' ');
  // The first size is a guess; the loop doubles it while the library reports 0. Growth stops once
  // a buffer of more than 1048576 characters has failed, and the result is then empty.
  std::vector<Char> buf(f.size() * 4 + 64);
  for (;;) {
    const size_t n = CallStrftime(buf.data(), buf.size(), f.c_str(), tm);
    // The last character is the added blank and is left out.
    if (n > 0) return std::basic_string<Char>(buf.data(), n - 1);
    if (buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

// ---- Parsing ----

struct Cursor {
  // Points into the caller's text, which must end in 0 and outlive the cursor. The methods stop at
  // that terminator, and copying the cursor saves a position to return to.
  const wchar_t* p;
  void SkipBlanks() {
    while (*p == L' ' || *p == L'\t') ++p;
  }
  // Reads up to maxDigits digits and leaves further ones for the next step; the limit also keeps
  // value from overflowing. Without a digit it returns false with value 0 and does not move.
  bool Number(int maxDigits, int& value) {
    int digits = 0;
    value = 0;
    while (digits < maxDigits && *p >= L'0' && *p <= L'9') {
      value = value * 10 + (*p++ - L'0');
      ++digits;
    }
    return digits > 0;
  }
  bool Take(wchar_t c) {
    if (*p != c) return false;
    ++p;
    return true;
  }
};

// Checks the form only, not the ranges: 25:70 passes here and is refused later by SetDateTime.
// Seconds may be left out, but a second colon must be followed by a digit.
bool ParseTime(Cursor& c, int& hour, int& minute, int& second) {
  second = 0;
  if (!c.Number(2, hour) || !c.Take(L':') || !c.Number(2, minute)) return false;
  if (c.Take(L':') && !c.Number(2, second)) return false;
  return true;
}

}  // namespace

// ---- Clocks and conversions ----

void GetLocalTime(LPSYSTEMTIME time) {
  if (time != nullptr) FillFromClock(time, true);
}

void GetSystemTime(LPSYSTEMTIME time) {
  if (time != nullptr) FillFromClock(time, false);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
  if (systemTime == nullptr || fileTime == nullptr || !ValidSystemTime(*systemTime)) return FailInvalid();
  const long long seconds = SecondsFromSystemTime(*systemTime) + kSecondsFrom1601To1970;
  SetFileTimeValue(*fileTime, static_cast<unsigned long long>(seconds) * kFileTimeUnitsPerSecond +
                                  systemTime->wMilliseconds * 10000ULL);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  if (fileTime == nullptr || systemTime == nullptr) return FailInvalid();
  const unsigned long long v = FileTimeValue(*fileTime);
  // Values with the top bit set are refused, which also keeps the resulting year small enough for
  // the 16-bit field.
  if (v >= 0x8000000000000000ULL) return FailInvalid();
  const long long seconds = static_cast<long long>(v / kFileTimeUnitsPerSecond) - kSecondsFrom1601To1970;
  SystemTimeFromSeconds(seconds, static_cast<int>(v % kFileTimeUnitsPerSecond / 10000), *systemTime);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
  if (fileTime == nullptr || localFileTime == nullptr) return FailInvalid();
  const unsigned long long v = FileTimeValue(*fileTime);
  const long long unix = static_cast<long long>(v / kFileTimeUnitsPerSecond) - kSecondsFrom1601To1970;
  const long long offset = LocalOffsetAt(unix) * kFileTimeUnitsPerSecond;
  // A zone west of UTC could take a time near 1601 below zero. Past this test, adding the negative
  // offset as an unsigned number wraps round to a plain subtraction, and the fraction of a second
  // is kept.
  if (offset < 0 && v < static_cast<unsigned long long>(-offset)) return FailInvalid();
  SetFileTimeValue(*localFileTime, v + static_cast<unsigned long long>(offset));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
  if (localFileTime == nullptr || fileTime == nullptr) return FailInvalid();
  const unsigned long long v = FileTimeValue(*localFileTime);
  const long long wall = static_cast<long long>(v / kFileTimeUnitsPerSecond) - kSecondsFrom1601To1970;
  // Let the C library place the wall-clock time in the zone (it settles daylight time).
  const Civil c = CivilFromDays(FloorDiv(wall, kSecondsPerDay));
  const long long sod = wall - FloorDiv(wall, kSecondsPerDay) * kSecondsPerDay;
  std::tm tm{};
  tm.tm_year = static_cast<int>(c.year - 1900);
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = static_cast<int>(sod / 3600);
  tm.tm_min = static_cast<int>(sod / 60 % 60);
  tm.tm_sec = static_cast<int>(sod % 60);
  tm.tm_isdst = -1;
  const time_t utc = mktime(&tm);
  // The difference between the wall clock read as UTC and the real UTC is the zone's offset: 12:00
  // in a zone one hour ahead is 11:00 UTC, so one hour is taken off. Working with the offset
  // preserves the part below a second, which mktime cannot carry.
  const long long offset = (wall - static_cast<long long>(utc)) * kFileTimeUnitsPerSecond;
  if (offset > 0 && v < static_cast<unsigned long long>(offset)) return FailInvalid();
  SetFileTimeValue(*fileTime, v - static_cast<unsigned long long>(offset));
  return TRUE;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universalTime,
                                     LPSYSTEMTIME localTime) {
  if (universalTime == nullptr || localTime == nullptr || !ValidSystemTime(*universalTime)) return FailInvalid();
  const long long utc = SecondsFromSystemTime(*universalTime);
  // A zone's bias is what must be added to local time to get UTC, so its sign is turned here.
  // Without a zone the system's own is used.
  const long long offset = zone == nullptr ? LocalOffsetAt(utc) : -ZoneBiasAt(*zone, utc) * 60;
  SystemTimeFromSeconds(utc + offset, universalTime->wMilliseconds, *localTime);
  return TRUE;
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone) {
  if (zone == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  // Loads the zone into the C library; tzname is read just below and depends on it.
  tzset();
  *zone = TIME_ZONE_INFORMATION{};
  CopyZoneName(zone->StandardName, tzname[0]);
  CopyZoneName(zone->DaylightName, tzname[1]);
  const long long now = std::time(nullptr);
  const long long year = CivilFromDays(FloorDiv(now + LocalOffsetAt(now), kSecondsPerDay)).year;
  // The search is widened by a day at both ends, because the year is a local one while the limits
  // are in UTC.
  const long long yearStart = DaysFromCivil(year, 1, 1) * kSecondsPerDay - kSecondsPerDay;
  const long long yearEnd = DaysFromCivil(year + 1, 1, 1) * kSecondsPerDay + kSecondsPerDay;

  // Walk the year a day at a time; each change of daylight state is then found to the second.
  long long toDaylight = -1, toStandard = -1, standardOffset = LocalOffsetAt(now), daylightOffset = 0;
  bool daylight = IsDaylightAt(yearStart);
  for (long long t = yearStart; t < yearEnd; t += kSecondsPerDay) {
    const long long next = std::min(t + kSecondsPerDay, yearEnd);
    // Only the states at the two ends of a day are compared. If the year holds several changes of
    // the same kind, the last one found is kept.
    if (IsDaylightAt(next) == daylight) continue;
    const long long at = FindTransition(t, next);
    daylight = !daylight;
    (daylight ? toDaylight : toStandard) = at;
    (daylight ? daylightOffset : standardOffset) = LocalOffsetAt(at);
  }
  // Without both changes there is no yearly rule to describe: the current offset becomes the bias,
  // and both dates stay zero, which ZoneBiasAt reads as no daylight time.
  if (toDaylight < 0 || toStandard < 0) {
    zone->Bias = static_cast<LONG>(-LocalOffsetAt(now) / 60);
    return TIME_ZONE_ID_UNKNOWN;
  }
  zone->Bias = static_cast<LONG>(-standardOffset / 60);
  // Offsets are east positive and biases the reverse: with 3600 s in standard and 7200 s in
  // daylight time, Bias is -60 and DaylightBias is -60 on top of it.
  zone->DaylightBias = static_cast<LONG>(-(daylightOffset - standardOffset) / 60);
  // Each date is written in the local time in force just before the change, hence the standard
  // offset for the start and the daylight offset for the end. ZoneBiasAt expects the same
  // convention.
  zone->DaylightDate = TransitionRule(toDaylight, standardOffset);
  zone->StandardDate = TransitionRule(toStandard, daylightOffset);
  return IsDaylightAt(now) ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

// Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days; unsigned differences stay
// right across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

ULONGLONG GetTickCount64() { return MonotonicNanoseconds() / 1000000ULL; }

DWORD timeGetTime() { return GetTickCount(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count == nullptr) return FailInvalid();
  count->QuadPart = static_cast<LONGLONG>(MonotonicNanoseconds());
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) return FailInvalid();
  // The counter is in nanoseconds, so this must stay at one thousand million for callers that
  // divide one by the other.
  frequency->QuadPart = 1000000000LL;
  return TRUE;
}

// ---- COleDateTimeSpan ----

void COleDateTimeSpan::SetDateTimeSpan(LONG days, int hours, int minutes, int seconds) {
  // The parts are not limited to their usual ranges: 36 hours simply gives 1.5 days, and negative
  // parts shorten the span.
  m_span = days + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0;
  m_status = valid;
}

long long COleDateTimeSpan::TotalSeconds() const { return RoundedSeconds(m_span); }

// Takes a length already worked out and settles only its status: a null operand makes the result
// invalid, just as an invalid one does.
COleDateTimeSpan COleDateTimeSpan::Combine(double span, const COleDateTimeSpan& other) const {
  COleDateTimeSpan r(span);
  if (m_status != valid || other.m_status != valid) r.m_status = invalid;
  return r;
}

// ---- COleDateTime ----

COleDateTime COleDateTime::GetCurrentTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return COleDateTime(now);
}

COleDateTime& COleDateTime::operator=(DATE value) {
  m_dt = value;
  // An out-of-range value is kept in m_dt with the status invalid, unlike SetDateTime, which
  // resets it to 0. NaN fails both comparisons and so is invalid too.
  m_status = (value >= kMinDate && value <= kMaxDate) ? valid : invalid;
  return *this;
}

// Milliseconds are dropped, and the range is that of SetDateTime, years 100 to 9999.
COleDateTime& COleDateTime::operator=(const SYSTEMTIME& time) {
  SetDateTime(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
  return *this;
}

// The instant is stored as local wall-clock time; the object does not keep the zone.
COleDateTime& COleDateTime::operator=(time_t time) {
  std::tm tm{};
  if (localtime_r(&time, &tm) == nullptr) {
    m_dt = 0;
    m_status = invalid;
  } else {
    SetDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
  return *this;
}

// Returns 0 on success and 1 on failure, the reverse of a bool.
int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < 100 || year > 9999 || !ValidDateTime(year, month, day, hour, minute, second)) {
    m_dt = 0;
    m_status = invalid;
    return 1;
  }
  const long long seconds = SecondsFromParts(year, month, day, hour, minute, second);
  // 1970-01-02 06:00 is 108000 s, or 1.25 days, and so becomes 25570.25. LinearToDate matters only
  // for dates before 1899-12-30.
  m_dt = LinearToDate(static_cast<double>(seconds) / kSecondsPerDay + kDaysFrom1899To1970);
  m_status = valid;
  return 0;
}

double COleDateTime::Linear() const { return DateToLinear(m_dt); }

// The whole moment is rounded before it is split, so a time just short of midnight moves to the
// next day in all fields at once. On failure parts is left untouched.
bool COleDateTime::Parts(std::tm& parts) const {
  if (m_status != valid) return false;
  const long long seconds = RoundedSeconds(Linear() - kDaysFrom1899To1970);
  parts = TmFromSeconds(seconds);
  return true;
}

// This and the getters below work the fields out afresh on each call and return -1 when the date
// is null or invalid.
int COleDateTime::GetYear() const {
  std::tm t;
  return Parts(t) ? t.tm_year + 1900 : -1;
}
int COleDateTime::GetMonth() const {
  std::tm t;
  return Parts(t) ? t.tm_mon + 1 : -1;
}
int COleDateTime::GetDay() const {
  std::tm t;
  return Parts(t) ? t.tm_mday : -1;
}
int COleDateTime::GetHour() const {
  std::tm t;
  return Parts(t) ? t.tm_hour : -1;
}
int COleDateTime::GetMinute() const {
  std::tm t;
  return Parts(t) ? t.tm_min : -1;
}
int COleDateTime::GetSecond() const {
  std::tm t;
  return Parts(t) ? t.tm_sec : -1;
}
// Counts from 1 for Sunday, while tm_wday counts from 0.
int COleDateTime::GetDayOfWeek() const {
  std::tm t;
  return Parts(t) ? t.tm_wday + 1 : -1;
}
int COleDateTime::GetDayOfYear() const {
  std::tm t;
  return Parts(t) ? t.tm_yday + 1 : -1;
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& time) const {
  if (m_status != valid) return false;
  SystemTimeFromSeconds(RoundedSeconds(Linear() - kDaysFrom1899To1970), 0, time);
  return true;
}

bool COleDateTime::ParseDateTime(LPCWSTR text, DWORD flags) {
  // Set first, so that the early returns below leave an invalid date rather than the old value.
  m_dt = 0;
  m_status = invalid;
  if (text == nullptr) return false;
  Cursor c{text};
  c.SkipBlanks();
  // 1899-12-30 is day 0 of a DATE, so text with only a time gives a plain fraction of a day.
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  const Cursor start = c;
  int first = 0;
  // The first number may be a year or an hour; the character after it decides. For "12:30" the
  // cursor goes back to the start and the text is read as a time.
  c.Number(4, first);
  if (*c.p == L'-' || *c.p == L'/') {
    const wchar_t separator = *c.p++;
    year = first;
    // The same separator must be used twice: "2024-1/5" is refused. Two-digit years are taken as
    // written and then fail in SetDateTime.
    if (!c.Number(2, month) || !c.Take(separator) || !c.Number(2, day)) return false;
    if (*c.p == L'T' || *c.p == L' ' || *c.p == L'\t') {
      if (*c.p == L'T') ++c.p;
      c.SkipBlanks();
      if (*c.p != 0 && !ParseTime(c, hour, minute, second)) return false;
    }
  } else {
    c = start;
    if (!ParseTime(c, hour, minute, second)) return false;
  }
  c.SkipBlanks();
  if (*c.p != 0) return false;
  // The flags take effect after parsing but before the range check, so a discarded part must have
  // the right form yet may be out of range: "2024-01-01 25:00" passes when only the date is
  // wanted.
  if (flags & VAR_DATEVALUEONLY) hour = minute = second = 0;
  if (flags & VAR_TIMEVALUEONLY) year = 1899, month = 12, day = 30;
  return SetDateTime(year, month, day, hour, minute, second) == 0;
}

CString COleDateTime::Format(DWORD flags) const {
  if (m_status == null) return CString();
  if (m_status != valid) return CString(L"Invalid DateTime");
  // Counted from 1899-12-30, so a value within the first day has no date part. Midnight of that
  // day meets both tests and is shown as a time, 0:00:00, unless only the date is asked for.
  const long long seconds = RoundedSeconds(Linear());
  const bool noTime = seconds % kSecondsPerDay == 0;
  const bool noDate = seconds >= 0 && seconds < kSecondsPerDay;
  if ((flags & VAR_TIMEVALUEONLY) || (noDate && !(flags & VAR_DATEVALUEONLY))) {
    return Format(L"%#H:%M:%S");
  }
  if ((flags & VAR_DATEVALUEONLY) || noTime) return Format(L"%Y/%#m/%#d");
  return Format(L"%Y/%#m/%#d %#H:%M:%S");
}

CString COleDateTime::Format(LPCWSTR pattern) const {
  std::tm t;
  if (m_status == null) return CString();
  if (!Parts(t)) return CString(L"Invalid DateTime");
  return CString(FormatTm(pattern, t).c_str());
}

CStringA COleDateTime::Format(LPCSTR pattern) const {
  std::tm t;
  if (m_status == null) return CStringA();
  if (!Parts(t)) return CStringA("Invalid DateTime");
  return CStringA(FormatTm(pattern, t).c_str());
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
  COleDateTime r;
  // The sum is made on the linear scale: -1.25 plus half a day is -0.75 + 0.5 = -0.25, stored as
  // -1.75, which is 18:00 of the same day.
  r = LinearToDate(Linear() + span.m_span);
  // Must follow the assignment, which sets the status from the range alone and would otherwise
  // hide an invalid operand.
  if (m_status != valid || span.m_status != COleDateTimeSpan::valid) r.m_status = invalid;
  return r;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const {
  COleDateTime r;
  r = LinearToDate(Linear() - span.m_span);
  if (m_status != valid || span.m_status != COleDateTimeSpan::valid) r.m_status = invalid;
  return r;
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const {
  COleDateTimeSpan r(Linear() - other.Linear());
  if (m_status != valid || other.m_status != valid) r.m_status = COleDateTimeSpan::invalid;
  return r;
}

// ---- CTime ----

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int daylight) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets the library decide whether daylight time applies. mktime also normalizes
  // fields outside their range, so month 13 becomes January of the next year.
  tm.tm_isdst = daylight < 0 ? -1 : (daylight > 0 ? 1 : 0);
  m_time = mktime(&tm);
}

CTime::CTime(const SYSTEMTIME& time, int daylight)
    : CTime(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, daylight) {}

std::tm CTime::Local() const {
  std::tm tm{};
  localtime_r(&m_time, &tm);
  return tm;
}

// Passes the local fields through the seconds form to obtain the weekday as well; milliseconds are
// 0.
bool CTime::GetAsSystemTime(SYSTEMTIME& time) const {
  const std::tm tm = Local();
  const long long wall = SecondsFromParts(tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                          tm.tm_sec);
  SystemTimeFromSeconds(wall, 0, time);
  return true;
}

CString CTime::Format(LPCWSTR pattern) const { return CString(FormatTm(pattern, Local()).c_str()); }

CStringA CTime::Format(LPCSTR pattern) const { return CStringA(FormatTm(pattern, Local()).c_str()); }

CString CTime::FormatGmt(LPCWSTR pattern) const {
  std::tm tm{};
  gmtime_r(&m_time, &tm);
  return CString(FormatTm(pattern, tm).c_str());
}

// The locale is ignored, and out is written only on success. Text that does not parse and dates
// out of range give the same type mismatch result.
HRESULT VarDateFromStr(LPCOLESTR text, LCID, ULONG flags, DATE* out) {
  if (text == nullptr || out == nullptr) return E_INVALIDARG;
  COleDateTime date;
  if (!date.ParseDateTime(text, flags)) return DISP_E_TYPEMISMATCH;
  *out = date.m_dt;
  return S_OK;
}
