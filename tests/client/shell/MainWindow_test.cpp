// The main window's frame with doubles for its pages: the navigation bar's buttons by ui.xml and rights and
// their positions, its caption size and its alarm badge; the alarm windows' way to the bar and the language;
// SwitchPage with missing pages and missing rights; the settings menu's items; the close flow's right, NoPassExit
// and exit dialog; the exit dialog's password check; the login window's language list.
#include <gtest/gtest.h>

#include <QTimer>

#include <fstream>

#include "core/Globals.h"
#include "core/Lang.h"
#include "core/PasswordDigest.h"
#include "core/TextConvert.h"
#include "client/DataCache.h"
#include "client/devices/DevDlg.h"
#include "client/shell/ExitDlg.h"
#include "client/shell/LeftViewDlg.h"
#include "client/shell/ListContainerDlg.h"
#include "client/AlarmPresentation.h"
#include "client/PendingAlarms.h"
#include "client/capture/AlarmWindows.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/TabDlg.h"
#include "client/shell/UserLoginDlg.h"
#include "platform/ui/combobox.h"
#include "client/video/PTZDlg.h"
#include "platform/ui/app.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/testing.h"
#include "tests/client/shell/ShellFixture.h"
#include "tests/support/FormatTrapLang.h"
#include "tests/support/ProgramEnv.h"

namespace {

// Switches ui.xml features on for the test and gives the logged-in user the rights (administrator with "*").
class Installation {
 public:
  Installation(const std::vector<const char*>& features, const std::vector<std::string>& rights) {
    std::vector<std::string> switches;
    for (const char* feature : features) switches.push_back(std::string("CRanvikClientDlg/") + feature);
    telvane::test::WriteUiSwitches(switches);
    telvane::test::GrantRights(rights);
  }
  ~Installation() {
    telvane::test::ClearUiSwitches();
    telvane::test::GrantRights({});
  }
};

class PageDouble : public CDialog {};

// A top-level window the child windows under test live in.
struct Host {
  Host() : dialog(IDD_FULLSCREEN_DLG) {
    dialog.Create(IDD_FULLSCREEN_DLG, nullptr);
    dialog.MoveWindow(0, 0, 1400, 900, FALSE);
    dialog.ShowWindow(SW_SHOW);
  }
  ~Host() { dialog.DestroyWindow(); }
  CDialog dialog;
};

class FrameDlg : public CRanvikClientDlg {
 public:
  FrameDlg() : CRanvikClientDlg(L"zh-cn"), m_sdk(&calls) { m_pSdk = &m_sdk; }
  ~FrameDlg() override {
    for (CDialog** slot : {&m_pVideoManagerDlg, &m_pTemperatureFilterDlg, &m_pPlayBackMngDlg, &m_pSignInMainDlg,
                           &m_pUserMainDlg, &m_pDeviceMainDlg, &m_pSystemMainCfgDlg, &m_pAIMainDlg,
                           &m_pAttendMainDlg, &m_pDeviceCfgMainDlg}) {
      delete *slot;
      *slot = nullptr;
    }
  }
  std::vector<std::string> calls;
  std::vector<int> exitModes;
  INT_PTR exitAnswer = IDCANCEL;

 protected:
  void StopAlarmWriter() override {}
  void FreeFaceDetector() override {}
  int ShowMessageText(const CString& text, UINT) override {
    messages.push_back(text);
    return IDOK;
  }
  INT_PTR RunExitDialog(int mode) override {
    exitModes.push_back(mode);
    return exitAnswer;
  }

 public:
  std::vector<CString> messages;

 private:
  shelltest::RecordingSdk m_sdk;
};

TEST(NavigationBarTest, RowPositionsAndCaptionSizes) {
  EXPECT_EQ(CTabDlg::RowPositions(5, 1368), (std::vector<int>{8, 123, 238, 1368 - 15 - 230, 1368 - 15 - 115}));
  EXPECT_EQ(CTabDlg::RowPositions(1, 800), (std::vector<int>{8}));
  EXPECT_TRUE(CTabDlg::RowPositions(0, 800).empty());
  const struct {
    const wchar_t* text;
    int size;
  } sizes[] = {{L"8", 18}, {L"33", 18}, {L"", 18}, {L"abc", 18}, {L"9", 9}, {L"32", 32}, {L"20", 20}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(CStringA(c.text).GetString());
    EXPECT_EQ(CTabDlg::CaptionFontSize(c.text), c.size);
  }
}

TEST(NavigationBarTest, ButtonsFollowUiXmlAndRights) {
  struct Case {
    const char* name;
    std::vector<const char*> features;
    std::vector<std::string> rights;
    std::vector<int> shown;  // in row order
  } cases[] = {
      {"administrator, every page", {"CVideoManagerDlg", "CPlayBackMngDlg", "CAIMainDlg", "CDeviceMainDlg",
        "CDeviceCfgMainDlg", "CSignInMainDlg", "CAttendMainDlg", "CSystemMainCfgDlg", "CUserMainDlg"}, {"*"},
       {IDC_BTN_VIEW, IDC_BTN_PLAYBACK, IDC_BTN_OPERATIONS, IDC_BTN_DEVICE, IDC_BTN_DEVCFG, IDC_BTN_SIGNIN,
        IDC_BTN_ATTENDS, IDC_BTN_SYSCONF, IDC_BTN_USER}},
      {"no syscfg right", {"CSystemMainCfgDlg", "CDeviceMainDlg"}, {"device"}, {IDC_BTN_DEVICE}},
      {"right without the page", {"CDeviceMainDlg"}, {"device", "syscfg", "video"}, {IDC_BTN_DEVICE}},
      {"temperature page, no video right", {"CTemperatureFilterDlg", "CPlayBackMngDlg"}, {"playback"},
       {IDC_BTN_PLAYBACK}},
      {"temperature page with video", {"CTemperatureFilterDlg"}, {"video"}, {IDC_BTN_VIEW}},
      {"five buttons", {"CVideoManagerDlg", "CPlayBackMngDlg", "CAIMainDlg", "CDeviceMainDlg", "CUserMainDlg"}, {"*"},
       {IDC_BTN_VIEW, IDC_BTN_PLAYBACK, IDC_BTN_OPERATIONS, IDC_BTN_DEVICE, IDC_BTN_USER}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation installation(c.features, c.rights);
    Host host;
    CTabDlg bar(&host.dialog, L"zh-cn");
    ASSERT_TRUE(bar.Create(IDD_TAB_DLG, &host.dialog));
    bar.ShowWindow(SW_SHOW);
    bar.MoveWindow(0, 0, 1368, 80, TRUE);
    ASSERT_EQ(bar.LayoutButtons(), 0);
    std::vector<int> shown;
    for (const _TAB_BUTTON& info : CTabDlg::Buttons()) {
      if (bar.FindButton(info.id)->IsWindowVisible()) shown.push_back(info.id);
    }
    EXPECT_EQ(shown, c.shown);
    const std::vector<int> xs = CTabDlg::RowPositions(static_cast<int>(shown.size()), 1368);
    for (size_t i = 0; i < shown.size(); ++i) {
      CRect rect;
      bar.FindButton(shown[i])->GetWindowRect(&rect);
      bar.ScreenToClient(&rect);
      EXPECT_EQ(rect.left, xs[i]);
      EXPECT_EQ(rect.top, 36);
      EXPECT_EQ(rect.Width(), 115);
    }
    bar.DestroyWindow();
  }
}

TEST(NavigationBarTest, BadgeShowsCountsCapsAt999PlusAndFollowsRemovals) {
  CPendingAlarmStore store;
  Host host;
  CTabDlg bar(&host.dialog, L"zh-cn", &store);
  ASSERT_TRUE(bar.Create(IDD_TAB_DLG, &host.dialog));
  bar.ShowWindow(SW_SHOW);
  bar.UpdateAlarmCount();
  EXPECT_FALSE(bar.m_alarmPicture.IsWindowVisible());

  for (int64_t id = 1; id <= 998; ++id) store.Add(id, Json::Value(Json::objectValue));
  bar.UpdateAlarmCount();
  EXPECT_EQ(bar.m_strBadge, CString(L"998"));
  EXPECT_EQ(bar.m_alarmPicture.GetOverlayText(), CString(L"998"));
  EXPECT_TRUE(bar.m_alarmPicture.IsWindowVisible());

  store.Add(999, Json::Value(Json::objectValue));
  bar.UpdateAlarmCount();
  EXPECT_EQ(bar.m_strBadge, CString(L"999+"));
  EXPECT_EQ(store.Count(), 998u) << "the oldest is dropped";
  EXPECT_EQ(store.Remove(1), -1) << "the oldest alarm went";

  EXPECT_EQ(bar.RemovePendingAlarm(500), 0);
  EXPECT_EQ(bar.m_strBadge, CString(L"997"));
  EXPECT_EQ(bar.RemovePendingAlarm(500), -1);

  store.Clear();
  bar.UpdateAlarmCount();
  EXPECT_FALSE(bar.m_alarmPicture.IsWindowVisible());
  bar.DestroyWindow();
}

// The main window's alarm windows take the pending alarms, the badge and the removals of its navigation bar, its
// language and alarm type names, and the main window as their windows' owner.
TEST(MainWindowTest, TheAlarmWindowsWorkWithTheNavigationBarAndTheLanguage) {
  FrameDlg dlg;
  dlg.SetLanguage(L"en-us");
  CAlarmWindows* alarms = dlg.AlarmWindows();
  ASSERT_NE(alarms, nullptr);
  EXPECT_EQ(alarms->PendingAlarms(), nullptr) << "no navigation bar yet";
  EXPECT_EQ(alarms->RemovePendingAlarm(1), -1);
  EXPECT_EQ(alarms->MainWindow(), &dlg);
  EXPECT_EQ(alarms->Language(), CString(L"en-us"));
  CLang english(L"en-us", nullptr);
  EXPECT_EQ(alarms->AlarmTypeName(1), AlarmTypeName(english, 1));

  CPendingAlarmStore store;
  Host host;
  CTabDlg bar(&host.dialog, L"en-us", &store);
  ASSERT_TRUE(bar.Create(IDD_TAB_DLG, &host.dialog));
  bar.ShowWindow(SW_SHOW);
  dlg.m_pTabDlg = &bar;
  EXPECT_EQ(alarms->PendingAlarms(), &store);
  store.Add(1, Json::Value(Json::objectValue));
  store.Add(2, Json::Value(Json::objectValue));
  alarms->UpdateAlarmBadge();
  EXPECT_EQ(bar.m_strBadge, CString(L"2"));
  EXPECT_EQ(alarms->RemovePendingAlarm(2), 0);
  EXPECT_EQ(bar.m_strBadge, CString(L"1"));
  EXPECT_EQ(alarms->RemovePendingAlarm(2), -1);
  dlg.m_pTabDlg = nullptr;
  bar.DestroyWindow();
}

TEST(MainWindowTest, SwitchPageFollowsPagesAndRights) {
  FrameDlg dlg;
  PageDouble* video = new PageDouble;
  PageDouble* temperature = new PageDouble;
  PageDouble* device = new PageDouble;
  PageDouble* users = new PageDouble;
  dlg.m_pVideoManagerDlg = video;
  dlg.m_pTemperatureFilterDlg = temperature;
  dlg.m_pDeviceMainDlg = device;
  dlg.m_pUserMainDlg = users;
  struct Case {
    const char* name;
    std::vector<const char*> features;
    std::vector<std::string> rights;
    int index;
    int result;
    CDialog* expected;  // the current page afterwards (the previous one is nullptr)
  } cases[] = {
      {"live view", {"CVideoManagerDlg"}, {"video"}, 0, 0, video},
      {"temperature in place of the live view", {"CTemperatureFilterDlg"}, {"video"}, 0, 0, temperature},
      {"index 0 without either page keeps the page", {}, {"video"}, 0, 0, nullptr},
      {"playback not enabled keeps the page", {}, {"playback"}, 1, 0, nullptr},
      {"device management", {}, {"device"}, 4, 0, device},
      {"users", {}, {"usercfg"}, 3, 0, users},
      {"sign-in page missing shows nothing", {}, {"signin"}, 2, 0, nullptr},
      {"no device right", {}, {"video"}, 4, -1, nullptr},
      {"no video right", {"CVideoManagerDlg"}, {"device"}, 0, -1, nullptr},
      {"index 5 keeps the page", {}, {"*"}, 5, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation installation(c.features, c.rights);
    dlg.m_pCurrentPage = nullptr;
    dlg.m_nPageIndex = -1;
    EXPECT_EQ(dlg.SwitchPage(c.index), c.result);
    EXPECT_EQ(dlg.m_pCurrentPage, c.expected);
    EXPECT_EQ(dlg.m_nPageIndex, c.result == 0 ? c.index : -1);
  }
}

// The left column shows the list alone beside the pages without PTZ whatever the window's size does (maximise and
// restore resize it), and the PTZ panel the user opened comes back only with the live view's layout; a new
// language reaches the device tree's texts through the list container.
TEST(LeftViewTest, AResizeKeepsTheListAloneAndTheDeviceTreeTakesTheLanguage) {
  ASSERT_TRUE(telvane::test::UseTestSkin());
  Installation installation({"CPTZDlg"}, {"*"});
  Host host;
  CLeftViewDlg left(&host.dialog, L"zh-cn");
  left.PrepareChildren();
  ASSERT_TRUE(left.Create(IDD_LEFTVIEW_DLG, &host.dialog));
  left.MoveWindow(0, 80, 275, 600, TRUE);
  left.ShowWindow(SW_SHOW);
  ASSERT_NE(left.GetPtzDlg(), nullptr);
  left.LayoutPanels(CLeftViewDlg::kModeWithPtz);  // the live view with the panel opened
  ASSERT_TRUE(left.GetPtzDlg()->IsWindowVisible());

  left.ShowListOnly();  // the playback, device or AI page
  for (int height : {700, 600}) {
    SCOPED_TRACE(height);
    left.MoveWindow(0, 80, 275, height, TRUE);
    EXPECT_FALSE(left.GetPtzDlg()->IsWindowVisible());
    EXPECT_FALSE(left.m_btnPtz.IsWindowVisible());
    CRect list;
    left.GetListContainer()->GetWindowRect(&list);
    EXPECT_EQ(list.Height(), height);
  }
  left.LayoutPanels(left.m_nLayoutMode);  // back on the live view
  EXPECT_TRUE(left.GetPtzDlg()->IsWindowVisible());

  left.SetLanguage(L"en-us");
  ASSERT_NE(g_pDevDlg, nullptr);
  CString tip;
  g_pDevDlg->GetDlgItemText(IDC_DEV_SEARCHTEXT, tip);
  EXPECT_EQ(tip, CString(L"Search by device name"));
  left.DestroyWindow();
}

// The first start without devices opens the device page through the navigation bar, which then marks it.
TEST(MainWindowTest, DeviceCommandMarksTheDeviceButton) {
  Installation installation({"CVideoManagerDlg", "CDeviceMainDlg"}, {"*"});
  FrameDlg dlg;  // the navigation bar finds the main window through g_pMainDlg, set by its constructor
  Host host;
  CTabDlg bar(&host.dialog, L"zh-cn");
  ASSERT_TRUE(bar.Create(IDD_TAB_DLG, &host.dialog));
  bar.MoveWindow(0, 0, 1368, 80, TRUE);
  ASSERT_EQ(bar.LayoutButtons(), 0);
  PageDouble* video = new PageDouble;
  PageDouble* device = new PageDouble;
  dlg.m_pVideoManagerDlg = video;
  dlg.m_pDeviceMainDlg = device;
  dlg.m_pTabDlg = &bar;
  bar.SetActiveButton(bar.FindButton(IDC_BTN_VIEW));
  dlg.SwitchPage(0);

  dlg.RunDeviceCommand();
  EXPECT_EQ(dlg.m_pCurrentPage, device);
  EXPECT_EQ(bar.m_pActiveButton, bar.FindButton(IDC_BTN_DEVICE));
  dlg.m_pTabDlg = nullptr;
  bar.DestroyWindow();
}

TEST(MainWindowTest, SettingsMenuItemsFollowRememberPwAndTheCloseRight) {
  FrameDlg dlg;
  CUserLoginDlg login(nullptr, 0, L"zh-cn");
  g_pLoginDlg = &login;
  struct Case {
    const char* name;
    int rememberPw, autoLogin;
    std::vector<std::string> rights;
    std::vector<UINT> ids;
    bool checked;
  } cases[] = {
      {"remembered, may close", 1, 1, {"video_closeapp", "video"}, {ID_MENU_AUTOLOGIN, ID_MENU_CHANGEPASSWD, ID_MENU_ABOUT}, true},
      {"not remembered, may not close", 0, 0, {}, {ID_MENU_CHANGEPASSWD, ID_MENU_EXITADMIN, ID_MENU_ABOUT}, false},
      {"remembered, no automatic login", 1, 0, {"*"}, {ID_MENU_AUTOLOGIN, ID_MENU_CHANGEPASSWD, ID_MENU_ABOUT}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation installation({}, c.rights);
    login.RememberPw = c.rememberPw;
    login.AutoLogin = c.autoLogin;
    std::vector<UINT> ids;
    bool checked = false;
    for (const auto& item : dlg.SettingsMenuItems()) {
      ids.push_back(item.id);
      checked = checked || item.checked;
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(checked, c.checked);
  }
  g_pLoginDlg = nullptr;
}

TEST(MainWindowTest, CloseFlowAsksForTheRightThenThePassword) {
  CUserLoginDlg login(nullptr, 0, L"zh-cn");
  g_pLoginDlg = &login;
  {
    SCOPED_TRACE("no close right: only the message");
    FrameDlg dlg;
    Installation installation({}, {"video"});
    dlg.OnCloseApp();
    ASSERT_EQ(dlg.messages.size(), 1u);
    EXPECT_EQ(dlg.messages[0], CString(L"您没有关闭程序的权限"));
    EXPECT_TRUE(dlg.exitModes.empty());
    EXPECT_EQ(std::count(dlg.calls.begin(), dlg.calls.end(), "Player_Release"), 0);
  }
  {
    SCOPED_TRACE("exit dialog cancelled: the program runs on");
    FrameDlg dlg;
    Installation installation({}, {"video", "video_closeapp"});
    login.NoPassExit = 0;
    dlg.OnCloseApp();
    EXPECT_EQ(dlg.exitModes, std::vector<int>{CExitDlg::kModeClose});
    EXPECT_EQ(std::count(dlg.calls.begin(), dlg.calls.end(), "Player_Release"), 0);
  }
  {
    SCOPED_TRACE("NoPassExit: closes without a dialog");
    FrameDlg dlg;
    Installation installation({}, {"video", "video_closeapp"});
    login.NoPassExit = 1;
    dlg.OnCloseApp();
    EXPECT_TRUE(dlg.exitModes.empty());
    EXPECT_EQ(std::count(dlg.calls.begin(), dlg.calls.end(), "Player_Release"), 1);
  }
  g_pLoginDlg = nullptr;
}

// The desktop's close box of the main window goes the close flow: the right, then the exit dialog, and the
// program runs on when that is cancelled; with a held right and the exit confirmed the cameras are released.
TEST(MainWindowTest, TheWindowsCloseBoxGoesTheCloseFlow) {
  CUserLoginDlg login(nullptr, 0, L"zh-cn");
  g_pLoginDlg = &login;
  login.NoPassExit = 0;
  const struct {
    const char* name;
    std::vector<std::string> rights;
    INT_PTR answer;
    std::vector<int> modes;
    size_t messages;
    int releases;
  } cases[] = {
      {"no close right", {"video"}, IDOK, {}, 1, 0},
      {"cancelled", {"video", "video_closeapp"}, IDCANCEL, {CExitDlg::kModeClose}, 0, 0},
      {"confirmed", {"video", "video_closeapp"}, IDOK, {CExitDlg::kModeClose}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation installation({}, c.rights);
    FrameDlg dlg;
    dlg.exitAnswer = c.answer;
    ASSERT_TRUE(dlg.Create(IDD_RANVIKCLIENT_DIALOG, nullptr));
    dlg.KillTimer(kInitTimerId);  // the staged start-up is not part of this test
    dlg.calls.clear();
    dlg.PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);  // what the desktop's close box sends
    ui::testing::PumpFor(50);
    EXPECT_EQ(dlg.exitModes, c.modes);
    EXPECT_EQ(dlg.messages.size(), c.messages);
    EXPECT_EQ(std::count(dlg.calls.begin(), dlg.calls.end(), "Player_Release"), c.releases);
    if (c.releases == 0) {
      EXPECT_TRUE(::IsWindow(dlg.GetSafeHwnd())) << "monitoring goes on";
    }
    if (dlg.GetSafeHwnd() != nullptr) dlg.DestroyWindow();
  }
  g_pLoginDlg = nullptr;
}

// A close chosen while a page's question is open (the unhandled-alarm list asks before it closes, its question
// owned by the list's window) ends the question first and then the main window's own loop, as the program's
// end: the question is answered "cancel" and the shutdown runs once it has returned. A question still open after
// five seconds is ended by the test and counts as the fault.
TEST(MainWindowTest, ClosingWithAQuestionOpenEndsTheQuestionAndTheProgram) {
  CUserLoginDlg login(nullptr, 0, L"zh-cn");
  g_pLoginDlg = &login;
  login.NoPassExit = 1;
  Installation installation({}, {"video", "video_closeapp"});
  Host alarmList;
  FrameDlg dlg;
  int answer = 0;
  bool rescued = false;
  std::vector<std::string> order;
  QTimer rescue;
  rescue.setSingleShot(true);
  ui::testing::AnswerNextModal([&](HWND main) {
    ::KillTimer(main, kInitTimerId);  // the staged start-up is not part of this test
    ui::testing::AnswerNextModal([&, main](HWND question) {
      QObject::connect(&rescue, &QTimer::timeout, [&rescued, question] {
        rescued = true;
        ui::EndModalLoop(question, IDYES);
      });
      rescue.start(5000);
      ::PostMessage(main, WM_SYSCOMMAND, SC_CLOSE, 0);  // the close box, clicked while the question is open
    });
    answer = ::MessageBox(alarmList.dialog.GetSafeHwnd(), L"此报警还没处理，确定要退出吗？", L"警告", MB_YESNO);
    order.push_back(std::count(dlg.calls.begin(), dlg.calls.end(), "Player_Release") == 0 ? "question returned"
                                                                                            : "shut down first");
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  rescue.stop();
  EXPECT_FALSE(rescued) << "the close left the question open";
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(order, std::vector<std::string>{"question returned"}) << "the pages were destroyed under the question";
  EXPECT_EQ(std::count(dlg.calls.begin(), dlg.calls.end(), "Player_Release"), 1);
  g_pLoginDlg = nullptr;
}

// A data cache holding devices without a server.
class MemoryCache : public CDataCache {
 public:
  _DEVICE_INFO* AddDevice(const wchar_t* id, int status) {
    auto* device = new _DEVICE_INFO;
    device->idText = id;
    device->status = status;
    deviceMap[id] = device;
    return device;
  }
};

TEST(MainWindowTest, DeviceStateChangesTheCacheAndTheTreePicture) {
  Host host;
  MemoryCache cache;
  g_pDataCache = &cache;
  FrameDlg dlg;
  {
    CDevDlg panel;
    ASSERT_TRUE(panel.Create(IDD_DEVDLG, &host.dialog));
    _DEVICE_INFO* device = cache.AddDevice(L"7", 1);
    device->name = L"Gate";
    device->treeItem = panel.InsertItem(0, L"Gate", 1, 1, device);
    auto text = [&panel, device] { return panel.m_tree.GetItemText(reinterpret_cast<HTREEITEM>(device->treeItem)); };
    auto image = [&panel, device] {
      int normal = -1, selected = -1;
      panel.m_tree.GetItemImage(reinterpret_cast<HTREEITEM>(device->treeItem), normal, selected);
      return normal;
    };
    panel.m_tree.SetItemImage(reinterpret_cast<HTREEITEM>(device->treeItem), 5, 5);  // marks "not redrawn"
    const struct {
      const char* name;
      WPARAM id;
      LPARAM state;
      int cached;
      int image;
      const wchar_t* text;
    } cases[] = {{"same state: nothing", 7, 1, 1, 5, L"Gate"},
                 {"offline", 7, 0, 0, 0, L"Gate"},
                 {"state 11: the refused login in words", 7, 11, 11, 11, L"Gate (登录被拒绝：用户名或密码错误)"},
                 {"13 is stored, drawn offline", 7, 13, 13, 0, L"Gate"},
                 {"negative is drawn offline", 7, -1, -1, 0, L"Gate"},
                 {"unknown device: nothing", 99, 1, -1, 0, L"Gate"}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(dlg.OnDeviceState(c.id, c.state), 0);
      EXPECT_EQ(device->status, c.cached);
      EXPECT_EQ(image(), c.image);
      EXPECT_EQ(text(), CString(c.text));
    }
  }
  g_pDataCache = nullptr;
}

// The confirmation checks the logged-in user's stored password exactly, through the program's one check.
TEST(ExitDialogTest, PasswordMustMatchTheLoggedInUsersExactly) {
  SetPasswordWorkFactor(1000);
  CDataCache cache;
  auto* user = new _USER_INFO;
  user->id = 4;
  user->name = L"li";
  std::string digest;
  ASSERT_TRUE(MakePasswordDigest(L"Secret1", digest));
  user->pwd = CString(digest.c_str());
  cache.addUser(user);
  g_pDataCache = &cache;
  theApp.m_nUserId = 4;
  const struct {
    const wchar_t* typed;
    int result;
  } cases[] = {{L"", -1}, {L"secret1", -2}, {L"Secret1 ", -2}, {L"Secret1", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(CStringA(c.typed).GetString());
    CExitDlg dialog(nullptr, L"zh-cn", CExitDlg::kModeConfirm);
    dialog.m_strPassword = c.typed;
    EXPECT_EQ(dialog.CheckPassword(), c.result);
  }
  g_pDataCache = nullptr;
  theApp.m_nUserId = 0;
  SetPasswordWorkFactor(kDefaultPasswordIterations);
}

}  // namespace

// "修改密码" opens the user editor on the logged-in user's own account: the role cannot be changed there.
TEST(MainWindowTest, OwnAccountItemOpensTheEditorOnTheLoggedInUser) {
  FrameDlg dlg;
  theApp.m_nUserId = 1;
  bool shown = false;
  ui::testing::AnswerNextModal([&](HWND dialog) {
    shown = true;
    EXPECT_FALSE(::IsWindowEnabled(GetDlgItem(dialog, IDC_COMBO_ROLE))) << "nobody changes their own role";
    ui::testing::Click(GetDlgItem(dialog, IDCANCEL));
  });
  dlg.OnOwnAccount();
  EXPECT_TRUE(shown);
  theApp.m_nUserId = 0;
}

namespace {

// A database that registers a newer program disables the login button, and with it Enter and the automatic
// login of a watchdog restart: nothing starts a login thread.
TEST(LoginWindowTest, ALowerProgramVersionClosesEveryWayToLogIn) {
  shelltest::TempFolder folder;
  LoginUserList list;
  list.DefaultUser = "operator";
  list.Users.push_back({0, "operator", ScrambleLoginPassword("operator", "secret"), 1, 1});
  ASSERT_TRUE(SaveLoginUserList(folder.path() + "/config/userlist.xml", list));
  CDataCache cache;
  g_pDataCache = &cache;
  cache.versionText = "2.1.0.0";
  const CString version = theApp.m_strVersion;
  const struct {
    const char* name;
    const wchar_t* program;
    bool disabled;
  } cases[] = {{"older program", L"2.0.9.9", true}, {"shorter but equal", L"2.1", true},
               {"same program", L"2.1.0.0", false}, {"newer program", L"2.1.0.1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    theApp.m_strVersion = c.program;
    for (int autoLogin : {0, 1}) {
      CUserLoginDlg login(nullptr, autoLogin, L"zh-cn");
      login.m_strProgramDir = folder.ProgramDir();
      ASSERT_TRUE(login.Create(IDD_USERLOGIN_DLG, nullptr));
      login.ShowWindow(SW_SHOW);
      EXPECT_EQ(login.GetDlgItem(IDOK)->IsWindowEnabled() == FALSE, c.disabled);
      if (!c.disabled) {
        login.DestroyWindow();
        continue;
      }
      ui::testing::KeyPress(login.GetSafeHwnd(), VK_RETURN);
      login.SendMessage(WM_COMMAND, IDOK, 0);
      ui::testing::PumpFor(50);
      CString status;
      login.GetDlgItemText(IDC_LOGIN_STATUS, status);
      EXPECT_GE(status.Find(L"2.1.0.0"), 0) << "the status names the registered version";
      EXPECT_FALSE(login.IsRunning()) << "autologin " << autoLogin;
      EXPECT_TRUE(theApp.m_strUserName.IsEmpty());
      login.DestroyWindow();
    }
  }
  theApp.m_strVersion = version;
  g_pDataCache = nullptr;
}

// A translation of the new-version text whose places are all "%s|%s|…" gets the registered version in its first.
TEST(LoginWindowTest, TheNewVersionTranslationTakesTheRegisteredVersion) {
  shelltest::TempFolder folder;
  CDataCache cache;
  g_pDataCache = &cache;
  cache.versionText = "2.1.0.0";
  const CString version = theApp.m_strVersion;
  theApp.m_strVersion = L"2.0.9.9";
  {
    telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
    ASSERT_TRUE(trap.Loaded());
    CUserLoginDlg login(nullptr, 0, L"zh-cn");
    login.m_strProgramDir = folder.ProgramDir();
    ASSERT_TRUE(login.Create(IDD_USERLOGIN_DLG, nullptr));
    CString status;
    ui::testing::PumpUntil([&] {
      login.GetDlgItemText(IDC_LOGIN_STATUS, status);
      return !status.IsEmpty();
    }, 2000);
    EXPECT_EQ(CStringToUtf8(status), telvane::test::FilledTrap({"2.1.0.0"}));
    login.DestroyWindow();
  }
  theApp.m_strVersion = version;
  g_pDataCache = nullptr;
}

// The login window of the shipped "ui.xml": a language row whose list (as wide as the user box) offers every
// language of the table and turns the window to the one picked; user name and password take spaces.
TEST(LoginWindowTest, TheLanguageListTurnsTheWindowAndTextFieldsTakeSpaces) {
  ASSERT_EQ(CLang::LoadLangXml(TELVANE_TEST_SKIN_DIR "/lang.xml"), 0);
  theApp.m_uiConfig.Load(CString(TELVANE_TEST_SKIN_DIR) + L"/ui.xml");
  shelltest::TempFolder folder;
  CUserLoginDlg login(nullptr, 0, L"zh-cn");
  login.m_strProgramDir = folder.ProgramDir();
  ASSERT_TRUE(login.Create(IDD_USERLOGIN_DLG, nullptr));
  login.ShowWindow(SW_SHOW);
  CWnd* list = login.GetDlgItem(IDC_LOGIN_LANGUAGE);
  ASSERT_TRUE(list->IsWindowVisible());
  EXPECT_TRUE(login.GetDlgItem(IDC_LOGIN_LANGLABEL)->IsWindowVisible());
  CRect box, user, client;
  list->GetWindowRect(&box);
  login.GetDlgItem(IDC_LOGIN_USER)->GetWindowRect(&user);
  login.ScreenToClient(&box);
  login.GetClientRect(&client);
  EXPECT_EQ(box.Width(), user.Width());
  EXPECT_TRUE(client.PtInRect(box.TopLeft()) && client.PtInRect(CPoint(box.right - 1, box.top))) << "inside the window";
  auto* combo = static_cast<CComboBox*>(list);
  ASSERT_EQ(combo->GetCount(), 3);
  CString chosen;
  combo->GetLBText(combo->GetCurSel(), chosen);
  EXPECT_EQ(chosen, CString(L"简体中文"));

  ASSERT_TRUE(ui::testing::PickItem(list->GetSafeHwnd(), L"English"));
  EXPECT_EQ(login.GetLanguage(), CString(L"en-us"));
  CString text;
  login.GetDlgItemText(IDOK, text);
  EXPECT_EQ(text, CString(L"Log in"));
  ASSERT_TRUE(ui::testing::PickItem(list->GetSafeHwnd(), L"Русский"));
  login.GetDlgItemText(IDC_LOGIN_LANGLABEL, text);
  EXPECT_EQ(text, CString(L"Язык"));

  ui::testing::Type(login.GetDlgItem(IDC_LOGIN_PASSWORD)->GetSafeHwnd(), L"open sesame");
  login.GetDlgItemText(IDC_LOGIN_PASSWORD, text);
  EXPECT_EQ(text, CString(L"open sesame"));
  login.DestroyWindow();
  telvane::test::ClearUiSwitches();
}

}  // namespace
