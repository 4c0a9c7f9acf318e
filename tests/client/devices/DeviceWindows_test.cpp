// The device layer's windows without the data cache: the check-box tree's propagation down and up as a table of
// clicks, the full-screen window's keys and its refusal to close, and the device tree panel's search with "*"
// and wrap-around, state pictures, the hand-over of a double click and of an organisation dropped on a pane, and
// drags that carry the pressed camera however far the cursor has gone.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "BaseClass/TBaseDialog.h"
#include "client/CheckBoxTree.h"
#include "client/devices/DevDlg.h"
#include "client/video/FullScreenDlg.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"

namespace {

class UiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::EnsureApplication();
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

struct Host {
  Host() : dialog(IDD_FULLSCREEN_DLG) {
    dialog.Create(IDD_FULLSCREEN_DLG, nullptr);
    dialog.MoveWindow(0, 0, 600, 600, FALSE);
  }
  ~Host() { dialog.DestroyWindow(); }
  CDialog dialog;
};

// root > A > {a1, a2}, root > B > {b1}: the names are the keys of the table below.
struct CheckTree {
  explicit CheckTree(CWnd* parent) {
    tree.CreateTree(1007, parent);
    items["root"] = tree.InsertItem(L"root", 4, 3);
    items["A"] = tree.InsertItem(L"A", 4, 3, items["root"]);
    items["a1"] = tree.InsertItem(L"a1", 1, 1, items["A"]);
    items["a2"] = tree.InsertItem(L"a2", 1, 1, items["A"]);
    items["B"] = tree.InsertItem(L"B", 4, 3, items["root"]);
    items["b1"] = tree.InsertItem(L"b1", 0, 0, items["B"]);
    for (auto& item : items) tree.SetCheck(item.second, FALSE);
  }
  std::string Checked() {
    std::string out;
    for (const char* name : {"root", "A", "a1", "a2", "B", "b1"}) {
      if (tree.GetCheck(items[name])) out += std::string(out.empty() ? "" : ",") + name;
    }
    return out;
  }
  CCheckBoxTree tree;
  std::map<std::string, HTREEITEM> items;
};

TEST(CheckBoxTreeTest, ClicksCarryTheStateDownAndUp) {
  Host host;
  struct Case {
    const char* name;
    std::vector<const char*> clicks;
    const char* checked;
  } cases[] = {
      {"a device checks its ancestors", {"a1"}, "root,A,a1"},
      {"an organisation checks everything below", {"A"}, "root,A,a1,a2"},
      {"the last device unchecks organisation and root", {"a1", "a1"}, ""},
      {"one of two devices keeps the organisation", {"a1", "a2", "a1"}, "root,A,a2"},
      {"another branch keeps the root", {"a1", "b1", "a1"}, "root,B,b1"},
      {"unchecking the root clears all", {"A", "b1", "root"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckTree tree(&host.dialog);
    for (const char* click : c.clicks) tree.tree.ToggleCheck(tree.items[click]);
    EXPECT_EQ(tree.Checked(), c.checked);
  }
}

class EscapeOwner : public TBaseDialog {
 public:
  EscapeOwner() : TBaseDialog(IDD_FULLSCREEN_DLG, nullptr, L"", L"zh-cn") {}
  int OnEscapeKey() override { return ++escapes; }
  int escapes = 0;
};

TEST(FullScreenTest, EscapeAsksTheOwnerAndNothingElseClosesIt) {
  EscapeOwner owner;
  CFullScreenDlg full;
  full.m_pOwner = &owner;
  ASSERT_EQ(full.ShowFullScreen(), 1);
  ASSERT_EQ(full.ShowFullScreen(), 1) << "a second call reuses the window";
  const HWND window = full.GetSafeHwnd();
  for (int key : {VK_RETURN, VK_SPACE}) {
    ui::testing::KeyPress(window, key);
    ui::testing::PumpFor(20);
  }
  EXPECT_EQ(owner.escapes, 0);
  EXPECT_TRUE(::IsWindow(window) && full.IsWindowVisible());
  full.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  ui::testing::PumpFor(20);
  EXPECT_TRUE(full.IsWindowVisible()) << "the system menu's Close is ignored";
  ui::testing::KeyPress(window, VK_ESCAPE);
  ui::testing::PumpFor(20);
  EXPECT_EQ(owner.escapes, 1);
}

// The device tree panel with recorded hand-overs in place of the pages.
class TreePanel : public CDevDlg {
 public:
  int CurrentMainPage() override { return page; }
  bool IsFeatureEnabled(const char* feature) override { return std::string(feature) == "CVideoManagerDlg"; }
  bool AskOpenOffline() override {
    calls.push_back("ask");
    return answerOk;
  }
  void ShowNothingFound() override { calls.push_back("nothing found"); }
  void PlayInCurrentPane(int64_t id, const CString& name) override { calls.push_back("live " + std::to_string(id)); }
  void PlayInAiPage(int64_t id, const CString&) override { calls.push_back("ai " + std::to_string(id)); }
  int SearchPlayback(POINT*, int64_t id, const CString&) override {
    calls.push_back("playback " + std::to_string(id));
    return 0;
  }
  int PaneFromPoint(POINT) override { return dropPane; }
  int PaneCount() override { return 4; }
  void PlayInPane(int pane, int64_t id, const CString&, int stream) override {
    calls.push_back("pane " + std::to_string(pane) + " " + std::to_string(id) + " " + std::to_string(stream));
  }
  void SelectPaneOf(int64_t id) override { calls.push_back("select pane of " + std::to_string(id)); }
  int page = 0;
  bool answerOk = true;
  int dropPane = 2;
  std::vector<std::string> calls;
};

struct DemoTree {
  explicit DemoTree(TreePanel& panel) {
    const wchar_t* names[] = {L"Gate east", L"Gate west", L"Lobby", L"Yard", L"Dock", L"Store"};
    const int states[] = {1, 0, 1, 1, 1, 1};
    for (int i = 0; i < 6; ++i) {
      devices[i].name = names[i];
      devices[i].status = states[i];
      devices[i].idText.Format(L"%d", 101 + i);
    }
    devices[5].ip = L"p2p:ABC123";
    root = panel.InsertItem(0, L"Office(6)", 4, 3, &organs[0]);
    for (int i = 0; i < 3; ++i) items[i] = panel.InsertItem(root, names[i], states[i], states[i], &devices[i]);
    branch = panel.InsertItem(root, L"Back(3)", 4, 3, &organs[1]);
    for (int i = 3; i < 6; ++i) items[i] = panel.InsertItem(branch, names[i], states[i], states[i], &devices[i]);
    panel.ExpandAll();
  }
  _DEVICE_INFO devices[6];
  _ORGAN_INFO organs[2];
  uint64_t root, branch, items[6];
};

// A tree panel in its host, holding the demo tree.
class DeviceTreePanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(panel.Create(IDD_DEVDLG, &host.dialog));
    demo = std::make_unique<DemoTree>(panel);
  }
  static HTREEITEM item(uint64_t value) { return reinterpret_cast<HTREEITEM>(value); }

  Host host;
  TreePanel panel;
  std::unique_ptr<DemoTree> demo;
};

TEST_F(DeviceTreePanelTest, SearchMatchesWildcardsAndWrapsAround) {
  auto selected = [this] { return panel.m_tree.GetItemText(panel.m_tree.GetSelectedItem()); };
  ASSERT_TRUE(panel.Search(L"Gate*"));
  EXPECT_EQ(selected(), CString(L"Gate east"));
  ASSERT_TRUE(panel.Search(L"Gate*"));
  EXPECT_EQ(selected(), CString(L"Gate west")) << "the next search goes on after the found item";
  ASSERT_TRUE(panel.Search(L"Gate*"));
  EXPECT_EQ(selected(), CString(L"Gate east")) << "and wraps to the top";
  ASSERT_TRUE(panel.Search(L"*ore"));
  EXPECT_EQ(selected(), CString(L"Store"));
  ASSERT_TRUE(panel.Search(L"b"));
  EXPECT_EQ(selected(), CString(L"Lobby")) << "one character: contained";
  EXPECT_FALSE(panel.Search(L"*a*b*"));
  EXPECT_EQ(panel.calls, std::vector<std::string>{"nothing found"});
  EXPECT_EQ(selected(), CString(L"Lobby")) << "a failed search keeps the selection";
}

TEST_F(DeviceTreePanelTest, DoubleClicksAndDropsReachThePages) {
  struct Case {
    const char* name;
    int page;
    int index;  // -1: the organisation
    bool answer;
    std::vector<std::string> calls;
  } cases[] = {
      {"live view", 0, 0, true, {"live 101"}},
      {"offline on the live view asks, Cancel opens nothing", 0, 1, false, {"ask"}},
      {"offline on the live view asks, OK opens", 0, 1, true, {"ask", "live 102"}},
      {"AI page", 7, 2, true, {"ai 103"}},
      {"playback skips offline cameras without asking", 1, 1, true, {}},
      {"playback", 1, 3, true, {"playback 104"}},
      {"an organisation opens nothing", 0, -1, true, {}},
      {"device management opens nothing", 4, 0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel.calls.clear();
    panel.page = c.page;
    panel.answerOk = c.answer;
    panel.OpenItem(item(c.index < 0 ? demo->root : demo->items[c.index]));
    EXPECT_EQ(panel.calls, c.calls);
  }

  SCOPED_TRACE("an organisation dropped on pane 3 of 4 opens its first two online cameras");
  panel.calls.clear();
  panel.page = 0;
  panel.m_tree.SelectItem(item(demo->root));
  panel.DropAt(POINT{10, 10});
  EXPECT_EQ(panel.calls, (std::vector<std::string>{"pane 2 101 -1", "pane 3 103 -1"}));
  panel.calls.clear();
  panel.dropPane = 0;
  panel.m_tree.SelectItem(item(demo->items[5]));
  panel.DropAt(POINT{10, 10});
  EXPECT_EQ(panel.calls, std::vector<std::string>{"pane 0 106 1"}) << "a P2P camera takes stream 1";
}

// A pane's click selects its camera and clicks the tree as the operator would, with the cursor over the pane:
// the earlier click's highlight and memory go, and no row folds. The search button carries its tip.
TEST_F(DeviceTreePanelTest, APaneClickSelectsItsCameraAndClicksTheTree) {
  panel.page = 3;
  panel.m_tree.SelectDropTarget(item(demo->items[2]));
  panel.m_hLastClicked = item(demo->items[2]);
  SetCursorPos(-400, -400);  // over the pane, far from the tree
  panel.SelectFromPane(item(demo->items[4]));
  EXPECT_EQ(panel.m_tree.GetSelectedItem(), item(demo->items[4]));
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return panel.m_hLastClicked == nullptr; }));
  EXPECT_EQ(panel.m_tree.GetDropHilightItem(), nullptr);
  EXPECT_EQ(panel.m_tree.GetSelectedItem(), item(demo->items[4]));
  EXPECT_NE(panel.m_tree.GetItemState(item(demo->root), TVIS_EXPANDED) & TVIS_EXPANDED, 0u) << "no row folds";
  EXPECT_TRUE(panel.calls.empty());

  CString tip;
  panel.m_searchTip.GetText(tip, panel.GetDlgItem(IDC_DEV_SEARCH));
  EXPECT_EQ(tip, CString(L"搜索设备"));
}

TEST_F(DeviceTreePanelTest, AMouseDragCarriesACameraOntoAPane) {
  EXPECT_EQ(panel.m_tree.GetBkColor(), RGB(0, 34, 93));
  EXPECT_EQ(panel.m_tree.GetItemHeight(), 20);
  CRect text;
  ASSERT_TRUE(panel.m_tree.GetItemRect(item(demo->items[2]), text, TRUE));
  const POINT from = text.CenterPoint();
  POINT screen = from;
  panel.m_tree.ClientToScreen(&screen);
  SetCursorPos(screen.x, screen.y);
  panel.page = 0;
  panel.dropPane = 1;
  ui::testing::MouseDown(panel.m_tree.m_hWnd, from);
  ui::testing::PumpFor(5);
  ui::testing::MouseMove(panel.m_tree.m_hWnd, POINT{from.x + 8, from.y + 1}, true);
  ui::testing::PumpFor(5);
  ASSERT_TRUE(panel.IsDragging());
  EXPECT_EQ(panel.m_tree.GetSelectedItem(), item(demo->items[2]));
  EXPECT_EQ(::GetCapture(), panel.GetSafeHwnd()) << "the panel holds the mouse while dragging";
  EXPECT_NE(ImageList_GetDragImage(nullptr, nullptr), nullptr) << "the camera's picture follows the cursor";
  // The drag goes on in the panel (the capture): over the tree's first row the row is the drop target.
  CRect first;
  panel.m_tree.GetItemRect(panel.m_tree.GetRootItem(), first, TRUE);
  POINT overRoot = first.CenterPoint();
  panel.m_tree.ClientToScreen(&overRoot);
  panel.ScreenToClient(&overRoot);
  ui::testing::MouseMove(panel.m_hWnd, overRoot, true);
  ui::testing::PumpFor(5);
  EXPECT_EQ(panel.m_tree.GetDropHilightItem(), panel.m_tree.GetRootItem());
  ui::testing::MouseUp(panel.m_hWnd, overRoot);
  ui::testing::PumpFor(5);
  EXPECT_FALSE(panel.IsDragging());
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
  EXPECT_EQ(panel.m_tree.GetDropHilightItem(), nullptr);
  EXPECT_EQ(panel.calls, std::vector<std::string>{"pane 1 103 -1"});

  SCOPED_TRACE("pages other than the live view and playback drag nothing; playback drags no organisation");
  panel.page = 4;
  EXPECT_EQ(panel.BeginDragAt(item(demo->items[0])), -1);
  panel.page = 1;
  EXPECT_EQ(panel.BeginDragAt(item(demo->root)), -1);
  EXPECT_FALSE(panel.IsDragging());
}

// A fast drag: the cursor has left the pressed row by the time the tree's begin-drag notice is handled (the
// move that started the drag is still queued when the cursor goes on). The drag carries the pressed camera,
// never the one under the cursor, and does not fall through when the cursor is off the tree.
TEST_F(DeviceTreePanelTest, AFastDragCarriesThePressedCameraWhereverTheCursorIsByThen) {
  struct Case {
    const char* name;
    int pressed;    // the camera pressed; each case presses its own row, so no press makes a double click
    int cursorOn;   // the camera under the cursor when the notice is handled, -1 off the tree
    const char* dropped;
  } cases[] = {{"the cursor is over another camera", 2, 4, "pane 1 103 -1"},
               {"the cursor is off the tree", 4, -1, "pane 1 105 -1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel.calls.clear();
    panel.page = 0;
    panel.dropPane = 1;
    panel.m_tree.SelectItem(item(demo->items[0]));
    CRect pressed, tree;
    ASSERT_TRUE(panel.m_tree.GetItemRect(item(demo->items[c.pressed]), pressed, TRUE));
    panel.m_tree.GetWindowRect(&tree);
    const POINT from = pressed.CenterPoint();
    POINT screen = from;
    panel.m_tree.ClientToScreen(&screen);
    SetCursorPos(screen.x, screen.y);
    ui::testing::MouseDown(panel.m_tree.m_hWnd, from);
    ui::testing::PumpFor(5);
    ui::testing::MouseMove(panel.m_tree.m_hWnd, POINT{from.x + 8, from.y + 1}, true);
    // The move waits in the queue while the cursor goes on.
    POINT later{tree.right + 60, tree.bottom + 60};
    if (c.cursorOn >= 0) {
      CRect other;
      ASSERT_TRUE(panel.m_tree.GetItemRect(item(demo->items[c.cursorOn]), other, TRUE));
      later = other.CenterPoint();
      panel.m_tree.ClientToScreen(&later);
    }
    SetCursorPos(later.x, later.y);
    ui::testing::PumpFor(5);
    ASSERT_TRUE(panel.IsDragging());
    EXPECT_EQ(panel.m_tree.GetSelectedItem(), item(demo->items[c.pressed]));
    POINT inPanel = later;
    panel.ScreenToClient(&inPanel);
    ui::testing::MouseUp(panel.m_hWnd, inPanel);
    ui::testing::PumpFor(5);
    EXPECT_FALSE(panel.IsDragging());
    EXPECT_EQ(panel.calls, std::vector<std::string>{c.dropped}) << "the pressed camera reaches the pane";
  }
}

// The operator clicks one camera, drags another onto a pane to the right of the tree and clicks that pane, the
// cursor level with a third camera's row: only the dragged camera stays highlighted, during the drag over the
// pane and after the pane's click, and the pane's click selects no other camera's pane.
TEST_F(DeviceTreePanelTest, AfterADragOntoAPaneOnlyTheDraggedCameraIsHighlighted) {
  panel.page = 0;
  panel.dropPane = 1;
  const auto press = [&](HTREEITEM target) {
    CRect text;
    panel.m_tree.GetItemRect(target, text, TRUE);
    POINT screen = text.CenterPoint();
    panel.m_tree.ClientToScreen(&screen);
    SetCursorPos(screen.x, screen.y);
    ui::testing::MouseDown(panel.m_tree.m_hWnd, text.CenterPoint());
    ui::testing::PumpFor(5);
    return text.CenterPoint();
  };
  const auto highlighted = [&] {
    std::vector<HTREEITEM> rows;
    for (HTREEITEM row = panel.m_tree.GetRootItem(); row != nullptr; row = panel.m_tree.GetNextVisibleItem(row)) {
      if (row == panel.m_tree.GetSelectedItem() || (panel.m_tree.GetItemState(row, TVIS_DROPHILITED) & TVIS_DROPHILITED)) {
        rows.push_back(row);
      }
    }
    return rows;
  };
  const POINT first = press(item(demo->items[0]));
  ui::testing::MouseUp(panel.m_tree.m_hWnd, first);
  ui::testing::PumpFor(5);
  ASSERT_EQ(panel.m_tree.GetDropHilightItem(), item(demo->items[0])) << "the click marks its camera";

  const HTREEITEM dragged = item(demo->items[2]);
  const POINT from = press(dragged);
  ui::testing::MouseMove(panel.m_tree.m_hWnd, POINT{from.x + 8, from.y}, true);
  ui::testing::PumpFor(5);
  ASSERT_TRUE(panel.IsDragging());

  CRect tree, yard;
  panel.m_tree.GetWindowRect(&tree);
  panel.m_tree.GetItemRect(item(demo->items[3]), yard, TRUE);
  POINT overPane{tree.right + 40, 0};
  POINT yardRow = yard.CenterPoint();
  panel.m_tree.ClientToScreen(&yardRow);
  overPane.y = yardRow.y;
  SetCursorPos(overPane.x, overPane.y);
  POINT inPanel = overPane;
  panel.ScreenToClient(&inPanel);
  ui::testing::MouseMove(panel.m_hWnd, inPanel, true);
  ui::testing::PumpFor(5);
  EXPECT_EQ(panel.m_tree.GetDropHilightItem(), nullptr) << "no row is a drop target while over the pane";
  ui::testing::MouseUp(panel.m_hWnd, inPanel);
  ui::testing::PumpFor(5);
  ASSERT_FALSE(panel.IsDragging());

  panel.SelectFromPane(dragged);  // the pane's click, as its WM_SELECT_DEVICE does
  ui::testing::PumpFor(10);
  EXPECT_EQ(highlighted(), std::vector<HTREEITEM>{dragged});
  EXPECT_EQ(panel.calls, (std::vector<std::string>{"select pane of 101", "pane 1 103 -1"}))
      << "the first click selects its camera's pane, the pane's click none";
}

}  // namespace
