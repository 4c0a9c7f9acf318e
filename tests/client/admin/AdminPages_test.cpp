// The system tab's backup and operation-log pages against the test server: the backup page's table list,
// its refusals, a run to its final text and a cancel, one run per click when the window handles the run's texts
// only after it ended, the cancel button kept while a run lives; the log page's first type, paged rows from the data
// cache, the refused page past the end; and their gallery pictures in Chinese and English.
#include "tests/client/admin/AdminPageFixture.h"

#include <mysql.h>

#include "core/PasswordDigest.h"
#include "BaseClass/ShellHelpers.h"
#include "core/TextConvert.h"
#include "client/admin/AdminModel.h"
#include "client/admin/BackupModel.h"
#include "client/admin/OrganAddDlg.h"
#include "client/admin/RoleAddDlg.h"
#include "client/UserLogTypes.h"
#include "platform/win/thread.h"
#include "tests/support/FormatTrapLang.h"
#include "tests/support/ProgramEnv.h"
#include "tests/support/Wait.h"

namespace {

using namespace admin_test;

// Counts the direct subfolders and ignores plain files. The backup tests take one subfolder as one
// run, so a changed count tells how many runs were started. The folder must exist, because the
// directory iterator throws when it cannot open it.
size_t RunFolders(const fs::path& folder) {
  size_t runs = 0;
  for (const auto& entry : fs::directory_iterator(folder)) runs += entry.is_directory() ? 1 : 0;
  return runs;
}

// The refusals are provoked one after another on the same page, and each step changes just enough
// of the page to reach the next message. No run may start along the way.
TEST_F(AdminPagesTest, TheBackupPageListsTwentyTicketTablesAndRefusesBadStarts) {
  CSystemBackupDlg page(nullptr, L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_SYSTEMBACKUP_DLG, Host()));
  page.MoveWindow(0, 0, 1100, 500);
  page.ShowWindow(SW_SHOW);
  int ticked = 0;
  HTREEITEM item = page.m_tree.GetRootItem();
  EXPECT_EQ(page.m_tree.GetItemText(item), CString(L"部门表"));
  // Walks the top-level items from the first one on. The item handle is null after the loop, so
  // later steps fetch the root again.
  for (; item != nullptr; item = page.m_tree.GetNextSiblingItem(item)) ticked += page.m_tree.GetCheck(item) ? 1 : 0;
  EXPECT_EQ(ticked, 20);
  EXPECT_TRUE(fs::is_directory(m_folder / "Backup"));
  // The program folder of the fixture ends with a forward slash, and the page appends the
  // subfolder with a closing backslash, so the expected text mixes both separators.
  EXPECT_EQ(Text(page, IDC_EDIT_BACKUPDIR), theApp.m_strProgramDir + L"Backup\\");

  std::wstring shown;
  page.SetDlgItemText(IDC_EDIT_BACKUPDIR, L"/no/such/folder");
  // The answer is queued before the click because the message box is modal: the click returns only
  // once the box is closed. The text of the box lands in the string passed along.
  ui::testing::AnswerNextMessageBox(IDOK, &shown);
  ui::testing::Click(page.GetDlgItem(IDC_BTN_STARTBACKUP)->GetSafeHwnd());
  EXPECT_EQ(shown, L"请选选择备份目录");
  // The folder stays the missing one from the step before. That the message now speaks of the
  // tables shows that the ticks are checked ahead of the folder.
  for (item = page.m_tree.GetRootItem(); item != nullptr; item = page.m_tree.GetNextSiblingItem(item)) {
    page.m_tree.SetCheck(item, FALSE);
  }
  ui::testing::AnswerNextMessageBox(IDOK, &shown);
  ui::testing::Click(page.GetDlgItem(IDC_BTN_STARTBACKUP)->GetSafeHwnd());
  EXPECT_EQ(shown, L"请选择需要备份的表");
  // These keys leave out the right to back up. The next two lines make the ticks and the folder
  // valid again, so the missing right is the one thing left to refuse the start.
  telvane::test::GrantRights({"syscfg", "syscfg_basecfg"});
  page.m_tree.SetCheck(page.m_tree.GetRootItem(), TRUE);
  page.SetDlgItemText(IDC_EDIT_BACKUPDIR, theApp.m_strProgramDir + L"Backup\\");
  ui::testing::AnswerNextMessageBox(IDOK, &shown);
  ui::testing::Click(page.GetDlgItem(IDC_BTN_STARTBACKUP)->GetSafeHwnd());
  EXPECT_EQ(shown, L"您没有此操作权限") << "a backup needs its own right";
  // An answer stays queued if no box takes it, so zero here proves that the clicks really raised
  // the boxes they were meant to raise.
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  EXPECT_EQ(page.IsRunning(), 0);
  page.DestroyWindow();
}

// A table lock held by a second session stops the run at a known point, so the running state can
// be checked and pictured without a race against a fast backup. Both languages use the same backup
// folder, each with a page of its own.
TEST_F(AdminPagesTest, ABackupRunEndsWithItsFinalTextAndShowsInTheGallery) {
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    // Building a wstring makes this a comparison of the characters; two wide pointers would be
    // compared by address.
    SCOPED_TRACE(std::string(lang == std::wstring(L"en-us") ? "en-us" : "zh-cn"));
    CSystemBackupDlg page(nullptr, lang);
    ASSERT_TRUE(page.Create(IDD_SYSTEMBACKUP_DLG, Host()));
    page.MoveWindow(0, 0, 1100, 500);
    page.ShowWindow(SW_SHOW);
    // The first table stays locked by another session while the running page is pictured.
    MYSQL* holder = Db().Connect();
    ASSERT_NE(holder, nullptr);
    // A write lock keeps other sessions from reading the table until it is released or this
    // connection closes. It has to be in place before the click, or the run could pass the table
    // first.
    ASSERT_TRUE(telvane::test::TestDb::RunScript(holder, "LOCK TABLES attend_depart WRITE", nullptr));
    // The folder already holds the run of the first language in the second pass, so the count is
    // taken fresh and compared as a difference.
    const size_t runsBefore = RunFolders(m_folder / "Backup");
    ui::testing::Click(page.GetDlgItem(IDC_BTN_STARTBACKUP)->GetSafeHwnd());
    EXPECT_NE(page.IsRunning(), 0);
    const CString reading = backup::TableText(page.GetText("SYSCFGDLG_READTABLE_DATA_FORMAT", L"读取数据表[%s]中%d..."),
                                              page.GetText("SYSBACKDLG_TBDEPT", L"部门表"), 1);
    // The status text changes only when the window handles its messages, so the wait has to pump
    // them. The expected text names the first table, the one that is locked.
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return Text(page, IDC_STATIC_STATUS) == reading; }, 10000));
    Save(page, "backup_running", lang);
    EXPECT_NE(page.IsRunning(), 0);
    // The lock goes before the wait for the end, since the run could not get past the first table
    // otherwise.
    telvane::test::TestDb::RunScript(holder, "UNLOCK TABLES", nullptr);
    mysql_close(holder);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return page.IsRunning() == 0; }, 60000));
    // The run can count as ended while its last text is still waiting in the message queue. This
    // short pump lets the window show it before the status is read.
    ui::testing::PumpFor(50);
    const CString done = page.GetText("SYSCFGDLG_EXPORTOK", L"导出结束");
    const CString status = Text(page, IDC_STATIC_STATUS);
    // Position 0 means the status begins with the end text; the run folder is looked for anywhere
    // in the rest.
    EXPECT_EQ(status.Find(done), 0) << "the end text";
    EXPECT_NE(status.Find(PathAsShown(CString((m_folder / "Backup").wstring().c_str()))), -1) << "and the run folder";
    EXPECT_EQ(RunFolders(m_folder / "Backup"), runsBefore + 1);
    Save(page, "backup", lang);
    page.DestroyWindow();
  }
}

// The window thread made late: the run ends before the window handles any of its texts, the start text
// included. One click is one run.
TEST_F(AdminPagesTest, ARunWhoseTextsComeLateIsTheOnlyRun) {
  CSystemBackupDlg page(nullptr, L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_SYSTEMBACKUP_DLG, Host()));
  page.ShowWindow(SW_SHOW);
  // A folder of its own starts without any runs, so the count at the end can be an exact one.
  const fs::path folder = m_folder / "late";
  fs::create_directories(folder);
  page.SetDlgItemText(IDC_EDIT_BACKUPDIR, CString(folder.wstring().c_str()));
  HTREEITEM item = page.m_tree.GetRootItem();
  // Starts at the sibling after the root, so the first table alone stays ticked and the run is
  // short.
  for (item = page.m_tree.GetNextSiblingItem(item); item != nullptr; item = page.m_tree.GetNextSiblingItem(item)) {
    page.m_tree.SetCheck(item, FALSE);
  }
  // The handler is called directly, and nothing pumps messages between the start and the end of
  // the run, so the texts of the run pile up in the queue.
  page.OnStartBackup();
  telvane::test::WaitUntil([&] { return page.IsExited() != 0; }, 30000);  // no message is handled
  ASSERT_EQ(page.IsExited(), 1) << "the run did not end";
  const CString done = page.GetText("SYSCFGDLG_EXPORTOK", L"导出结束");
  // The end text names the run's folder after it.
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return Text(page, IDC_STATIC_STATUS).Find(done) == 0; }, 10000));
  // Pumps on after the end text has appeared. If handling a late text started another run, it
  // would show up here as a second folder or a changed exit state.
  ui::testing::PumpFor(100);
  EXPECT_EQ(page.IsExited(), 1);
  EXPECT_EQ(RunFolders(folder), 1u);
  EXPECT_EQ(Text(page, IDC_BTN_STARTBACKUP), CString(L"开始备份"));
  page.DestroyWindow();
}

// The tab shows the page again (its language set anew) while a run waits on a locked table: the button stays the
// cancel button, and pressing it cancels that run, which ends failed.
TEST_F(AdminPagesTest, TheButtonCancelsWhileARunLivesAfterTheTabShowsThePageAgain) {
  CSystemBackupDlg page(nullptr, L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_SYSTEMBACKUP_DLG, Host()));
  page.ShowWindow(SW_SHOW);
  MYSQL* holder = Db().Connect();
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(telvane::test::TestDb::RunScript(holder, "LOCK TABLES attend_depart WRITE", nullptr));
  ui::testing::Click(page.GetDlgItem(IDC_BTN_STARTBACKUP)->GetSafeHwnd());
  // The caption has to change with the click itself, before the test pumps any messages, as the
  // same button now serves to cancel.
  EXPECT_EQ(Text(page, IDC_BTN_STARTBACKUP), CString(L"取消备份"));
  // Setting the language writes the page's texts anew, which must not put the start caption back
  // while the run is alive.
  page.SetLanguage(L"zh-cn");
  EXPECT_EQ(Text(page, IDC_BTN_STARTBACKUP), CString(L"取消备份"));
  // The same button and the same click as for the start. That the page is no longer running right
  // afterwards shows that the press was taken as a cancel and not as a second start.
  ui::testing::Click(page.GetDlgItem(IDC_BTN_STARTBACKUP)->GetSafeHwnd());
  EXPECT_EQ(page.IsRunning(), 0) << "the press cancelled";
  // Released after the cancel, so the outcome cannot come from a run that simply got its table in
  // time. With the lock gone, nothing on the server holds the run back from ending, and the
  // failure text can arrive.
  telvane::test::TestDb::RunScript(holder, "UNLOCK TABLES", nullptr);
  mysql_close(holder);
  const CString failed = page.GetText("SYSCFGDLG_EXPORTFAIL", L"导出失败");
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return Text(page, IDC_STATIC_STATUS).Find(failed) == 0; }, 20000));
  EXPECT_EQ(Text(page, IDC_BTN_STARTBACKUP), CString(L"开始备份"));
  page.DestroyWindow();
}

TEST_F(AdminPagesTest, TheLogPageShowsPagesOfTheLogAndRefusesAPagePastTheEnd) {
  // The log is emptied first, because the page counts and the row numbers below rest on exactly 45
  // entries. The loop puts a comma before every row but the first.
  std::string rows = "DELETE FROM sys_systemlog; INSERT INTO sys_systemlog (proj_id, username, IP, type, Info) VALUES ";
  for (int i = 0; i < 45; ++i) {
    rows += std::string(i ? "," : "") + "(1,'admin','127.0.0.1',501,'角色 " + std::to_string(i) + "')";
  }
  ASSERT_TRUE(Db().Execute(rows));
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    CUserLogDlg page(nullptr, lang);
    ASSERT_TRUE(page.Create(IDD_USERLOG_DLG, Host()));
    page.MoveWindow(0, 0, 1100, 427);
    page.ShowWindow(SW_SHOW);
    CString type;
    page.m_typeBox.GetWindowText(type);
    EXPECT_EQ(type, page.GetText("USERLOG_TY_100", L"用户登录")) << "the first selection is the login type";
    // The inserted rows are not of the login type selected at first, so a search with that
    // selection would miss them. The first entry of the box lets them through, as the 45 counted
    // rows show.
    page.m_typeBox.SetCurSel(0);
    page.SetDlgItemText(IDC_EDIT_LOGUSER, L" admin\t");
    ui::testing::Click(page.GetDlgItem(IDC_BNT_FINDLOG)->GetSafeHwnd());
    EXPECT_EQ(page.m_request["user"].asString(), "admin") << "white space around a filter is not sent";
    // Both conditions are needed: the page is also idle before the reply has been handled, while
    // the page count rises above zero only through the reply.
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return page.IsRunning() == 0 && page.m_nPageCount > 0; }, 20000));
    // The page size is taken from the request and not written here as a number. At this window
    // height it is ten, so the list holds 10 rows and the page count is (45 + 9) / 10 = 5.
    const int size = page.m_request["cnt"].asInt();
    EXPECT_EQ(page.m_list.GetItemCount(), size);
    EXPECT_EQ(page.m_nPageCount, (45 + size - 1) / size);
    EXPECT_EQ(page.m_list.GetItemText(0, 2), CString(L"admin"));
    // The counter in the text runs from 0 to 44, so the row inserted last stands at the top.
    EXPECT_EQ(page.m_list.GetItemText(0, 5), CString(L"角色 44")) << "newest first";
    Save(page, "userlog", lang);

    // One more than the last page, here 6 of 5, is the smallest number that must be refused.
    page.SetDlgItemInt(IDC_EDIT_PAGE, page.m_nPageCount + 1, TRUE);
    std::wstring shown;
    ui::testing::AnswerNextMessageBox(IDOK, &shown);
    ui::testing::Click(page.GetDlgItem(IDC_BNT_GOTO)->GetSafeHwnd());
    EXPECT_EQ(CString(shown.c_str()), page.GetText("ATTENDBASEDLG_MAX_PAGES", L"输入页数超过最大页数"));
    // After the refusal the edit is set back to the last valid page, so the number typed does not
    // stay.
    EXPECT_EQ(page.GetDlgItemInt(IDC_EDIT_PAGE, nullptr, TRUE), static_cast<UINT>(page.m_nPageCount));
    page.DestroyWindow();
  }
}

TEST(UserLogPagingTest, PageSizeFollowsTheListHeightAndCountsRoundUp) {
  // The pairs agree with ten rows up to a height of 320 and one more row for each full 26 pixels
  // above that. A height of 345 is one short of the step, 346 gives 11, and 900 gives 10 + 580 /
  // 26 = 32 with the fraction dropped. Even a height of 0 keeps ten rows.
  const std::pair<int, int> sizes[] = {{319, 10}, {320, 10}, {345, 10}, {346, 11}, {0, 10}, {900, 32}};
  for (const auto& [height, size] : sizes) EXPECT_EQ(UserLogPageSize(height), size) << height;
  EXPECT_EQ(UserLogPageCount(45, 10), 5);
  // An exact multiple must not gain an empty page: 40 rows at ten a page are 4 pages, while 45 are
  // 5. An empty log has 0 pages.
  EXPECT_EQ(UserLogPageCount(40, 10), 4);
  EXPECT_EQ(UserLogPageCount(0, 10), 0);
}

// Replies the log page cannot use leave the list empty and the page label as it was; readable ones fill
// what they carry, with numbers given as texts or numbers and cells empty where a member is missing.
TEST_F(AdminPagesTest, TheLogPageShowsWhatAReplyCarries) {
  CUserLogDlg page(nullptr, L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_USERLOG_DLG, Host()));
  page.MoveWindow(0, 0, 1100, 427);
  // The label is remembered as the page first shows it, both as the expected value for unusable
  // replies and to reset the page between cases.
  const CString initial = Text(page, IDC_PAGE_ALLCOUNT);
  struct Case {
    const char* name;
    std::string reply;
    int rows;
    const wchar_t* label;  // null: unchanged
    // The expected cells of row 0 from left to right; left empty when the case has no cells to
    // check.
    std::vector<std::wstring> firstRow;
  };
  // In the case with rows, a total of 45 at ten rows a page gives 5 pages, and page 2 is taken
  // over from the reply, both sent as texts. The list has three elements, an object, a bare number
  // and an empty object, and each takes a row, so the row count is 3. The null member becomes an
  // empty cell.
  const Case cases[] = {
      {"empty", "", 0, nullptr, {}},
      {"not JSON", "{\"allcount\":", 0, nullptr, {}},
      {"an array", "[1]", 0, nullptr, {}},
      {"an empty object", "{}", 0, nullptr, {}},
      {"rows of every kind",
       "{\"allcount\":\"45\",\"pageidx\":\"2\",\"ls\":[{\"id\":7,\"AddTM\":\"2024-05-01 08:00:00\","
       "\"username\":\"li\",\"IP\":\"10.0.0.1\",\"typename\":\"x\",\"Info\":null},5,{}]}",
       3, L"共5页,当前第2页", {L"7", L"2024-05-01 08:00:00", L"li", L"10.0.0.1", L"x", L""}},
      {"no list, no numbers", "{\"ls\":\"none\"}", 0, L"共0页,当前第0页", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.SetDlgItemText(IDC_PAGE_ALLCOUNT, initial);
    // A leftover row proves that the reply clears the list: a page that merely added rows would
    // show 1 instead of 0, or 4 instead of 3.
    page.m_list.InsertItem(0, L"old");
    // The reply is handed straight to the result handler, so texts the server would not send can
    // be tried without a request.
    page.OnJobResult(c.reply, 0);
    EXPECT_EQ(page.m_list.GetItemCount(), c.rows);
    EXPECT_EQ(Text(page, IDC_PAGE_ALLCOUNT), c.label == nullptr ? initial : CString(c.label));
    for (size_t column = 0; column < c.firstRow.size(); ++column) {
      EXPECT_EQ(std::wstring(page.m_list.GetItemText(0, static_cast<int>(column)).GetString()), c.firstRow[column]);
    }
    if (c.rows == 3) {
      EXPECT_EQ(page.m_list.GetItemText(1, 0), CString(L"")) << "an element that is no object";
    }
  }
  page.DestroyWindow();
}

// Under a language table whose texts with places are all "%s|%s|…", the log page's page label and a new user's
// default group names get their numbers as text.
TEST_F(AdminPagesTest, CountsFillTheTranslationsPlaces) {
  // Loaded before the page is made and the user is saved, so both take their texts from this
  // table. A number passed to a text place as a plain integer would not come out as the expected
  // text.
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(trap.Loaded());
  using telvane::test::FilledTrap;
  CUserLogDlg page(nullptr, L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_USERLOG_DLG, Host()));
  page.MoveWindow(0, 0, 1100, 427);  // ten rows a page
  // The list is empty but the total is 45, so the label has to come from the total: 5 pages, page
  // 2.
  page.OnJobResult("{\"allcount\":\"45\",\"pageidx\":\"2\",\"ls\":[]}", 0);
  const CString label = Text(page, IDC_PAGE_ALLCOUNT);
  page.DestroyWindow();
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_role (id, proj_id, name, rolejson) VALUES (5, 1, 'guard', 'null\n');"));
  // The role was written straight into the database, past the data cache, which learns of it only
  // through this reload. Other tests here reload after their inserts for the same reason.
  ASSERT_TRUE(m_cache->reloadAll());
  UserInput user;
  user.name = L"trap";
  user.password = L"A中";
  user.roleId = 5;
  ASSERT_EQ(SaveUser(user), ADMIN_OK);
  // Joins the names in their order into one text, so a missing, extra or misplaced group shows in
  // a single comparison. The user's id was filled in by the save; without it the query would find
  // no groups.
  const std::string groups = Db()
                                 .QueryValue("SELECT GROUP_CONCAT(name ORDER BY seq SEPARATOR '/') FROM sys_cameraGroup "
                                             "WHERE user_id=" + std::to_string(user.id))
                                 .value_or("");
  const struct {
    const char* name;
    std::string shown, expected;
  } cases[] = {
      {"log page label", CStringToUtf8(label), FilledTrap({"5", "2"})},
      {"default groups", groups,
       FilledTrap({"1"}) + "/" + FilledTrap({"2"}) + "/" + FilledTrap({"3"}) + "/" + FilledTrap({"4"}) + "/" +
           FilledTrap({"5"})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, c.expected) << c.name;
}

// The first half lists and selects a user in both languages. The second half adds one through the
// modal editor, then narrows the rights and checks the buttons and the handler behind them.
TEST_F(AdminPagesTest, TheUsersPageAddsThroughTheEditorAndShowsButtonsByRights) {
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_role (id, proj_id, name, rolejson) VALUES (5, 1, 'guard', 'null\n');"
                           "INSERT INTO sys_user (id, proj_id, role_id, name, pwd) VALUES (7, 1, 5, 'li', 'x')"));
  ASSERT_TRUE(m_cache->reloadAll());
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    CUserDlg page(nullptr, lang);
    ASSERT_TRUE(page.Create(IDD_USER_DLG, Host()));
    page.MoveWindow(0, 0, 900, 560);
    page.ShowWindow(SW_SHOW);
    page.InitLayout();
    ASSERT_EQ(page.m_list.GetItemCount(), 1) << "the user with id 1 is never listed";
    EXPECT_EQ(page.m_list.GetItemText(0, 0), CString(L"li"));
    page.SelectRow(0);
    EXPECT_EQ(Text(page, IDC_EDIT_ROLENAME), CString(L"guard"));
    EXPECT_TRUE(page.m_btnDel.IsWindowEnabled());
    Save(page, "users", lang);
    page.DestroyWindow();
  }

  CUserDlg page(nullptr, L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_USER_DLG, Host()));
  std::wstring noRole;
  // Only registers the callback. It runs when the click on the add button further down opens the
  // editor, and that click returns once the editor has closed.
  ui::testing::AnswerNextModal([&](HWND editor) {
    TypeInto(editor, IDC_EDIT_USERNAME, L"wang");
    TypeInto(editor, IDC_EDIT_USERPASS, L"A中");
    EXPECT_EQ(::SendMessage(GetDlgItem(editor, IDC_COMBO_ROLE), CB_GETCURSEL, 0, 0), CB_ERR)
        << "a new user starts without a role, never on the administrator's";
    // Queued from inside the callback, as this box opens on top of the editor while the editor is
    // still open.
    ui::testing::AnswerNextMessageBox(IDOK, &noRole);
    ui::testing::Click(GetDlgItem(editor, IDOK));
    EXPECT_TRUE(::IsWindow(editor)) << "a save without a role is refused";
    // With a role picked the same button saves and closes the editor, which ends the modal loop.
    ui::testing::PickItem(GetDlgItem(editor, IDC_COMBO_ROLE), L"guard");
    ui::testing::Click(GetDlgItem(editor, IDOK));
  });
  ui::testing::Click(page.m_btnAdd.GetSafeHwnd());
  EXPECT_EQ(noRole, L"请选择用户所属的角色");
  // The test does not reload anything here, so the new row shows that the page refreshed its own
  // list after the save.
  ASSERT_EQ(page.m_list.GetItemCount(), 2);
  EXPECT_EQ(page.m_list.GetItemText(1, 0), CString(L"wang"));
  EXPECT_EQ(Db().QueryValue("SELECT role_id FROM sys_user WHERE name='wang'").value_or(""), "5");
  // The column holds a digest, so the password is checked against it and not compared as text.
  EXPECT_EQ(CheckPasswordDigest(L"A中", Db().QueryValue("SELECT pwd FROM sys_user WHERE name='wang'").value_or("")),
            PasswordMatch::kYes);
  // The fixture empties this table and the other user was inserted directly without groups, so the
  // five rows are the default groups made for the new user.
  EXPECT_EQ(Db().QueryValue("SELECT COUNT(*) FROM sys_cameraGroup"), "5");

  telvane::test::GrantRights({"usercfg", "usercfg_deluser"});
  // The layout is built again because the buttons take their visibility from the rights at that
  // moment.
  page.InitLayout();
  // Reads the style bit of the button itself. The host window is never shown, so a visibility test
  // that includes the parents would fail for every button.
  EXPECT_EQ(page.m_btnAdd.GetStyle() & WS_VISIBLE, 0u);
  EXPECT_EQ(page.m_btnEdit.GetStyle() & WS_VISIBLE, 0u);
  EXPECT_NE(page.m_btnDel.GetStyle() & WS_VISIBLE, 0u);
  std::wstring shown;
  ui::testing::AnswerNextMessageBox(IDOK, &shown);
  // The button is hidden now, so the handler is called directly to show that it checks the right
  // for itself.
  page.OnBnClickedAdd();
  EXPECT_EQ(shown, L"您没有此操作权限") << "a forged click is refused in the handler";
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  page.DestroyWindow();
}

// The logged-in user's own row asks for the current password however the editor was opened: the main window's
// change-password command (own-account mode) or the users page's modify button; a contact change too.
TEST_F(AdminPagesTest, TheOwnAccountNeedsTheCurrentPasswordForEveryChange) {
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_role (id, proj_id, name, rolejson) VALUES (5, 1, 'guard', 'null\n');"
                           "INSERT INTO sys_user (id, proj_id, role_id, name, pwd) VALUES "
                           "(7, 1, 5, 'li', 'a64747dd1026a2d3a88fe4c7b6487874')"));
  ASSERT_TRUE(m_cache->reloadAll());
  // Makes row 7 the logged-in user's own account, which is what brings up the box for the current
  // password in both modes.
  theApp.m_nUserId = 7;
  GrantRights({"usercfg", "usercfg_edituser"});
  struct Case {
    const char* name;
    int mode;
    const wchar_t* lang;
    int field;  // what is changed: the password or the mobile number
    const wchar_t* value;
  };
  const Case cases[] = {
      {"own-account mode, a new password", CUserAddDlg::MODE_OWN, L"zh-cn", IDC_EDIT_USERPASS, L"new-secret"},
      {"own-account mode in English", CUserAddDlg::MODE_OWN, L"en-us", IDC_EDIT_USERPASS, L"new-secret"},
      {"own-account mode in Russian", CUserAddDlg::MODE_OWN, L"ru-ru", IDC_EDIT_USERPASS, L"new-secret"},
      {"the users page's editor, a new password", CUserAddDlg::MODE_EDIT, L"zh-cn", IDC_EDIT_USERPASS, L"new-secret"},
      {"the users page's editor, a phone number", CUserAddDlg::MODE_EDIT, L"zh-cn", IDC_EDIT_MOBILE, L"555"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUserAddDlg editor(nullptr, c.lang);
    editor.m_nMode = c.mode;
    editor.m_nUserId = 7;
    std::vector<std::wstring> messages;
    // The callback runs inside the DoModal call below, so the row read in between is still the one
    // before the change.
    ui::testing::AnswerNextModal([&](HWND dialog) {
      EXPECT_FALSE(::IsWindowEnabled(GetDlgItem(dialog, IDC_COMBO_ROLE))) << "nobody changes their own role";
      EXPECT_TRUE(::IsWindowVisible(GetDlgItem(dialog, IDC_EDIT_CURPASS)));
      if (c.mode == CUserAddDlg::MODE_OWN) {
        // Repaints the dialog with all its controls at once, as the picture is taken before the
        // modal loop gets to its paint messages.
        CWnd::FromHandle(dialog)->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW |
                                                                     RDW_ALLCHILDREN);
        Save(*CWnd::FromHandle(dialog), "user_editor", c.lang);
      }
      TypeInto(dialog, c.field, c.value);
      // First no password, then a wrong one. Both must be refused with a message of their own
      // while the editor stays open for the next try.
      for (const wchar_t* current : {L"", L"wrong"}) {
        TypeInto(dialog, IDC_EDIT_CURPASS, current);
        std::wstring shown;
        ui::testing::AnswerNextMessageBox(IDOK, &shown);
        ui::testing::Click(GetDlgItem(dialog, IDOK));
        messages.push_back(shown);
      }
      TypeInto(dialog, IDC_EDIT_CURPASS, L"A中");
      ui::testing::Click(GetDlgItem(dialog, IDOK));
    });
    const std::string before = Db().QueryValue("SELECT CONCAT(pwd, '/', mobile) FROM sys_user WHERE id=7").value_or("");
    EXPECT_EQ(editor.DoModal(), IDOK);
    // An assertion that stops the test, because the two messages are read by index right after it.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(CString(messages[0].c_str()), editor.GetText("USERADD_INPUT_CURPASS", L"请输入当前密码"));
    EXPECT_EQ(CString(messages[1].c_str()), editor.GetText("USERADD_CURPASS_ERR", L"当前密码错误，请重新输入"));
    EXPECT_NE(Db().QueryValue("SELECT CONCAT(pwd, '/', mobile) FROM sys_user WHERE id=7").value_or(""), before);
    // Puts the row back, so that each case starts from the same password and no mobile number; the
    // reload brings the cache in line with it.
    ASSERT_TRUE(Db().Execute("UPDATE sys_user SET pwd='a64747dd1026a2d3a88fe4c7b6487874', mobile='' WHERE id=7"));
    ASSERT_TRUE(m_cache->reloadAll());
  }
}

// The editor never shows the stored digest in its password box: it opens empty, what is typed becomes the
// password exactly, and a box left empty keeps the stored password.
TEST_F(AdminPagesTest, TheEditorsPasswordBoxStartsEmptyAndKeepsThePasswordWhenLeftEmpty) {
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_role (id, proj_id, name, rolejson) VALUES (5, 1, 'guard', 'null\n');"
                           "INSERT INTO sys_user (id, proj_id, role_id, name, pwd) VALUES "
                           "(7, 1, 5, 'li', 'a64747dd1026a2d3a88fe4c7b6487874')"));
  ASSERT_TRUE(m_cache->reloadAll());
  GrantRights({"usercfg", "usercfg_edituser"});
  // The fixture logs in as user 1, so row 7 is somebody else's account here and the editor can
  // save without a current password.
  const struct {
    const char* name;
    const wchar_t* typed;
    const wchar_t* password;  // what logs in afterwards
  } cases[] = {{"left empty: the stored password stays", L"", L"A中"}, {"a new password", L"n3w pass", L"n3w pass"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CUserAddDlg editor(nullptr, L"zh-cn");
    editor.m_nMode = CUserAddDlg::MODE_EDIT;
    editor.m_nUserId = 7;
    // A marker that differs from the expected empty text, so the check fails if the callback never
    // ran.
    CString shown = L"?";
    ui::testing::AnswerNextModal([&](HWND dialog) {
      shown = Text(*CWnd::FromHandle(dialog), IDC_EDIT_USERPASS);
      // In the first case the box is not touched at all, and the mobile number gives the save
      // something to write.
      if (*c.typed != L'\0') ui::testing::Type(GetDlgItem(dialog, IDC_EDIT_USERPASS), c.typed);
      TypeInto(dialog, IDC_EDIT_MOBILE, L"555");
      ui::testing::Click(GetDlgItem(dialog, IDOK));
    });
    EXPECT_EQ(editor.DoModal(), IDOK);
    EXPECT_EQ(shown, CString()) << "the stored digest was shown";
    // Accepts every result but a mismatch, since the password kept in the first case is checked
    // against the digest inserted by the test and not one made by the save.
    EXPECT_NE(CheckPasswordDigest(c.password, Db().QueryValue("SELECT pwd FROM sys_user WHERE id=7").value_or("")),
              PasswordMatch::kNo);
    // The mobile number is left as saved, so in the second case the typed password is the only
    // change.
    ASSERT_TRUE(Db().Execute("UPDATE sys_user SET pwd='a64747dd1026a2d3a88fe4c7b6487874' WHERE id=7"));
    ASSERT_TRUE(m_cache->reloadAll());
  }
}

// The editors' edits take no more than their columns hold: a user name of 129 characters cannot be typed.
TEST_F(AdminPagesTest, EditorEditsTakeNoMoreThanTheirColumnsHold) {
  CUserAddDlg user(nullptr, L"zh-cn");
  ui::testing::AnswerNextModal([&](HWND dialog) {
    ExpectEditsLimitedToColumns(user, {{IDC_EDIT_USERNAME, "sys_user.name"},
                                       {IDC_EDIT_QQ, "sys_user.qq"},
                                       {IDC_EDIT_WEIXIN, "sys_user.weixin"},
                                       {IDC_EDIT_MOBILE, "sys_user.mobile"}});
    // Setting the window text is not held back by an edit's length limit, so it fills the box to
    // exactly 128 characters. The next line types one more as a user would, and there the limit
    // applies.
    TypeInto(dialog, IDC_EDIT_USERNAME, std::wstring(128, L'u'));
    ui::testing::Type(GetDlgItem(dialog, IDC_EDIT_USERNAME), L"v");
    EXPECT_EQ(Text(user, IDC_EDIT_USERNAME), CString(std::wstring(128, L'u').c_str())) << "the 129th is refused";
    // Closes the editor as cancelled, so nothing of the long name is saved and the DoModal call
    // below returns.
    user.EndDialog(IDCANCEL);
  });
  user.DoModal();
  CRoleAddDlg role(nullptr, L"zh-cn");
  ui::testing::AnswerNextModal([&](HWND) {
    ExpectEditsLimitedToColumns(role,
                                {{IDC_EDIT_ROLEADD_NAME, "sys_role.name"}, {IDC_EDIT_ROLEADD_DESC, "sys_role.remark"}});
    role.EndDialog(IDCANCEL);
  });
  role.DoModal();
  COrganAddDlg organ(nullptr, L"zh-cn");
  ui::testing::AnswerNextModal([&](HWND) {
    ExpectEditsLimitedToColumns(organ,
                                {{IDC_EDIT_ORGADD_NAME, "sys_organ.name"}, {IDC_EDIT_ORGADD_DESC, "sys_organ.remark"}});
    organ.EndDialog(IDCANCEL);
  });
  organ.DoModal();
}

// Another workstation (the test's connection) changes the row while the editor is open: the save says so, writes
// nothing, and the editor shows the row as now stored; saved again, only what the operator changed is written.
TEST_F(AdminPagesTest, EditorsShowTheRowAnotherWorkstationChangedWhileTheyWereOpen) {
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_user (id, proj_id, role_id, name, pwd, mobile) VALUES "
                           "(7, 1, 1, 'li', 'digest-a', '100');"
                           "INSERT INTO sys_organ (id, proj_id, name, parent_id) VALUES (5, 1, 'Gate', 1)"));
  ASSERT_TRUE(m_cache->reloadAll());
  const std::wstring changedElsewhere = L"另一工作站已修改或删除此记录，未保存。现显示当前内容，请核对后重新保存。";

  CUserAddDlg user(nullptr, L"zh-cn");
  user.m_nMode = CUserAddDlg::MODE_EDIT;
  user.m_nUserId = 7;
  std::wstring shown;
  CString mobileShown;
  ui::testing::AnswerNextModal([&](HWND dialog) {
    // Runs after the editor has loaded its row, so the editor now holds outdated values for three
    // columns the operator does not touch.
    ASSERT_TRUE(Db().Execute("UPDATE sys_user SET pwd='digest-b', deleted_flag=1, mobile='200' WHERE id=7"));
    TypeInto(dialog, IDC_EDIT_QQ, L"12345");
    ui::testing::AnswerNextMessageBox(IDOK, &shown);
    ui::testing::Click(GetDlgItem(dialog, IDOK));
    mobileShown = Text(user, IDC_EDIT_MOBILE);
    // Typed a second time because showing the stored row after the refusal replaces what was
    // entered before.
    TypeInto(dialog, IDC_EDIT_QQ, L"12345");
    ui::testing::Click(GetDlgItem(dialog, IDOK));
  });
  EXPECT_EQ(user.DoModal(), IDOK);
  EXPECT_EQ(shown, changedElsewhere);
  EXPECT_EQ(mobileShown, CString(L"200"));
  // The password, the flag and the mobile number come from the other workstation, and the last
  // value from the operator. A save of the whole row would have written the old 100 back over the
  // 200.
  EXPECT_EQ(Db().QueryValue("SELECT CONCAT_WS('|',pwd,deleted_flag,mobile,qq) FROM sys_user WHERE id=7"),
            "digest-b|1|200|12345");

  COrganAddDlg organ(nullptr, L"zh-cn");
  organ.m_nMode = COrganAddDlg::MODE_EDIT;
  organ.m_nOrganId = 5;
  organ.m_strName = L"Gate";
  CString nameShown;
  ui::testing::AnswerNextModal([&](HWND dialog) {
    ASSERT_TRUE(Db().Execute("UPDATE sys_organ SET name='Gate B' WHERE id=5"));
    TypeInto(dialog, IDC_EDIT_ORGADD_DESC, L"north door");
    ui::testing::AnswerNextMessageBox(IDOK, &shown);
    ui::testing::Click(GetDlgItem(dialog, IDOK));
    nameShown = Text(organ, IDC_EDIT_ORGADD_NAME);
    TypeInto(dialog, IDC_EDIT_ORGADD_DESC, L"north door");
    ui::testing::Click(GetDlgItem(dialog, IDOK));
  });
  EXPECT_EQ(organ.DoModal(), IDOK);
  EXPECT_EQ(shown, changedElsewhere);
  EXPECT_EQ(nameShown, CString(L"Gate B"));
  // The organ editor keeps the same rule: the name from the other workstation stays and the
  // operator's remark is added.
  EXPECT_EQ(Db().QueryValue("SELECT CONCAT_WS('|',name,remark) FROM sys_organ WHERE id=5"), "Gate B|north door");
}

// A delete of a user whose role holds more than the editor's is refused with its message, the row kept.
TEST_F(AdminPagesTest, TheUsersPageRefusesToDeleteAStrongerUser) {
  // The role holds three rights and the logged-in user is granted two of them, so the first key is
  // what puts this user beyond the editor's reach.
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_role (id, proj_id, name, rolejson) VALUES (5, 1, 'chief', "
                           "'{\"syscfg\":1,\"usercfg\":1,\"usercfg_deluser\":1}\n');"
                           "INSERT INTO sys_user (id, proj_id, role_id, name, pwd) VALUES (7, 1, 5, 'chief', 'x')"));
  ASSERT_TRUE(m_cache->reloadAll());
  telvane::test::GrantRights({"usercfg", "usercfg_deluser"});
  CUserDlg page(nullptr, L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_USER_DLG, Host()));
  page.InitLayout();
  page.SelectRow(0);
  std::wstring shown;
  // Answers are used in the order they are queued: this one confirms the question, the next one
  // closes the refusal and keeps its text.
  ui::testing::AnswerNextMessageBox(IDOK);  // the question before the delete
  ui::testing::AnswerNextMessageBox(IDOK, &shown);
  page.OnBnClickedDel();
  EXPECT_EQ(CString(shown.c_str()), page.GetText("ADMIN_TIP_USER_BEYOND", L"不能修改或删除权限超出自身的用户"));
  EXPECT_EQ(page.m_list.GetItemCount(), 1);
  EXPECT_EQ(Db().QueryValue("SELECT COUNT(*) FROM sys_user WHERE id=7"), "1");
  page.DestroyWindow();
}

// A click beside the rows leaves the details of the user clicked before; a confirmed delete then removes nobody
// but clears the details and disables both buttons.
TEST_F(AdminPagesTest, AConfirmedDeleteWithNoUserSelectedClearsTheDetails) {
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_user (id, proj_id, role_id, name, pwd, mobile) VALUES (7, 1, 0, 'ann', 'x', '555')"));
  ASSERT_TRUE(m_cache->reloadAll());
  CUserDlg page(nullptr, L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_USER_DLG, Host()));
  page.InitLayout();
  page.SelectRow(0);
  page.SelectRow(-1);  // a click outside any row
  CString text;
  page.GetDlgItemText(IDC_EDIT_USERNAME, text);
  // These checks establish the starting point: with no row selected, the details and the enabled
  // button still belong to the user clicked before. Without that, the cleared fields below would
  // prove nothing.
  ASSERT_EQ(text, CString(L"ann"));
  ASSERT_TRUE(page.m_btnDel.IsWindowEnabled());
  ui::testing::AnswerNextMessageBox(IDOK);
  page.OnBnClickedDel();
  // The one queued answer went to the question, so the delete did ask before it found nobody to
  // remove.
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  EXPECT_EQ(page.m_list.GetItemCount(), 1);
  EXPECT_EQ(Db().QueryValue("SELECT COUNT(*) FROM sys_user WHERE id=7"), "1");
  for (const int id : {IDC_EDIT_USERNAME, IDC_EDIT_MOBILE}) {
    page.GetDlgItemText(id, text);
    EXPECT_EQ(text, CString(L""));
  }
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_USERDLG_ENABLE), 0u);
  EXPECT_FALSE(page.m_btnEdit.IsWindowEnabled());
  EXPECT_FALSE(page.m_btnDel.IsWindowEnabled());
  page.DestroyWindow();
}

// The catalogue in a tree: a rights text shown without and with the built-in mark, and read back.
TEST_F(AdminPagesTest, ARightsTextShowsInTheCatalogueTreeAndReadsBack) {
  // The page serves here as the parent window of the tree and the source of the translated texts;
  // no backup is started.
  CSystemBackupDlg host(nullptr, L"zh-cn");
  ASSERT_TRUE(host.Create(IDD_SYSTEMBACKUP_DLG, Host()));
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_CHECKBOXES, CRect(0, 0, 300, 600), &host, 4001));
  UiConfigDoc ui;
  BuildRightsCatalogueValue(g_RightsCatalogue, host, ui);
  RightKeyItemMap keyToItem;
  RightItemKeyMap itemToKey;
  // Fills both maps together with the tree. Applying a rights text looks up items by key, and
  // reading the ticks back goes from item to key.
  EXPECT_EQ(BuildRightsTree(&host, &tree, keyToItem, itemToKey, 101), 0);
  // Equal sizes mean that every key of the catalogue got an item and none was lost to a duplicate.
  EXPECT_EQ(keyToItem.size(), RightsCatalogueKeys(g_RightsCatalogue).size());

  // A key the catalogue does not have is passed over without spoiling the others, so two ticks
  // come back from three keys.
  ApplyRightsToTree(&tree, "{\"video\":1,\"video_playvideo\":1,\"unknown\":1}\n", keyToItem, 0);
  EXPECT_EQ(TickedRightKeys(&tree, itemToKey), (std::set<std::string>{"video", "video_playvideo"}));
  // Names the child right alone. The module above it is ticked all the same and is read back as
  // granted, although the text does not contain it.
  ApplyRightsToTree(&tree, "{\"video_playvideo\":1}\n", keyToItem, 0);
  int image = -1, selected = -1;
  tree.GetItemImage(keyToItem["video"], image, selected);
  EXPECT_EQ(image, 0) << "the module is ticked by its child but keeps the empty box";
  EXPECT_EQ(TickedRightKeys(&tree, itemToKey), (std::set<std::string>{"video", "video_playvideo"}));
  // The last argument is the built-in mark. With it set, the text does not matter, and even null
  // ticks the whole tree.
  ApplyRightsToTree(&tree, "null\n", keyToItem, 1);
  EXPECT_EQ(TickedRightKeys(&tree, itemToKey).size(), keyToItem.size()) << "a built-in role holds every right";
  // Comes right after the full tree, so the empty result also shows that applying a text clears
  // the ticks of the one before.
  ApplyRightsToTree(&tree, "not json", keyToItem, 0);
  EXPECT_TRUE(TickedRightKeys(&tree, itemToKey).empty());
  // The valid right stands ahead of a thousand nested arrays. Reading as far as possible would
  // tick it, but the text is rejected as a whole.
  ApplyRightsToTree(&tree, "{\"video\":1,\"x\":" + std::string(1000, '[') + std::string(1000, ']') + "}", keyToItem,
                    0);
  EXPECT_TRUE(TickedRightKeys(&tree, itemToKey).empty()) << "a text nested too deep shows nothing granted";
  host.DestroyWindow();
}

}  // namespace
