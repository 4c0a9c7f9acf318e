// The paged record list against the real server: the count made from the page's own query, pages and their
// label, the refusal past the last page, a filter literal that looks like SQL, rows streamed from a worker while
// the window draws them, a page job that outlives its time-out (its rows are never read), a page job waiting on
// a locked table while the shared connection stays free, the filter and form list fills, and the form
// statements run on the server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "core/PictureStore.h"
#include "core/TextConvert.h"
#include "BaseClass/forms/DataBaseDlg.h"
#include "BaseClass/forms/FormSql.h"
#include "platform/ui/combobox.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/BaseClass/UiBaseFixture.h"
#include "tests/BaseClass/forms/forms_test_resource.h"
#include "tests/support/FormatTrapLang.h"
#include "tests/support/HeldTable.h"
#include "tests/support/TestDb.h"
#include "tests/support/TimeScale.h"

namespace {

// Waits stretch with the sanitizers' time scale, as the page's own jobs do.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
  return ui::testing::PumpUntil(condition, telvane::test::Scaled(timeoutMs));
}

// The window thread's shared connection and the account job connections open with, as the program hands them to
// its pages; the device filter lists two cameras.
XMysql& Shared() {
  static XMysql db;
  return db;
}
DbSettings& Account() {
  static DbSettings account;
  return account;
}
RecordPageSources TestSources() {
  RecordPageSources sources;
  sources.db = &Shared();
  sources.account = [] { return Account(); };
  sources.devices = [](std::vector<std::pair<int64_t, CString>>& devices) {
    devices = {{7, L"门口"}, {9, L"大厅"}};
  };
  return sources;
}

class TestPage : public CAttendRecordBaseDlg {
 public:
  TestPage() : CAttendRecordBaseDlg(IDD_FT_RECORD_PAGE, nullptr, nullptr, L"zh-cn", TestSources()) {}
  BOOL OnInitDialog() override {
    CAttendRecordBaseDlg::OnInitDialog();
    m_vecColumns = {L"id", L"name"};
    m_list.InsertColumn(0, L"id", LVCFMT_LEFT, 80);
    m_list.InsertColumn(1, L"name", LVCFMT_LEFT, 200);
    m_nPageSize = 20;
    return TRUE;
  }
  CString BuildQuery(int page) override {
    if (m_bRefuse) return CString();  // as a page does whose time range is wrong, after saying so
    CString sql;
    sql.Format(m_strFormat.GetString(), (page - 1) * m_nPageSize, m_nPageSize);
    return sql;
  }
  int OnText(int id, const wchar_t* text) override {
    if (text != nullptr) m_texts.push_back(text);
    return CAttendRecordBaseDlg::OnText(id, text);
  }
  // The page waits until its job is over and its rows are drawn.
  bool Settled() { return !JobBusy(); }
  using CAttendRecordBaseDlg::DeviceFilter;
  using CAttendRecordBaseDlg::UnreachablePictureText;
  void DoubleClick(NMITEMACTIVATE* activate, LRESULT* result) {
    OnListDblClick(reinterpret_cast<NMHDR*>(activate), result);
  }

  CString m_strFormat = L"select * from t_page order by id limit %d,%d";
  bool m_bRefuse = false;
  std::vector<std::wstring> m_texts;
};

CString Label(CWnd* page) {
  CString text;
  page->GetDlgItemText(691, text);
  return text;
}

class RecordPageDb : public telvane::test::DbTestGroup {
 protected:
  static void SetUpTestSuite() {
    DbTestGroup::SetUpTestSuite();
    if (DbReady()) {
      std::string sql = "CREATE TABLE t_page (id INT PRIMARY KEY, name VARCHAR(64));INSERT INTO t_page VALUES ";
      for (int i = 1; i <= 45; ++i) sql += (i > 1 ? ",(" : "(") + std::to_string(i) + ",'row " + std::to_string(i) + "')";
      Db().Execute(sql);
      Db().Execute(
          "INSERT INTO attend_rule (RuleID, RuleName) VALUES (1,'早班'),(2,'晚班');"
          "INSERT INTO attend_depart (DeptID, DeptName) VALUES (5,'研发'),(6,'市场');"
          "INSERT INTO signin_room (RoomID, RoomName) VALUES (7,'一号'),(8,'二号'),(9,'三号');");
    }
  }
  void SetUp() override {
    DbTestGroup::SetUp();
    if (IsSkipped() || HasFailure()) return;
    Shared().Close();
    ASSERT_TRUE(Shared().Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(),
                              Db().password().c_str(), static_cast<int>(Db().port())));
    // The page's job opens its own connection with the account it is given.
    DbSettings& account = Account();
    telvane::test::PointAccountAt(account, Db());
    ASSERT_TRUE(page.Create(IDD_FT_RECORD_PAGE, nullptr));
    page.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    if (::IsWindow(page.GetSafeHwnd())) page.DestroyWindow();
    DbTestGroup::TearDown();
  }
  void Click(int id) {
    ui::testing::Click(page.GetDlgItem(id)->GetSafeHwnd());
    ASSERT_TRUE(PumpUntil([&] { return page.Settled(); }, 10000));
  }
  TestPage page;
};

TEST_F(RecordPageDb, PagesAreCountedFromThePageQueryAndStopAtTheLast) {
  Click(666);
  EXPECT_EQ(MakeCountQuery(page.m_strPageQuery.GetString()),
            L"select count(0) as cnt from (select * from t_page order by id) t");
  EXPECT_EQ(page.m_nPageCount, 3);
  EXPECT_EQ(Label(&page), CString(L"共3页，45条记录"));
  EXPECT_EQ(page.m_list.GetItemCount(), 20);
  Click(643);
  Click(643);
  EXPECT_EQ(page.m_list.GetItemCount(), 5);
  EXPECT_EQ(page.m_list.GetItemText(4, 1), CString(L"row 45"));
  std::wstring message;
  ui::testing::AnswerNextMessageBox(IDOK, &message);
  Click(643);
  EXPECT_EQ(message, L"输入页数超过最大页数");
  CString edit;
  page.GetDlgItemText(665, edit);
  EXPECT_EQ(edit, CString(L"3"));
  EXPECT_EQ(page.m_list.GetItemCount(), 5);  // the list keeps its rows

  page.SetDlgItemText(665, L"-4");
  Click(645);  // a page of 0 or less is a fresh query of page 1
  EXPECT_EQ(page.m_nCurPage, 1);
  EXPECT_EQ(page.m_list.GetItemCount(), 20);
}

// A translation whose places are all "%s" fills them with the counts as text: the page label and a form's check
// message never read a number as a text.
TEST_F(RecordPageDb, TranslatedPlacesOfAnyKindAreFilledWithText) {
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(trap.Loaded());
  Click(666);
  EXPECT_EQ(CStringToUtf8(Label(&page)), telvane::test::FilledTrap({"3", "45"}));
  CLang lang(L"zh-cn", nullptr);
  EXPECT_EQ(CStringToUtf8(CheckFormText("int", 1, 100, L"年龄", L"-5", &lang)),
            telvane::test::FilledTrap({"年龄", telvane::test::FilledTrap({"1", "100"})}));
}

// A page move the page refuses leaves the page, its number and its rows as they were.
TEST_F(RecordPageDb, ARefusedPageMoveKeepsThePageShown) {
  Click(666);
  ASSERT_EQ(page.m_nPageCount, 3);
  page.m_bRefuse = true;
  for (const int button : {643, 645}) {
    if (button == 645) page.SetDlgItemText(665, L"3");
    Click(button);
    EXPECT_EQ(page.m_nCurPage, 1);
    CString edit;
    page.GetDlgItemText(665, edit);
    EXPECT_EQ(edit, CString(L"1"));
    EXPECT_EQ(page.m_list.GetItemCount(), 20);
    EXPECT_EQ(page.m_list.GetItemText(0, 1), CString(L"row 1"));
  }
}

// The count cuts the statement at its own limit clause: a "limit" in a literal, a quoted name or a subquery is
// part of what is counted.
TEST(RecordCountQuery, CutsAtTheStatementsOwnLimit) {
  struct Case {
    const wchar_t* page;
    const wchar_t* count;
  } cases[] = {
      {L"select * from t order by id limit 0,20", L"select count(0) as cnt from (select * from t order by id) t"},
      {L"select * from t where n=' limit 9' limit 0,20", L"select count(0) as cnt from (select * from t where n=' limit 9') t"},
      {L"select * from t where n='it\\'s limit 1'", L""},  // no limit of its own: not counted
      {L"select * from t where n='a'' limit 1'", L""},
      {L"select * from t where id in (select id from u limit 5)", L""},
      {L"select * from `limit` x where a=\"limit\" LIMIT 40,20",
       L"select count(0) as cnt from (select * from `limit` x where a=\"limit\") t"},
      {L"select * from t where n='a * b limit 9' and id > 5 order by id limit 0,20",
       L"select count(0) as cnt from (select * from t where n='a * b limit 9' and id > 5 order by id) t"},
      {L"select id from t limit 0,20", L""},  // no " * ": not counted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.page).GetString());
    EXPECT_EQ(MakeCountQuery(c.page), std::wstring(c.count));
  }
}

TEST_F(RecordPageDb, AFilterLiteralLookingLikeSqlCountsAsItFilters) {
  page.m_strFormat = L"select * from t_page where name <> 'a * b limit 9' and id > 5 order by id limit %d,%d";
  Click(666);
  EXPECT_EQ(Label(&page), CString(L"共2页，40条记录"));
  EXPECT_EQ(page.m_list.GetItemText(0, 0), CString(L"6"));
}

TEST_F(RecordPageDb, AnUncountedResultShowsProgressAndEndsOnOnePage) {
  // No limit clause: no count, every row on one page, drawn in order while the job delivers them.
  page.m_strFormat = L"select * from t_page a join (select 1 as k union all select 2 union all select 3 union all "
                     L"select 4) b order by a.id, b.k";
  Click(666);
  ASSERT_EQ(page.m_list.GetItemCount(), 180);
  EXPECT_EQ(page.m_list.GetItemText(0, 0), CString(L"1"));
  EXPECT_EQ(page.m_list.GetItemText(179, 1), CString(L"row 45"));
  EXPECT_EQ(page.Rows(CAttendRecordBaseDlg::kJobFresh).size(), 180u);
  EXPECT_EQ(page.m_nRowsRead, 180);
  const auto* row = reinterpret_cast<const XMysqlRecord*>(page.m_list.GetItemData(179));
  EXPECT_EQ(row, &page.Rows(CAttendRecordBaseDlg::kJobFresh).back());
  ui::testing::PumpFor(50);
  std::vector<std::wstring> expected;
  for (int shown = 20; shown < 180; shown += 20) expected.push_back(L"显示记录中，共" + std::to_wstring(shown) + L"/180...");
  expected.push_back(L"共1页，180条记录");
  EXPECT_EQ(page.m_texts, expected);
}

// A fresh query counts its total after reading its page: progress is shown only for a result known to be the
// only page, and the counts and label are those of the whole query.
TEST_F(RecordPageDb, ProgressOfACountedQueryFollowsItsPageCount) {
  page.m_strFormat = L"select * from t_page a join (select 1 as k union all select 2 union all select 3 union all "
                     L"select 4) b order by a.id, b.k limit %d,%d";
  struct Case {
    int pageSize;
    int pages;
    int rowsShown;
    bool progress;
  };
  for (const Case& c : {Case{200, 1, 180, true}, Case{150, 2, 150, false}}) {
    SCOPED_TRACE(c.pageSize);
    page.m_texts.clear();
    page.m_nPageSize = c.pageSize;
    Click(666);
    ASSERT_EQ(page.m_list.GetItemCount(), c.rowsShown);
    EXPECT_EQ(page.m_nPageCount, c.pages);
    EXPECT_EQ(page.m_nRowCount, 180);
    const std::wstring label = L"共" + std::to_wstring(c.pages) + L"页，180条记录";
    EXPECT_EQ(Label(&page), CString(label.c_str()));
    ui::testing::PumpFor(50);
    std::vector<std::wstring> expected;
    if (c.progress) {
      for (int shown = 20; shown < 180; shown += 20) expected.push_back(L"显示记录中，共" + std::to_wstring(shown) + L"/180...");
      expected.push_back(L"共1页，180条记录");
    }
    EXPECT_EQ(page.m_texts, expected);
  }
}

TEST_F(RecordPageDb, RowsStreamedFromAWorkerAreDrawnInOrder) {
  constexpr int kRows = 5000;
  std::thread worker([this] {
    for (int i = 0; i < kRows; ++i) {
      page.AppendRow({{"id", std::to_string(i)}, {"name", "streamed " + std::to_string(i)}}, 100);
    }
  });
  EXPECT_TRUE(PumpUntil([&] { return page.m_list.GetItemCount() == kRows; }, 60000));
  worker.join();
  ui::testing::PumpFor(20);
  ASSERT_EQ(page.m_list.GetItemCount(), kRows);
  for (const int i : {0, 1999, 2000, kRows - 1}) {
    EXPECT_EQ(page.m_list.GetItemText(i, 1), CString(L"streamed ") + CString(std::to_wstring(i).c_str()));
    const auto* row = reinterpret_cast<const XMysqlRecord*>(page.m_list.GetItemData(i));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetValue(L"id"), std::to_wstring(i));
  }
}

TEST_F(RecordPageDb, AJobPastItsTimeOutIsDroppedAndItsRowsAreNeverRead) {
  // Ends the server's sleeps (the job retries a killed statement) until the page's job is over. It also runs however
  // the test ends, so that the page never waits for its job's sleep when it goes.
  const auto endJob = [this] {
    return PumpUntil([&] {
      const auto sleeping = Db().QueryValue(
          "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE '%sleep(70)%' AND ID <> CONNECTION_ID()");
      if (sleeping) Db().Execute("KILL QUERY " + *sleeping);
      return page.IsExited() != 0;
    }, 20000);
  };
  struct AtEnd {
    std::function<bool()> run;
    ~AtEnd() { run(); }
  } atEnd{endJob};
  page.m_nPageTimeoutSec = 1;
  page.m_strFormat = L"select * from (select sleep(70) as s, 1 as id) x limit %d,%d";
  ui::testing::Click(page.GetDlgItem(666)->GetSafeHwnd());
  ASSERT_TRUE(PumpUntil([&] {
    for (const auto& text : page.m_texts) {
      if (text == L"查询超时") return true;
    }
    return false;
  }, 10000));
  EXPECT_TRUE(page.JobBusy());  // the late job still holds the page
  // Release the server's sleeps until the job has delivered and ended.
  ASSERT_TRUE(endJob());
  ui::testing::PumpFor(100);
  EXPECT_EQ(page.m_list.GetItemCount(), 0);
  EXPECT_TRUE(page.Rows(CAttendRecordBaseDlg::kJobFresh).empty());
  // The page takes a new query once the late job is gone.
  page.m_nPageTimeoutSec = 60;
  page.m_strFormat = L"select * from t_page order by id limit %d,%d";
  Click(666);
  EXPECT_EQ(page.m_list.GetItemCount(), 20);
}

// A page job that waits on a table another client holds locked waits on its own connection: the window
// thread's shared connection answers meanwhile.
TEST_F(RecordPageDb, APageJobWaitingOnALockedTableLeavesTheSharedConnectionFree) {
  telvane::test::HeldTable held(Db(), "t_page");
  ASSERT_TRUE(held.ok());
  ui::testing::Click(page.GetDlgItem(666)->GetSafeHwnd());
  EXPECT_TRUE(PumpUntil([&] {
    return Db().QueryValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE "
                           "'select * from t_page%'") == "1";
  }, 10000));
  std::string answer;
  EXPECT_TRUE(Shared().ExecSqlStr("select 7", answer));
  EXPECT_FALSE(held.Forced()) << "the window thread waited for the page job's statement";
  held.Release();
  ASSERT_TRUE(PumpUntil([&] { return page.Settled(); }, 10000));
  EXPECT_EQ(page.m_list.GetItemCount(), 20);
}

TEST_F(RecordPageDb, FiltersAndFormListsComeFromTheDatabase) {
  EXPECT_EQ(page.GetUserIdFilter(), -1);
  page.SetDlgItemText(804, L"123");
  EXPECT_EQ(page.GetUserIdFilter(), 123);

  CComboBox rooms, departs, devices;
  ASSERT_TRUE(rooms.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 100, 200), &page, 5001));
  ASSERT_TRUE(departs.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 100, 200), &page, 5002));
  ASSERT_TRUE(devices.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 100, 200), &page, 5003));
  EXPECT_EQ(page.FillDeviceCombo(&devices, TRUE), 2);
  ASSERT_EQ(devices.GetCount(), 3);
  EXPECT_EQ(static_cast<int64_t>(devices.GetItemData(0)), -1);
  EXPECT_EQ(devices.GetItemData(2), 9u);
  // The query's device: the "all" entry and no choice filter nothing (0), never by the entry's own data.
  const std::pair<int, int64_t> chosenDevices[] = {{-1, 0}, {0, 0}, {2, 9}};
  for (const auto& [index, device] : chosenDevices) {
    devices.SetCurSel(index);
    EXPECT_EQ(TestPage::DeviceFilter(devices), device) << "entry " << index;
  }
  page.FillRoomCombo(&rooms);
  ASSERT_EQ(rooms.GetCount(), 4);
  EXPECT_EQ(static_cast<int64_t>(rooms.GetItemData(0)), -1);
  EXPECT_EQ(rooms.GetItemData(3), 9u);
  EXPECT_EQ(page.FillDepartCombo(&departs), 3);
  EXPECT_EQ(page.m_mapDepartIds["市场"], 6);
  departs.SetCurSel(2);
  const DWORD_PTR chosen = departs.GetItemData(2);
  Db().Execute("INSERT INTO attend_depart (DeptID, DeptName) VALUES (3,'一部'),(4,'二部')");
  page.FillDepartCombo(&departs);
  EXPECT_EQ(departs.GetCount(), 5);
  EXPECT_EQ(departs.GetItemData(departs.GetCurSel()), chosen);  // the same department wherever it moved
  Db().Execute("DELETE FROM attend_depart WHERE DeptID IN (3, 4, 5, 6)");
  page.FillDepartCombo(&departs);
  EXPECT_EQ(departs.GetCount(), 1);
  EXPECT_EQ(departs.GetCurSel(), 0);  // its position is gone: the last entry
  Db().Execute("INSERT INTO attend_depart (DeptID, DeptName) VALUES (5,'研发'),(6,'市场')");

  page.m_dlgUpdate.SetForm({}, L"<F><RuleID type='selectlist' listvalue='0' value='-20000' cnlist='--选择--'/></F>",
                           L"");
  ASSERT_TRUE(page.m_dlgUpdate.Create(IDD_UPDATE_DLG, &page));
  _FORM_FIELD* rule = page.m_dlgUpdate.FindField("RuleID");
  ASSERT_NE(rule, nullptr);
  auto* list = static_cast<CComboBox*>(rule->ctrls[0]);
  ASSERT_EQ(list->GetCount(), 4);
  CString text;
  list->GetLBText(3, text);
  EXPECT_EQ(text, CString(L"不考勤"));
  EXPECT_EQ(rule->itemValues[0], CString(L"-10000"));
  EXPECT_EQ(rule->itemValues[1], CString(L"1"));
  EXPECT_EQ(rule->itemValues[3], CString(L"-1"));
  EXPECT_EQ(list->GetCurSel(), 0);
  page.m_dlgUpdate.DestroyWindow();
}

TEST_F(RecordPageDb, FormStatementsRunOnTheServer) {
  ASSERT_TRUE(Db().Execute(
      "CREATE TABLE t_person (Age INT, Name VARCHAR(64));"
      "CREATE TABLE t_ruleday (RuleID INT, RuleDate DATE, Info VARCHAR(64));"
      "INSERT INTO t_ruleday VALUES (3,'2024-05-01','old'),(3,'2024-05-02','other');"
      "CREATE TABLE t_called (a VARCHAR(8), b VARCHAR(8), c VARCHAR(8));"
      "CREATE PROCEDURE p_Called(IN a VARCHAR(8), IN b VARCHAR(8), IN c VARCHAR(8)) "
      "INSERT INTO t_called VALUES (a, b, c);"));
  CDataBaseDlg form(&page);
  form.m_bSaved = 1;
  std::string sql;
  CString error;
  int64_t value = 0;

  form.m_mapValues = {{"Age", "3"}, {"Name", "O'Neil"}};
  ASSERT_EQ(form.BuildInsertSql("t_person", sql, error), 2);
  EXPECT_TRUE(Shared().ExecSql(sql, value));
  EXPECT_EQ(Db().QueryValue("SELECT Name FROM t_person WHERE Age=3"), "O'Neil");

  form.m_mapRecord = {{"RuleID", "3"}, {"RuleDate", "2024-05-01"}, {"Info", "old"}};
  form.m_mapValues = {{"RuleID", "3"}, {"RuleDate", "2024-05-01"}, {"Info", "new"}};
  ASSERT_EQ(form.BuildUpdateSql("t_ruleday", sql, {"RuleID", "RuleDate"}, error), 1);
  EXPECT_TRUE(Shared().ExecSql(sql, value));
  EXPECT_EQ(value, 1);
  EXPECT_EQ(Db().QueryValue("SELECT Info FROM t_ruleday WHERE RuleDate='2024-05-02'"), "other");

  form.m_mapValues = {{"a", "x"}, {"c", "z"}};
  ASSERT_EQ(form.BuildCallSql("p_Called", "a,b,c", sql, error), 3);
  EXPECT_TRUE(Shared().ExecSql(sql, value));
  EXPECT_EQ(Db().QueryValue("SELECT CONCAT(a, IFNULL(b, '-'), c) FROM t_called"), "x-z");

  form.m_mapValues = {{"Info", "everything"}};
  EXPECT_EQ(form.BuildUpdateSql("t_ruleday", sql, {"RuleID", "RuleDate"}, error), -1);
  EXPECT_TRUE(sql.empty());
  EXPECT_EQ(Db().QueryValue("SELECT COUNT(*) FROM t_ruleday WHERE Info='everything'"), "0");
}

// Check boxes without the server: a check given to one of several selected rows goes to all of them.
class RecordPageChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(page.Create(IDD_FT_RECORD_PAGE, nullptr));
    for (int i = 0; i < 4; ++i) page.m_list.InsertItem(i, CString(std::to_wstring(i).c_str()));
  }
  void TearDown() override { page.DestroyWindow(); }
  TestPage page;
};

TEST_F(RecordPageChecks, ACheckOfASelectedRowGoesToEverySelectedRow) {
  for (int i = 0; i < 3; ++i) page.m_list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
  page.m_list.SetCheck(1, TRUE);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(page.m_list.GetCheck(i)) << i;
  EXPECT_FALSE(page.m_list.GetCheck(3));
  page.m_list.SetCheck(0, FALSE);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(page.m_list.GetCheck(i)) << i;
  page.m_list.SetCheck(3, TRUE);  // not selected: only itself
  EXPECT_FALSE(page.m_list.GetCheck(2));
  page.OnConfirm();
  ASSERT_EQ(page.m_vecChecked.size(), 1u);
  EXPECT_EQ(page.m_vecChecked[0], "3");
}

// A row's picture is read under this workstation's picture store; a double click on a row whose picture is not
// here says where it lives, and on one whose picture is here says nothing.
TEST_F(RecordPageChecks, ADoubleClickOnARowWhosePictureIsNotHereSaysWhereItLives) {
  const std::filesystem::path store =
      std::filesystem::temp_directory_path() / ("record_page_store_" + std::to_string(::getpid()));
  std::filesystem::create_directories(store / "gate");
  std::ofstream(store / "gate" / "here.jpg") << "jpeg";
  SetPictureStore(CString(store.string().c_str()));
  page.m_nPictureWidth = 40;
  page.m_strPictureColumn = L"ImagePath";
  struct Case {
    const wchar_t* stored;
    std::wstring said;  // empty: no message
  } cases[] = {
      {L"gate\\here.jpg", L""},
      {L"gate\\gone.jpg",
       L"本工作站读不到这张图片，它在站点图片库中的位置：gate\\gone.jpg；本工作站的图片库：" + store.wstring()},
      {L"D:\\OtherStation\\RecvFile\\gate\\a.jpg",
       L"本工作站读不到这张图片，它保存在接收它的工作站上：D:\\OtherStation\\RecvFile\\gate\\a.jpg"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.stored).GetString());
    XMysqlRecord row;
    row.AddField(L"ImagePath", c.stored);
    page.m_list.SetItemData(0, reinterpret_cast<DWORD_PTR>(&row));
    std::wstring said;
    if (!c.said.empty()) ui::testing::AnswerNextMessageBox(IDOK, &said);
    NMITEMACTIVATE activate{};
    activate.iItem = 0;
    LRESULT result = 1;
    page.DoubleClick(&activate, &result);
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(page.UnreachablePictureText(c.stored).IsEmpty(), c.said.empty());
    page.m_list.SetItemData(0, 0);
  }
  SetPictureStore(CString());
  std::filesystem::remove_all(store);
}

TEST_F(RecordPageChecks, PageSizeFollowsTheListHeight) {
  page.m_list.MoveWindow(0, 0, 300, 200);
  EXPECT_EQ(page.CalcPageSize(), 10);  // (200 - 30) / 26 = 6, raised to 10
  page.m_list.MoveWindow(0, 0, 300, 800);
  EXPECT_GE(page.CalcPageSize(), 28);
  EXPECT_EQ(page.m_nPageSize, page.CalcPageSize());
}

}  // namespace
