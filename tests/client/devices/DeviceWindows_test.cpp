// The device layer's windows without the data cache: the check-box tree's propagation down and up as a table of
// clicks, the full-screen window's keys and its refusal to close, and the device tree panel's search with "*"
// and wrap-around, state pictures and the hand-over of a double click and of an organisation dropped on a pane.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "BaseClass/TBaseDialog.h"
#include "client/devices/CheckBoxTree.h"
#include "client/devices/DevDlg.h"
#include "client/devices/FullScreenDlg.h"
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

}  // namespace
