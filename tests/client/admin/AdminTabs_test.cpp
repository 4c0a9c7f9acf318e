// The users tab and the system tab: which pages exist under the "ui.xml" switches and which get a tab item
// under the logged-in user's rights, as tables; the first item's page is current; the camera tools page is
// made hidden without its right. And the base settings page: stored values shown, the save's clamps and kept
// combo values, a long title kept whole, the view-only rights, a settings file that cannot be written, the login
// window's options, and its gallery pictures, and both tabs in the gallery.
#include <fstream>

#include "BaseClass/MainDlgServices.h"
#include "client/SystemSettings.h"
#include "client/admin/OrganMngDlg.h"
#include "client/admin/RoleManagerDlg.h"
#include "client/admin/SystemBaseCfgDlg.h"
#include "client/admin/SystemMainCfgDlg.h"
#include "client/admin/UserDlg.h"
#include "client/admin/UserMainDlg.h"
#include "client/DataCache.h"
#include "client/ModelChanges.h"
#include "mysql/XMysql.h"
#include "client/shell/ExitDlg.h"
#include "client/shell/UserLoginDlg.h"
#include "platform/camsdk/PlayerSdk.h"
#include "tests/client/admin/AdminPageFixture.h"

namespace {

using namespace admin_test;

// Base of the tests for both tabs. A test writes the feature switches and grants the rights first
// and makes the tab afterwards, since the pages and items are settled while the tab is being
// built.
class AdminTabsTest : public AdminPagesTest {
 protected:
  // Clears the switches a test wrote before the base fixture takes down its own state, so that
  // they do not carry over into the next test.
  void TearDown() override {
    ClearUiSwitches();
    AdminPagesTest::TearDown();
  }

  // A settings file of the test folder with a few stored values, loaded as the program's record.
  void LoadSettings() {
    fs::create_directories(m_folder / "config");
    m_settingsFile = m_folder / "config" / "setting.xml";
    // The stream is a temporary that closes at the end of this statement, so the text is complete
    // on disk when Load reads it. Elements left out here, such as DisplayAlarmList, let a test see
    // what a save adds.
    std::ofstream(m_settingsFile) << "<?xml version=\"1.0\" encoding=\"utf-8\"?><CONFIG><COMMONCFG>"
                                     "<BufferTick>250</BufferTick><HwMaxCnt>2</HwMaxCnt><HwMinRes>1280</HwMinRes>"
                                     "<SynInterval>60</SynInterval><SynDiffVal>5</SynDiffVal>"
                                     "<AppTitle>Telvane</AppTitle></COMMONCFG></CONFIG>";
    ASSERT_TRUE(GetSystemSettings().Load(m_settingsFile.string().c_str()));
  }

  // The titles in the order of the tab items, so a comparison checks the order as well as the set.
  static std::vector<std::wstring> Items(CMainTabBaseDlg& tab) {
    std::vector<std::wstring> titles;
    for (int i = 0; i < tab.m_tab.m_nTabCount; ++i) titles.emplace_back(tab.m_tab.GetTab(i)->strTitle.GetString());
    return titles;
  }

  fs::path m_settingsFile;
};

const std::vector<std::string> kUserPages = {"CUserMainDlg/COrganMngDlg", "CUserMainDlg/CUserDlg",
                                             "CUserMainDlg/CRoleManagerDlg"};

// Each case tells two things apart: the switches alone decide which page windows exist, while an
// item also needs a right of the user. A page can thus exist without an item to reach it.
TEST_F(AdminTabsTest, TheUsersTabBuildsItemsBySwitchesAndRights) {
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    std::vector<std::string> rights;
    std::vector<std::wstring> items;
    bool organPage, userPage, rolePage;  // which page windows exist
  };
  // A right counts only together with its module: "usercfg_editrole" without "usercfg" gives no
  // item at all. The group page hangs on the "device" module instead, so "usercfg" next to
  // "device_devicegroup" brings the groups item and no users item.
  const Case cases[] = {
      {"administrator", kUserPages, {"*"}, {L"设备分组", L"用户管理", L"角色管理"}, true, true, true},
      {"add user only", kUserPages, {"usercfg", "usercfg_adduser"}, {L"用户管理"}, true, true, true},
      {"groups hang on the device right", kUserPages, {"device", "device_devicegroup", "usercfg"}, {L"设备分组"},
       true, true, true},
      {"roles by delete", kUserPages, {"usercfg", "usercfg_delrole"}, {L"角色管理"}, true, true, true},
      {"a sub-right without its module", kUserPages, {"usercfg_editrole"}, {}, true, true, true},
      {"group page switched off", {"CUserMainDlg/CUserDlg", "CUserMainDlg/CRoleManagerDlg"}, {"*"},
       {L"用户管理", L"角色管理"}, false, true, true},
      {"nothing switched on", {}, {"*"}, {}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteUiSwitches(c.switches);
    GrantRights(c.rights);
    CUserMainDlg tab(Host(), L"zh-cn");
    ASSERT_TRUE(OpenTab(tab));
    EXPECT_EQ(Items(tab), c.items);
    // Tests the object and its window together, as a page counts as existing only with both. The
    // two conditions joined give one bool to hold against the table.
    EXPECT_EQ(tab.m_pOrganDlg != nullptr && tab.m_pOrganDlg->GetSafeHwnd() != nullptr, c.organPage);
    EXPECT_EQ(tab.m_pUserDlg != nullptr && tab.m_pUserDlg->GetSafeHwnd() != nullptr, c.userPage);
    EXPECT_EQ(tab.m_pRoleDlg != nullptr && tab.m_pRoleDlg->GetSafeHwnd() != nullptr, c.rolePage);
    // Without an item there must be no current page, even where all three page windows were made.
    if (c.items.empty()) {
      EXPECT_EQ(tab.m_pCurrentPage, nullptr);
    } else {
      ASSERT_NE(tab.m_pCurrentPage, nullptr);
      EXPECT_EQ(tab.m_pCurrentPage, tab.m_tab.GetTab(0)->pPage) << "the first item's page shows first";
      EXPECT_TRUE(Shown(tab.m_pCurrentPage));
    }
    tab.DestroyWindow();
  }
}

// The users page while another workstation adds a user, renames the selected one and then deletes it: the page
// shows the cache as the refresh left it, the selection following the renamed user and gone with the deleted one.
TEST_F(AdminTabsTest, TheUsersPageShowsWhatAnotherWorkstationChanged) {
  // Takes the part of the refresh: it reads the users table as it now stands and hands the rows to
  // the cache. The tests write straight to the database, so the page would not see a change
  // without this step.
  const auto applyFromDatabase = [] {
    modelchange::Refresh refresh;
    refresh.tables = modelchange::kUsers;
    int64_t count = 0;
    ASSERT_TRUE(theApp.m_mysql.Select_SQL_V1(modelchange::TableQuery(modelchange::kUsers, 1).c_str(),
                                             refresh.rows[modelchange::kUsers], count));
    ModelRefreshResult result;
    // Has to come before ShowModelChange, which makes the page show what the cache holds at that
    // moment.
    g_pDataCache->applyRefresh(refresh, result);
  };
  const auto names = [](CListCtrl& list) {
    std::vector<std::wstring> shown;
    for (int row = 0; row < list.GetItemCount(); ++row) shown.emplace_back(list.GetItemText(row, 0).GetString());
    return shown;
  };
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_user (id, proj_id, role_id, name, pwd) VALUES (5, 1, 1, 'li', '')"));
  ASSERT_TRUE(g_pDataCache->reloadAll());
  WriteUiSwitches(kUserPages);
  GrantRights({"*"});
  CUserMainDlg tab(Host(), L"zh-cn");
  ASSERT_TRUE(tab.Create(IDD_MAINTAB_DLG, Host()));
  tab.InitLayout();
  ASSERT_TRUE(tab.m_pUserDlg != nullptr && tab.m_pUserDlg->GetSafeHwnd() != nullptr);
  CUserDlg& users = *tab.m_pUserDlg;
  ASSERT_EQ(names(users.m_list), std::vector<std::wstring>({L"li"}));
  users.SelectRow(0);

  // The new user gets id 4, below the selected user's 5, so it is listed first and pushes the
  // selected one from row 0 to row 1. A page that remembered only the row would now have "wang"
  // selected.
  ASSERT_TRUE(Db().Execute("INSERT INTO sys_user (id, proj_id, role_id, name, pwd) VALUES (4, 1, 1, 'wang', '');"
                           "UPDATE sys_user SET name='li ming' WHERE id=5"));
  applyFromDatabase();
  tab.ShowModelChange(modelchange::kUsers);
  EXPECT_EQ(names(users.m_list), std::vector<std::wstring>({L"wang", L"li ming"}));
  // The id stays 5 and the row follows it, although both the name and the place in the list have
  // changed.
  EXPECT_EQ(users.m_nSelectedId, 5);
  EXPECT_EQ(users.m_nSelectedRow, 1);

  ASSERT_TRUE(Db().Execute("DELETE FROM sys_user WHERE id=5"));
  applyFromDatabase();
  tab.ShowModelChange(modelchange::kUsers);
  EXPECT_EQ(names(users.m_list), std::vector<std::wstring>({L"wang"}));
  // The selected id is no longer in the cache, so the selection is dropped and does not pass to
  // the user who is left.
  EXPECT_EQ(users.m_nSelectedId, -1);
  tab.DestroyWindow();
}

// The order matters: the test of the system tab takes the tools page by its index, 1.
const std::vector<std::string> kSystemPages = {"CSystemMainCfgDlg/CSystemBaseCfgDlg",
                                               "CSystemMainCfgDlg/CPellanVisionToolsDlg",
                                               "CSystemMainCfgDlg/CUserLogDlg", "CSystemMainCfgDlg/CSystemBackupDlg"};

// Works like the table for the users tab, with one difference to look for: the tools page is made
// whenever its switch is on, and without the right it only lacks an item.
TEST_F(AdminTabsTest, TheSystemTabBuildsItemsBySwitchesAndRights) {
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    std::vector<std::string> rights;
    std::vector<std::wstring> items;
  };
  // In the third case the user holds every syscfg right named in this table and still gets no log
  // item. Only the administrator's "*" brings that one.
  const Case cases[] = {
      {"administrator", kSystemPages, {"*"}, {L"系统配置", L"设备升级", L"操作日志", L"数据备份"}},
      {"view settings only", kSystemPages, {"syscfg", "syscfg_listbasecfg"}, {L"系统配置"}},
      {"every offered right: no log item",
       kSystemPages,
       {"syscfg", "syscfg_listbasecfg", "syscfg_basecfg", "syscfg_devupgrade", "syscfg_backup"},
       {L"系统配置", L"设备升级", L"数据备份"}},
      {"backup only", kSystemPages, {"syscfg", "syscfg_backup"}, {L"数据备份"}},
      {"tools switched off", {"CSystemMainCfgDlg/CSystemBaseCfgDlg"}, {"*"}, {L"系统配置"}},
      {"no right", kSystemPages, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteUiSwitches(c.switches);
    GrantRights(c.rights);
    CSystemMainCfgDlg tab(Host(), L"zh-cn");
    ASSERT_TRUE(OpenTab(tab));
    EXPECT_EQ(Items(tab), c.items);
    // Depends on the switches and not on the rights, so the last case, with all switches on and no
    // right, still expects a tools window.
    const bool toolsOn = std::find(c.switches.begin(), c.switches.end(), kSystemPages[1]) != c.switches.end();
    EXPECT_EQ(tab.m_pToolsDlg != nullptr && tab.m_pToolsDlg->GetSafeHwnd() != nullptr, toolsOn)
        << "the tools page is made whatever the rights";
    if (!c.items.empty()) {
      EXPECT_EQ(tab.m_pCurrentPage, tab.m_tab.GetTab(0)->pPage);
      // The first item's page is current, and the pages behind the other items must be hidden, or
      // they would lie over it.
      for (int i = 1; i < tab.m_tab.m_nTabCount; ++i) EXPECT_FALSE(Shown(tab.m_tab.GetTab(i)->pPage));
    } else {
      EXPECT_EQ(tab.m_pCurrentPage, nullptr);
    }
    tab.DestroyWindow();
  }
}

// A main window that is closing: every pump reports the stop request.
struct ClosingMainWindow : CMainDlgServices {
  // The page building reads this result after it has made a page, and -100 makes it stop there.
  int DoEvents(int) override { return -100; }
  CLang& GetLang() override { return lang; }
  CWnd* GetWnd() override { return nullptr; }
  CLang lang{L"zh-cn", nullptr};
};

// Pages are made one at a time with a pump of the message queue in between, and the main window
// may be closing by then. The test follows two rounds of this, each getting exactly one page
// further.
TEST_F(AdminTabsTest, AStopRequestWhileTheFirstPageIsMadeMakesNoFurtherPage) {
  WriteUiSwitches(kSystemPages);
  ClosingMainWindow closing;
  CSystemMainCfgDlg tab(Host(), L"zh-cn");
  // The global points at a local object, so it is set only around the calls that pump and is null
  // again before the object goes out of scope.
  g_pMainDlg = &closing;
  const BOOL created = tab.Create(IDD_MAINTAB_DLG, Host());  // makes the pages, the tools page first
  g_pMainDlg = nullptr;
  // A stop does not make the creation of the tab itself fail. The tab stands with its first page,
  // and the pointers of the others stay null.
  ASSERT_TRUE(created);
  ASSERT_NE(tab.m_pToolsDlg, nullptr);
  EXPECT_NE(tab.m_pToolsDlg->GetSafeHwnd(), nullptr);
  EXPECT_EQ(tab.m_pUserLogDlg, nullptr);
  EXPECT_EQ(tab.m_pBaseCfgDlg, nullptr);
  EXPECT_EQ(tab.m_pBackupDlg, nullptr);
  g_pMainDlg = &closing;
  // The second round finds the tools page in place, makes the log page, and is stopped again
  // before the base settings page. The result -1 tells the caller that the pages are not complete.
  EXPECT_EQ(tab.CreateSubPages(), -1) << "the log page is made, then the pump stops the rest";
  g_pMainDlg = nullptr;
  EXPECT_NE(tab.m_pUserLogDlg, nullptr);
  EXPECT_EQ(tab.m_pBaseCfgDlg, nullptr);
  tab.DestroyWindow();
}

// Adds a loaded settings file and the switches for the AI page and the alarm records, since rows
// of the base settings page depend on both.
class BaseSettingsPageTest : public AdminTabsTest {
 protected:
  void SetUp() override {
    AdminTabsTest::SetUp();
    // Asked again at this level: the return in the base SetUp does not end this one, and
    // LoadSettings needs the test folder.
    if (IsSkipped() || HasFatalFailure()) return;
    LoadSettings();
    WriteUiSwitches({"CRanvikClientDlg/CAIMainDlg", "CRanvikClientDlg/CAlarmRecordListDlg"});
  }

  // Reads the file afresh on each call, so a test sees what is on disk and not the record in
  // memory. A file that cannot be opened gives an empty text.
  std::string SavedFile() {
    std::ifstream file(m_settingsFile);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
};

TEST_F(BaseSettingsPageTest, ASaveClampsTheBoxesAndKeepsStoredComboValues) {
  CSystemBaseCfgDlg page(Host(), L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_SYSTEMBASECFG_DLG, Host()));
  CString text;
  page.m_bufferTick.GetWindowText(text);
  // The stored 250 and 2 must be shown as they are. If the box fell back to one of its usual
  // entries, the next save would overwrite the stored value although nobody had changed it.
  EXPECT_EQ(text, CString(L"250")) << "a stored value no entry holds is shown as an entry of its own";
  page.m_hwMaxCnt.GetWindowText(text);
  EXPECT_EQ(text, CString(L"2"));

  struct Case {
    const wchar_t* diff;  // 406
    const wchar_t* interval;  // 405
    int savedDiff, savedInterval;
  };
  // The difference is held to 5 to 60 and the interval to 30 to 86400. So 4 and 0 become 5 and 61
  // becomes 60; 29 becomes 30 and 86401 becomes 86400; "abc" is no number and ends at the lower
  // limit, 30.
  const Case cases[] = {{L"4", L"29", 5, 30}, {L"0", L"86401", 5, 86400}, {L"61", L"abc", 60, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.diff)));
    page.SetDlgItemText(IDC_EDIT_SYNDIFFVAL, c.diff);
    page.SetDlgItemText(IDC_EDIT_SYNINTERVAL, c.interval);
    ui::testing::Click(page.GetDlgItem(IDC_BTN_SAVECFG)->GetSafeHwnd());
    EXPECT_EQ(GetSystemSettings().SynDiffVal, c.savedDiff);
    EXPECT_EQ(GetSystemSettings().SynInterval, c.savedInterval);
    // The box is read back too: after a save it shows the clamped number, not the one typed.
    EXPECT_EQ(page.GetDlgItemInt(IDC_EDIT_SYNDIFFVAL, nullptr, TRUE), static_cast<UINT>(c.savedDiff));
    EXPECT_EQ(page.GetDlgItemInt(IDC_EDIT_SYNINTERVAL, nullptr, TRUE), static_cast<UINT>(c.savedInterval));
  }
  // Read after three saves in which the combo boxes were not touched, so the stored values must
  // have come through each of them. DisplayAlarmList was not in the file LoadSettings wrote, so
  // the save put it there.
  const std::string saved = SavedFile();
  EXPECT_NE(saved.find("<BufferTick>250</BufferTick>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<HwMaxCnt>2</HwMaxCnt>"), std::string::npos);
  EXPECT_NE(saved.find("<HwMinRes>1280</HwMinRes>"), std::string::npos);
  EXPECT_NE(saved.find("<DisplayAlarmList>1</DisplayAlarmList>"), std::string::npos);

  // Long enough to be cut by a fixed buffer of, say, 1024 characters.
  const std::wstring title(1500, L'题');
  page.SetDlgItemText(IDC_EDIT_APPTITLE, title.c_str());
  ui::testing::Click(page.GetDlgItem(IDC_BTN_SAVECFG)->GetSafeHwnd());
  EXPECT_EQ(std::wstring(GetSystemSettings().AppTitle), title) << "a long title is kept whole";
  // An empty title is not taken over: the record still holds the 1500 characters of the save
  // before.
  page.SetDlgItemText(IDC_EDIT_APPTITLE, L"");
  ui::testing::Click(page.GetDlgItem(IDC_BTN_SAVECFG)->GetSafeHwnd());
  EXPECT_EQ(std::wstring(GetSystemSettings().AppTitle), title) << "an empty box keeps the stored title";
  page.DestroyWindow();
}

// A save switches the player layer's decoders: the stored count and resolution with decoding on the graphics
// processor, the pair that switches it off otherwise (the stored numbers kept all the same).
TEST_F(BaseSettingsPageTest, ASaveSwitchesTheDecoders) {
  CSystemBaseCfgDlg page(Host(), L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_SYSTEMBASECFG_DLG, Host()));
  struct Case {
    const char* name;
    bool hw, dshow;
    LONG count, pixels;
  };
  // With decoding on, the pair comes from the file: 2 and 1280. With it off, the player layer gets
  // 0 and 19200000. The case that switches it on runs first, so the second has a real change to
  // make.
  const Case cases[] = {{"graphics decoding", true, true, 2, 1280}, {"no graphics decoding", false, false, 0, 19200000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.CheckDlgButton(IDC_CHK_HWENABLE, c.hw ? BST_CHECKED : BST_UNCHECKED);
    page.CheckDlgButton(IDC_CHK_DSHOWDISPLAY, c.dshow ? BST_CHECKED : BST_UNCHECKED);
    ui::testing::Click(page.GetDlgItem(IDC_BTN_SAVECFG)->GetSafeHwnd());
    // Read from the player layer itself, which shows that the save passed the values on and did
    // not only store them.
    const camsdk::DecoderOptions options = camsdk::CurrentDecoderOptions();
    EXPECT_EQ(options.hwMaxCount, c.count);
    EXPECT_EQ(options.hwMinPixels, c.pixels);
    EXPECT_EQ(options.directShow, c.dshow);
    // The same in both cases: switching the decoding off must not store the 0, or the numbers
    // would be lost when it is switched on again.
    EXPECT_EQ(GetSystemSettings().HwMaxCnt, 2);
    EXPECT_EQ(GetSystemSettings().HwMinRes, 1280);
  }
  page.DestroyWindow();
}

// A save that fails must leave no trace: the record in memory and the decoders have to match the
// file as it was, not the text in the boxes.
TEST_F(BaseSettingsPageTest, ASettingsFileThatCannotBeWrittenShowsAMessageAndChangesNothing) {
  CSystemBaseCfgDlg page(Host(), L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_SYSTEMBASECFG_DLG, Host()));
  fs::remove_all(m_folder / "config");  // the file's folder is gone: the write fails even for root
  page.SetDlgItemText(IDC_EDIT_APPTITLE, L"新标题");
  page.SetDlgItemText(IDC_EDIT_SYNDIFFVAL, L"30");
  // Starts from the pair for decoding switched off, while the box below asks for it to be on. Had
  // the failed save still reached the decoders, the count would be 2, not 0.
  IP_TPS_EnableHWDecoder(0, 19200000);
  page.CheckDlgButton(IDC_CHK_HWENABLE, BST_CHECKED);
  std::wstring shown;
  ui::testing::AnswerNextMessageBox(IDOK, &shown);
  ui::testing::Click(page.GetDlgItem(IDC_BTN_SAVECFG)->GetSafeHwnd());
  EXPECT_EQ(shown, L"保存配置文件失败");
  // Both changed fields are checked against the values from LoadSettings, so the record has to be
  // put back as a whole and not only in part.
  EXPECT_EQ(std::wstring(GetSystemSettings().AppTitle), L"Telvane") << "the record is put back";
  EXPECT_EQ(GetSystemSettings().SynDiffVal, 5);
  EXPECT_EQ(camsdk::CurrentDecoderOptions().hwMaxCount, 0) << "the decoders are left as they were";
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  page.DestroyWindow();
}

TEST_F(BaseSettingsPageTest, WithoutTheEditRightTheValuesShowReadOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> rights;
    bool editable;
  };
  // The edit case does not hold the right to view the settings, so the edit right is enough by
  // itself to show the page with boxes that can be changed.
  const Case cases[] = {{"view only", {"syscfg", "syscfg_listbasecfg"}, false},
                        {"edit", {"syscfg", "syscfg_basecfg"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrantRights(c.rights);
    for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
      CSystemBaseCfgDlg page(Host(), lang);
      ASSERT_TRUE(page.Create(IDD_SYSTEMBASECFG_DLG, Host()));
      page.MoveWindow(0, 0, 1100, 620);
      page.ShowWindow(SW_SHOW);
      page.InitLayout();
      // IsWindowEnabled returns a BOOL, and the comparison with FALSE makes it a bool that can be
      // held against the table.
      EXPECT_EQ(page.GetDlgItem(IDC_EDIT_APPTITLE)->IsWindowEnabled() != FALSE, c.editable);
      EXPECT_EQ(Shown(page.GetDlgItem(IDC_BTN_SAVECFG)), c.editable);
      EXPECT_TRUE(page.GetDlgItem(IDC_SYSDLG_BLACKSOUND_PLAY)->IsWindowEnabled()) << "the test buttons still play";
      EXPECT_FALSE(Shown(page.GetDlgItem(IDC_SYSDLG_ALARMTYPE_CONFIG)));
      Save(page, c.editable ? "basecfg" : "basecfg_viewonly", lang);
      page.DestroyWindow();
    }
  }
  // The loop ended with the edit right, so the view-only rights are granted again before the page
  // for the direct call is made.
  GrantRights({"syscfg", "syscfg_listbasecfg"});
  CSystemBaseCfgDlg page(Host(), L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_SYSTEMBASECFG_DLG, Host()));
  // A disabled box still takes text set from code, so a changed value is waiting when the handler
  // runs. The file is read first to compare it byte for byte afterwards.
  page.SetDlgItemText(IDC_EDIT_APPTITLE, L"forged");
  const std::string before = SavedFile();
  std::wstring shown;
  ui::testing::AnswerNextMessageBox(IDOK, &shown);
  page.OnSaveCfg();
  EXPECT_EQ(shown, L"您没有此操作权限") << "a forged save is refused in the handler";
  EXPECT_EQ(SavedFile(), before);
  EXPECT_EQ(std::wstring(GetSystemSettings().AppTitle), L"Telvane");
  page.DestroyWindow();
}

// The login window's two options. Closing without the password is switched on only once the logged-in user's
// password was given in the exit dialog, and off without a question; automatic login switches only while the
// password is remembered. Without a login window the boxes change nothing.
TEST_F(BaseSettingsPageTest, TheLoginOptionsAskThePasswordOnlyToCloseWithoutIt) {
  // No window is made for the login dialog: the page reads and writes only the three option fields
  // set here.
  CUserLoginDlg login(nullptr, 0, L"zh-cn");
  login.NoPassExit = 0;
  login.RememberPw = 1;
  login.AutoLogin = 0;
  g_pLoginDlg = &login;
  // Clears the global also when an ASSERT leaves the test early. It is declared after the login
  // dialog and is therefore destroyed before it, so the pointer does not outlive the object.
  struct Withdraw {
    ~Withdraw() { g_pLoginDlg = nullptr; }
  } withdraw;
  CSystemBaseCfgDlg page(Host(), L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_SYSTEMBASECFG_DLG, Host()));
  page.ShowWindow(SW_SHOW);
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_CHK_EXITNOPASS), BST_UNCHECKED);
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_CHK_AUTOLOGIN), BST_UNCHECKED);
  const HWND closeBox = page.GetDlgItem(IDC_CHK_EXITNOPASS)->GetSafeHwnd();
  const HWND autoBox = page.GetDlgItem(IDC_CHK_AUTOLOGIN)->GetSafeHwnd();

  struct Case {
    const char* name;
    bool asked;
    int answer;  // of the exit dialog
    int closeWithoutPassword;
  };
  // The cases build on one another and must keep this order: the refusal leaves 0, the password
  // turns it to 1, and only then is there something for the third click to switch off.
  const Case cases[] = {{"password refused: stays off", true, IDCANCEL, 0},
                        {"password given: on", true, IDOK, 1},
                        {"switched off without a question", false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> modes;
    // For the case without a question nothing is queued, and the list of modes must stay empty.
    if (c.asked) {
      ui::testing::AnswerNextModal([&](HWND dialog) {
        // FromHandlePermanent gives only an object that is really attached to the window, never a
        // temporary wrapper, so null here means that some other dialog was opened.
        auto* exit = dynamic_cast<CExitDlg*>(CWnd::FromHandlePermanent(dialog));
        ASSERT_NE(exit, nullptr);
        modes.push_back(exit->m_nMode);
        // Ends the dialog with the result of the case, so no password has to be typed. What is
        // tested is how the page takes the answer, not how the dialog checks it.
        exit->EndDialog(c.answer);
      });
    }
    ui::testing::Click(closeBox);
    EXPECT_EQ(ui::testing::PendingAnswers(), 0);
    EXPECT_EQ(modes, c.asked ? std::vector<int>{CExitDlg::kModeConfirm} : std::vector<int>{});
    EXPECT_EQ(login.NoPassExit, c.closeWithoutPassword);
    // The box must agree with the stored option after each click, also when the refusal has to
    // take back the tick the click made.
    EXPECT_EQ(page.IsDlgButtonChecked(IDC_CHK_EXITNOPASS), c.closeWithoutPassword != 0 ? BST_CHECKED : BST_UNCHECKED);
  }

  ui::testing::Click(autoBox);
  EXPECT_EQ(login.AutoLogin, 1);
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_CHK_AUTOLOGIN), BST_CHECKED);
  // Switches the option off again, so that the next click is an attempt to switch it on, this time
  // with no password remembered.
  ui::testing::Click(autoBox);
  login.RememberPw = 0;
  ui::testing::Click(autoBox);
  EXPECT_EQ(login.AutoLogin, 0) << "nothing to log in with";
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_CHK_AUTOLOGIN), BST_UNCHECKED);

  // Without a login window the click must not open the exit dialog, and the option, read through
  // the local object, keeps its 0.
  g_pLoginDlg = nullptr;
  ui::testing::Click(closeBox);
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  EXPECT_EQ(login.NoPassExit, 0);
  page.DestroyWindow();
}

// The blacklist rows follow the switch of the AI page, and the record box for other alarms follows
// that of the alarm record list. Each case switches on just one of the two, so a row tied to the
// wrong switch shows up.
TEST_F(BaseSettingsPageTest, TheAlarmRowsFollowTheFeatureSwitches) {
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    bool blackRow, blackRecord, otherRecord;
  };
  const Case cases[] = {
      {"AI page off hides the blacklist rows", {"CRanvikClientDlg/CAlarmRecordListDlg"}, false, false, true},
      {"AI on, alarm records off", {"CRanvikClientDlg/CAIMainDlg"}, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the switches the fixture wrote, and has to come before Create, as the page is built
    // under them.
    WriteUiSwitches(c.switches);
    CSystemBaseCfgDlg page(Host(), L"zh-cn");
    ASSERT_TRUE(page.Create(IDD_SYSTEMBASECFG_DLG, Host()));
    page.ShowWindow(SW_SHOW);
    EXPECT_EQ(Shown(page.GetDlgItem(IDC_EDIT_BLACKSOUND)), c.blackRow);
    EXPECT_EQ(Shown(page.GetDlgItem(IDC_BLACKUSR_POPREC)), c.blackRecord);
    EXPECT_EQ(Shown(page.GetDlgItem(IDC_OTHERALARM_POPREC)), c.otherRecord);
    page.DestroyWindow();
  }
}

}  // namespace

namespace {

// Belongs to the same unnamed namespace as the tests above, so the fixture and both page lists can
// be used here.
TEST_F(AdminTabsTest, BothTabsShowInTheGallery) {
  // The plain tabs fixture loads no settings, and the system tab opens on the base settings page,
  // which shows them.
  LoadSettings();
  // Switches on the pages of both tabs together with the two features the alarm rows depend on, so
  // the pictures show the tabs with their full set of items.
  std::vector<std::string> switches = kUserPages;
  switches.insert(switches.end(), kSystemPages.begin(), kSystemPages.end());
  switches.insert(switches.end(), {"CRanvikClientDlg/CAIMainDlg", "CRanvikClientDlg/CAlarmRecordListDlg"});
  WriteUiSwitches(switches);
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    CUserMainDlg users(Host(), lang);
    ASSERT_TRUE(OpenTab(users, 1150, 640));
    Save(users, "users_tab", lang);
    users.DestroyWindow();
    CSystemMainCfgDlg system(Host(), lang);
    ASSERT_TRUE(OpenTab(system, 1150, 640));
    Save(system, "system_tab", lang);
    system.DestroyWindow();
  }
}

}  // namespace
