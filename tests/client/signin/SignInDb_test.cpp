// The meeting side of sign-in against the private test server: room names and their cameras, the delete
// procedures' refusals, meetings stored with their participants in one transaction, participants registered
// as visitors in batches (a VIP mark kept, an injected id skipped), the meetings filter, the right, and a room
// deleted by one client while another stores a meeting in it (each held midway by a locked table), and a room
// name another workstation takes between the name check and the insert.
#include "client/signin/SignInModel.h"
#include "client/signin/SignInVisitorDlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/TextConvert.h"
#include "client/DataCache.h"
#include "client/shell/RanvikClientApp.h"
#include "mysql/XMysql.h"
#include "tests/support/ProgramEnv.h"
#include "tests/support/TestDb.h"
#include "tests/support/Wait.h"

namespace {

class SignInDbTest : public telvane::test::SeededDbTestGroup {
 protected:
  void SetUp() override {
    SeededDbTestGroup::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Exec("DROP TRIGGER IF EXISTS t_signin_fail; DELETE FROM sys_device; DELETE FROM signin_room; "
         "DELETE FROM signin_meeting; DELETE FROM signin_meetinguser; DELETE FROM signin_visitors;");
    ASSERT_TRUE(theApp.m_mysql.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(),
                                    Db().password().c_str(), static_cast<int>(Db().port())));
    theApp.m_projectInfo = _PROJECT_INFO();
    theApp.m_projectInfo.id = 1;
    telvane::test::ResetRights();
    for (int id = 1; id <= 4; ++id) {
      Exec("INSERT INTO sys_device(id,proj_id,name,Roomid,ptzport) VALUES(" + std::to_string(id) + ",1,'cam" +
           std::to_string(id) + "',0," + std::to_string(id) + ")");
    }
    m_cache = std::make_unique<CDataCache>();
    g_pDataCache = m_cache.get();
    ASSERT_TRUE(m_cache->reloadAll());
  }
  void TearDown() override {
    g_pDataCache = nullptr;
    m_cache.reset();
    theApp.m_mysql.Close();
    theApp.m_nAdminFlag = 1;
  }
  static std::string Value(const std::string& sql) { return Db().QueryValue(sql).value_or("<none>"); }
  static void Exec(const std::string& sql) { ASSERT_TRUE(Db().Execute(sql)) << sql; }
  // The editor's save: the check on the window thread, the store on a connection of the job's own.
  static int SaveMeeting(MeetingInput& meeting) {
    const int check = CheckMeeting(meeting);
    if (check != SIGNIN_OK) return check;
    XMysql db;
    if (!db.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(), Db().password().c_str(),
                 static_cast<int>(Db().port()))) {
      return SIGNIN_DB_FAILED;
    }
    return StoreMeeting(db, meeting);
  }

  std::unique_ptr<CDataCache> m_cache;
};

TEST_F(SignInDbTest, RoomNamesAreCheckedAndUnique) {
  int64_t id = 0;
  struct Case {
    int length;
    int expected;
  } cases[] = {{0, SIGNIN_NAME_EMPTY}, {33, SIGNIN_NAME_TOO_LONG}, {32, SIGNIN_OK}};
  for (const Case& c : cases) {
    EXPECT_EQ(AddRoom(CString(std::wstring(c.length, L'会').c_str()), {}, id), c.expected) << c.length;
  }
  EXPECT_EQ(AddRoom(CString(std::wstring(32, L'会').c_str()), {}, id), SIGNIN_NAME_TAKEN);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_room"), "1");
  // A quote in a name is data, not SQL.
  ASSERT_EQ(AddRoom(L"O'Brien", {}, id), SIGNIN_OK);
  EXPECT_EQ(Value("SELECT RoomName FROM signin_room WHERE RoomID=" + std::to_string(id)), "O'Brien");
  // Renaming a room to its own name is accepted, to another room's is not.
  EXPECT_EQ(ModifyRoom(CString(std::to_wstring(id).c_str()), L"O'Brien", {}), SIGNIN_OK);
  EXPECT_EQ(ModifyRoom(CString(std::to_wstring(id).c_str()), CString(std::wstring(32, L'会').c_str()), {}),
            SIGNIN_NAME_TAKEN);
  EXPECT_EQ(ModifyRoom(L"1 or 1=1", L"x", {}), SIGNIN_NO_SELECTION);
}

TEST_F(SignInDbTest, RoomCamerasMoveExactlyAndDeleteFreesThem) {
  int64_t room = 0;
  ASSERT_EQ(AddRoom(L"East", {1, 2}, room), SIGNIN_OK);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(id ORDER BY id) FROM sys_device WHERE Roomid=" + std::to_string(room)), "1,2");
  const CString roomText(std::to_wstring(room).c_str());
  ASSERT_EQ(ModifyRoom(roomText, L"East", {2, 3}), SIGNIN_OK);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(id ORDER BY id) FROM sys_device WHERE Roomid=" + std::to_string(room)), "2,3");
  EXPECT_EQ(Value("SELECT Roomid FROM sys_device WHERE id=1"), "0");

  // A meeting that has not ended holds the room.
  Exec("INSERT INTO signin_meeting(MeetName,RoomID,StartTM,EndTM) VALUES('m'," + std::to_string(room) +
       ",NOW(),NOW()+INTERVAL 1 HOUR)");
  EXPECT_EQ(DeleteRoom(roomText), SIGNIN_REFUSED);
  EXPECT_EQ(DeleteRoom(L""), SIGNIN_NO_SELECTION);
  EXPECT_EQ(DeleteRoom(L"abc"), SIGNIN_REFUSED);
  Exec("DELETE FROM signin_meeting");
  ASSERT_EQ(DeleteRoom(roomText), SIGNIN_OK);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device WHERE Roomid<>0"), "0");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_room"), "0");
}

// A room and its cameras change together or not at all, and a room that is gone takes no cameras.
TEST_F(SignInDbTest, RoomWritesAreWholeAndNeverReachADeletedRoom) {
  int64_t east = 0;
  ASSERT_EQ(AddRoom(L"East", {1, 2}, east), SIGNIN_OK);
  const std::string eastText = std::to_string(east);
  Exec("CREATE TRIGGER t_signin_fail BEFORE UPDATE ON sys_device FOR EACH ROW BEGIN IF NEW.id=3 AND NEW.Roomid<>0 "
       "THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='injected'; END IF; END");
  int64_t west = 0;
  EXPECT_EQ(AddRoom(L"West", {4, 3}, west), SIGNIN_DB_FAILED);
  EXPECT_EQ(west, 0);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_room WHERE RoomName='West'"), "0") << "no room without its cameras";
  EXPECT_EQ(ModifyRoom(CString(Utf8ToWstring(eastText).c_str()), L"Big", {2, 3}), SIGNIN_DB_FAILED);
  EXPECT_EQ(Value("SELECT RoomName FROM signin_room WHERE RoomID=" + eastText), "East");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(id,':',Roomid) ORDER BY id) FROM sys_device"),
            "1:" + eastText + ",2:" + eastText + ",3:0,4:0")
      << "the cameras stay where they were";
  _DEVICE_INFO* first = nullptr;
  ASSERT_TRUE(m_cache->getDeviceById(L"1", first));
  EXPECT_EQ(first->RoomID, east) << "the cache follows the database";
  Exec("DROP TRIGGER t_signin_fail");

  ASSERT_EQ(DeleteRoom(CString(Utf8ToWstring(eastText).c_str())), SIGNIN_OK);
  EXPECT_EQ(ModifyRoom(CString(Utf8ToWstring(eastText).c_str()), L"East", {1, 4}), SIGNIN_DB_FAILED);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device WHERE Roomid<>0"), "0");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_room"), "0");
}

TEST_F(SignInDbTest, ParticipantsAreWrittenInBatchesAndSkipInjectedIds) {
  std::vector<std::string> ids;
  for (int i = 1; i <= 25; ++i) ids.push_back(std::to_string(100 + i));
  ids.insert(ids.begin() + 3, "12 or 1=1");
  const auto statements = ParticipantStatements(ids);
  ASSERT_EQ(statements.size(), 3u);
  const size_t groups[] = {10, 10, 5};
  for (size_t i = 0; i < 3; ++i) {
    size_t count = 0;
    for (size_t at = statements[i].find("now())"); at != std::string::npos; at = statements[i].find("now())", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, groups[i]) << statements[i];
    EXPECT_EQ(statements[i].find("or 1=1"), std::string::npos);
  }
  EXPECT_NE(statements[0].find("(101,now()),(102,now()),(103,now()),(104,now())"), std::string::npos);
}

TEST(VisitorJobs, WritesGoInBatchesOfTenWithNumericIdsOnly) {
  std::vector<std::string> ids;
  for (int i = 1; i <= 25; ++i) ids.push_back(std::to_string(100 + i));
  ids.insert(ids.begin() + 3, "12 or 1=1");
  const struct {
    int job;
    const char* head;
  } jobs[] = {{VISITOR_JOB_DELETE, "delete from signin_visitors where VisID in("},
              {VISITOR_JOB_SETVIP, "update signin_visitors set VisType='vip' where VisID in("},
              {VISITOR_JOB_CLEARVIP, "update signin_visitors set VisType='' where VisID in("}};
  for (const auto& job : jobs) {
    const auto statements = VisitorJobStatements(job.job, ids);
    ASSERT_EQ(statements.size(), 3u) << job.head;
    EXPECT_EQ(statements[0], std::string(job.head) + "101,102,103,104,105,106,107,108,109,110);");
    EXPECT_EQ(statements[2], std::string(job.head) + "121,122,123,124,125);");
  }
  EXPECT_EQ(VisitorJobStatements(VISITOR_JOB_ADD, ids), ParticipantStatements(ids));
  EXPECT_TRUE(VisitorJobStatements(VISITOR_JOB_DELETE, {"x", ""}).empty());
}

TEST_F(SignInDbTest, MeetingIsSavedWholeAndReAddedVipKeepsMark) {
  int64_t room = 0;
  ASSERT_EQ(AddRoom(L"Hall", {}, room), SIGNIN_OK);
  Exec("INSERT INTO signin_visitors(VisID,VisTM,VisState,VisType) VALUES(7,NOW(),1,'vip')");
  MeetingInput meeting;
  meeting.name = L"Review";
  meeting.roomId = room;
  meeting.roomName = L"Hall";
  meeting.hostId = 5;
  meeting.hostName = L"Host";
  meeting.startTime = L"2026-12-16 10:00:00";
  meeting.endTime = L"2026-12-16 09:00:00";
  meeting.participantIds = {"7", "8", "9"};
  EXPECT_EQ(SaveMeeting(meeting), SIGNIN_BAD_TIMES);
  meeting.endTime = meeting.startTime;
  EXPECT_EQ(SaveMeeting(meeting), SIGNIN_BAD_TIMES) << "a meeting that ends when it starts";
  meeting.endTime = L"2026-12-16 11:00:00";
  ASSERT_EQ(SaveMeeting(meeting), SIGNIN_OK);
  const std::string meetId = std::to_string(meeting.meetId);
  EXPECT_EQ(Value("SELECT CONCAT(MeetName,'|',RoomName,'|',MeetUserName,'|',EndTM) FROM signin_meeting"),
            "Review|Hall|Host|2026-12-16 11:00:00");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(UserID ORDER BY UserID) FROM signin_meetinguser WHERE MeetID=" + meetId),
            "7,8,9");
  EXPECT_EQ(Value("SELECT CONCAT(VisType,'|',VisState,'|',IFNULL(VisTM,'null')) FROM signin_visitors WHERE VisID=7"),
            "vip|0|null");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_visitors"), "3");

  // A refused participant write leaves no meeting behind.
  Exec("CREATE TRIGGER t_signin_fail BEFORE INSERT ON signin_meetinguser FOR EACH ROW "
       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='injected'");
  EXPECT_EQ(SaveMeeting(meeting), SIGNIN_DB_FAILED);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_meeting"), "1");
  Exec("DROP TRIGGER t_signin_fail");

  // A certification conflict (as a cluster gives it at any statement of a transaction) the first two times: the
  // save runs again whole and stores the meeting once, with its participants.
  Exec("CREATE TABLE IF NOT EXISTS t_signin_conflicts (n INT) ENGINE=MyISAM; DELETE FROM t_signin_conflicts; "
       "INSERT INTO t_signin_conflicts VALUES (1), (2)");
  Exec("CREATE TRIGGER t_signin_fail BEFORE INSERT ON signin_meetinguser FOR EACH ROW BEGIN "
       "IF (SELECT COUNT(*) FROM t_signin_conflicts) > 0 THEN DELETE FROM t_signin_conflicts LIMIT 1; "
       "SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'conflict'; END IF; END");
  meeting.name = L"Retried";
  ASSERT_EQ(SaveMeeting(meeting), SIGNIN_OK);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM t_signin_conflicts"), "0");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_meeting WHERE MeetName='Retried'"), "1");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_meetinguser WHERE MeetID=" + std::to_string(meeting.meetId)), "3");
  Exec("DROP TRIGGER t_signin_fail; DROP TABLE t_signin_conflicts; DELETE FROM signin_meeting WHERE MeetName='Retried'; "
       "DELETE FROM signin_meetinguser WHERE MeetID=" + std::to_string(meeting.meetId));

  // The meetings filter, then the delete.
  auto count = [](const MeetingFilter& filter) {
    const std::wstring sql(static_cast<const wchar_t*>(MeetingPageQuery(filter, 0, 20)));
    return Value("SELECT COUNT(*) FROM (" + WstringToUtf8(sql) + ") t");
  };
  EXPECT_EQ(count({L"al", L"", L""}), "1");
  EXPECT_EQ(count({L"%", L"", L""}), "0");
  EXPECT_EQ(count({L"", L"2026-12-16 10:00:01", L""}), "0");
  EXPECT_EQ(count({L"", L"", L"2026-12-16 10:59:59"}), "0");
  EXPECT_EQ(count({L"", L"2026-12-16 10:00:00", L"2026-12-16 11:00:00"}), "1");
  EXPECT_EQ(DeleteMeeting(L""), SIGNIN_NO_SELECTION);
  ASSERT_EQ(DeleteMeeting(CString(Utf8ToWstring(meetId).c_str())), SIGNIN_OK);
  EXPECT_EQ(DeleteMeeting(CString(Utf8ToWstring(meetId).c_str())), SIGNIN_REFUSED);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_meetinguser"), "0");
}

// The room filter matches the typed text as it stands: LIKE's wild cards and its escape character included.
TEST_F(SignInDbTest, TheRoomFilterTakesItsTextLiterally) {
  Exec(R"(INSERT INTO signin_meeting(MeetName,RoomID,RoomName,StartTM,EndTM) VALUES)"
       R"(('m1',1,'back\\slash','2026-01-01 10:00:00','2026-01-01 11:00:00'),)"
       R"(('m2',1,'backslash','2026-01-01 10:00:00','2026-01-01 11:00:00'),)"
       R"(('m3',1,'50%off','2026-01-01 10:00:00','2026-01-01 11:00:00'),)"
       R"(('m4',1,'50 off','2026-01-01 10:00:00','2026-01-01 11:00:00'),)"
       R"(('m5',1,'a_b','2026-01-01 10:00:00','2026-01-01 11:00:00'),)"
       R"(('m6',1,'axb','2026-01-01 10:00:00','2026-01-01 11:00:00'),)"
       R"(('m7',1,'it''s','2026-01-01 10:00:00','2026-01-01 11:00:00'))");
  struct Case {
    const wchar_t* filter;
    const char* meetings;
  } cases[] = {
      {L"back\\slash", "m1"}, {L"k\\s", "m1"}, {L"\\", "m1"}, {L"backslash", "m2"}, {L"0%o", "m3"},
      {L"%", "m3"},           {L"a_b", "m5"},  {L"_", "m5"},  {L"it's", "m7"},      {L"b", "m1,m2,m5,m6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WstringToUtf8(c.filter));
    const std::wstring sql(static_cast<const wchar_t*>(MeetingPageQuery({c.filter, L"", L""}, 0, 20)));
    EXPECT_EQ(Value("SELECT IFNULL(GROUP_CONCAT(MeetName ORDER BY MeetName),'') FROM (" + WstringToUtf8(sql) + ") t"),
              c.meetings);
  }
}

TEST_F(SignInDbTest, EveryActionNeedsTheRight) {
  telvane::test::GrantRights({});
  int64_t id = 0;
  MeetingInput meeting;
  meeting.name = L"m";
  meeting.roomId = 1;
  EXPECT_EQ(AddRoom(L"r", {}, id), SIGNIN_NO_RIGHT);
  EXPECT_EQ(ModifyRoom(L"1", L"r", {}), SIGNIN_NO_RIGHT);
  EXPECT_EQ(DeleteRoom(L"1"), SIGNIN_NO_RIGHT);
  EXPECT_EQ(SaveMeeting(meeting), SIGNIN_NO_RIGHT);
  EXPECT_EQ(DeleteMeeting(L"1"), SIGNIN_NO_RIGHT);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_room"), "0");
  telvane::test::GrantRights({"signin"});
  EXPECT_EQ(AddRoom(L"r", {}, id), SIGNIN_OK);
}

// Another client's connection, held by the test: its table locks last until it lets them go or closes.
class OtherClient {
 public:
  explicit OtherClient(MYSQL* connection) : m_connection(connection) {}
  unsigned long Id() const { return m_connection != nullptr ? mysql_thread_id(m_connection) : 0; }
  ~OtherClient() {
    if (m_connection != nullptr) mysql_close(m_connection);
  }
  // The first value of the statement's last result ("" for none); false when a statement failed.
  bool Run(const std::string& sql, std::string* value = nullptr) {
    if (m_connection == nullptr || mysql_query(m_connection, sql.c_str()) != 0) return false;
    do {
      MYSQL_RES* result = mysql_store_result(m_connection);
      if (result == nullptr) continue;
      MYSQL_ROW row = mysql_fetch_row(result);
      if (value != nullptr && row != nullptr && row[0] != nullptr) *value = row[0];
      mysql_free_result(result);
    } while (mysql_next_result(m_connection) == 0);
    return true;
  }

 private:
  MYSQL* m_connection;
};

// Waits (up to 20 s) until the condition holds, asking the server every few milliseconds.
bool ServerShows(const std::function<bool()>& condition) { return telvane::test::WaitUntil(condition, 20000, 5); }

TEST_F(SignInDbTest, ARoomDeletedWhileAnotherClientStoresAMeetingInItNeverLeavesTheMeetingWithoutItsRoom) {
  const std::string tomorrow = Value("SELECT DATE_FORMAT(NOW() + INTERVAL 1 DAY, '%Y-%m-%d %H:%i:%s')");
  // A statement of a client of this database waits for the held table (a procedure's shows its own statement or
  // its call).
  auto waiting = [](const char* info) {
    return Value(std::string("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB=DATABASE() AND STATE "
                             "LIKE 'Waiting for table metadata lock%' AND INFO LIKE '%") +
                 info + "%'") != "0";
  };
  // The second client (a connection of this database other than the held first one, the locker and this query's
  // own) waits for a row lock, or has been in its statement for seconds, as it never is unless it waits.
  auto blocked = [](unsigned long first, unsigned long locker) {
    const std::string others = "p.DB=DATABASE() AND p.ID NOT IN (" + std::to_string(first) + "," +
                               std::to_string(locker) + ",CONNECTION_ID()) AND p.COMMAND='Query'";
    return Value(
               "SELECT COUNT(*) FROM information_schema.PROCESSLIST p LEFT JOIN information_schema.INNODB_TRX t ON "
               "t.trx_mysql_thread_id=p.ID WHERE " +
               others + " AND (t.trx_state='LOCK WAIT' OR p.TIME>=2)") != "0";
  };
  struct Case {
    const char* name;
    const char* heldTable;  // where the first client is held midway
    bool saveFirst;
    int saveResult;
    const char* deleteRet;
    const char* roomsLeft;
  } cases[] = {
      // The meeting is inserted, its participants wait: the delete waits for the meeting and keeps the room.
      {"save first", "signin_meetinguser", true, SIGNIN_OK, "1", "1"},
      // The room is checked, its cameras wait: the save waits for the delete and finds the room gone.
      {"delete first", "sys_device", false, SIGNIN_ROOM_GONE, "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("DELETE FROM signin_meeting; DELETE FROM signin_meetinguser; DELETE FROM signin_room;");
    int64_t room = 0;
    ASSERT_EQ(AddRoom(L"Hall", {1}, room), SIGNIN_OK);
    MeetingInput meeting;
    meeting.name = L"Review";
    meeting.roomId = room;
    meeting.roomName = L"Hall";
    meeting.startTime = L"2020-01-01 09:00:00";
    meeting.endTime = CString(Utf8ToWstring(tomorrow).c_str());
    meeting.participantIds = {"7"};
    OtherClient locker(Db().Connect()), deleter(Db().Connect());
    ASSERT_TRUE(locker.Run(std::string("LOCK TABLES ") + c.heldTable + " WRITE"));
    int saved = 99;
    std::string ret = "none";
    std::atomic<bool> secondDone{false};
    auto save = [&] { saved = SaveMeeting(meeting); };
    auto remove = [&] { deleter.Run("call p_SignIn_DeleteRoom('" + std::to_string(room) + "')", &ret); };
    std::thread first(c.saveFirst ? std::function<void()>(save) : std::function<void()>(remove));
    // The first client stops at the held table: its meeting inserted, or its room checked and locked.
    const bool held = ServerShows([&] {
      return c.saveFirst ? waiting("insert ignore into signin_meetinguser")
                         : waiting("sys_device") || waiting("p_SignIn_DeleteRoom");
    });
    std::thread second([&] {
      if (held && c.saveFirst) remove();
      if (held && !c.saveFirst) save();
      secondDone = true;
    });
    // The second client either waits for the first one's row lock or (wrongly) goes through at once.
    // The first client's connection: the deleter's own, or else (the save first) the one waiting on the table.
    const unsigned long firstId =
        c.saveFirst ? std::stoul(Value("SELECT IFNULL(MIN(ID),0) FROM information_schema.PROCESSLIST WHERE "
                                       "DB=DATABASE() AND INFO LIKE 'insert ignore into signin_meetinguser%'"))
                    : deleter.Id();
    const bool secondWaitedOrEnded =
        held && ServerShows([&] { return secondDone.load() || blocked(firstId, locker.Id()); });
    const bool secondWentThrough = secondDone.load();
    locker.Run("UNLOCK TABLES");
    first.join();
    second.join();
    ASSERT_TRUE(held) << "the first client never reached the held table";
    EXPECT_TRUE(secondWaitedOrEnded);
    EXPECT_FALSE(secondWentThrough) << "the second client went on while the first one was midway";
    EXPECT_EQ(saved, c.saveResult);
    EXPECT_EQ(ret, c.deleteRet);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_room"), c.roomsLeft);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_meeting m LEFT JOIN signin_room r ON r.RoomID=m.RoomID "
                    "WHERE r.RoomID IS NULL"),
              "0")
        << "no meeting keeps a deleted room's id";
  }
}

// Another workstation stores a room of the same name between this one's name check and its insert: its row is not
// committed yet, so the check finds nothing, and the insert waits for it. The database refuses the second name.
TEST_F(SignInDbTest, ARoomNameTakenAtAnotherWorkstationMeanwhileIsRefusedAsTaken) {
  OtherClient other(Db().Connect());
  ASSERT_TRUE(other.Run("START TRANSACTION"));
  ASSERT_TRUE(other.Run("INSERT INTO signin_room(RoomName) VALUES('Hall')"));
  int added = 99;
  int64_t roomId = -1;
  std::thread adding([&] { added = AddRoom(L"Hall", {1}, roomId); });
  // This workstation's insert is at the server: it cannot end while the other's row is uncommitted.
  const bool waits = ServerShows([&] {
    return Value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB=DATABASE() AND ID<>" +
                 std::to_string(other.Id()) + " AND INFO LIKE 'insert into signin_room%'") != "0";
  });
  other.Run("COMMIT");
  adding.join();
  ASSERT_TRUE(waits) << "this workstation's insert never waited for the other's row";
  EXPECT_EQ(added, SIGNIN_NAME_TAKEN);
  EXPECT_EQ(roomId, 0);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_room"), "1");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device WHERE Roomid<>0"), "0") << "no camera joined a room not stored";
}

}  // namespace
