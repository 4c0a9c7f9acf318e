/*
 * Builds the SQL texts for attendance records, rules, staff and reports, turns result rows into
 * cell texts, works out date ranges and checks record times and import names. The query functions
 * only return text for a caller to run, and some return an empty string when they refuse their
 * input, so a caller must test for that. AddDepart, ModifyDepart and DeleteDepart instead run
 * their statements on the connection they are given: they check the input, look for conflicts,
 * then make the change, and DepartMessage turns their result into the text for the operator. No
 * results are kept between calls.
 */
#include "client/attendance/AttendQueries.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "BaseClass/RecordQueries.h"
#include "core/SqlEscape.h"
#include "core/TextConvert.h"
#include "client/CaptureRecord.h"
#include "mysql/XMysql.h"

namespace attend {

namespace {

// Holds at most 511 characters. Longer text makes vswprintf fail and gives an empty string, not a
// statement cut in the middle.
std::wstring Format(const wchar_t* format, ...) {
  wchar_t buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
  va_end(args);
  return n > 0 ? std::wstring(buffer, static_cast<size_t>(n)) : std::wstring();
}

// Empty text, or text that does not start with a number, counts as 0.
int64_t ValueOf(const XMysqlRecord& row, const wchar_t* field) {
  return std::wcstoll(row.GetValue(field).c_str(), nullptr, 10);
}

// Centuries are leap years only when divisible by 400: 2000 is one, 1900 is not.
bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool ValidDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The years are those a Windows file time conversion accepts for SYSTEMTIME. The month test must
  // come before the table lookup below, which uses month - 1 as its index.
  if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1) return false;
  const int last = month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
  return day <= last;
}

SYSTEMTIME Day(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = static_cast<WORD>(second);
  return time;
}

// The first value of a count query: 1 a match, 0 clear ("0"), -1 no row.
int CountCheck(XMysql& db, const std::string& sql) {
  XMysqlRecord record;
  int64_t count = 0;
  db.GetFirtRecord(sql.c_str(), record, count);
  // Callers compare with exactly 1 or exactly 0, so -1 proves neither a conflict nor its absence.
  if (count < 1 || record.IsEmpty()) return -1;
  return record.m_Fields.front().second == L"0" ? 0 : 1;
}

// The id text as the built-in test reads it: leading blanks, a sign and digits; 0 without digits.
int64_t LeadingNumber(const CString& text) { return std::wcstoll(text.GetString(), nullptr, 10); }

}  // namespace

namespace {

// The conditions of the record page: the user condition when user >= 1, the device condition when device >= 1,
// the time range always (after the user, or last).
std::wstring RecordConditions(int64_t user, int64_t device, const CameraScope& cameras, const std::wstring& start,
                              const std::wstring& end) {
  std::wstring sql;
  int conditions = 0;
  // The first call gives "where", later ones "and". Call it once for each condition actually
  // added, in the order they are appended, or the statement loses its "where" or gets two.
  auto joiner = [&conditions]() { return conditions++ == 0 ? L" where " : L"  and  "; };
  const auto timeRange = [&]() {
    const wchar_t* join = joiner();
    sql += Format(L" %ls RecTime>='%ls' and  RecTime<='%ls' ", join, start.c_str(), end.c_str());
  };
  if (user >= 1) {
    const wchar_t* join = joiner();
    sql += Format(L" %ls  UserId=%lld ", join, static_cast<long long>(user));
    // The time range follows the user condition directly here and otherwise comes last. For user
    // 5, no device and no camera scope the text reads: where UserId=5 and RecTime>=start and
    // RecTime<=end.
    timeRange();
  }
  if (device > 0) {
    const wchar_t* join = joiner();
    sql += Format(L" %ls  DevID=%lld  ", join, static_cast<long long>(device));
  }
  // An empty scope text adds no condition, so the joiner must not be called for it.
  if (const std::wstring scope = CameraScopeCondition(cameras, L"DevID"); !scope.empty()) {
    const wchar_t* join = joiner();
    sql += L" " + std::wstring(join) + L" " + scope + L" ";
  }
  if (user < 1) timeRange();
  return sql;
}

// Page `page` (from 1) of the filtered records; pageSize 0 or below gives 10 rows.
std::wstring NewestRecordsPage(const std::wstring& filtered, int page, int pageSize) {
  static constexpr RECORD_PAGING kRecordPaging = {
      .view = L"attend_record_v", .table = L"attend_record", .timeField = L"RecTime"};
  const int size = pageSize > 0 ? pageSize : 10;
  // Widened before the multiplication so that a high page number cannot overflow int. Page 3 with
  // size 0 uses 10 rows and offset 20; page 0 or below reads as page 1.
  const long long offset = static_cast<long long>(size) * (page > 0 ? page - 1 : 0);
  return RecordPageByKeys(filtered, kRecordPaging, offset, size);
}

}  // namespace

std::wstring RecordPageQuery(int64_t user, int64_t device, const CameraScope& cameras, const std::wstring& start,
                             const std::wstring& end, int page, int pageSize) {
  // The times go between quotes without escaping, so any text IsSqlTimeText does not accept has to
  // be refused before the statement is built.
  if (!IsSqlTimeText(start) || !IsSqlTimeText(end)) return std::wstring();
  std::wstring sql = L"select * from attend_record_v  " + RecordConditions(user, device, cameras, start, end);
  // Page -100 stands for the whole result: the filtered query is returned without paging.
  if (page != -100) sql = NewestRecordsPage(sql, page, pageSize);
  return sql;
}

std::wstring RecordCountQuery(int64_t user, int64_t device, const CameraScope& cameras, const std::wstring& start,
                              const std::wstring& end) {
  if (!IsSqlTimeText(start) || !IsSqlTimeText(end)) return std::wstring();
  // The same conditions run here on the table and in RecordPageQuery on the view, so a column they
  // name must exist in both.
  return L"select count(0) as cnt from attend_record " + RecordConditions(user, device, cameras, start, end);
}

CString TemperatureText(int64_t tenths) {
  // Zero and negative values show as "/"; 365 becomes 36.5℃.
  if (tenths <= 0) return L"/";
  wchar_t buffer[32];
  std::swprintf(buffer, 32, L"%0.1f℃", static_cast<double>(tenths) / 10.0);
  return buffer;
}

CString RecordCellText(int column, const std::wstring& field, const XMysqlRecord& row, bool formatted,
                       const TextLookup& text) {
  const CString plain = row.GetValue(field.c_str()).c_str();
  const int64_t state = ValueOf(row, L"State");
  // The unformatted form ignores the column number and returns the stored text, with one
  // exception: the device name of a record with State 200 becomes the manual entry label.
  if (!formatted) {
    if (field == L"DevName" && state == 200) return text("ATTENDABSDLG_ADDRECORD", L"人工录入");
    return plain;
  }
  const int64_t value = ValueOf(row, field.c_str());
  switch (column) {
    case 5: return TemperatureText(value);
    case 6: return state == 200 ? text("ATTENDABSDLG_ADDRECORD", L"人工录入") : plain;
    case 7:
    case 8: {
      // As the capture cards show it: cameras that score out of 10,000 are read as hundredths.
      if (value <= 0) return plain;
      CString percent;
      percent.Format(L"%d%%", SimilarityPercent(static_cast<int>(value)));
      return percent;
    }
    case 11:
    case 12:
      // Three outcomes share one number: negative is not supported, 0 is no, and above 0 is yes.
      // The negative test must come first, or unsupported would read as no.
      if (value < 0) return text("IDS_DEV_NOSUPPORTED", L"不支持");
      return value > 0 ? text("IDS_STR_ZH_CN_VC_TIPS30", L"是") : text("IDS_STR_ZH_CN_VC_TIPS31", L"否");
    case 13:
      if (value < 0) return text("IDS_DEV_NOSUPPORTED", L"不支持");
      return value > 0 ? text("IDS_STR_TEMP_ISOK", L"正常") : text("IDS_STR_TEMP_ISERROR", L"异常");
    case 1:
    case 3:
    case 9:
    case 10:
    // These five columns show their value only when State is 1; for any other state, manual
    // entries included, they show "/".
    case 14: return state != 1 ? CString(L"/") : plain;
    default: return plain;
  }
}

const DAY_STATE kDayStates[] = {{1, "ATTENDABSDLG_TYPE_OK", L"正常"},
                                {2, "ATTENDABSDLG_LATE", L"迟到"},
                                {3, "ATTENDABSDLG_LEAVEERALY", L"早退"},
                                {4, "ATTENDABSDLG_ABS", L"旷工"},
                                {5, "ATTENDABSDLG_LATEANDLEAVEERALY", L"迟到+早退"},
                                {10, "ATTENDABSDLG_OFF1", L"请事假"},
                                {20, "ATTENDABSDLG_OFF2", L"请病假"},
                                {40, "ATTENDABSDLG_OFF3", L"请婚假"},
                                {80, "ATTENDABSDLG_OUT", L"外出"},
                                {200, "ATTENDABSDLG_ADDRECORD", L"人工录入"}};
// Taken from the table itself, so a new row needs no second change here.
const int kDayStateCount = static_cast<int>(sizeof kDayStates / sizeof kDayStates[0]);

std::string RuleListQuery(int64_t ruleId, const CString& name) {
  std::string sql = "select * from attend_rule_v  ";
  // Becomes "and" once the id condition is in. With no id and an empty name neither condition is
  // added and all rules are listed.
  const char* joiner = " where ";
  if (ruleId > 0) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, " %s  RuleID=%lld ", joiner, static_cast<long long>(ruleId));
    sql += buffer;
    joiner = "  and  ";
  }
  if (!name.IsEmpty()) sql += std::string(" ") + joiner + "  RuleName='" + EscapeSqlText(name) + "' ";
  return sql;
}

// Only the part after the last space is compared, so a full date and time equals a bare time when
// both end in 08:00:00. It is a text comparison: 8:00 and 08:00 differ.
bool RuleTimesEqual(const std::string& begin, const std::string& end) {
  const auto timeOfDay = [](const std::string& text) {
    const size_t space = text.rfind(' ');
    return space == std::string::npos ? text : text.substr(space + 1);
  };
  // An empty begin is never equal, even to an empty end, so two unset times do not count as the
  // same.
  return !begin.empty() && timeOfDay(begin) == timeOfDay(end);
}

std::string InitRuleCall(int64_t rule, int year) {
  return "call p_Attend_InitRule(" + std::to_string(rule) + "," + std::to_string(year) + ");";
}

std::string DeleteRuleCall(int64_t rule) { return "call p_Attend_DeleteRule('" + std::to_string(rule) + "');"; }

// The caller supplies the last day of the month in days, which becomes the inclusive upper bound;
// for February 2024 that is 29.
std::wstring RuleMonthQuery(int64_t rule, int year, int month, int days) {
  return Format(
      L"select * from attend_holiday where RuleID=%lld and RuleDate>='%04d-%02d-01' and "
      L"RuleDate<='%04d-%02d-%02d' ",
      static_cast<long long>(rule), year, month, year, month, days);
}

// The query always yields one row holding the count, so the caller must read its value and not
// just test for a row. A user id that f_TextToInt turns into NULL is compared as 0.
std::string StoredRecordCheck(const std::string& userId, const std::string& time, int score, int64_t device) {
  return "select count(0) from attend_record where UserID=IFNULL(f_TextToInt('" + userId +
         "'),0) and RecTime=f_TextToDateTime('" + time + "') and Score=" + std::to_string(score) +
         " and DevID=" + std::to_string(device) + " limit 1";
}

std::string MonthlyReportQuery(const std::string& userIdUtf8, int64_t departId, int year, int month, int page,
                               int pageSize) {
  std::string sql = "select * from attend_report_v ";
  const char* joiner = " where ";
  char buffer[128];
  // A user id takes precedence: when one is given, the department is ignored.
  if (userIdUtf8.empty()) {
    if (departId > 0) {
      std::snprintf(buffer, sizeof buffer, " %s DeptID='%lld' ", joiner, static_cast<long long>(departId));
      sql += buffer;
      joiner = " and ";
    }
  } else {
    sql += std::string(" ") + joiner + " UserID='" + EscapeSqlText(userIdUtf8) + "' ";
    joiner = " and ";
  }
  std::snprintf(buffer, sizeof buffer, " %s ReportMonth='%04d-%02d' ", joiner, year, month);
  sql += buffer;
  // Page -100 leaves out both the order and the limit. Otherwise page 3 with 20 rows skips 40;
  // pageSize is used as given, with no default as in DailyReportQuery.
  if (page != -100) {
    std::snprintf(buffer, sizeof buffer, " order by UserID limit %lld,%d ;",
                  static_cast<long long>(pageSize) * (page > 0 ? page - 1 : 0), pageSize);
    sql += buffer;
  }
  return sql;
}

// A department below 1 means all departments. Deleted staff and staff without a rule are left out
// either way.
std::string ReportStaffQuery(int64_t departId) {
  if (departId < 1) return "select UserID,RuleID,UserName from attend_user where  IsDel=0 and  RuleID>0;";
  return "select UserID,RuleID,UserName from attend_user where  IsDel=0 and DeptID=" + std::to_string(departId) +
         " and  RuleID>0;";
}

std::string CreateReportCall(int64_t user, int64_t rule, int year, int month) {
  char call[160];
  std::snprintf(call, sizeof call, "call p_Attend_CreateReport(%lld,%lld,'%04d-%02d-01','%04d-%02d-31');",
                static_cast<long long>(user), static_cast<long long>(rule), year, month, year, month);
  return call;
}

// monthText is a year and month, to which the days are appended. The left join keeps each calendar
// day of the rule even when the user has no daily record for it, and such a day gets State 0. The
// user test therefore belongs in the join: placed in the where clause it would drop those days.
std::string DetailDaysQuery(int64_t user, int64_t rule, const std::string& monthText) {
  char sql[512];
  std::snprintf(sql, sizeof sql,
                "select h.RuleDate, h.IsWorkDate, d.InTime, d.OutTime, d.OverTime, ifnull(d.State,0) as State from "
                "attend_holiday h left join attend_userdaily d on d.UserID=%lld and d.RecDate=h.RuleDate where "
                "h.RuleID=%lld and h.RuleDate>='%s-01' and h.RuleDate<='%s-31'",
                static_cast<long long>(user), static_cast<long long>(rule), monthText.c_str(), monthText.c_str());
  return sql;
}

std::string DailyReportQuery(const std::string& userIdUtf8, int64_t departId, int64_t state, const std::string& start,
                             const std::string& end, int64_t spanSeconds, int page, int pageSize, int& error) {
  error = kDailyQueryOk;
  // This compares text, which matches date order only when both ends use the same zero-padded
  // layout with the year first.
  if (end < start) {
    error = kDailyEndBeforeStart;
    return std::string();
  }
  std::string sql = "select * from attend_dailyreport_v where RuleDate>='" + start + "' and RuleDate<='" + end + "'";
  if (!userIdUtf8.empty()) {
    std::string escaped;
    // An id that cannot be escaped ends the call with an error and an empty query; going on
    // without the condition would list other staff too.
    if (EscapeSqlText(userIdUtf8, escaped) != kEscapeOk) {
      error = kDailyUserIdTooLong;
      return std::string();
    }
    sql += " and UserID='" + escaped + "'";
  } else if (departId < 1) {
    // The span limit applies only when neither a user nor a department narrows the result. The
    // caller works out spanSeconds, which is not checked against start and end.
    if (spanSeconds >= kDailyMaxSpanSeconds) {
      error = kDailyRangeTooLong;
      return std::string();
    }
  } else {
    sql += " and DeptID=" + std::to_string(departId);
  }
  // A state below 1 adds no condition, so days of every state are listed.
  if (state >= 1) sql += " and State='" + std::to_string(state) + "'";
  const int size = pageSize > 0 ? pageSize : 10;
  const int offset = size * (page > 0 ? page - 1 : 0);
  // A limit is always added, and there is no whole-result page here: page 2 with size 0 gives
  // "limit 10,10".
  sql += " limit " + std::to_string(offset) + "," + std::to_string(size);
  return sql;
}

CString DailyCellText(const std::wstring& field, const XMysqlRecord& row, const std::map<std::string, CString>& states,
                      const TextLookup& text) {
  const std::wstring value = row.GetValue(field.c_str());
  if (field == L"State") {
    const auto found = states.find(WideToUtf8(value));
    // A state missing from the map, or mapped to an empty text, shows its stored number instead of
    // a blank cell.
    if (found != states.end() && !found->second.IsEmpty()) return found->second;
    return value.c_str();
  }
  if (field == L"IsWorkDate") {
    // Only exactly "1" counts as a working day; an empty value shows as no.
    return value == L"1" ? text("IDS_STR_ZH_CN_VC_TIPS30", L"是") : text("IDS_STR_ZH_CN_VC_TIPS31", L"否");
  }
  return value.c_str();
}

int DailyPageSize(int listHeight) {
  // Integer division drops a partly visible row: a height of 600 gives 570 / 26 = 21. Small or
  // even negative heights still give 10 rows.
  const int rows = (listHeight - 30) / 26;
  return rows < 10 ? 10 : rows;
}

int LastDayOfMonth(int year, int month) {
  // Every month has 28 days, so the search starts there and stops at the first date ValidDate
  // refuses: February 2024 accepts 29, refuses 30 and returns 29. A year or month out of range
  // returns 28.
  int day = 28;
  while (ValidDate(year, month, day + 1)) ++day;
  return day;
}

void PreviousMonthRange(int year, int month, SYSTEMTIME& first, SYSTEMTIME& last) {
  int y = year;
  int m = month - 1;
  // January steps back into December of the year before: month 1 of 2024 gives December 2023.
  if (m < 1) {
    m = 12;
    --y;
  }
  first = Day(y, m, 1, 0, 0, 0);
  // The last day is set to midnight, unlike the end ParsePeriod gives, so a caller comparing full
  // times must extend it to cover that day.
  last = Day(y, m, LastDayOfMonth(y, m), 0, 0, 0);
}

bool ParsePeriod(const std::wstring& text, SYSTEMTIME& start, SYSTEMTIME& end) {
  int year = 0;
  int month = 0;
  int day = 0;
  // The number of fields read selects the case: two mean a whole month, three a single day. The 4
  // and 2 are maximum widths, so shorter numbers are accepted as well.
  const int n = std::swscanf(text.c_str(), L"%04d-%02d-%02d", &year, &month, &day);
  if (n == 2) {
    // The date is checked before anything is written, so start and end keep their old values when
    // the result is false.
    if (!ValidDate(year, month, 1)) return false;
    start = Day(year, month, 1, 0, 0, 0);
    // The end is the last second of the period, so an inclusive comparison covers the whole day:
    // 2024-02 runs to the 29th at 23:59:59.
    end = Day(year, month, LastDayOfMonth(year, month), 23, 59, 59);
    return true;
  }
  if (n == 3) {
    if (!ValidDate(year, month, day)) return false;
    start = Day(year, month, day, 0, 0, 0);
    end = Day(year, month, day, 23, 59, 59);
    return true;
  }
  return false;
}

// Walks the text once from left to right. Accepted is a date, optionally followed by a space or
// "T" and a time whose seconds and fraction may be missing; blanks around the whole are ignored.
bool IsStorableRecordTime(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t at = 0;
  size_t end = text.size();
  while (at < end && blank(text[at])) ++at;
  while (end > at && blank(text[end - 1])) --end;
  // Reads minDigits to maxDigits digits; false when fewer are there.
  const auto number = [&](size_t minDigits, size_t maxDigits, int& value) {
    const size_t start = at;
    // At most four digits are ever asked for, so the sum cannot overflow.
    value = 0;
    while (at < end && at - start < maxDigits && digit(text[at])) value = value * 10 + (text[at++] - '0');
    return at - start >= minDigits;
  };
  // Steps forward only on a match, so an optional sign can be tried without losing the position.
  const auto sign = [&](char c) { return at < end && text[at] == c ? (++at, true) : false; };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The year needs exactly four digits, while month and day may have one or two.
  if (!number(4, 4, year) || !sign('-') || !number(1, 2, month) || !sign('-') || !number(1, 2, day)) return false;
  // A date that ends here is complete and keeps time 0:00:00. Anything after it must form at least
  // hours and minutes.
  if (at < end) {
    if (!sign(' ') && !sign('T')) return false;
    if (!number(1, 2, hour) || !sign(':') || !number(1, 2, minute)) return false;
    if (sign(':')) {
      if (!number(1, 2, second)) return false;
      if (sign('.')) {
        const size_t fraction = at;
        while (at < end && digit(text[at])) ++at;
        // A point must be followed by at least one digit; how many follow does not matter.
        if (at == fraction) return false;
      }
    }
  }
  // Text left over after a valid beginning refuses the whole, for example a time zone suffix.
  if (at != end) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month range has to be settled before it serves as an index into kDays below.
  if (year < 1000 || month < 1 || month > 12 || day < 1) return false;
  if (day > (month == 2 && IsLeap(year) ? 29 : kDays[month - 1])) return false;
  return hour <= 23 && minute <= 59 && second <= 59;
}

DepartResult AddDepart(XMysql& db, const CString& idText, const CString& name) {
  if (name.IsEmpty()) return kDepartNameEmpty;
  if (name.GetLength() > kDepartMaxNameChars) return kDepartNameTooLong;
  const std::string escapedName = EscapeSqlText(name);
  // Only a confirmed match refuses the name; when the count query gives no row, the insert is
  // still tried.
  if (CountCheck(db, "select count(0) from attend_depart where    DeptName='" + escapedName + "' ;") == 1) {
    return kDepartNameTaken;
  }
  const int64_t id = LeadingNumber(idText);
  bool useId = false;
  if (!idText.IsEmpty() && id > 0) {
    // The typed id is used only when it is positive and the query confirms that no department has
    // it. If it is taken, the department is not refused: it is inserted with 0 passed as the id.
    useId = CountCheck(db, "select count(0) from attend_depart where DeptID='" + EscapeSqlText(idText) + "' ;") == 0;
  }
  // InsertDepart gets the name as typed, not escapedName, which was made for the query above.
  return InsertDepart(db, useId ? id : 0, CStringToUtf8(name)) > 0 ? kDepartOk : kDepartFailed;
}

DepartResult ModifyDepart(XMysql& db, const CString& idText, const CString& name) {
  if (name.IsEmpty()) return kDepartNameEmpty;
  if (name.GetLength() > kDepartMaxNameChars) return kDepartNameTooLong;
  // The id is judged by its leading number, so this must come before any statement: built-in
  // departments are refused without touching the database.
  if (LeadingNumber(idText) <= kBuiltInDepartMaxId) return kDepartBuiltIn;
  const std::string escapedId = EscapeSqlText(idText);
  const std::string escapedName = EscapeSqlText(name);
  // The department's own id is excluded, or saving it under its present name would count as a
  // duplicate.
  if (CountCheck(db, "select count(0) from attend_depart where DeptID<>'" + escapedId + "' and DeptName='" +
                         escapedName + "' ;") == 1) {
    return kDepartNameTaken;
  }
  int64_t value = 0;
  const std::string sql = "update  attend_depart set DeptName='" + escapedName + "' where DeptID='" + escapedId + "';";
  return db.ExecSql(sql, value) && value > 0 ? kDepartOk : kDepartFailed;
}

DepartResult DeleteDepart(XMysql& db, const CString& idText) {
  if (idText.IsEmpty() || idText.GetLength() > kDepartMaxNameChars) return kDepartNoId;
  if (LeadingNumber(idText) <= kBuiltInDepartMaxId) return kDepartBuiltIn;
  const std::string escapedId = EscapeSqlText(idText);
  // Only a confirmed count of 0 means not found. Without an answer the procedure is still called,
  // and its result decides.
  if (CountCheck(db, "select count(0) from attend_depart where DeptID='" + escapedId + "' ;") == 0) {
    return kDepartNotFound;
  }
  XMysqlRecord record;
  int64_t count = 0;
  db.GetFirtRecord(("call p_Attend_DeleteDepart('" + escapedId + "') ;").c_str(), record, count);
  // An answer without "ret" says nothing was deleted.
  const std::wstring* ret = record.FindValue(L"ret");
  // The empty test is needed because wcstoll reads empty text as 0, which here means success.
  if (count >= 1 && ret != nullptr && !ret->empty() && std::wcstoll(ret->c_str(), nullptr, 10) == 0) return kDepartOk;
  return kDepartFailed;
}

MESSAGE_TEXT DepartMessage(int command, DepartResult result) {
  // command is 0 for adding and 1 for modifying; any other value gets the delete texts. The name
  // and id errors read the same for each command.
  switch (result) {
    case kDepartNameEmpty: return {"ATTENDEPTDLG_NAMEEMPTY", L"部门名称不能为空"};
    case kDepartNameTooLong: return {"ATTENDEPTDLG_NAMELEN", L"输入部门长度最大为32字符"};
    case kDepartNameTaken: return {"ATTENDEPTDLG_NAMEEXITS", L"部门名称不允许重复"};
    case kDepartNoId: return {"ATTENDEPTDLG_SELECTDEL_FRIST", L"请选择需要删除部门ID"};
    case kDepartNotFound: return {"ATTENDEPTDLG_NOFIND_DEPT", L"此部门已不存在"};
    case kDepartBuiltIn:
      return command == 1 ? MESSAGE_TEXT{"ATTENDEPTDLG_INNERGRP_NOMODIFY", L"系统内置用户组，不允许修改"}
                          : MESSAGE_TEXT{"ATTENDEPTDLG_INNERGRP_NODELETED", L"系统内置用户组，不允许删除"};
    case kDepartOk:
      if (command == 0) return {"ATTENDEPTDLG_ADDOK", L"增加部门成功"};
      if (command == 1) return {"ATTENDEPTDLG_EDITOK", L"修改部门成功"};
      return {"ATTENDEPTDLG_DELOK", L"删除部门成功"};
    case kDepartFailed:
    default:
      if (command == 0) return {"ATTENDEPTDLG_ADDERR", L"增加部门失败"};
      if (command == 1) return {"ATTENDEPTDLG_EDITFAIL", L"修改部门失败"};
      return {"ATTENDEPTDLG_DELFAIL", L"此部门已被使用，不能删除"};
  }
}

ImportRow PictureNameRow(const std::string& fileNameUtf8, const std::string& fullPathUtf8,
                         const NAME_FIELD_POSITIONS& positions) {
  // The name ends at its first dot, so "A_12.old.jpg" gives "A_12". A name that begins with a dot
  // is kept whole instead of becoming empty.
  const size_t dot = fileNameUtf8.find('.');
  const std::string name = dot != 0 ? fileNameUtf8.substr(0, dot) : fileNameUtf8;
  std::vector<std::string> parts;
  size_t from = 0;
  while (from <= name.size()) {
    const size_t to = name.find('_', from);
    const std::string part = name.substr(from, to == std::string::npos ? std::string::npos : to - from);
    // Empty parts are dropped and do not count as positions: "A__12" has A at 1 and 12 at 2.
    if (!part.empty()) parts.push_back(part);
    if (to == std::string::npos) break;
    from = to + 1;
  }
  ImportRow row;
  const std::pair<const char*, int> fields[] = {{"UserName", positions.userName}, {"UserID", positions.userId},
                                                {"DeptName", positions.deptName}, {"DeptID", positions.deptId},
                                                {"RuleID", positions.ruleId},     {"UserCardID", positions.cardId}};
  for (const auto& [column, position] : fields) {
    // A position beyond the last part leaves its column out of the row, while one below 1 adds it
    // with empty text. For "A_12" with user name 1, user id 2, department name 3 and rule id 0,
    // the row gets A and 12, no DeptName and an empty RuleID.
    if (position > static_cast<int>(parts.size())) continue;
    row[column] = position >= 1 ? parts[position - 1] : std::string();
  }
  const auto userName = row.find("UserName");
  // Without a usable part the whole name, less its extension, serves as the user name, so a
  // picture simply named after its person still works.
  if (userName == row.end() || userName->second.empty()) row["UserName"] = name;
  row["Face1"] = fullPathUtf8;
  return row;
}

std::wstring WorkbookPictureFolder(const std::wstring& workbookPath) {
  const size_t back = workbookPath.rfind(L'\\');
  const size_t slash = workbookPath.rfind(L'/');
  size_t cut = std::wstring::npos;
  if (back != std::wstring::npos) cut = back;
  // The later of the two separators wins, so mixed paths work: "D:\a/b.xlsx" is cut to "D:\a" and
  // gives "D:\a\faceData\".
  if (slash != std::wstring::npos && (cut == std::wstring::npos || slash > cut)) cut = slash;
  const std::wstring folder = cut == std::wstring::npos ? std::wstring() : workbookPath.substr(0, cut);
  return folder + L"\\faceData\\";
}

// The list is built on the first call and lives until the program ends, so the returned reference
// may be kept. The columns PictureNameRow fills are all among these names, so a renamed column has
// to change in both places.
const std::vector<std::string>& ImportTemplateColumns() {
  static const std::vector<std::string> columns = {"UserName",   "UserCardID",  "DeptName", "StartTM",    "EndTM",
                                                   "DeptID",     "RuleID",      "Face1",    "Face2",      "Face3",
                                                   "UserID",     "CompanyName", "Birthday", "JoinInTime", "UserLevel",
                                                   "HealthInfo", "Info1",       "Info2",    "Info3"};
  return columns;
}

}  // namespace attend
