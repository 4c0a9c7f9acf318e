// Combo boxes and list boxes: items with values, selection by the program (silent) and by the user (reported),
// search rules, sorting, and PickItem of the test helpers.
#include "platform/ui/combobox.h"
#include "platform/ui/listbox.h"

#include "tests/platform/ui/controls_fixture.h"

namespace {

using uitest::ControlsTest;

// The static_cast is unchecked, so id must name a combo box of the dialog; the id of another kind
// of control would give a reference of the wrong type.
CComboBox& Combo(uitest::ControlsDialog& dialog, int id) { return *static_cast<CComboBox*>(dialog.GetDlgItem(id)); }
CListBox& List(uitest::ControlsDialog& dialog) { return *static_cast<CListBox*>(dialog.GetDlgItem(IDC_TEST_LIST)); }

// Positions shift as items go in: after the four successful calls the order is 一, Two, three,
// four, and the index checks below rely on it.
TEST_F(ControlsTest, DropListKeepsItemsWithValuesAndSelectsNothingUntilAsked) {
  CComboBox& combo = Combo(dialog, IDC_TEST_COMBO);
  EXPECT_EQ(combo.AddString(L"一"), 0);
  EXPECT_EQ(combo.AddString(L"three"), 1);
  EXPECT_EQ(combo.InsertString(1, L"Two"), 1);
  // Index -1 appends, so the new item gets index 3. Index 9 lies beyond the end and is refused,
  // which leaves the count at 4.
  EXPECT_EQ(combo.InsertString(-1, L"four"), 3);
  EXPECT_EQ(combo.InsertString(9, L"bad"), CB_ERR);
  EXPECT_EQ(combo.GetCount(), 4);
  EXPECT_EQ(combo.GetCurSel(), CB_ERR);
  // This value needs more than 32 bits, so storage that cut it to 32 bits would fail the next
  // check.
  combo.SetItemData(1, 0x1234567890ull);
  EXPECT_EQ(combo.GetItemData(1), 0x1234567890ull);
  // The error value is -1 widened to DWORD_PTR, so an item that stored that same value would look
  // like a failed call.
  EXPECT_EQ(combo.GetItemData(7), static_cast<DWORD_PTR>(CB_ERR));
  CString text;
  combo.GetLBText(0, text);
  EXPECT_EQ(text, CString(L"一"));
  EXPECT_EQ(combo.GetLBTextLen(2), 5);

  EXPECT_EQ(combo.SetCurSel(2), 2);
  CString shown;
  combo.GetWindowText(shown);
  EXPECT_EQ(shown, CString(L"three"));
  EXPECT_EQ(combo.SetCurSel(10), CB_ERR);
  EXPECT_EQ(combo.GetCurSel(), CB_ERR) << "an index out of range clears the selection";
  // The check comes after a selection and a clearing, so neither may have sent a notification.
  EXPECT_TRUE(dialog.CommandsFrom(IDC_TEST_COMBO).empty()) << "the program's selections are silent";

  // The call with index 10 has already cleared the selection. Without selecting item 1 again, the
  // check after the deletion would pass whatever DeleteString did.
  combo.SetCurSel(1);
  combo.DeleteString(1);
  EXPECT_EQ(combo.GetCurSel(), CB_ERR) << "removing the selected item leaves nothing selected";
  combo.ResetContent();
  EXPECT_EQ(combo.GetCount(), 0);
}

// A search begins at the item after the start index and wraps round to end with the start item
// itself; -1 begins at item 0.
TEST_F(ControlsTest, SearchesIgnoreCaseAndWrapAfterTheStartItem) {
  CComboBox& combo = Combo(dialog, IDC_TEST_COMBO);
  for (const wchar_t* t : {L"Alpha", L"beta", L"alphabet", L"BETA"}) combo.AddString(t);
  struct Case {
    bool exact;
    int start;
    const wchar_t* what;
    int expected;
  };
  // Exact "beta" from 1 tries 2, then finds 3; from 3 it wraps past 0 and finds 1. Exact "alpha"
  // from 0 goes all the way round and returns to 0. Exact "bet" fails because the whole text must
  // match, while prefix "alp" from 0 finds "alphabet" at 2.
  const Case cases[] = {
      {true, -1, L"ALPHA", 0}, {true, 0, L"alpha", 0},  {true, -1, L"bet", CB_ERR}, {true, 1, L"beta", 3},
      {true, 3, L"beta", 1},   {false, 0, L"alp", 2},   {false, -1, L"b", 1},       {false, -1, L"z", CB_ERR},
  };
  for (const Case& c : cases) {
    const int found = c.exact ? combo.FindStringExact(c.start, c.what) : combo.FindString(c.start, c.what);
    EXPECT_EQ(found, c.expected) << (c.exact ? "exact " : "prefix ") << c.start;
  }
  // SelectString matches by prefix and also selects the match: "alphab" passes over "Alpha" at 0
  // and takes "alphabet" at 2.
  EXPECT_EQ(combo.SelectString(-1, L"alphab"), 2);
  EXPECT_EQ(combo.GetCurSel(), 2);
}

TEST_F(ControlsTest, SortedDropDownInsertsInOrderAndKeepsItsEditText) {
  CComboBox& combo = Combo(dialog, IDC_TEST_COMBO_EDIT);
  // The edit text is set before any item is added, so reading it back later shows that changes to
  // the list leave it alone.
  combo.SetWindowText(L"typed");
  for (const wchar_t* t : {L"pear", L"Apple", L"fig"}) combo.AddString(t);
  CString first;
  combo.GetLBText(0, first);
  EXPECT_EQ(first, CString(L"Apple"));
  // In sorted order "zz" would come last, so getting index 0 shows that the given position wins.
  EXPECT_EQ(combo.InsertString(0, L"zz"), 0) << "InsertString does not sort";
  CString shown;
  combo.GetWindowText(shown);
  EXPECT_EQ(shown, CString(L"typed"));
  ui::testing::Type(combo.m_hWnd, L"x");
  EXPECT_EQ(dialog.CommandsFrom(IDC_TEST_COMBO_EDIT).back(), static_cast<UINT>(CBN_EDITCHANGE));
}

TEST_F(ControlsTest, PickingAnItemReportsSelChange) {
  CComboBox& combo = Combo(dialog, IDC_TEST_COMBO);
  combo.AddString(L"one");
  combo.AddString(L"two");
  CListBox& list = List(dialog);
  list.AddString(L"red");
  list.AddString(L"green");
  // The match ignores case, so "TWO" picks "two". A text with no matching item makes PickItem
  // return false.
  EXPECT_TRUE(ui::testing::PickItem(combo.m_hWnd, L"TWO"));
  EXPECT_FALSE(ui::testing::PickItem(combo.m_hWnd, L"three"));
  EXPECT_TRUE(ui::testing::PickItem(list.m_hWnd, L"green"));
  EXPECT_EQ(combo.GetCurSel(), 1);
  EXPECT_EQ(list.GetCurSel(), 1);
  // The whole vector is compared, so the failed pick of "three" must not have added a second
  // notification.
  EXPECT_EQ(dialog.CommandsFrom(IDC_TEST_COMBO), std::vector<UINT>{CBN_SELCHANGE});
  EXPECT_EQ(dialog.CommandsFrom(IDC_TEST_LIST), std::vector<UINT>{LBN_SELCHANGE});
}

TEST_F(ControlsTest, ListBoxReportsClicksAndDoubleClicksOnItems) {
  CListBox& list = List(dialog);
  for (const wchar_t* t : {L"a", L"b", L"c"}) list.AddString(t);
  list.SetItemData(2, 77);
  list.SetCurSel(0);
  EXPECT_TRUE(dialog.CommandsFrom(IDC_TEST_LIST).empty());
  CRect item;
  // Without a valid rectangle the clicks below would have no meaningful target, so the test stops
  // here on failure.
  ASSERT_EQ(list.GetItemRect(2, &item), 0);
  ui::testing::Click(list.m_hWnd, item.CenterPoint());
  EXPECT_EQ(list.GetCurSel(), 2);
  EXPECT_EQ(list.GetItemData(list.GetCurSel()), 77u);
  // It starts as TRUE so that the FALSE seen afterwards must have been written by ItemFromPoint.
  BOOL outside = TRUE;
  EXPECT_EQ(list.ItemFromPoint(item.CenterPoint(), outside), 2u);
  EXPECT_FALSE(outside);
  ui::testing::DoubleClick(list.m_hWnd, item.CenterPoint());
  const auto codes = dialog.CommandsFrom(IDC_TEST_LIST);
  ASSERT_FALSE(codes.empty());
  // Only the first and last codes are fixed; the number of codes between them is left open.
  EXPECT_EQ(codes.front(), LBN_SELCHANGE);
  EXPECT_EQ(codes.back(), LBN_DBLCLK);
  // DeleteString returns the number of items left, 3 - 1 = 2. The selected "c" moves from index 2
  // to 1 and the selection follows it.
  EXPECT_EQ(list.DeleteString(0), 2);
  EXPECT_EQ(list.GetCurSel(), 1);
}

TEST_F(ControlsTest, MultipleSelectionListBoxes) {
  CListBox list;
  // LBS_MULTIPLESEL lets several items be selected at once, and LBS_SORT makes AddString place c,
  // a, b as a, b, c.
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_MULTIPLESEL | LBS_SORT, CRect(0, 0, 80, 80), &dialog, 4400));
  for (const wchar_t* t : {L"c", L"a", L"b"}) list.AddString(t);
  CString first;
  list.GetText(0, first);
  EXPECT_EQ(first, CString(L"a"));
  EXPECT_EQ(list.SetCurSel(1), LB_ERR) << "single selection calls do not apply";
  // Items 0 and 2 leave a gap at 1, so GetSelItems has to return real indices and not just a run
  // from 0.
  list.SetSel(0);
  list.SetSel(2);
  EXPECT_EQ(list.GetSelCount(), 2);
  int items[4] = {};
  // The 4 is the capacity of the array; the return value is how many entries were filled.
  ASSERT_EQ(list.GetSelItems(4, items), 2);
  EXPECT_EQ(items[0], 0);
  EXPECT_EQ(items[1], 2);
  // Index -1 addresses all items at once, here to clear them.
  list.SetSel(-1, FALSE);
  EXPECT_EQ(list.GetSelCount(), 0);
}

}  // namespace
