// The tree view: items under parents in order, values, check boxes, expansion with its notifications, selection
// by the program, the mouse and keys with TVN_SELCHANGED records, stale handles refused, drags begun by a moving
// press, the drop highlight, colours and the drag picture.
#include "platform/ui/treectrl.h"

#include <algorithm>
#include <memory>

#include "platform/ui/textwatch.h"
#include "tests/platform/ui/controls_fixture.h"

namespace {

using uitest::ControlsTest;

// Gives each test the same four items: site holding cam1 and cam2, then other beside it. Site
// starts collapsed and nothing is selected, and several tests depend on both.
class TreeTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    tree = static_cast<CTreeCtrl*>(dialog.GetDlgItem(IDC_TEST_TREE));
    site = tree->InsertItem(L"站点");
    tree->SetItemData(site, 1);
    cam2 = tree->InsertItem(L"cam2", site);
    // Added after cam2 but placed ahead of it by TVI_FIRST, so the order cam1, cam2 can only come
    // from the insert position and not from the order of the calls.
    cam1 = tree->InsertItem(L"cam1", site, TVI_FIRST);
    other = tree->InsertItem(L"other");
    // Drops whatever building the tree reported, so that tests can compare the whole list of codes
    // with what their own steps cause.
    dialog.notifies.clear();
  }

  // The point is in the tree's client coordinates, ready for the mouse helpers. The item must be
  // showing: under a collapsed parent GetItemRect fails, so expand the parent first.
  POINT TextCentre(HTREEITEM item) {
    CRect text;
    EXPECT_TRUE(tree->GetItemRect(item, text, TRUE));
    return text.CenterPoint();
  }

  // Borrowed from the dialog, which looks it up by id; the tests do not delete it.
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
  // Sorting ignores case: CAM15 follows cam1, its prefix. By character code the capital C would
  // put it ahead of cam1.
  HTREEITEM sorted = tree->InsertItem(L"CAM15", site, TVI_SORT);
  EXPECT_EQ(tree->GetNextSiblingItem(cam1), sorted);

  // Five items exist by now. Deleting site takes cam1, CAM15 and cam2 with it, which leaves only
  // other and accounts for the four TVN_DELETEITEM codes counted below.
  EXPECT_TRUE(tree->DeleteItem(site));
  EXPECT_EQ(tree->GetCount(), 1u);
  EXPECT_EQ(tree->GetItemText(cam1), CString()) << "a deleted item's handle is refused";
  EXPECT_FALSE(tree->SetItemData(cam1, 5));
  // Copied before DeleteAllItems runs, so the deletion of other cannot add to the count.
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
  // The first child's row begins exactly where its parent's row ends, with no gap or overlap.
  EXPECT_EQ(rect.top, siteRect.bottom);
  EXPECT_EQ(tree->GetNextVisibleItem(site), cam1);
  EXPECT_EQ(dialog.NotifiesFrom(IDC_TEST_TREE), (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
  EXPECT_FALSE(tree->Expand(other, TVE_EXPAND)) << "an item without children does not expand";
  // Puts the selection inside the branch that is about to be hidden; without it the collapse would
  // have nothing to move.
  tree->SelectItem(cam2);
  tree->Expand(site, TVE_COLLAPSE);
  EXPECT_EQ(tree->GetSelectedItem(), site) << "collapsing over the selection moves it up";
}

TEST_F(TreeTest, SelectionByProgramMouseAndKeysReportsOldAndNewItems) {
  // cam2 sits under the collapsed site, so selecting it has to open the parent as well.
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
  // NM_CLICK is the last code, so the selection has already changed when the dialog hears of the
  // click.
  EXPECT_EQ(dialog.NotifiesFrom(IDC_TEST_TREE).back(), NM_CLICK);

  // Site is still expanded, so the row above other is cam2 and not site. Up walks the visible
  // rows, not the siblings.
  ui::testing::KeyPress(tree->m_hWnd, VK_UP);
  EXPECT_EQ(tree->GetSelectedItem(), cam2);
  EXPECT_EQ(dialog.treeChanges.back().action, TVC_BYKEYBOARD);
  // Left does two different things: on cam2, which has no children, it moves to the parent; on the
  // expanded site, the second press collapses it and keeps the selection there.
  ui::testing::KeyPress(tree->m_hWnd, VK_LEFT);
  EXPECT_EQ(tree->GetSelectedItem(), site);
  ui::testing::KeyPress(tree->m_hWnd, VK_LEFT);
  EXPECT_FALSE(tree->GetItemState(site, TVIS_EXPANDED));
}

TEST_F(TreeTest, CheckBoxesToggleByClickAndSpace) {
  EXPECT_FALSE(tree->GetCheck(other));
  // With check boxes, state image 1 is the empty box and 2 the ticked one, so an unticked item
  // reports index 1 and not 0.
  EXPECT_EQ(tree->GetItemState(other, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
  tree->SetCheck(other);
  EXPECT_TRUE(tree->GetCheck(other));
  UINT flags = 0;
  CRect row;
  tree->GetItemRect(site, row, FALSE);
  CRect text;
  tree->GetItemRect(site, text, TRUE);
  // The box is drawn just left of the text, so 8 pixels before the text's edge falls inside it.
  // The hit test confirms this before the click, which keeps a layout failure apart from a
  // toggling failure.
  const CPoint box(text.left - 8, row.CenterPoint().y);
  EXPECT_EQ(tree->HitTest(box, &flags), site);
  EXPECT_EQ(flags, TVHT_ONITEMSTATEICON);
  ui::testing::Click(tree->m_hWnd, box);
  EXPECT_TRUE(tree->GetCheck(site));
  EXPECT_EQ(tree->GetSelectedItem(), nullptr) << "the check box does not select";
  // Space acts on the selected item, and the click on the box selected nothing, so site is
  // selected first. It is ticked at this point, and the key clears it.
  tree->SelectItem(site);
  ui::testing::KeyPress(tree->m_hWnd, VK_SPACE, L" ");
  EXPECT_FALSE(tree->GetCheck(site));
}

// A point outside the client area hits nothing, even level with a row: callers hit-test the cursor wherever it is.
TEST_F(TreeTest, PointsOutsideTheClientAreaHitNoItem) {
  // The side cases use the height of site's row, so a hit test that looked only at y would wrongly
  // find site. The last case takes the client's right and bottom values themselves, which are
  // already outside because those edges are exclusive, and expects both flags at once.
  CRect client, row;
  tree->GetClientRect(&client);
  tree->GetItemRect(site, row, FALSE);
  struct Case {
    const char* name;
    CPoint point;
    UINT flags;
  } cases[] = {{"right of the rows", CPoint(client.right + 30, row.CenterPoint().y), TVHT_TORIGHT},
               {"left of the rows", CPoint(-30, row.CenterPoint().y), TVHT_TOLEFT},
               {"above", CPoint(5, -3), TVHT_ABOVE},
               {"below, to the right", CPoint(client.right, client.bottom), TVHT_BELOW | TVHT_TORIGHT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UINT flags = 0;
    EXPECT_EQ(tree->HitTest(c.point, &flags), nullptr);
    EXPECT_EQ(flags, c.flags);
  }
  // The counterpart to the cases above: the same row is hit from inside, so their null results
  // come from the position and not from a tree that never reports a hit.
  UINT flags = 0;
  EXPECT_EQ(tree->HitTest(row.CenterPoint(), &flags), site) << "inside, the row is hit";
}

TEST_F(TreeTest, ARefusedSelectionChangeKeepsTheOldItem) {
  tree->SelectItem(site);
  // Set only after site is selected, since that first change would be refused too. From here the
  // program's call and the user's click must both fail.
  dialog.refuseChanging = true;
  EXPECT_FALSE(tree->SelectItem(other));
  EXPECT_EQ(tree->GetSelectedItem(), site);
  ui::testing::Click(tree->m_hWnd, TextCentre(other));
  EXPECT_EQ(tree->GetSelectedItem(), site);
}

TEST_F(TreeTest, APressThatMovesBeginsADragInsteadOfAClick) {
  tree->Expand(site, TVE_EXPAND);
  const POINT from = TextCentre(cam1);
  ui::testing::MouseDown(tree->m_hWnd, from);
  ui::testing::PumpFor(5);
  // Three pixels is still within the drag distance; the next move, 12 across and 6 down from the
  // press, is beyond it.
  ui::testing::MouseMove(tree->m_hWnd, POINT{from.x + 3, from.y}, true);
  ui::testing::PumpFor(5);
  EXPECT_EQ(dialog.drags.size(), 0u) << "a move within the drag distance is still a click";
  ui::testing::MouseMove(tree->m_hWnd, POINT{from.x + 12, from.y + 6}, true);
  ui::testing::PumpFor(5);
  ASSERT_EQ(dialog.drags.size(), 1u);
  EXPECT_EQ(dialog.drags[0].itemNew.hItem, cam1);
  // The record carries the point of the press, not the point where the move crossed the drag
  // distance.
  EXPECT_EQ(dialog.drags[0].ptDrag.x, from.x);
  ui::testing::MouseMove(tree->m_hWnd, POINT{from.x + 30, from.y + 6}, true);
  ui::testing::PumpFor(5);
  ui::testing::MouseUp(tree->m_hWnd, POINT{from.x + 30, from.y + 6});
  ui::testing::PumpFor(5);
  EXPECT_EQ(dialog.drags.size(), 1u) << "one drag per press";
  const auto codes = dialog.NotifiesFrom(IDC_TEST_TREE);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<UINT>(NM_CLICK)), 0) << "a drag ends in no click";

  ui::testing::MouseDown(tree->m_hWnd, TextCentre(other));
  ui::testing::PumpFor(5);
  // The false says the button is not held. Twenty pixels would be far enough for a drag, so only
  // the missing button can prevent one.
  ui::testing::MouseMove(tree->m_hWnd, POINT{TextCentre(other).x + 20, TextCentre(other).y}, false);
  ui::testing::PumpFor(5);
  EXPECT_EQ(dialog.drags.size(), 1u) << "a move without the button held drags nothing";
  ui::testing::MouseUp(tree->m_hWnd, TextCentre(other));
  ui::testing::PumpFor(5);
}

TEST_F(TreeTest, DropHighlightColoursAndDragPicture) {
  tree->Expand(site, TVE_EXPAND);
  EXPECT_TRUE(tree->SelectDropTarget(cam2));
  EXPECT_EQ(tree->GetDropHilightItem(), cam2);
  EXPECT_TRUE(tree->GetItemState(cam2, TVIS_DROPHILITED));
  EXPECT_EQ(tree->GetSelectedItem(), nullptr) << "the drop highlight is not the selection";
  // Only one item is highlighted at a time: moving the highlight to cam1 takes it off cam2.
  EXPECT_TRUE(tree->SelectDropTarget(cam1));
  EXPECT_FALSE(tree->GetItemState(cam2, TVIS_DROPHILITED));
  tree->DeleteItem(cam1);
  EXPECT_EQ(tree->GetDropHilightItem(), nullptr) << "a deleted target leaves no stale highlight";

  tree->SetBkColor(RGB(0, 34, 93));
  tree->SetTextColor(RGB(255, 255, 255));
  tree->SetItemHeight(20);
  EXPECT_EQ(tree->GetItemHeight(), 20);
  CRect row;
  tree->GetItemRect(site, row, FALSE);
  EXPECT_EQ(row.Height(), 20);
  const QImage shot = ui::testing::Grab(tree->m_hWnd);
  // Sampled near the bottom right corner, away from the item texts at the top left.
  EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() - 3), QColor(0, 34, 93)) << "the background colour fills the tree";

  // The caller owns the returned image list, hence the unique_ptr.
  std::unique_ptr<CImageList> picture(tree->CreateDragImage(other));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetImageCount(), 1);
  EXPECT_EQ(tree->CreateDragImage(cam1), nullptr) << "a deleted item has no picture";
  // The hotspot (10, 10) is the cursor's place within the picture. After the move to (140, 70) the
  // reported point is the picture's top left corner: 140 - 10 = 130 and 70 - 10 = 60.
  EXPECT_TRUE(picture->BeginDrag(0, CPoint(10, 10)));
  EXPECT_TRUE(CImageList::DragEnter(nullptr, CPoint(100, 50)));
  EXPECT_TRUE(CImageList::DragMove(CPoint(140, 70)));
  POINT at{}, hotspot{};
  EXPECT_EQ(ImageList_GetDragImage(&at, &hotspot), picture->GetSafeHandle());
  EXPECT_EQ(at.x, 130);
  EXPECT_EQ(at.y, 60);
  CImageList::DragLeave(nullptr);
  CImageList::EndDrag();
  // After EndDrag no picture is current. Both output pointers may be null when only the handle is
  // wanted.
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
}

// A tree exactly some rows high draws those rows and no row starting at its bottom edge, where nothing of it
// shows.
TEST_F(TreeTest, PaintingDrawsNoRowBelowTheClientArea) {
  // Far more rows than the five that will fit, so a sixth is waiting right at the bottom edge.
  for (int i = 0; i < 30; ++i) tree->InsertItem(L"row");
  const int rows = 5;
  CRect frame;
  tree->GetWindowRect(&frame);
  CRect client;
  tree->GetClientRect(&client);
  // Frame height minus client height is what the borders take; adding five rows makes the client
  // area exactly that high. With 20-pixel rows and 4 pixels of border, the window would be 104
  // high.
  tree->SetWindowPos(nullptr, 0, 0, frame.Width(), frame.Height() - client.Height() + rows * tree->GetItemHeight(),
                     SWP_NOMOVE | SWP_NOZORDER);
  tree->GetClientRect(&client);
  ASSERT_EQ(client.Height(), rows * tree->GetItemHeight());
  int drawn = 0;
  int lowest = 0;
  // Counts only this tree's texts, since other windows may paint too. The callback refers to local
  // variables, so it has to be removed before the test returns.
  ui::WatchDrawnTexts([&](const ui::DrawnText& text) {
    if (text.window != tree->GetSafeHwnd()) return;
    ++drawn;
    lowest = std::max<int>(lowest, text.need.top);
  });
  tree->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  ui::testing::PumpFor(5);
  ui::WatchDrawnTexts(nullptr);
  EXPECT_EQ(drawn, rows);
  // A row starting on the edge would have a top equal to client.bottom, so the comparison is
  // strict.
  EXPECT_LT(lowest, client.bottom);
}

}  // namespace
