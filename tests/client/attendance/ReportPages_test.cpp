// The monthly report page against the test server, headless: creation for every active person with a rule,
// its progress texts and its stop, the paged list of the month, and gallery pictures in both languages.
#include <gtest/gtest.h>

#include <minizip/unzip.h>

#include <set>
#include <sstream>

#include "BaseClass/RecordExport.h"
#include "BaseClass/ShellHelpers.h"
#include "core/TextConvert.h"
#include "core/XlsxHelper.h"
#include "client/attendance/AttendReportDlg.h"
#include "client/attendance/DetailReportWorkbook.h"
#include "platform/win/path.h"
#include "tests/client/attendance/AttendPageFixture.h"
#include "tests/support/FormatTrapLang.h"

namespace {

using namespace attend_test;

// The page with the texts its jobs post, in order; it can ask the job to stop at a chosen text.
class RecordingReportPage : public CAttendReportDlg {
 public:
  using CAttendReportDlg::CAttendReportDlg;
  // Each text is stored before the base class handles it, so the tests can check both what was
  // posted and what the page then shows. With stopAtProgress set, the job is asked to stop from
  // inside the handling of its first count text.
  int OnText(int id, const wchar_t* text) override {
    texts.emplace_back(id, text);
    // A count's progress text: "/" between its numbers, or "|" between the places of a trap translation.
    if (stopAtProgress && id == kProgressId && std::wstring(text).find_first_of(L"/|") != std::wstring::npos) Kill(0);
    return CAttendReportDlg::OnText(id, text);
  }
  // Kept in order of arrival, so back() is the latest text. The waits look at its id to tell that
  // a job has posted its end.
  std::vector<std::pair<int, std::wstring>> texts;
  // Set it before OnCreateReport; left false, a creation runs through all its persons.
  bool stopAtProgress = false;
};

class ReportPagesTest : public AttendPageFixture {
 protected:
  // Failures here are EXPECT, not ASSERT, because a gtest ASSERT can only return from a void
  // function. The caller owns the page and calls DestroyWindow before letting it go.
  std::unique_ptr<RecordingReportPage> OpenPage(const wchar_t* lang) {
    auto page = std::make_unique<RecordingReportPage>(m_host.get(), lang);
    EXPECT_TRUE(page->Create(IDD_ATTENDREPORT_DLG, m_host.get()));
    page->MoveWindow(0, 0, 1250, 650);
    page->ShowWindow(SW_SHOW);
    page->InitLayout();
    page->SetLanguage(lang);
    return page;
  }
  // The month as the ReportMonth column writes it: wYear 2024 and wMonth 5 give "2024-05".
  static std::string Month(const CAttendReportDlg& page) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", page.ReportTime.wYear, page.ReportTime.wMonth);
    return text;
  }
  // Waits for the job to stop running and for the creation's end text to be the last one posted.
  // The empty check comes first because back() on an empty vector is undefined.
  static bool Ended(RecordingReportPage& page) {
    return PumpUntil(
        [&] { return !page.IsRunning() && !page.texts.empty() && page.texts.back().first == CAttendReportDlg::kCreateEndId; },
        60000);
  }
};

TEST_F(ReportPagesTest, CreationForTwelvePostsProgressAtFiveAndTen) {
  std::string values;
  // Gives "(21,'p',20,1),(22,'p',20,1)…": nine rows, with the comma put before each row but the
  // first.
  for (int id = 21; id <= 29; ++id) values += (values.empty() ? "(" : ",(") + std::to_string(id) + ",'p',20,1)";
  // The nine new persons and the fixture's three make the twelve of "5/12". Person 40 has rule 0
  // and person 41 is marked deleted, so neither may raise that number.
  ASSERT_TRUE(Db().Execute("INSERT INTO attend_user(UserID,UserName,DeptID,RuleID) VALUES" + values +
                           ";INSERT INTO attend_user(UserID,UserName,DeptID,RuleID) VALUES(40,'norule',20,0);"
                           "INSERT INTO attend_user(UserID,UserName,DeptID,RuleID,IsDel) VALUES(41,'gone',20,1,1);"));
  // The reports are not cleared between the languages, so the second round creates over those of
  // the first and the table must still hold twelve.
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    auto page = OpenPage(lang);
    page->OnCreateReport();
    ASSERT_TRUE(Ended(*page));
    std::vector<std::wstring> progress;
    for (const auto& [id, text] : page->texts) {
      if (id == CAttendReportDlg::kProgressId && text.find(L"/") != std::wstring::npos) progress.push_back(text);
    }
    // Twelve persons pass a multiple of five twice, at 5 and at 10, and the end adds no "12/12".
    // This is an ASSERT because the next lines index both texts.
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_NE(progress[0].find(L"5/12"), std::wstring::npos);
    EXPECT_NE(progress[1].find(L"10/12"), std::wstring::npos);
    if (std::wstring(lang) == L"zh-cn") {
      EXPECT_EQ(page->texts.back().second, L"生成报表成功");
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_report WHERE ReportMonth='" + Month(*page) + "'"), "12");
    // The month's list, a page at a time in person order; a person's filter overrides the department.
    page->Query();
    // Both conditions are needed: the query job must be over and its rows must have reached the
    // list.
    ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 12; }, 20000));
    EXPECT_EQ(page->m_list.GetItemText(0, 0), CString(L"11"));
    Save(*page, "report", lang);
    // The quote in the id must come out escaped, as 2\'1, so that it stays inside the SQL string.
    // The query is only built here, not run.
    page->SetDlgItemText(IDC_EDIT_USERID, L"2'1");
    EXPECT_NE(CStringToUtf8(page->BuildQuery(1)).find("UserID='2\\'1'"), std::string::npos);
    page->DestroyWindow();
  }
}

TEST_F(ReportPagesTest, AStopKeepsTheReportsMadeAndSaysSo) {
  std::string values;
  // 1500 persons, ids 100 to 1599, leave plenty of work after the first count, so a stop there is
  // seen well before the end.
  for (int id = 100; id < 1600; ++id) values += (values.empty() ? "(" : ",(") + std::to_string(id) + ",'u',20,1)";
  ASSERT_TRUE(Db().Execute("DELETE FROM attend_report; INSERT INTO attend_user(UserID,UserName,DeptID,RuleID) VALUES" +
                           values + ";"));
  auto page = OpenPage(L"zh-cn");
  page->stopAtProgress = true;
  page->OnCreateReport();
  ASSERT_TRUE(Ended(*page));
  // The table was emptied above, so this counts the reports of this run alone. It must lie
  // strictly between 0 and 1503, the 1500 added and the fixture's three.
  const int made = std::stoi(Value("SELECT COUNT(*) FROM attend_report"));
  EXPECT_GT(made, 0);
  EXPECT_LT(made, 1503);
  // rfind at position 0 tests for a prefix; the counts that follow it vary from run to run.
  EXPECT_EQ(page->texts.back().second.rfind(L"生成报表未完成：", 0), 0u) << WideToUtf8(page->texts.back().second);
  // The number the page reports must equal the rows really stored, also after a stop.
  EXPECT_EQ(page->CreatedCount, made);
  page->DestroyWindow();
}

// Under a language table whose texts with places are all "%s|%s|…", the creation's progress gets the person's
// name and the counts, and a stopped creation's end text the reports made and the persons, as text.
TEST_F(ReportPagesTest, TheCreationCountsFillTheTranslationsPlaces) {
  std::string values;
  for (int id = 21; id <= 29; ++id) values += (values.empty() ? "(" : ",(") + std::to_string(id) + ",'p',20,1)";
  ASSERT_TRUE(Db().Execute("DELETE FROM attend_report; INSERT INTO attend_user(UserID,UserName,DeptID,RuleID) VALUES" +
                           values + ";"));
  std::set<std::string> names;
  // The SQL text holds \n, which MySQL turns into a line break, so getline can split the list into
  // names.
  std::stringstream list(Value("SELECT GROUP_CONCAT(DISTINCT UserName SEPARATOR '\\n') FROM attend_user"));
  for (std::string name; std::getline(list, name);) names.insert(name);
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(trap.Loaded());
  auto page = OpenPage(L"zh-cn");
  page->stopAtProgress = true;
  page->OnCreateReport();
  ASSERT_TRUE(Ended(*page));
  std::vector<std::wstring> progress;
  for (const auto& [id, text] : page->texts) {
    if (id == CAttendReportDlg::kProgressId && text.find(L'|') != std::wstring::npos) progress.push_back(text);
  }
  // The page asks for the stop while it handles the first count, so a second one would mean that
  // the job went on.
  ASSERT_EQ(progress.size(), 1u) << "the creation stopped at its first count";
  const std::string persons = std::to_string(page->CreateTotal);
  bool named = false;
  // Which person comes fifth is not fixed by the test, so any known name is accepted in the first
  // place, followed by the count 5 and the total.
  for (const std::string& name : names) named |= WideToUtf8(progress[0]) == telvane::test::FilledTrap({name, "5", persons});
  EXPECT_TRUE(named) << WideToUtf8(progress[0]);
  EXPECT_EQ(WideToUtf8(page->texts.back().second),
            telvane::test::FilledTrap({std::to_string(page->CreatedCount), persons}));
  page->DestroyWindow();
}

TEST_F(ReportPagesTest, AStaffQueryThatFailsEndsWithAnErrorNotWithSuccess) {
  // Renaming the table makes the staff query fail outright, which differs from a query that finds
  // nobody. The emptied reports let the last check show that none was written.
  ASSERT_TRUE(Db().Execute("DELETE FROM attend_report; RENAME TABLE attend_user TO attend_user_away;"));
  auto page = OpenPage(L"zh-cn");
  page->OnCreateReport();
  // The result is kept and asserted only after the table has its name back: a failing ASSERT
  // leaves the test at once and would leave attend_user renamed.
  const bool ended = Ended(*page);
  ASSERT_TRUE(Db().Execute("RENAME TABLE attend_user_away TO attend_user;"));
  ASSERT_TRUE(ended);
  EXPECT_EQ(page->texts.back().second, L"读取用户信息失败，未生成报表");
  CString label;
  page->GetDlgItemText(IDC_PAGE_ALLCOUNT, label);
  EXPECT_EQ(label, L"读取用户信息失败，未生成报表");
  EXPECT_EQ(page->CreatedCount, 0);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_report"), "0");
  page->DestroyWindow();
}

// One part of a workbook as text ("" when missing).
std::string WorkbookPart(const std::string& path, const char* part) {
  unzFile zip = unzOpen64(path.c_str());
  if (zip == nullptr) return "";
  std::string text;
  // Locating the part makes it the archive's current file, which is the one the open and the reads
  // then work on.
  if (unzLocateFile(zip, part, 0) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
    char buffer[65536];
    // A read gives 0 at the end of the part and a negative number on an error, and both end the
    // loop; after an error the text read so far is returned.
    int read = 0;
    while ((read = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(read));
    unzCloseCurrentFile(zip);
  }
  unzClose(zip);
  return text;
}

TEST(DetailReportCells, TextsAndFills) {
  struct Case {
    const char* name;
    // Filled by position: the date, the in, out and overtime times, the state, and a flag that is
    // 1 on a work day and 0 on a day off.
    attend::DETAIL_DAY day;
    std::string text;
    attend::DetailFill fill;
  };
  // Times come with or without their date and are shown as the time alone. States 1 and 80 stay
  // white, 2 and 10 turn yellow, 4 and the unknown 6 turn red. A day off keeps its two lines, both
  // empty, hence the single line break.
  const Case cases[] = {
      {"normal", {"2024-05-06", "2024-05-06 07:55:00", "2024-05-06 18:05:00", "", 1, 1}, "07:55:00\n18:05:00",
       attend::kDetailWhite},
      {"a third line for overtime", {"2024-05-06", "08:00:00", "20:30:00", "2024-05-06 20:30:00", 1, 1},
       "08:00:00\n20:30:00\n20:30:00", attend::kDetailWhite},
      {"late", {"2024-05-07", "08:05:00", "18:00:00", "", 2, 1}, "08:05:00\n18:00:00", attend::kDetailYellow},
      {"leave", {"2024-05-10", "08:00:00", "18:00:00", "", 10, 1}, "08:00:00\n18:00:00", attend::kDetailYellow},
      {"out of office", {"2024-05-14", "08:00:00", "18:00:00", "", 80, 1}, "08:00:00\n18:00:00", attend::kDetailWhite},
      {"a work day without times", {"2024-05-08", "", "", "", 4, 1}, "X", attend::kDetailRed},
      {"a day off", {"2024-05-11", "", "", "", 0, 0}, "\n", attend::kDetailWhite},
      {"an unknown state", {"2024-05-09", "08:00:00", "", "", 6, 1}, "08:00:00\n", attend::kDetailRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // DetailDayText returns the text and hands the colour back through fill, so each case starts
    // again from white.
    attend::DetailFill fill = attend::kDetailWhite;
    EXPECT_EQ(attend::DetailDayText(c.day, fill), c.text);
    EXPECT_EQ(fill, c.fill);
  }
}

// A day's column comes from its date; a row whose date is not one is left out of the sheet.
TEST(DetailReportCells, DayOfTheMonthFromTheDate) {
  // 0 stands for "no day". Unpadded parts and a time after the date are accepted; a day outside 1
  // to 31, other separators or a five-digit year are not.
  const struct {
    const char* date;
    int day;
  } cases[] = {{"2024-05-06", 6}, {"2024-05-31", 31}, {"2024-5-7", 7}, {"2024-05-06 00:00:00", 6},
               {"2024-05-00", 0}, {"2024-05-32", 0}, {"2024-05", 0},    {"", 0},
               {"2024/05/06", 0}, {"2024-05-x", 0},  {"20245-01-02", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(attend::DetailDayOfMonth(c.date), c.day) << c.date;
  }
}

TEST_F(ReportPagesTest, DetailWorkbookOfTheMonth) {
  // Replaces the opening of files through the shell, so the export does not start a program for
  // its workbook. The last line of the test puts the default back.
  SetShellOpener([](const wchar_t*) { return true; });
  // The rule's days for 2024 must exist, since they make 8 May a work day although nobody has a
  // daily row for it. Person 12 has a report but no daily rows at all.
  ASSERT_TRUE(Db().Execute(
      "DELETE FROM attend_report; CALL p_Attend_InitRule(1,2024);"
      "INSERT INTO attend_userdaily(UserID,RecDate,InTime,OutTime,OverTime,State) VALUES"
      "(11,'2024-05-06','2024-05-06 07:55:00','2024-05-06 20:30:00','2024-05-06 20:30:00',1),"
      "(11,'2024-05-07','2024-05-07 08:05:00','2024-05-07 18:00:00',NULL,2);"
      "INSERT INTO attend_report(UserID,RuleID,ReportMonth,AllDays,WorkDays,LateMinutes,OverMinutes) VALUES"
      "(11,1,'2024-05',31,23,5,90),(12,1,'2024-05',31,23,0,0);"));
  auto page = OpenPage(L"zh-cn");
  SYSTEMTIME may{};
  may.wYear = 2024;
  may.wMonth = 5;
  // Only the month matters to the export, but the picker needs a valid date, and day 0 is none.
  may.wDay = 1;
  page->MonthPicker.SetTime(&may);
  page->OnDetailReport();
  ASSERT_TRUE(PumpUntil([&] { return !page->IsRunning() && !page->texts.empty() &&
                                     page->texts.back().first == CAttendReportDlg::kDetailEndId; },
                        60000));
  EXPECT_EQ(page->texts.back().second, L"导出数据成功，共2条记录");
  ASSERT_FALSE(page->DetailFilePath.IsEmpty());
  const std::string path = win::ToNativePath(page->DetailFilePath.GetString());
  // The shared strings show that a text was written, not in which cell; the rows read back further
  // down check the places.
  const std::string strings = WorkbookPart(path, "xl/sharedStrings.xml");
  EXPECT_NE(strings.find("2024-05考勤详细报告"), std::string::npos);
  EXPECT_NE(strings.find("07:55:00\n20:30:00\n20:30:00"), std::string::npos) << "a third line for overtime";
  // The tag edges make this match a text that is X alone, not an X inside a longer one.
  EXPECT_NE(strings.find(">X<"), std::string::npos) << "a work day without times";
  EXPECT_NE(strings.find(">1.5<"), std::string::npos) << "90 overtime minutes as hours";
  const std::string sheet = WorkbookPart(path, "xl/worksheets/sheet1.xml");
  // A2:AG2 spans 33 columns: the two that stay in view and 31 days. The title in row 1 runs over
  // all 45, up to AS.
  for (const char* merge : {"A1:AS1", "A2:AG2", "AH2:AJ2", "AK2:AL2", "AM2:AN2", "AO2:AP2", "AQ2:AR2"}) {
    EXPECT_NE(sheet.find(std::string("<mergeCell ref=\"") + merge + "\""), std::string::npos) << merge;
  }
  // The scrolling part starts at C4, so columns A and B and the three heading rows stay in view.
  EXPECT_NE(sheet.find("topLeftCell=\"C4\""), std::string::npos);
  const std::string styles = WorkbookPart(path, "xl/styles.xml");
  for (const char* colour : {"FFFF0000", "FFFFFF00", "FFFFFFFF"}) {
    EXPECT_NE(styles.find(std::string("<fgColor rgb=\"") + colour + "\""), std::string::npos) << colour;
  }
  EXPECT_NE(styles.find("<sz val=\"20\"/>"), std::string::npos);
  // Read back from its heading row, below the title and the group row: one row a person.
  std::list<XlsxSheetRow> rows;
  ASSERT_EQ(XlsxReadSheet(page->DetailFilePath.GetString(), rows, nullptr, 3), 2);
  // Cells are looked up by their heading text, so "6" is the column of the sixth day, not the
  // sixth column.
  const XlsxSheetRow& ann = rows.front();
  EXPECT_EQ(ann.at("用户ID"), "11");
  EXPECT_EQ(ann.at("6"), "07:55:00\n20:30:00\n20:30:00") << "times cut to 8 characters, a third line for overtime";
  EXPECT_EQ(ann.at("7"), "08:05:00\n18:00:00");
  EXPECT_EQ(ann.at("8"), "X") << "a work day without times";
  EXPECT_EQ(rows.back().at("用户ID"), "12");
  EXPECT_EQ(rows.back().at("6"), "X");
  // A month without reports writes nothing and says why; the button comes back.
  page->texts.clear();
  // The texts were cleared first, because the wait below could otherwise take the end text of the
  // May export for this one's.
  SYSTEMTIME june = may;
  june.wMonth = 6;
  page->MonthPicker.SetTime(&june);
  page->OnDetailReport();
  ASSERT_TRUE(PumpUntil([&] { return !page->IsRunning() && !page->texts.empty() &&
                                     page->texts.back().first == CAttendReportDlg::kDetailEndId; },
                        60000));
  EXPECT_EQ(page->texts.back().second, L"请先创建报表再导出详细报表");
  // The path of the May workbook must not survive a run that wrote nothing.
  EXPECT_TRUE(page->DetailFilePath.IsEmpty());
  CString button;
  page->GetDlgItemText(IDC_BNT_DETAILREPORTEXP, button);
  EXPECT_EQ(button, CString(L"详细报表"));
  {
    // Under a table whose texts with places are all "%s|%s|…", the count fills the translation's place as text.
    telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
    ASSERT_TRUE(trap.Loaded());
    page->texts.clear();
    // Back to May, the month that has reports, so the export gets as far as its counts.
    page->MonthPicker.SetTime(&may);
    page->OnDetailReport();
    ASSERT_TRUE(PumpUntil([&] { return !page->IsRunning() && !page->texts.empty() &&
                                       page->texts.back().first == CAttendReportDlg::kDetailEndId; },
                          60000));
    EXPECT_EQ(WideToUtf8(page->texts.back().second), telvane::test::FilledTrap({"2"}));
    std::vector<std::string> progress;
    for (const auto& [id, text] : page->texts) {
      if (id == kExportProgressId && text.find(L'|') != std::wstring::npos) {
        progress.push_back(WideToUtf8(text));
      }
    }
    // Persons 1 and 2 as they are read, then a second "2" for the two rows written.
    EXPECT_EQ(progress, (std::vector<std::string>{telvane::test::FilledTrap({"1"}), telvane::test::FilledTrap({"2"}),
                                                  telvane::test::FilledTrap({"2"})}))
        << "each person read, then the persons written";
  }
  page->DestroyWindow();
  SetShellOpener(nullptr);
}

}  // namespace
