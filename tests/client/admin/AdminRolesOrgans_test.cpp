// The roles page and the device group page against the test server, driven as a user drives them: a built-in
// role shown with every right and locked buttons; a role added, renamed, given a device and deleted through
// its dialogs; a user who is not the administrator ticking only rights they hold; groups added, refused,
// deleted with their devices moving to the default group, devices allocated and refused while a role holds
// them; the selection found again or dropped after the tree is rebuilt; and the gallery pictures of the pages
// and their dialogs in Chinese and English.
#include <QImage>

#include <functional>
#include <set>
#include <string>

#include "client/admin/AdminModel.h"
#include "client/admin/OrganAddDlg.h"
#include "client/admin/OrganAllocateDeviceDlg.h"
#include "client/admin/OrganMngDlg.h"
#include "client/admin/RoleAddDlg.h"
#include "client/admin/RoleAllocateDeviceDlg.h"
#include "client/admin/RoleManagerDlg.h"
#include "tests/client/admin/AdminPageFixture.h"
#include "tests/support/ProgramEnv.h"

namespace {

using namespace admin_test;

// CWnd::FromHandle returns the C++ object attached to the handle, and the dynamic_cast turns an
// object of another class into null. Callers therefore check for null before they reach into the
// dialog's trees and lists.
template <typename Dialog>
Dialog* DialogOf(HWND hwnd) {
  return dynamic_cast<Dialog*>(CWnd::FromHandle(hwnd));
}

// Gives each test the same small site: group 1 with devices 11 gate and 12 yard, and its child
// group 2 with device 13 desk. Role rows are left as the base fixture has them, and the tests
// count on one role being there, at row 0 of the list.
class RolesOrgansTest : public AdminPagesTest {
 protected:
  void SetUp() override {
    AdminPagesTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that method, so it has to be
    // asked for here, or the statements below would run without a usable database.
    if (IsSkipped() || HasFatalFailure()) return;
    // The deletes come first so that the fixed ids 2 and 11 to 13 are free for the inserts. Group
    // 1 is kept because the new group names it as its parent.
    ASSERT_TRUE(Db().Execute(
        "DELETE FROM sys_device; DELETE FROM sys_organ WHERE id<>1; DELETE FROM sys_role_device;"
        "DELETE FROM sys_role_organ; DELETE FROM sys_systemlog;"
        "INSERT INTO sys_organ (id, proj_id, name, parent_id, virtualRoot, remark) VALUES (2, 1, '大厅', 1, 0, '一楼');"
        "INSERT INTO sys_device (id, proj_id, organ_id, name, ip, ptzport) VALUES "
        "(11, 1, 1, 'gate', '10.0.0.11', 80), (12, 1, 1, 'yard', '10.0.0.12', 80), (13, 1, 2, 'desk', '10.0.0.13', 80)"));
    theApp.m_nVirtualRootOrganId = 1;
    // The rows above were written past the cache, so it must read them before a page is built from
    // it.
    ASSERT_TRUE(m_cache->reloadAll());
  }

  // A query without a value and one that yields an empty text both come back as "". The tests
  // therefore compare with a count or a definite text and never expect "".
  std::string Value(const std::string& sql) { return Db().QueryValue(sql).value_or(""); }
};

// One role is carried through the whole test, each step starting from the state the step before
// left. The database is read after each save, so that a page showing the right thing over a wrong
// row does not pass.
TEST_F(RolesOrgansTest, ARoleIsAddedRenamedGivenADeviceAndDeletedThroughItsDialogs) {
  CRoleManagerDlg page(Host(), L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_ROLEMANAGER_DLG, Host()));
  page.MoveWindow(0, 0, 1150, 600);
  page.ShowWindow(SW_SHOW);
  page.InitLayout();
  ASSERT_EQ(page.m_roleList.GetItemCount(), 1);
  page.SelectRole(0);
  EXPECT_FALSE(page.m_btnEdit.IsWindowEnabled()) << "a built-in role cannot be changed here";
  EXPECT_FALSE(page.m_btnAuth.IsWindowEnabled());
  // Both sides count right keys: the ticked ones against those the page has an item for. Equal
  // sizes mean that no item of the tree is left unticked.
  EXPECT_EQ(TickedRightKeys(&page.m_rightsTree, page.m_itemToKey).size(), page.m_keyToItem.size());
  EXPECT_EQ(page.m_deviceList.GetItemCount(), 3) << "role 1 sees every device";

  // The answer is queued before the click, because the click opens a modal dialog and returns only
  // when that has closed. The message box answer inside is queued the same way, just ahead of the
  // OK that raises it.
  ui::testing::AnswerNextModal([&](HWND dialog) {
    CRoleAddDlg* editor = DialogOf<CRoleAddDlg>(dialog);
    ASSERT_NE(editor, nullptr);
    std::wstring shown;
    ui::testing::AnswerNextMessageBox(IDOK, &shown);
    // The first OK meets an empty name. The editor has to stay open after the message, since the
    // name is typed into the same dialog and OK is clicked again.
    ui::testing::Click(GetDlgItem(dialog, IDOK));
    EXPECT_EQ(shown, L"角色名称不能为空");
    TypeInto(dialog, IDC_EDIT_ROLEADD_NAME, L"guard");
    // Only the child right is clicked. The stored text checked below also holds "video", so
    // ticking a child has to tick the module above it.
    editor->m_tree.ClickCheck(editor->m_keyToItem.at("video_playvideo"));
    ui::testing::Click(GetDlgItem(dialog, IDOK));
  });
  ui::testing::Click(page.m_btnAdd.GetSafeHwnd());
  ASSERT_EQ(page.m_roleList.GetItemCount(), 2);
  // The id is copied now because the page's current role changes as other rows are picked, and is
  // -1 after the delete at the end. The later queries all look for this role by it.
  const std::string id = std::to_string(page.m_nRoleId);
  EXPECT_EQ(Value("SELECT rolejson FROM sys_role WHERE id=" + id), "{\"video\":1,\"video_playvideo\":1}\n");
  EXPECT_EQ(page.m_roleList.GetItemText(1, 0), CString(L"guard"));
  EXPECT_TRUE(page.m_btnEdit.IsWindowEnabled()) << "the new role is current";
  EXPECT_EQ(TickedRightKeys(&page.m_rightsTree, page.m_itemToKey),
            (std::set<std::string>{"video", "video_playvideo"}))
      << "the page ticks the new role's rights";
  page.SelectRole(0);
  page.SelectRole(1);
  EXPECT_EQ(TickedRightKeys(&page.m_rightsTree, page.m_itemToKey),
            (std::set<std::string>{"video", "video_playvideo"}))
      << "picked again after the administrator";
  // What the operator sees: a granted right's box differs from a right's the role lacks, and from its own box
  // while another role without it is current.
  const auto box = [&page](const char* key) {
    // With TRUE the rectangle covers the item's text alone, and the box is drawn to its left. The
    // copy is thus the 18 pixel strip before the text: for a text starting at x = 60, columns 42
    // to 59.
    CRect text;
    page.m_rightsTree.GetItemRect(page.m_keyToItem.at(key), &text, TRUE);
    // Paints at once, so that the grab does not pick up a picture from before the last change of
    // role.
    page.m_rightsTree.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return ui::testing::Grab(page.m_rightsTree.GetSafeHwnd()).copy(text.left - 18, text.top, 18, text.Height());
  };
  const QImage granted = box("video_playvideo");
  // An empty picture would differ from a drawn box, and the comparison below would then pass
  // without a tick having been seen.
  EXPECT_FALSE(granted.isNull());
  EXPECT_NE(granted, box("video_ptzctrl")) << "no tick is drawn for the role's right";
  // A second role without a single right, current as soon as it is added. It lets the same item be
  // compared under two roles, and is then deleted so that the list is back to two rows with the
  // first new role at row 1.
  ui::testing::AnswerNextModal([&](HWND dialog) {
    TypeInto(dialog, IDC_EDIT_ROLEADD_NAME, L"visitor");
    ui::testing::Click(GetDlgItem(dialog, IDOK));
  });
  ui::testing::Click(page.m_btnAdd.GetSafeHwnd());
  ASSERT_EQ(page.m_roleList.GetItemCount(), 3);
  EXPECT_NE(box("video_playvideo"), granted) << "a role without the right shows the same box";
  EXPECT_EQ(box("video_playvideo"), box("video_ptzctrl"));
  ui::testing::AnswerNextMessageBox(IDOK);
  ui::testing::Click(page.m_btnDel.GetSafeHwnd());
  ASSERT_EQ(page.m_roleList.GetItemCount(), 2);
  page.SelectRole(1);

  // Only the name is typed. The rights in the row must come out unchanged, which shows that the
  // editor opened with the stored ticks and did not save an empty tree.
  ui::testing::AnswerNextModal([&](HWND dialog) {
    TypeInto(dialog, IDC_EDIT_ROLEADD_NAME, L"night guard");
    ui::testing::Click(GetDlgItem(dialog, IDOK));
  });
  ui::testing::Click(page.m_btnEdit.GetSafeHwnd());
  EXPECT_EQ(page.m_roleList.GetItemText(1, 0), CString(L"night guard"));
  EXPECT_EQ(Value("SELECT CONCAT(name, '|', rolejson) FROM sys_role WHERE id=" + id),
            "night guard|{\"video\":1,\"video_playvideo\":1}\n");

  ui::testing::AnswerNextModal([&](HWND dialog) {
    CRoleAllocateDeviceDlg* allocation = DialogOf<CRoleAllocateDeviceDlg>(dialog);
    ASSERT_NE(allocation, nullptr);
    HTREEITEM desk = nullptr;
    // A std::function, because a plain lambda has no name by which to call itself. The walk goes
    // through every level, since "desk" lies below a nested group and not at the root; it leaves
    // desk null if no item has that text.
    const std::function<void(HTREEITEM)> find = [&](HTREEITEM parent) {
      for (HTREEITEM item = allocation->m_tree.GetChildItem(parent); item != nullptr;
           item = allocation->m_tree.GetNextSiblingItem(item)) {
        if (allocation->m_tree.GetItemText(item) == L"desk") desk = item;
        find(item);
      }
    };
    find(TVI_ROOT);
    ASSERT_NE(desk, nullptr);
    allocation->m_tree.ToggleCheck(desk);
    ui::testing::Click(GetDlgItem(dialog, IDOK));
  });
  ui::testing::Click(page.m_btnAuth.GetSafeHwnd());
  // Only device 13 was ticked. It sits in group 2, whose parent is group 1, so the role gets one
  // device row and the group rows 1 and 2.
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(device_din) FROM sys_role_device WHERE role_id=" + id), "13");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(organ_id ORDER BY organ_id) FROM sys_role_organ WHERE role_id=" + id), "1,2")
      << "a ticked device brings the groups above it";
  ASSERT_EQ(page.m_deviceList.GetItemCount(), 1);
  EXPECT_EQ(page.m_deviceList.GetItemText(0, 2), CString(L"desk"));

  ui::testing::AnswerNextMessageBox(IDOK);
  ui::testing::Click(page.m_btnDel.GetSafeHwnd());
  EXPECT_EQ(page.m_roleList.GetItemCount(), 1);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role WHERE id=" + id), "0");
  EXPECT_EQ(page.m_nRoleId, -1);
  // No queued answer is left over, so every dialog and question expected above did open.
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  page.DestroyWindow();
}

// "ai" is a module this client's "ui.xml" switches off: the editor does not show it, and a save keeps it.
TEST_F(RolesOrgansTest, EditingARoleKeepsTheRightsThisClientDoesNotShow) {
  // The row holds two rights the editor has no item for, next to one it shows. The text ends with
  // a line break, as the saved texts compared in these tests do.
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_role (id, proj_id, name, rolejson) VALUES "
                           "(5, 1, 'guard', '{\"ai\":1,\"ai_aiface\":1,\"video\":1}\n')"));
  ASSERT_TRUE(m_cache->reloadAll());
  CRoleManagerDlg page(Host(), L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_ROLEMANAGER_DLG, Host()));
  EXPECT_EQ(page.m_keyToItem.count("ai"), 0u);
  page.SelectRole(1);
  ui::testing::AnswerNextModal([&](HWND dialog) {
    CRoleAddDlg* editor = DialogOf<CRoleAddDlg>(dialog);
    ASSERT_NE(editor, nullptr);
    // Adds one right to the role. The result must hold all four keys: the two hidden ones carried
    // over from the row, "video" from its stored tick, and the one clicked here.
    editor->m_tree.ClickCheck(editor->m_keyToItem.at("video_playvideo"));
    ui::testing::Click(GetDlgItem(dialog, IDOK));
  });
  ui::testing::Click(page.m_btnEdit.GetSafeHwnd());
  EXPECT_EQ(Value("SELECT rolejson FROM sys_role WHERE id=5"),
            "{\"ai\":1,\"ai_aiface\":1,\"video\":1,\"video_playvideo\":1}\n");
  page.DestroyWindow();
}

// The user may add roles but not edit or delete them, and holds the video module with just one of
// its rights. That leaves both held and missing rights to try in the editor.
TEST_F(RolesOrgansTest, AUserWhoIsNotTheAdministratorTicksOnlyRightsTheyHold) {
  telvane::test::GrantRights({"usercfg", "usercfg_addrole", "video", "video_playvideo"});
  CRoleManagerDlg page(Host(), L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_ROLEMANAGER_DLG, Host()));
  page.InitLayout();
  // Reads the button's own style bit. IsWindowVisible would also depend on the windows above it,
  // and the page is not explicitly shown in this test.
  EXPECT_NE(page.m_btnAdd.GetStyle() & WS_VISIBLE, 0u);
  EXPECT_EQ(page.m_btnDel.GetStyle() & WS_VISIBLE, 0u);
  ui::testing::AnswerNextModal([&](HWND dialog) {
    CRoleAddDlg* editor = DialogOf<CRoleAddDlg>(dialog);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->m_tree.IsLocked(editor->m_keyToItem.at("syscfg")));
    EXPECT_FALSE(editor->m_tree.IsLocked(editor->m_keyToItem.at("video_playvideo")));
    // A click on a locked item must have no effect: the row checked below has no "syscfg". The
    // click on "video" likewise reaches only the one video right the user holds, so
    // "video_ptzctrl" stays out.
    editor->m_tree.ClickCheck(editor->m_keyToItem.at("syscfg"));
    editor->m_tree.ClickCheck(editor->m_keyToItem.at("video"));  // carries down to the video rights
    TypeInto(dialog, IDC_EDIT_ROLEADD_NAME, L"viewer");
    ui::testing::Click(GetDlgItem(dialog, IDOK));
  });
  ui::testing::Click(page.m_btnAdd.GetSafeHwnd());
  EXPECT_EQ(Value("SELECT rolejson FROM sys_role WHERE name='viewer'"), "{\"video\":1,\"video_playvideo\":1}\n");

  std::wstring shown;
  ui::testing::AnswerNextMessageBox(IDOK, &shown);
  // Calls the handler directly, past the hidden button. The right must be checked there too, and
  // the role just added must still be in the table.
  page.OnDeleteRole();
  EXPECT_EQ(shown, L"您没有此操作权限") << "a forged click is refused in the handler";
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role WHERE name='viewer'"), "1");
  page.DestroyWindow();
}

TEST_F(RolesOrgansTest, GroupsAreAddedRefusedAndDeletedWithTheirDevicesMovingToTheDefaultGroup) {
  COrganMngDlg page(Host(), L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_ORGANMNG_DLG, Host()));
  page.MoveWindow(0, 0, 1000, 560);
  page.ShowWindow(SW_SHOW);
  page.InitLayout();
  const HTREEITEM root = page.m_tree.GetRootItem();
  ASSERT_NE(root, nullptr);
  page.SelectItem(root);
  EXPECT_TRUE(page.m_btnModify.IsWindowEnabled());
  EXPECT_FALSE(page.m_btnDelete.IsWindowEnabled()) << "the default group is never deleted";
  EXPECT_EQ(page.m_list.GetItemText(0, 2), CString(L"gate")) << "devices in name order";
  EXPECT_EQ(page.m_list.GetItemText(0, 0), CString(L"1")) << "the first column counts rows";
  HTREEITEM hall = page.m_tree.GetChildItem(root);
  ASSERT_NE(hall, nullptr);
  page.SelectItem(hall);
  EXPECT_TRUE(page.m_btnDelete.IsWindowEnabled());
  EXPECT_EQ(page.m_list.GetItemCount(), 1);

  // The group "hall" is selected when Add is clicked, so the new group becomes its child with
  // parent_id 2. An empty name is answered with a message first, and the dialog stays open for a
  // second try.
  ui::testing::AnswerNextModal([&](HWND dialog) {
    std::wstring shown;
    ui::testing::AnswerNextMessageBox(IDOK, &shown);
    ui::testing::Click(GetDlgItem(dialog, IDOK));
    EXPECT_EQ(shown, L"组名称不能为空");
    TypeInto(dialog, IDC_EDIT_ORGADD_NAME, L"east");
    ui::testing::Click(GetDlgItem(dialog, IDOK));
  });
  ui::testing::Click(page.m_btnAdd.GetSafeHwnd());
  EXPECT_EQ(Value("SELECT parent_id FROM sys_organ WHERE name='east'"), "2");
  // The handle taken before the add is used again, so the add has to put the new item into the
  // standing tree without replacing the items already there.
  const HTREEITEM east = page.m_tree.GetChildItem(hall);
  ASSERT_NE(east, nullptr);
  EXPECT_EQ(page.m_tree.GetItemText(east), CString(L"east"));

  std::wstring shown;
  // The new group is still below "hall", so the delete stops at this message. The same button
  // works for "east", which has no children, and for "hall" once "east" is gone.
  ui::testing::AnswerNextMessageBox(IDOK, &shown);
  ui::testing::Click(page.m_btnDelete.GetSafeHwnd());
  EXPECT_EQ(shown, L"请先删除子分组再删除本分组");
  page.SelectItem(east);
  ui::testing::AnswerNextMessageBox(IDOK);
  ui::testing::Click(page.m_btnDelete.GetSafeHwnd());
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_organ WHERE name='east'"), "0");

  page.SelectItem(hall);
  ui::testing::AnswerNextMessageBox(IDCANCEL);
  ui::testing::Click(page.m_btnDelete.GetSafeHwnd());
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_organ WHERE id=2"), "1") << "a cancelled question deletes nothing";
  ui::testing::AnswerNextMessageBox(IDOK);
  ui::testing::Click(page.m_btnDelete.GetSafeHwnd());
  // Device 13 was in group 2. Deleting the group keeps the device and moves it to group 1.
  EXPECT_EQ(Value("SELECT organ_id FROM sys_device WHERE id=13"), "1");
  EXPECT_EQ(page.m_tree.GetChildItem(root), nullptr);
  EXPECT_FALSE(page.m_btnModify.IsWindowEnabled());
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  page.DestroyWindow();
}

TEST_F(RolesOrgansTest, DevicesMoveIntoAGroupUnlessARoleHoldsThem) {
  // Role 5 holds device 12, "yard". The device's move to another group has to be refused for as
  // long as this row exists.
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_role (id, proj_id, name, rolejson) VALUES (5, 1, 'guard', 'null\n');"
                           "INSERT INTO sys_role_device (proj_id, role_id, device_din) VALUES (1, 5, '12')"));
  ASSERT_TRUE(m_cache->reloadAll());
  COrganMngDlg page(Host(), L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_ORGANMNG_DLG, Host()));
  page.InitLayout();
  page.SelectItem(page.m_tree.GetChildItem(page.m_tree.GetRootItem()));
  ASSERT_EQ(page.m_nOrganId, 2);

  // Ticks the free device of that name and moves it across with the dialog's own button. The
  // chosen list changes at once, the database only when OK is accepted.
  const auto tick = [](COrganAllocateDeviceDlg& allocation, const wchar_t* name) {
    for (int row = 0; row < allocation.m_freeList.GetItemCount(); ++row) {
      if (allocation.m_freeList.GetItemText(row, 0) == name) allocation.m_freeList.SetCheck(row, TRUE);
    }
    ui::testing::Click(allocation.GetDlgItem(IDC_BTN_ADD_ORG)->GetSafeHwnd());
  };
  ui::testing::AnswerNextModal([&](HWND dialog) {
    COrganAllocateDeviceDlg* allocation = DialogOf<COrganAllocateDeviceDlg>(dialog);
    ASSERT_NE(allocation, nullptr);
    EXPECT_EQ(allocation->m_freeList.GetItemCount(), 2);
    EXPECT_EQ(allocation->m_chosenList.GetItemCount(), 1);
    tick(*allocation, L"yard");
    std::wstring shown;
    ui::testing::AnswerNextMessageBox(IDOK, &shown);
    ui::testing::Click(GetDlgItem(dialog, IDOK));
    EXPECT_EQ(shown, L"已经有角色分配分配了该设备，不允许被分配，请释放该角色对该设备的权限后再试");
    EXPECT_EQ(Value("SELECT organ_id FROM sys_device WHERE id=12"), "1") << "the refusal writes nothing";
    // Set directly in place of a mouse click on a row. The chosen list began with "desk" at row 0
    // and "yard" was added after it, so row 1 takes the refused device back out.
    allocation->m_nClickedRow = 1;
    ui::testing::Click(allocation->GetDlgItem(IDC_BTN_DEL_ORG)->GetSafeHwnd());
    tick(*allocation, L"gate");
    ui::testing::Click(GetDlgItem(dialog, IDOK));
  });
  ui::testing::Click(page.m_btnAllocate.GetSafeHwnd());
  // Group 2 keeps 13, gains 11 and does not get 12. In id order the page lists gate (11) before
  // desk (13); by name, desk would come first.
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(id ORDER BY id) FROM sys_device WHERE organ_id=2"), "11,13");
  ASSERT_EQ(page.m_list.GetItemCount(), 2);
  EXPECT_EQ(page.m_list.GetItemText(0, 2), CString(L"gate")) << "after an allocation the list is in id order";

  // The group goes away on the page's other instance: the rebuilt tree drops the selection.
  ASSERT_EQ(DeleteOrgan(2), ADMIN_OK);
  // The tree is built anew from the cache. The page looks for its selected group, id 2, finds
  // none, and so goes back to no selection with an empty list.
  page.InitLayout();
  EXPECT_EQ(page.m_nOrganId, -1);
  EXPECT_FALSE(page.m_btnAllocate.IsWindowEnabled());
  EXPECT_EQ(page.m_list.GetItemCount(), 0);
  page.DestroyWindow();
}

TEST_F(RolesOrgansTest, ThePagesAndTheirDialogsShowInTheGallery) {
  // Role 5 has two devices in two groups, so the role page, its editor and its device dialog have
  // something to show in the pictures.
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_role (id, proj_id, name, remark, rolejson) VALUES "
                           "(5, 1, 'guard', '门卫', '{\"video\":1,\"video_playvideo\":1,\"ai\":1}\n');"
                           "INSERT INTO sys_role_organ (proj_id, role_id, organ_id) VALUES (1, 5, 1), (1, 5, 2);"
                           "INSERT INTO sys_role_device (proj_id, role_id, device_din) VALUES (1, 5, '11'), (1, 5, '13')"));
  ASSERT_TRUE(m_cache->reloadAll());
  // The language goes in through the constructor, so each pass makes both pages again. The dialogs
  // are closed with Cancel, which leaves the rows as they are for the next language.
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    CRoleManagerDlg roles(Host(), lang);
    ASSERT_TRUE(roles.Create(IDD_ROLEMANAGER_DLG, Host()));
    roles.MoveWindow(0, 0, 1150, 600);
    roles.ShowWindow(SW_SHOW);
    roles.InitLayout();
    roles.SelectRole(1);
    EXPECT_EQ(roles.m_deviceList.GetItemCount(), 2);
    Save(roles, "roles", lang);
    ui::testing::AnswerNextModal([&](HWND dialog) {
      // The picture is taken inside the answer, the one moment at which the modal dialog is open.
      Save(*CWnd::FromHandle(dialog), "role_editor", lang);
      ui::testing::Click(GetDlgItem(dialog, IDCANCEL));
    });
    ui::testing::Click(roles.m_btnEdit.GetSafeHwnd());
    ui::testing::AnswerNextModal([&](HWND dialog) {
      Save(*CWnd::FromHandle(dialog), "role_devices", lang);
      ui::testing::Click(GetDlgItem(dialog, IDCANCEL));
    });
    ui::testing::Click(roles.m_btnAuth.GetSafeHwnd());
    roles.DestroyWindow();

    COrganMngDlg groups(Host(), lang);
    ASSERT_TRUE(groups.Create(IDD_ORGANMNG_DLG, Host()));
    groups.MoveWindow(0, 0, 1000, 560);
    groups.ShowWindow(SW_SHOW);
    groups.InitLayout();
    groups.SelectItem(groups.m_tree.GetRootItem());
    Save(groups, "groups", lang);
    ui::testing::AnswerNextModal([&](HWND dialog) {
      Save(*CWnd::FromHandle(dialog), "group_editor", lang);
      ui::testing::Click(GetDlgItem(dialog, IDCANCEL));
    });
    ui::testing::Click(groups.m_btnModify.GetSafeHwnd());
    // Moves from the default group to its child, so the allocation dialog opens for group 2, which
    // has a device of its own.
    groups.SelectItem(groups.m_tree.GetChildItem(groups.m_tree.GetRootItem()));
    ui::testing::AnswerNextModal([&](HWND dialog) {
      Save(*CWnd::FromHandle(dialog), "group_devices", lang);
      ui::testing::Click(GetDlgItem(dialog, IDCANCEL));
    });
    ui::testing::Click(groups.m_btnAllocate.GetSafeHwnd());
    groups.DestroyWindow();
  }
  // Each pass queues four answers, twelve over the three languages. One left over would mean that
  // a dialog did not open and its picture was not saved.
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
}

}  // namespace
