// The attendance tab against the test server, headless: its tab items by "ui.xml" switches and rights; the
// record, daily and department statements run on the server; the departments page's commands; the record page
// with thumbnails, its daily details window and an export of 12,000 records read back; the daily report with
// a leave entered through its form; the import source dialog in both modes; the paging row laid out again after
// a language change; gallery pictures in Chinese and English.
#include <gtest/gtest.h>
#include <zip.h>

#include <list>
#include <string>
#include <utility>

#include "core/Lang.h"
#include "BaseClass/MainDlgServices.h"
#include "BaseClass/RecordExport.h"
#include "BaseClass/ShellHelpers.h"
#include "core/TextConvert.h"
#include "core/XlsxHelper.h"
#include "platform/win/path.h"
#include "client/attendance/AttendAbsentDlg.h"
#include "client/attendance/AttendDaliyRecordDlg.h"
#include "client/attendance/AttendDepartDlg.h"
#include "client/attendance/AttendImportUserDlg.h"
#include "client/attendance/AttendMainDlg.h"
#include "client/attendance/AttendQueries.h"
#include "client/attendance/AttendRecordDlg.h"
#include "client/attendance/AttendUserDlg.h"
#include "client/attendance/RecordExportCommand.h"
#include "tests/client/attendance/AttendPageFixture.h"
#include "tests/client/shell/TextFitWalk.h"
#include "tests/support/WorkbookBombs.h"

namespace {

using namespace attend_test;
using AttendPagesTest = AttendPageFixture;

// One entry for each of the six attendance pages, as module class and page class. A test that
// writes the whole list can expect six tabs if the rights allow them all.
const std::vector<std::string> kAllPages = {"CAttendMainDlg/CAttendDepartDlg", "CAttendMainDlg/CAttendUserDlg",
                                            "CAttendMainDlg/CAttendRuleDlg",   "CAttendMainDlg/CAttendRecordDlg",
                                            "CAttendMainDlg/CAttendAbsentDlg", "CAttendMainDlg/CAttendReportDlg"};

// Titles in strip order; an empty result means that the strip has no tab at all.
std::vector<std::wstring> Items(CMainTabBaseDlg& tab) {
  std::vector<std::wstring> titles;
  for (int i = 0; i < tab.m_tab.m_nTabCount; ++i) titles.emplace_back(tab.m_tab.GetTab(i)->strTitle.GetString());
  return titles;
}

// A workbook as another program writes it: one sheet of the given title, inline texts, row 1 the headings and
// row 2 "Ann" under UserName and "25" under every other heading.
bool WriteForeignWorkbook(const std::string& path, const std::string& title, const std::vector<std::string>& head) {
  // Column letters count without a zero digit, hence the n - 1 in both places. Index 0 gives "A"
  // and 25 gives "Z"; 26 starts with n = 27, yields 'A', goes on with n = 1 and becomes "AA". The
  // 51st heading, index 50, becomes "AY".
  auto column = [](size_t i) {
    std::string name;
    for (size_t n = i + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
  };
  // The text sits in the cell itself, so the workbook needs no table of shared strings. It is put
  // in unescaped: callers pass plain letters and digits, not XML markup characters.
  auto cell = [](const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
  };
  // Both rows stay open while the cells are added; their closing tags come with the worksheet part
  // below.
  std::string header = "<row r=\"1\">";
  std::string data = "<row r=\"2\">";
  for (size_t i = 0; i < head.size(); ++i) {
    header += cell(column(i) + "1", head[i]);
    data += cell(column(i) + "2", head[i] == "UserName" ? "Ann" : "25");
  }
  const std::string ns = "http://schemas.openxmlformats.org/";
  // The reading goes from the workbook part, which holds the sheet's title and "rId1", through the
  // relationship of that id to the worksheet. The title stands in the first part alone, so the
  // worksheet's file name is the same for every title tried.
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml", "<workbook xmlns=\"" + ns + "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
                              "officeDocument/2006/relationships\"><sheets><sheet name=\"" + title +
                              "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + ns +
                                         "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
                                         "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/"
                                         "sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + ns + "spreadsheetml/2006/main\"><sheetData>" + header +
                                       "</row>" + data + "</row></sheetData></worksheet>"},
  };
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const auto& [entry, text] : parts) {
    // After the first failure ok stays false, and the short circuit skips the zip calls for the
    // remaining parts.
    ok = ok &&
         zipOpenNewFileInZip64(zip, entry.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                               Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
  }
  // zipClose stands before ok so that it runs after a failed part too; the other way round the
  // handle would stay open.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// A main window that asks to stop after a number of message pumps.
class StoppingMain : public CMainDlgServices {
 public:
  explicit StoppingMain(int pumps) : m_left(pumps) {}
  // The counter goes down before it is compared, so a start value of 1 answers 0 once and -100
  // from the second call on.
  int DoEvents(int) override { return --m_left < 0 ? -100 : 0; }
  CLang& GetLang() override { return g_Lang; }
  CWnd* GetWnd() override { return nullptr; }

 private:
  int m_left;
};

TEST_F(AttendPagesTest, TheModulePageBuildsItemsBySwitchesAndRights) {
  // The switches and the rights are the two inputs; items are the titles expected in strip order,
  // with an empty list for a strip without tabs.
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    std::vector<std::string> rights;
    std::vector<std::wstring> items;
  };
  // One right belonging to a page is enough for its tab: the right to delete face records brings
  // up the same tab as the right to see them. In the row with two pages the strip keeps the pages'
  // order. The last row has full rights and one switch, so the switch alone holds the other five
  // tabs back.
  const Case cases[] = {
      {"administrator",
       kAllPages,
       {"*"},
       {L"部门管理", L"人员管理", L"考勤规则", L"刷脸记录", L"考勤记录", L"报表管理"}},
      {"no rights", kAllPages, {}, {}},
      {"face records alone", kAllPages, {"attend", "attend_facerecord"}, {L"刷脸记录"}},
      {"deleting face records alone", kAllPages, {"attend", "attend_delfacerecord"}, {L"刷脸记录"}},
      {"leave and departments",
       kAllPages,
       {"attend", "attend_deldept", "attend_attenddayoff"},
       {L"部门管理", L"考勤记录"}},
      {"records switched off", {"CAttendMainDlg/CAttendDepartDlg"}, {"*"}, {L"部门管理"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteUiSwitches(c.switches);
    GrantRights(c.rights);
    CAttendMainDlg tab(m_host.get(), L"zh-cn");
    ASSERT_TRUE(tab.Create(IDD_MAINTAB_DLG, m_host.get()));
    tab.MoveWindow(0, 0, 1200, 700);
    tab.ShowWindow(SW_SHOW);
    tab.InitLayout();
    EXPECT_EQ(Items(tab), c.items);
    // Without a tab there is no current page, yet the record page object is there: the rights
    // decide about the tab items, not about the making of the pages.
    if (c.items.empty()) {
      EXPECT_EQ(tab.m_pCurrentPage, nullptr);
      ASSERT_NE(tab.m_pRecordDlg, nullptr);
      EXPECT_FALSE(tab.m_pRecordDlg->IsWindowVisible()) << "the pages exist but stay hidden";
    } else {
      EXPECT_EQ(tab.m_pCurrentPage, tab.m_tab.GetTab(0)->pPage);
    }
    // One picture is enough, and the administrator's row is the one that shows all six tabs.
    if (std::string(c.name) == "administrator") Save(tab, "module", L"zh-cn");
    tab.DestroyWindow();
  }
  // A stop asked for while the pages are made: -1, and the later pages are not made.
  WriteUiSwitches(kAllPages);
  // With 1 the first DoEvents lets the work go on and the second asks for the stop, so
  // CreateSubPages is interrupted midway, not before it begins.
  StoppingMain stopping(1);
  g_pMainDlg = &stopping;
  CAttendMainDlg tab(m_host.get(), L"zh-cn");
  ASSERT_TRUE(tab.Create(IDD_MAINTAB_DLG, m_host.get()));
  // Called directly, without InitLayout, so that its return value can be checked.
  EXPECT_EQ(tab.CreateSubPages(), -1);
  EXPECT_EQ(tab.m_pAbsentDlg, nullptr);
  // The global pointer refers to a local object and must be cleared before that object ends.
  g_pMainDlg = nullptr;
  tab.DestroyWindow();
}

// The project's language table with Russian paging texts longer than the room the Chinese layout leaves them
// (as a translator may well write them), loaded while it lives; the real table again afterwards.
class LongPagingTexts {
 public:
  // The process id keeps runs side by side from sharing the file. When the real table cannot be
  // read, the constructor returns with m_loaded still false, so a test asks Loaded() before it
  // relies on the texts.
  LongPagingTexts() : m_path("/tmp/telvane_long_paging_" + std::to_string(::getpid()) + ".xml") {
    TiXmlDocument document;
    if (!document.LoadFile(kRealTable, TIXML_ENCODING_UTF8) || document.RootElement() == nullptr) return;
    const std::pair<const char*, const char*> longer[] = {{"IDC_BNT_PREPAGE", "Предыдущая стр."},
                                                          {"IDC_BNT_NEXTPAGE", "Следующая стр."},
                                                          {"IDC_SKIPTOTIP", "Перейти на стр."}};
    for (TiXmlElement* res = document.RootElement()->FirstChildElement("Resources"); res != nullptr;
         res = res->NextSiblingElement("Resources")) {
      // The other languages are written back as they were read, so the Chinese layout the test
      // starts from uses the real texts.
      if (res->Attribute("lan") == nullptr || std::string(res->Attribute("lan")) != "ru-ru") continue;
      for (const auto& [key, text] : longer) {
        if (TiXmlElement* entry = res->FirstChildElement(key)) {
          // The old text is a child node and has to go first, or the new one would be added after
          // it. LinkEndChild takes over the new node, so it is not deleted here.
          entry->Clear();
          entry->LinkEndChild(new TiXmlText(text));
        }
      }
    }
    // The changed copy is loaded only once it has been saved; the real file is never written.
    m_loaded = document.SaveFile(m_path.c_str()) && CLang::LoadLangXml(m_path.c_str()) == kLangXmlLoaded;
  }
  // The loaded table belongs to CLang as a whole, not to this object, so the real one is loaded
  // again whether or not the constructor got that far. Later tests would otherwise see the long
  // texts.
  ~LongPagingTexts() {
    CLang::LoadLangXml(kRealTable);
    ::unlink(m_path.c_str());
  }
  // A copy would restore the table and remove the file a second time, possibly while the first
  // object still needs them.
  LongPagingTexts(const LongPagingTexts&) = delete;
  LongPagingTexts& operator=(const LongPagingTexts&) = delete;

  bool Loaded() const { return m_loaded; }
  const char* Path() const { return m_path.c_str(); }

 private:
  static constexpr const char* kRealTable = TELVANE_TEST_SKIN_DIR "/lang.xml";
  std::string m_path;
  bool m_loaded = false;
};

// The operator switches the program from Chinese to Russian while the module is shown, then visits every tab
// without resizing anything: each page's paging row (buttons, "go to", page counter) is laid out for its new
// texts, none cut by its control.
TEST_F(AttendPagesTest, ThePagingRowFitsItsTextsAfterARuntimeLanguageChange) {
  // Declared before the tab and therefore destroyed after it: the real table returns only when the
  // tab object is gone.
  LongPagingTexts table;
  ASSERT_TRUE(table.Loaded());
  WriteUiSwitches(kAllPages);
  GrantRights({"*"});
  m_host->ShowWindow(SW_SHOW);
  CAttendMainDlg tab(m_host.get(), L"zh-cn");
  ASSERT_TRUE(tab.Create(IDD_MAINTAB_DLG, m_host.get()));
  tab.MoveWindow(0, 0, 1200, 700);
  tab.ShowWindow(SW_SHOW);
  tab.InitLayout();
  ASSERT_EQ(tab.m_tab.m_nTabCount, 6);
  // The switch comes after InitLayout, so the rows have already been placed for the Chinese texts
  // and must be placed anew for the longer Russian ones. A tab created in Russian would not test
  // that.
  tab.SetLanguage(L"ru-ru");
  // The walk is given the path of the changed table, the same one the pages take their texts from.
  telvane::test::TextFitWalk walk(L"ru-ru", table.Path());
  for (int i = 0; i < tab.m_tab.m_nTabCount; ++i) {
    tab.SelectPage(i, 1);
    ASSERT_NE(tab.m_pCurrentPage, nullptr);
    walk.Paint(*tab.m_pCurrentPage, tab.m_pCurrentPage->GetRuntimeClass()->m_lpszClassName);
  }
  // Control ids of the paging row. A text cut elsewhere on a page does not count in this test.
  const int kPagingRow[] = {647, 643, 698, 665, 645, 691, 771, 738};
  std::vector<std::string> cut;
  for (const std::string& name : walk.OffenderNames()) {
    for (const int id : kPagingRow) {
      // The id is searched with a space before it and a space and a quote after it, so 691 matches
      // neither 1691 nor 6910.
      if (name.find(" " + std::to_string(id) + " \"") != std::string::npos) cut.push_back(walk.Describe(name));
    }
  }
  // Comparing with an empty list makes a failure print the description of each cut text.
  EXPECT_EQ(cut, std::vector<std::string>{});
  tab.DestroyWindow();
}

TEST_F(AttendPagesTest, TheStatementsRunOnTheServer) {
  // On 1 May person 12 has two records, at 08:00 on device 1 and at 09:00 on device 2, and person
  // 11 has one at 09:00 on device 1. The record of person 0 lies on the next day. The daily rows
  // spread over 1 May, 31 May and 1 June.
  ASSERT_TRUE(Db().Execute(
      "INSERT INTO attend_record(DevID,UserID,Score,RecTime,State) VALUES"
      "(1,12,90,'2024-05-01 08:00:00',1),(2,12,91,'2024-05-01 09:00:00',1),(1,11,80,'2024-05-01 09:00:00',1),"
      "(1,0,10,'2024-05-02 09:00:00',0);"
      "INSERT INTO attend_userdaily(UserID,RecDate,State) VALUES(12,'2024-05-01',20),(11,'2024-05-01',1),"
      "(12,'2024-06-01',1),(13,'2024-05-31',4);"));
  // Runs a statement on the program's connection and gives the number of rows it returned. A
  // statement the server refuses is reported here together with its text.
  auto rows = [](const std::wstring& sql) {
    XMysqlRecordList list;
    int64_t count = 0;
    EXPECT_TRUE(theApp.m_mysql.Select_SQL_W(sql.c_str(), list, count)) << WideToUtf8(sql);
    return static_cast<int>(list.size());
  };
  const std::wstring day = L"2024-05-01 00:00:00";
  const std::wstring dayEnd = L"2024-05-01 23:59:59";
  // Person 12 has two records that day; with one row to a page, the second page holds the other
  // one. Neither -1 nor 0 narrows the list to a person: device 1 gives the records of 12 and 11,
  // and no filter at all gives three.
  EXPECT_EQ(rows(attend::RecordPageQuery(12, 0, {}, day, dayEnd, 1, 10)), 2);
  EXPECT_EQ(rows(attend::RecordPageQuery(12, 0, {}, day, dayEnd, 2, 1)), 1);
  EXPECT_EQ(rows(attend::RecordPageQuery(-1, 1, {}, day, dayEnd, 1, 10)), 2);
  EXPECT_EQ(rows(attend::RecordPageQuery(0, 0, {}, day, dayEnd, 1, 10)), 3);
  // Start and end are the same second and still find the two records of 09:00, so both ends belong
  // to the range.
  EXPECT_EQ(rows(attend::RecordPageQuery(0, 0, {}, L"2024-05-01 09:00:00", L"2024-05-01 09:00:00", 1, 10)), 2);
  // A count statement returns a single row holding the total, hence 1 and not 2.
  EXPECT_EQ(rows(MakeCountQuery(attend::RecordPageQuery(12, 0, {}, day, dayEnd, 1, 10).c_str())), 1);
  // The page's total, counted on the table, is the number of rows the view lists under the same filters, records
  // of people and devices the tables do not know included.
  ASSERT_TRUE(Db().Execute("INSERT INTO attend_record(DevID,UserID,Score,RecTime) VALUES(9,99,70,'2024-05-01 10:00:00'),"
                           "(1,99,70,'2024-05-01 23:59:59'),(9,12,70,'2024-05-02 00:00:00');"));
  // The rows combine known and unknown people and devices, a range of a single second, and a start
  // after the end, for which the count and the listing must agree as well.
  struct CountCase {
    int64_t user;
    int64_t device;
    const wchar_t* start;
    const wchar_t* end;
  } counts[] = {
      {0, 0, day.c_str(), dayEnd.c_str()},
      {12, 0, day.c_str(), dayEnd.c_str()},
      {99, 0, day.c_str(), dayEnd.c_str()},
      {-1, 9, day.c_str(), L"2024-05-02 00:00:00"},
      {12, 9, day.c_str(), L"2024-05-02 00:00:00"},
      {0, 0, L"2024-05-01 09:00:00", L"2024-05-01 09:00:00"},
      {0, 0, L"2024-05-03 00:00:00", L"2024-05-01 00:00:00"},
  };
  // In place of a page number and size the listing gets -100 and 0, and its rows are compared with
  // the count in full. The filters go unchanged to both statements.
  for (const CountCase& c : counts) {
    const std::wstring count = attend::RecordCountQuery(c.user, c.device, {}, c.start, c.end);
    EXPECT_EQ(Value(WideToUtf8(count)), std::to_string(rows(attend::RecordPageQuery(c.user, c.device, {}, c.start, c.end,
                                                                                     -100, 0))))
        << WideToUtf8(count);
  }
  // Three of the first records and the two of person 99 fall on this day; the one at midnight of 2
  // May is just outside. The fixed number catches an error that both statements share.
  EXPECT_EQ(Value(WideToUtf8(attend::RecordCountQuery(0, 0, {}, day, dayEnd))), "5");

  int error = 0;
  // Fixes the arguments the cases do not vary and asks for page 1 of 10 rows, which is room enough
  // for the four daily rows.
  auto daily = [&](const std::string& user, int64_t dept, int64_t state, const char* start, const char* end) {
    const std::string sql = attend::DailyReportQuery(user, dept, state, start, end, 0, 1, 10, error);
    return rows(Utf8ToWide(sql));
  };
  // The same day as start and end yields that day's two rows, and the wider range includes its
  // last day, 1 June, for a total of four.
  EXPECT_EQ(daily("", -1, -1, "2024-05-01 00:00:00", "2024-05-01 00:00:00"), 2);
  EXPECT_EQ(daily("", -1, -1, "2024-05-01 00:00:00", "2024-06-01 00:00:00"), 4);
  // Person 12 belongs to department 20, so the two rows can only come from a query that leaves
  // department 3 aside. Without a person, department 3 gives the one row of person 13.
  EXPECT_EQ(daily("12", 3, -1, "2024-05-01 00:00:00", "2024-06-01 00:00:00"), 2) << "the person wins";
  EXPECT_EQ(daily("", 3, -1, "2024-05-01 00:00:00", "2024-06-01 00:00:00"), 1);
  EXPECT_EQ(daily("", -1, 20, "2024-05-01 00:00:00", "2024-06-01 00:00:00"), 1);
  // A quote stays inside the value: it cannot widen the query beyond what the text itself names.
  EXPECT_EQ(daily("12' or '1'='1", -1, -1, "2024-05-01 00:00:00", "2024-06-01 00:00:00"), 2);
}

TEST_F(AttendPagesTest, DepartmentCommandsOnTheServer) {
  XMysql& db = theApp.m_mysql;
  // The rows run in this order on one table and build on each other. "Sales" takes id 25, so
  // "Sales 2" cannot have it; the rename to "Sales" meets that row; the last delete removes it.
  // Department 20 counts as in use because two of the fixture's staff belong to it.
  struct Case {
    const char* name;
    int command;  // 0 add, 1 modify, 2 delete
    const wchar_t* id;
    std::wstring text;
    attend::DepartResult result;
  } cases[] = {
      {"32 characters", 0, L"", std::wstring(32, L'部'), attend::kDepartOk},
      {"33 characters", 0, L"", std::wstring(33, L'x'), attend::kDepartNameTooLong},
      {"empty name", 0, L"", L"", attend::kDepartNameEmpty},
      {"a duplicate name", 0, L"", L"Research", attend::kDepartNameTaken},
      {"id 25 free", 0, L"25", L"Sales", attend::kDepartOk},
      {"id 25 taken", 0, L"25", L"Sales 2", attend::kDepartOk},
      {"id 0", 0, L"0", L"Zero", attend::kDepartOk},
      {"id -1", 0, L"-1", L"Minus", attend::kDepartOk},
      {"id text", 0, L"abc", L"Text", attend::kDepartOk},
      {"quotes and backslashes", 0, L"", L"O'Neil \\ Co", attend::kDepartOk},
      {"rename built-in", 1, L"3", L"VIP 2", attend::kDepartBuiltIn},
      {"rename empty id", 1, L"", L"x", attend::kDepartBuiltIn},
      {"rename to the same name", 1, L"20", L"Research", attend::kDepartOk},
      {"rename to another's name", 1, L"20", L"Sales", attend::kDepartNameTaken},
      {"rename unknown", 1, L"999", L"Nobody", attend::kDepartFailed},
      {"delete empty", 2, L"", L"", attend::kDepartNoId},
      {"delete built-in", 2, L"10", L"", attend::kDepartBuiltIn},
      {"delete not found", 2, L"999", L"", attend::kDepartNotFound},
      {"delete in use", 2, L"20", L"", attend::kDepartFailed},
      {"delete done", 2, L"25", L"", attend::kDepartOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CString id(c.id);
    const CString text(c.text.c_str());
    // A delete goes by the id alone, so the text of those rows is not used.
    const attend::DepartResult result = c.command == 0   ? attend::AddDepart(db, id, text)
                                        : c.command == 1 ? attend::ModifyDepart(db, id, text)
                                                         : attend::DeleteDepart(db, id);
    EXPECT_EQ(result, c.result);
  }
  EXPECT_EQ(Value("SELECT DeptID FROM attend_depart WHERE DeptName='Sales'"), "<none>") << "25 was deleted";
  // Asking for the taken id 25 did not fail: the department was stored under a new number above
  // it.
  EXPECT_GT(std::stoi(Value("SELECT DeptID FROM attend_depart WHERE DeptName='Sales 2'")), 25);
  // "0", "-1" and "abc" are not taken over as ids. The smallest of the three resulting numbers
  // must still lie above 10, an id the table above treats as built in.
  EXPECT_GT(std::stoi(Value("SELECT MIN(DeptID) FROM attend_depart WHERE DeptName IN ('Zero','Minus','Text')")), 10);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_depart WHERE DeptName='O\\'Neil \\\\ Co'"), "1");
  EXPECT_EQ(Value("SELECT DeptName FROM attend_depart WHERE DeptID=3"), "VIP");
  // A delete whose answer has no "ret" is no delete.
  ASSERT_TRUE(
      Db().Execute("DROP PROCEDURE p_Attend_DeleteDepart;"
                   "CREATE PROCEDURE p_Attend_DeleteDepart(IN p VARCHAR(64)) SELECT 0 AS other;"));
  // This department exists and has no staff, so the missing "ret" column is the one thing that can
  // make the delete fail.
  const std::string sales2 = Value("SELECT DeptID FROM attend_depart WHERE DeptName='Sales 2'");
  EXPECT_EQ(attend::DeleteDepart(db, CString(sales2.c_str())), attend::kDepartFailed);
}

// The one department insert every page and import uses: the name arrives byte for byte, an id is kept or refused
// when taken, and the built-in groups' form leaves the row it meets as it is.
TEST_F(AttendPagesTest, DepartmentInsertStoresTheNameAsGiven) {
  XMysql& db = theApp.m_mysql;
  // The flags separate two outcomes that look alike: a taken id may be refused with an error, or
  // the statement may succeed and leave the existing row alone, so that the new name is stored in
  // neither case.
  struct Case {
    const char* name;
    int64_t id;
    std::string text;
    attend::DepartIdTaken taken;
    bool accepted;       // the server took the statement
    bool stored;         // a row of this name exists afterwards
    int64_t expectedId;  // the id it has; 0: numbered by the server (above the seeded ones)
  } cases[] = {
      {"quote and backslash", 40, "O'Neil \\ Co", attend::DepartIdTaken::kRefuse, true, true, 40},
      {"non-ASCII", 0, "研发部 Отдел", attend::DepartIdTaken::kRefuse, true, true, 0},
      {"an existing id is refused", 20, "Second research", attend::DepartIdTaken::kRefuse, false, false, 0},
      {"an existing id kept as it is", 3, "VIP renamed", attend::DepartIdTaken::kKeep, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t value = 0;
    const bool ran = db.ExecSql(attend::DepartInsertSql(db, c.id, c.text, c.taken), value);
    EXPECT_EQ(ran, c.accepted);
    // The name is looked up through the same quoting it was inserted with, so a quote, a backslash
    // or Cyrillic letters reach the comparison intact.
    const std::string stored = Value("SELECT DeptID FROM attend_depart WHERE DeptName=" + db.QuoteText(c.text));
    if (!c.stored) {
      EXPECT_EQ(stored, "<none>");
    } else if (c.expectedId > 0) {
      EXPECT_EQ(stored, std::to_string(c.expectedId));
    } else {
      // The highest seeded department is 20, so a number given by the server must be greater.
      EXPECT_GT(std::stoll(stored), 20);
    }
  }
  EXPECT_EQ(Value("SELECT DeptName FROM attend_depart WHERE DeptID=20"), "Research");
  EXPECT_EQ(Value("SELECT DeptName FROM attend_depart WHERE DeptID=3"), "VIP");
  // The running form answers with the stored id, and 0 when the server refuses.
  const int64_t numbered = attend::InsertDepart(db, 0, "Logistics");
  // The returned id is used for the lookup, which proves that it belongs to the row just stored.
  EXPECT_EQ(Value("SELECT DeptName FROM attend_depart WHERE DeptID=" + std::to_string(numbered)), "Logistics");
  // Id 40 was taken by the first row of the table above, so the server refuses and the answer is
  // 0.
  EXPECT_EQ(attend::InsertDepart(db, 40, "Other"), 0);
}

TEST_F(AttendPagesTest, TheDepartmentsPageRefusesAndStores) {
  // The commands and their messages are tried in the English round only; the Chinese round lists
  // the two seeded departments.
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    CAttendDepartDlg page(m_host.get(), lang);
    ASSERT_TRUE(page.Create(IDD_ATTENDDEPART_DLG, m_host.get()));
    page.MoveWindow(0, 0, 1200, 650);
    page.ShowWindow(SW_SHOW);
    page.InitLayout();
    ExpectEditsLimitedToColumns(page, {{IDC_EDIT_DEPTNAME, "attend_depart.DeptName"}});
    if (std::wstring(lang) == L"en-us") {
      EXPECT_EQ(ClickForMessage(page, IDC_BTNADD), L"The department name must not be empty");
      // No department 5 is seeded, so the refusal rests on the id itself and not on a row that was
      // found.
      page.SetDlgItemText(IDC_EDIT_DEPTID, L"5");
      page.SetDlgItemText(IDC_EDIT_DEPTNAME, L"Guards");
      EXPECT_EQ(ClickForMessage(page, IDC_BTNMODIFY), L"A built-in group cannot be changed");
      // The name "Guards" is still in its field from the refused change; with the id emptied it
      // can be added as a new department.
      page.SetDlgItemText(IDC_EDIT_DEPTID, L"");
      EXPECT_EQ(ClickForMessage(page, IDC_BTNADD), L"Department added");
    }
    page.Query();
    // The query runs as a job, so the list is read only when the rows are there and the job has
    // ended.
    ASSERT_TRUE(PumpUntil([&] { return page.m_list.GetItemCount() >= 2 && !page.JobBusy(); }));
    ASSERT_TRUE(page.SelectRow(1));
    CString name;
    page.GetDlgItemText(IDC_EDIT_DEPTNAME, name);
    EXPECT_EQ(name, CString(L"Research"));
    Save(page, "departments", lang);
    // Without the right to add, the button hides and its command does nothing.
    GrantRights({"attend", "attend_listdept"});
    // The page stays open while the rights change; laying it out again is what hides the button.
    page.InitLayout();
    EXPECT_FALSE(page.GetDlgItem(IDC_BTNADD)->IsWindowVisible());
    const std::string before = Value("SELECT COUNT(*) FROM attend_depart");
    // The handler is called directly, past the hidden button, so the unchanged count shows that
    // the command checks the right itself.
    page.OnAddDepart();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_depart"), before);
    // The next language's round needs the full rights again.
    GrantRights({"*"});
    page.DestroyWindow();
  }
}

// The folder or document the page asked the system to open; the answer the opener gives.
std::vector<std::wstring> g_openedPaths;
// Set before each export, so that a case can let the opening of the folder fail.
bool g_openerWorks = true;
// Takes the place of the system's opener through SetShellOpener: it notes the path, opens nothing
// and returns the answer chosen beforehand.
bool RecordOpen(const wchar_t* path) {
  g_openedPaths.emplace_back(path);
  return g_openerWorks;
}
// Prefers the page's own label and falls back on control 691. With neither of them the text is
// empty, which makes the comparison fail without a null access.
CString LabelText(CAttendRecordBaseDlg& page) {
  CString text;
  CWnd* label = page.m_pPageLabel != nullptr ? page.m_pPageLabel : page.GetDlgItem(691);
  if (label != nullptr) label->GetWindowText(text);
  return text;
}

TEST_F(AttendPagesTest, RecordPageThumbnailsDetailsAndExport) {
  // One picture serves every record; its path is spliced into the insert below. There seq % 3
  // spreads the records over the persons 0, 12 and 13, a third each, and seq % 5 = 0 gives a
  // record no temperature.
  const std::string picture = WritePicture(m_folder / "face.jpg", 0xff3366cc);
  // 12,000 records of today, one of them entered by hand.
  ASSERT_TRUE(Db().Execute(
      "INSERT INTO attend_record(DevID,UserID,FaceID,Score,LiveScore,RecTime,ImagePath,Temperature,TempIsOK,Helmet,"
      "FaceMask,State) SELECT IF(seq % 2 = 0, 1, 2), IF(seq % 3 = 0, 0, 11 + seq % 3), seq, 80, 90, "
      "CURDATE() + INTERVAL (seq % 86000) SECOND, '" +
      picture +
      "', IF(seq % 5 = 0, 0, 365), CAST(seq % 3 AS SIGNED) - 1, "
      "CAST(seq % 3 AS SIGNED) - 1, 1, IF(seq % 3 = 0, 0, 1) FROM seq_1_to_12000;"
      "UPDATE attend_record SET State=200 WHERE RecordID=(SELECT MAX(RecordID) FROM attend_record);"));
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    CAttendRecordDlg page(m_host.get(), lang);
    ASSERT_TRUE(page.Create(IDD_ATTENDRECORD_DLG, m_host.get()));
    page.MoveWindow(0, 0, 1250, 700);
    page.ShowWindow(SW_SHOW);
    page.InitLayout();
    page.SetDlgItemText(IDC_EDIT_USERID, L"12");
    page.Query();
    ASSERT_TRUE(PumpUntil([&] { return page.m_list.GetItemCount() > 0 && !page.JobBusy(); }, 20000));
    EXPECT_EQ(page.m_list.GetItemText(0, 14), CString(L"12"));
    // Person 12 gets the records with seq % 3 = 1, which are 4,000 of the 12,000. The list holds
    // one page, so the total has to come from the count.
    EXPECT_EQ(page.m_nRowCount, 4000) << "the total of person 12";
    Save(page, "records", lang);
    // The export is long and its texts are checked in Chinese, so the English round ends with its
    // picture.
    if (std::wstring(lang) == L"en-us") {
      page.DestroyWindow();
      continue;
    }
    // The export of every record of the range, read back; its end names the workbook and opens its folder.
    SetShellOpener(&RecordOpen);
    g_openedPaths.clear();
    g_openerWorks = true;
    // An empty person field takes the filter for person 12 away again, so the export covers all
    // 12,000 records.
    page.SetDlgItemText(IDC_EDIT_USERID, L"");
    ui::testing::Click(page.GetDlgItem(IDC_BNT_DEVEXPFACEREC)->GetSafeHwnd());
    CString text;
    page.GetDlgItemText(IDC_BNT_DEVEXPFACEREC, text);
    // The button that starts the export now offers to stop it. Its text therefore tells the two
    // states apart, and the wait below relies on that.
    EXPECT_EQ(text, CString(L"停止导出"));
    page.OnQueryRecords();  // refused while the export runs
    // The end text gives the button its idle text back.
    ASSERT_TRUE(PumpUntil(
        [&] {
          page.GetDlgItemText(IDC_BNT_DEVEXPFACEREC, text);
          return text == L"导出记录";
        },
        240000));
    // The end text can appear before the worker thread is finished. The test waits for the thread
    // too before it removes the opener and reads the file.
    ASSERT_TRUE(PumpUntil([&] { return page.IsExited() != 0 || !page.IsRunning(); }, 20000));
    SetShellOpener(nullptr);
    const CString workbook = PathAsShown(page.ExportDir + L"\\export.xlsx");
    EXPECT_EQ(LabelText(page), L"导出数据成功，共12000条记录，文件：" + workbook);
    EXPECT_EQ(g_openedPaths, std::vector<std::wstring>{NormalizePicturePath(page.ExportDir).GetString()});
    std::list<XlsxSheetRow> rows;
    ASSERT_GE(XlsxReadSheet((page.ExportDir + L"/export.xlsx").GetString(), rows, nullptr), 1);
    // The heading row is not among the rows read back; its texts are the keys of each row instead.
    EXPECT_EQ(rows.size(), 12000u);
    // The value stored as 365 is written as 36.5, so the column holds tenths of a degree in the
    // database.
    EXPECT_EQ(rows.front().at("体温"), "36.5");
    EXPECT_TRUE(fs::exists(fs::path(win::ToNativePath(page.ExportDir.GetString())) / "faceData"));
    // An export of an invalid range does not start.
    SYSTEMTIME early{};
    // Only the year of the end time is changed, which puts it long before the start. The page must
    // refuse the export with a message and start no thread.
    page.EndTimePicker.GetTime(&early);
    early.wYear = 2000;
    page.EndTimePicker.SetTime(&early);
    EXPECT_EQ(ClickForMessage(page, IDC_BNT_DEVEXPFACEREC), L"结束时间应晚于开始时间");
    EXPECT_FALSE(page.IsRunning());
    // No device chosen: the reader does not open.
    EXPECT_EQ(ClickForMessage(page, IDC_BNT_DEVRECORD), L"请先选择设备");
    page.DestroyWindow();
  }
  // The daily details of person 12 for this month, in both languages.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  wchar_t period[16];
  std::swprintf(period, 16, L"%04d-%02d", now.wYear, now.wMonth);
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    CAttendDaliyRecordDlg details(m_host.get(), lang);
    // Person and month are set before Create because the window loads its rows on its own: no
    // Query call follows.
    details.UserIdText = L"12";
    details.PeriodText = period;
    ASSERT_TRUE(details.Create(IDD_ATTENDRECORD_DLG, m_host.get()));
    details.MoveWindow(0, 0, 1100, 600);
    details.ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return details.m_list.GetItemCount() > 0 && !details.JobBusy(); }, 20000));
    EXPECT_EQ(details.DeviceCombo.GetCurSel(), 0);
    // The details window is built on the same dialog template as the record page, so it has the
    // export button and must hide it.
    EXPECT_FALSE(details.GetDlgItem(IDC_BNT_DEVEXPFACEREC)->IsWindowVisible());
    EXPECT_EQ(details.m_list.GetHeaderCtrl()->GetItemCount(), 9);
    Save(details, "details", lang);
    details.DestroyWindow();
  }
}

// The end of an export in the page: a finished one names the workbook and opens its folder, and a folder that
// cannot be opened is said with the file's place; one stopped early names the file of the rows written and opens
// nothing; progress stays a plain text.
TEST_F(AttendPagesTest, AnExportsEndNamesItsFileAndAFolderThatCannotBeOpened) {
  CAttendRecordDlg page(m_host.get(), L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_ATTENDRECORD_DLG, m_host.get()));
  // No export runs in this test. The folder is made up and created by hand, and the ends of an
  // export are passed to ExportCommandText directly.
  const CString folder = g_strProgramDir + L"Export\\2026-12-17_081500";
  const CString workbook = PathAsShown(folder + L"\\export.xlsx");
  const EXPORT_COMMAND command{IDC_BNT_DEVEXPFACEREC, "IDC_BNT_DEVEXPFACEREC", L"导出记录", "", L"停止导出", 0};
  fs::create_directories(win::ToNativePath(folder.GetString()));
  SetShellOpener(&RecordOpen);
  // opened counts the calls of the opener, not its successes, so the case with the failing opener
  // expects 1 as well. A null message means that no box is expected.
  const struct {
    const char* name;
    int id;
    bool openerWorks;
    const wchar_t* text;
    size_t opened;
    const wchar_t* message;
  } cases[] = {
      {"finished, folder opened", kExportFinishedId, true, L"导出数据成功，共3条记录", 1, nullptr},
      {"finished, folder cannot be opened", kExportFinishedId, false, L"导出数据成功，共3条记录", 1,
       L"无法打开文件夹“%s”。文件已保存为：%s"},
      {"stopped early", kExportUnfinishedId, true, L"导出未完成，已写入2条记录", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_openedPaths.clear();
    g_openerWorks = c.openerWorks;
    std::wstring message;
    // The box opens inside ExportCommandText and waits for an answer, so the answer must be in
    // place before the call. No answer left over afterwards proves that the box appeared.
    if (c.message != nullptr) ui::testing::AnswerNextMessageBox(IDOK, &message);
    EXPECT_TRUE(ExportCommandText(page, command, folder, c.id, c.text));
    EXPECT_EQ(LabelText(page), CString(c.text) + L"，文件：" + workbook);
    EXPECT_EQ(g_openedPaths.size(), c.opened);
    if (c.message != nullptr) {
      EXPECT_EQ(ui::testing::PendingAnswers(), 0) << "the failure was said";
      // The two places in the message take the folder first and the workbook second, both in the
      // form shown to the user.
      EXPECT_EQ(CString(message.c_str()), FillText(c.message, {PathAsShown(folder), workbook}));
    }
  }
  // Progress is handled by the same function but gets no file name added, since the workbook is
  // not finished yet.
  EXPECT_TRUE(ExportCommandText(page, command, folder, kExportProgressId, L"导出数据中2..."));
  EXPECT_EQ(LabelText(page), CString(L"导出数据中2..."));
  SetShellOpener(nullptr);
  page.DestroyWindow();
}

TEST_F(AttendPagesTest, LeaveEntryReachesTheDayAndTheList) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  SYSTEMTIME first{};
  SYSTEMTIME last{};
  attend::PreviousMonthRange(now.wYear, now.wMonth, first, last);
  char day[16];
  // The rows are dated the 3rd of the previous month; in January that is the December of the year
  // before. The page's range is not set in this test, so the days must lie in the range it opens
  // with.
  std::snprintf(day, sizeof day, "%04d-%02d-03", first.wYear, first.wMonth);
  // Person 12 came late at 08:30 and will get the leave. Person 11 has state 6, which has no name
  // in the page's table.
  ASSERT_TRUE(Db().Execute(std::string("INSERT INTO attend_userdaily(UserID,RecDate,State,InTime) VALUES(12,'") + day +
                           "',2,'" + day + " 08:30:00'),(11,'" + day + "',6,NULL);"));
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    CAttendAbsentDlg page(m_host.get(), lang);
    ASSERT_TRUE(page.Create(IDD_ATTENDABSENT_DLG, m_host.get()));
    page.MoveWindow(0, 0, 1250, 650);
    page.ShowWindow(SW_SHOW);
    page.InitLayout();
    page.SetLanguage(lang);
    page.Query();
    ASSERT_TRUE(PumpUntil([&] { return page.m_list.GetItemCount() == 2 && !page.JobBusy(); }, 20000));
    // The order of the two rows is not assumed: the row of person 12 is looked up, and the other
    // one is then 1 - bo.
    int bo = page.m_list.GetItemText(0, 0) == L"12" ? 0 : 1;
    EXPECT_EQ(page.m_list.GetItemText(1 - bo, 8), CString(L"6")) << "a state outside the table shows its number";
    if (std::wstring(lang) == L"zh-cn") {
      EXPECT_EQ(page.m_list.GetItemText(bo, 8), CString(L"迟到"));
      bool empty = false;
      // An empty reason is refused; then sick leave with a reason is stored.
      ui::testing::AnswerNextModal([&](HWND form) {
        // EnterLeave returns only when its form is closed, so the steps inside the form are handed
        // over beforehand and run while it is open.
        _FORM_FIELD* state = page.m_dlgUpdate.FindField("State");
        _FORM_FIELD* info = page.m_dlgUpdate.FindField("Info");
        ASSERT_NE(state, nullptr);
        ASSERT_NE(info, nullptr);
        ::SetDlgItemText(form, info->ctrlId, L"");
        std::wstring refusal;
        // The first click on the save button raises the refusal box, whose answer must be waiting
        // already. The form stays open after it, and the same form is then filled in properly.
        ui::testing::AnswerNextMessageBox(IDOK, &refusal);
        ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId));
        PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 2000);
        empty = refusal == L"录入原因不能为空";
        // Setting a selection by message sends no change notice to the form, so the notice is sent
        // by hand after it. Without it the reason would not follow the state.
        HWND list = ::GetDlgItem(form, state->ctrlId);
        ::SendMessage(list, CB_SETCURSEL, 4, 0);
        ::SendMessage(form, WM_COMMAND, MAKEWPARAM(state->ctrlId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        wchar_t reason[64] = {};
        ::GetDlgItemText(form, info->ctrlId, reason, 64);
        EXPECT_STREQ(reason, L"请病假") << "the reason follows the chosen state";
        Save(*CWnd::FromHandle(form), "leave_form", L"zh-cn");
        // The reason is filled in now, so this second save goes through and closes the form.
        ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId));
      });
      ASSERT_TRUE(page.EnterLeave(bo));
      EXPECT_TRUE(empty);
      // State 20 is stored with its reason, the arrival of 08:30 has become 08:00:00, and the time
      // of the edit is set.
      EXPECT_EQ(Value(std::string("SELECT CONCAT(State,'|',Info,'|',TIME(InTime),'|',EditTime IS NOT NULL) FROM "
                                  "attend_userdaily WHERE UserID=12 AND RecDate='") +
                      day + "'"),
                "20|请病假|08:00:00|1");
      // The list is loaded again after the entry, so the row of person 12 is looked up anew before
      // its state is read.
      ASSERT_TRUE(PumpUntil([&] { return !page.JobBusy() && page.m_list.GetItemCount() == 2; }, 20000));
      bo = page.m_list.GetItemText(0, 0) == L"12" ? 0 : 1;
      EXPECT_EQ(page.m_list.GetItemText(bo, 8), CString(L"请病假"));
    }
    Save(page, "daily", lang);
    page.DestroyWindow();
  }
}

int g_opened = 0;
// Counts the calls and reports success, for the template test, which cares how often the folder
// was opened and not about the path.
bool CountOpen(const wchar_t*) {
  ++g_opened;
  return true;
}

TEST_F(AttendPagesTest, TheImportSourceDialogReadsWorkbooksAndPictureFolders) {
  const fs::path in = m_folder / "in";
  fs::create_directories(in / "faceData");
  const std::wstring folder = (in / "faceData").wstring() + L"/";
  // Writes a heading row and one data row with the program's own writer, keyed by column index.
  // The contents match those of WriteForeignWorkbook, so the two kinds of file differ only in who
  // wrote them.
  auto workbook = [&](const std::vector<std::string>& head, const char* file) {
    std::vector<XlsxTextRow> rows;
    XlsxTextRow header;
    XlsxTextRow row;
    for (size_t i = 0; i < head.size(); ++i) {
      header[static_cast<int>(i)] = Utf8ToWide(head[i]);
      row[static_cast<int>(i)] = head[i] == "UserName" ? L"Ann" : L"25";
    }
    rows.push_back(header);
    rows.push_back(row);
    const std::wstring path = (in / file).wstring();
    EXPECT_GE(XlsxWriteRows(path, rows), 0);
    return path;
  };
  // Fifty headings and one more: the reader takes the first 50 columns of a sheet.
  std::vector<std::string> wide;
  // The 48 filler headings and the three real ones make 51, one more than the reader takes, so the
  // order of the last three decides which of them is lost.
  for (int i = 1; i <= 48; ++i) wide.push_back("Info" + std::to_string(i));
  std::vector<std::string> wideFace1Last = wide;
  wideFace1Last.insert(wideFace1Last.end(), {"UserName", "UserID", "Face1"});  // Face1 is column 51
  wide.insert(wide.end(), {"UserName", "Face1", "UserID"});                    // UserID is column 51
  // The owner is never created as a window. It only receives the rows and the folder the import
  // dialogs read.
  CAttendUserDlg owner(nullptr, L"zh-cn");
  // ReadSource answers 0 for a source it took and 1 for a refused one, where help is the text the
  // dialog then shows. UserName and Face1 are required. UserID is not: the last row loses it as
  // column 51 and is still accepted.
  struct Case {
    const char* name;
    const char* sheet;  // null: written by our own writer ("Sheet1")
    std::vector<std::string> columns;
    int result;
    const wchar_t* help;
  } cases[] = {
      {"UserName and Face1", nullptr, {"UserName", "UserID", "Face1"}, 0, nullptr},
      {"without Face1", nullptr, {"UserName", "UserID"}, 1, L"文件模板格式错误"},
      {"without UserName", nullptr, {"UserID", "Face1"}, 1, L"文件模板格式错误"},
      {"a sheet titled Worksheet", "Worksheet", {"UserName", "UserID", "Face1"}, 0, nullptr},
      {"a sheet titled Sheet1 by another program", "Sheet1", {"UserName", "UserID", "Face1"}, 0, nullptr},
      {"a sheet titled otherwise", "Users", {"UserName", "UserID", "Face1"}, 1, L"读取文件失败"},
      {"51 columns, Face1 the last", "Sheet1", wideFace1Last, 1, L"文件模板格式错误"},
      {"51 columns, UserID the last", "Sheet1", wide, 0, nullptr},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring path;
    if (c.sheet == nullptr) {
      path = workbook(c.columns, "users.xlsx");
    } else {
      // Each foreign workbook gets a file of its own, while the rows from the program's writer
      // share users.xlsx.
      path = (in / ("foreign" + std::to_string(++number) + ".xlsx")).wstring();
      ASSERT_TRUE(WriteForeignWorkbook(WideToUtf8(path), c.sheet, c.columns));
    }
    CAttendImportUserDlg dialog(&owner, L"zh-cn");
    ASSERT_TRUE(dialog.Create(IDD_ATTENDIMPUSER_DLG, m_host.get()));
    dialog.SetWorkbook(CString(path.c_str()));
    dialog.PictureFolder = folder.c_str();
    EXPECT_EQ(dialog.ReadSource(), c.result);
    if (c.result == 0) {
      ASSERT_EQ(owner.ImportRows.size(), 1u);
      EXPECT_EQ(owner.ImportRows[0]["UserName"], "Ann");
      if (c.columns.size() <= 50) {
        EXPECT_EQ(owner.ImportRows[0]["UserID"], "25");
      } else {
        // count is used here because the subscript would insert the missing key and hide the
        // difference.
        EXPECT_EQ(owner.ImportRows[0].count("UserID"), 0u) << "column 51 is not read";
      }
      EXPECT_EQ(owner.ImportFolder, folder);
    } else {
      // Messages are pumped first, so that a refusal text sent to the window has arrived before it
      // is read.
      ui::testing::PumpFor(50);
      CString help;
      dialog.GetDlgItemText(IDC_ATTEND_IMPHELP, help);
      EXPECT_EQ(help, CString(c.help));
    }
    dialog.DestroyWindow();
  }
  // A workbook that unpacks into gigabytes is refused with its message on the job thread, and the dialog
  // reads the next workbook.
  {
    const std::wstring bomb = (in / "bomb.xlsx").wstring();
    ASSERT_TRUE(telvane::test::WriteSharedStringBomb(WideToUtf8(bomb), {"UserName", "Face1"}));
    const std::wstring good = workbook({"UserName", "UserID", "Face1"}, "good.xlsx");
    CAttendImportUserDlg dialog(&owner, L"zh-cn");
    ASSERT_TRUE(dialog.Create(IDD_ATTENDIMPUSER_DLG, m_host.get()));
    dialog.SetWorkbook(CString(bomb.c_str()));
    // Set after SetWorkbook, which fills this same field with a folder beside the workbook and
    // would replace the value.
    dialog.SetDlgItemText(IDC_EDIT_IMPIMGDIR, folder.c_str());
    // The button runs the reading on the job thread, unlike the direct ReadSource calls above, so
    // the result has to be waited for.
    ui::testing::Click(dialog.GetDlgItem(IDC_BNT_SELECTOK)->GetSafeHwnd());
    CString help;
    EXPECT_TRUE(PumpUntil([&] {
      dialog.GetDlgItemText(IDC_ATTEND_IMPHELP, help);
      return !dialog.IsRunning() && help == L"导入文件的内容超出可读取的范围，未导入";
    })) << CStringA(help).GetString();
    dialog.SetWorkbook(CString(good.c_str()));
    dialog.SetDlgItemText(IDC_EDIT_IMPIMGDIR, folder.c_str());
    // The cases above left one row in the owner. Without clearing it the wait below would be
    // satisfied before the new workbook had been read.
    owner.ImportRows.clear();
    ui::testing::Click(dialog.GetDlgItem(IDC_BNT_SELECTOK)->GetSafeHwnd());
    ASSERT_TRUE(PumpUntil([&] { return !dialog.IsRunning() && owner.ImportRows.size() == 1; }));
    EXPECT_EQ(owner.ImportRows[0]["UserName"], "Ann");
    dialog.DestroyWindow();
  }
  // The picture folder beside a workbook chosen with forward slashes.
  {
    CAttendImportUserDlg dialog(&owner, L"zh-cn");
    ASSERT_TRUE(dialog.Create(IDD_ATTENDIMPUSER_DLG, m_host.get()));
    // The file does not exist; the folder is worked out from the text alone. The part before the
    // last separator is kept with its forward slash, and "\faceData\" is added to it.
    dialog.SetWorkbook(L"D:/in/users.xlsx");
    CString shown;
    dialog.GetDlgItemText(IDC_EDIT_IMPIMGDIR, shown);
    EXPECT_EQ(shown, CString(L"D:/in\\faceData\\"));
    dialog.DestroyWindow();
  }
  // Pictures only: every .jpg (any case) with the default positions; a folder without pictures says so.
  WritePicture(in / "faceData" / "张三_1001_研发部_5_2_8888.jpg", 0xff00ff00);
  // This name has no underscores, so it gives a user name and nothing more, and its upper-case
  // extension must be accepted. The other picture carries six parts, the last of which becomes the
  // card id.
  WritePicture(in / "faceData" / "Bo.JPG", 0xff0000ff);
  // A file that is no picture, which must not become a third row.
  std::ofstream(in / "faceData" / "notes.txt") << "x";
  {
    CAttendImportUserDlg dialog(&owner, L"zh-cn");
    ASSERT_TRUE(dialog.Create(IDD_ATTENDIMPUSER_DLG, m_host.get()));
    // SetCheck changes the box without a click, so the click handler is called by hand to switch
    // the fields.
    dialog.OnlyPicturesBox.SetCheck(1);
    dialog.OnOnlyPicturesClicked();
    // The style bit is tested because the dialog itself was never shown: IsWindowVisible would be
    // false for each of its controls.
    EXPECT_NE(dialog.GetDlgItem(IDC_EDIT_USERIDIDX)->GetStyle() & WS_VISIBLE, 0u);
    EXPECT_EQ(dialog.GetDlgItem(IDC_EDIT_IMPXLS)->GetStyle() & WS_VISIBLE, 0u);
    dialog.PictureFolder = folder.c_str();
    EXPECT_EQ(dialog.ReadSource(), 0);
    ASSERT_EQ(owner.ImportRows.size(), 2u);
    EXPECT_EQ(owner.ImportRows[0]["UserName"], "Bo");
    EXPECT_EQ(owner.ImportRows[1]["UserCardID"], "8888");
    // This folder holds pictures only in a folder below it, so the refusal also shows that the
    // search does not go down into subfolders.
    dialog.PictureFolder = (m_folder.wstring() + L"/").c_str();
    EXPECT_EQ(dialog.ReadSource(), 1);
    dialog.DestroyWindow();
  }
  // The built template is one the reading takes.
  {
    std::list<XlsxSheetRow> rows;
    ASSERT_EQ(XlsxReadSheet(Utf8ToWide(TELVANE_IMPORT_TEMPLATE), rows, nullptr), 1);
    // Each count is 0 or 1, so a sum of 3 means that all three columns are in the template.
    EXPECT_EQ(rows.front().count("UserName") + rows.front().count("Face1") + rows.front().count("UserID"), 3u);
  }
  // The template is copied out once and its folder opened each time.
  std::ofstream(m_folder / "templates.xlsx") << "template";
  SetShellOpener(&CountOpen);
  g_opened = 0;
  {
    CAttendImportUserDlg dialog(&owner, L"zh-cn");
    ASSERT_TRUE(dialog.Create(IDD_ATTENDIMPUSER_DLG, m_host.get()));
    dialog.OnOpenTemplate();
    // The copy is changed between the two openings. Finding "edited" at the end proves that the
    // second opening did not copy the template over the user's file.
    std::ofstream(m_folder / "import" / "templates.xlsx") << "edited";
    dialog.OnOpenTemplate();
    dialog.DestroyWindow();
  }
  SetShellOpener(nullptr);
  EXPECT_EQ(g_opened, 2);
  EXPECT_TRUE(fs::is_directory(m_folder / "import" / "faceData"));
  std::ifstream copy(m_folder / "import" / "templates.xlsx");
  std::string content;
  // Reading up to the first blank is enough, as either possible content is a single word.
  copy >> content;
  EXPECT_EQ(content, "edited");
  // Both modes in the gallery.
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    for (int picturesOnly : {0, 1}) {
      CAttendImportUserDlg dialog(&owner, lang);
      ASSERT_TRUE(dialog.Create(IDD_ATTENDIMPUSER_DLG, m_host.get()));
      dialog.MoveWindow(0, 0, 760, 460);
      dialog.ShowWindow(SW_SHOW);
      dialog.OnlyPicturesBox.SetCheck(picturesOnly);
      // Called in both modes, so that the fields match the box before the picture is taken.
      dialog.OnOnlyPicturesClicked();
      Save(dialog, picturesOnly != 0 ? "import_pictures" : "import_workbook", lang);
      dialog.DestroyWindow();
    }
  }
}

}  // namespace
