// The report list view: columns and items, check boxes, selection by mouse and keys with the LVN_ITEMCHANGED
// records and click notifications, refusal through LVN_ITEMCHANGING, custom draw, owner draw with measured rows,
// image lists, and the header (column clicks, a subclass's layout).
#include "platform/ui/listctrl.h"

#include "platform/ui/dc.h"
#include "platform/ui/gdi_qt.h"
#include "tests/platform/ui/controls_fixture.h"

namespace {

using uitest::ControlsTest;

class ListTest : public ControlsTest {
 protected:
  void SetUp() override {
    // The base goes first because the list is looked up in its dialog.
    ControlsTest::SetUp();
    list = static_cast<CListCtrl*>(dialog.GetDlgItem(IDC_TEST_LISTVIEW));
    list->InsertColumn(0, L"名称", LVCFMT_LEFT, 80);
    list->InsertColumn(1, L"IP", LVCFMT_RIGHT, 100);
    for (int i = 0; i < 3; ++i) {
      const std::wstring name = L"cam" + std::to_wstring(i);
      list->InsertItem(i, name.c_str());
      list->SetItemText(i, 1, (L"10.0.0." + std::to_wstring(i)).c_str());
      // The value differs from the index, so a test can tell one from the other.
      list->SetItemData(i, 100 + i);
    }
    // Waiting messages are handled before the records are cleared; the other way round, notices
    // from the set-up could land in a test's records.
    ui::PumpMessages(100000);
    dialog.notifies.clear();
    dialog.listChanges.clear();
  }

  // Gives a point in the list's client coordinates, as the simulated clicks and HitTest take them.
  // The label rectangle keeps the point off a check box or icon.
  POINT CellCentre(int item, int column) {
    CRect cell;
    list->GetSubItemRect(item, column, LVIR_LABEL, cell);
    return cell.CenterPoint();
  }

  CListCtrl* list = nullptr;
};

TEST_F(ListTest, ItemsKeepTextsPerColumnAndValues) {
  EXPECT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetItemText(2, 1), CString(L"10.0.0.2"));
  EXPECT_EQ(list->GetItemText(2, 0), CString(L"cam2"));
  EXPECT_EQ(list->GetItemData(1), 101u);
  EXPECT_FALSE(list->SetItemText(0, 5, L"no such column"));
  EXPECT_EQ(list->InsertItem(99, L"end"), 3) << "an index past the end appends";
  // The rows below move up with their texts and values, so index 0 now answers for cam1 and 101.
  EXPECT_TRUE(list->DeleteItem(0));
  EXPECT_EQ(list->GetItemText(0, 0), CString(L"cam1"));
  EXPECT_EQ(list->GetItemData(0), 101u);
  EXPECT_EQ(list->GetColumnWidth(1), 100);
  CHeaderCtrl* header = list->GetHeaderCtrl();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->GetItemCount(), 2);
  wchar_t text[16] = {};
  // The mask asks for text and width; 16 is the room in the buffer, counted in characters.
  HDITEM section{HDI_TEXT | HDI_WIDTH, 0, text, nullptr, 16};
  ASSERT_TRUE(header->GetItem(0, &section));
  EXPECT_STREQ(text, L"名称");
  EXPECT_EQ(section.cxy, 80);
  EXPECT_TRUE(list->DeleteAllItems());
  EXPECT_EQ(list->GetItemCount(), 0);
  const auto codes = dialog.NotifiesFrom(IDC_TEST_LISTVIEW);
  // The insertion at 99 made four items. One went by DeleteItem and the other three by
  // DeleteAllItems, which makes four notices.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), LVN_DELETEITEM), 4) << "one for DeleteItem, three after DELETEALLITEMS";

  // A parent that answers TRUE to LVN_DELETEALLITEMS is not told of each item.
  list->InsertItem(0, L"a");
  list->InsertItem(1, L"b");
  // Drops the notices of the two insertions, so that the comparison below can demand exactly one
  // code.
  dialog.notifies.clear();
  dialog.skipDeleteItems = true;
  EXPECT_TRUE(list->DeleteAllItems());
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(dialog.NotifiesFrom(IDC_TEST_LISTVIEW), std::vector<UINT>{LVN_DELETEALLITEMS});
}

TEST_F(ListTest, SubItemTextsOfARowSetAtOnceQuietlyOrNotAtAll) {
  const LPCTSTR texts[] = {L"10.9.9.9"};
  // The batch begins at column 1, so texts[0] is the IP cell and the item's own text in column 0
  // is out of its reach.
  EXPECT_TRUE(list->SetSubItemTexts(1, texts, 1));
  EXPECT_EQ(list->GetItemText(1, 1), CString(L"10.9.9.9"));
  EXPECT_EQ(list->GetItemText(1, 0), CString(L"cam1")) << "the item's own text stays";
  EXPECT_TRUE(dialog.NotifiesFrom(IDC_TEST_LISTVIEW).empty()) << "sub-item texts change silently";
  const LPCTSTR tooMany[] = {L"a", L"b"};
  EXPECT_FALSE(list->SetSubItemTexts(1, tooMany, 2)) << "only two columns";
  EXPECT_FALSE(list->SetSubItemTexts(7, texts, 1)) << "no such item";
  // Had the refused batch been applied in part, this cell would now read "a".
  EXPECT_EQ(list->GetItemText(1, 1), CString(L"10.9.9.9"));

  // An item and its sub-items in one message: told once, texts past the columns left out.
  dialog.notifies.clear();
  const LPCTSTR cells[] = {L"10.1.1.1", L"no column"};
  // Unlike SetSubItemTexts, which refuses a batch that is too long, this keeps the texts that have
  // a column and drops the rest. The row is inserted at 1, so cam1 moves to 2.
  EXPECT_EQ(list->InsertItemWithTexts(LVIF_TEXT | LVIF_PARAM, 1, L"new", cells, 2, 0, 77), 1);
  EXPECT_EQ(list->GetItemText(1, 0), CString(L"new"));
  EXPECT_EQ(list->GetItemText(1, 1), CString(L"10.1.1.1"));
  EXPECT_EQ(list->GetItemData(1), 77u);
  EXPECT_EQ(list->GetItemText(2, 0), CString(L"cam1"));
  EXPECT_EQ(dialog.NotifiesFrom(IDC_TEST_LISTVIEW), std::vector<UINT>{LVN_INSERTITEM});
}

TEST_F(ListTest, CellsFollowTheirColumnsAsColumnsComeAndGo) {
  list->InsertColumn(2, L"c", LVCFMT_LEFT, 40);
  list->InsertColumn(3, L"d", LVCFMT_LEFT, 40);
  // Column 3 is set while column 2 has never been, which leaves a gap in the row's cells.
  ASSERT_TRUE(list->SetItemText(0, 3, L"far"));
  EXPECT_EQ(list->GetItemText(0, 2), CString(L"")) << "a cell never set is empty";
  const LPCTSTR texts[] = {L"ip", L""};
  // Covers columns 1 and 2 only. The empty string is a value to store, not an end mark, and column
  // 3 lies beyond the batch.
  ASSERT_TRUE(list->SetSubItemTexts(0, texts, 2));
  EXPECT_EQ(list->GetItemText(0, 3), CString(L"far")) << "cells after the batch stay";
  // Long enough to show that a cell's text is neither stored nor read back cut short.
  const std::wstring longText(300, L'长');
  ASSERT_TRUE(list->SetItemText(0, 2, longText.c_str()));

  // Cells from column 1 on move one to the right: "ip" from 1 to 2, the long text from 2 to 3,
  // "far" from 3 to 4. The new column is empty in every row.
  list->InsertColumn(1, L"new", LVCFMT_LEFT, 40);
  const wchar_t* const row0[] = {L"cam0", L"", L"ip", longText.c_str(), L"far"};
  for (int column = 0; column < 5; ++column) EXPECT_EQ(list->GetItemText(0, column), CString(row0[column])) << column;
  EXPECT_EQ(list->GetItemText(1, 1), CString(L""));
  EXPECT_EQ(list->GetItemText(1, 2), CString(L"10.0.0.1"));

  // Takes the long text away and moves "far" back from 4 to 3. Column 4 no longer exists, and
  // reading it gives an empty text.
  ASSERT_TRUE(list->DeleteColumn(3));
  EXPECT_EQ(list->GetItemText(0, 3), CString(L"far"));
  EXPECT_EQ(list->GetItemText(0, 4), CString(L""));
  // Column 0 can go too: the empty column inserted before takes its place, and row 1's IP moves
  // from 2 to 1.
  ASSERT_TRUE(list->DeleteColumn(0));
  EXPECT_EQ(list->GetItemText(1, 1), CString(L"10.0.0.1"));
  EXPECT_EQ(list->GetItemText(0, 0), CString(L""));
}

TEST_F(ListTest, ClicksSelectTheRowAndTellTheItemAndColumn) {
  ui::testing::Click(list->m_hWnd, CellCentre(1, 1));
  EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 1);
  EXPECT_EQ(list->GetItemState(1, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
  // Selection and focus arrive in one record, not in two.
  ASSERT_EQ(dialog.listChanges.size(), 1u);
  EXPECT_EQ(dialog.listChanges[0].iItem, 1);
  EXPECT_EQ(dialog.listChanges[0].uOldState, 0u);
  EXPECT_EQ(dialog.listChanges[0].uNewState, LVIS_SELECTED | LVIS_FOCUSED);
  // The record carries the item's value, 100 + 1, and not its index.
  EXPECT_EQ(dialog.listChanges[0].lParam, 101);
  ASSERT_EQ(dialog.clicks.size(), 1u);
  EXPECT_EQ(dialog.clicks[0].hdr.code, NM_CLICK);
  EXPECT_EQ(dialog.clicks[0].iItem, 1);
  EXPECT_EQ(dialog.clicks[0].iSubItem, 1);

  // Another row: the first loses its selection before the second gains it.
  dialog.listChanges.clear();
  ui::testing::Click(list->m_hWnd, CellCentre(2, 0));
  // The number of records is left open, because focus and selection may change separately. Only
  // the order counts: row 1 first, row 2 last.
  ASSERT_GE(dialog.listChanges.size(), 2u);
  EXPECT_EQ(dialog.listChanges[0].iItem, 1);
  EXPECT_EQ(dialog.listChanges[0].uNewState & LVIS_SELECTED, 0u);
  EXPECT_EQ(dialog.listChanges.back().iItem, 2);
  EXPECT_EQ(list->GetSelectedCount(), 1u);

  ui::testing::DoubleClick(list->m_hWnd, CellCentre(0, 0));
  EXPECT_EQ(dialog.clicks.back().hdr.code, NM_DBLCLK);
  EXPECT_EQ(dialog.clicks.back().iItem, 0);

  CRect client;
  list->GetClientRect(client);
  // Three pixels above the lower edge lies below the three rows, so the click meets no item and is
  // told with index -1.
  ui::testing::Click(list->m_hWnd, CPoint(10, client.bottom - 3));
  EXPECT_EQ(dialog.clicks.back().iItem, -1);
  EXPECT_EQ(list->GetSelectedCount(), 0u) << "a click on no row clears the selection";
}

TEST_F(ListTest, RowsThatDoNotFitScrollWithTheBarWheelAndEnsureVisible) {
  // Brings the list to 40 rows, more than one page holds.
  for (int i = 3; i < 40; ++i) list->InsertItem(i, L"row");
  const int page = list->GetCountPerPage();
  ASSERT_GT(page, 0);
  ASSERT_LT(page, 40);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL};
  ASSERT_TRUE(list->GetScrollInfo(SB_VERT, &info));
  // The scroll range counts rows, not pixels: the largest position is the last index, 39, and the
  // page is the number of rows that fit.
  EXPECT_EQ(info.nMax, 39);
  EXPECT_EQ(static_cast<int>(info.nPage), page);
  // The thumb position travels in the high word, so 10 makes row 10 the top one.
  list->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 10), 0);
  EXPECT_EQ(list->GetTopIndex(), 10);
  EXPECT_TRUE(list->EnsureVisible(39, FALSE));
  // Scrolls just far enough for row 39 to be the last on the page; with a page of 8, for example,
  // the top row would be 32.
  EXPECT_EQ(list->GetTopIndex(), 40 - page);
  list->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
  EXPECT_EQ(list->GetTopIndex(), 0);
  // The point is worked out only after scrolling back to the top, since a cell's rectangle moves
  // with the scroll position.
  LVHITTESTINFO hit{CellCentre(2, 0)};
  EXPECT_EQ(list->HitTest(&hit), 2);
  list->DeleteAllItems();
  EXPECT_EQ(list->GetStyle() & WS_VSCROLL, 0u) << "the bar goes when the rows fit";
}

TEST_F(ListTest, MultipleSelectionWalksWithPositions) {
  list->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  list->SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  std::vector<int> selected;
  // GetNextSelectedItem returns the item at pos and moves pos on by reference; after the last
  // selected item pos is null, which ends the loop.
  for (POSITION pos = list->GetFirstSelectedItemPosition(); pos;) selected.push_back(list->GetNextSelectedItem(pos));
  EXPECT_EQ(selected, (std::vector<int>{0, 2}));
  // The style is added while rows 0 and 2 are both selected, so selecting row 1 has to clear them
  // both.
  list->ModifyStyle(0, LVS_SINGLESEL);
  list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(list->GetSelectedCount(), 1u) << "a single-selection list keeps one selected item";
}

TEST_F(ListTest, CheckBoxesToggleByClickSpaceAndProgramWithStateImages) {
  // The present styles are read and kept, because SetExtendedStyle replaces the whole set.
  list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  HIMAGELIST states = list->GetImageList(LVSIL_STATE);
  ASSERT_NE(states, nullptr) << "the boxes' pictures, which owner-drawn rows draw themselves";
  EXPECT_EQ(ImageList_GetImageCount(states), 2);
  EXPECT_FALSE(list->GetCheck(0));
  // State images count from 1, since 0 means no image: 1 is the empty box and 2 the ticked one.
  EXPECT_EQ(list->GetItemState(0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
  EXPECT_TRUE(list->SetCheck(1));
  EXPECT_TRUE(list->GetCheck(1));
  // Exactly one record, so turning the check boxes on was not reported as a change to the items.
  ASSERT_EQ(dialog.listChanges.size(), 1u);
  EXPECT_EQ(dialog.listChanges[0].uChanged, LVIF_STATE);
  EXPECT_EQ(dialog.listChanges[0].uOldState, INDEXTOSTATEIMAGEMASK(1));
  EXPECT_EQ(dialog.listChanges[0].uNewState, INDEXTOSTATEIMAGEMASK(2));

  CRect row;
  list->GetItemRect(0, row, LVIR_BOUNDS);
  // x = 8 falls on the box at the left end of the row. The click toggles it and is still reported
  // as a click on item 0.
  ui::testing::Click(list->m_hWnd, CPoint(8, row.CenterPoint().y));
  EXPECT_TRUE(list->GetCheck(0));
  EXPECT_EQ(list->GetSelectedCount(), 0u) << "the check box does not select";
  EXPECT_EQ(dialog.clicks.back().iItem, 0);

  // Focus without selection is enough: the space key toggles the focused row.
  list->SetItemState(2, LVIS_FOCUSED, LVIS_FOCUSED);
  ui::testing::KeyPress(list->m_hWnd, VK_SPACE, L" ");
  EXPECT_TRUE(list->GetCheck(2));

  dialog.refuseChanging = true;
  // Row 2 was ticked by the space key above, so a refused change leaves it ticked.
  list->SetCheck(2, FALSE);
  EXPECT_TRUE(list->GetCheck(2)) << "LVN_ITEMCHANGING answered TRUE refuses the change";
}

TEST_F(ListTest, StatesOfEveryItemAreReadInOneMessage) {
  list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_CHECKBOXES);
  EXPECT_TRUE(list->GetCheckedItems().empty());
  list->SetCheck(0);
  list->SetCheck(2);
  list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(list->GetCheckedItems(), (std::vector<int>{0, 2}));
  EXPECT_EQ(list->GetItemStates(LVIS_SELECTED), (std::vector<UINT>{0, LVIS_SELECTED, 0})) << "masked";

  // The message fills only the room it is given and answers with the item count.
  UINT states[3] = {7, 7, 7};
  // Room for two states in a list of three. The answer is 3 all the same, so a caller can learn
  // the size it needs.
  LVITEMSTATES request{LVIS_STATEIMAGEMASK, 2, states};
  EXPECT_EQ(list->SendMessage(LVM_GETITEMSTATES, 0, reinterpret_cast<LPARAM>(&request)), 3);
  EXPECT_EQ(states[0], INDEXTOSTATEIMAGEMASK(2));
  // Row 1 is also selected, but the mask lets only its state image through.
  EXPECT_EQ(states[1], INDEXTOSTATEIMAGEMASK(1));
  EXPECT_EQ(states[2], 7u);
  list->DeleteAllItems();
  EXPECT_TRUE(list->GetCheckedItems().empty());
}

TEST_F(ListTest, ArrowKeysMoveTheSelection) {
  list->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ui::testing::KeyPress(list->m_hWnd, VK_DOWN);
  ui::testing::KeyPress(list->m_hWnd, VK_DOWN);
  // From row 0 the keys lead to 1, then 2, and the third press stays on the last row without
  // wrapping round. It still sends LVN_KEYDOWN, so three are counted.
  ui::testing::KeyPress(list->m_hWnd, VK_DOWN);
  EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 2);
  EXPECT_EQ(list->GetSelectedCount(), 1u);
  const auto codes = dialog.NotifiesFrom(IDC_TEST_LISTVIEW);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), LVN_KEYDOWN), 3);
}

TEST_F(ListTest, CustomDrawStagesAndColoursReachThePicture) {
  std::vector<std::pair<DWORD, DWORD_PTR>> stages;
  // Each answer decides which stages follow: the first asks for a call per row, and only row 1
  // asks for one per cell. The stages therefore run prepaint, row 0, row 1, then the cells of row
  // 1.
  dialog.customDraw = [&](NMCUSTOMDRAW* draw) -> LRESULT {
    stages.emplace_back(draw->dwDrawStage, draw->dwItemSpec);
    if (draw->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw->dwDrawStage == CDDS_ITEMPREPAINT && draw->dwItemSpec == 1) {
      // The cast works because NMLVCUSTOMDRAW begins with the NMCUSTOMDRAW that is passed in.
      reinterpret_cast<NMLVCUSTOMDRAW*>(draw)->clrTextBk = RGB(255, 0, 0);
      return CDRF_NOTIFYSUBITEMDRAW;
    }
    if (draw->dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
      auto* cell = reinterpret_cast<NMLVCUSTOMDRAW*>(draw);
      // Column 0 is left alone, so it shows whether the red set for the row carries over to its
      // cells.
      if (cell->iSubItem == 1) cell->clrTextBk = RGB(0, 0, 255);
    }
    return CDRF_DODEFAULT;
  };
  list->Invalidate();
  // Grabbing paints the list, and that is what fills stages.
  const QImage picture = ui::testing::Grab(list->m_hWnd);
  ASSERT_GE(stages.size(), 4u);
  EXPECT_EQ(stages[0].first, CDDS_PREPAINT);
  EXPECT_EQ(stages[1], (std::pair<DWORD, DWORD_PTR>{CDDS_ITEMPREPAINT, 0}));
  EXPECT_EQ(stages[2], (std::pair<DWORD, DWORD_PTR>{CDDS_ITEMPREPAINT, 1}));
  EXPECT_EQ(stages[3].first, CDDS_ITEMPREPAINT | CDDS_SUBITEM);
  CRect first, second;
  list->GetSubItemRect(1, 0, LVIR_BOUNDS, first);
  list->GetSubItemRect(1, 1, LVIR_BOUNDS, second);
  // x = 60 is inside the first column, which is 80 wide; two pixels below the row's top keeps
  // clear of the text.
  EXPECT_EQ(uitest::Rgb(picture, 60, first.top + 2), 0xFF0000u) << "the item colour holds for its cells";
  EXPECT_EQ(uitest::Rgb(picture, second.left + 3, second.top + 2), 0x0000FFu) << "a sub-item colour wins";
}

// A list that shows one changed cell at once (the camera tools page does so for every camera its search finds)
// draws the rows under that cell, not every row of the page.
TEST_F(ListTest, ACellShownAtOnceRepaintsItsRowAlone) {
  for (int i = 3; i < 12; ++i) list->InsertItem(i, (L"cam" + std::to_wstring(i)).c_str());
  // Paints everything once, so no area is left invalid that would add rows to the count below.
  ASSERT_FALSE(ui::testing::Grab(list->m_hWnd).isNull());
  std::vector<DWORD_PTR> rows;
  dialog.customDraw = [&](NMCUSTOMDRAW* draw) -> LRESULT {
    if (draw->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    // Counts rows at their item stage, where dwItemSpec is the row index.
    if (draw->dwDrawStage == CDDS_ITEMPREPAINT) rows.push_back(draw->dwItemSpec);
    return CDRF_DODEFAULT;
  };
  CRect cell;
  ASSERT_TRUE(list->GetSubItemRect(2, 1, LVIR_BOUNDS, cell));
  list->InvalidateRect(&cell);
  // UpdateWindow paints at once instead of waiting for the message loop, so rows is complete on
  // the next line.
  list->UpdateWindow();
  EXPECT_EQ(rows, std::vector<DWORD_PTR>{2});
  rows.clear();
  list->Invalidate();
  list->UpdateWindow();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), 0u);
  // At least a page, because a row that is cut off at the lower edge may be drawn as well.
  EXPECT_GE(rows.size(), static_cast<size_t>(list->GetCountPerPage())) << "the whole list invalid draws every row seen";
}

// An owner-drawn list that records what it was asked to draw.
class OwnerList : public CListCtrl {
 public:
  // Tests change this between paintings to see when the list asks for the height again.
  UINT rowHeight = 26;
  std::vector<DRAWITEMSTRUCT> drawn;
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override { mis->itemHeight = rowHeight; }
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    // Copied, because the structure is only lent for the call. The rectangle, index and state stay
    // useful afterwards; the device context does not.
    drawn.push_back(*dis);
    CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, RGB(0, 128, 0));
  }
};

TEST_F(ListTest, OwnerDrawnRowsAreMeasuredAndDrawnWithTheirRectangles) {
  OwnerList owner;
  ASSERT_TRUE(owner.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS,
                           CRect(10, 10, 210, 160), &dialog, 4500));
  owner.InsertColumn(0, L"a", LVCFMT_LEFT, 50);
  owner.InsertColumn(1, L"b", LVCFMT_LEFT, 70);
  owner.InsertItem(0, L"x");
  owner.InsertItem(1, L"y");
  owner.SetItemData(1, 9);
  owner.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  const QImage picture = ui::testing::Grab(owner.m_hWnd);
  // Not an exact count, since the window may be painted more than once. The last record is row 1
  // in any case.
  ASSERT_GE(owner.drawn.size(), 2u);
  CRect header;
  owner.GetHeaderCtrl()->GetWindowRect(header);
  const DRAWITEMSTRUCT& row = owner.drawn[owner.drawn.size() - 1];
  EXPECT_EQ(row.CtlType, ODT_LISTVIEW);
  EXPECT_EQ(row.itemID, 1u);
  EXPECT_EQ(row.itemData, 9u);
  EXPECT_TRUE(row.itemState & ODS_SELECTED);
  // Rows start below the header, and row 1 lies one height further down: from header + 26 to
  // header + 52.
  EXPECT_EQ(row.rcItem.top, header.Height() + 26);
  EXPECT_EQ(row.rcItem.bottom, header.Height() + 52);
  // The rectangle ends with the columns, 50 + 70, and not at the edge of the 200-wide window.
  EXPECT_EQ(row.rcItem.right, 120);
  EXPECT_EQ(uitest::Rgb(picture, 5, header.Height() + 30), 0x008000u);

  // Measuring again on WM_WINDOWPOSCHANGED, as a list that changes its row height asks.
  owner.rowHeight = 40;
  CRect window;
  owner.GetWindowRect(window);
  // Carries the present size, so nothing but the row height can change the layout.
  WINDOWPOS pos{owner.m_hWnd, nullptr, 0, 0, window.Width(), window.Height(),
                SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER};
  owner.SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  // Forgets the rows drawn at the old height, so that back() belongs to the new painting.
  owner.drawn.clear();
  ui::testing::Grab(owner.m_hWnd);
  ASSERT_FALSE(owner.drawn.empty());
  EXPECT_EQ(owner.drawn.back().rcItem.bottom - owner.drawn.back().rcItem.top, 40);
  // Destroyed while the object is still a whole OwnerList, so messages sent on the way out still
  // find its overrides.
  owner.DestroyWindow();
}

TEST_F(ListTest, ImageListPicturesAreCutFromStripsWithTheirMask) {
  // Two 16 x 16 pictures side by side: the first is all mask colour, the second has a green square
  // at 4 to 11 both ways.
  QImage strip(32, 16, QImage::Format_RGB32);
  strip.fill(QColor(255, 0, 255));
  for (int y = 4; y < 12; ++y) {
    for (int x = 20; x < 28; ++x) strip.setPixel(x, y, qRgb(0, 200, 0));
  }
  CBitmap bitmap;
  // Attach hands the GDI bitmap to the CBitmap, which deletes it at the end of the test.
  bitmap.Attach(reinterpret_cast<HGDIOBJ>(ui::CreateBitmapFromImage(strip)));
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1));
  // Add returns the index of the first new picture, not how many were added; a width of 32 / 16
  // makes two.
  EXPECT_EQ(images.Add(&bitmap, RGB(255, 0, 255)), 0);
  EXPECT_EQ(images.GetImageCount(), 2);
  list->SetImageList(&images, LVSIL_SMALL);
  EXPECT_EQ(list->GetImageList(LVSIL_SMALL), images.GetSafeHandle());
  // Gives row 0 picture 1, the one with the green square.
  LVITEM item{LVIF_IMAGE, 0, 0, 0, 0, nullptr, 0, 1, 0, 0};
  list->SetItem(&item);
  CRect icon;
  list->GetItemRect(0, icon, LVIR_ICON);
  EXPECT_EQ(icon.Width(), 16);
  const QImage picture = ui::testing::Grab(list->m_hWnd);
  // Eight pixels in from the left and halfway down falls on the green square; its 200 is 0xC8.
  EXPECT_EQ(uitest::Rgb(picture, icon.left + 8, icon.CenterPoint().y), 0x00C800u);
  EXPECT_EQ(uitest::Rgb(picture, icon.left + 1, icon.CenterPoint().y), uitest::Rgb(picture, icon.left + 1, icon.top + 1) )
      << "the mask colour shows the background";
  // The comparison above would also hold if the mask colour had been painted everywhere, so that
  // colour is ruled out here.
  EXPECT_NE(uitest::Rgb(picture, icon.left + 1, icon.CenterPoint().y), 0xFF00FFu);
  // The list lets go of the pictures before the local CImageList is destroyed, so it is not left
  // holding a dead handle.
  list->SetImageList(nullptr, LVSIL_SMALL);
}

// A header that doubles its height in HDM_LAYOUT, as skinned headers do.
class TallHeader : public CHeaderCtrl {
 protected:
  afx_msg LRESULT OnLayout(WPARAM, LPARAM lParam) {
    // The standard layout comes first, because it fills in the rectangle and position that are
    // adjusted below.
    LRESULT result = Default();
    auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
    // Must come before the doubling. With a height of 20 the rows start at 20 + 20 = 40, under a
    // header 40 high; the other way round they would start at 60 and leave a gap.
    layout->prc->top += layout->pwpos->cy;
    layout->pwpos->cy *= 2;
    return result;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TallHeader, CHeaderCtrl)
  ON_MESSAGE(HDM_LAYOUT, OnLayout)
END_MESSAGE_MAP()

TEST_F(ListTest, HeaderClicksAndASubclassedHeaderLayout) {
  CRect section;
  // The rectangle is in the header's own coordinates, so the click goes to the header window and
  // not to the list.
  list->GetHeaderCtrl()->GetItemRect(1, section);
  ui::testing::Click(list->GetHeaderCtrl()->m_hWnd, section.CenterPoint());
  ASSERT_EQ(dialog.columnClicks.size(), 1u);
  EXPECT_EQ(dialog.columnClicks[0].iSubItem, 1);

  CRect before;
  list->GetItemRect(0, before, LVIR_BOUNDS);
  TallHeader header;
  ASSERT_TRUE(header.SubclassWindow(list->GetHeaderCtrl()->m_hWnd));
  // Nothing moves or changes size; the frame-changed flag alone makes the list lay out its header
  // again, now through TallHeader.
  list->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  CRect headerRect;
  header.GetWindowRect(headerRect);
  CRect after;
  list->GetItemRect(0, after, LVIR_BOUNDS);
  EXPECT_EQ(after.top, headerRect.Height());
  // Before the change, row 0 began right under the standard header, so its top was the old header
  // height.
  EXPECT_EQ(after.top, 2 * before.top);
  // Gives the window back before the local object goes out of scope, since the header belongs to
  // the list and has to outlive it.
  header.UnsubclassWindow();
}

// The list window seen from inside: the notices its header sends it.
class HeaderNoticeRecorder : public CWnd {
 public:
  std::vector<std::pair<UINT, int>> notices;  // code, section

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // A header sends its notices to its parent, the list, so they can be seen here and not in the
    // dialog.
    if (message == WM_NOTIFY) {
      const auto* header = reinterpret_cast<NMHEADER*>(lParam);
      notices.emplace_back(header->hdr.code, header->iItem);
    }
    // Passed on after recording, so the list goes on handling its header as usual.
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

TEST_F(ListTest, AHeaderDoubleClickIsToldAsItsOwnNotice) {
  HWND listWindow = list->m_hWnd;
  HeaderNoticeRecorder recorder;
  // A window can have only one permanent CWnd, so the recorder attaches only where there is none
  // yet; otherwise the test is skipped.
  if (CWnd::FromHandlePermanent(listWindow) == nullptr) {
    ASSERT_TRUE(recorder.SubclassWindow(listWindow));
  } else {
    GTEST_SKIP() << "the list already has a window object";
  }
  CRect section;
  list->GetHeaderCtrl()->GetItemRect(1, section);
  ui::testing::DoubleClick(list->GetHeaderCtrl()->m_hWnd, section.CenterPoint());
  ui::PumpMessages(1000);
  const std::pair<UINT, int> doubled{HDN_ITEMDBLCLICK, 1};
  // Searched for anywhere in the records, since the header may send other notices around the
  // double click.
  EXPECT_NE(std::find(recorder.notices.begin(), recorder.notices.end(), doubled), recorder.notices.end());
  // Detached before the recorder is destroyed, because the list window lives on in the dialog.
  recorder.UnsubclassWindow();
}

}  // namespace
