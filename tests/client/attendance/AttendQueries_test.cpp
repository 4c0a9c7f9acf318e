// The attendance pages' SQL and texts apart from their windows: the record page query in its three condition
// orders, the cell texts of the record and daily pages, the daily report query's refusals, the default and
// detail periods, the reading of picture names and workbook paths of a bulk import, and which record times of a
// camera's log can be stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "core/SqlEscape.h"
#include "client/attendance/AttendDevRegRecordDlg.h"
#include "client/attendance/AttendQueries.h"
#include "mysql/XMysql.h"
#include "tests/client/attendance/RecordTimeCases.h"

namespace {

// Ignores the key and hands back the text it is given, so the cell tests below compare against the
// built-in Chinese texts and need no language file.
CString Lookup(const char*, const wchar_t* text) { return text; }

// A field that isn't listed is absent from the record, not empty. The tests use this: a row
// without IsWorkDate or UserName checks what a cell shows when the column is missing.
XMysqlRecord Row(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> fields) {
  XMysqlRecord row;
  for (const auto& [name, value] : fields) row.AddField(name, value);
  return row;
}

// An id of 0 or -1 adds no condition, as the device 0 and the user -1 below show. The statements
// are compared whole, runs of spaces included, so a change in spacing fails here as well.
TEST(AttendRecordQuery, ConditionsComeInTheirOrder) {
  const std::wstring start = L"2024-05-01 00:00:00";
  const std::wstring end = L"2024-05-01 23:59:59";
  // User 12, page 2 of 10: user, then time, then the order with offset 10.
  EXPECT_EQ(attend::RecordPageQuery(12, 0, {}, start, end, 2, 10),
            L"select * from attend_record_v    where   UserId=12    and   RecTime>='2024-05-01 00:00:00' and  "
            L"RecTime<='2024-05-01 23:59:59'  order by RecTime desc limit 10,10 ");
  // Device only: device, then time.
  EXPECT_EQ(attend::RecordPageQuery(-1, 7, {}, start, end, 1, 10),
            L"select * from attend_record_v    where   DevID=7     and   RecTime>='2024-05-01 00:00:00' and  "
            L"RecTime<='2024-05-01 23:59:59'  order by RecTime desc limit 0,10 ");
  // User and device: user, time, device; the export form has no order or limit.
  EXPECT_EQ(attend::RecordPageQuery(3, 7, {}, start, end, -100, 10),
            L"select * from attend_record_v    where   UserId=3    and   RecTime>='2024-05-01 00:00:00' and  "
            L"RecTime<='2024-05-01 23:59:59'    and    DevID=7  ");
  // A user id of 0 (text that is no number) and page 3 of 10.
  EXPECT_NE(attend::RecordPageQuery(0, 0, {}, start, end, 3, 10).find(L"limit 20,10"), std::wstring::npos);
  // The check before this one found the offset (3 - 1) * 10 = 20, so a query did come back and the
  // missing UserId can't be the result of an empty text.
  EXPECT_EQ(attend::RecordPageQuery(0, 0, {}, start, end, 3, 10).find(L"UserId"), std::wstring::npos);
}

// Only time texts of the date pickers' shape reach a statement; anything else gives no query at all.
TEST(AttendRecordQuery, TimesOfAnotherShapeGiveNoQuery) {
  // Paired with each refused text, once as the end and once as the start, so the refusal can come
  // only from the other bound.
  const std::wstring good = L"2024-05-01 00:00:00";
  // The first text begins with a well-formed time, so matching a prefix is not enough. Three
  // others have the same 19 characters as a good time and differ in one way each: a T for the
  // space, a letter in the last place, and full-width digits, which a digit test that accepts
  // other scripts would let through.
  const wchar_t* const refused[] = {
      L"2024-05-01 00:00:00' or '1'='1", L"2024-05-01", L"", L"2024-05-01T00:00:00", L"2024-05-01 00:00:0x",
      L"２０２４-05-01 00:00:00"};
  // The four calls vary the ids too (both, neither, user alone, device alone), so the time check
  // has to come before every choice of conditions, in the page query and in the count query.
  for (const wchar_t* bad : refused) {
    SCOPED_TRACE(CStringA(bad).GetString());
    EXPECT_EQ(attend::RecordPageQuery(12, 7, {}, bad, good, 1, 10), L"");
    EXPECT_EQ(attend::RecordPageQuery(-1, 0, {}, good, bad, -100, 10), L"");
    EXPECT_EQ(attend::RecordCountQuery(12, 0, {}, bad, good), L"");
    EXPECT_EQ(attend::RecordCountQuery(0, 7, {}, good, bad), L"");
  }
  // The counterpart to the loop: with two good times the same ids do give a query, so the empty
  // results above are due to the time text.
  EXPECT_NE(attend::RecordCountQuery(0, 7, {}, good, good), L"");
}

TEST(AttendRecordCells, FormattedAndPlainForms) {
  // Temperature is stored in tenths, so 365 shows as 36.5℃. For a yes/no field, -1 means not
  // supported and 0 means no.
  const XMysqlRecord staff = Row({{L"State", L"1"},
                                  {L"Temperature", L"365"},
                                  {L"Helmet", L"-1"},
                                  {L"FaceMask", L"0"},
                                  {L"TempIsOK", L"1"},
                                  {L"UserName", L"Ann"},
                                  {L"DevName", L"Gate"},
                                  {L"Score", L"88"}});
  // State 0 hides the stored name "x" behind "/", and a temperature of 0 shows as "/" too. The
  // scores here are in hundredths, 4200 giving 42%, while the 88 of the row above is already a
  // percentage; both scales must keep working.
  const XMysqlRecord stranger = Row({{L"State", L"0"},
                                     {L"Temperature", L"0"},
                                     {L"Helmet", L"1"},
                                     {L"TempIsOK", L"0"},
                                     {L"UserName", L"x"},
                                     {L"DevName", L"Gate"},
                                     {L"Score", L"4200"},
                                     {L"LiveScore", L"9900"}});
  // State 200 replaces the stored device name "Gate" with the manual entry text. The row has no
  // UserName and shows "/", and its score of 0 stays a bare "0" without a percent sign.
  const XMysqlRecord entered =
      Row({{L"State", L"200"}, {L"Temperature", L"1"}, {L"TempIsOK", L"-1"}, {L"DevName", L"Gate"}, {L"Score", L"0"}});
  struct Case {
    const XMysqlRecord* row;
    int column;
    const wchar_t* field;
    const wchar_t* expected;
  } cases[] = {
      {&staff, 5, L"Temperature", L"36.5℃"},  {&stranger, 5, L"Temperature", L"/"},
      {&entered, 5, L"Temperature", L"0.1℃"}, {&staff, 11, L"Helmet", L"不支持"},
      {&staff, 12, L"FaceMask", L"否"},       {&stranger, 11, L"Helmet", L"是"},
      {&staff, 13, L"TempIsOK", L"正常"},     {&stranger, 13, L"TempIsOK", L"异常"},
      {&entered, 13, L"TempIsOK", L"不支持"}, {&staff, 3, L"UserName", L"Ann"},
      {&stranger, 3, L"UserName", L"/"},      {&entered, 3, L"UserName", L"/"},
      {&stranger, 6, L"DevName", L"Gate"},    {&entered, 6, L"DevName", L"人工录入"},
      {&staff, 7, L"Score", L"88%"},          {&stranger, 7, L"Score", L"42%"},
      {&stranger, 8, L"LiveScore", L"99%"},   {&entered, 7, L"Score", L"0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(attend::RecordCellText(c.column, c.field, *c.row, true, Lookup), CString(c.expected))
        << c.column << " " << CStringA(c.expected).GetString();
  }
  // The details window's plain form: only the device column of a manual entry changes.
  EXPECT_EQ(attend::RecordCellText(5, L"DevName", entered, false, Lookup), CString(L"人工录入"));
  // Without formatting the stored 365 comes back as it is, although column 3 is the one that holds
  // the name in the cases above.
  EXPECT_EQ(attend::RecordCellText(3, L"Temperature", staff, false, Lookup), CString(L"365"));
}

TEST(AttendDailyReport, QueryRefusalsAndCells) {
  // Shared by the calls that follow, each of which may overwrite it, so a check of the code has to
  // stand directly after the call it belongs to.
  int error = 0;
  const std::string may = "2024-05-01 00:00:00";
  const std::string june1 = "2024-06-01 00:00:00";
  // 31 days apart passes without person and department; 32 days do not.
  EXPECT_FALSE(attend::DailyReportQuery("", -1, -1, may, june1, 31 * 86400, 1, 10, error).empty());
  EXPECT_EQ(error, attend::kDailyQueryOk);
  EXPECT_TRUE(attend::DailyReportQuery("", -1, -1, may, "2024-06-02 00:00:00", 32 * 86400, 1, 10, error).empty());
  EXPECT_EQ(error, attend::kDailyRangeTooLong);
  // The length in seconds is passed beside the two texts and is negative here. A reversed range
  // has its own code, so the user isn't told that it is too long.
  EXPECT_TRUE(attend::DailyReportQuery("", -1, -1, june1, may, -31 * 86400, 1, 10, error).empty());
  EXPECT_EQ(error, attend::kDailyEndBeforeStart);
  // A person filter too long to escape is said to be so, not taken for a wrong range.
  EXPECT_TRUE(attend::DailyReportQuery(std::string(kMaxEscapeInputBytes + 1, '7'), -1, -1, may, june1, 31 * 86400, 1,
                                       10, error)
                  .empty());
  // One byte over the limit is the shortest refused filter. The 31 days used with it passed above,
  // so the range can't be the cause.
  EXPECT_EQ(error, attend::kDailyUserIdTooLong);
  // A person overrides the department and the range; state 20 is a condition; the page is the limit.
  const std::string person =
      attend::DailyReportQuery("12", 25, 20, may, "2024-09-01 00:00:00", 123 * 86400, 3, 10, error);
  // May 1 to September 1 is 31 + 30 + 31 + 31 = 123 days, far over the limit, yet accepted because
  // a person is named. Department 25 was passed but must not appear, and page 3 of 10 starts at
  // offset 20.
  EXPECT_EQ(person,
            "select * from attend_dailyreport_v where RuleDate>='2024-05-01 00:00:00' and "
            "RuleDate<='2024-09-01 00:00:00' and UserID='12' and State='20' limit 20,10");
  // A department alone also lifts the limit of 31 days. The limit clause follows DeptID directly,
  // which shows that a state of -1 adds no condition.
  EXPECT_NE(attend::DailyReportQuery("", 25, -1, may, "2024-09-01 00:00:00", 123 * 86400, 1, 10, error)
                .find(" and DeptID=25 limit 0,10"),
            std::string::npos);
  // The next line gives 17 for 30 + 26 * 17 = 472. By the same sum 100 would give (100 - 30) / 26,
  // rounded down to 2, but the result is 10, so small heights don't shrink the page that far.
  EXPECT_EQ(attend::DailyPageSize(100), 10);
  EXPECT_EQ(attend::DailyPageSize(30 + 26 * 17), 17);

  // State texts come from this map, keyed by the stored code. A code it lacks, such as 6 below, is
  // shown as the bare number.
  std::map<std::string, CString> states = {{"1", L"正常"}, {"200", L"人工录入"}};
  EXPECT_EQ(attend::DailyCellText(L"State", Row({{L"State", L"200"}}), states, Lookup), CString(L"人工录入"));
  EXPECT_EQ(attend::DailyCellText(L"State", Row({{L"State", L"6"}}), states, Lookup), CString(L"6"));
  EXPECT_EQ(attend::DailyCellText(L"IsWorkDate", Row({{L"IsWorkDate", L"1"}}), states, Lookup), CString(L"是"));
  EXPECT_EQ(attend::DailyCellText(L"IsWorkDate", Row({{L"IsWorkDate", L"0"}}), states, Lookup), CString(L"否"));
  // A missing IsWorkDate reads as no, the same as a stored 0.
  EXPECT_EQ(attend::DailyCellText(L"IsWorkDate", Row({}), states, Lookup), CString(L"否"));
}

TEST(AttendPeriods, DefaultRangesAndDetailPeriods) {
  SYSTEMTIME first{};
  SYSTEMTIME last{};
  // January has to step back into December of the year before, so the year changes along with the
  // month.
  attend::PreviousMonthRange(2025, 1, first, last);
  EXPECT_EQ(std::make_tuple(first.wYear, first.wMonth, first.wDay, last.wDay), std::make_tuple(2024, 12, 1, 31));
  attend::PreviousMonthRange(2024, 3, first, last);
  // 2024 is a leap year, hence the 29th. The last day is given at hour 0, unlike the end of a
  // parsed period below, which runs to 23:59:59.
  EXPECT_EQ(std::make_tuple(first.wMonth, last.wMonth, last.wDay, last.wHour), std::make_tuple(2, 2, 29, 0));

  // A month text covers the whole month and a full date covers that one day. The numbers of the
  // refused texts are fillers: the loop moves on before it reads them.
  struct Case {
    const wchar_t* text;
    bool parsed;
    int startDay, endMonth, endDay;
  } cases[] = {{L"2024-02", true, 1, 2, 29}, {L"2023-02", true, 1, 2, 28}, {L"2024-05-07", true, 7, 5, 7},
               {L"bad", false, 0, 0, 0},     {L"", false, 0, 0, 0},        {L"2024-13", false, 0, 0, 0}};
  for (const Case& c : cases) {
    SYSTEMTIME start{};
    SYSTEMTIME end{};
    ASSERT_EQ(attend::ParsePeriod(c.text, start, end), c.parsed) << CStringA(c.text).GetString();
    if (!c.parsed) continue;
    EXPECT_EQ(start.wDay, c.startDay);
    // The three parts are unsigned, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(start.wHour + start.wMinute + start.wSecond, 0);
    EXPECT_EQ(std::make_tuple(end.wMonth, end.wDay, end.wHour, end.wMinute, end.wSecond),
              std::make_tuple(c.endMonth, c.endDay, 23, 59, 59));
  }
}

TEST(AttendDeviceRecords, OnlyTimesTheDatabaseReadsAreStorable) {
  // The texts and their verdicts sit together in the table of the included header, so a case added
  // there is run here without further change.
  for (const RecordTimeCase& c : kRecordTimeCases)
    EXPECT_EQ(attend::IsStorableRecordTime(c.text), c.storable) << c.text;
}

// Each field present with its text, or absent (null): a key left out differs from an empty text.
TEST(AttendImportSource, PictureNamesGiveTheFieldsTheirPositionsReach) {
  const attend::NAME_FIELD_POSITIONS defaults;
  attend::NAME_FIELD_POSITIONS noId = defaults;
  // Position 0 switches a field off. "Ann_7.JPG" then gives UserID as an empty text rather than
  // leaving the key out, and the 7 is used nowhere.
  noId.userId = 0;
  attend::NAME_FIELD_POSITIONS noName = defaults;
  // With no position for the name, the whole name without its extension becomes UserName, here
  // "Ann_7", while UserID still takes the second part, 7.
  noName.userName = 0;
  // The order is tied to the values of each case by index, and the loop below counts on six
  // entries in both.
  const char* const fields[] = {"UserName", "UserID", "DeptName", "DeptID", "RuleID", "UserCardID"};
  // Empty parts between underscores don't count, so 12 is still the second part of "Bo__12". The
  // name ends at its first dot, "a.b.jpg" giving "a", but a dot in first place cuts nothing:
  // ".x_1.jpg" gives ".x" and "1.jpg". A name with no parts at all, "__", is taken whole.
  struct Case {
    const char* file;
    attend::NAME_FIELD_POSITIONS positions;
    const char* values[6];  // in the order of fields; null: the key is left out
  } cases[] = {
      {"张三_1001_研发部_5_2_8888.jpg", defaults, {"张三", "1001", "研发部", "5", "2", "8888"}},
      {"张三_1001.jpg", defaults, {"张三", "1001", nullptr, nullptr, nullptr, nullptr}},
      {"Ann.jpg", defaults, {"Ann", nullptr, nullptr, nullptr, nullptr, nullptr}},
      {"Ann_7.JPG", noId, {"Ann", "", nullptr, nullptr, nullptr, nullptr}},
      {"Ann_7.jpg", noName, {"Ann_7", "7", nullptr, nullptr, nullptr, nullptr}},
      {"Bo__12.jpg", defaults, {"Bo", "12", nullptr, nullptr, nullptr, nullptr}},
      {"_Bo_12_.jpg", defaults, {"Bo", "12", nullptr, nullptr, nullptr, nullptr}},
      {"a.b.jpg", defaults, {"a", nullptr, nullptr, nullptr, nullptr, nullptr}},
      {"__", defaults, {"__", nullptr, nullptr, nullptr, nullptr, nullptr}},
      {".x_1.jpg", defaults, {".x", "1.jpg", nullptr, nullptr, nullptr, nullptr}},
      {".jpg", defaults, {".jpg", nullptr, nullptr, nullptr, nullptr, nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const attend::ImportRow row = attend::PictureNameRow(c.file, std::string("/in/") + c.file, c.positions);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(fields[i]);
      const auto found = row.find(fields[i]);
      if (c.values[i] == nullptr) {
        // The message is built only if the check fails, which means that an entry was found, so
        // the end iterator isn't dereferenced here.
        EXPECT_EQ(found, row.end()) << "left out, not " << found->second;
      } else {
        // Has to stop the test on a missing key, since the next line reads through the iterator.
        ASSERT_NE(found, row.end());
        EXPECT_EQ(found->second, c.values[i]);
      }
    }
    ASSERT_TRUE(row.contains("Face1"));
    EXPECT_EQ(row.at("Face1"), std::string("/in/") + c.file);
    // One for Face1 plus one for each value that isn't null, so "Ann.jpg" must give exactly 2
    // entries. This catches extra keys that the loop over the known fields would miss.
    EXPECT_EQ(row.size(), 1 + static_cast<size_t>(std::count_if(std::begin(c.values), std::end(c.values),
                                                                [](const char* v) { return v != nullptr; })));
  }
}

TEST(AttendImportSource, WorkbookPictureFolders) {
  // The path is cut at its last separator, whichever of the two kinds that is, and the separators
  // before it are left as they were. The added part uses backslashes.
  EXPECT_EQ(attend::WorkbookPictureFolder(L"D:/in/users.xlsx"), L"D:/in\\faceData\\");
  EXPECT_EQ(attend::WorkbookPictureFolder(L"D:\\in/sub\\users.xlsx"), L"D:\\in/sub\\faceData\\");
  // A bare file name has no folder part, so just the added text remains.
  EXPECT_EQ(attend::WorkbookPictureFolder(L"users.xlsx"), L"\\faceData\\");
}

TEST(AttendDeviceRecords, CameraPictureNamesBecomeSafeFileNames) {
  // An ordinary name must come through unchanged.
  EXPECT_EQ(CAttendDevRegRecordDlg::SafePictureName("20240501_1.jpg"), "20240501_1.jpg");
  // Covers separators of both kinds, a name of 300 characters, the parent folder and an empty
  // name. Each must be replaced by 32 lower-case hex digits, which can hold neither a separator
  // nor a dot.
  for (const std::string& hostile :
       {std::string("..\\..\\x"), std::string("a/b"), std::string(300, 'n'), std::string(".."), std::string("")}) {
    const std::string safe = CAttendDevRegRecordDlg::SafePictureName(hostile);
    EXPECT_EQ(safe.size(), 32u) << hostile;
    EXPECT_EQ(safe.find_first_not_of("0123456789abcdef"), std::string::npos) << hostile;
  }
}

}  // namespace
