// The SQL and the texts of the attendance pages, apart from their windows: the recognition record query and
// its cells, the daily report query, the department commands on a connection, the default and detail periods,
// and the reading of picture names and workbooks of a bulk import. Pure functions, any thread (the department
// commands use the connection they are given).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BaseClass/RecordQueries.h"
#include "BaseClass/forms/FormField.h"
#include "client/StaffRecords.h"
#include "platform/win/cstring.h"
#include "platform/win/time.h"
#include "platform/win/types.h"

class XMysql;
class XMysqlRecord;

namespace attend {

// The language lookup of a page: key and Chinese default to the text in the page's language.
typedef std::function<CString(const char* key, const wchar_t* text)> TextLookup;

// ---- Recognition records (attend_record_v) ----
// The page query: the user condition when user >= 1, the device condition when device >= 1, the cameras of
// the scope, the time range always; with a user the order is user, time, device, else device, time. page
// -100: no order or limit. Both times must be "YYYY-MM-DD hh:mm:ss" of digits; otherwise the text is empty (no
// query), as for the count.
std::wstring RecordPageQuery(int64_t user, int64_t device, const CameraScope& cameras, const std::wstring& start,
                             const std::wstring& end, int page, int pageSize);
// The page's total ("cnt") under the same conditions, counted on attend_record itself: the view adds one row of
// names to each record and never drops one, and the table's indexes answer the count alone (a count through the
// view reads every row of the range).
std::wstring RecordCountQuery(int64_t user, int64_t device, const CameraScope& cameras, const std::wstring& start,
                              const std::wstring& end);
// The temperature cell: "/" for 0 or below, else tenths of a degree as "%0.1f℃".
CString TemperatureText(int64_t tenths);
// One cell of the record page. formatted 0 gives the plain form of the daily details (the "DevName" column
// shows the manual-entry text for State 200). column is the list column; field the row's field of it.
CString RecordCellText(int column, const std::wstring& field, const XMysqlRecord& row, bool formatted,
                       const TextLookup& text);

// ---- Daily report (attend_dailyreport_v) ----
constexpr int kDailyQueryOk = 0;
constexpr int kDailyEndBeforeStart = 1;
constexpr int kDailyRangeTooLong = 2;
constexpr int kDailyUserIdTooLong = 3;  // a person filter too long to escape
// Two days 32 days apart or more need a person or a department.
constexpr int64_t kDailyMaxSpanSeconds = 2764800;
// userIdUtf8 is the person filter as typed (escaped here); departId < 1 means every department; state < 1
// every state. start and end are the pickers' texts, spanSeconds the seconds from the first to the last day.
std::string DailyReportQuery(const std::string& userIdUtf8, int64_t departId, int64_t state, const std::string& start,
                             const std::string& end, int64_t spanSeconds, int page, int pageSize, int& error);
// ---- Rules (attend_rule_v, attend_holiday) ----
// The rules page's query: the rule's number when above 0, the name (escaped here) when not empty.
std::string RuleListQuery(int64_t ruleId, const CString& name);
// True when the rule form's start and end ("YYYY-MM-DD HH:MM:SS" or "HH:MM:SS") are the same time of day: a
// shift of no length, which judges nobody.
bool RuleTimesEqual(const std::string& begin, const std::string& end);
// The calls that fill a rule's calendar for a year and delete a rule.
std::string InitRuleCall(int64_t rule, int year);
std::string DeleteRuleCall(int64_t rule);
// A rule's calendar days of one month (days: the month's length).
std::wstring RuleMonthQuery(int64_t rule, int year, int month, int days);

// ---- Device recognition records (attend_record) ----
// Whether a record pulled from a camera is stored already: its count (0 or 1) by person, time, score and
// device. userId and time are escaped already.
std::string StoredRecordCheck(const std::string& userId, const std::string& time, int score, int64_t device);

// ---- Monthly reports (attend_report_v) ----
// The report page's query for a month: the person (as typed, escaped here) wins over the department
// (departId < 1: every department); page -100 gives no order or limit, else person order, pageSize rows.
std::string MonthlyReportQuery(const std::string& userIdUtf8, int64_t departId, int year, int month, int page,
                               int pageSize);
// The staff a report run covers: people with a rule, of one department (departId >= 1) or all.
std::string ReportStaffQuery(int64_t departId);
// The call that makes one person's report of a month.
std::string CreateReportCall(int64_t user, int64_t rule, int year, int month);
// The days of a person's month in the detail workbook: every day of the rule's calendar with the person's
// daily record beside it (State 0 without one). monthText is the program's "YYYY-MM".
std::string DetailDaysQuery(int64_t user, int64_t rule, const std::string& monthText);

// The states of a day in the order of the type filter, with their text keys and defaults.
struct DAY_STATE {
  int state;
  const char* key;
  const wchar_t* text;
};
extern const DAY_STATE kDayStates[];
extern const int kDayStateCount;
// The daily page's cells: the State text of the table (or the value itself), IsWorkDate "是"/"否".
CString DailyCellText(const std::wstring& field, const XMysqlRecord& row, const std::map<std::string, CString>& states,
                      const TextLookup& text);
// Rows per page of a list of this client height (26-pixel rows), at least 10.
int DailyPageSize(int listHeight);

// ---- Periods ----
// The last day of a month: 28 to 31.
int LastDayOfMonth(int year, int month);
// The previous calendar month of the given one: first and last day (midnight).
void PreviousMonthRange(int year, int month, SYSTEMTIME& first, SYSTEMTIME& last);
// A period "YYYY-MM" (the whole month) or "YYYY-MM-DD" (that day): start at 00:00:00, end at 23:59:59; false
// when the text holds fewer than two numbers or no valid month or day.
bool ParsePeriod(const std::wstring& text, SYSTEMTIME& start, SYSTEMTIME& end);
// A recognition record's time from a camera's log, as the database reads it into one moment: "YYYY-M-D",
// optionally followed by " h:m" or "Th:m" with ":s" and ".fraction", blanks around it allowed, a real calendar
// day from the year 1000 on and a real time of day. Any other text would be stored at the moment of the pull
// and never meet the duplicate check.
bool IsStorableRecordTime(const std::string& text);

// ---- Departments (attend_depart) ----
// The list query and the insert are the staff records' (client/StaffRecords.h).
enum DepartResult {
  kDepartOk = 0,
  kDepartNameEmpty,
  kDepartNameTooLong,
  kDepartNameTaken,
  kDepartFailed,
  kDepartBuiltIn,
  kDepartNoId,
  kDepartNotFound,
};
constexpr int kDepartMaxNameChars = 32;
constexpr int64_t kBuiltInDepartMaxId = 10;
DepartResult AddDepart(XMysql& db, const CString& idText, const CString& name);
DepartResult ModifyDepart(XMysql& db, const CString& idText, const CString& name);
DepartResult DeleteDepart(XMysql& db, const CString& idText);
// The message of a result: (key, default) for add (0), modify (1) and delete (2).
struct MESSAGE_TEXT {
  const char* key;
  const wchar_t* text;
};
MESSAGE_TEXT DepartMessage(int command, DepartResult result);

// ---- Bulk import sources ----
// The six fields a picture name may carry, with their 1-based positions (0: not in the name).
struct NAME_FIELD_POSITIONS {
  int userName = 1;
  int userId = 2;
  int deptName = 3;
  int deptId = 4;
  int ruleId = 5;
  int cardId = 6;
};
// A picture file name (without folder) read into a row. The base name is the name up to its first "." (the
// whole name when that dot leads it), split at "_" with empty parts skipped. A field at position 1 to the
// number of parts takes that part, a position of 0 or below an empty text, a position past the last part
// leaves the field out; an empty or missing UserName takes the whole base name; Face1 is the path.
ImportRow PictureNameRow(const std::string& fileNameUtf8, const std::string& fullPathUtf8,
                         const NAME_FIELD_POSITIONS& positions);
// The picture folder beside a workbook: its folder (up to the last "\" or "/") + "\faceData\".
std::wstring WorkbookPictureFolder(const std::wstring& workbookPath);
// The columns row 1 of the import template holds, in order.
const std::vector<std::string>& ImportTemplateColumns();

}  // namespace attend
