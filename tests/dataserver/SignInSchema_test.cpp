// Visitors, meetings and rooms as the sign-in pages and the welcome screen write and read them.
#include "tests/dataserver/SchemaTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using telvane::test::FilledSchemaTest;
using telvane::test::Rows;

namespace {

// The three users differ on purpose: 21 and 22 belong to department 3 and have a face picture,
// while 23 has neither and is never put on the visitor list.
class SignInSchema : public FilledSchemaTest {
 protected:
  std::vector<std::string> CommonRows() const override {
    return {
        "insert into attend_depart(DeptID, DeptName) values (3, 'VIP用户')",
        "insert into attend_user(UserID, UserName, DeptID, Face1) values (21, '贵宾', 3, 'v21.jpg'), "
        "(22, '访客乙', 3, 'v22.jpg'), (23, '访客丙', 0, '')",
    };
  }
};

}  // namespace

// Follows visitor 21 from listing through two recognitions to a second listing. The order of the
// statements is the point: VIP mark and device name are written by separate updates around the
// first call, and the later calls must leave them alone.
TEST_F(SignInSchema, ArrivalsSetTheFirstTimeOnceAndMoveTheLast) {
  RunAll({
      "replace into signin_visitors(VisID,VisAddTM,VisTM,VisState) values (21,now(),NULL,0),(22,now(),NULL,0);",
      "update  signin_visitors set  VisType='vip' where  VisID in(21);",
      "call p_Visitor_RecvNewFace(21,'2024-05-06 09:00:00');",
      "update signin_visitors set LastDevName='大门' where VisID=21",
      "call p_Visitor_RecvNewFace(21,'2024-05-06 09:30:00');",
      "call p_Visitor_RecvNewFace(23,'2024-05-06 09:31:00');",  // not a listed visitor: nothing happens
  });
  // The 09:30 call moves VisLastTM only and VisTM stays at 09:00. Name, face and department come
  // from the rows of CommonRows, joined in by the view.
  EXPECT_EQ(Line("select UserID, UserName, VisTM, VisLastTM, VisState, VisType, LastDevName, Face1, DeptName "
                 "from signin_visitors_v where UserID=21"),
            "21|贵宾|2024-05-06 09:00:00|2024-05-06 09:30:00|1|vip|大门|v21.jpg|VIP用户");
  // The call for 23 succeeds without adding a row, so a recognised face alone does not make
  // someone a visitor.
  EXPECT_EQ(Value("select count(*) from signin_visitors where VisID=23"), "0");
  // The visitor list, newest arrival first; a visitor who has not arrived has no VisTM.
  EXPECT_EQ(Query("select UserID, VisState, VisTM from signin_visitors_v order by VisTM  desc limit 0,100;"),
            (Rows{{"21", "1", "2024-05-06 09:00:00"}, {"22", "0", "NULL"}}));
  // Adding a listed visitor again starts a new visit and keeps the VIP mark.
  RunAll(
      {"insert into signin_visitors(VisID,VisAddTM,VisTM,VisState) values (21,now(),NULL,0) on duplicate key "
       "update VisAddTM=now(), VisTM=NULL, VisState=0;"});
  // VisType is not named in the update part of the insert, which is why "vip" survives while time
  // and state go back to their start values.
  EXPECT_EQ(Line("select VisTM, VisState, VisType from signin_visitors where VisID=21"), "NULL|0|vip");
}

TEST_F(SignInSchema, RoomsInUseStayAndFreeRoomsReleaseTheirCameras) {
  // The devices and meetings name rooms 1 and 2 outright, so the two room inserts must be the
  // first to draw numbers from signin_room. Room 1 has a meeting running from an hour ago to an
  // hour from now; the meeting of room 2 ended in 2024.
  RunAll({
      "insert into signin_room (RoomName) values('一号会议室');",
      "insert into signin_room (RoomName) values('二号会议室');",
      "insert into sys_device(id, proj_id, name, RoomID, ptzport) values (31, 1, 'a', 1, 31), (32, 1, 'b', 2, 32), "
      "(33, 1, 'c', 2, 33)",
      "insert into signin_meeting(MeetName, RoomID, RoomName, StartTM, EndTM, MeetUserID, MeetUserName) values "
      "('周会', 1, '一号会议室', now() - interval 1 hour, now() + interval 1 hour, 21, '贵宾'), "
      "('旧会', 2, '二号会议室', '2024-05-06 09:00:00', '2024-05-06 10:00:00', 21, '贵宾')",
  });
  // The procedure answers with one status: 1 for a room in use, which stays, and 0 for a room it
  // deleted.
  EXPECT_EQ(Line("call p_SignIn_DeleteRoom('1') ;"), "1");
  EXPECT_EQ(Line("call p_SignIn_DeleteRoom('2') ;"), "0");
  // The argument is a text and must be an id as a whole. This one gets status 2, and the queries
  // below show room 1 and its camera unchanged.
  EXPECT_EQ(Line("call p_SignIn_DeleteRoom('1 or 1=1') ;"), "2");
  EXPECT_EQ(Value("select group_concat(RoomID order by RoomID) from signin_room"), "1");
  // Cameras 32 and 33 stood in the deleted room and fall back to RoomID 0; camera 31 keeps room 1.
  EXPECT_EQ(Value("select group_concat(concat(id, ':', RoomID) order by id) from sys_device where id in (31,32,33)"),
            "31:1,32:0,33:0");
}

TEST_F(SignInSchema, AMeetingIsDeletedWithItsParticipants) {
  RunAll({
      "insert into signin_meeting(MeetName, RoomID, RoomName, StartTM, EndTM, MeetUserID, MeetUserName, MeetInfo) "
      "values ('评审', 0, '', '2024-05-07 09:00:00', '2024-05-07 11:00:00', 22, '访客乙', '季度')",
  });
  // The id is drawn by the server, so the highest one is read back; this holds whatever other
  // meetings the table has.
  const std::string meeting = Value("select max(MeetID) from signin_meeting");
  RunAll({"insert into signin_meetinguser(MeetID, UserID) values (" + meeting + ", 21), (" + meeting + ", 22)"});
  EXPECT_EQ(Line("select MeetName, StartTM, EndTM, MeetUserName, MeetInfo from signin_meeting where MeetID=" + meeting),
            "评审|2024-05-07 09:00:00|2024-05-07 11:00:00|访客乙|季度");
  // A user can take part in a meeting once: the pair with user 21 was stored just above, so this
  // insert must fail.
  RunFailing("insert into signin_meetinguser(MeetID, UserID) values (" + meeting + ", 21)");
  // Status 0 means deleted; the same call again finds no such meeting and answers 1.
  EXPECT_EQ(Line("call p_SignIn_DeleteMeeting('" + meeting + "') ;"), "0");
  EXPECT_EQ(Line("call p_SignIn_DeleteMeeting('" + meeting + "') ;"), "1");
  EXPECT_EQ(Value("select count(*) from signin_meetinguser where MeetID=" + meeting), "0");
}

// Filling both tables with 60,000 rows makes an index worthwhile: type 301 matches a quarter of
// the log (15,000 rows) and "op1" a third (20,000). Visitor ids start at 1001, clear of the users
// in CommonRows. The closing ANALYZE refreshes the statistics the optimizer chooses by, so it has
// to come after the inserts.
TEST_F(SignInSchema, TheVisitorListAndTheOperationLogReadThroughIndexes) {
  // Pages without a filter are read in index order only once a table is large enough that the server
  // prefers that to sorting it.
  RunAll({
      "insert into signin_visitors(VisID, VisTM, VisState) select seq + 1000, '2024-01-01' + interval seq minute, 1 "
      "from seq_1_to_60000",
      "insert into sys_systemlog(AddTM, proj_id, user_id, username, IP, type, Info) select '2024-01-01' + interval "
      "seq minute, 1, seq % 3, concat('op', seq % 3), '127.0.0.1', 300 + seq % 4, '删除用户' from seq_1_to_60000",
      "analyze table signin_visitors, sys_systemlog",
  });
  const std::vector<std::string> queries = {
      "select * from signin_visitors_v order by VisTM  desc limit 100,100;",
      "select * from sys_systemlog where type=301 order by AddTM desc limit 0,10",
      "select * from sys_systemlog where username='op1' order by AddTM desc limit 0,10",
      "select * from sys_systemlog order by AddTM desc limit 40,10",
  };
  for (const std::string& sql : queries) {
    const std::vector<std::string> plan = Plan(sql);
    // An empty plan would let the loop below pass without checking anything.
    ASSERT_FALSE(plan.empty()) << sql;
    // Plan puts the access type between colons, and ALL is the server's word for reading the whole
    // table.
    for (const std::string& step : plan) EXPECT_EQ(step.find(":ALL:"), std::string::npos) << sql << "\n" << step;
  }
}
