// The statements of the capture and alarm record pages and of the alarm handling, as plain functions: the page
// texts (filters of numbers and of times the program formats itself, newest first, one page), the capture
// list's cell texts, the unhandled alarms page by page, the handling update with its outcome, and the reading of
// a job's JSON result.
#pragma once

#include <cstdint>
#include <json/json.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "BaseClass/RecordQueries.h"
#include "client/capture/CaptureCodeTables.h"
#include "client/CaptureRecord.h"
#include "client/FaceRecordCall.h"
#include "mysql/XMysql.h"
#include "platform/win/cstring.h"

// The page number that asks the alarm query for its text without order and limit.
constexpr int kAlarmQueryNoPaging = -100;

// Results of the alarm handling.
constexpr int kAlarmHandled = 0;
constexpr int kAlarmHandleFailed = -17889;          // statement not run: database error or over-long text
constexpr int kAlarmHandledByOther = -18000012;      // the alarm was handled already
constexpr int kAlarmHandleBadRecord = -10999997;     // no such alarm (or record id 0 or below)
// The handling statement's buffer: the statement with its terminating zero must fit.
constexpr size_t kAlarmHandleStatementBytes = 4096;

// "select * from device_pvfrec_v ..." of one page (from 1) of pageSize rows; kind 1..5 and deviceId above 0
// filter, and the rows keep to the cameras of the scope. An empty text when end sorts before start (both
// "YYYY-MM-DD hh:mm:ss").
std::wstring CaptureRecordPageQuery(int kind, int64_t deviceId, const CameraScope& cameras, const std::wstring& start,
                                    const std::wstring& end, int page, int pageSize);

// The same of device_alarm_v with the handling user (1 and above filters); page kAlarmQueryNoPaging gives the
// text without order and limit.
std::wstring AlarmRecordPageQuery(int64_t userId, int64_t deviceId, const CameraScope& cameras,
                                  const std::wstring& start, const std::wstring& end, int page, int pageSize);

// The capture list's cells 1..7 (kind, time, device, vehicle class, vehicle type, colour, plate number) of a
// device_pvfrec_v row. The tables are those of the record query (no -1 entries); look-ups may add entries.
CString CaptureRecordCellText(int column, const XMysqlRecord& row, std::map<int, CString>& kindNames,
                              CAPTURE_CODE_TABLES& tables);

// One page of the unhandled alarms and how many there are in all.
struct UnhandledAlarmPage {
  int64_t total = 0;
  std::vector<Json::Value> messages;  // newest first
};
// The alarms an operator cleared from the unhandled list (they stay unhandled in the database), by record id: a set,
// not a mark, because with several writers (or a cluster's id steps) an alarm committed after the clearing may have
// a lower id than one cleared, and it was never shown.
typedef std::set<int64_t> ClearedAlarmIds;
// "select ... from device_alarm" of the unhandled alarms (CheckRet 0) of the scope's cameras that are not cleared,
// newest first, page `page` (from 0) of pageSize rows.
std::string UnhandledAlarmPageQuery(const ClearedAlarmIds& cleared, const CameraScope& cameras, int page,
                                    int pageSize);
// Reads that page and the count as the alarm writer's messages ("id", "from", "code", "data", "value"."time",
// "imgfile"); false when a statement failed.
bool ReadUnhandledAlarms(XMysql& db, const ClearedAlarmIds& cleared, const CameraScope& cameras, int page,
                         int pageSize, UnhandledAlarmPage& out);

// Records the handling of one unhandled alarm of the scope's cameras: kAlarmHandled when the row was changed;
// kAlarmHandledByOther when it exists but was handled already; kAlarmHandleBadRecord when it does not exist or
// its camera is outside the scope (no SQL for an id below 1); kAlarmHandleFailed when a statement failed or
// would not fit its buffer.
int HandleAlarmRecord(XMysql& db, int64_t recordId, const CameraScope& cameras, int64_t userId,
                      const CString& checkInfo);

// The member "code" of a job result: an integer as it is, a real number truncated, a text parsed, a boolean 0
// or 1, a missing member 0. False (code untouched) unless the text is a JSON object of two members or more.
bool ReadJobResultCode(const std::string& text, int& code);

// The staff row of a recognised person, for the pictures and department a capture pane shows beside it.
std::string StaffFaceQuery(int64_t userId);

// ---- The capture writers' statements (texts escaped on the writer's connection) ----
// A face capture: BuildFaceRecordCall (client/FaceRecordCall.h).
// A person, vehicle, plate or other capture: its row with the fields of its kind (FileType % 10).
std::string BuildCaptureRecordInsert(XMysql& db, const _CAPTURE_RECORD& record);
