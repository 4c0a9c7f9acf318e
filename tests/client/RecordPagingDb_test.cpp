// The three record pages (recognition records, person/vehicle captures, alarms) page exactly as plain offset paging
// over their views does, newest first and then by record id, on rows with many equal times: every page of a table
// of filters and page sizes holds the same records in the same order, none is skipped or shown twice across the
// pages, past the last page there is nothing, and the total counts the same rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BaseClass/RecordQueries.h"
#include "core/TextConvert.h"
#include "client/attendance/AttendQueries.h"
#include "client/capture/CaptureQueries.h"
#include "mysql/XMysql.h"
#include "tests/support/TestDb.h"

namespace {

// Runs the statements built by the capture, alarm and attendance query functions and compares
// their RecordID lists with those of a plain select over the matching view. SetUp seeds the tables
// through the connection behind Db() and then opens m_db, the client's own connection class, on
// the same database; Ids and Value send the test's statements through m_db. The test walks a table
// of filters, then page sizes, then page numbers, and gathers the ids of a size into one list,
// which it finally compares with the unpaged order.
constexpr wchar_t kStart[] = L"2026-03-01 00:00:00";
// Both bounds are inclusive in the "between" they go into. The seeded times run from 10:00:00 on
// the first day to 10:00:29 on the second, so this range takes in the whole seed.
constexpr wchar_t kEnd[] = L"2026-03-02 23:59:59";

class RecordPagingDbTest : public telvane::test::DbTestGroup {
 protected:
  // An ASSERT that fails in the base SetUp leaves that function alone, so the state is asked for
  // again here; without the early return the seeding would go on without a usable server.
  void SetUp() override {
    DbTestGroup::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // 90 rows in each table over two days; three rows share each second, so pages end inside runs of equal
    // times. Devices 1..4, kinds 0..5, handling users 0..2, staff 1..3.
    std::string captures = "INSERT INTO device_pvfrec(DeviceID,FileType,AddTM) VALUES";
    std::string alarms = "INSERT INTO device_alarm(DeviceID,UserId,AddTM) VALUES";
    std::string records = "INSERT INTO attend_record(DevID,UserID,RecTime) VALUES";
    for (int i = 0; i < 90; ++i) {
      // Row 44 gets 2026-03-01 10:00:14 and row 45 gets 2026-03-02 10:00:15. Since 45 is a
      // multiple of 3, no group of three equal times is split between the two days.
      const std::string time = "'2026-03-0" + std::to_string(1 + i / 45) + " 10:00:00' + INTERVAL " +
                               std::to_string(i / 3) + " SECOND";
      const std::string sep = i == 0 ? "(" : ",(";
      // Device and kind both follow the parity of i, so some pairs have no rows: kind 3 needs an
      // odd i, device 1 an even one. Kind 2 with device 3 falls on i = 2, 14, 26 up to 86, eight
      // rows. A new case must pick a pair that exists.
      captures += sep + std::to_string(i % 4 + 1) + "," + std::to_string(i % 6) + "," + time + ")";
      alarms += sep + std::to_string(i % 4 + 1) + "," + std::to_string(i % 3) + "," + time + ")";
      records += sep + std::to_string(i % 4 + 1) + "," + std::to_string(i % 3 + 1) + "," + time + ")";
    }
    std::string error;
    ASSERT_TRUE(Db().Execute(captures + ";" + alarms + ";" + records + ";", &error)) << error;
    ASSERT_TRUE(m_db.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(),
                          Db().password().c_str(), static_cast<int>(Db().port())));
  }
  void TearDown() override { m_db.Close(); }

  // Keeps the order in which the server returned the rows, which is what the comparisons rest on.
  // A failing statement is reported with its text, but the test goes on with whatever rows were
  // read.
  std::vector<std::wstring> Ids(const std::wstring& sql) {
    XMysqlRecordList rows;
    int64_t count = 0;
    EXPECT_TRUE(m_db.Select_SQL_W(sql.c_str(), rows, count)) << WstringToUtf8(sql);
    std::vector<std::wstring> ids;
    for (const XMysqlRecord& row : rows) ids.push_back(row.GetValue(L"RecordID"));
    return ids;
  }
  // The start value of -1 is one that no row count can equal.
  int64_t Value(const std::wstring& sql) {
    int64_t value = -1;
    EXPECT_TRUE(m_db.ExecSqlW(sql.c_str(), value)) << WstringToUtf8(sql);
    return value;
  }

  XMysql m_db;
};

TEST_F(RecordPagingDbTest, EveryPageHoldsWhatOffsetPagingOverTheViewHolds) {
  const std::wstring range = std::wstring(L"'") + kStart + L"' and '" + kEnd + L"'";
  const std::wstring day2 = L"2026-03-02 00:00:00";
  struct Case {
    const char* name;
    std::function<std::wstring(int page, int size)> page;
    std::wstring count;      // the page's own count statement; empty: derived from the page by the base
    std::wstring reference;  // the same rows by offset over the view, before the order and limit
  } cases[] = {
      {"captures", [&](int p, int n) { return CaptureRecordPageQuery(0, 0, {}, kStart, kEnd, p, n); }, L"",
       L"select * from device_pvfrec_v where AddTM between " + range},
      {"captures of a kind", [&](int p, int n) { return CaptureRecordPageQuery(3, 0, {}, kStart, kEnd, p, n); }, L"",
       L"select * from device_pvfrec_v where FileType=3 and AddTM between " + range},
      {"captures of a kind and device", [&](int p, int n) { return CaptureRecordPageQuery(2, 3, {}, kStart, kEnd, p, n); },
       L"", L"select * from device_pvfrec_v where FileType=2 and DeviceID=3 and AddTM between " + range},
      {"captures of one day", [&](int p, int n) { return CaptureRecordPageQuery(0, 2, {}, day2, kEnd, p, n); }, L"",
       L"select * from device_pvfrec_v where DeviceID=2 and AddTM between '" + day2 + L"' and '" + kEnd + L"'"},
      {"captures of a role holding cameras 2 and 3",
       [&](int p, int n) { return CaptureRecordPageQuery(0, 0, CameraScope{false, {2, 3}}, kStart, kEnd, p, n); }, L"",
       L"select * from device_pvfrec_v where DeviceID in (2,3) and AddTM between " + range},
      {"alarms", [&](int p, int n) { return AlarmRecordPageQuery(-1, 0, {}, kStart, kEnd, p, n); }, L"",
       L"select * from device_alarm_v where AddTM between " + range},
      {"alarms of a user and device", [&](int p, int n) { return AlarmRecordPageQuery(2, 1, {}, kStart, kEnd, p, n); },
       L"", L"select * from device_alarm_v where UserId=2 and DeviceID=1 and AddTM between " + range},
      {"records", [&](int p, int n) { return attend::RecordPageQuery(-1, 0, {}, kStart, kEnd, p, n); },
       attend::RecordCountQuery(-1, 0, {}, kStart, kEnd), L"select * from attend_record_v where RecTime between " + range},
      {"records of a role holding camera 4",
       [&](int p, int n) { return attend::RecordPageQuery(-1, 0, CameraScope{false, {4}}, kStart, kEnd, p, n); },
       attend::RecordCountQuery(-1, 0, CameraScope{false, {4}}, kStart, kEnd),
       L"select * from attend_record_v where DevID=4 and RecTime between " + range},
      {"records of a person", [&](int p, int n) { return attend::RecordPageQuery(3, 0, {}, kStart, kEnd, p, n); },
       attend::RecordCountQuery(3, 0, {}, kStart, kEnd),
       L"select * from attend_record_v where UserID=3 and RecTime between " + range},
      {"records of a person and device", [&](int p, int n) { return attend::RecordPageQuery(1, 4, {}, kStart, kEnd, p, n); },
       attend::RecordCountQuery(1, 4, {}, kStart, kEnd),
       L"select * from attend_record_v where UserID=1 and DevID=4 and RecTime between " + range},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Attendance rows are timed by RecTime and the other two kinds by AddTM; the reference text
    // itself tells which. A new reference must therefore name its time column.
    const std::wstring time = c.reference.find(L"RecTime") != std::wstring::npos ? L"RecTime" : L"AddTM";
    const std::wstring ordered = c.reference + L" order by " + time + L" desc, RecordID desc";
    const int64_t total = Value(L"select count(0) from (" + c.reference + L") t");
    // Without a matching row the comparisons below would hold for two empty lists and prove
    // nothing.
    ASSERT_GT(total, 0);
    // The derived count is made from page 1 of size 10, yet must give the full total, so the
    // page's limit may not leak into it.
    const std::wstring count = c.count.empty() ? MakeCountQuery(c.page(1, 10)) : c.count;
    EXPECT_EQ(Value(count), total);
    // Sizes 1, 4 and 10 cut through the groups of three equal times; 100 exceeds the 90 rows, so
    // one page holds the lot.
    for (int size : {1, 4, 10, 100}) {
      SCOPED_TRACE("page size " + std::to_string(size));
      std::vector<std::wstring> seen;
      // Rounds up: 90 rows at size 4 give (90 + 3) / 4 = 23 pages, the last with two rows. The
      // loop below asks for one page more, which must be empty.
      const int pages = static_cast<int>((total + size - 1) / size);
      for (int page = 1; page <= pages + 1; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const std::vector<std::wstring> ids = Ids(c.page(page, size));
        // Page numbers start at 1, so page 3 of size 4 is checked against "limit 8,4".
        EXPECT_EQ(ids, Ids(ordered + L" limit " + std::to_wstring((page - 1) * size) + L"," + std::to_wstring(size)));
        EXPECT_EQ(ids.empty(), page > pages);
        seen.insert(seen.end(), ids.begin(), ids.end());
      }
      EXPECT_EQ(seen, Ids(ordered)) << "the pages together hold every row once, in order";
    }
  }
}

}  // namespace
