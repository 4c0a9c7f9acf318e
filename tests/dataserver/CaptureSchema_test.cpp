// Captures and alarms as the capture writers, the alarm writer, the record queries and the alarm handling
// write and read them.
#include "tests/dataserver/SchemaTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using telvane::test::Rows;
using telvane::test::SchemaTest;

namespace {

// Sends the statements of the capture and alarm writers to a test database and checks three
// things: that values come back unchanged through the views, that page queries use indexes, and
// that the index upgrade can be repeated. Rows are written with RunAll and read back as text with
// Value, Line and Query, while Plan supplies the steps of a query plan. The index names and
// directions expected by the upgrade test have to match both the schema and the upgrade script, so
// a change to one of them needs the others to follow.
class CaptureSchema : public SchemaTest {};

// No table of a page query may be read whole.
void ExpectNoFullScan(const std::vector<std::string>& plan, const std::string& sql) {
  // A fatal assertion needs a function returning void and leaves only this helper, so the caller's
  // loop goes on to its next query. It also keeps an empty plan from passing unnoticed.
  ASSERT_FALSE(plan.empty()) << sql;
  // ALL is EXPLAIN's access type for a full table read; the failing query and step are printed
  // together.
  for (const std::string& step : plan) EXPECT_EQ(step.find(":ALL:"), std::string::npos) << sql << "\n" << step;
}

}  // namespace

TEST_F(CaptureSchema, WriterStatementsOfEveryKindReadBackThroughTheView) {
  // Each statement names only the columns its kind has, so the rest must come from column
  // defaults. Device 7 is listed and device 9 is not, and the times lie one second apart to give a
  // fixed order for reading back.
  RunAll({
      "insert into sys_device(id, proj_id, name) values (7, 1, '东门')",
      // The person/vehicle/face writer's statements, one per kind.
      "insert into device_pvfrec(DeviceID,FileType,AddTM,ImagePath) value ('7','1','2024-05-06 08:00:01',"
      "'D:\\\\cap\\\\face_img\\\\1.jpg');",
      "insert into device_pvfrec(DeviceID,FileType,Vehicle_cycle,Vehicle_type,Vehicle_color,AddTM,ImagePath) "
      "value ('7','3', '0', '2','5', '2024-05-06 08:00:02','c.jpg');",
      "insert into device_pvfrec(DeviceID,FileType,Plate_color,Plate_num,AddTM,ImagePath) "
      "value ('7','4', '2', '京A\\'1\\\\2', '2024-05-06 08:00:03','p.jpg');",
      "insert into device_pvfrec(DeviceID,FileType,AddTM,ImagePath) value ('7','2', '2024-05-06 08:00:04','b.jpg');",
      "insert into device_pvfrec(DeviceID,FileType,AddTM,ImagePath) value ('9','-3', '2024-05-06 08:00:05','n.jpg');",
  });
  const Rows rows = Query(
      "select FileType, Vehicle_cycle, Vehicle_type, Vehicle_color, Plate_color, Plate_num, ImagePath, DevName "
      "from device_pvfrec_v order by AddTM");
  // Number columns that a statement left out read -1, and a missing plate number reads as empty
  // text. The plate is sent with an escaped quote and an escaped backslash and comes back with one
  // of each.
  const Rows expected = {
      {"1", "-1", "-1", "-1", "-1", "", "D:\\cap\\face_img\\1.jpg", "东门"},
      {"3", "0", "2", "5", "-1", "", "c.jpg", "东门"},
      {"4", "-1", "-1", "-1", "2", "京A'1\\2", "p.jpg", "东门"},
      {"2", "-1", "-1", "-1", "-1", "", "b.jpg", "东门"},
      {"-3", "-1", "-1", "-1", "-1", "", "n.jpg", "NULL"},  // a device no longer listed keeps its captures
  };
  EXPECT_EQ(rows, expected);
}

TEST_F(CaptureSchema, AlarmIsStoredUnhandledThenHandledByAProgramUser) {
  RunAll({
      "insert into sys_device(id, proj_id, name) values (8, 1, '仓库')",
      "insert into device_alarm(AlarmTypeID,DeviceID,AddTM,AlarmInfo,ImagePath) value ('41', '8', "
      "'2024-05-06 09:10:11', '黑名单 O\\'Brien', 'D:\\\\alarm\\\\1.jpg');",
  });
  // This test writes a single alarm, so the largest RecordID is the one just stored.
  const std::string id = Value("select max(RecordID) from device_alarm");
  // An alarm nobody has handled has CheckRet 0, UserId 0 and no CheckTM. CheckInfo is empty text,
  // which shows as two bars side by side, and UserName is NULL because user 0 matches no program
  // user.
  EXPECT_EQ(Line("select AlarmTypeID, DevName, AlarmInfo, ImagePath, CheckRet, UserId, CheckTM, CheckInfo, "
                 "UserName from device_alarm_v where RecordID=" +
                 id),
            "41|仓库|黑名单 O'Brien|D:\\alarm\\1.jpg|0|0|NULL||NULL");

  // User 1 is not created here, so the admin account has to come with the database itself.
  RunAll(
      {"update device_alarm set CheckInfo='已处理 \\'门\\' \\\\ 完',CheckRet=1,UserId=1,CheckTM=now() "
       "where RecordID=" +
       id + ";"});
  // CheckTM is set from the server's clock, so the test asks only whether it is filled.
  EXPECT_EQ(Line("select CheckRet, UserName, CheckInfo, CheckTM is not null from device_alarm_v where RecordID=" + id),
            "1|admin|已处理 '门' \\ 完|1");
}

TEST_F(CaptureSchema, PageQueriesReadThroughIndexes) {
  // Enough rows over three days that a full scan would be the optimizer's choice without the indexes.
  RunAll({
      "insert into device_pvfrec(DeviceID, FileType, AddTM, ImagePath) select seq % 20 + 1, seq % 6, "
      "'2024-06-01' + interval seq * 50 second, concat('p', seq, '.jpg') from seq_1_to_6000",
      "insert into device_alarm(AlarmTypeID, DeviceID, AddTM, UserId) select 41, seq % 20 + 1, "
      "'2024-06-01' + interval seq * 50 second, seq % 5 from seq_1_to_6000",
      "analyze table device_pvfrec, device_alarm",
  });
  // The spacing in these texts is uneven because they follow the strings the pages put together.
  // Kind 3 has about 288 rows on June 2 (1728 a day, one in six), so the page starting at row 20
  // is a real one.
  const std::vector<std::string> queries = {
      // The capture query: no filter, one kind, one device, both.
      "select * from device_pvfrec_v   where  AddTM>='2024-06-02 00:00:00' and  AddTM<='2024-06-02 23:59:59'  "
      "order by AddTM desc limit 0,10 ",
      "select * from device_pvfrec_v   where   FileType=3    and  AddTM>='2024-06-02 00:00:00' and  "
      "AddTM<='2024-06-02 23:59:59'  order by AddTM desc limit 20,10 ",
      "select * from device_pvfrec_v   where   DeviceID=4    and  AddTM>='2024-06-01 00:00:00' and  "
      "AddTM<='2024-06-03 23:59:59'  order by AddTM desc limit 0,10 ",
      "select count(*) from device_pvfrec_v   where   FileType=3    and    DeviceID=4    and  "
      "AddTM>='2024-06-01 00:00:00' and  AddTM<='2024-06-03 23:59:59' ",
      // The alarm query: by handling user, by device, by time alone.
      "select * from device_alarm_v   where   UserId=3  and  AddTM>='2024-06-01 00:00:00' and  "
      "AddTM<='2024-06-03 23:59:59'  order by AddTM desc limit 0,10 ",
      "select * from device_alarm_v   where   DeviceID=4    and  AddTM>='2024-06-01 00:00:00' and  "
      "AddTM<='2024-06-03 23:59:59'  order by AddTM desc limit 0,10 ",
      "select * from device_alarm_v   where  AddTM>='2024-06-02 00:00:00' and  AddTM<='2024-06-02 23:59:59'  "
      "order by AddTM desc limit 0,10 ",
  };
  for (const std::string& sql : queries) ExpectNoFullScan(Plan(sql), sql);
}

// A database made before the record pages read newest first has ascending time indexes: the upgrade script gives
// it the descending ones, keeping the rows, and run again on that (or on a new) database it changes nothing.
TEST_F(CaptureSchema, TheUpgradeScriptTurnsOlderTimeIndexesNewestFirstOnce) {
  // Puts the older state back: the descending indexes are dropped and ascending ones with other
  // names added on all three tables. The one capture row is there so that the count below can show
  // that the upgrade loses nothing.
  RunAll({
      "alter table device_pvfrec drop index idx_pvfrec_newest, drop index idx_pvfrec_kind_newest, drop index "
      "idx_pvfrec_device_newest, add index idx_pvfrec_time (AddTM), add index idx_pvfrec_kind_time (FileType, AddTM),"
      " add index idx_pvfrec_device_time (DeviceID, AddTM)",
      "alter table device_alarm drop index idx_alarm_newest, drop index idx_alarm_device_newest, drop index "
      "idx_alarm_user_newest, add index idx_alarm_time (AddTM), add index idx_alarm_device_time (DeviceID, AddTM), "
      "add index idx_alarm_user_time (UserId, AddTM)",
      "alter table attend_record drop index idx_record_newest, drop index idx_record_user_newest, drop index "
      "idx_record_device_newest, add index idx_record_time (RecTime), add index idx_record_user_time (UserID, "
      "RecTime), add index idx_record_device_time (DevID, RecTime)",
      "insert into device_pvfrec(DeviceID,FileType,AddTM) values (4,3,'2024-06-02 10:00:00')",
  });
  std::ifstream file(std::string(TELVANE_SOURCE_DIR) + "/updatesql/02_newest_first_indexes.sql");
  // Stops the test when the script cannot be opened under the source directory, before an empty
  // text is split.
  ASSERT_TRUE(file.good());
  std::stringstream text;
  text << file.rdbuf();
  std::vector<std::string> statements;
  std::string statement;
  // The script is cut at every semicolon, so this works only while no comment or quoted text
  // inside a statement contains one.
  for (std::istringstream lines(text.str()); std::getline(lines, statement, ';');) {
    // Cutting from the first ALTER drops comments and line breaks ahead of the statement. Pieces
    // without ALTER TABLE, such as the rest after the last semicolon, are skipped.
    if (statement.find("ALTER TABLE") != std::string::npos) statements.push_back(statement.substr(statement.find("ALTER")));
  }
  // Guards the splitting above: a statement lost or added in the script fails here instead of
  // leaving some index unchanged without notice.
  ASSERT_EQ(statements.size(), 3u);
  const std::string captures = Value("select count(*) from device_pvfrec");
  // Lists each index column by name and position, with A for ascending and D for descending. An
  // old index left behind, such as idx_pvfrec_time, also matches the pattern and would show up as
  // an extra entry.
  const std::string indexes =
      "select group_concat(concat(index_name, ':', column_name, ':', collation) order by index_name, seq_in_index) "
      "from information_schema.statistics where table_schema=database() and table_name in ('device_pvfrec', "
      "'device_alarm', 'attend_record') and index_name like 'idx_%' and index_name <> 'idx_alarm_unhandled'";
  // The first run meets the ascending indexes, the second the result of the first, and both must
  // end in the same list with no statement failing.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    RunAll(statements);
    EXPECT_EQ(Value(indexes),
              "idx_alarm_device_newest:DeviceID:A,idx_alarm_device_newest:AddTM:D,idx_alarm_device_newest:RecordID:D,"
              "idx_alarm_newest:AddTM:D,idx_alarm_newest:RecordID:D,"
              "idx_alarm_user_newest:UserId:A,idx_alarm_user_newest:AddTM:D,idx_alarm_user_newest:RecordID:D,"
              "idx_pvfrec_device_newest:DeviceID:A,idx_pvfrec_device_newest:AddTM:D,"
              "idx_pvfrec_device_newest:RecordID:D,idx_pvfrec_kind_newest:FileType:A,idx_pvfrec_kind_newest:AddTM:D,"
              "idx_pvfrec_kind_newest:RecordID:D,idx_pvfrec_newest:AddTM:D,idx_pvfrec_newest:RecordID:D,"
              "idx_record_device_newest:DevID:A,idx_record_device_newest:RecTime:D,"
              "idx_record_device_newest:RecordID:D,idx_record_newest:RecTime:D,idx_record_newest:RecordID:D,"
              "idx_record_user_newest:UserID:A,idx_record_user_newest:RecTime:D,idx_record_user_newest:RecordID:D");
    // The row count was taken before the first run, so it has to hold after each of the two.
    EXPECT_EQ(Value("select count(*) from device_pvfrec"), captures);
  }
}
