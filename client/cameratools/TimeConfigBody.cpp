/*
 * Holds the zone table and turns the values of the time dialog into the request bodies sent to the
 * cameras. A zone is a number of minutes counted from GMT-12:00, so 720 stands for GMT, and the
 * table, DefaultTimeZoneIndex and ToUtc all depend on that base. CheckNetworkTimeFields is meant
 * to run before BuildTimeConfigBody, which writes its fields without checking them. Both builders
 * assemble their text from Attribute and pass it through Cut.
 */
#include "client/cameratools/TimeConfigBody.h"

#include <cstdio>
#include <ctime>

#include "core/AddressCheck.h"

// Each value is the offset from GMT in minutes plus 720: GMT+05:45 is 345 + 720 = 1065. The table
// is built on the first call and keeps its order, so a position stays valid as an index between
// calls.
const std::vector<TimeZoneEntry>& TimeZoneTable() {
  static const std::vector<TimeZoneEntry> table = {
      {0, L"(GMT-12:00)埃尼威托克，夸贾林岛", L"(GMT-12:00)"},
      {60, L"(GMT-11:00)中途岛，萨摩亚群岛", L"(GMT-11:00)"},
      {120, L"(GMT-10:00)夏威夷", L"(GMT-10:00)"},
      {180, L"(GMT-09:00)阿拉斯加", L"(GMT-09:00)"},
      {240, L"(GMT-08:00)太平洋时间（美国和加拿大）；蒂华", L"(GMT-08:00)"},
      {300, L"(GMT-07:00)山地时间（美国和加拿大）；亚利桑那", L"(GMT-07:00)"},
      {360, L"(GMT-06:00)中部时间（美国和加拿大）；中美洲，墨西哥城", L"(GMT-06:00)"},
      {420, L"(GMT-05:00)东部时间（美国和加拿大）；波哥达，利马", L"(GMT-05:00)"},
      {450, L"(GMT-04:30)", L"(GMT-04:30)"},
      {480, L"(GMT-04:00)大西洋时间（加拿大）；加拉加斯，圣地亚哥", L"(GMT-04:00)"},
      {510, L"(GMT-03:30)纽芬兰", L"(GMT-03:30)"},
      {540, L"(GMT-03:00)巴西利亚，布宜诺斯艾利斯，乔治敦，格陵兰", L"(GMT-03:00)"},
      {600, L"(GMT-02:00)中大西洋", L"(GMT-02:00)"},
      {660, L"(GMT-01:00)佛得角群岛，亚速尔群岛", L"(GMT-01:00)"},
      {720, L"(GMT)格林威治平时；都柏林，爱丁堡，伦敦，里斯本", L"(GMT)"},
      {780, L"(GMT+01:00)阿姆斯特丹，柏林，罗马，斯得哥尔摩，巴黎", L"(GMT+01:00)"},
      {840, L"(GMT+02:00)开罗，雅典，伊斯坦布尔，明斯克，耶路撒冷", L"(GMT+02:00)"},
      {900, L"(GMT+03:00)巴格达，科威特，利雅得，莫斯科，圣彼得堡", L"(GMT+03:00)"},
      {930, L"(GMT+03:30)德黑兰", L"(GMT+03:30)"},
      {960, L"(GMT+04:00)阿布扎比，马斯喀特，巴库，第比利斯，埃里温", L"(GMT+04:00)"},
      {990, L"(GMT+04:30)喀布尔", L"(GMT+04:30)"},
      {1020, L"(GMT+05:00)叶卡捷林堡，伊斯兰堡，卡拉奇，塔什干", L"(GMT+05:00)"},
      {1050, L"(GMT+05:30)马德拉斯，加尔各答，孟买，新德里", L"(GMT+05:30)"},
      {1065, L"(GMT+05:45)加德满都", L"(GMT+05:45)"},
      {1080, L"(GMT+06:00)阿拉木图，新西伯利亚，阿斯塔纳，达卡", L"(GMT+06:00)"},
      {1110, L"(GMT+06:30)仰光", L"(GMT+06:30)"},
      {1140, L"(GMT+07:00)曼谷，雅加达，河内", L"(GMT+07:00)"},
      {1200, L"(GMT+08:00)北京，重庆，乌鲁木齐，香港特别行政区，台北", L"(GMT+08:00)"},
      {1260, L"(GMT+09:00)东京，大坂，札幌，汉城，雅库茨克", L"(GMT+09:00)"},
      {1290, L"(GMT+09:30)达尔文，阿德莱德", L"(GMT+09:30)"},
      {1320, L"(GMT+10:00)布里斯班，关岛，堪培拉，墨尔本，悉尼", L"(GMT+10:00)"},
      {1380, L"(GMT+11:00)马加丹，索罗门群岛，新喀里多尼亚", L"(GMT+11:00)"},
      {1440, L"(GMT+12:00)富士，勘察加半岛，马绍尔群岛，惠灵顿", L"(GMT+12:00)"},
      {1500, L"(GMT+13:00)努库阿洛法", L"(GMT+13:00)"},
  };
  return table;
}

int DefaultTimeZoneIndex(int standardOffsetMinutes) {
  const std::vector<TimeZoneEntry>& table = TimeZoneTable();
  int beijing = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    // An offset of 480 minutes looks for 1200 and finds GMT+08:00. An offset the table lacks, such
    // as 765 (looking for 1485), ends with the position of 1200 instead.
    if (table[i].value == standardOffsetMinutes + 720) return static_cast<int>(i);
    if (table[i].value == 1200) beijing = static_cast<int>(i);
  }
  return beijing;
}

WallTime ToUtc(const WallTime& local, int zoneValue) {
  std::tm fields{};
  fields.tm_year = local.year - 1900;
  fields.tm_mon = local.month - 1;
  fields.tm_mday = local.day;
  fields.tm_hour = local.hour;
  // Takes the whole zone offset off the minutes and lets timegm sort out the range. 07:30 in zone
  // 1200 gives 30 - 480 = -450 minutes, which becomes 23:30 of the day before. timegm reads the
  // fields as UTC, so this computer's own zone has no influence.
  fields.tm_min = local.minute - (zoneValue - 720);
  fields.tm_sec = local.second;
  const std::time_t seconds = timegm(&fields);  // normalises the carry through days, months and years
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
}

// Reports the first failure only, in the order port, interval, server. The server is trimmed only
// once both numbers have passed.
TimeFieldCheck CheckNetworkTimeFields(const CString& port, const CString& interval, CString* server) {
  if (!IsNumberInRange(port, 1, 65535)) return TimeFieldCheck::kBadPort;
  if (!IsNumberInRange(interval, 60, 999999)) return TimeFieldCheck::kBadInterval;
  server->Trim(L" \t\r\n");
  if (IsValidIpAddress(*server)) {
    // These subnet masks have the form of an address but name no host, so they are refused
    // separately.
    if (*server == L"255.255.255.0" || *server == L"255.0.0.0" || *server == L"255.255.0.0") {
      return TimeFieldCheck::kBadServer;
    }
  } else if (!IsValidDomainName(*server)) {
    return TimeFieldCheck::kBadServer;
  }
  return TimeFieldCheck::kOk;
}

namespace {

// Starts with a space, so calls can be chained directly after a tag name or another attribute.
// Escaping goes character by character over the input, so the & of an inserted entity is not
// escaped again. Only value is escaped; name must be a plain literal.
std::string Attribute(const char* name, const std::string& value) {
  std::string escaped;
  for (char c : value) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return std::string(" ") + name + "=\"" + escaped + "\"";
}

// Month 3, week 2, weekday 0 at 02:00:00 becomes M03W2D0T02:00:00; week and weekday are not
// padded.
std::string DstTime(int month, int week, int weekday, int hour, int minute, int second) {
  char text[64];
  std::snprintf(text, sizeof text, "M%02dW%dD%dT%02d:%02d:%02d", month, week, weekday, hour, minute, second);
  return text;
}

std::string Compact(const WallTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

std::string Cut(std::string body) {
  // Caps a body at 1023 bytes by dropping the end; this counts bytes after escaping, not
  // characters.
  if (body.size() > 1023) body.resize(1023);
  return body;
}

}  // namespace

// The server and daylight saving sections are written in both modes and also with daylight saving
// off, so the caller must fill those fields in every case.
std::string BuildTimeConfigBody(const TimeConfig& c) {
  std::string body =
      "<TimeConfig" + Attribute("TimeMode", c.manual ? "MANUAL" : "NTP") +
      Attribute("TimeZone", std::to_string(c.zoneValue)) + "><NTPConfig" + Attribute("ServerIP", c.server) +
      Attribute("ServerPort", c.port) + Attribute("RefreshInterval", c.interval) + " /><DST" +
      Attribute("Enable", c.dstEnable ? "1" : "0") +
      Attribute("StartTime",
                DstTime(c.startMonth, c.startWeek, c.startWeekday, c.startHour, c.startMinute, c.startSecond)) +
      Attribute("EndTime", DstTime(c.endMonth, c.endWeek, c.endWeekday, c.endHour, c.endMinute, c.endSecond)) +
      Attribute("Delta", std::to_string(c.dstDelta)) + " /></TimeConfig>";
  return Cut(body);
}

std::string BuildSetTimeBody(const WallTime& local, int zoneValue) {
  // Sends the same moment twice, as wall time in the given zone and as UTC. In zone 1200 a Time of
  // 20:00:00 goes with a UTCTime of 12:00:00.
  return Cut("<REQUEST_PARAM" + Attribute("Time", Compact(local)) + Attribute("TimeZone", std::to_string(zoneValue)) +
             Attribute("IsUTCTime", "1") + Attribute("UTCTime", Compact(ToUtc(local, zoneValue))) + " />");
}
