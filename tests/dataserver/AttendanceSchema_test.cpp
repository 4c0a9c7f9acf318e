// Departments, staff, rules and recognition records as the attendance pages, the staff import and the
// capture writers write and read them.
#include "tests/dataserver/SchemaTest.h"

#include <gtest/gtest.h>

#include <barrier>
#include <set>
#include <string>
#include <thread>
#include <vector>

using telvane::test::Rows;
using telvane::test::SchemaTest;

namespace {

// Runs the SQL that the staff and record writers send and compares what procedures, tables and
// views give back, as text. A test writes its rows with RunAll, then reads them with Value for one
// value, Line for one row joined by '|', or Query for whole rows; a database NULL shows as the
// word NULL. ImportCall builds the import statement that most of the staff tests rest on. Many
// expected ids are literals such as 1 or 4, so they depend on the tables being empty at the start
// and on the order of the statements in a test. The last two tests leave the shared connection and
// import over connections of their own.
class AttendanceStaff : public SchemaTest {};
class AttendanceRecords : public SchemaTest {};

// The staff import's call with the eleven values in the client's order.
std::string ImportCall(const std::string& name, const std::string& card, const std::string& deptName,
                       const std::string& deptId, const std::string& rule, const std::string& face1,
                       const std::string& userId) {
  // The values are pasted between quotes as they are, so a caller passes text already escaped for
  // SQL. The two empty values after face1 are further pictures, and userId comes last.
  return "call p_Attend_ImportUser('" + name + "','" + card + "','" + deptName +
         "','2010-01-01 00:00:00','2038-01-01 00:00:00','" + deptId + "','" + rule + "','" + face1 + "','','','" +
         userId + "');";
}

}  // namespace

// Both "0" and an empty user id ask for a new id. The steps build on each other: every expected id
// follows from the rows written before it.
TEST_F(AttendanceStaff, NewIdsFollowTheLargestDeletedIncludedAndStartAtOne) {
  // Backslashes are escaped twice, once for C++ and once for SQL: the server receives
  // D:\\face\\1_1.jpg and stores D:\face\1_1.jpg, which the view returns below.
  EXPECT_EQ(Value(ImportCall("张三", "C1", "", "2", "1", "D:\\\\face\\\\1_1.jpg", "0")), "1");
  EXPECT_EQ(Value(ImportCall("李四", "", "", "2", "1", "b.jpg", "")), "2");
  // Person 2 holds the largest id when marked deleted. If new ids were taken from active persons
  // alone, the next import would get 2 again instead of 3.
  RunAll({"update  attend_user set IsDel=1 where UserID in('2');"});
  EXPECT_EQ(Value(ImportCall("王五", "", "", "2", "1", "c.jpg", "0")), "3");
  // A person added by the staff page without an id gets the next one from the server.
  RunAll({"insert into  attend_user (UserName) value ('赵六');"});
  EXPECT_EQ(Value("select UserID from attend_user where UserName='赵六'"), "4");
  // The staff view leaves deleted persons out and lists by id, also when a name range picks the rows.
  EXPECT_EQ(Query("select UserID, UserName, Face1 from attend_user_v"),
            (Rows{{"1", "张三", "D:\\face\\1_1.jpg"}, {"3", "王五", "c.jpg"}}));
  // Names and ids are in different orders on purpose: by name the rows run 9 (aa), 8 (ab), 10
  // (ac). Read in name order, the limited query below would give 9, 8 instead of 8, 9.
  RunAll({"insert into attend_user(UserID, UserName) values (8, 'ab'), (9, 'aa'), (10, 'ac')"});
  EXPECT_EQ(Query("select UserID from attend_user_v  where  UserName >='a' and UserName<='a\xEF\xBF\xAF'  limit 0,2;"),
            (Rows{{"8"}, {"9"}}));
}

// Covers the three outcomes for a given id: a stored one is updated, a free one is used as it is,
// and one that is no positive number is refused with -1.
TEST_F(AttendanceStaff, ImportUpdatesRestoresAndRefuses) {
  // The row starts out deleted and with a card number and two pictures, so the import has
  // something to restore and something it must not blank out.
  RunAll(
      {"insert into attend_user(UserID, UserName, UserCardID, Face1, Face2, IsDel) values "
       "(40, '旧名', 'K40', 'old1.jpg', 'old2.jpg', 1)"});
  // An existing id is updated and restored; empty card number and pictures keep the stored ones.
  EXPECT_EQ(Value(ImportCall("新名", "", "", "3", "2", "", "40")), "40");
  // Name, department and rule take the new values, IsDel goes from 1 back to 0, while K40,
  // old1.jpg and old2.jpg survive because the call sent empty text for them.
  EXPECT_EQ(Line("select UserName, UserCardID, DeptID, RuleID, Face1, Face2, IsDel from attend_user where UserID=40"),
            "新名|K40|3|2|old1.jpg|old2.jpg|0");
  // A given id that is free is taken as it is.
  EXPECT_EQ(Value(ImportCall("赵六", "", "", "3", "0", "z.jpg", "1001")), "1001");

  // "12 or 1" has to be judged as a whole text, since a plain numeric conversion in the server
  // would take its leading 12 and go on to write person 12.
  const std::vector<std::string> refused = {
      ImportCall("", "", "", "3", "1", "a.jpg", "0"),            // no name
      ImportCall("   ", "", "", "3", "1", "a.jpg", "0"),         // a blank name
      ImportCall("某人", "", "", "3", "1", "a.jpg", "12 or 1"),  // an id that is no number
      ImportCall("某人", "", "", "3", "1", "a.jpg", "-4"),
  };
  for (const std::string& call : refused) {
    SCOPED_TRACE(call);
    EXPECT_EQ(Value(call), "-1");
  }
  // An answer of -1 must also mean that nothing was written. Only the calls with a bad id use this
  // name, so one stray row among them would show here.
  EXPECT_EQ(Value("select count(*) from attend_user where UserName='某人'"), "0");
}

// The department id is given once as "0" and once as empty text; both leave it to the name to pick
// the department.
TEST_F(AttendanceStaff, ImportFindsOrCreatesTheDepartmentByName) {
  // The two built-in departments are written with an update on a duplicate key, so the statements
  // work whether or not the ids 1 and 2 already exist.
  RunAll(
      {"insert into attend_depart(DeptID,DeptName)  value(1,'黑名单')  on duplicate key update DeptName='黑名单';",
       "insert into attend_depart(DeptID,DeptName)  value(2,'白名单')  on duplicate key update  DeptName='白名单' ;"});
  // The first call has to create the department and the second has to find it again, so their
  // order matters.
  const std::string first = Value(ImportCall("甲", "", "研发部", "0", "0", "a.jpg", "0"));
  const std::string second = Value(ImportCall("乙", "", "研发部", "", "0", "b.jpg", "0"));
  // Compares two lists built the same way: if the department got id 11, both sides read "11,11". A
  // second department, or a person left without one, would make them differ.
  EXPECT_EQ(Value("select group_concat(DeptID) from attend_user where UserID in (" + first + "," + second + ")"),
            Value("select concat(DeptID, ',', DeptID) from attend_depart where DeptName='研发部'"));
  // Departments the database numbers start above the built-in ids.
  EXPECT_GE(std::stoi(Value("select DeptID from attend_depart where DeptName='研发部'")), 11);
  EXPECT_EQ(Value("select count(*) from attend_depart where DeptName='研发部'"), "1");
  // Rule 0 matches no rule, yet the view still lists the person, with NULL as the rule name.
  EXPECT_EQ(Line("select DeptName, RuleName from attend_user_v where UserID=" + first), "研发部|NULL");
}

TEST_F(AttendanceStaff, FormsWriteEveryColumnAsQuotedText) {
  // The add form's insert (columns in byte order, every value quoted, empty optional ones included) and the
  // edit form's update of the phone alone.
  RunAll({
      "insert into  attend_user (Birthday,CompanyName,DeptID,EndTM,Face1,Face2,Face3,HealthInfo,Info1,Info2,"
      "Info3,JoinInTime,Phone,RuleID,StartTM,UserCardID,UserID,UserLevel,UserName) value ('','O\\'Neil 公司' ,'2' "
      ",'2030-01-01 00:00:00' ,'D:\\\\UserFace\\\\\\\\20240501_0.jpg' ,'' ,'' ,'' ,'' ,'' ,'' ,'2024-01-01' ,'138' "
      ",'-1' ,'2024-01-01 00:00:00' ,'' ,'77' ,'' ,'钱七' );",
      "update attend_user set Phone='139'  where UserID='77' ",
  });
  // The form sent the picture path with four backslashes before the file name, which SQL reads as
  // two, and both must come back. Phone shows the later update, and the empty Birthday and
  // UserLevel stay empty text rather than NULL.
  EXPECT_EQ(Line("select UserName, CompanyName, Phone, RuleID, Face1, Birthday, UserLevel from attend_user_v "
                 "where userid=77 limit 1;"),
            "钱七|O'Neil 公司|139|-1|D:\\UserFace\\\\20240501_0.jpg||");
  // AllInDay counts the days since JoinInTime. The expected number is worked out by the server in
  // the same statement, so the test does not depend on the day it runs.
  EXPECT_EQ(Value("select AllInDay = datediff(curdate(), '2024-01-01') from attend_user_v where UserID=77"), "1");
  // The extras update of an import, an empty value included.
  RunAll({"update attend_user set  CompanyName='甲', Birthday='',  JoinInTime='x'  where  UserId='77'"});
  // A JoinInTime of 'x' is accepted as text, but no days can be counted from it, so AllInDay is
  // NULL and the row still appears.
  EXPECT_EQ(Line("select CompanyName, Birthday, AllInDay from attend_user_v where UserID=77"), "甲||NULL");
}

TEST_F(AttendanceStaff, DepartmentsAndRulesAreDeletedOnlyWhileNoActivePersonUsesThem) {
  // Person 501 is active, in department 25 with rule 5; person 502 is deleted, in department 26
  // with rule 6. Row 502 is written before department 26 exists, so this order needs a DeptID that
  // may name a department not stored yet. InitRule gives rule 6 calendar days that its deletion
  // has to take along.
  RunAll({
      "insert into attend_depart (DeptName) values('空部门');",
      "insert into attend_depart (DeptID,DeptName) values(25,'用过');",
      "insert into attend_user(UserID, UserName, DeptID, RuleID, IsDel) values (501, 'a', 25, 0, 0), "
      "(502, 'b', 26, 0, 1)",
      "insert into attend_depart (DeptID,DeptName) values(26,'只有已删除的人');",
      "insert into attend_rule(RuleID, RuleName, WorkDate) values (5, '在用', '1,2'), (6, '空闲', '1')",
      "update attend_user set RuleID=5 where UserID=501",
      "update attend_user set RuleID=6 where UserID=502",
      "call p_Attend_InitRule(6, 2024)",
  });
  const std::string freeDept = Value("select DeptID from attend_depart where DeptName='空部门'");
  EXPECT_GE(std::stoi(freeDept), 11);
  struct Case {
    std::string call;
    std::string ret;
  };
  // The answers are 1 while an active person uses the entry, 0 when it was deleted and 2 when no
  // such id exists. The order counts: 26 and rule 6 answer 0 first and 2 on the repeat. The id
  // with escaped quotes reaches the procedure as one plain value and matches nothing.
  const std::vector<Case> cases = {
      {"call p_Attend_DeleteDepart('25') ;", "1"},
      {"call p_Attend_DeleteDepart('" + freeDept + "') ;", "0"},
      {"call p_Attend_DeleteDepart('26') ;", "0"},
      {"call p_Attend_DeleteDepart('26') ;", "2"},
      {"call p_Attend_DeleteDepart('x\\' or \\'1\\'=\\'1') ;", "2"},
      {"call p_Attend_DeleteRule('5');", "1"},
      {"call p_Attend_DeleteRule('6');", "0"},
      {"call p_Attend_DeleteRule('6');", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Line(c.call), c.ret);
  }
  // Department 25 must still be there after its refused deletion, while 26 is gone although the
  // deleted person 502 still points to it.
  EXPECT_EQ(Value("select group_concat(DeptID order by DeptID) from attend_depart where DeptID in (25, 26)"), "25");
  // The calendar days made by InitRule for rule 6 must go with the rule, or they would be left
  // without an owner.
  EXPECT_EQ(Value("select count(*) from attend_holiday where RuleID=6"), "0");
  EXPECT_EQ(Value("select group_concat(RuleID) from attend_rule_v"), "5");
}

TEST_F(AttendanceStaff, RuleFormsAndTheCalendarMonthQuery) {
  // The new rule is stored without an id and then addressed as RuleID 1, so it has to be the first
  // one in the table. WorkTime is changed to 540 before InitRule builds the calendar, and the day
  // read below carries 540, not the 480 first entered.
  RunAll({
      "insert into  attend_rule (BeginTM,EndTM,NextDateTM,OverTM,RuleName,WorkDate,WorkTime) value ('08:30:00' "
      ",'17:30:00' ,'23:59:59' ,'18:30:00' ,'A\\'班' ,'1,2,3,4,5' ,'480' );",
      "update attend_rule set WorkTime='540' ,NextDateTM='05:00:00'  where RuleID='1' ",
      "call p_Attend_InitRule(1,2024);",
      "update attend_holiday set IsWorkDate='0' ,Info='劳动节'  where RuleID='1'  and RuleDate='2024-05-01' ",
  });
  EXPECT_EQ(Line("select RuleID, RuleName, WorkDate, BeginTM, EndTM, OverTM, NextDateTM, WorkTime from "
                 "attend_rule_v  where   RuleName='A\\'班' "),
            "1|A'班|1,2,3,4,5|08:30:00|17:30:00|18:30:00|05:00:00|540");
  const Rows may = Query(
      "select * from attend_holiday where RuleID=1 and RuleDate>='2024-05-01' and "
      "RuleDate<='2024-05-31' ");
  // InitRule writes one row for each day, so May gives 31. Changing the first of May updates its
  // row and adds none.
  ASSERT_EQ(may.size(), 31u);
  // The edit of a single day changes IsWorkDate and Info and leaves the day's WorkTime alone.
  EXPECT_EQ(Line("select RuleDate, IsWorkDate, Info, WorkTime from attend_holiday where RuleID=1 and "
                 "RuleDate='2024-05-01'"),
            "2024-05-01|0|劳动节|540");
  // The detail workbook's daily query asks for day 31 of every month, compared as text.
  EXPECT_EQ(Value("select count(*) from attend_holiday h left join attend_userdaily y on y.UserID='1' and "
                  "y.RecDate=h.RuleDate where h.RuleID='1' and h.RuleDate>='2024-02-01' and h.RuleDate<='2024-02-31'"),
            "29");
}

TEST_F(AttendanceRecords, FaceRecordsKeepEveryValueAndMarkStaff) {
  // The four calls cover an active person, a stranger with id 0, a deleted person and an id that
  // is no number. Person 13 is marked deleted before any record is written, because State depends
  // on it.
  RunAll({
      "insert into sys_device(id, proj_id, name) values (3, 1, '前台')",
      "insert into attend_depart(DeptID, DeptName) values (12, '研发')",
      "insert into attend_rule(RuleID, RuleName) values (1, '白班')",
      "insert into attend_user(UserID, UserName, DeptID, RuleID) values (12, '张三', 12, 1), (13, '已删', 12, 1)",
      "update attend_user set IsDel=1 where UserID=13",
      "call p_Attend_AddFaceRecordV2('3', '12', '121', 9100, 95, '2024-05-06 08:00:00', "
      "'D:\\\\rec\\\\a\\'b.jpg',1,0,1,365,1,-1);",
      "call p_Attend_AddFaceRecordV2('3', '0', '0', 4000, 60, '2024-05-06 08:00:01', 's.jpg',-1,-1,0,0,-1,1);",
      "call p_Attend_AddFaceRecordV2('3', '13', '131', 9000, 90, '2024-05-06 08:00:02', 'd.jpg',1,-1,-1,372,0,-1);",
      "call p_Attend_AddFaceRecordV2('3', 'E17', 'x', 8000, 80, '2024-05-06 08:00:03', 'e.jpg',2,-1,-1,-1,-1,-1);",
  });
  // State is 1 for the active person alone. The deleted person 13 gets State 0 but keeps the names
  // in the view, and 'E17' is stored as user 0 while its FaceID 'x' stays as sent. Values of -1
  // come back unchanged. Sorting by RecordID gives the order of the calls.
  EXPECT_EQ(Query("select UserID, FaceID, Score, LiveScore, RecTime, ImagePath, Result, DoorOpen, FaceMask, "
                  "Temperature, TempIsOK, Helmet, State, UserName, DeptName, RuleName, DevName, DevID "
                  "from attend_record_v order by RecordID"),
            (Rows{
                {"12", "121", "9100", "95", "2024-05-06 08:00:00", "D:\\rec\\a'b.jpg", "1", "0", "1", "365", "1", "-1",
                 "1", "张三", "研发", "白班", "前台", "3"},
                {"0", "0", "4000", "60", "2024-05-06 08:00:01", "s.jpg", "-1", "-1", "0", "0", "-1", "1", "0", "NULL",
                 "NULL", "NULL", "前台", "3"},
                {"13", "131", "9000", "90", "2024-05-06 08:00:02", "d.jpg", "1", "-1", "-1", "372", "0", "-1", "0",
                 "已删", "研发", "白班", "前台", "3"},
                {"0", "x", "8000", "80", "2024-05-06 08:00:03", "e.jpg", "2", "-1", "-1", "-1", "-1", "-1", "0", "NULL",
                 "NULL", "NULL", "前台", "3"},
            }));
  // The record pull's duplicate check finds what the write stored.
  EXPECT_EQ(Value("select count(0) from attend_record where UserID='12' and RecTime='2024-05-06 08:00:00' and "
                  "Score='9100' limit 1"),
            "1");
  // A capture time that is no time is stored at the server's time rather than lost.
  RunAll({"call p_Attend_AddFaceRecordV2('3', '12', '121', 9100, 95, '', 'n.jpg',1,-1,-1,0,-1,-1);"});
  // The server's clock moves on between the write and this query, so anything under 60 seconds
  // counts as the current time.
  EXPECT_EQ(Value("select timestampdiff(second, RecTime, now()) < 60 from attend_record where ImagePath='n.jpg'"), "1");
}

TEST_F(AttendanceRecords, RecordAndDailyPagesReadThroughIndexes) {
  // The seq_1_to_8000 table is MariaDB's sequence engine, which yields the numbers 1 to 8000. At
  // 30 seconds each the records reach from 2024-06-01 to 06-03 18:40, over 300 users and 10
  // devices. The analyze step refreshes the statistics, so the optimizer plans with these row
  // counts.
  RunAll({
      "insert into attend_record(DevID, UserID, RecTime, State) select seq % 10 + 1, seq % 300, "
      "'2024-06-01' + interval seq * 30 second, 1 from seq_1_to_8000",
      "insert into attend_userdaily(UserID, RecDate, State) select seq % 300, '2024-01-01' + interval (seq div 300) "
      "day, 1 from seq_1_to_8000",
      "analyze table attend_record, attend_userdaily",
  });
  // Each query leans on a different way in: user and time, device and time, time alone, and the
  // daily report by date and user. User 12 has 27 records, so the second page of ten is filled.
  const std::vector<std::string> queries = {
      "select * from attend_record_v   where   UserId=12   and  RecTime>='2024-06-01 00:00:00' and  "
      "RecTime<='2024-06-03 23:59:59'  order by RecTime desc limit 10,10 ",
      "select * from attend_record_v   where   DevID=4    and  RecTime>='2024-06-01 00:00:00' and  "
      "RecTime<='2024-06-03 23:59:59'  order by RecTime desc limit 0,10 ",
      "select * from attend_record_v   where  RecTime>='2024-06-02 00:00:00' and  RecTime<='2024-06-02 02:00:00'  "
      "order by RecTime desc limit 0,10 ",
      "select * from attend_dailyreport_v where RuleDate>='2024-01-05 00:00:00' and RuleDate<='2024-01-06 00:00:00' "
      "and UserID='12' limit 0,30",
  };
  for (const std::string& sql : queries) {
    const std::vector<std::string> plan = Plan(sql);
    // Without this check an empty plan would pass, since the loop below would have nothing to look
    // at.
    ASSERT_FALSE(plan.empty()) << sql;
    // ALL is the access type that EXPLAIN gives for reading a whole table, and the views join
    // several tables, so each step is checked.
    for (const std::string& step : plan) EXPECT_EQ(step.find(":ALL:"), std::string::npos) << sql << "\n" << step;
  }
}

namespace {

// The id an import call answers on a connection of its own, "" when it failed (with the server's message).
std::string ImportOn(MYSQL* connection, const std::string& call, std::string* error) {
  if (mysql_query(connection, call.c_str()) != 0) {
    *error = mysql_error(connection);
    return "";
  }
  std::string id;
  if (MYSQL_RES* result = mysql_store_result(connection)) {
    // A NULL answer is turned into empty text, because building a string from a null pointer is
    // undefined.
    if (MYSQL_ROW row = mysql_fetch_row(result)) id = row[0] != nullptr ? row[0] : "";
    mysql_free_result(result);
  }
  // A procedure call sends a closing status after its result set. All results must be fetched and
  // freed before the connection takes another statement, or the next call fails as out of sync.
  while (mysql_next_result(connection) == 0) {
    if (MYSQL_RES* more = mysql_store_result(connection)) mysql_free_result(more);
  }
  return id;
}

}  // namespace

// Two imports of new persons side by side, on two connections started together: every person is stored, each
// with an id of its own.
TEST_F(AttendanceStaff, TwoImportsSideBySideBothStoreEveryPerson) {
  constexpr int kEach = 150;
  RunAll({"delete from attend_user"});
  // Both threads connect first and then wait here for each other, so that connection time does not
  // let one side finish before the other begins.
  std::barrier start(2);
  // Each thread writes only to the slot of its own side, so no lock is needed; the main thread
  // reads both after the joins.
  std::vector<std::string> failures[2];
  std::set<std::string> ids[2];
  auto import = [&](int side) {
    MYSQL* connection = Db().Connect();
    // This comes before the null check on purpose: a side without a connection must still arrive,
    // or the other one would wait forever.
    start.arrive_and_wait();
    if (connection == nullptr) {
      failures[side].push_back("no connection");
      return;
    }
    for (int i = 0; i < kEach; ++i) {
      std::string error;
      const std::string id = ImportOn(
          connection, ImportCall("p" + std::to_string(side) + "-" + std::to_string(i), "", "", "2", "1", "", "0"),
          &error);
      // Empty text means the call failed and error holds the server's message; -1 is the
      // procedure's own refusal, for which the message stays empty.
      if (id.empty() || id == "-1") failures[side].push_back(error);
      else ids[side].insert(id);
    }
    mysql_close(connection);
  };
  std::thread first(import, 0);
  std::thread second(import, 1);
  first.join();
  second.join();
  EXPECT_TRUE(failures[0].empty() && failures[1].empty()) << failures[0].size() + failures[1].size() << " failed";
  // An id handed to both sides collapses in the merged set, so any clash brings the total below
  // 300.
  std::set<std::string> all = ids[0];
  all.insert(ids[1].begin(), ids[1].end());
  EXPECT_EQ(all.size(), 2u * kEach);
  EXPECT_EQ(Value("select count(distinct UserID) from attend_user"), std::to_string(2 * kEach));
}

// An import whose new person is not committed yet (a transaction held open on a second connection) does not hold
// up another import's new person: no id is drawn from what the other connection may still store.
TEST_F(AttendanceStaff, AnImportDoesNotWaitForAnotherImportNotYetCommitted) {
  RunAll({"delete from attend_user"});
  MYSQL* holder = Db().Connect();
  MYSQL* other = Db().Connect();
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(other, nullptr);
  std::string error;
  // The import on this connection becomes part of the open transaction, so its new row stays
  // uncommitted until the commit below.
  ASSERT_EQ(mysql_query(holder, "start transaction"), 0);
  const std::string held = ImportOn(holder, ImportCall("held", "", "", "2", "1", "", "0"), &error);
  ASSERT_FALSE(held.empty()) << error;
  // One thread drives both connections, so an import that waited for the held row could never be
  // released by the commit. The short limit turns such a wait into an error after 2 seconds.
  ASSERT_EQ(mysql_query(other, "set session innodb_lock_wait_timeout=2"), 0);
  const std::string id = ImportOn(other, ImportCall("other", "", "", "2", "1", "", "0"), &error);
  EXPECT_FALSE(id.empty()) << error;
  // The second import cannot see the uncommitted row, yet it must not hand out the same id.
  EXPECT_NE(id, held);
  // The commit has to come before the count, since other connections do not see the held row until
  // then.
  ASSERT_EQ(mysql_query(holder, "commit"), 0);
  EXPECT_EQ(Value("select count(distinct UserID) from attend_user"), "2");
  mysql_close(holder);
  mysql_close(other);
}
