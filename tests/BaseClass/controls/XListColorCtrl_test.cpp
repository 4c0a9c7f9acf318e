// The schedule grid: runs of a row, clicks that toggle a cell (refused past eight runs), left drags that paint
// and right drags that clear a rectangle with the change notice, the start cell kept across presses outside
// the cells, and the current cell moved by keys.
#include "BaseClass/controls/XListColorCtrl.h"

#include <cstring>

#include "BaseClass/TBaseDialog.h"
#include "tests/BaseClass/controls/ControlsHost.h"

namespace {

using controlstest::HostWnd;

// A 0 ends a run and so does a change of kind: 11202 holds the runs 11, 2 and 2.
TEST(ScheduleRuns, TouchingKindsCountSeparately) {
  struct Case {
    const char* cells;
    int runs;
  } cases[] = {{"11202", 3}, {"000", 0}, {"1", 1}, {"1111", 1}, {"1010101010101010", 8}, {"12345", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    EXPECT_EQ(CXListColorCtrl::CountRuns(c.cells, static_cast<int>(std::strlen(c.cells))), c.runs);
  }
}

class ScheduleTest : public ::testing::Test {
 protected:
  // Column 0 is the row label and columns 1 to 24 are the slots, so column c is character c - 1 of
  // a row; the 25th character is the terminator.
  static constexpr int kRows = 7, kColumns = 25, kLabel = 60, kSlot = 20;

  void SetUp() override {
    // The window is 20 pixels wider than the columns, which leaves room for a press to the right
    // of the last slot.
    ASSERT_TRUE(host.CreateHost(kLabel + 24 * kSlot + 20, 260));
    ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL,
                            CRect(0, 0, kLabel + 24 * kSlot + 20, 260), &host, 1500));
    grid.m_nRowCount = kRows;
    grid.m_nColCount = kColumns;
    grid.m_nRowHeight = 26;
    grid.m_pNotifyWnd = &host;
    grid.InsertColumn(0, L"", LVCFMT_LEFT, kLabel);
    for (int c = 1; c < kColumns; ++c) grid.InsertColumn(c, std::to_wstring(c - 1).c_str(), LVCFMT_CENTER, kSlot);
    for (int r = 0; r < kRows; ++r) {
      std::memset(cells[r], '0', kColumns - 1);
      cells[r][kColumns - 1] = 0;
      grid.InsertItem(r, L"一");
      // The item data points at the fixture's own buffer, so the grid's edits can be read straight
      // from cells.
      grid.SetItemData(r, reinterpret_cast<DWORD_PTR>(cells[r]));
    }
    ui::testing::PumpFor(10);
  }

  CPoint Centre(int row, int column) {
    CRect cell;
    // For column 0 LVIR_BOUNDS gives the whole row, whose centre would lie over a slot; LVIR_LABEL
    // keeps to the label column.
    grid.GetSubItemRect(row, column, column == 0 ? LVIR_LABEL : LVIR_BOUNDS, cell);
    return cell.CenterPoint();
  }

  void Drag(CPoint from, CPoint to, bool right = false) {
    ui::testing::MouseDown(grid.m_hWnd, from, right);
    ui::testing::MouseMove(grid.m_hWnd, to);
    ui::testing::MouseUp(grid.m_hWnd, to, right);
    // The change notice must have reached the host before Changes() counts it.
    ui::testing::PumpFor(10);
  }

  std::string Row(int r) const { return cells[r]; }
  size_t Changes() const { return host.Of(WM_POST_TEXT).size(); }

  HostWnd host;
  CXListColorCtrl grid;
  char cells[kRows][kColumns] = {};
};

TEST_F(ScheduleTest, ClicksToggleACellAndARowTakesNoNinthRun) {
  ui::testing::Click(grid.m_hWnd, Centre(0, 3));
  EXPECT_EQ(Row(0).substr(0, 4), "0010");
  EXPECT_EQ(grid.m_nCurRow, 0);
  EXPECT_EQ(grid.m_nCurCol, 3);
  ui::testing::Click(grid.m_hWnd, Centre(0, 3));
  EXPECT_EQ(Row(0).substr(0, 4), "0000") << "a painted cell always empties";
  ui::testing::Click(grid.m_hWnd, Centre(0, 0));
  EXPECT_EQ(Row(0), std::string(24, '0')) << "the label column changes nothing";

  std::memcpy(cells[1], "101010101010101000000000", 24);  // eight runs
  ui::testing::Click(grid.m_hWnd, Centre(1, 18));
  EXPECT_EQ(Row(1)[17], '0') << "a ninth run is refused";
  // Filling this gap would join two runs and leave seven, yet it is refused: the limit looks at
  // the runs already there, not at the result.
  ui::testing::Click(grid.m_hWnd, Centre(1, 2));
  EXPECT_EQ(Row(1)[1], '0') << "even next to a run";
  Drag(Centre(1, 18), Centre(1, 19));
  EXPECT_EQ(Row(1).substr(17, 2), "11") << "a drag still paints";
  // The one notice is the drag's; the clicks before it sent none.
  EXPECT_EQ(Changes(), 1u);
}

TEST_F(ScheduleTest, DragsPaintAndClearRectangles) {
  grid.m_chPaintKind = '3';
  // The drag starts on the label, which has no cell, so the painted rectangle is columns 1 to 4 of
  // rows 1 and 2.
  Drag(Centre(1, 0), Centre(2, 4));
  EXPECT_EQ(Row(1).substr(0, 5), "33330");
  EXPECT_EQ(Row(2).substr(0, 5), "33330");
  EXPECT_EQ(Row(0).substr(0, 5), "00000");
  EXPECT_EQ(Changes(), 1u);

  Drag(Centre(2, 3), Centre(1, 2), true);  // up and left: nothing
  EXPECT_EQ(Row(1).substr(0, 5), "33330");

  Drag(Centre(1, 2), Centre(2, 3), true);
  EXPECT_EQ(Row(1).substr(0, 5), "30030");
  EXPECT_EQ(Row(2).substr(0, 5), "30030");
  // The drag up and left sent no notice, so this is the second and not the third.
  EXPECT_EQ(Changes(), 2u);
  EXPECT_EQ(grid.m_nStartRow, -1);
  EXPECT_EQ(grid.m_nStartCol, -1);
}

TEST_F(ScheduleTest, APressOutsideTheCellsKeepsTheClearedStartCell) {
  Drag(Centre(3, 5), Centre(3, 6));  // completes: start cell is -1, -1
  const CPoint outside(kLabel + 24 * kSlot + 10, 200);
  ui::testing::MouseDown(grid.m_hWnd, outside);
  // The start cell is still -1, -1, so the release paints from there to row 1, column 2, cut to
  // the cells that exist: characters 0 and 1 of rows 0 and 1.
  ui::testing::MouseUp(grid.m_hWnd, Centre(1, 2));
  ui::testing::PumpFor(10);
  EXPECT_EQ(Row(0).substr(0, 3), "110");
  EXPECT_EQ(Row(1).substr(0, 3), "110");
  EXPECT_EQ(Row(2).substr(0, 3), "000");
}

TEST_F(ScheduleTest, KeysMoveTheCurrentCellWithinTheGrid) {
  // Each step starts from the cell the one before it left, so their order matters. No cell is
  // current at first, so the first right key reaches column 0 while the row stays -1 until a down
  // key. The label column is a valid stop, and moves end at row 6 and column 24.
  struct Step {
    int key;
    int row, column;
  } steps[] = {{VK_RIGHT, -1, 0}, {VK_RIGHT, -1, 1}, {VK_DOWN, 0, 1},   {VK_LEFT, 0, 0},
               {VK_LEFT, 0, 0},   {VK_END, 0, 24},   {VK_RIGHT, 0, 24}, {VK_NEXT, 6, 24},
               {VK_DOWN, 6, 24},  {VK_HOME, 6, 0},   {VK_PRIOR, 0, 0},  {VK_UP, 0, 0}};
  // The grid takes the focus before any key is sent to it.
  grid.SetFocus();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    ui::testing::KeyPress(grid.m_hWnd, s.key);
    ui::testing::PumpFor(5);
    EXPECT_EQ(grid.m_nCurRow, s.row);
    EXPECT_EQ(grid.m_nCurCol, s.column);
  }
}

}  // namespace
