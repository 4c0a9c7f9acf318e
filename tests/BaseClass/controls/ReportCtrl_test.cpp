// The report list: the typed comparison of its sort, sorting by header clicks with row states and colours
// moving with their rows, the check-box notice to the parent, the swallowed space bar, red marking and the
// colour records across column inserts, and in-place editing of the cells made editable.
#include "BaseClass/controls/ReportCtrl.h"

#include "tests/BaseClass/controls/ControlsHost.h"

namespace {

using controlstest::HostWnd;

// Needs no window, because the comparison is a static function of two texts. Each pair checks one
// kind of text or the border between two kinds: hexadecimal, percentages, signed numbers, dates,
// plain text and empty.
TEST(ReportCompare, TypedComparisonTable) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    // Negative when a sorts before b, 0 when neither comes first, positive when a sorts after b.
    int sign;  // of CompareTexts(a, b)
  };
  // The expected sign of the Chinese pair is computed from the first code units, so it follows
  // their numeric order and no locale. In the last pair the first text starts with the surrogate
  // 0xD83D, which is below 0xFF21, although its code point 0x1F600 is above it. Comparing whole
  // code points would turn that sign round.
  const Case cases[] = {
      {L"9", L"A", -1},       // hexadecimal 9 < 10
      {L"A", L"10", -1},      // hexadecimal 10 < 16
      {L"1.5%", L"12%", -1},  // numbers with a percent sign
      {L"12%", L"1.5%", 1},
      {L"-1", L"5", -1},  // a signed text is the number -1, not 0xFFFFFFFF
      {L"", L"0", -1},    // empty sorts first
      {L"", L"", 0},
      {L"2024-01-02", L"2023-12-31 10:00", 1},  // dates
      {L"2024/02/29", L"2024-02-29 00:00:01", -1},
      {L"12%x", L"12%y", -1},  // after the percent sign: text
      {L"abc", L"abd", -1},
      {L"ab", L"abc", -1},  // the text that ends first
      {L"张三", L"李四", L"张"[0] < L"李"[0] ? -1 : 1},
      {L"\U0001F600", L"\uFF21", -1},  // a surrogate pair sorts before U+E000 and above, as UTF-16 units do
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << CStringA(CString(c.a)).GetString() << " vs "
                                    << CStringA(CString(c.b)).GetString());
    const int result = CReportCtrl::CompareTexts(c.a, c.b);
    // Only the sign of the result counts, not its size: 7 gives 1 - 0 = 1, and -3 gives 0 - 1 =
    // -1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

// A list with check boxes and two columns inside a recording host. Tests fill it with AddRows and
// then find rows by their text, because a row's index changes when the list is sorted.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.CreateHost(400, 300));
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 400, 300), &host, 1001));
    // SetExtendedStyle replaces the whole set, so the styles the list already has are read first
    // and kept.
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
    list.InsertColumn(0, L"名称", LVCFMT_CENTER, 120);
    list.InsertColumn(1, L"值", LVCFMT_CENTER, 120);
  }

  // Appends one row per value. Column 0 gets "row " and the same value, so a test can see that
  // both cells of a row moved together: the value 10 belongs beside "row 10".
  void AddRows(std::initializer_list<const wchar_t*> values) {
    for (const wchar_t* value : values) {
      const int row = list.InsertItem(list.GetItemCount(), L"");
      list.SetItemText(row, 0, (CString(L"row ") + value).GetString());
      list.SetItemText(row, 1, value);
    }
    ui::testing::PumpFor(10);
  }

  std::vector<CString> Column(int column) {
    std::vector<CString> out;
    for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(list.GetItemText(i, column));
    return out;
  }

  // Finds the first row whose column 1 holds the value, or -1 when there is none. It depends on
  // the values being in column 1, so it stops working once a column is inserted before them.
  int RowOf(const wchar_t* value) {
    for (int i = 0; i < list.GetItemCount(); ++i)
      if (list.GetItemText(i, 1) == value) return i;
    return -1;
  }

  // The section's rectangle is in the header's own coordinates, so the click goes to the header
  // window and not to the list.
  void ClickHeader(int column) {
    CRect section;
    list.GetHeaderCtrl()->GetItemRect(column, &section);
    ui::testing::Click(list.GetHeaderCtrl()->m_hWnd, section.CenterPoint());
  }

  HostWnd host;
  // Declared after the host so that it is destroyed first, before the host's destructor destroys
  // the parent window.
  CReportCtrl list;
};

// The three values compare as hexadecimal numbers: 9 is 9, A is 10 and 10 is 16. Ascending order
// is therefore 9, A, 10, where a plain text order would put 10 first.
TEST_F(ReportTest, HeaderClicksSortAscendingThenDescendingAndSetTextRestartsAscending) {
  AddRows({L"10", L"9", L"A"});
  ASSERT_EQ(list.SetSortable(), 1);
  ClickHeader(1);
  EXPECT_EQ(Column(1), (std::vector<CString>{L"9", L"A", L"10"}));
  EXPECT_EQ(Column(0), (std::vector<CString>{L"row 9", L"row A", L"row 10"})) << "whole rows move";
  ClickHeader(1);
  EXPECT_EQ(Column(1), (std::vector<CString>{L"10", L"A", L"9"}));
  // After the descending sort row 0 is the one with 10, so this writes the text the cell already
  // has and the rows keep their contents.
  list.SetItemText(0, 0, L"row 10");
  ClickHeader(1);
  EXPECT_EQ(Column(1), (std::vector<CString>{L"9", L"A", L"10"})) << "a set text makes the next click ascending";

  // Each sort by a click sends one notice, with the column in wParam and the direction in lParam:
  // 1 for ascending, 0 for descending.
  const auto sorted = host.Of(WM_REPORT_SORTED);
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].wParam, 1u);
  EXPECT_EQ(sorted[0].lParam, 1);
  EXPECT_EQ(sorted[1].lParam, 0);
  EXPECT_EQ(sorted[2].lParam, 1);
}

TEST_F(ReportTest, WithoutSortableAHeaderClickSortsNothing) {
  AddRows({L"10", L"9"});
  ClickHeader(1);
  EXPECT_EQ(Column(1), (std::vector<CString>{L"10", L"9"}));
  EXPECT_TRUE(host.Of(WM_REPORT_SORTED).empty());
}

// Sorting moves -1 from row 1 to 0, 1.5% from 3 to 1, 5 from 0 to 2 and 12% from 2 to 3. The check
// set on 5 must then be found at row 2, the selection and focus of 12% at row 3, and the red of -1
// at row 0.
TEST_F(ReportTest, StatesAndColoursFollowTheirRows) {
  AddRows({L"5", L"-1", L"12%", L"1.5%"});
  list.SetCheck(RowOf(L"5"));
  list.SetItemState(RowOf(L"12%"), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.ApplyRowColors(RowOf(L"-1"));
  ASSERT_TRUE(list.SortItems(1, TRUE));
  EXPECT_EQ(Column(1), (std::vector<CString>{L"-1", L"1.5%", L"5", L"12%"}));
  EXPECT_TRUE(list.GetCheck(2));
  EXPECT_FALSE(list.GetCheck(0) || list.GetCheck(1) || list.GetCheck(3));
  EXPECT_EQ(list.GetItemState(3, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
  // The search starts at the top, so getting 3 also shows that no earlier row is selected.
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 3);
  EXPECT_EQ(list.GetRowColors(0)->back, (std::vector<COLORREF>{RGB(255, 0, 0), RGB(255, 0, 0)}));
  EXPECT_EQ(list.GetRowColors(1)->back[0], GetSysColor(COLOR_WINDOW));

  const QImage picture = controlstest::Picture(host.m_hWnd);
  CRect cell;
  list.GetSubItemRect(0, 1, LVIR_BOUNDS, cell);
  // The list lies at the host's origin, so list coordinates are also picture coordinates. The
  // point near the cell's corner keeps clear of the grid line and the centred text.
  EXPECT_EQ(controlstest::PixelOf(picture, cell.left + 4, cell.top + 2), RGB(255, 0, 0)) << "the red row is drawn red";
  list.GetSubItemRect(1, 1, LVIR_BOUNDS, cell);
  EXPECT_EQ(controlstest::PixelOf(picture, cell.left + 4, cell.top + 2), GetSysColor(COLOR_WINDOW));
}

TEST_F(ReportTest, ApplyRowColorsOutsideTheRowsMarksEveryRow) {
  AddRows({L"1", L"2", L"3"});
  list.ApplyRowColors(-1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.GetRowColors(i)->back[1], RGB(255, 0, 0)) << i;
}

TEST_F(ReportTest, ACheckBoxClickSelectsThatRowAloneAndTellsTheParent) {
  AddRows({L"1", L"2", L"3"});
  // Two other rows are selected first, so the count of 1 below shows that the click cleared them.
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  CRect row;
  list.GetItemRect(2, &row, LVIR_BOUNDS);
  ui::testing::Click(list.m_hWnd, CPoint(row.left + 8, row.CenterPoint().y));
  EXPECT_TRUE(list.GetCheck(2));
  EXPECT_EQ(list.GetSelectedCount(), 1u);
  EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
  const auto changed = host.Of(WM_REPORT_CHECK_CHANGED);
  // One click gives exactly one notice: the row in wParam and the mouse message that changed the
  // box in lParam.
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].wParam, 2u);
  EXPECT_EQ(changed[0].lParam, WM_LBUTTONDOWN);

  // A click on the text changes no check box and tells nothing.
  ui::testing::Click(list.m_hWnd, CPoint(row.left + 60, row.CenterPoint().y));
  EXPECT_EQ(host.Of(WM_REPORT_CHECK_CHANGED).size(), 1u);

  // The space bar on the focused row leaves its check box alone.
  ui::testing::KeyPress(list.m_hWnd, VK_SPACE, L" ");
  ui::testing::PumpFor(10);
  // A standard list view toggles the focused row's box on the space bar, so a key that got through
  // would clear the check set by the click above.
  EXPECT_TRUE(list.GetCheck(2));
}

TEST_F(ReportTest, ColumnInsertsShiftColoursAndDeleteAllCountsTheRows) {
  AddRows({L"1", L"2"});
  list.ApplyRowColors(0);
  // The colour record has one entry per column. The new column gets the window colour in front,
  // and the two red entries move one place right.
  EXPECT_EQ(list.InsertColumn(0, L"新", LVCFMT_LEFT, 50), 0);
  EXPECT_EQ(list.GetRowColors(0)->back,
            (std::vector<COLORREF>{GetSysColor(COLOR_WINDOW), RGB(255, 0, 0), RGB(255, 0, 0)}));
  EXPECT_EQ(list.DeleteAllItems(), 2);
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(list.DeleteAllItems(), 0);
}

// One row removed: the rows after it move up with their own data word, colours and editable cells.
TEST_F(ReportTest, DeletingARowKeepsTheOtherRowsStates) {
  AddRows({L"1", L"2", L"3"});
  // The data words 10, 11 and 12 differ, so finding 12 at row 1 after the deletion proves that the
  // word moved with its row.
  for (int row = 0; row < 3; ++row) list.SetRowData(row, 10 + row);
  list.ApplyRowColors(2);
  list.SetEditable(2, 1);
  // Index 3 is one past the last row: the call fails and removes nothing.
  EXPECT_FALSE(list.DeleteItem(3));
  ASSERT_TRUE(list.DeleteItem(1));
  EXPECT_EQ(Column(1), (std::vector<CString>{L"1", L"3"}));
  EXPECT_EQ(list.GetRowData(0), 10u);
  EXPECT_EQ(list.GetRowData(1), 12u);
  EXPECT_EQ(list.GetRowColors(1)->back.back(), RGB(255, 0, 0));
  EXPECT_NE(list.GetRowColors(0)->back.back(), RGB(255, 0, 0));
  EXPECT_TRUE(list.IsEditable(1, 1));
  EXPECT_EQ(list.DeleteAllItems(), 2);
}

// With no header to click or rename, all three calls refuse. SortItems does not otherwise depend
// on SetSortable, as the test of states and colours sorts without it.
TEST_F(ReportTest, SortableNeedsAColumnHeader) {
  list.ModifyStyle(0, LVS_NOCOLUMNHEADER);
  EXPECT_EQ(list.SetSortable(), 0);
  EXPECT_EQ(list.SetHeaderText(0, L"x"), 0);
  EXPECT_FALSE(list.SortItems(0, TRUE));
}

TEST_F(ReportTest, AClickOnAnEditableCellOfTheSelectedRowEditsIt) {
  AddRows({L"1", L"2"});
  list.SetEditable(0, 1);
  CRect cell;
  list.GetSubItemRect(0, 1, LVIR_BOUNDS, cell);
  const CPoint inCell = cell.CenterPoint();
  // Returns as soon as an edit opens, or false after 900 ms. The limit has to outlast the
  // double-click time. Waiting after the first click also keeps it and the second from counting as
  // a double click.
  auto waitForEdit = [&] { return ui::testing::PumpUntil([&] { return list.IsEditing(); }, 900); };

  // The first click selects the row; only a click on the selected row edits, after the double-click time.
  ui::testing::Click(list.m_hWnd, inCell);
  EXPECT_FALSE(waitForEdit());
  ui::testing::Click(list.m_hWnd, inCell);
  ASSERT_TRUE(waitForEdit());
  CEdit& edit = list.GetCellEdit();
  CRect placed;
  edit.GetWindowRect(&placed);
  list.ScreenToClient(&placed);
  EXPECT_EQ(placed, cell) << "the edit covers the cell";
  EXPECT_EQ(CWnd::GetFocus(), &edit);
  // Emptied first, so that the typed characters replace the old "1" and do not join it.
  edit.SetWindowText(L"");
  ui::testing::Type(edit.m_hWnd, L"AB:CD");
  ui::testing::KeyPress(edit.m_hWnd, VK_RETURN);
  EXPECT_FALSE(list.IsEditing());
  EXPECT_FALSE(edit.IsWindowVisible());
  EXPECT_EQ(list.GetItemText(0, 1), L"AB:CD");

  // Escape drops the typed text.
  ASSERT_TRUE(list.BeginEdit(0, 1));
  ui::testing::Type(list.GetCellEdit().m_hWnd, L"xyz");
  ui::testing::KeyPress(list.GetCellEdit().m_hWnd, VK_ESCAPE);
  EXPECT_FALSE(list.IsEditing());
  EXPECT_EQ(list.GetItemText(0, 1), L"AB:CD");

  // Leaving the edit stores the text; so does a page's cell write, before it writes its own text.
  ASSERT_TRUE(list.BeginEdit(0, 1));
  list.GetCellEdit().SetWindowText(L"left");
  list.SetFocus();
  EXPECT_FALSE(list.IsEditing());
  EXPECT_EQ(list.GetItemText(0, 1), L"left");
  ASSERT_TRUE(list.BeginEdit(0, 1));
  list.GetCellEdit().SetWindowText(L"typed");
  // The write goes to another cell, yet it ends the open edit and stores "typed" in row 0.
  list.SetItemText(1, 0, L"other");
  EXPECT_EQ(list.GetItemText(0, 1), L"typed");
  EXPECT_EQ(list.EndEdit(TRUE), 0) << "nothing is being edited any more";

  // A double click stays a double click: no edit opens.
  ui::testing::DoubleClick(list.m_hWnd, inCell);
  // Row 0 is still selected, so the first of the two clicks alone would open an edit; the second
  // has to cancel that.
  EXPECT_FALSE(waitForEdit());
}

TEST_F(ReportTest, OnlyEditableCellsOpenAnEditAndEndEditTellsWhetherTheCellChanged) {
  AddRows({L"1"});
  list.SetEditable(0, 1);
  EXPECT_FALSE(list.BeginEdit(0, 0));
  EXPECT_FALSE(list.BeginEdit(1, 1)) << "no such row";
  ASSERT_TRUE(list.BeginEdit(0, 1));
  EXPECT_EQ(list.EndEdit(TRUE), 0) << "unchanged text";
  ASSERT_TRUE(list.BeginEdit(0, 1));
  list.GetCellEdit().SetWindowText(L"2");
  EXPECT_EQ(list.EndEdit(TRUE), 1);
  EXPECT_EQ(list.GetItemText(0, 1), L"2");
  // The new row takes the same index 0, so an editable mark kept by index would show up here.
  list.DeleteAllItems();
  AddRows({L"1"});
  EXPECT_FALSE(list.IsEditable(0, 1)) << "a new list starts without editable cells";
}

TEST_F(ReportTest, EditableCellsMoveWithTheirRowsWhenSortedAndWhenAColumnIsInserted) {
  AddRows({L"1", L"2", L"3"});
  list.SetEditable(RowOf(L"1"), 1);
  list.SetEditable(RowOf(L"3"), 0);
  ASSERT_EQ(list.SetSortable(), 1);
  ASSERT_TRUE(list.SortItems(1, FALSE));  // 3, 2, 1
  ASSERT_EQ(Column(1), (std::vector<CString>{L"3", L"2", L"1"}));
  EXPECT_TRUE(list.IsEditable(RowOf(L"1"), 1));
  EXPECT_TRUE(list.IsEditable(RowOf(L"3"), 0));
  for (int column : {0, 1}) EXPECT_FALSE(list.IsEditable(RowOf(L"2"), column)) << column;
  EXPECT_FALSE(list.IsEditable(RowOf(L"1"), 0));
  EXPECT_FALSE(list.IsEditable(RowOf(L"3"), 1));
  EXPECT_TRUE(list.BeginEdit(RowOf(L"1"), 1));
  // Cell (0, 1) was editable before the sort, when row 0 held "1". Row 0 now holds "3", which is
  // editable only in column 0, so a mark left behind at the old index would wrongly open an edit.
  EXPECT_FALSE(list.BeginEdit(0, 1)) << "the row now at the top never was editable";
  list.EndEdit(FALSE);

  // A column inserted before them moves the editable cells one place right, with their texts.
  const int one = RowOf(L"1");
  const int three = RowOf(L"3");
  // Both rows are looked up before this call, because afterwards column 1 holds the names and
  // RowOf would not find the values. The insert turns column 1 of "1" into column 2, and column 0
  // of "3" into column 1.
  list.InsertColumn(0, L"新", LVCFMT_CENTER, 60);
  EXPECT_TRUE(list.IsEditable(one, 2));
  EXPECT_FALSE(list.IsEditable(one, 1));
  EXPECT_TRUE(list.IsEditable(three, 1));
}

}  // namespace
