// The unhandled alarm list and the alarm video windows headless: every unhandled alarm of the database (those of
// earlier runs too) newest first, page by page, the pending alarms only while the database cannot be read; the
// lenient reading of a message, handling, clearing and closing, one window per camera and its layout, an alarm
// arriving while another is handled, a window closed by its own button, and the gallery pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <functional>
#include <regex>
#include <tuple>

#include "client/capture/AlarmListRows.h"
#include "core/Globals.h"
#include "core/Lang.h"
#include "core/TextConvert.h"
#include "client/capture/AlarmRecordListDlg.h"
#include "client/capture/AlarmVideoDlg.h"
#include "client/capture/AlarmWindows.h"
#include "client/capture/CaptureQueries.h"
#include "client/DataCache.h"
#include "client/devices/DevDlg.h"
#include "client/AlarmPresentation.h"
#include "client/PendingAlarms.h"
#include "client/shell/RanvikClientApp.h"
#include "client/video/PlayBase.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/client/shell/TextFitWalk.h"
#include "tests/support/TestSkin.h"

namespace {

// The main window's side: the unhandled alarms of the database and the pending alarms of this run, two cameras
// and a door station, type names.
class Windows : public CAlarmWindows {
 public:
  explicit Windows(CWnd* main) : m_main(main) {}
  ~Windows() override { DestroyAll(); }
  bool ReadUnhandledAlarms(const ClearedAlarmIds& cleared, int page, int pageSize, UnhandledAlarmPage& out) override {
    if (!databaseReadable) return false;
    std::vector<Json::Value> newest;
    for (auto it = database.rbegin(); it != database.rend(); ++it) {
      if (cleared.count(it->first) == 0) newest.push_back(it->second);
    }
    out.total = static_cast<int64_t>(newest.size());
    for (size_t i = static_cast<size_t>(page) * pageSize; i < newest.size() && i < (page + 1u) * pageSize; ++i)
      out.messages.push_back(newest[i]);
    return true;
  }
  // An alarm written by the alarm writer: in the database and pending.
  void Write(const Json::Value& message) {
    database[AlarmNumber(message, "id")] = message;
    store.Add(AlarmNumber(message, "id"), message);
  }
  CPendingAlarmStore* PendingAlarms() override { return withTabBar ? &store : nullptr; }
  void UpdateAlarmBadge() override { ++badgeUpdates; }
  int RemovePendingAlarm(int64_t id) override { return store.Remove(id); }
  CString AlarmTypeName(int code) override {
    CLang lang(language.GetString(), nullptr);
    return ::AlarmTypeName(lang, static_cast<unsigned>(code));
  }
  bool FindDevice(const CString& id, CString& name, int& type) override {
    if (id == L"5")
      name = L"东门", type = 1;
    else if (id == L"6")
      name = L"西门", type = 1;
    else if (id == L"7")
      name = L"门禁", type = 3;
    else
      return false;
    return true;
  }
  CWnd* MainWindow() override { return m_main; }
  CString Language() override { return language; }
  void ShowAlarmList() override { ++listShown; }
  void RefreshOpenList() override {
    if (openList != nullptr && openList->IsWindowVisible()) openList->RefreshSoon();
  }

  std::map<int64_t, Json::Value> database;  // unhandled alarms by record id
  bool databaseReadable = true;
  CPendingAlarmStore store;
  bool withTabBar = true;
  int badgeUpdates = 0;
  int listShown = 0;
  CAlarmRecordListDlg* openList = nullptr;
  CString language = L"zh-cn";

 private:
  CWnd* m_main;
};

class ScriptedList : public CAlarmRecordListDlg {
 public:
  using CAlarmRecordListDlg::CAlarmRecordListDlg;
  INT_PTR RunFeedback(int64_t id, const CString& description, int kind) override {
    handled.push_back(id);
    descriptions.push_back(description);
    kinds.push_back(kind);
    if (answer == IDOK) static_cast<Windows*>(m_pWindows)->database.erase(id);  // stored as handled
    return answer;
  }
  void Tell(const CString& text, const CString&) override { told.push_back(text); }
  INT_PTR answer = IDOK;
  std::vector<int64_t> handled;
  std::vector<CString> descriptions;
  std::vector<int> kinds;
  std::vector<CString> told;
};

Json::Value Alarm(int64_t id, const char* from, int code, const char* time = "2026-03-01 09:15:00") {
  Json::Value m;
  m["id"] = static_cast<Json::Int64>(id);
  m["from"] = from;
  m["code"] = code;
  if (time != nullptr) m["value"]["time"] = time;
  m["imgfile"] = "";
  return m;
}

class AlarmWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    telvane::test::UseTestSkin();
    QDir().mkpath(TELVANE_GALLERY_DIR);
  }
  void SetUp() override {
    theApp.m_nAdminFlag = 1;
    m_host = std::make_unique<CDialog>(IDD_USERADD_DLG);
    ASSERT_TRUE(m_host->Create(IDD_USERADD_DLG, nullptr));
    m_windows = std::make_unique<Windows>(m_host.get());
  }
  void TearDown() override {
    m_windows.reset();
    m_host->DestroyWindow();
    theApp.m_nAdminFlag = 0;
  }
  std::unique_ptr<ScriptedList> MakeList() {
    auto list = std::make_unique<ScriptedList>(m_host.get(), L"zh-cn", m_windows.get());
    EXPECT_TRUE(list->Create(CAlarmRecordListDlg::kTemplateId, m_host.get()));
    return list;
  }
  static void Save(CWnd& window, const std::string& name) {
    window.ShowWindow(SW_SHOW);
    window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(150);
    EXPECT_TRUE(
        ui::testing::SaveWindowPng(window.GetSafeHwnd(), std::string(TELVANE_GALLERY_DIR) + "/" + name + ".png"));
  }
  std::unique_ptr<CDialog> m_host;
  std::unique_ptr<Windows> m_windows;
};

TEST(AlarmMessageTest, NumbersAreReadLeniently) {
  Json::Value m;
  m["int"] = 12;
  m["real"] = 12.9;
  m["negative"] = -3.7;
  m["text"] = "12";
  m["yes"] = true;
  m["no"] = false;
  m["object"]["a"] = 1;
  struct Case {
    const char* key;
    int64_t value;
  };
  for (const Case& c : {Case{"int", 12}, Case{"real", 12}, Case{"negative", -3}, Case{"text", 12}, Case{"yes", 1},
                        Case{"no", 0}, Case{"object", 0}, Case{"missing", 0}}) {
    EXPECT_EQ(AlarmNumber(m, c.key), c.value) << c.key;
  }
  EXPECT_EQ(AlarmText(m, "text"), L"12");
  EXPECT_EQ(AlarmText(m, "missing"), L"");
}

TEST_F(AlarmWindowsTest, RowsNewestFirstAndTheTopRowOpensItsCamera) {
  // Alarms 5 and 9 stayed unhandled from an earlier run; only 12 arrived in this one.
  m_windows->database[5] = Alarm(5, "6", 42);
  m_windows->database[9] = Alarm(9, "99", 3, nullptr);  // a device the cache does not hold, no "value"
  m_windows->Write(Alarm(12, "5", 41));
  auto list = MakeList();
  ASSERT_EQ(list->m_list.GetItemCount(), 3);
  EXPECT_EQ(list->m_list.GetItemText(0, 0), L"12");
  EXPECT_EQ(list->m_list.GetItemText(1, 0), L"9");
  EXPECT_EQ(list->m_list.GetItemText(2, 0), L"5");
  EXPECT_EQ(list->m_list.GetItemText(0, 1), L"东门");
  EXPECT_EQ(list->m_list.GetItemText(0, 2), L"黑名单告警");
  EXPECT_EQ(list->m_list.GetItemText(0, 3), L"2026-03-01 09:15:00");
  EXPECT_EQ(list->m_list.GetItemText(1, 1), L"99");
  const std::string now = CStringToUtf8(list->m_list.GetItemText(1, 3));
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << now;

  list->OpenRow(1);  // unknown device: nothing opens
  EXPECT_EQ(m_windows->WindowCount(), 0u);
  list->OpenRow(0);
  ASSERT_EQ(m_windows->WindowCount(), 1u);
  CAlarmVideoDlg* window = m_windows->FindWindow(5);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->DeviceName(), L"东门");
  ASSERT_EQ(window->m_list.GetItemCount(), 1);
  EXPECT_EQ(window->m_list.GetItemText(0, 0), L"12");
  // A door station is no camera: its alarm shows but opens nothing.
  m_windows->Write(Alarm(20, "7", 3));
  list->RefreshList();
  list->OpenRow(0);
  EXPECT_EQ(m_windows->WindowCount(), 1u);
  list->DestroyWindow();
}

// 250 unhandled alarms: pages of 100 newest first, the page label, and buttons that stop at either end.
TEST_F(AlarmWindowsTest, PagesOfTheUnhandledAlarms) {
  for (int64_t id = 1; id <= 250; ++id) m_windows->database[id] = Alarm(id, "5", 41);
  auto list = MakeList();
  const auto shown = [&] {
    CString label;
    list->GetDlgItemText(IDC_ALARMLIST_PAGE, label);
    return std::make_tuple(list->m_list.GetItemCount(), std::wstring(list->m_list.GetItemText(0, 0).GetString()),
                           std::wstring(label.GetString()), list->GetDlgItem(IDC_ALARMLIST_PREV)->IsWindowEnabled() != 0,
                           list->GetDlgItem(IDC_ALARMLIST_NEXT)->IsWindowEnabled() != 0);
  };
  EXPECT_EQ(shown(), std::make_tuple(100, std::wstring(L"250"), std::wstring(L"第1/3页，共250条"), false, true));
  list->SendMessage(WM_COMMAND, IDC_ALARMLIST_NEXT, 0);
  EXPECT_EQ(shown(), std::make_tuple(100, std::wstring(L"150"), std::wstring(L"第2/3页，共250条"), true, true));
  list->SendMessage(WM_COMMAND, IDC_ALARMLIST_NEXT, 0);
  EXPECT_EQ(shown(), std::make_tuple(50, std::wstring(L"50"), std::wstring(L"第3/3页，共250条"), true, false));
  list->SendMessage(WM_COMMAND, IDC_ALARMLIST_NEXT, 0);  // past the end: stays
  EXPECT_EQ(list->m_list.GetItemText(0, 0), L"50");
  // The row map follows the page: the last row of the last page is alarm 1.
  EXPECT_EQ(AlarmNumber(list->m_rows[49], "id"), 1);
  // The last page's alarms handled elsewhere: a refresh falls back to the last page with rows.
  for (int64_t id = 1; id <= 50; ++id) m_windows->database.erase(id);
  list->RefreshList();
  EXPECT_EQ(shown(), std::make_tuple(100, std::wstring(L"150"), std::wstring(L"第2/2页，共200条"), true, false));
  list->SendMessage(WM_COMMAND, IDC_ALARMLIST_PREV, 0);
  EXPECT_EQ(shown(), std::make_tuple(100, std::wstring(L"250"), std::wstring(L"第1/2页，共200条"), false, true));
  // Cleared from the second page, the list hides every alarm unhandled at that moment, not only those of its page.
  list->SendMessage(WM_COMMAND, IDC_ALARMLIST_NEXT, 0);
  list->OnClearAlarms();
  EXPECT_EQ(list->m_list.GetItemCount(), 0);
  m_windows->database[251] = Alarm(251, "5", 42);
  EXPECT_EQ(list->RefreshList(), 1);
  list->DestroyWindow();
}

TEST_F(AlarmWindowsTest, HandlingClearingAndClosing) {
  m_windows->database[5] = Alarm(5, "5", 41);  // of an earlier run
  for (int64_t id : {9, 12}) m_windows->Write(Alarm(id, "5", 41));
  auto list = MakeList();
  list->OnHandleAlarm();  // nothing selected
  ASSERT_EQ(list->told.size(), 1u);
  EXPECT_EQ(list->told[0], L"请先在列表中选择需要处理的报警");
  EXPECT_TRUE(list->handled.empty());

  list->m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  list->answer = IDCANCEL;
  list->OnHandleAlarm();
  EXPECT_EQ(list->handled, std::vector<int64_t>{9});
  EXPECT_EQ(list->descriptions[0], L"东门/黑名单告警");
  EXPECT_EQ(list->kinds[0], CAlarmRecordListDlg::kHandleKind);
  EXPECT_EQ(m_windows->store.Count(), 2u);
  EXPECT_EQ(list->m_list.GetItemCount(), 3);

  list->answer = IDOK;
  list->m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  list->OnHandleAlarm();
  EXPECT_EQ(m_windows->store.Count(), 1u);
  ASSERT_EQ(list->m_list.GetItemCount(), 2);
  EXPECT_EQ(list->m_list.GetItemText(0, 0), L"12");
  EXPECT_EQ(list->m_list.GetItemText(1, 0), L"5");
  // An alarm of an earlier run (never pending) leaves the list once handled.
  list->m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  list->OnHandleAlarm();
  ASSERT_EQ(list->m_list.GetItemCount(), 1);
  EXPECT_EQ(list->m_list.GetItemText(0, 0), L"12");

  // Closing with rows left asks nothing (no box is answered here: one would stay open): the rows stay unhandled.
  list->ShowWindow(SW_SHOW);
  list->SendMessage(WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(list->IsWindowVisible());
  EXPECT_EQ(m_windows->database.count(12), 1u);
  list->ShowWindow(SW_SHOW);

  list->OnClearAlarms();  // the list and the badge empty; nothing is handled
  EXPECT_EQ(list->m_list.GetItemCount(), 0);
  EXPECT_EQ(m_windows->store.Count(), 0u);
  EXPECT_EQ(m_windows->badgeUpdates, 1);
  EXPECT_EQ(list->handled.size(), 3u);
  EXPECT_EQ(m_windows->database.count(12), 1u) << "cleared, still unhandled";
  list->SendMessage(WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(list->IsWindowVisible());
  // An alarm after the clearing shows alone.
  m_windows->Write(Alarm(13, "5", 42));
  EXPECT_EQ(list->RefreshList(), 1);
  EXPECT_EQ(list->m_list.GetItemText(0, 0), L"13");
  // So does one another writer committed after the clearing with a lower id than those cleared.
  m_windows->database[10] = Alarm(10, "6", 42);
  EXPECT_EQ(list->RefreshList(), 2);
  EXPECT_EQ(list->m_list.GetItemText(1, 0), L"10");

  // Without the database the list shows the pending alarms of this run; without a tab bar it is empty.
  m_windows->databaseReadable = false;
  m_windows->store.Add(14, Alarm(14, "5", 41));
  EXPECT_EQ(list->RefreshList(), 2);
  EXPECT_EQ(list->m_list.GetItemText(0, 0), L"14");
  m_windows->withTabBar = false;
  EXPECT_EQ(list->RefreshList(), 0);
  list->DestroyWindow();
}

// The badge counts what the list holds: the unhandled alarms of earlier runs too, less what the operator cleared;
// the pending ones of this run only while the database cannot be read.
TEST_F(AlarmWindowsTest, TheBadgeCountsEveryUnhandledAlarmTheListHolds) {
  for (int64_t id = 1; id <= 1200; ++id) m_windows->database[id] = Alarm(id, "5", 41);  // earlier runs
  m_windows->Write(Alarm(1201, "5", 41));
  EXPECT_EQ(m_windows->UnhandledCount(), 1201);
  auto list = MakeList();
  list->OnClearAlarms();
  EXPECT_EQ(m_windows->UnhandledCount(), 0);
  m_windows->Write(Alarm(1202, "6", 42));
  EXPECT_EQ(m_windows->UnhandledCount(), 1);
  EXPECT_EQ(list->RefreshList(), 1);
  m_windows->databaseReadable = false;
  m_windows->store.Add(1203, Alarm(1203, "6", 42));
  EXPECT_EQ(m_windows->UnhandledCount(), 2);
  m_windows->withTabBar = false;
  EXPECT_EQ(m_windows->UnhandledCount(), -1);
  list->DestroyWindow();
}

// An open list takes the alarms saved while it shows, whatever their pop-up settings, once for a burst, and the
// alarm the operator selected stays selected.
TEST_F(AlarmWindowsTest, TheOpenListTakesNewAlarmsAndKeepsTheSelection) {
  m_windows->Write(Alarm(1, "5", 41));
  m_windows->Write(Alarm(2, "6", 41));
  auto list = MakeList();
  m_windows->openList = list.get();
  list->ShowWindow(SW_SHOW);
  list->m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);  // alarm 1
  for (int64_t id = 3; id <= 12; ++id) {
    m_windows->Write(Alarm(id, "5", 42));
    m_windows->ShowAlarmPopup(5, Alarm(id, "5", 42), false, false);
  }
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return list->m_list.GetItemCount() == 12; }, 5000))
      << list->m_list.GetItemCount() << " rows";
  EXPECT_EQ(list->m_list.GetItemText(0, 0), L"12");
  EXPECT_EQ(ChosenAlarm(list->m_list).id, 1);
  // Hidden, it waits for the next time it is shown.
  list->SendMessage(WM_COMMAND, IDCANCEL, 0);
  m_windows->Write(Alarm(13, "5", 42));
  m_windows->ShowAlarmPopup(5, Alarm(13, "5", 42), false, false);
  ui::testing::PumpFor(400);
  EXPECT_EQ(list->m_list.GetItemCount(), 12);
  list->DestroyWindow();
}

// The windows of several cameras never open on top of one another; a camera's second alarm keeps its window.
TEST_F(AlarmWindowsTest, WindowsOfSeveralCamerasOpenOffsetFromEachOther) {
  m_windows->ShowAlarmPopup(5, Alarm(1, "5", 41), false, true);
  m_windows->ShowAlarmPopup(6, Alarm(2, "6", 41), false, true);
  ASSERT_EQ(m_windows->WindowCount(), 2u);
  CRect first, second;
  m_windows->FindWindow(5)->GetWindowRect(&first);
  m_windows->FindWindow(6)->GetWindowRect(&second);
  EXPECT_NE(first.TopLeft(), second.TopLeft());
  EXPECT_GE(second.left, 0);
  EXPECT_GE(second.top, 0);
  m_windows->ShowAlarmPopup(5, Alarm(3, "5", 41), false, true);
  CRect again;
  m_windows->FindWindow(5)->GetWindowRect(&again);
  EXPECT_EQ(again, first);
}

class ScriptedVideo : public CAlarmVideoDlg {
 public:
  using CAlarmVideoDlg::CAlarmVideoDlg;
  INT_PTR RunFeedback(int64_t id, const CString&, int kind) override {
    handled.push_back(id);
    kinds.push_back(kind);
    return IDOK;
  }
  int Ask(const CString&) override {
    ++asked;
    return IDNO;
  }
  void Tell(const CString& text) override { told.push_back(text); }
  std::vector<int64_t> handled;
  std::vector<int> kinds;
  std::vector<CString> told;
  int asked = 0;
};

TEST_F(AlarmWindowsTest, OneWindowPerCameraWithThePlayerAboveTheList) {
  m_windows->ShowAlarmPopup(5, Alarm(30, "5", 41), true, true);
  m_windows->ShowAlarmPopup(5, Alarm(31, "5", 42), false, true);
  m_windows->ShowAlarmPopup(6, Alarm(32, "6", 42), false, true);
  EXPECT_EQ(m_windows->listShown, 1);
  ASSERT_EQ(m_windows->WindowCount(), 2u);
  CAlarmVideoDlg* window = m_windows->FindWindow(5);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->m_list.GetItemCount(), 2);
  EXPECT_EQ(window->m_list.GetItemText(0, 0), L"31");
  EXPECT_EQ(window->m_strTitle, L"东门");
  EXPECT_EQ(window->m_list.RuleColor(0, 2), static_cast<LONG>(CAlarmVideoDlg::kNewRowColour));
  EXPECT_EQ(window->m_list.m_ptrListCol.size(), 1u);       // one entry keeps the top row red
  EXPECT_EQ(m_windows->ShowAlarmVideo(99, L""), nullptr);  // no such device: no window

  // Client height 400: the player spans y 45 to 248 at x 2.
  CRect client;
  window->GetClientRect(&client);
  CRect outer;
  window->GetWindowRect(&outer);
  window->MoveWindow(outer.left, outer.top, outer.Width(), outer.Height() - client.Height() + 400);
  window->GetClientRect(&client);
  ASSERT_EQ(client.Height(), 400);
  CRect player;
  window->Player()->GetWindowRect(&player);
  window->ScreenToClient(&player);
  EXPECT_EQ(player, CRect(2, 45, client.Width() - 2, 248));

  // Covering the desktop and back.
  window->SendMessage(WM_LBUTTONDBLCLK, 0, 0);
  EXPECT_TRUE(window->CoversDesktop());
  window->Player()->GetWindowRect(&player);
  window->GetClientRect(&client);
  EXPECT_EQ(player.Height(), client.Height());
  window->SendMessage(WM_LBUTTONDBLCLK, 0, 0);
  EXPECT_FALSE(window->CoversDesktop());
  window->GetClientRect(&client);
  EXPECT_EQ(client.Height(), 400);

  m_windows->CloseAlarmVideo(5);
  EXPECT_EQ(m_windows->WindowCount(), 1u);
  EXPECT_EQ(m_windows->FindWindow(5), nullptr);
}

TEST_F(AlarmWindowsTest, HandlingInTheVideoWindowAndClosing) {
  m_windows->store.Add(40, Alarm(40, "5", 41));
  m_windows->store.Add(41, Alarm(41, "5", 41));
  auto* window = new ScriptedVideo(m_host.get(), L"zh-cn", m_windows.get());
  ASSERT_TRUE(window->Create(CAlarmVideoDlg::kTemplateId, nullptr));
  window->ShowAlarmPicture(5, L"东门", L"");
  window->AddAlarmMessage(Alarm(40, "5", 41), L"");
  window->AddAlarmMessage(Alarm(41, "5", 41), L"");
  window->OnHandleAlarm();
  ASSERT_EQ(window->told.size(), 1u);
  window->m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  window->OnHandleAlarm();
  EXPECT_EQ(window->handled, std::vector<int64_t>{41});
  EXPECT_EQ(window->kinds[0], 0);
  EXPECT_EQ(m_windows->store.Count(), 1u);
  EXPECT_EQ(window->Handled(), 0);  // one row left: closing still asks
  window->OnCloseWindow();
  EXPECT_EQ(window->asked, 1);
  window->m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  window->OnHandleAlarm();
  EXPECT_EQ(window->Handled(), 1);
  EXPECT_EQ(window->m_list.GetItemCount(), 0);
  window->OnCloseWindow();  // not in the map: it stays
  EXPECT_EQ(window->asked, 1);
  window->DestroyWindow();
  delete window;
}

// A video window that notes whether it was deleted while one of its own messages was still being handled.
class TracedVideo : public ScriptedVideo {
 public:
  using ScriptedVideo::ScriptedVideo;
  ~TracedVideo() override {
    deleted = true;
    deletedInItsHandler = depth > 0;
  }
  INT_PTR RunFeedback(int64_t id, const CString& description, int kind) override {
    if (duringFeedback) duringFeedback();
    return ScriptedVideo::RunFeedback(id, description, kind);
  }
  std::function<void()> duringFeedback;
  static inline int depth = 0;
  static inline bool deleted = false;
  static inline bool deletedInItsHandler = false;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    ++depth;
    const LRESULT result = ScriptedVideo::WindowProc(message, wParam, lParam);
    --depth;  // static: nothing of the window is touched after its handler
    return result;
  }
};

class TracingWindows : public Windows {
 public:
  using Windows::Windows;

 protected:
  CAlarmVideoDlg* MakeVideoWindow() override { return new TracedVideo(MainWindow(), L"zh-cn", this); }
};

// A message-only window that runs an action when its message comes (what the main window does with WM_ALARM_POPUP).
class PostedAction : public CWnd {
 public:
  explicit PostedAction(std::function<void()> action) : m_action(std::move(action)) {
    CreateEx(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr);
  }
  ~PostedAction() override { DestroyWindow(); }
  void Post() { PostMessage(WM_APP + 900, 0, 0); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_APP + 900) return CWnd::WindowProc(message, wParam, lParam);
    m_action();
    return 0;
  }

 private:
  std::function<void()> m_action;
};

TEST_F(AlarmWindowsTest, AnAlarmArrivingDuringHandlingStaysAndTheWindowClosesAfterItsClick) {
  TracingWindows windows(m_host.get());
  windows.store.Add(60, Alarm(60, "5", 41));
  windows.ShowAlarmPopup(5, Alarm(60, "5", 41), false, true);
  auto* window = dynamic_cast<TracedVideo*>(windows.FindWindow(5));
  ASSERT_NE(window, nullptr);
  // The camera's next alarm reaches the window while the handling dialog's loop runs.
  PostedAction next([&] {
    windows.store.Add(61, Alarm(61, "5", 42));
    windows.ShowAlarmPopup(5, Alarm(61, "5", 42), false, true);
  });
  window->duringFeedback = [&] {
    next.Post();
    ui::testing::PumpFor(20);
  };
  window->m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  ui::testing::Click(window->GetDlgItem(IDC_BNT_ALARMHANDLE)->GetSafeHwnd());
  ASSERT_EQ(window->handled, std::vector<int64_t>{60});
  ASSERT_EQ(window->m_list.GetItemCount(), 1);
  EXPECT_EQ(window->m_list.GetItemText(0, 0), L"61") << "the handled alarm's row went, the new one stayed";
  EXPECT_EQ(windows.store.Count(), 1u);
  EXPECT_EQ(window->Handled(), 0);

  window->duringFeedback = nullptr;
  window->m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  ui::testing::Click(window->GetDlgItem(IDC_BNT_ALARMHANDLE)->GetSafeHwnd());
  ASSERT_EQ(window->Handled(), 1);
  ui::testing::Click(window->GetDlgItem(IDC_BNT_CLOSEALARMWND)->GetSafeHwnd());
  EXPECT_EQ(windows.WindowCount(), 0u) << "out of the map at once";
  ASSERT_TRUE(ui::testing::PumpUntil([] { return TracedVideo::deleted; }));
  EXPECT_FALSE(TracedVideo::deletedInItsHandler) << "the click's handler returned into a live window";
  EXPECT_EQ(windows.RetiredCount(), 0u);
}

// The device tree the player asks for the camera of a picture.
class GalleryTree : public CDevDlg {
 public:
  int CurrentMainPage() override { return 0; }
  bool IsFeatureEnabled(const char*) override { return false; }
};

TEST_F(AlarmWindowsTest, Gallery) {
  g_pDataCache = new CDataCache();
  auto* organ = new _ORGAN_INFO;
  organ->id = 1;
  organ->name = L"site";
  g_pDataCache->addOrgan(organ);
  auto* device = new _DEVICE_INFO;
  device->id = 5;
  device->idText = L"5";
  device->organ_id = 1;
  device->device_type = 1;
  device->name = L"东门";
  device->ip = L"127.0.0.1";
  g_pDataCache->addDevice(device);
  auto tree = std::make_unique<GalleryTree>();
  tree->Create(IDD_DEVDLG, m_host.get());
  tree->RefreshDeviceTree();
  ASSERT_NE(tree->GetDevice(5), nullptr);
  for (const wchar_t* language : {L"zh-cn", L"en-us", L"ru-ru"}) {
    const std::string suffix = CStringToUtf8(language);
    m_windows->language = language;
    m_windows->store.Clear();
    m_windows->database.clear();
    const char* times[] = {"2026-03-01 08:02:11", "2026-03-01 08:17:45", "2026-03-01 08:31:09",
                           "2026-03-01 08:44:52", "2026-03-01 09:03:27", "2026-03-01 09:15:00"};
    for (int i = 0; i < 6; ++i) {
      const int64_t id = 1201 + i * 3;
      const int types[] = {41, 42, IPC_ALARM_TYPE_MOTION, IPC_ALARM_TYPE_IO_INPUT};
      m_windows->Write(Alarm(id, i % 3 == 2 ? "6" : "5", types[i % 4], times[i]));
    }
    auto list = std::make_unique<ScriptedList>(m_host.get(), language, m_windows.get());
    list->SetLanguage(language);
    ASSERT_TRUE(list->Create(CAlarmRecordListDlg::kTemplateId, m_host.get()));
    list->m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    Save(*list, "alarm_list_" + suffix);
    telvane::test::ExpectTextsFit(*list, language, "alarm list");
    list->DestroyWindow();

    QImage picture(640, 360, QImage::Format_RGB32);
    picture.fill(QColor(60, 70, 80));
    QPainter p(&picture);
    p.fillRect(QRect(0, 250, 640, 110), QColor(90, 90, 95));
    p.fillRect(QRect(250, 60, 140, 250), QColor(120, 100, 80));
    p.setPen(QPen(QColor(255, 60, 60), 3));
    p.drawRect(QRect(270, 70, 100, 120));
    p.end();
    const std::string path = std::string(TELVANE_GALLERY_DIR) + "/alarm_picture.jpg";
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPG"));
    Json::Value first = Alarm(1216, "5", 41, times[5]);
    first["imgfile"] = path;
    m_windows->ShowAlarmPopup(5, Alarm(1213, "5", 42, times[4]), false, true);
    m_windows->ShowAlarmPopup(5, first, false, true);
    CAlarmVideoDlg* window = m_windows->FindWindow(5);
    ASSERT_NE(window, nullptr);
    window->SetLanguage(language);
    window->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(200);
    window->Player()->RefreshSurface();  // the picture again over the erased video window
    ui::testing::PumpFor(300);
    EXPECT_TRUE(ui::testing::SaveWindowPng(window->GetSafeHwnd(),
                                           std::string(TELVANE_GALLERY_DIR) + "/alarm_video_" + suffix + ".png"));
    telvane::test::ExpectTextsFit(*window, language, "alarm video");
    m_windows->DestroyAll();
  }
  tree->DestroyWindow();
  tree.reset();
  delete g_pDataCache;
  g_pDataCache = nullptr;
}

}  // namespace
