// The tree view: items under parents in order, values, check boxes, expansion with its notifications, selection
// by the program, the mouse and keys with TVN_SELCHANGED records, stale handles refused, and a set row height.
#include "platform/ui/treectrl.h"

#include "tests/platform/ui/controls_fixture.h"

namespace {

using uitest::ControlsTest;

class TreeTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    tree = static_cast<CTreeCtrl*>(dialog.GetDlgItem(IDC_TEST_TREE));
    site = tree->InsertItem(L"站点");
    tree->SetItemData(site, 1);
    cam2 = tree->InsertItem(L"cam2", site);
    cam1 = tree->InsertItem(L"cam1", site, TVI_FIRST);
    other = tree->InsertItem(L"other");
    dialog.notifies.clear();
  }

  POINT TextCentre(HTREEITEM item) {
    CRect text;
    EXPECT_TRUE(tree->GetItemRect(item, text, TRUE));
    return text.CenterPoint();
  }

  CTreeCtrl* tree = nullptr;
  HTREEITEM site = nullptr, cam1 = nullptr, cam2 = nullptr, other = nullptr;
};

TEST_F(TreeTest, ItemsStandUnderTheirParentsInOrder) {
  EXPECT_EQ(tree->GetCount(), 4u);
  EXPECT_EQ(tree->GetRootItem(), site);
  EXPECT_EQ(tree->GetNextSiblingItem(site), other);
  EXPECT_EQ(tree->GetChildItem(site), cam1);
  EXPECT_EQ(tree->GetNextSiblingItem(cam1), cam2);
  EXPECT_EQ(tree->GetPrevSiblingItem(cam2), cam1);
  EXPECT_EQ(tree->GetParentItem(cam2), site);
  EXPECT_TRUE(tree->ItemHasChildren(site));
  EXPECT_EQ(tree->GetItemText(site), CString(L"站点"));
  EXPECT_EQ(tree->GetItemData(site), 1u);
  HTREEITEM sorted = tree->InsertItem(L"CAM15", site, TVI_SORT);
  EXPECT_EQ(tree->GetNextSiblingItem(cam1), sorted);

  EXPECT_TRUE(tree->DeleteItem(site));
  EXPECT_EQ(tree->GetCount(), 1u);
  EXPECT_EQ(tree->GetItemText(cam1), CString()) << "a deleted item's handle is refused";
  EXPECT_FALSE(tree->SetItemData(cam1, 5));
  const auto codes = dialog.NotifiesFrom(IDC_TEST_TREE);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), TVN_DELETEITEM), 4);
  tree->DeleteAllItems();
  EXPECT_EQ(tree->GetCount(), 0u);
}

TEST_F(TreeTest, ExpandingShowsChildrenAndTellsTheParent) {
  CRect rect;
  EXPECT_FALSE(tree->GetItemRect(cam1, rect, FALSE)) << "a collapsed item's children are not shown";
  EXPECT_TRUE(tree->Expand(site, TVE_EXPAND));
  EXPECT_TRUE(tree->GetItemState(site, TVIS_EXPANDED));
  ASSERT_TRUE(tree->GetItemRect(cam1, rect, FALSE));
  CRect siteRect;
  tree->GetItemRect(site, siteRect, FALSE);
  EXPECT_EQ(rect.top, siteRect.bottom);
  EXPECT_EQ(tree->GetNextVisibleItem(site), cam1);
  EXPECT_EQ(dialog.NotifiesFrom(IDC_TEST_TREE), (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
  EXPECT_FALSE(tree->Expand(other, TVE_EXPAND)) << "an item without children does not expand";
  tree->SelectItem(cam2);
  tree->Expand(site, TVE_COLLAPSE);
  EXPECT_EQ(tree->GetSelectedItem(), site) << "collapsing over the selection moves it up";
}

TEST_F(TreeTest, SelectionByProgramMouseAndKeysReportsOldAndNewItems) {
  EXPECT_TRUE(tree->SelectItem(cam2));
  EXPECT_TRUE(tree->GetItemState(site, TVIS_EXPANDED)) << "selecting shows the item";
  ASSERT_EQ(dialog.treeChanges.size(), 1u);
  EXPECT_EQ(dialog.treeChanges[0].itemOld.hItem, nullptr);
  EXPECT_EQ(dialog.treeChanges[0].itemNew.hItem, cam2);
  EXPECT_EQ(dialog.treeChanges[0].action, TVC_UNKNOWN);

  ui::testing::Click(tree->m_hWnd, TextCentre(other));
  EXPECT_EQ(tree->GetSelectedItem(), other);
  EXPECT_EQ(dialog.treeChanges.back().itemOld.hItem, cam2);
  EXPECT_EQ(dialog.treeChanges.back().action, TVC_BYMOUSE);
  EXPECT_EQ(dialog.NotifiesFrom(IDC_TEST_TREE).back(), NM_CLICK);

  ui::testing::KeyPress(tree->m_hWnd, VK_UP);
  EXPECT_EQ(tree->GetSelectedItem(), cam2);
  EXPECT_EQ(dialog.treeChanges.back().action, TVC_BYKEYBOARD);
  ui::testing::KeyPress(tree->m_hWnd, VK_LEFT);
  EXPECT_EQ(tree->GetSelectedItem(), site);
  ui::testing::KeyPress(tree->m_hWnd, VK_LEFT);
  EXPECT_FALSE(tree->GetItemState(site, TVIS_EXPANDED));
}

TEST_F(TreeTest, CheckBoxesToggleByClickAndSpace) {
  EXPECT_FALSE(tree->GetCheck(other));
  EXPECT_EQ(tree->GetItemState(other, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
  tree->SetCheck(other);
  EXPECT_TRUE(tree->GetCheck(other));
  UINT flags = 0;
  CRect row;
  tree->GetItemRect(site, row, FALSE);
  CRect text;
  tree->GetItemRect(site, text, TRUE);
  const CPoint box(text.left - 8, row.CenterPoint().y);
  EXPECT_EQ(tree->HitTest(box, &flags), site);
  EXPECT_EQ(flags, TVHT_ONITEMSTATEICON);
  ui::testing::Click(tree->m_hWnd, box);
  EXPECT_TRUE(tree->GetCheck(site));
  EXPECT_EQ(tree->GetSelectedItem(), nullptr) << "the check box does not select";
  tree->SelectItem(site);
  ui::testing::KeyPress(tree->m_hWnd, VK_SPACE, L" ");
  EXPECT_FALSE(tree->GetCheck(site));
}

TEST_F(TreeTest, ARefusedSelectionChangeKeepsTheOldItem) {
  tree->SelectItem(site);
  dialog.refuseChanging = true;
  EXPECT_FALSE(tree->SelectItem(other));
  EXPECT_EQ(tree->GetSelectedItem(), site);
  ui::testing::Click(tree->m_hWnd, TextCentre(other));
  EXPECT_EQ(tree->GetSelectedItem(), site);
}

}  // namespace

namespace {

TEST_F(TreeTest, ASetItemHeightPlacesEveryRowAndMinusOneMeasuresAgain) {
  const SHORT measured = tree->GetItemHeight();
  EXPECT_EQ(tree->SetItemHeight(30), measured);
  EXPECT_EQ(tree->GetItemHeight(), 30);
  CRect row;
  ASSERT_TRUE(tree->GetItemRect(other, row, FALSE));
  EXPECT_EQ(row.top, 30) << "the second root row starts one row down";
  EXPECT_EQ(row.Height(), 30);
  EXPECT_EQ(tree->HitTest(CPoint(row.left + 40, 45)), other);
  tree->SetItemHeight(-1);
  EXPECT_EQ(tree->GetItemHeight(), measured);
}

}  // namespace
