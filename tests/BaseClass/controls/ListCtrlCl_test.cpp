// The gradient-header list: the header's gradient lines and flat form, the row height, cell background rules
// (first match wins, cleared with the rows), selected rows, the rows' check boxes in their state, and column titles
// set again after a language change.
#include "BaseClass/controls/ListCtrlCl.h"

#include "core/Lang.h"
#include "BaseClass/controls/ListColumns.h"
#include "platform/ui/dc.h"
#include "tests/BaseClass/controls/ControlsHost.h"

namespace {

using controlstest::HostWnd;
using controlstest::PixelOf;

class ListCtrlClTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.CreateHost(400, 300));
    ASSERT_TRUE(
        list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(0, 0, 400, 300), &host, 1400));
    list.m_Header.m_Height = 1.5f;  // tall enough to see 22 lines of gradient
    list.AddColumnFormat(0, L"时间", 150);
    list.AddColumnFormat(1, L"内容", 200);
    list.SetRowHeight();
    for (int i = 0; i < 3; ++i) {
      list.InsertItem(i, L"2024-05-03");
      list.SetItemText(i, 1, L"报警");
    }
    ui::testing::PumpFor(10);
  }

  CRect Cell(int row, int column) {
    CRect cell;
    list.GetSubItemRect(row, column, LVIR_LABEL, cell);
    return cell;
  }

  HostWnd host;
  CListCtrlCl list;
};

TEST_F(ListCtrlClTest, HeaderIsAGradientWithDarkSeparators) {
  CRect section;
  list.m_Header.GetItemRect(1, &section);
  ASSERT_GE(section.Height(), 23);
  const QImage picture = controlstest::Picture(host.m_hWnd);
  struct Case {
    int line;
    COLORREF color;
  } cases[] = {{0, RGB(171, 199, 235)}, {10, RGB(91, 119, 155)}, {21, RGB(3, 31, 67)}, {22, RGB(0, 23, 59)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(PixelOf(picture, section.left + 40, section.top + c.line), c.color);
  }
  EXPECT_EQ(PixelOf(picture, section.left, section.top + 2), RGB(11, 12, 12)) << "the separator column";
  EXPECT_EQ(PixelOf(picture, 380, section.top + 10), RGB(91, 119, 155)) << "right of the last section";

  list.m_Header.m_R = list.m_Header.m_G = list.m_Header.m_B = 230;
  list.m_Header.m_Gradient = 0;
  list.m_Header.Invalidate();
  const QImage flat = controlstest::Picture(host.m_hWnd);
  EXPECT_EQ(PixelOf(flat, section.left + 40, section.top + 1), RGB(230, 230, 230));
  EXPECT_EQ(PixelOf(flat, section.left + 40, section.bottom - 1), RGB(230, 230, 230));
}

TEST_F(ListCtrlClTest, RowsAre26HighAndRulesColourCells) {
  CRect row0, row1;
  list.GetItemRect(0, &row0, LVIR_BOUNDS);
  list.GetItemRect(1, &row1, LVIR_BOUNDS);
  EXPECT_EQ(row1.top - row0.top, 26);

  list.m_ptrListCol.push_back(new stColor{1, -1, RGB(255, 100, 100)});
  list.m_ptrListCol.push_back(new stColor{1, 1, RGB(0, 255, 0)});  // later: loses to the first
  list.m_ptrListCol.push_back(new stColor{-1, 0, RGB(0, 0, 255)});
  list.Invalidate();
  QImage picture = controlstest::Picture(host.m_hWnd);
  EXPECT_EQ(PixelOf(picture, Cell(1, 1).left + 100, Cell(1, 1).top + 1), RGB(255, 100, 100));
  EXPECT_EQ(PixelOf(picture, Cell(1, 0).left + 100, Cell(1, 0).top + 1), RGB(255, 100, 100));
  EXPECT_EQ(PixelOf(picture, Cell(2, 0).left + 100, Cell(2, 0).top + 1), RGB(0, 0, 255));
  EXPECT_EQ(PixelOf(picture, Cell(2, 1).left + 100, Cell(2, 1).top + 1), list.GetBkColor());

  list.DeleteAllItems();
  EXPECT_TRUE(list.m_ptrListCol.empty());
  list.InsertItem(0, L"x");
  list.InsertItem(1, L"y");
  picture = controlstest::Picture(host.m_hWnd);
  EXPECT_EQ(PixelOf(picture, Cell(1, 1).left + 100, Cell(1, 1).top + 1), list.GetBkColor())
      << "rules went with the rows";
}

TEST_F(ListCtrlClTest, SelectedRowsAreFilledWithTheHighlightColour) {
  list.m_color = RGB(0, 0, 0);
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  const QImage picture = controlstest::Picture(host.m_hWnd);
  EXPECT_EQ(PixelOf(picture, Cell(0, 1).right - 2, Cell(0, 1).top + 1), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(list.RuleColor(0, 0), -1);
}

// With check boxes (as the rule page's day list has them) every row shows its box left of its first text, drawn
// in the row's state: a checked row's box looks unlike an unchecked one's, and a click on a box checks it and
// shows it checked.
TEST_F(ListCtrlClTest, RowsWithCheckBoxesShowTheirBoxesInTheirState) {
  list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  list.SetCheck(1, TRUE);
  const auto boxOf = [&](const QImage& picture, int row) {  // what lies left of the row's label
    CRect bounds;
    list.GetItemRect(row, &bounds, LVIR_BOUNDS);
    return picture.copy(bounds.left, bounds.top + 1, Cell(row, 0).left - bounds.left, bounds.Height() - 2);
  };
  QImage picture = controlstest::Picture(host.m_hWnd);
  const QImage unchecked = boxOf(picture, 0);
  const QImage checked = boxOf(picture, 1);
  ASSERT_GE(unchecked.width(), 13);
  int marked = 0;
  for (int y = 0; y < unchecked.height(); ++y) {
    for (int x = 0; x < unchecked.width(); ++x) marked += PixelOf(unchecked, x, y) != list.GetBkColor() ? 1 : 0;
  }
  EXPECT_GT(marked, 20) << "an unchecked box is drawn, not left as background";
  EXPECT_TRUE(checked != unchecked) << "a checked box differs from an unchecked one";

  CRect bounds;
  list.GetItemRect(0, &bounds, LVIR_BOUNDS);
  ui::testing::Click(list.m_hWnd, POINT{bounds.left + 8, bounds.CenterPoint().y});
  EXPECT_TRUE(list.GetCheck(0));
  picture = controlstest::Picture(host.m_hWnd);
  EXPECT_TRUE(boxOf(picture, 0) == checked) << "the click shows the box checked";
}

// Every column's text starts the same distance in from its cell's left edge, with the grid lines and full-row
// selection the pages use: the first column is no further in than the others.
TEST_F(ListCtrlClTest, EveryColumnsTextHasTheSameInset) {
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  list.AddColumnFormat(2, L"备注", 120);
  for (int column = 0; column < 3; ++column) list.SetItemText(1, column, L"报警");
  list.Invalidate();
  const QImage picture = controlstest::Picture(host.m_hWnd);
  std::vector<int> insets;
  for (int column = 0; column < 3; ++column) {
    CRect cell;
    list.GetSubItemRect(1, column, LVIR_BOUNDS, cell);
    if (column == 0) cell.right = cell.left + list.GetColumnWidth(0);
    CPoint origin = cell.TopLeft();
    list.ClientToScreen(&origin);
    host.ScreenToClient(&origin);
    int first = -1;
    for (int x = 1; x < cell.Width() && first < 0; ++x) {  // past the cell's grid line
      for (int y = 2; y < cell.Height() - 2; ++y) {
        const COLORREF pixel = PixelOf(picture, origin.x + x, origin.y + y);
        if (GetRValue(pixel) < 128 && GetGValue(pixel) < 128 && GetBValue(pixel) < 128) {  // the black text
          first = x;
          break;
        }
      }
    }
    insets.push_back(first);
  }
  EXPECT_GT(insets[0], 0);
  EXPECT_EQ(insets, (std::vector<int>{insets[0], insets[0], insets[0]}));
}

// Titles are inserted once with their widths; set again (a language change) they only rename the columns, so the
// widths a user dragged stay, and the owner-drawn header paints the new titles. Keys the language table lacks
// give the built-in texts, which stand for the two languages here.
TEST_F(ListCtrlClTest, ColumnTitlesAreInsertedOnceAndRenamedAfterALanguageChange) {
  CLang lang(L"zh-cn", nullptr);
  auto titleOf = [](CListCtrl& of, int column) {
    wchar_t buffer[64] = {};
    LVCOLUMN item{};
    item.mask = LVCF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 64;
    of.GetColumn(column, &item);
    return CString(buffer);
  };
  CListCtrl plain;
  ASSERT_TRUE(plain.Create(WS_CHILD | LVS_REPORT, CRect(0, 0, 300, 100), &host, 1401));
  SetColumnTitles(plain, lang, {{"NO_KEY_ID", L"编号", 80}, {"NO_KEY_NAME", L"名称", 120}}, LVCFMT_LEFT);
  ASSERT_EQ(plain.GetHeaderCtrl()->GetItemCount(), 2);
  EXPECT_EQ(plain.GetColumnWidth(1), 120);
  plain.SetColumnWidth(1, 77);
  SetColumnTitles(plain, lang, {{"NO_KEY_ID", L"Number", 80}, {"NO_KEY_NAME", L"Name", 120}}, LVCFMT_LEFT);
  EXPECT_EQ(plain.GetHeaderCtrl()->GetItemCount(), 2);
  EXPECT_EQ(titleOf(plain, 1), CString(L"Name"));
  EXPECT_EQ(plain.GetColumnWidth(1), 77);

  SetColumnTitles(list, lang, {{"NO_KEY_TIME", L"Time", 150}, {"NO_KEY_TEXT", L"Text", 200}});
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 2);
  EXPECT_EQ(titleOf(list, 0), CString(L"Time"));
  EXPECT_EQ(list.m_Header.m_HChar, (std::vector<CString>{L"Time", L"Text"}));
}

// A first width too narrow for its title grows to show the whole title, in the header's font and inset, on both
// kinds of list; a zero width keeps its column hidden and a wide one keeps its width.
TEST_F(ListCtrlClTest, ColumnsInsertedNarrowerThanTheirTitleGrowToShowIt) {
  CLang lang(L"zh-cn", nullptr);
  const std::vector<ListColumn> columns = {{"NO_KEY_LONG", L"Сверхурочных минут", 20},
                                           {"NO_KEY_HIDDEN", L"Hidden column", 0},
                                           {"NO_KEY_WIDE", L"Id", 150}};
  CListCtrl plain;
  ASSERT_TRUE(plain.Create(WS_CHILD | LVS_REPORT, CRect(0, 0, 300, 100), &host, 1401));
  SetColumnTitles(plain, lang, columns, LVCFMT_LEFT);
  CClientDC dc(plain.GetHeaderCtrl());
  dc.SelectObject(GetStockObject(DEFAULT_GUI_FONT));
  const int titleWidth = dc.GetTextExtent(CString(L"Сверхурочных минут")).cx;

  CListCtrlCl owner;
  ASSERT_TRUE(owner.Create(WS_CHILD | LVS_REPORT, CRect(0, 0, 300, 100), &host, 1402));
  SetColumnTitles(owner, lang, columns);

  for (CListCtrl* each : {static_cast<CListCtrl*>(&plain), static_cast<CListCtrl*>(&owner)}) {
    EXPECT_GE(each->GetColumnWidth(0), titleWidth + 6);
    EXPECT_LT(each->GetColumnWidth(0), titleWidth + 40);
    EXPECT_EQ(each->GetColumnWidth(1), 0);
    EXPECT_EQ(each->GetColumnWidth(2), 150);
  }
}

// A language change to a longer title widens a column that is narrower than it (one a user dragged narrow too),
// on both kinds of list; a column wide enough keeps its width and a hidden one stays hidden.
TEST_F(ListCtrlClTest, ColumnsRenamedToALongerTitleGrowToShowIt) {
  CLang lang(L"zh-cn", nullptr);
  const std::vector<ListColumn> chinese = {
      {"NO_KEY_A", L"结束", 60}, {"NO_KEY_B", L"隐藏", 0}, {"NO_KEY_C", L"名称", 60}};
  const std::vector<ListColumn> russian = {
      {"NO_KEY_A", L"Минут раннего ухода", 60}, {"NO_KEY_B", L"Скрытый столбец", 0}, {"NO_KEY_C", L"Имя", 60}};
  CListCtrl plain;
  ASSERT_TRUE(plain.Create(WS_CHILD | LVS_REPORT, CRect(0, 0, 300, 100), &host, 1401));
  CListCtrlCl owner;
  ASSERT_TRUE(owner.Create(WS_CHILD | LVS_REPORT, CRect(0, 0, 300, 100), &host, 1402));
  SetColumnTitles(plain, lang, chinese, LVCFMT_LEFT);
  SetColumnTitles(owner, lang, chinese);
  CClientDC dc(plain.GetHeaderCtrl());
  dc.SelectObject(GetStockObject(DEFAULT_GUI_FONT));
  const int titleWidth = dc.GetTextExtent(CString(L"Минут раннего ухода")).cx;

  for (CListCtrl* each : {static_cast<CListCtrl*>(&plain), static_cast<CListCtrl*>(&owner)}) {
    each->SetColumnWidth(0, 30);  // dragged narrow
    each->SetColumnWidth(2, 90);
  }
  SetColumnTitles(plain, lang, russian, LVCFMT_LEFT);
  SetColumnTitles(owner, lang, russian);
  for (CListCtrl* each : {static_cast<CListCtrl*>(&plain), static_cast<CListCtrl*>(&owner)}) {
    EXPECT_GE(each->GetColumnWidth(0), titleWidth + 6);
    EXPECT_LT(each->GetColumnWidth(0), titleWidth + 40);
    EXPECT_EQ(each->GetColumnWidth(1), 0);
    EXPECT_EQ(each->GetColumnWidth(2), 90);
  }
}

}  // namespace
