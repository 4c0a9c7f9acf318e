// The gallery of login and navigation (PNGs under gallery/ of the build tree), in Chinese and in English: the
// login window with a remembered user, the exit dialog in its close and administrator modes, the main window's
// frame (navigation bar with user, badge and page buttons over the left view with the device tree) and the
// check-box organisation tree. The checks make sure the texts came from the language table.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cwchar>
#include <fstream>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/SystemSettings.h"
#include "client/CheckBoxTree.h"
#include "client/devices/DevDlg.h"
#include "client/shell/ExitDlg.h"
#include "client/shell/LeftViewDlg.h"
#include "client/PendingAlarms.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/TabDlg.h"
#include "client/shell/UserLoginDlg.h"
#include "platform/ui/testing.h"
#include "tests/client/shell/ShellFixture.h"
#include "tests/client/shell/TextFitWalk.h"
#include "tests/support/ProgramEnv.h"

namespace {

// Each test in this fixture runs once per language code given at the end. Said supplies the
// wording a test expects, Text reads what a window really shows, and Save draws the window, writes
// its picture and checks that its texts fit.
class MainWindowGallery : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so no window is built without the skin.
  void SetUp() override {
    ASSERT_TRUE(telvane::test::UseTestSkin());
    QDir().mkpath(TELVANE_GALLERY_DIR);
    CLang lang(GetParam(), nullptr);
    const CString title = lang.GetText("APP_TITLE", L"泰维智能摄像机客户端");
    // AppTitle is shared by all the tests. wcsncpy fills the rest of its count with zeros, so a
    // short title leaves no tail of the previous language's longer one.
    wcsncpy(GetSystemSettings().AppTitle, title.GetString(), SystemSettings::kTextChars - 1);
  }
  // The parameter is a pointer, so it is wrapped in a wstring to compare the characters and not
  // the addresses.
  bool English() const { return std::wstring(GetParam()) == L"en-us"; }
  // The text of the key in the test's language; in English also the text written here.
  CString Said(const char* key, const wchar_t* chinese, const wchar_t* english) const {
    // An English run that only got the Chinese default back fails the comparison below. The
    // Chinese and Russian runs have no literal to match, so there the window is compared with the
    // table's text alone.
    const CString text = CLang(GetParam(), nullptr).GetText(key, chinese);
    if (English()) {
      EXPECT_EQ(text, CString(english)) << key;
    }
    return text;
  }
  std::string Path(const char* name) const {
    // For "login" in English the file name is mainwin_login_en-us.png; the language code keeps the
    // runs from overwriting each other's pictures.
    return std::string(TELVANE_GALLERY_DIR) + "/mainwin_" + name + "_" + CStringA(GetParam()).GetString() + ".png";
  }
  void Save(CWnd& window, const char* name) {
    // RDW_UPDATENOW with RDW_ALLCHILDREN paints the window and its controls at once, and the
    // pumping afterwards handles messages still waiting before the picture is taken.
    window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(80);
    // This is an EXPECT so that the text check still runs when the picture could not be written.
    EXPECT_TRUE(ui::testing::SaveWindowPng(window.GetSafeHwnd(), Path(name)));
    telvane::test::ExpectTextsFit(window, GetParam(), name);
  }
  static CString Text(CWnd& window, int id) {
    CString text;
    window.GetDlgItemText(id, text);
    return text;
  }
};

TEST_P(MainWindowGallery, LoginWindowWithARememberedUser) {
  shelltest::TempFolder folder;
  LoginUserList list;
  list.DefaultUser = "operator";
  // A scrambled password is bound to its user name, so the name given to ScrambleLoginPassword
  // must be the entry's own or the window could not show "secret" again.
  list.Users.push_back({0, "operator", ScrambleLoginPassword("operator", "secret"), 1, 1});
  list.Users.push_back({0, "admin", "", 0, 0});
  ASSERT_TRUE(SaveLoginUserList(folder.path() + "/config/userlist.xml", list));
  CUserLoginDlg login(nullptr, 0, GetParam());
  // The list is already on disk and the folder is set before Create, because nothing later in the
  // test hands the user to the window.
  login.m_strProgramDir = folder.ProgramDir();
  ASSERT_TRUE(login.Create(IDD_USERLOGIN_DLG, nullptr));
  login.ShowWindow(SW_SHOW);
  login.SetDlgItemText(IDC_LOGIN_STATUS, login.GetText("LOGIN_TIP_LOADDEVICE", L"读取设备数据中..."));
  Save(login, "login");
  EXPECT_EQ(Text(login, IDC_LOGIN_PASSWORD), CString(L"secret")) << "the remembered password";
  EXPECT_EQ(Text(login, IDC_LOGIN_REMEMBERPW), Said("IDC_CHKREMEMBERPW", L"记住密码", L"Remember password"));
  EXPECT_EQ(login.RememberPw, 1);
  // The window itself is shown by now, so a false result comes from the language control and not
  // from a hidden parent.
  EXPECT_FALSE(login.GetDlgItem(IDC_LOGIN_LANGUAGE)->IsWindowVisible()) << "without the ui.xml switch";
  login.DestroyWindow();
}

// The login window with the shipped "ui.xml", its language list showing, in each language.
TEST(LoginGallery, LoginWindowWithTheLanguageList) {
  // This test has no fixture, so it prepares the skin and the gallery folder itself and loops over
  // the languages.
  ASSERT_TRUE(telvane::test::UseTestSkin());
  theApp.m_uiConfig.Load(CString(TELVANE_TEST_SKIN_DIR) + L"/ui.xml");
  QDir().mkpath(TELVANE_GALLERY_DIR);
  shelltest::TempFolder folder;
  for (const wchar_t* language : {L"zh-cn", L"en-us", L"ru-ru"}) {
    CUserLoginDlg login(nullptr, 0, language);
    login.m_strProgramDir = folder.ProgramDir();
    ASSERT_TRUE(login.Create(IDD_USERLOGIN_DLG, nullptr));
    login.ShowWindow(SW_SHOW);
    login.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(80);
    EXPECT_TRUE(ui::testing::SaveWindowPng(login.GetSafeHwnd(), std::string(TELVANE_GALLERY_DIR) +
                                                                     "/mainwin_login_languages_" +
                                                                     CStringA(language).GetString() + ".png"));
    telvane::test::ExpectTextsFit(login, language, "login with languages");
    login.DestroyWindow();
  }
  // The switches were loaded into the global theApp; left there, they would reach later tests such
  // as the one expecting the language list hidden.
  telvane::test::ClearUiSwitches();
}

TEST_P(MainWindowGallery, ExitDialogInItsCloseAndAdministratorModes) {
  theApp.m_strUserName = L"operator";
  for (int mode : {CExitDlg::kModeClose, CExitDlg::kModeAdmin}) {
    SCOPED_TRACE(mode);
    CExitDlg dialog(nullptr, GetParam(), mode);
    ASSERT_TRUE(dialog.Create(IDD_EXIT_DLG, nullptr));
    dialog.ShowWindow(SW_SHOW);
    Save(dialog, mode == CExitDlg::kModeClose ? "exit_close" : "exit_admin");
    const CString ok = Text(dialog, IDOK);
    if (mode == CExitDlg::kModeClose) EXPECT_EQ(ok, Said("ID_EXIT_LOGIN", L"退出", L"Exit"));
    else EXPECT_EQ(ok, Said("LOGOUTAPP_IDOK", L"关闭", L"Close"));
    // The no-show check box belongs to the close mode only; "!= FALSE" turns the BOOL into a bool
    // for the comparison.
    EXPECT_EQ(dialog.m_chkNoShow.IsWindowVisible() != FALSE, mode == CExitDlg::kModeClose);
    dialog.DestroyWindow();
  }
  theApp.m_strUserName.Empty();
}

TEST_P(MainWindowGallery, MainWindowWithBarBadgeAndDeviceTree) {
  shelltest::TempFolder folder;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Load reads it.
  std::ofstream(folder.path() + "/ui.xml")
      << "<cfg><item main=\"CRanvikClientDlg\" sub=\"CVideoManagerDlg\"/><item main=\"CRanvikClientDlg\" "
         "sub=\"CPlayBackMngDlg\"/><item main=\"CRanvikClientDlg\" sub=\"CAIMainDlg\"/><item main=\"CRanvikClientDlg\" "
         "sub=\"CDeviceMainDlg\"/><item main=\"CRanvikClientDlg\" sub=\"CSystemMainCfgDlg\"/><item "
         "main=\"CRanvikClientDlg\" sub=\"CUserMainDlg\"/></cfg>";
  // The switches, the administrator flag and the user name are global state, set before the bar
  // and the left view are created and reset at the end of the test.
  theApp.m_uiConfig.Load(CString((folder.path() + "/ui.xml").c_str()));
  theApp.m_nAdminFlag = 1;
  theApp.m_strUserName = L"admin";

  CDialogEx frame(IDD_FULLSCREEN_DLG);
  ASSERT_TRUE(frame.Create(IDD_FULLSCREEN_DLG, nullptr));
  frame.SetBackgroundColor(RGB(0, 34, 93));
  frame.MoveWindow(0, 0, 1368, 768, FALSE);
  frame.ShowWindow(SW_SHOW);
  CPendingAlarmStore pending;
  // Twelve different ids give twelve pending alarms, the "12" expected on the badge after
  // UpdateAlarmCount. The store is declared before the bar, so it outlives the bar that holds its
  // address.
  for (int64_t id = 1; id <= 12; ++id) pending.Add(id, Json::Value(Json::objectValue));
  CTabDlg bar(&frame, GetParam(), &pending);
  ASSERT_TRUE(bar.Create(IDD_TAB_DLG, &frame));
  bar.MoveWindow(0, 0, 1368, 80, TRUE);
  bar.ShowWindow(SW_SHOW);
  bar.UpdateAlarmCount();
  CLeftViewDlg left(&frame, GetParam());
  left.PrepareChildren();
  ASSERT_TRUE(left.Create(IDD_LEFTVIEW_DLG, &frame));
  // The left view starts where the 80 pixel bar ends and reaches down to 766 of the frame's 768.
  left.MoveWindow(0, 80, 275, 686, TRUE);
  left.ShowWindow(SW_SHOW);
  left.ShowListOnly();
  // The tree is filled through this global pointer, so the test stops here if building the left
  // view has not provided it.
  ASSERT_NE(g_pDevDlg, nullptr);
  // A small organisation tree as the registry's rebuild would give it.
  _DEVICE_INFO devices[4];
  const wchar_t* names[] = {L"大门 Gate", L"前台 Lobby", L"停车场 Parking", L"仓库 Store"};
  const int states[] = {1, 1, 0, 11};
  for (int i = 0; i < 4; ++i) {
    devices[i].name = names[i];
    devices[i].status = states[i];
  }
  _ORGAN_INFO root, branch;
  // The counts in the names are typed by hand: 4 covers the two devices directly below the root
  // and the two in the branch. The returned value is the parent for the next level, and 0 puts the
  // item at the top.
  const uint64_t rootItem = g_pDevDlg->InsertItem(0, English() ? L"Head office(4)" : L"总部(4)", 4, 3, &root);
  for (int i = 0; i < 2; ++i) g_pDevDlg->InsertItem(rootItem, names[i], states[i], states[i], &devices[i]);
  const uint64_t branchItem = g_pDevDlg->InsertItem(rootItem, English() ? L"Branch(2)" : L"分部(2)", 4, 3, &branch);
  for (int i = 2; i < 4; ++i) g_pDevDlg->InsertItem(branchItem, names[i], states[i], states[i], &devices[i]);
  // Without expanding, the devices under the branch could be missing from the picture.
  g_pDevDlg->ExpandAll();
  bar.RedrawBar();
  Save(frame, "main");
  EXPECT_EQ(bar.m_strBadge, CString(L"12"));
  CString caption;
  bar.FindButton(IDC_BTN_VIEW)->GetWindowText(caption);
  EXPECT_EQ(caption, Said("IDC_BTN_VIEW", L"主预览", L"Live view"));
  EXPECT_TRUE(bar.FindButton(IDC_BTN_USER)->IsWindowVisible());
  // The windows go before the test returns, while the device and organisation records whose
  // addresses the tree was given still exist.
  left.DestroyWindow();
  bar.DestroyWindow();
  frame.DestroyWindow();
  telvane::test::ClearUiSwitches();
  theApp.m_nAdminFlag = 0;
  theApp.m_strUserName.Empty();
}

TEST_P(MainWindowGallery, CheckBoxTree) {
  CDialog frame(IDD_FULLSCREEN_DLG);
  ASSERT_TRUE(frame.Create(IDD_FULLSCREEN_DLG, nullptr));
  frame.MoveWindow(0, 0, 300, 260, FALSE);
  frame.ShowWindow(SW_SHOW);
  CCheckBoxTree tree;
  ASSERT_EQ(tree.CreateTree(1007, &frame), 1);
  tree.MoveWindow(4, 4, 292, 252, TRUE);
  HTREEITEM root = tree.InsertItem(English() ? L"Head office(3)" : L"总部(3)", 4, 3);
  HTREEITEM gate = tree.InsertItem(English() ? L"Gate" : L"大门", 1, 1, root);
  tree.InsertItem(English() ? L"Lobby" : L"前台", 0, 0, root);
  HTREEITEM branch = tree.InsertItem(English() ? L"Branch(1)" : L"分部(1)", 4, 3, root);
  tree.InsertItem(English() ? L"Store" : L"仓库", 11, 11, branch);
  // Only this one leaf is toggled, yet the root must report a check below: a ticked device shows
  // on the organisations above it even while its neighbours are unticked.
  tree.ToggleCheck(gate);
  tree.ExpandAll(root);
  Save(frame, "checkbox_tree");
  EXPECT_TRUE(tree.GetCheck(root));
  frame.DestroyWindow();
}

// Adding a language here runs every TEST_P above in it; the login window with the language list
// keeps its own list of languages.
INSTANTIATE_TEST_SUITE_P(Languages, MainWindowGallery, ::testing::Values(L"zh-cn", L"en-us", L"ru-ru"));

}  // namespace
