// Menus: the resource script's MENU, building popups, item states by command (through submenus) and by
// position, and TrackPopupMenu answered by the test helper (WM_COMMAND to the owner, or the command returned).
#include "platform/ui/menu.h"

#include "tests/platform/ui/controls_fixture.h"

namespace {

using uitest::ControlsTest;

TEST_F(ControlsTest, MenusLoadFromTheResourceScript) {
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_TEST_MENU));
  ASSERT_EQ(menu.GetMenuItemCount(), 2u);
  CString text;
  // The flag decides how the first argument is read. A submenu has no command of its own to search
  // for, so it is addressed by position.
  menu.GetMenuString(0, text, MF_BYPOSITION);
  EXPECT_EQ(text, CString(L"&File"));
  CMenu* file = menu.GetSubMenu(0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetMenuItemCount(), 3u);
  EXPECT_EQ(file->GetMenuItemID(0), static_cast<UINT>(ID_TEST_OPEN));
  EXPECT_EQ(file->GetMenuItemID(1), 0u) << "a separator";
  EXPECT_EQ(menu.GetMenuItemID(1), static_cast<UINT>(-1)) << "a submenu";
  file->GetMenuString(ID_TEST_OPEN, text, MF_BYCOMMAND);
  EXPECT_EQ(text, CString(L"&Open\tCtrl+O"));
  // States by command are found in the submenus.
  EXPECT_EQ(menu.GetMenuState(ID_TEST_EXIT, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  // The return value is the state before the call: the grid item was checked, and the next line
  // shows that it no longer is. EnableMenuItem below reports the earlier grayed state in the same
  // way.
  EXPECT_EQ(menu.CheckMenuItem(ID_TEST_GRID, MF_UNCHECKED), static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(menu.GetMenuState(ID_TEST_GRID, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_EQ(menu.EnableMenuItem(ID_TEST_EXIT, MF_ENABLED), static_cast<UINT>(MF_GRAYED));
  // No item has command 9999, and -1 tells this apart from any earlier state.
  EXPECT_EQ(menu.CheckMenuItem(9999, MF_CHECKED), static_cast<UINT>(-1));

  ASSERT_TRUE(dialog.SetMenu(&menu));
  EXPECT_EQ(dialog.GetMenu()->m_hMenu, menu.m_hMenu);
  // The menu is taken off the dialog while the local CMenu still exists, so the dialog does not
  // keep a menu whose CMenu has ended.
  dialog.SetMenu(nullptr);
}

TEST_F(ControlsTest, PopupsAreBuiltAndEdited) {
  CMenu popup;
  ASSERT_TRUE(popup.CreatePopupMenu());
  popup.AppendMenu(MF_STRING, 10, L"ten");
  popup.AppendMenu(MF_STRING, 30, L"thirty");
  // Position 1 puts the item between "ten" and "thirty".
  popup.InsertMenu(1, MF_BYPOSITION | MF_STRING, 20, L"twenty");
  // With MF_BYCOMMAND the 10 is a command, not a position, so the separator goes in front of "ten"
  // and becomes item 0.
  popup.InsertMenu(10, MF_BYCOMMAND | MF_SEPARATOR);
  CMenu sub;
  sub.CreatePopupMenu();
  sub.AppendMenu(MF_STRING, 40, L"forty");
  // Detach gives up the handle, because the popup now belongs to its parent menu and must not also
  // be destroyed by sub.
  popup.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), L"more");
  std::vector<UINT> ids;
  for (UINT i = 0; i < popup.GetMenuItemCount(); ++i) ids.push_back(popup.GetMenuItemID(static_cast<int>(i)));
  EXPECT_EQ(ids, (std::vector<UINT>{0, 10, 20, 30, static_cast<UINT>(-1)}));
  // Commands 10 to 30 form the group: 20 gets the mark and the others in the range lose theirs.
  EXPECT_TRUE(popup.CheckMenuRadioItem(10, 30, 20, MF_BYCOMMAND));
  EXPECT_EQ(popup.GetMenuState(20, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(popup.GetMenuState(10, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_TRUE(popup.DeleteMenu(40, MF_BYCOMMAND)) << "commands are found in submenus";
  // Deleting command 40 changed only the submenu, so the top level still had five items; removing
  // the separator at position 0 leaves four.
  EXPECT_TRUE(popup.RemoveMenu(0, MF_BYPOSITION));
  EXPECT_EQ(popup.GetMenuItemCount(), 4u);
}

TEST_F(ControlsTest, TrackPopupMenuSendsOrReturnsTheChosenCommand) {
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_TEST_MENU));
  CMenu* file = menu.GetSubMenu(0);
  HMENU shown = nullptr;
  // The answer has to be queued before TrackPopupMenu is called, since the menu takes its choice
  // from it during that call.
  ui::testing::AnswerNextPopupMenu(ID_TEST_OPEN, &shown);
  EXPECT_TRUE(file->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 100, 100, &dialog));
  EXPECT_EQ(shown, file->m_hMenu);
  EXPECT_EQ(dialog.initMenuPopups, 1);
  // The command may reach the dialog only after TrackPopupMenu has returned, so messages are
  // pumped until it is recorded or the wait runs out.
  ui::testing::PumpUntil([&] { return !dialog.menuCommands.empty(); }, 1000);
  EXPECT_EQ(dialog.menuCommands, std::vector<UINT>{ID_TEST_OPEN});

  ui::testing::AnswerNextPopupMenu(ID_TEST_OPEN);
  // With TPM_RETURNCMD the return value is the chosen command itself and not a success flag.
  EXPECT_EQ(file->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &dialog), ID_TEST_OPEN);
  ui::testing::AnswerNextPopupMenu(ID_TEST_EXIT);
  EXPECT_EQ(file->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &dialog), 0) << "a grayed item cannot be chosen";
  // An answer of 0 returns 0, the same result as the grayed item above, so a caller cannot tell
  // the two apart.
  ui::testing::AnswerNextPopupMenu(0);
  EXPECT_EQ(file->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &dialog), 0);
  // Pumping gives a wrongly sent command the chance to arrive; without it the size check could
  // pass too early.
  ui::PumpMessages(1000);
  EXPECT_EQ(dialog.menuCommands.size(), 1u) << "returned commands are not sent";
  // All four queued answers must be used up, or one left over would answer a popup in a later
  // test.
  EXPECT_EQ(ui::PendingPopupAnswers(), 0);
}

}  // namespace
