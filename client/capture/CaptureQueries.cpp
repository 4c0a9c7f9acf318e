/*
 * Builds the SQL for the capture and alarm pages, the unhandled list, alarm handling and capture
 * inserts, and turns rows and job replies into cell texts, JSON messages and result codes. The
 * record pages gather their conditions as wide text and pass the filtered select to
 * NewestFirstPage. The unhandled list is UTF-8 instead, and its count and page share the same
 * condition helpers. No state is kept between calls: connection, camera scope and cleared ids come
 * from the caller.
 */
#include "client/capture/CaptureQueries.h"

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BaseClass/RecordQueries.h"
#include "client/RecordJournal.h"
#include "core/PictureStore.h"
#include "core/SqlEscape.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "platform/win/codepage.h"

namespace {

// vswprintf returns a negative number when the text exceeds the 512 characters, and the piece then
// comes back empty, not cut. Pass short pieces only; the camera condition, which grows with its
// ids, is joined by concatenation.
std::wstring Format(const wchar_t* format, ...) {
  wchar_t buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
  va_end(args);
  return n > 0 ? std::wstring(buffer, static_cast<size_t>(n)) : std::wstring();
}

// An absent column and a text that does not start with a number both give 0, the same as a stored
// 0.
int64_t IntValue(const XMysqlRecord& row, const wchar_t* name) {
  const std::wstring* value = row.FindValue(name);
  return value == nullptr ? 0 : std::wcstoll(value->c_str(), nullptr, 10);
}

CString TextValue(const XMysqlRecord& row, const wchar_t* name) {
  const std::wstring* value = row.FindValue(name);
  return value == nullptr ? CString() : CString(value->c_str());
}

constexpr RECORD_PAGING kCapturePaging = {.view = L"device_pvfrec_v", .table = L"device_pvfrec", .timeField = L"AddTM"};
constexpr RECORD_PAGING kAlarmPaging = {.view = L"device_alarm_v", .table = L"device_alarm", .timeField = L"AddTM"};

// Page `page` (from 1) of pageSize rows of the filtered view.
std::wstring NewestFirstPage(const std::wstring& filtered, const RECORD_PAGING& paging, int page, int pageSize) {
  // Raising both values to 1 keeps the offset from going negative. It is multiplied as long long,
  // so large pages do not overflow int: page 3 of 20 rows skips 40.
  if (pageSize < 1) pageSize = 1;
  if (page < 1) page = 1;
  return RecordPageByKeys(filtered, paging, static_cast<long long>(pageSize) * (page - 1), pageSize);
}

}  // namespace

// The joiner starts as "where" and becomes "and" once a filter is written, so every combination
// gives one clause. Kind 3 with no device or camera condition gives FileType=3 after "where";
// without filters the time range takes the "where" itself.
std::wstring CaptureRecordPageQuery(int kind, int64_t deviceId, const CameraScope& cameras, const std::wstring& start,
                                    const std::wstring& end, int page, int pageSize) {
  // Year-first times of fixed width sort as text in time order, so a string comparison finds a
  // reversed range. Both go between quotes unescaped below, so they must pass IsSqlTimeText first.
  if (end < start || !IsSqlTimeText(start) || !IsSqlTimeText(end)) return std::wstring();
  std::wstring sql = L"select * from device_pvfrec_v  ";
  const wchar_t* joiner = L" where ";
  if (kind > 0) {
    sql += Format(L" %ls  FileType=%d  ", joiner, kind);
    joiner = L"  and  ";
  }
  if (deviceId > 0) {
    sql += Format(L" %ls  DeviceID=%lld  ", joiner, static_cast<long long>(deviceId));
    joiner = L"  and  ";
  }
  if (const std::wstring scope = CameraScopeCondition(cameras, L"DeviceID"); !scope.empty()) {
    sql += L" " + std::wstring(joiner) + L" " + scope + L" ";
    joiner = L"  and  ";
  }
  sql += Format(L" %ls AddTM>='%ls' and  AddTM<='%ls' ", joiner, start.c_str(), end.c_str());
  return NewestFirstPage(sql, kCapturePaging, page, pageSize);
}

std::wstring AlarmRecordPageQuery(int64_t userId, int64_t deviceId, const CameraScope& cameras,
                                  const std::wstring& start, const std::wstring& end, int page, int pageSize) {
  if (end < start || !IsSqlTimeText(start) || !IsSqlTimeText(end)) return std::wstring();
  std::wstring sql = L"select * from device_alarm_v  ";
  const wchar_t* joiner = L" where ";
  if (userId >= 1) {
    sql += Format(L" %ls  UserId=%lld ", joiner, static_cast<long long>(userId));
    joiner = L"  and  ";
  }
  if (deviceId > 0) {
    sql += Format(L" %ls  DeviceID=%lld  ", joiner, static_cast<long long>(deviceId));
    joiner = L"  and  ";
  }
  if (const std::wstring scope = CameraScopeCondition(cameras, L"DeviceID"); !scope.empty()) {
    sql += L" " + std::wstring(joiner) + L" " + scope + L" ";
    joiner = L"  and  ";
  }
  sql += Format(L" %ls AddTM>='%ls' and  AddTM<='%ls' ", joiner, start.c_str(), end.c_str());
  // The marker is tested before NewestFirstPage, which raises pages below 1 to 1 and would turn
  // -100 into the first page.
  if (page != kAlarmQueryNoPaging) sql = NewestFirstPage(sql, kAlarmPaging, page, pageSize);
  return sql;
}

// FileType is read first because it decides which columns apply to the row. Name look-ups use
// operator[], so an unknown code gives an empty cell and the maps cannot be const.
CString CaptureRecordCellText(int column, const XMysqlRecord& row, std::map<int, CString>& kindNames,
                              CAPTURE_CODE_TABLES& tables) {
  const int kind = static_cast<int>(IntValue(row, L"FileType"));
  switch (column) {
    case 1:
      if (kind < -1) return L"/";
      return kindNames[kind];
    case 2: return TextValue(row, L"AddTM");
    case 3: return TextValue(row, L"DevName");
    case 4: {
      const int cycle = static_cast<int>(IntValue(row, L"Vehicle_cycle"));
      if (cycle == -1) return L"/";
      if (cycle == 0 || cycle == 1) return tables.VehicleClassNames[cycle];
      return CString();
    }
    case 5: {
      const int type = static_cast<int>(IntValue(row, L"Vehicle_type"));
      if (kind == 3) return tables.MotorVehicleTypeNames[type];
      if (kind == 5) return tables.NonMotorVehicleTypeNames[type];
      return L"/";
    }
    case 6: {
      // Body and plate colours are separate columns with separate tables, chosen by kind. -1 is
      // answered before the look-up because operator[] would otherwise create an empty entry for
      // it.
      if (kind == 3 || kind == 5) {
        const int color = static_cast<int>(IntValue(row, L"Vehicle_color"));
        return color == -1 ? CString(L"/") : tables.BodyColorNames[color];
      }
      if (kind == 4) {
        const int color = static_cast<int>(IntValue(row, L"Plate_color"));
        return color == -1 ? CString(L"/") : tables.PlateColorNames[color];
      }
      if (kind == 2 || kind > 5) return CString();
      return L"/";
    }
    case 7: return kind > 1 ? TextValue(row, L"Plate_num") : CString(L"/");
    default: return TextValue(row, L"RecordID");
  }
}

namespace {

// " and DeviceID in (...)" of a scope that is not every camera; empty for every camera.
std::string AndCameras(const CameraScope& cameras) {
  const std::wstring condition = CameraScopeCondition(cameras, L"DeviceID");
  return condition.empty() ? std::string() : " and " + WstringToUtf8(condition);
}

// " and not (...)" of the cleared ids: runs of consecutive ids as ranges, the others in one list; empty when none.
std::string AndNotCleared(const ClearedAlarmIds& cleared) {
  if (cleared.empty()) return std::string();
  std::string ranges;
  std::string singles;
  for (auto it = cleared.begin(); it != cleared.end();) {
    const int64_t first = *it;
    int64_t last = first;
    // The set iterates in ascending order without duplicates, so one pass finds the runs. Ids
    // 3,4,5,9,10 give "and not (RecordID between 3 and 5 or RecordID in (9,10))".
    for (++it; it != cleared.end() && *it == last + 1; ++it) last = *it;
    // Three consecutive ids or more become a range, which keeps the statement short when a long
    // stretch was cleared; a pair goes into the list.
    if (last - first >= 2) {
      ranges += (ranges.empty() ? "" : " or ") + std::string("RecordID between ") + std::to_string(first) + " and " +
                std::to_string(last);
    } else {
      for (int64_t id = first; id <= last; ++id) singles += (singles.empty() ? "" : ",") + std::to_string(id);
    }
  }
  std::string condition = ranges;
  if (!singles.empty()) condition += (condition.empty() ? "" : " or ") + std::string("RecordID in (") + singles + ")";
  return " and not (" + condition + ")";
}

}  // namespace

std::string UnhandledAlarmPageQuery(const ClearedAlarmIds& cleared, const CameraScope& cameras, int page,
                                    int pageSize) {
  if (pageSize < 1) pageSize = 1;
  if (page < 0) page = 0;
  // Pages count from 0 here, unlike the record pages: page 2 of 20 rows gives "limit 40,20".
  // ReadUnhandledAlarms reads the time by the alias AlarmTime, so both names must change together.
  return "select RecordID,AlarmTypeID,DeviceID,AlarmInfo,ImagePath,"
         "DATE_FORMAT(AddTM,'%Y-%m-%d %H:%i:%s') as AlarmTime from device_alarm "
         "where CheckRet=0" +
         AndNotCleared(cleared) + AndCameras(cameras) + " order by RecordID desc limit " +
         std::to_string(static_cast<long long>(page) * pageSize) + "," + std::to_string(pageSize);
}

// Use the output only after true: when the page statement fails, total is already set while
// messages is empty. Count and page are separate statements, so an alarm written between them can
// make the two differ.
bool ReadUnhandledAlarms(XMysql& db, const ClearedAlarmIds& cleared, const CameraScope& cameras, int page, int pageSize,
                         UnhandledAlarmPage& out) {
  out = UnhandledAlarmPage();
  // These conditions must stay the same as in UnhandledAlarmPageQuery, or the total no longer
  // matches the pages.
  const std::string count =
      "select count(0) from device_alarm where CheckRet=0" + AndNotCleared(cleared) + AndCameras(cameras);
  if (!db.ExecSqlA(count.c_str(), out.total)) return false;
  XMysqlRecordList rows;
  int64_t found = 0;
  if (!db.Select_SQL_V1(UnhandledAlarmPageQuery(cleared, cameras, page, pageSize).c_str(), rows, found)) return false;
  for (const XMysqlRecord& row : rows) {
    Json::Value message;
    message["id"] = static_cast<Json::Int64>(IntValue(row, L"RecordID"));
    message["from"] = row.GetValueUtf8(L"DeviceID");
    message["code"] = static_cast<int>(IntValue(row, L"AlarmTypeID"));
    message["data"] = row.GetValueUtf8(L"AlarmInfo");
    message["value"]["time"] = row.GetValueUtf8(L"AlarmTime");
    message["imgfile"] = CStringToUtf8(LocalPicturePath(CString(row.GetValue(L"ImagePath").c_str())));
    out.messages.push_back(std::move(message));
  }
  return true;
}

// The update itself decides who handles the alarm: its CheckRet=0 condition lets only the first of
// two operators match the row. When no row changed, a further count tells a handled alarm from an
// absent one.
int HandleAlarmRecord(XMysql& db, int64_t recordId, const CameraScope& cameras, int64_t userId,
                      const CString& checkInfo) {
  if (recordId < 1) return kAlarmHandleBadRecord;
  if (!cameras.all) {
    // An alarm of a camera outside the scope is answered as one that does not exist.
    const std::string camera = "select DeviceID from device_alarm where RecordID=" + std::to_string(recordId) + ";";
    XMysqlRecordList rows;
    int64_t found = 0;
    if (!db.Select_SQL_V1(camera.c_str(), rows, found)) return kAlarmHandleFailed;
    if (rows.empty()) return kAlarmHandleBadRecord;
    const int64_t device = IntValue(rows.front(), L"DeviceID");
    if (std::find(cameras.ids.begin(), cameras.ids.end(), device) == cameras.ids.end()) return kAlarmHandleBadRecord;
  }
  const std::wstring wide(checkInfo.GetString(), static_cast<size_t>(checkInfo.GetLength()));
  const std::string escaped = db.EscapeText(win::FromWide(wide, CP_UTF8));
  std::unique_ptr<char[]> sql(new char[kAlarmHandleStatementBytes]);
  const int n = std::snprintf(sql.get(), kAlarmHandleStatementBytes,
                              "update device_alarm set CheckInfo='%s',CheckRet=1,UserId=%lld,CheckTM=now() "
                              "where RecordID=%lld and CheckRet=0;",
                              escaped.c_str(), static_cast<long long>(userId), static_cast<long long>(recordId));
  // snprintf returns the length the full text needs without its final zero, so 4095 fits and 4096
  // was cut. The where clause stands last and would be lost first, so a cut statement must not
  // run.
  if (n < 0 || static_cast<size_t>(n) >= kAlarmHandleStatementBytes) {
    Json::Value entry;
    entry["ac"] = "alarmhandle";
    entry["msg"] = "statement too long";
    entry["bytes"] = n;
    entry["func"] = "HandleAlarmRecord";
    WRITE_LOG(entry, 1);
    return kAlarmHandleFailed;
  }
  int64_t changed = 0;
  if (!db.ExecSqlA(sql.get(), changed)) return kAlarmHandleFailed;
  if (changed >= 1) return kAlarmHandled;
  const std::string exists = "select count(0) from device_alarm where RecordID=" + std::to_string(recordId) + ";";
  int64_t count = 0;
  if (!db.ExecSqlA(exists.c_str(), count)) return kAlarmHandleFailed;
  return count > 0 ? kAlarmHandledByOther : kAlarmHandleBadRecord;
}

// The size is checked before the look-up because operator[] adds a null member for a missing key;
// that null then ends as 0 in the last branch. With a second member present, 2.9 gives 2, "17"
// gives 17 and "abc" gives 0, while {"code":5} alone returns false.
bool ReadJobResultCode(const std::string& text, int& code) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return false;
  if (!root.isObject() || root.size() < 2) return false;
  const Json::Value& value = root["code"];
  if (value.isBool()) {
    code = value.asBool() ? 1 : 0;
  } else if (value.isIntegral()) {
    code = static_cast<int>(value.asInt64());
  } else if (value.isDouble()) {
    code = static_cast<int>(value.asDouble());
  } else if (value.isString()) {
    code = static_cast<int>(std::strtol(value.asCString(), nullptr, 10));
  } else {
    code = 0;
  }
  return true;
}

std::string StaffFaceQuery(int64_t userId) {
  return "select * from attend_user_v where userid=" + std::to_string(userId) + " limit 1;";
}

// The last digit of FileType picks the columns and is also the kind stored: 13 is written as 3.
// The receive key's places in each format stay empty without a key. An empty result means the
// statement could not be built.
std::string BuildCaptureRecordInsert(XMysql& db, const _CAPTURE_RECORD& r) {
  const int kind = r.FileType % 10;
  const long long device = static_cast<long long>(r.Device.id);
  const std::string time = db.EscapeText(CStringToUtf8(r.AddTM));
  const std::string path = db.EscapeText(CStringToUtf8(StoredPicturePath(r.ImagePath)));
  // A record with a receive key names it, and a second insert of the same key leaves the stored row alone.
  const bool keyed = IsReceiveKey(r.RecvKey);
  const std::string keyColumn = keyed ? ",RecvKey" : "";
  // The key is quoted without escaping, so only text that IsReceiveKey accepts may reach this
  // line.
  const std::string keyValue = keyed ? ",UNHEX('" + r.RecvKey + "')" : "";
  const char* onDuplicate = keyed ? " on duplicate key update RecordID=RecordID" : "";
  // The 1024 bytes must hold the fixed text, the numbers and the key parts; time and path are
  // added by their own length. Only kind 4 has a plate, so it enlarges the buffer itself before
  // formatting.
  std::vector<char> sql(time.size() + path.size() + 1024);
  int length = 0;
  if (kind == 1) {
    length = std::snprintf(sql.data(), sql.size(),
                           "insert into device_pvfrec(DeviceID,FileType,AddTM,ImagePath%s) value "
                           "('%lld','%d','%s','%s'%s)%s;",
                           keyColumn.c_str(), device, kind, time.c_str(), path.c_str(), keyValue.c_str(), onDuplicate);
  } else if (kind == 3 || kind == 5) {
    length = std::snprintf(sql.data(), sql.size(),
                           "insert into device_pvfrec(DeviceID,FileType,Vehicle_cycle,Vehicle_type,Vehicle_color,AddTM,"
                           "ImagePath%s) value ('%lld','%d', '%d', '%d','%d', '%s','%s'%s)%s;",
                           keyColumn.c_str(), device, kind, r.Vehicle_cycle, r.Vehicle_type, r.Vehicle_color,
                           time.c_str(), path.c_str(), keyValue.c_str(), onDuplicate);
  } else if (kind == 4) {
    const std::string plate = db.EscapeText(CStringToUtf8(r.Plate_num));
    sql.resize(sql.size() + plate.size());
    length = std::snprintf(sql.data(), sql.size(),
                           "insert into device_pvfrec(DeviceID,FileType,Plate_color,Plate_num,AddTM,ImagePath%s) value "
                           "('%lld','%d', '%d', '%s', '%s','%s'%s)%s;",
                           keyColumn.c_str(), device, kind, r.Plate_color, plate.c_str(), time.c_str(), path.c_str(),
                           keyValue.c_str(), onDuplicate);
  } else {
    length = std::snprintf(sql.data(), sql.size(),
                           "insert into device_pvfrec(DeviceID,FileType,AddTM,ImagePath%s) value "
                           "('%lld','%d', '%s','%s'%s)%s;",
                           keyColumn.c_str(), device, kind, time.c_str(), path.c_str(), keyValue.c_str(), onDuplicate);
  }
  // A length equal to the buffer size already means a cut text, since the terminating zero needs a
  // byte too.
  if (length <= 0 || static_cast<size_t>(length) >= sql.size()) return std::string();
  return std::string(sql.data(), static_cast<size_t>(length));
}
