// The recording plans page against the test server: the grid's byte positions (Monday 08 is byte 8, Sunday 23
// byte 173, byte 24 of a row untouched), a never-marked plan whose first click marks the hour, the eight-run
// rule, left and right drags; plans added, modified and deleted with their camera assignments and the
// recording thread woken; a statement refused mid-save leaving the database as it was with the message; the
// combo's selection after a reload; modify without a stored plan; and the gallery picture.
#include "client/devices/pages/DeviceRecordDlg.h"

#include <cstring>
#include <set>
#include <string>

#include "client/devices/RecordPlanModel.h"
#include "tests/client/devices/DevicePagesFixture.h"

namespace {

using devtest::DevicePagesTest;

// Each test starts with a newly created page over three cameras that belong to no plan. They are
// inserted with ids 1, 2 and 3 as Gate, Lobby and Hall, and the later SQL checks name the cameras
// by these ids.
class RecordPlansDbTest : public DevicePagesTest {
 protected:
  void SetUp() override {
    DevicePagesTest::SetUp();
    // A return inside the base SetUp leaves only that function, so a skip or fatal failure has to
    // be checked here before the SQL runs. m_page then stays null, which TearDown allows for.
    if (IsSkipped() || HasFatalFailure()) return;
    Exec("INSERT INTO sys_device(id,proj_id,organ_id,name,ip,ptzport,device_type) VALUES"
         "(1,1,1,'Gate','10.0.0.1',8000,1),(2,1,1,'Lobby','10.0.0.2',8000,1),(3,1,1,'Hall','10.0.0.3',8000,1)");
    // The cameras went in by plain SQL, so the cache is reloaded first; the device tree is
    // refreshed and the page created after it.
    ASSERT_TRUE(m_cache->reloadAll());
    m_devices->CDeviceRegistry::RefreshDeviceTree(nullptr);
    m_page = std::make_unique<CDeviceRecordDlg>(m_host.get(), L"zh-cn");
    ASSERT_TRUE(m_page->Create(IDD_DEVICERECORD_DLG, m_host.get()));
    m_page->MoveWindow(0, 0, 1250, 760);
    m_page->ShowWindow(SW_SHOW);
    ui::testing::PumpFor(10);
  }
  void TearDown() override {
    // m_page is null when SetUp stopped early. Otherwise the window is destroyed before its
    // object, and both go before the base fixture is torn down.
    if (m_page != nullptr && m_page->GetSafeHwnd() != nullptr) m_page->DestroyWindow();
    m_page.reset();
    DevicePagesTest::TearDown();
  }

  // Column 0 holds no hour, so hour h lies in column h + 1: hour 8 is column 9. The row is the
  // day, counted from Monday as 0.
  CPoint Cell(int day, int hour) {
    CRect cell;
    m_page->m_grid.GetSubItemRect(day, hour + 1, LVIR_BOUNDS, cell);
    return cell.CenterPoint();
  }
  void ClickCell(int day, int hour) {
    ui::testing::Click(m_page->m_grid.GetSafeHwnd(), Cell(day, hour));
    ui::testing::PumpFor(5);
  }
  // Presses at one point, moves once to the other and releases there, with the same button
  // throughout. The tests expect a left drag to mark cells and a right drag to clear them.
  void Drag(CPoint from, CPoint to, bool right) {
    const HWND grid = m_page->m_grid.GetSafeHwnd();
    ui::testing::MouseDown(grid, from, right);
    ui::testing::MouseMove(grid, to);
    ui::testing::MouseUp(grid, to, right);
    ui::testing::PumpFor(10);
  }
  // Reads the page's table in memory, not the database. A day takes 25 bytes, so Sunday 23 is 6 *
  // 25 + 23 = 173.
  unsigned char Byte(int day, int hour) { return m_page->m_timeTable[ScheduleByte(day, hour)]; }
  // Walks the top-level items only and checks those with exactly this text. A text that is not in
  // the tree ticks nothing and reports nothing, so a misspelt name shows up only in a later
  // expectation.
  static void Tick(CTreeCtrl& tree, const wchar_t* text) {
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item)) {
      if (tree.GetItemText(item) == text) tree.SetCheck(item, TRUE);
    }
  }
  // The texts keep the order of the tree, so comparing them with a vector checks the order of the
  // cameras as well as their presence.
  static std::vector<std::wstring> TreeTexts(CTreeCtrl& tree) {
    std::vector<std::wstring> texts;
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item)) {
      texts.emplace_back(tree.GetItemText(item).GetString());
    }
    return texts;
  }
  // Adds through the page's own button, so the plan takes the grid, check boxes and cameras as
  // they stand at that moment. Callers query the database straight afterwards and rely on the save
  // being finished when the click returns.
  void AddPlan(const wchar_t* name) {
    m_page->m_cmbPlan.SetWindowText(name);
    ui::testing::Click(m_page->GetDlgItem(IDC_BTN_ADDRECPRO)->GetSafeHwnd());
  }
  // The stored schedule of the plan of that name.
  std::string StoredSchedule(const std::string& name) {
    _RECORD_PROJECT plan;
    plan.ProjTime = CString(Value("SELECT ProjTime FROM sys_record_project WHERE ProjName='" + name + "'").c_str());
    DecodeRecordSchedule(plan.ProjTime, plan.schedule);
    // The length is given explicitly because byte 24 is zero: a string built from the pointer
    // alone would end after Monday.
    return std::string(reinterpret_cast<const char*>(plan.schedule), RECORD_SCHEDULE_BYTES);
  }

  std::unique_ptr<CDeviceRecordDlg> m_page;
};

TEST_F(RecordPlansDbTest, FolderEditsTakeNoMoreThanTheirColumnsHold) {
  ExpectEditsLimitedToColumns(*m_page, {{IDC_EDIT_DIR1, "sys_record_project.Dir1"},
                                        {IDC_EDIT_DIR2, "sys_record_project.Dir2"},
                                        {IDC_EDIT_DIR3, "sys_record_project.Dir3"}});
  // The plan's name is typed into the combo box's edit: a full name takes no further character.
  const int width = ColumnChars("sys_record_project.ProjName");
  // The full name is set by the program and only the extra character is typed, because a Win32
  // text limit holds back typing but not text that is set.
  m_page->m_cmbPlan.SetWindowText(std::wstring(width, L'p').c_str());
  ui::testing::Type(m_page->m_cmbPlan.GetSafeHwnd(), L"q");
  CString name;
  m_page->m_cmbPlan.GetWindowText(name);
  EXPECT_EQ(name, CString(std::wstring(width, L'p').c_str()));
}

TEST_F(RecordPlansDbTest, GridCellsAreTheTablesBytes) {
  EXPECT_EQ(Byte(0, 8), '0') << "a new page shows unmarked hours as '0'";
  EXPECT_EQ(m_page->m_timeTable[24], 0) << "byte 24 of a row is left alone";
  ClickCell(0, 8);
  EXPECT_EQ(Byte(0, 8), '1') << "the first click marks the hour";
  EXPECT_EQ(m_page->m_timeTable[8], '1');
  // Sunday 23 is clicked twice, to mark it and clear it again. Byte 174 = 6 * 25 + 24 is the spare
  // last byte of Sunday's row and has to stay zero.
  ClickCell(6, 23);
  EXPECT_EQ(m_page->m_timeTable[173], '1');
  ClickCell(6, 23);
  EXPECT_EQ(m_page->m_timeTable[173], '0');
  EXPECT_EQ(m_page->m_timeTable[174], 0);

  AddPlan(L"Week");
  const std::string stored = StoredSchedule("Week");
  EXPECT_EQ(stored[8], '1');
  EXPECT_EQ(stored[173], '0');
  EXPECT_EQ(stored[9], '0') << "an unmarked hour is stored as '0', never as a zero byte";
  EXPECT_EQ(stored[24], '\0');
}

TEST_F(RecordPlansDbTest, EightRunsRefuseClicksButDragsStillMark) {
  // Hours 0, 2, 4 and so on up to 14 are marked with a gap after each, which makes eight separate
  // runs.
  for (int hour = 0; hour < 16; hour += 2) ClickCell(1, hour);  // eight runs on Tuesday
  ClickCell(1, 20);
  EXPECT_EQ(Byte(1, 20), '0') << "a ninth run is refused";
  // Hour 1 would join the runs at 0 and 2 and leave seven, yet it is refused: what counts is the
  // number of runs before the click, not after it.
  ClickCell(1, 1);
  EXPECT_EQ(Byte(1, 1), '0') << "even next to a run";
  ClickCell(1, 0);
  EXPECT_EQ(Byte(1, 0), '0') << "a marked cell still clears";

  // Clearing hour 0 left seven runs on Tuesday. The drag marks a rectangle, hours 18 to 21 on both
  // days, and not the time span from Tuesday 18 to Wednesday 21; Wednesday 17 staying '0' shows
  // it.
  Drag(Cell(1, 18), Cell(2, 21), false);
  for (int day : {1, 2}) {
    for (int hour = 18; hour <= 21; ++hour) EXPECT_EQ(Byte(day, hour), '1') << day << " " << hour;
  }
  EXPECT_EQ(Byte(2, 17), '0');
  Drag(Cell(1, 19), Cell(2, 20), true);
  // Hours 17 to 22 of Wednesday: 18 and 21 keep their marks, while 19 and 20 were cleared by the
  // right drag.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m_page->m_timeTable) + ScheduleByte(2, 17), 6), "010010");
  Drag(Cell(2, 10), Cell(1, 5), false);
  EXPECT_EQ(Byte(1, 5), '0') << "a release before the press cell changes nothing";
}

TEST_F(RecordPlansDbTest, PlansAreAddedModifiedAndDeletedWithTheirCameras) {
  EXPECT_EQ(TreeTexts(m_page->m_treeFree), (std::vector<std::wstring>{L"Gate", L"Lobby", L"Hall"}));
  Tick(m_page->m_treeFree, L"Gate");
  ui::testing::Click(m_page->GetDlgItem(IDC_BTN_ADDTOGROUP)->GetSafeHwnd());
  EXPECT_EQ(TreeTexts(m_page->m_treePlan), (std::vector<std::wstring>{L"Gate"}));
  m_page->CheckDlgButton(IDC_CHK_ENABLE, BST_CHECKED);
  AddPlan(L"Doors");
  const std::string doors = Value("SELECT ProjID FROM sys_record_project WHERE ProjName='Doors'");
  // Five columns give the five characters before the bar, so each has one digit: type 2, length 1,
  // stream 0, audio 0, enabled 1. The last one comes from the box checked above.
  EXPECT_EQ(Value("SELECT CONCAT(ProjType,FileLen,StreamType,AudioOn,IsEnabled,'|',Dir1) FROM sys_record_project"),
            "21001|d:\\");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(id) FROM sys_device WHERE RecProjId=" + doors), "1");
  EXPECT_EQ(TreeTexts(m_page->m_treeFree), (std::vector<std::wstring>{L"Lobby", L"Hall"}));

  // One save has to carry three changes: Hall enters the plan, Gate leaves it and the name
  // changes.
  Tick(m_page->m_treeFree, L"Hall");
  ui::testing::Click(m_page->GetDlgItem(IDC_BTN_ADDTOGROUP)->GetSafeHwnd());
  Tick(m_page->m_treePlan, L"Gate");
  ui::testing::Click(m_page->GetDlgItem(IDC_BTN_PLANDELFROMGROUP)->GetSafeHwnd());
  m_page->m_cmbPlan.SetWindowText(L"Doors2");
  ui::testing::Click(m_page->GetDlgItem(IDC_BTN_SAVE)->GetSafeHwnd());
  // The same ProjID with the new name shows that the row was updated in place, not deleted and
  // inserted again.
  EXPECT_EQ(Value("SELECT CONCAT(ProjID,'|',ProjName) FROM sys_record_project"), doors + "|Doors2");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(id) FROM sys_device WHERE RecProjId=" + doors), "3");
  _RECORD_PLAN_SET snapshot;
  EXPECT_EQ(m_cache->getChangedRecordAssignments(snapshot), 1) << "the recording thread sees the change";
  EXPECT_EQ(snapshot.devicePlans.count(3), 1u);

  ui::testing::Click(m_page->GetDlgItem(IDC_BTN_DELRECPRO)->GetSafeHwnd());
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_record_project"), "0");
  // Deleting a plan has to set its cameras back to plan 0; otherwise they would point at a row
  // that is gone.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device WHERE RecProjId<>0"), "0");
  EXPECT_EQ(TreeTexts(m_page->m_treeFree).size(), 3u);
}

TEST_F(RecordPlansDbTest, ARefusedStatementLeavesTheDatabaseAsItWas) {
  Tick(m_page->m_treeFree, L"Lobby");
  ui::testing::Click(m_page->GetDlgItem(IDC_BTN_ADDTOGROUP)->GetSafeHwnd());
  // Only updates of sys_device are refused, so the plan's own row can still be written. The camera
  // put in the plan above gives the save an assignment to write, and that is the statement that
  // fails.
  RefuseOn("sys_device", "BEFORE UPDATE");
  m_page->m_cmbPlan.SetWindowText(L"Broken");
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BTN_ADDRECPRO), L"保存录像策略失败,数据库未改变");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_record_project"), "0") << "the plan row is rolled back";
  EXPECT_EQ(TreeTexts(m_page->m_treeFree), (std::vector<std::wstring>{L"Gate", L"Lobby", L"Hall"}))
      << "the page reloaded: the camera is back in its tree";
}

TEST_F(RecordPlansDbTest, SelectionAfterAReloadAndModifyWithoutAPlan) {
  m_page->m_cmbPlan.SetWindowText(L"Nothing");
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BTN_SAVE), L"请先选择一个已保存的录像策略");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_record_project"), "0");

  for (const wchar_t* name : {L"A", L"B", L"C"}) AddPlan(name);
  ASSERT_EQ(m_page->m_cmbPlan.GetCount(), 3);
  EXPECT_EQ(m_page->m_cmbPlan.GetCurSel(), 0) << "index 0 stays on the first plan";
  m_page->m_cmbPlan.SetCurSel(2);
  // SetCurSel sends no selection notice in Win32, so the handler is called by hand to make the
  // page load the third plan before it is deleted.
  m_page->OnPlanSelChange();
  ui::testing::Click(m_page->GetDlgItem(IDC_BTN_DELRECPRO)->GetSafeHwnd());
  ASSERT_EQ(m_page->m_cmbPlan.GetCount(), 2);
  EXPECT_EQ(m_page->m_cmbPlan.GetCurSel(), 0) << "the last plan deleted: the first is selected";
  m_page->m_cmbPlan.SetCurSel(1);
  AddPlan(L"D");
  EXPECT_EQ(m_page->m_cmbPlan.GetCurSel(), 1) << "a remembered index from 1 up is kept";
}

// The built-in plans were named in the language of the start that made them: they show in the page's language once
// it changes (as the login changes it), while a plan the operator named keeps its name.
TEST_F(RecordPlansDbTest, BuiltInPlansShowInThePagesLanguage) {
  AddPlan(L"全天录像");
  AddPlan(L"Night");
  // The plan is given id 18 by SQL to stand for a built-in one, and the page has to reload to
  // learn of the new id.
  ASSERT_TRUE(Db().Execute("UPDATE sys_record_project SET ProjID=18 WHERE ProjName='全天录像'"));
  m_page->ReloadPlans();
  // Collected as a set, so the order of the combo does not matter; a name listed twice would go
  // unnoticed.
  const auto names = [&] {
    std::set<std::wstring> shown;
    for (int i = 0; i < m_page->m_cmbPlan.GetCount(); ++i) {
      CString text;
      m_page->m_cmbPlan.GetLBText(i, text);
      shown.insert(text.GetString());
    }
    return shown;
  };
  EXPECT_EQ(names(), (std::set<std::wstring>{L"全天录像", L"Night"}));
  m_page->SetLanguage(L"en-us");
  EXPECT_EQ(names(), (std::set<std::wstring>{L"Full-day recording", L"Night"}));
  m_page->SetLanguage(L"ru-ru");
  EXPECT_EQ(names(), (std::set<std::wstring>{L"Круглосуточная запись", L"Night"}));
}

TEST_F(RecordPlansDbTest, Gallery) {
  // Ten neighbouring hours form a single run, so these clicks stay clear of the limit of eight.
  // The drag then gives Tuesday to Friday the same hours.
  for (int hour = 8; hour < 18; ++hour) ClickCell(0, hour);
  Drag(Cell(1, 8), Cell(4, 17), false);
  Tick(m_page->m_treeFree, L"Gate");
  ui::testing::Click(m_page->GetDlgItem(IDC_BTN_ADDTOGROUP)->GetSafeHwnd());
  AddPlan(L"工作日");
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    m_page->SetLanguage(lang);
    SaveGallery(*m_page, "record_plans", lang);
  }
}

}  // namespace
