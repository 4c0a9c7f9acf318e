/*
 * Turns what the sign-in pages gather into SQL and turns the outcome into result codes, which the
 * message functions map to a text key and a default text. Room saves go through the device cache,
 * deletes through stored procedures, and a meeting through one transaction on the caller's
 * connection. CheckMeeting has to pass before StoreMeeting, which does not repeat its tests. Id
 * lists go through NumericIds, so the batched statements hold integers only, while free text is
 * escaped before it enters a statement.
 */
#include "client/signin/SignInModel.h"

#include <json/json.h>

#include <charconv>
#include <list>

#include "core/LockPtr.h"
#include "core/SqlEscape.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "client/DataCache.h"
#include "client/RoleCameras.h"
#include "client/SqlText.h"
#include "client/AppServices.h"
#include "mysql/XMysql.h"

namespace {

constexpr int kMaxIdChars = 32;

bool MaySignIn() {
  if (AppServices().HasRight("signin")) return true;
  Json::Value entry;
  entry["msg"] = "sign-in action refused: no right";
  WRITE_LOG(entry, 2);
  return false;
}

// A decimal integer, all of the text; false for anything else.
bool ParseId(const std::string& text, int64_t& id) {
  // from_chars takes no leading space or plus sign and reports a number beyond int64_t as an
  // error. For "12a" it stops at the "a", so the end test fails; id may then already hold 12 and
  // must not be used after false.
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  return error == std::errc() && end == text.data() + text.size();
}

std::vector<int64_t> NumericIds(const std::vector<std::string>& texts) {
  std::vector<int64_t> ids;
  for (const std::string& text : texts) {
    int64_t id = 0;
    if (ParseId(text, id)) {
      ids.push_back(id);
    } else {
      Json::Value entry;
      entry["msg"] = "skipped an id that is not a number";
      entry["id"] = text;
      WRITE_LOG(entry, 2);
    }
  }
  return ids;
}

// "0" from the count query means free; a failed query counts as free, the write then decides.
bool NameTaken(const std::string& sql) {
  // The count comes back as text, so any value but "0" means taken. The answer can be out of date
  // by the time of the write, which is why the callers also test the write's result for
  // kRowNameTaken.
  std::string value;
  if (!AppServices().Database().ExecSqlStr(sql, value)) return false;
  return value != "0";
}

// The integer "ret" of a procedure's first row; a missing row or field is a refusal.
int CallProcedure(const std::string& sql) {
  XMysqlRecord row;
  int64_t count = 0;
  AppServices().Database().GetFirtRecord(sql.c_str(), row, count);
  // No row at all gives SIGNIN_DB_FAILED; a row without "ret", or with a "ret" other than 0, gives
  // SIGNIN_REFUSED.
  if (count < 1) return SIGNIN_DB_FAILED;
  bool hasRet = false;
  for (const auto& field : row.m_Fields) hasRet = hasRet || field.first == L"ret";
  if (!hasRet) return SIGNIN_REFUSED;
  return row.GetInt(L"ret") == 0 ? SIGNIN_OK : SIGNIN_REFUSED;
}

// The door cameras a save gives the room: the chosen ones the user's role holds, and (a modify) the room's
// cameras beyond the role, which the page does not show and so cannot have been chosen away.
std::list<int64_t> RoomCameras(const std::vector<int64_t>& chosen, int64_t roomId) {
  // A chosen id outside the role is dropped without an error. The second loop matters because a
  // save replaces the room's camera list: without it, a user with a narrow role would remove
  // cameras he never saw.
  std::list<int64_t> ids;
  for (int64_t id : chosen) {
    if (RoleHoldsCamera(id)) ids.push_back(id);
  }
  for (int64_t id : UnseenRoomCameras(roomId)) ids.push_back(id);
  return ids;
}

}  // namespace

SignInMessage RoomAddMessage(int result) {
  switch (result) {
    case SIGNIN_OK: return {"SIGNIN_ADDROOM_OK", L"增加会议室成功"};
    case SIGNIN_NAME_EMPTY: return {"SIGNIN_ROOMNAME_EMPTY", L"会议室名称不能为空"};
    case SIGNIN_NAME_TOO_LONG: return {"SIGNIN_ROOMNAME_LENERR", L"输入会议室长度最大为32字符"};
    case SIGNIN_NAME_TAKEN: return {"SIGNIN_ROOMNAME_EXISTS", L"会议室名称不允许重复"};
    case SIGNIN_NO_RIGHT: return {"SIGNIN_NO_RIGHT", L"没有会议签到的权限"};
    default: return {"SIGNIN_ADDROOM_ERRO", L"增加会议室失败"};
  }
}

SignInMessage RoomModifyMessage(int result) {
  if (result == SIGNIN_OK) return {"SIGNIN_EDITROOM_OK", L"修改会议室成功"};
  // These two results need their own text here, because RoomAddMessage would report that adding a
  // room failed. The name and right results read the same for both actions and are passed on to
  // it.
  if (result == SIGNIN_DB_FAILED || result == SIGNIN_NO_SELECTION) return {"SIGNIN_EDITROOM_FAIL", L"修改会议室失败"};
  return RoomAddMessage(result);
}

SignInMessage RoomDeleteMessage(int result) {
  switch (result) {
    case SIGNIN_OK: return {"SIGNIN_DELROOM_OK", L"删除会议室成功"};
    case SIGNIN_NO_SELECTION: return {"SIGNIN_SELECTROOM_FIRST", L"请选择需要删除会议室ID"};
    case SIGNIN_NO_RIGHT: return {"SIGNIN_NO_RIGHT", L"没有会议签到的权限"};
    default: return {"SIGNIN_DELROOM_FAIL", L"此会议室已被使用，不能删除"};
  }
}

SignInMessage MeetingDeleteMessage(int result) {
  switch (result) {
    case SIGNIN_OK: return {"SIGNIN_MEETNG_DELOK", L"删除会议成功"};
    case SIGNIN_NO_SELECTION: return {"SIGNIN_MEETNG_SELECTFIRST", L"请选择需要删除的会议"};
    case SIGNIN_NO_RIGHT: return {"SIGNIN_NO_RIGHT", L"没有会议签到的权限"};
    default: return {"SIGNIN_MEETNG_DELFAIL", L"删除会议失败"};
  }
}

SignInMessage MeetingSaveMessage(int result) {
  switch (result) {
    case SIGNIN_OK: return {"SIGNIN_MEETNG_SAVEOK", L"保存会议成功"};
    case SIGNIN_NAME_EMPTY: return {"SIGNIN_MEETNG_NAMEEMPTY", L"会议名称不能为空"};
    case SIGNIN_BAD_TIMES: return {"SIGNIN_MEETNG_TIMEERR", L"会议结束时间必须晚于开始时间"};
    case SIGNIN_NO_ROOM: return {"SIGNIN_MEETNG_NOROOM", L"请选择开会会议室"};
    case SIGNIN_ROOM_GONE: return {"SIGNIN_MEETNG_ROOMGONE", L"会议室已被删除，请重新选择会议室"};
    case SIGNIN_NO_RIGHT: return {"SIGNIN_NO_RIGHT", L"没有会议签到的权限"};
    default: return {"SIGNIN_MEETNG_SAVEFAIL", L"保存会议失败"};
  }
}

std::vector<int64_t> UnseenRoomCameras(int64_t roomId) {
  std::vector<int64_t> ids;
  // Room 0 marks a camera without a room. AddRoom passes 0 through RoomCameras, so without this
  // test a new room would take over every free camera beyond the user's role.
  if (roomId <= 0 || g_pDataCache == nullptr || AppServices().IsAdministrator()) return ids;
  CDataCache::DeviceMap devices;
  g_pDataCache->getDeviceMap(devices);
  for (const auto& [key, device] : devices) {
    if (device != nullptr && device->RoomID == roomId && !RoleHoldsCamera(device->idText)) ids.push_back(device->id);
  }
  return ids;
}

int CheckRoomName(const CString& name) {
  if (name.IsEmpty()) return SIGNIN_NAME_EMPTY;
  // A name of 32 units passes and one of 33 is refused; a character outside the basic plane counts
  // as two.
  if (name.GetLength() > kMaxRoomNameChars) return SIGNIN_NAME_TOO_LONG;
  return SIGNIN_OK;
}

// Checks run from cheap to costly: right, name, the count query, then the write. The value in
// roomId is a room id only when the result is SIGNIN_OK.
int AddRoom(const CString& name, const std::vector<int64_t>& deviceIds, int64_t& roomId) {
  roomId = 0;
  if (!MaySignIn()) return SIGNIN_NO_RIGHT;
  if (const int check = CheckRoomName(name); check != SIGNIN_OK) return check;
  const std::string escaped = EscapeSqlText(name);
  if (NameTaken("select count(0) from signin_room where RoomName='" + escaped + "' ;")) return SIGNIN_NAME_TAKEN;
  if (g_pDataCache == nullptr) return SIGNIN_DB_FAILED;
  roomId = g_pDataCache->dbAddRoom(escaped, RoomCameras(deviceIds, 0));
  if (roomId == kRowNameTaken) {  // taken at another workstation since the check
    roomId = 0;
    return SIGNIN_NAME_TAKEN;
  }
  return roomId > 0 ? SIGNIN_OK : SIGNIN_DB_FAILED;
}

int ModifyRoom(const CString& roomIdText, const CString& name, const std::vector<int64_t>& deviceIds) {
  if (!MaySignIn()) return SIGNIN_NO_RIGHT;
  int64_t roomId = 0;
  if (!ParseId(WstringToUtf8(static_cast<const wchar_t*>(roomIdText)), roomId)) return SIGNIN_NO_SELECTION;
  if (const int check = CheckRoomName(name); check != SIGNIN_OK) return check;
  const std::string escaped = EscapeSqlText(name);
  // The room's own row is left out of the count, so saving new cameras under an unchanged name is
  // not refused as a duplicate.
  if (NameTaken(SqlFormat("select count(0) from signin_room where RoomID<>%lld and RoomName='%s' ;", roomId,
                          escaped.c_str()))) {
    return SIGNIN_NAME_TAKEN;
  }
  if (g_pDataCache == nullptr) return SIGNIN_DB_FAILED;
  // The room id goes to RoomCameras as well, which adds back the cameras the user's role hides.
  const int64_t updated = g_pDataCache->dbUpdateRoom(std::to_string(roomId), escaped, RoomCameras(deviceIds, roomId));
  if (updated == kRowNameTaken) return SIGNIN_NAME_TAKEN;
  return updated > 0 ? SIGNIN_OK : SIGNIN_DB_FAILED;
}

int DeleteRoom(const CString& roomIdText) {
  if (!MaySignIn()) return SIGNIN_NO_RIGHT;
  if (roomIdText.IsEmpty() || roomIdText.GetLength() > kMaxIdChars) return SIGNIN_NO_SELECTION;
  int64_t roomId = 0;
  if (ParseId(WstringToUtf8(static_cast<const wchar_t*>(roomIdText)), roomId) && !UnseenRoomCameras(roomId).empty()) {
    return SIGNIN_REFUSED;  // its cameras beyond the user's role would leave it
  }
  const int result = CallProcedure("call p_SignIn_DeleteRoom('" + EscapeSqlText(roomIdText) + "') ;");
  // The procedure changes the database without going through the cache, so the room numbers are
  // reloaded here. The rooms page fills its trees from the cache right after a delete and would
  // otherwise still see the old assignments.
  if (result == SIGNIN_OK && g_pDataCache != nullptr) g_pDataCache->loadDeviceRooms();
  return result;
}

std::vector<std::string> ParticipantStatements(const std::vector<std::string>& userIds) {
  const std::vector<int64_t> ids = NumericIds(userIds);
  std::vector<std::string> statements;
  // Each pass builds one statement: 23 ids give three, with 10, 10 and 3 rows. Without a valid id
  // the loop does not run and the result is empty, so no "values" clause without rows is sent.
  for (size_t first = 0; first < ids.size(); first += kVisitorBatch) {
    std::string sql = "insert into signin_visitors(VisID,VisAddTM) values ";
    for (size_t i = first; i < ids.size() && i < first + kVisitorBatch; ++i) {
      sql += SqlFormat(i == first ? "(%lld,now())" : ",(%lld,now())", ids[i]);
    }
    sql += " on duplicate key update VisAddTM=now(),VisTM=NULL,VisState=0,VisLastTM=NULL,LastDevName='';";
    statements.push_back(std::move(sql));
  }
  return statements;
}

std::vector<std::string> VisitorJobStatements(int job, const std::vector<std::string>& userIds) {
  if (job == VISITOR_JOB_ADD) return ParticipantStatements(userIds);
  const std::vector<int64_t> ids = NumericIds(userIds);
  // Any job other than add, delete and set VIP ends in the last branch, which clears VisType. A
  // new job number therefore needs its own case above it.
  const char* head = job == VISITOR_JOB_DELETE   ? "delete from signin_visitors where VisID in("
                     : job == VISITOR_JOB_SETVIP ? "update signin_visitors set VisType='vip' where VisID in("
                                                 : "update signin_visitors set VisType='' where VisID in(";
  std::vector<std::string> statements;
  // Same batching as in ParticipantStatements. With no valid id there is no statement, so an empty
  // "in()", which MySQL rejects, cannot arise.
  for (size_t first = 0; first < ids.size(); first += kVisitorBatch) {
    std::string sql = head;
    for (size_t i = first; i < ids.size() && i < first + kVisitorBatch; ++i) {
      sql += SqlFormat(i == first ? "%lld" : ",%lld", static_cast<long long>(ids[i]));
    }
    sql += ");";
    statements.push_back(std::move(sql));
  }
  return statements;
}

std::vector<std::string> VisitorSightingStatements(int64_t visitorId, const CString& time, const CString& deviceName) {
  const long long id = static_cast<long long>(visitorId);
  return {SqlFormat("call p_Visitor_RecvNewFace(%lld,'%s');", id, EscapeSqlText(time).c_str()),
          SqlFormat("update signin_visitors set LastDevName='%s' where VisID=%lld;", EscapeSqlText(deviceName).c_str(),
                    id)};
}

CString VisitorPageQuery(int offset, int pageSize) {
  CString sql;
  // The offset counts rows, not pages: offset 40 with page size 20 gives rows 41 to 60. MySQL
  // sorts NULL last in descending order, so visitors without a VisTM follow those who have one.
  sql.Format(L"select * from signin_visitors_v order by VisTM  desc limit %d,%d;", offset, pageSize);
  return sql;
}

// The first failing test decides the code. Equal times compare as 0 and are refused, so a meeting
// from 09:00:00 to 09:00:00 gives SIGNIN_BAD_TIMES. The text comparison holds only while both
// times keep the same zero-padded format.
int CheckMeeting(const MeetingInput& meeting) {
  if (!MaySignIn()) return SIGNIN_NO_RIGHT;
  if (meeting.name.IsEmpty()) return SIGNIN_NAME_EMPTY;
  if (meeting.roomId <= 0) return SIGNIN_NO_ROOM;
  // Both times are "yyyy-MM-dd HH:mm:ss": the text order is the time order. A meeting lasts some time.
  if (meeting.endTime.Compare(meeting.startTime) <= 0) return SIGNIN_BAD_TIMES;
  return SIGNIN_OK;
}

// The new id stays in a local variable until the commit, so the caller never sees the id of a
// meeting that was rolled back. Returning false from the lambda gives up the attempt, and the
// outer result carries the reason out of it.
int StoreMeeting(XMysql& db, MeetingInput& meeting) {
  meeting.meetId = 0;
  int result = SIGNIN_DB_FAILED;
  int64_t meetId = 0;
  // One transaction, run again whole after a deadlock or a cluster's certification conflict.
  const bool committed = db.RunTransaction([&] {
    // Reset on every run, since an earlier attempt may have left SIGNIN_ROOM_GONE behind.
    result = SIGNIN_DB_FAILED;
    int64_t value = 0;
    // The room's row in share mode: a room delete (which locks it for itself) either finished before, and the room
    // is gone, or waits until this meeting is stored and then sees it.
    std::string rooms;
    if (!db.ExecSqlStr(SqlFormat("select count(0) from signin_room where RoomID=%lld lock in share mode",
                                 static_cast<long long>(meeting.roomId)),
                       rooms))
      return false;
    if (rooms == "0") {
      result = SIGNIN_ROOM_GONE;
      return false;
    }
    const std::string insert =
        "insert into signin_meeting(MeetName,RoomID,RoomName,StartTM,EndTM,MeetUserID,MeetUserName,AddTM,MeetInfo) "
        "values('" +
        EscapeSqlText(meeting.name) + "'," + std::to_string(meeting.roomId) + ",'" + EscapeSqlText(meeting.roomName) +
        "','" + EscapeSqlText(meeting.startTime) + "','" + EscapeSqlText(meeting.endTime) + "'," +
        std::to_string(meeting.hostId) + ",'" + EscapeSqlText(meeting.hostName) + "',now(),'" +
        EscapeSqlText(meeting.info) + "');";
    // The insert hands back the new row's id, which the participant rows below need; without a
    // positive id they would belong to no meeting.
    if (!db.ExecSql(insert, meetId) || meetId <= 0) return false;
    const std::vector<int64_t> ids = NumericIds(meeting.participantIds);
    for (size_t first = 0; first < ids.size(); first += kVisitorBatch) {
      // With "ignore" a duplicate key skips the row instead of failing, so a person picked twice
      // does not undo the whole meeting.
      std::string sql = "insert ignore into signin_meetinguser(MeetID,UserID) values ";
      for (size_t i = first; i < ids.size() && i < first + kVisitorBatch; ++i) {
        sql += SqlFormat(i == first ? "(%lld,%lld)" : ",(%lld,%lld)", meetId, ids[i]);
      }
      if (!db.ExecSql(sql + ";", value)) return false;
    }
    // Registration runs on the same connection and inside the same transaction: if it fails, the
    // meeting and its participant rows are undone with it.
    for (const std::string& sql : ParticipantStatements(meeting.participantIds)) {
      if (!db.ExecSql(sql, value)) return false;
    }
    return true;
  });
  // The result is never set to SIGNIN_OK inside the lambda, so a commit that fails after all
  // statements succeeded still reports SIGNIN_DB_FAILED.
  if (!committed) return result == SIGNIN_ROOM_GONE ? SIGNIN_ROOM_GONE : SIGNIN_DB_FAILED;
  meeting.meetId = meetId;
  return SIGNIN_OK;
}

int DeleteMeeting(const CString& meetIdText) {
  if (!MaySignIn()) return SIGNIN_NO_RIGHT;
  if (meetIdText.IsEmpty() || meetIdText.GetLength() > kMaxIdChars) return SIGNIN_NO_SELECTION;
  // The id is not parsed here but travels as quoted, escaped text, which is why its length is
  // limited first.
  return CallProcedure("call p_SignIn_DeleteMeeting('" + EscapeSqlText(meetIdText) + "') ;");
}

CString MeetingPageQuery(const MeetingFilter& filter, int page, int pageSize) {
  // The constant condition lets each filter below append its own " and ..." without knowing
  // whether another came before it.
  std::string sql = "select * from signin_meeting where 1=1";
  if (!filter.roomName.IsEmpty()) {
    // LIKE's own wild cards and its escape character in the name match themselves.
    sql += " and RoomName like '%" + EscapeSqlLike(CStringToUtf8(filter.roomName)) + "%'";
  }
  if (!filter.startFrom.IsEmpty()) sql += " and StartTM>='" + EscapeSqlText(filter.startFrom) + "'";
  if (!filter.endUntil.IsEmpty()) sql += " and EndTM<='" + EscapeSqlText(filter.endUntil) + "'";
  // Pages count from 0: page 2 with size 20 gives "limit 40,20". MeetID settles the order of
  // meetings with the same start, so that none is repeated or skipped between pages.
  sql += SqlFormat(" order by StartTM desc, MeetID desc limit %d,%d", page * pageSize, pageSize);
  return CString(Utf8ToWstring(sql).c_str());
}

CString PickedPeopleQuery(const std::vector<std::string>& userIds) {
  const std::vector<int64_t> ids = NumericIds(userIds);
  // The left join keeps people whose department row is missing; their DeptName is NULL.
  std::string sql = "select u.UserID, u.UserName, d.DeptName from attend_user u left join "
                    "attend_depart d on d.DeptID=u.DeptID where u.UserID in (";
  // "in (NULL)" matches no row and is valid SQL, so an empty pick gives an empty list rather than
  // a syntax error.
  if (ids.empty()) sql += "NULL";
  for (size_t i = 0; i < ids.size(); ++i) sql += SqlFormat(i == 0 ? "%lld" : ",%lld", ids[i]);
  sql += ") order by u.UserID";
  return CString(Utf8ToWstring(sql).c_str());
}
