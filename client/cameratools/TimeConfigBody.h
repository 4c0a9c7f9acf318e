// The camera time configuration (command 222) and manual time (command 1005) bodies of the camera tools' time
// dialog, built without a window: the time-zone table, the checks of the network-time fields and the carry of a
// wall-clock time into UTC.
#pragma once

#include <string>
#include <vector>

#include "platform/win/cstring.h"

struct TimeZoneEntry {
  int value;             // minutes from GMT-12:00 (offset + 720): the number sent as "TimeZone"
  const wchar_t* text;   // with the place names (Chinese table)
  const wchar_t* label;  // the bare "(GMT+08:00)" label
};
const std::vector<TimeZoneEntry>& TimeZoneTable();
// The entry to preselect: this computer's standard offset when the table has it, else GMT+08:00.
int DefaultTimeZoneIndex(int standardOffsetMinutes);

struct WallTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// The wall-clock time minus the zone's offset (zone value - 720 minutes), carried through days, months, years.
WallTime ToUtc(const WallTime& local, int zoneValue);

struct TimeConfig {
  bool manual = false;  // "MANUAL" (else "NTP")
  int zoneValue = 1200;
  std::string server;    // as sent
  std::string port;      // as sent (text)
  std::string interval;  // as sent (text)
  bool dstEnable = false;
  int startMonth = 1, startWeek = 1, startWeekday = 0, startHour = 0, startMinute = 0, startSecond = 0;
  int endMonth = 1, endWeek = 1, endWeekday = 0, endHour = 0, endMinute = 0, endSecond = 0;
  int dstDelta = 30;
};

enum class TimeFieldCheck { kOk, kBadPort, kBadInterval, kBadServer };
// Checks the network-time fields (in this order) and trims the server; *server holds the text to send.
TimeFieldCheck CheckNetworkTimeFields(const CString& port, const CString& interval, CString* server);

std::string BuildTimeConfigBody(const TimeConfig& config);
std::string BuildSetTimeBody(const WallTime& local, int zoneValue);
