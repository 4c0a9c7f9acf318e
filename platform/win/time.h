// Time: SYSTEMTIME and FILETIME conversions, local and UTC clocks, the time zone, tick counters, and the date
// classes COleDateTime/COleDateTimeSpan (a double count of days since 1899-12-30, as OLE keeps it) and
// CTime/CTimeSpan (seconds since 1970). Local time is the C library's zone (TZ).
//
// COleDateTime keeps whole seconds: milliseconds are dropped on construction and fractions are rounded to the
// nearest second when the parts are read. Valid years are 100 to 9999.
#pragma once

#include <ctime>

#include "platform/win/cstring.h"
#include "platform/win/types.h"

typedef double DATE;

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

struct TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes to add to local standard time to get UTC (UTC+8 is -480)
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;  // when daylight time ends, in local daylight time; wMonth 0 when there is no DST
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;  // when daylight time starts, in local standard time
  LONG DaylightBias;
};
typedef TIME_ZONE_INFORMATION* LPTIME_ZONE_INFORMATION;

#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);
// FILETIME counts 100 ns since 1601-01-01. The conversions check their fields and fail with
// ERROR_INVALID_PARAMETER (wDayOfWeek is ignored on input and filled on output).
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
// Local file times use the zone's offset at the instant converted (daylight time included where it applies
// then, not where it applies now).
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);
// With a null zone the C library's zone converts; otherwise the zone's bias and its daylight rule.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universalTime,
                                     LPSYSTEMTIME localTime);
// Describes the C library's zone: bias, names and the daylight rule of the current year.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone);

// Milliseconds of a monotonic clock; the 32-bit forms wrap after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

#ifndef VAR_TIMEVALUEONLY
#define VAR_TIMEVALUEONLY 0x00000001u
#endif
#ifndef VAR_DATEVALUEONLY
#define VAR_DATEVALUEONLY 0x00000002u
#endif

class COleDateTimeSpan {
 public:
  enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

  COleDateTimeSpan() = default;
  COleDateTimeSpan(double days) : m_span(days) {}
  COleDateTimeSpan(LONG days, int hours, int minutes, int seconds) { SetDateTimeSpan(days, hours, minutes, seconds); }

  void SetDateTimeSpan(LONG days, int hours, int minutes, int seconds);
  DateTimeSpanStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeSpanStatus status) { m_status = status; }

  // Totals are whole units (the span rounded to the second, then cut toward zero); the parts are what remains
  // of each unit, with the span's sign.
  double GetTotalDays() const { return static_cast<double>(TotalSeconds() / 86400); }
  double GetTotalHours() const { return static_cast<double>(TotalSeconds() / 3600); }
  double GetTotalMinutes() const { return static_cast<double>(TotalSeconds() / 60); }
  double GetTotalSeconds() const { return static_cast<double>(TotalSeconds()); }
  LONG GetDays() const { return static_cast<LONG>(TotalSeconds() / 86400); }
  LONG GetHours() const { return static_cast<LONG>(TotalSeconds() / 3600 % 24); }
  LONG GetMinutes() const { return static_cast<LONG>(TotalSeconds() / 60 % 60); }
  LONG GetSeconds() const { return static_cast<LONG>(TotalSeconds() % 60); }

  operator double() const { return m_span; }
  COleDateTimeSpan operator+(const COleDateTimeSpan& o) const { return Combine(m_span + o.m_span, o); }
  COleDateTimeSpan operator-(const COleDateTimeSpan& o) const { return Combine(m_span - o.m_span, o); }
  COleDateTimeSpan& operator+=(const COleDateTimeSpan& o) { return *this = *this + o; }
  COleDateTimeSpan& operator-=(const COleDateTimeSpan& o) { return *this = *this - o; }
  COleDateTimeSpan operator-() const { return Combine(-m_span, *this); }
  bool operator==(const COleDateTimeSpan& o) const { return m_span == o.m_span; }
  auto operator<=>(const COleDateTimeSpan& o) const { return m_span <=> o.m_span; }

  double m_span = 0;  // days
  DateTimeSpanStatus m_status = valid;

 private:
  long long TotalSeconds() const;
  COleDateTimeSpan Combine(double span, const COleDateTimeSpan& other) const;
};

class COleDateTime {
 public:
  enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

  COleDateTime() = default;
  COleDateTime(DATE value) { *this = value; }  // invalid outside years 100 to 9999
  COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
  }
  COleDateTime(const SYSTEMTIME& time) { *this = time; }
  COleDateTime(time_t time) { *this = time; }  // local time of the instant

  static COleDateTime GetCurrentTime();

  COleDateTime& operator=(DATE value);
  COleDateTime& operator=(const SYSTEMTIME& time);
  COleDateTime& operator=(time_t time);

  // Return 0 when set, 1 when the parts are out of range (the object is then invalid).
  int SetDateTime(int year, int month, int day, int hour, int minute, int second);
  int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
  int SetTime(int hour, int minute, int second) { return SetDateTime(1899, 12, 30, hour, minute, second); }

  DateTimeStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeStatus status) { m_status = status; }

  // The parts; -1 when the object is not valid. GetDayOfWeek: 1 = Sunday ... 7 = Saturday.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;
  int GetDayOfYear() const;
  bool GetAsSystemTime(SYSTEMTIME& time) const;

  // Reads "YYYY-MM-DD", "YYYY/MM/DD" (either with " HH:MM[:SS]" or "THH:MM[:SS]" after it) or "HH:MM[:SS]"
  // alone; VAR_DATEVALUEONLY drops the time, VAR_TIMEVALUEONLY the date. On failure the object is invalid.
  bool ParseDateTime(LPCWSTR text, DWORD flags = 0);

  // strftime patterns ("%#d" and the like drop leading zeros, as on Windows). Without a pattern: "2024/5/6
  // 9:05:00", the date alone when the time is midnight, the time alone on day 0. Invalid: "Invalid DateTime";
  // null: empty.
  CString Format(DWORD flags = 0) const;
  CString Format(LPCWSTR pattern) const;
  CStringA Format(LPCSTR pattern) const;

  operator DATE() const { return m_dt; }
  COleDateTime operator+(const COleDateTimeSpan& span) const;
  COleDateTime operator-(const COleDateTimeSpan& span) const;
  COleDateTimeSpan operator-(const COleDateTime& other) const;
  COleDateTime& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
  COleDateTime& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }
  bool operator==(const COleDateTime& o) const { return Linear() == o.Linear(); }
  auto operator<=>(const COleDateTime& o) const { return Linear() <=> o.Linear(); }

  DATE m_dt = 0;
  DateTimeStatus m_status = valid;

 private:
  double Linear() const;  // days since 1899-12-30 as a continuous number (DATE is not, before 1899-12-30)
  bool Parts(std::tm& parts) const;
};

class CTimeSpan {
 public:
  CTimeSpan() = default;
  CTimeSpan(time_t seconds) : m_span(seconds) {}
  CTimeSpan(LONG days, int hours, int minutes, int seconds)
      : m_span(((static_cast<long long>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}

  long long GetDays() const { return m_span / 86400; }
  long long GetTotalHours() const { return m_span / 3600; }
  LONG GetHours() const { return static_cast<LONG>(GetTotalHours() % 24); }
  long long GetTotalMinutes() const { return m_span / 60; }
  LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() % 60); }
  long long GetTotalSeconds() const { return m_span; }
  LONG GetSeconds() const { return static_cast<LONG>(m_span % 60); }
  time_t GetTimeSpan() const { return m_span; }

  CTimeSpan operator+(CTimeSpan o) const { return CTimeSpan(m_span + o.m_span); }
  CTimeSpan operator-(CTimeSpan o) const { return CTimeSpan(m_span - o.m_span); }
  CTimeSpan& operator+=(CTimeSpan o) { return *this = *this + o; }
  CTimeSpan& operator-=(CTimeSpan o) { return *this = *this - o; }
  bool operator==(const CTimeSpan&) const = default;
  auto operator<=>(const CTimeSpan&) const = default;

 private:
  time_t m_span = 0;
};

class CTime {
 public:
  CTime() = default;
  CTime(time_t time) : m_time(time) {}
  // Local time; daylight: -1 lets the C library decide, 0 standard, 1 daylight. Out-of-range parts carry over
  // (month 13 is January of the next year).
  CTime(int year, int month, int day, int hour, int minute, int second, int daylight = -1);
  CTime(const SYSTEMTIME& time, int daylight = -1);

  static CTime GetCurrentTime() { return CTime(std::time(nullptr)); }

  time_t GetTime() const { return m_time; }
  int GetYear() const { return Local().tm_year + 1900; }
  int GetMonth() const { return Local().tm_mon + 1; }
  int GetDay() const { return Local().tm_mday; }
  int GetHour() const { return Local().tm_hour; }
  int GetMinute() const { return Local().tm_min; }
  int GetSecond() const { return Local().tm_sec; }
  int GetDayOfWeek() const { return Local().tm_wday + 1; }  // 1 = Sunday
  bool GetAsSystemTime(SYSTEMTIME& time) const;

  CString Format(LPCWSTR pattern) const;
  CStringA Format(LPCSTR pattern) const;
  CString FormatGmt(LPCWSTR pattern) const;

  CTime operator+(CTimeSpan span) const { return CTime(m_time + span.GetTimeSpan()); }
  CTime operator-(CTimeSpan span) const { return CTime(m_time - span.GetTimeSpan()); }
  CTimeSpan operator-(CTime other) const { return CTimeSpan(m_time - other.m_time); }
  CTime& operator+=(CTimeSpan span) { return *this = *this + span; }
  CTime& operator-=(CTimeSpan span) { return *this = *this - span; }
  bool operator==(const CTime&) const = default;
  auto operator<=>(const CTime&) const = default;

 private:
  std::tm Local() const;
  time_t m_time = 0;
};

// Variant dates: the date forms the program writes ("yyyy-MM-dd", "yyyy/MM/dd", either with " HH:mm[:ss]",
// and "HH:mm[:ss]" alone), read as COleDateTime::ParseDateTime reads them; the locale is not consulted.
// S_OK with the date in *out, DISP_E_TYPEMISMATCH when the text is no such date, E_INVALIDARG without text or
// out.
typedef DWORD LCID;
typedef const wchar_t* LPCOLESTR;
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005L)
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057L)
#endif
HRESULT VarDateFromStr(LPCOLESTR text, LCID locale, ULONG flags, DATE* out);
