// The capture and alarm record statements against the private test server: the page texts for a table of
// filters, paging newest first with the base's count over rows of two days, three devices and every kind, the
// capture list's cell texts, the alarm filters, the handling update (exact text, a second operator, a missing
// row, an over-long text, a stopped server and the try after it), the reading of job results, and the plans
// of the page queries (an index, never a full scan); the unhandled alarms page by page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "core/Lang.h"
#include "client/capture/CaptureQueries.h"
#include "mysql/XMysql.h"
#include "tests/support/ProgramEnv.h"
#include "tests/support/TestDb.h"

namespace {

// Holds two routes to one database: Db() seeds rows and reads back what was stored, while m_db is
// the connection handed to the functions under test. Column and Count run a built page query
// through m_db, so a text that looks right but fails on the server is caught too.
class CaptureQueriesDbTest : public telvane::test::SeededDbTestGroup {
 protected:
  void SetUp() override {
    SeededDbTestGroup::SetUp();
    // The base group can skip or fail in its own SetUp, and a return there ends only that
    // function. Without this check the deletes below would go on to use a database that was not
    // set up.
    if (IsSkipped() || HasFatalFailure()) return;
    // Tests count whole tables and insert fixed record ids, so rows left by an earlier test would
    // change totals or collide. The devices go as well, because the next line seeds ids 1 to 3
    // again.
    ASSERT_TRUE(Db().Execute("DELETE FROM device_pvfrec; DELETE FROM device_alarm; DELETE FROM sys_device;"));
    ASSERT_TRUE(telvane::test::SeedOrganAndDevice(Db(), {}, {{1, "Gate"}, {2, "Lobby"}, {3, "Yard"}}));
    ASSERT_TRUE(m_db.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(),
                          Db().password().c_str(), static_cast<int>(Db().port())));
  }
  // gtest calls this even when SetUp returned early, so Close can meet an m_db that was never
  // opened.
  void TearDown() override { m_db.Close(); }

  // Returns one field of each row in the order the server sent them, which is how the tests check
  // sorting. A failed statement is reported without ending the test, and the message narrows the
  // SQL character by character, which is enough for ASCII text.
  std::vector<std::wstring> Column(const std::wstring& sql, const wchar_t* field) {
    XMysqlRecordList rows;
    int64_t count = 0;
    EXPECT_TRUE(m_db.Select_SQL_W(sql.c_str(), rows, count)) << std::string(sql.begin(), sql.end());
    std::vector<std::wstring> values;
    for (const XMysqlRecord& row : rows) values.push_back(row.GetValue(field));
    return values;
  }
  // Takes a page query and counts through MakeCountQuery, so the result is the total for the
  // filter and not the size of the page: a page of 2 over 3 matching alarms gives 3. The start
  // value of -1 keeps an unanswered count from passing as zero rows.
  int64_t Count(const std::wstring& pageSql) {
    const std::wstring count = MakeCountQuery(pageSql);
    int64_t value = -1;
    EXPECT_TRUE(m_db.ExecSqlW(count.c_str(), value));
    return value;
  }
  static std::string Value(const std::string& sql) { return Db().QueryValue(sql).value_or("<none>"); }

  XMysql m_db;
};

// Needs no server, as only the built text is compared, spaces included. The inner select picks the
// ids of one page and the outer one joins the view for just those; the order is repeated outside
// because a join does not promise to keep the order of a derived table. The offset is (page - 1) *
// size, so page 3 of 12 gives "limit 24,12".
TEST(CaptureQueryTextTest, FiltersJoinInOrder) {
  const std::wstring day0 = L"2026-03-01 00:00:00", day1 = L"2026-03-01 23:59:59";
  struct Case {
    int kind;
    int64_t device;
    std::wstring start, end;
    int page, size;
    std::wstring expected;
  } cases[] = {
      {0, 0, day0, day1, 1, 10,
       L"select v.* from (select RecordID, AddTM as PageTime from device_pvfrec     where  AddTM>='2026-03-01 "
       L"00:00:00' and  AddTM<='2026-03-01 23:59:59'  order by AddTM desc, RecordID desc limit 0,10 ) pg "
       L"straight_join device_pvfrec_v v on v.RecordID=pg.RecordID order by pg.PageTime desc, pg.RecordID desc"},
      {3, 0, day0, day1, 1, 10,
       L"select v.* from (select RecordID, AddTM as PageTime from device_pvfrec     where   FileType=3     and   "
       L"AddTM>='2026-03-01 00:00:00' and  AddTM<='2026-03-01 23:59:59'  order by AddTM desc, RecordID desc limit "
       L"0,10 ) pg straight_join device_pvfrec_v v on v.RecordID=pg.RecordID order by pg.PageTime desc, pg.RecordID "
       L"desc"},
      {0, 2, day0, day1, 3, 12,
       L"select v.* from (select RecordID, AddTM as PageTime from device_pvfrec     where   DeviceID=2     and   "
       L"AddTM>='2026-03-01 00:00:00' and  AddTM<='2026-03-01 23:59:59'  order by AddTM desc, RecordID desc limit "
       L"24,12 ) pg straight_join device_pvfrec_v v on v.RecordID=pg.RecordID order by pg.PageTime desc, "
       L"pg.RecordID desc"},
      {3, 2, day0, day0, 1, 10,
       L"select v.* from (select RecordID, AddTM as PageTime from device_pvfrec     where   FileType=3     and    "
       L"DeviceID=2     and   AddTM>='2026-03-01 00:00:00' and  AddTM<='2026-03-01 00:00:00'  order by AddTM desc, "
       L"RecordID desc limit 0,10 ) pg straight_join device_pvfrec_v v on v.RecordID=pg.RecordID order by "
       L"pg.PageTime desc, pg.RecordID desc"},
      {0, 0, L"2026-03-01 00:00:01", day0, 1, 10, L""},      // end before start
      {0, 0, L"2026-03-01' or 1=1 --", day1, 1, 10, L""},  // only the program's own time form enters SQL
  };
  // Kind 0 and device 0 add no condition. A start equal to the end is still a valid range, while
  // an end before the start, or a time not in the expected form, gives an empty string instead of
  // a statement.
  for (const Case& c : cases) {
    EXPECT_EQ(CaptureRecordPageQuery(c.kind, c.device, {}, c.start, c.end, c.page, c.size), c.expected)
        << c.kind << " " << c.device;
  }
}

TEST(CaptureQueryTextTest, AlarmFiltersAndTheUnpagedText) {
  const std::wstring s = L"2026-03-01 00:00:00", e = L"2026-03-01 23:59:59";
  EXPECT_EQ(AlarmRecordPageQuery(-1, 0, {}, s, e, 1, 10),
            L"select v.* from (select RecordID, AddTM as PageTime from device_alarm     where  AddTM>='2026-03-01 "
            L"00:00:00' and  AddTM<='2026-03-01 23:59:59'  order by AddTM desc, RecordID desc limit 0,10 ) pg "
            L"straight_join device_alarm_v v on v.RecordID=pg.RecordID order by pg.PageTime desc, pg.RecordID desc");
  // User 0 and user -1 both mean no user filter, so the two texts must be identical.
  EXPECT_EQ(AlarmRecordPageQuery(0, 0, {}, s, e, 1, 10), AlarmRecordPageQuery(-1, 0, {}, s, e, 1, 10));
  // Without paging the view is read directly: no derived table, no order and no limit, and the
  // size of 10 has no effect. Callers of this form can't rely on the order of the rows.
  EXPECT_EQ(AlarmRecordPageQuery(5, 3, {}, s, e, kAlarmQueryNoPaging, 10),
            L"select * from device_alarm_v    where   UserId=5    and    DeviceID=3     and   "
            L"AddTM>='2026-03-01 00:00:00' and  AddTM<='2026-03-01 23:59:59' ");
  EXPECT_EQ(AlarmRecordPageQuery(5, 0, {}, e, s, 1, 10), L"");
}

TEST_F(CaptureQueriesDbTest, PagesNewestFirstWithTheirCount) {
  // 30 captures: two days, three devices, kinds 0..5 in turn, one minute apart.
  std::string insert = "INSERT INTO device_pvfrec(DeviceID,FileType,AddTM,Plate_num) VALUES";
  // Row i gets device i % 3 + 1, kind i % 6 and minute i, with the first 15 on day one. Row 20,
  // for example, is device 3, kind 2, on 2026-03-02 at 10:20. Time grows with i, so newest first
  // means falling plate numbers.
  for (int i = 0; i < 30; ++i) {
    char row[160];
    std::snprintf(row, sizeof row, "%s(%d,%d,'2026-03-%02d 10:%02d:00','n%d')", i == 0 ? "" : ",", i % 3 + 1,
                  i % 6, i < 15 ? 1 : 2, i, i);
    insert += row;
  }
  ASSERT_TRUE(Db().Execute(insert));
  const std::wstring s = L"2026-03-01 00:00:00", e = L"2026-03-02 23:59:59";
  const std::wstring first = CaptureRecordPageQuery(0, 0, {}, s, e, 1, 10);
  EXPECT_EQ(Count(first), 30);
  EXPECT_EQ(Column(first, L"Plate_num"),
            (std::vector<std::wstring>{L"n29", L"n28", L"n27", L"n26", L"n25", L"n24", L"n23", L"n22", L"n21",
                                       L"n20"}));
  // Page 3 starts at offset 20 and holds n9 down to n0, so its last row is the oldest capture.
  // Page 4 starts at offset 30, past the end, and must be an empty result and not an error.
  EXPECT_EQ(Column(CaptureRecordPageQuery(0, 0, {}, s, e, 3, 10), L"Plate_num").back(), L"n0");
  EXPECT_TRUE(Column(CaptureRecordPageQuery(0, 0, {}, s, e, 4, 10), L"Plate_num").empty());
  // Kind 3 on device 1: rows 3, 9, 15, 21, 27 have kind 3; of them device 1 (i % 3 == 0) all.
  const std::wstring kindDevice = CaptureRecordPageQuery(3, 1, {}, s, e, 1, 10);
  EXPECT_EQ(Count(kindDevice), 5);
  EXPECT_EQ(Column(kindDevice, L"Plate_num"), (std::vector<std::wstring>{L"n27", L"n21", L"n15", L"n9", L"n3"}));
  // The captures were inserted without a device name; it comes from the joined view, which finds
  // "Gate" for device 1.
  EXPECT_EQ(Column(kindDevice, L"DevName").front(), L"Gate");
  // One day only.
  EXPECT_EQ(Count(CaptureRecordPageQuery(0, 2, {}, L"2026-03-02 00:00:00", e, 1, 10)), 5);
}

TEST_F(CaptureQueriesDbTest, CellTextsByKind) {
  CLang lang(L"zh-cn", nullptr);
  CAPTURE_CODE_TABLES tables;
  FillCaptureCodeTables(lang, tables, false);
  // Kind names are looked up here, so kind 7, which has no entry, shows an empty cell. Kind -2 has
  // no entry either but shows a slash.
  std::map<int, CString> kinds = {{-1, L""}, {0, L"所有"}, {1, L"人脸抓拍"}, {2, L"人形抓拍"},
                                  {3, L"机动车抓拍"}, {4, L"车牌识别"}, {5, L"非机动车抓拍"}};
  // Builds a record with only the named fields, so that a case can leave fields out.
  auto row = [](std::vector<std::pair<std::wstring, std::wstring>> fields) {
    XMysqlRecord record;
    for (auto& f : fields) record.AddField(f.first, f.second);
    return record;
  };
  // Columns 1 to 7 are kind, time, device, vehicle class, vehicle type, colour and plate. The
  // colour source depends on the kind: kind 4 reads Plate_color, where 2 is black, and kind 5
  // reads Vehicle_color, where 2 is white. Vehicle_type depends on Vehicle_cycle: type 1 is a car
  // under cycle 0 and a bicycle under cycle 1. A value of -1 shows a slash, and an unknown code
  // such as colour 14 shows nothing.
  struct Case {
    XMysqlRecord row;
    std::vector<std::wstring> cells;  // columns 1..7
  } cases[] = {
      {row({{L"FileType", L"4"}, {L"Plate_color", L"2"}, {L"Plate_num", L"粤B12345"}, {L"Vehicle_cycle", L"-1"},
            {L"AddTM", L"2026-03-01 10:00:00"}, {L"DevName", L"Gate"}}),
       {L"车牌识别", L"2026-03-01 10:00:00", L"Gate", L"/", L"/", L"黑色", L"粤B12345"}},
      {row({{L"FileType", L"1"}, {L"Vehicle_cycle", L"-1"}}), {L"人脸抓拍", L"", L"", L"/", L"/", L"/", L"/"}},
      {row({{L"FileType", L"2"}, {L"Vehicle_cycle", L"-1"}, {L"Plate_num", L""}}),
       {L"人形抓拍", L"", L"", L"/", L"/", L"", L""}},
      {row({{L"FileType", L"5"}, {L"Vehicle_cycle", L"1"}, {L"Vehicle_type", L"1"}, {L"Vehicle_color", L"2"}}),
       {L"非机动车抓拍", L"", L"", L"非机动车", L"自行车", L"白色", L""}},
      {row({{L"FileType", L"3"}, {L"Vehicle_cycle", L"5"}, {L"Vehicle_type", L"9"}, {L"Vehicle_color", L"-1"}}),
       {L"机动车抓拍", L"", L"", L"", L"", L"/", L""}},
      {row({{L"FileType", L"3"}, {L"Vehicle_cycle", L"0"}, {L"Vehicle_type", L"1"}, {L"Vehicle_color", L"14"}}),
       {L"机动车抓拍", L"", L"", L"机动车", L"小轿车", L"", L""}},
      {row({{L"FileType", L"-2"}, {L"Vehicle_cycle", L"-1"}}), {L"/", L"", L"", L"/", L"/", L"/", L"/"}},
      {row({{L"FileType", L"7"}}), {L"", L"", L"", L"机动车", L"/", L"", L""}},  // missing fields count as 0
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    for (int column = 1; column <= 7; ++column) {
      // The conversion to std::wstring makes the comparison one of contents and lets gtest print
      // both texts.
      EXPECT_EQ(std::wstring(CaptureRecordCellText(column, cases[i].row, kinds, tables).GetString()),
                cases[i].cells[static_cast<size_t>(column - 1)])
          << "case " << i << " column " << column;
    }
  }
}

TEST_F(CaptureQueriesDbTest, AlarmFiltersSelectTheirRows) {
  // Alarm d has user 5 like b but lies on the next day, so the user filter below must return b
  // alone, which shows that the user and time conditions apply together.
  ASSERT_TRUE(Db().Execute(
      "INSERT INTO device_alarm(AlarmTypeID,DeviceID,AddTM,AlarmInfo,UserId,CheckRet) VALUES"
      "(1,1,'2026-03-01 08:00:00','a',0,0),(1,2,'2026-03-01 09:00:00','b',5,1),(1,2,'2026-03-01 10:00:00','c',6,1),"
      "(1,1,'2026-03-02 08:00:00','d',5,1)"));
  const std::wstring s = L"2026-03-01 00:00:00", e = L"2026-03-01 23:59:59";
  EXPECT_EQ(Column(AlarmRecordPageQuery(-1, 0, {}, s, e, 1, 10), L"AlarmInfo"),
            (std::vector<std::wstring>{L"c", L"b", L"a"}));
  EXPECT_EQ(Column(AlarmRecordPageQuery(5, 0, {}, s, e, 1, 10), L"AlarmInfo"), (std::vector<std::wstring>{L"b"}));
  EXPECT_EQ(Column(AlarmRecordPageQuery(-1, 2, {}, s, e, 1, 10), L"AlarmInfo"),
            (std::vector<std::wstring>{L"c", L"b"}));
  EXPECT_EQ(Column(AlarmRecordPageQuery(-1, 0, {}, s, e, 1, 10), L"DevName").back(), L"Gate");
  EXPECT_EQ(Count(AlarmRecordPageQuery(-1, 0, {}, s, e, 1, 2)), 3);
}

// The unhandled alarms of the database, whichever run wrote them: newest first, a page at a time, above the
// record id the list was cleared up to, as the alarm writer's messages.
TEST_F(CaptureQueriesDbTest, UnhandledAlarmsPageNewestFirstAboveTheClearedId) {
  std::string insert = "INSERT INTO device_alarm(RecordID,AlarmTypeID,DeviceID,AddTM,AlarmInfo,ImagePath,CheckRet) VALUES";
  // Alarm n is n minutes after 08:00, so id order and time order agree, and its type is n % 2 + 1.
  // Every fifth one is handled, leaving 20 of 25. The path is escaped twice, for C++ and for SQL,
  // and is stored with single backslashes.
  for (int id = 1; id <= 25; ++id) {
    insert += (id == 1 ? "(" : ",(") + std::to_string(id) + "," + std::to_string(id % 2 + 1) + ",2,'2026-03-01 08:00:00'" +
              " + INTERVAL " + std::to_string(id) + " MINUTE,'io input 1','D:\\\\图片\\\\a.jpg'," +
              std::to_string(id % 5 == 0 ? 1 : 0) + ")";
  }
  ASSERT_TRUE(Db().Execute(insert));
  const auto ids = [](const UnhandledAlarmPage& page) {
    std::vector<int64_t> out;
    for (const Json::Value& message : page.messages) out.push_back(message["id"].asInt64());
    return out;
  };
  // Pages count from 0 here, unlike the page queries above: with 20 alarms and a size of 8, page 2
  // holds the last 4 and page 3 is empty while the total stays 20. Clearing removes exactly the
  // ids in the set, so with 22 and 24 cleared, 23 is still listed and the total is 20 - 5 = 15.
  const struct {
    ClearedAlarmIds cleared;
    int page, size;
    int64_t total;
    std::vector<int64_t> ids;
  } cases[] = {
      {{}, 0, 8, 20, {24, 23, 22, 21, 19, 18, 17, 16}},  // handled ones (5, 10, ...) are not listed
      {{}, 2, 8, 20, {4, 3, 2, 1}},
      {{}, 3, 8, 20, {}},
      {{1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14, 16, 17, 18}, 0, 8, 5, {24, 23, 22, 21, 19}},  // cleared ones left out
      {{2, 3, 4, 22, 24}, 0, 8, 15, {23, 21, 19, 18, 17, 16, 14, 13}},  // a range and single ids
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cleared.size()) + " " + std::to_string(c.page));
    UnhandledAlarmPage page;
    ASSERT_TRUE(ReadUnhandledAlarms(m_db, c.cleared, {}, c.page, c.size, page));
    EXPECT_EQ(page.total, c.total);
    EXPECT_EQ(ids(page), c.ids);
  }
  UnhandledAlarmPage page;
  // A page of one returns the newest unhandled alarm, id 24 (25 is handled). Its type is 24 % 2 +
  // 1 = 1, its device 2 and its time 08:24, which are the values checked below.
  ASSERT_TRUE(ReadUnhandledAlarms(m_db, {}, {}, 0, 1, page));
  const Json::Value& message = page.messages.at(0);
  EXPECT_EQ(message["from"].asString(), "2");
  EXPECT_EQ(message["code"].asInt(), 1);
  EXPECT_EQ(message["data"].asString(), "io input 1");
  EXPECT_EQ(message["value"]["time"].asString(), "2026-03-01 08:24:00");
  EXPECT_EQ(message["imgfile"].asString(), "D:\\图片\\a.jpg");
  XMysql down;
  // Port 1 stands for a server that can't be reached. The result of Open is not checked, because
  // the failure has to show in the read that follows.
  down.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(), Db().password().c_str(), 1);
  EXPECT_FALSE(ReadUnhandledAlarms(down, {}, {}, 0, 10, page));
}

// Two writers: an alarm whose insert commits after the operator cleared the list, with a lower id than the one
// cleared (the other writer drew its id first), is listed; the cleared one is not.
TEST_F(CaptureQueriesDbTest, AnAlarmCommittedAfterTheClearingWithALowerIdIsListed) {
  MYSQL* slow = Db().Connect();
  ASSERT_NE(slow, nullptr);
  ASSERT_EQ(mysql_query(slow, "start transaction"), 0);
  // The id is drawn at the insert, not at the commit, so this row already holds the lower id while
  // other connections can't see it yet.
  ASSERT_EQ(mysql_query(slow, "insert into device_alarm(AlarmTypeID,DeviceID,AlarmInfo) values (1,1,'slow')"), 0);
  const int64_t slowId = static_cast<int64_t>(mysql_insert_id(slow));
  ASSERT_TRUE(Db().Execute("insert into device_alarm(AlarmTypeID,DeviceID,AlarmInfo) values (1,1,'quick')"));
  // The operator clears what is unhandled at this moment, as the list's "clear" reads it.
  UnhandledAlarmPage page;
  ASSERT_TRUE(ReadUnhandledAlarms(m_db, {}, {}, 0, 100, page));
  ClearedAlarmIds cleared;
  for (const Json::Value& message : page.messages) cleared.insert(message["id"].asInt64());
  // Only the quick alarm is visible now, so the cleared set must hold that one id. The next check
  // proves the premise of the test, that the id still uncommitted is the lower one.
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_GT(*cleared.begin(), slowId);
  // The commit has to come after the clearing and before the second read; otherwise the slow alarm
  // would be cleared with the other or not be visible at all.
  ASSERT_EQ(mysql_query(slow, "commit"), 0);
  mysql_close(slow);
  ASSERT_TRUE(ReadUnhandledAlarms(m_db, cleared, {}, 0, 100, page));
  EXPECT_EQ(page.total, 1);
  ASSERT_EQ(page.messages.size(), 1u);
  EXPECT_EQ(page.messages[0]["id"].asInt64(), slowId);
}

TEST_F(CaptureQueriesDbTest, HandlingWritesOnceAndReportsTheOtherCases) {
  ASSERT_TRUE(Db().Execute("INSERT INTO device_alarm(RecordID,AlarmTypeID,DeviceID,AlarmInfo) VALUES(7,1,1,'x'),"
                           "(8,1,1,'y')"));
  // Single quote, backslash, double quote and Chinese characters would each break or change the
  // statement if escaping or the character set were wrong.
  const CString text = L"it's a \\path\\ \"quoted\" 已处理";
  EXPECT_EQ(HandleAlarmRecord(m_db, 7, {}, 3, text), kAlarmHandled);
  // One text checks all four columns written by the handling. CONCAT gives NULL if any part is
  // NULL, so a column left unset can't go unnoticed.
  EXPECT_EQ(Value("SELECT CONCAT(CheckInfo,'|',CheckRet,'|',UserId,'|',CheckTM IS NOT NULL) FROM device_alarm "
                  "WHERE RecordID=7"),
            "it's a \\path\\ \"quoted\" 已处理|1|3|1");
  // A second operator finds it handled; the first handling stays.
  EXPECT_EQ(HandleAlarmRecord(m_db, 7, {}, 4, L"later"), kAlarmHandledByOther);
  EXPECT_EQ(Value("SELECT UserId FROM device_alarm WHERE RecordID=7"), "3");
  EXPECT_EQ(HandleAlarmRecord(m_db, 99, {}, 3, L"gone"), kAlarmHandleBadRecord);
  EXPECT_EQ(HandleAlarmRecord(m_db, 0, {}, 3, L"none"), kAlarmHandleBadRecord);
  // A statement over its buffer changes nothing.
  EXPECT_EQ(HandleAlarmRecord(m_db, 8, {}, 3, CString(std::wstring(4000, L'a').c_str())), kAlarmHandleFailed);
  EXPECT_EQ(Value("SELECT CheckRet FROM device_alarm WHERE RecordID=8"), "0");
  EXPECT_EQ(HandleAlarmRecord(m_db, 8, {}, 3, CString(std::wstring(3900, L'a').c_str())), kAlarmHandled);
}

TEST_F(CaptureQueriesDbTest, AStoppedServerFailsAndTheNextTrySucceeds) {
  ASSERT_TRUE(Db().Execute("INSERT INTO device_alarm(RecordID,AlarmTypeID,DeviceID) VALUES(9,1,1)"));
  XMysql down;
  down.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(), Db().password().c_str(), 1);
  // The same record is tried first over the dead connection and then over m_db. The check between
  // them shows that the failure left the alarm open, so the second try can still succeed.
  EXPECT_EQ(HandleAlarmRecord(down, 9, {}, 3, L"x"), kAlarmHandleFailed);
  EXPECT_EQ(Value("SELECT CheckRet FROM device_alarm WHERE RecordID=9"), "0");
  EXPECT_EQ(HandleAlarmRecord(m_db, 9, {}, 3, L"x"), kAlarmHandled);
}

// The code may be a number, a string or a boolean: 12.9 is cut to 12 and true becomes 1. An object
// without a code still counts as valid and gives 0 when it has two members, but a lone {"code":5}
// is rejected, as are arrays and text that isn't JSON.
TEST(JobResultCodeTest, ReadsTheCodeMember) {
  struct Case {
    const char* text;
    bool valid;
    int code;
  } cases[] = {
      {"{\"code\":0,\"error\":\"OK\"}", true, 0},
      {"{\"code\":-17889,\"error\":\"Error\"}", true, -17889},
      {"{\"code\":-10090901,\"message\":\"time out\"}", true, -10090901},
      {"{\"code\":12.9,\"error\":\"\"}", true, 12},
      {"{\"code\":\"-18000012\",\"error\":\"\"}", true, -18000012},
      {"{\"code\":true,\"error\":\"\"}", true, 1},
      {"{\"error\":\"x\",\"other\":1}", true, 0},
      {"{\"code\":5}", false, 0},
      {"[1,2]", false, 0},
      {"not json", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // 777 is in none of the cases, so finding it again proves that a rejected text leaves the
    // caller's variable untouched.
    int code = 777;
    EXPECT_EQ(ReadJobResultCode(c.text, code), c.valid) << c.text;
    EXPECT_EQ(code, c.valid ? c.code : 777) << c.text;
  }
}

TEST_F(CaptureQueriesDbTest, PageQueriesReadAnIndex) {
  std::string insert = "INSERT INTO device_pvfrec(DeviceID,FileType,AddTM) VALUES";
  // Captures 7 minutes apart spread over almost two days, so the one-day range below matches rows
  // 0 to 205, about half the table. With only a few rows the server might prefer a full scan even
  // where an index fits.
  for (int i = 0; i < 400; ++i) {
    insert += (i == 0 ? "(" : ",(") + std::to_string(i % 3 + 1) + "," + std::to_string(i % 6) +
              ",'2026-03-01 00:00:00' + INTERVAL " + std::to_string(i * 7) + " MINUTE)";
  }
  // The alarms are copied from the captures, so they must be inserted after them. ANALYZE comes
  // last so that the server chooses its plans from statistics of the rows just loaded.
  ASSERT_TRUE(Db().Execute(insert + "; INSERT INTO device_alarm(DeviceID,UserId,AddTM) SELECT DeviceID, FileType % 4,"
                           " AddTM FROM device_pvfrec; ANALYZE TABLE device_pvfrec, device_alarm;"));
  const std::wstring s = L"2026-03-01 00:00:00", e = L"2026-03-01 23:59:59";
  const std::string unhandled = UnhandledAlarmPageQuery({3, 4, 5, 9}, {}, 1, 100);
  for (const std::wstring& page : {CaptureRecordPageQuery(0, 0, {}, s, e, 1, 10), CaptureRecordPageQuery(3, 0, {}, s, e, 1, 10),
                                   CaptureRecordPageQuery(0, 2, {}, s, e, 2, 10),
                                   AlarmRecordPageQuery(-1, 0, {}, s, e, 1, 10), AlarmRecordPageQuery(5, 1, {}, s, e, 1, 10),
                                   std::wstring(unhandled.begin(), unhandled.end()),
                                   std::wstring(L"select count(0) from device_alarm where CheckRet=0 and RecordID>0")}) {
    XMysqlRecordList rows;
    int64_t count = 0;
    ASSERT_TRUE(m_db.Select_SQL_W((L"EXPLAIN " + page).c_str(), rows, count));
    // Every table is read by an index; only a page's own ids, gathered in a derived table, are read whole.
    for (const XMysqlRecord& row : rows) {
      // rfind from position 0 is a test for the prefix: the plan names a derived table
      // "<derived2>" or the like, and such a table has no index of its own to use here.
      if (row.GetValue(L"table").rfind(L"<derived", 0) == 0) continue;
      // In a plan, type ALL means a full table scan, and an empty key means that no index was
      // chosen.
      EXPECT_NE(row.GetValue(L"type"), L"ALL") << std::string(page.begin(), page.end());
      EXPECT_FALSE(row.GetValue(L"key").empty()) << std::string(page.begin(), page.end());
    }
  }
}

}  // namespace
