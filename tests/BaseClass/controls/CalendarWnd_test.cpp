// The month calendar: days of February, navigation with the day cut to the month and the range clamped (with
// a beep when nothing moves), the grid for Monday-first and Sunday-first weeks, the toolbar's repeat (300 ms
// for 11 steps, then 100 ms) driven tick by tick, clicks and double-clicks; and the recording-day scan over
// temporary folder trees with a camera look-up of our own, also with a month change while a slow scan runs.
#include "BaseClass/controls/CalendarWnd.h"

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "core/Lang.h"
#include "core/RecordDirScan.h"
#include "platform/ui/dc.h"
#include "platform/win/locale.h"
#include "core/TextConvert.h"
#include "tests/BaseClass/controls/ControlsHost.h"
#include "tests/support/FormatTrapLang.h"

namespace {

using controlstest::HostWnd;

COleDateTime Date(int y, int m, int d, int h = 10, int mi = 20, int s = 0) { return COleDateTime(y, m, d, h, mi, s); }

CString Text(const COleDateTime& date) { return date.Format(L"%Y-%m-%d %H:%M:%S"); }

TEST(CalendarDays, FebruaryFollowsTheLeapRule) {
  struct Case {
    int year, days;
  } cases[] = {{2024, 29}, {2000, 29}, {2100, 28}, {2023, 28}};
  for (const Case& c : cases) EXPECT_EQ(CCalendarWnd::DaysInMonth(c.year, 2), c.days) << c.year;
  EXPECT_EQ(CCalendarWnd::DaysInMonth(2024, 4), 30);
}

class CalendarTest : public ::testing::Test {
 protected:
  void Make(const wchar_t* firstDay = L"0") {
    SetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, firstDay);
    calendar = std::make_unique<CCalendarWnd>(L"zh-cn");
    calendar->m_fnFindCamera = findCamera;
    ASSERT_TRUE(host.CreateHost(400, 400));
    ASSERT_TRUE(calendar->Create(WS_CHILD | WS_VISIBLE, 0, 0, &host));
    calendar->MoveWindow(0, 0, 300, 300);
    ui::testing::PumpFor(10);
  }
  void TearDown() override {
    calendar.reset();
    SetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, L"0");
  }

  CPoint ButtonCentre(int button) { return calendar->m_toolbar.m_rcButtons[button].CenterPoint(); }

  HostWnd host;
  // The scan's camera look-up (none: every scan fails).
  std::function<bool(int64_t, CalendarCamera&)> findCamera;
  std::unique_ptr<CCalendarWnd> calendar;
};

TEST_F(CalendarTest, NavigationCutsTheDayAndClampsTheRange) {
  Make();
  struct Case {
    COleDateTime from;
    int command;
    const wchar_t* to;
    bool beep;
  } cases[] = {
      {Date(2024, 3, 31), 1, L"2024-02-29 10:20:00", false},
      {Date(2023, 3, 31), 1, L"2023-02-28 10:20:00", false},
      {Date(2024, 1, 31), 3, L"2024-02-29 10:20:00", false},
      {Date(2024, 2, 29), 4, L"2025-02-28 10:20:00", false},
      {Date(1990, 1, 15), 1, L"1990-01-01 00:00:00", false},
      {Date(1990, 1, 1, 0, 0, 0), 1, L"1990-01-01 00:00:00", true},
      {Date(1990, 6, 1), 0, L"1990-01-01 00:00:00", false},
      {Date(2090, 12, 10), 4, L"2090-12-31 23:59:59", false},
      {Date(2090, 12, 31, 23, 59, 59), 3, L"2090-12-31 23:59:59", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << CStringA(Text(c.from)).GetString() << " command " << c.command);
    ASSERT_EQ(calendar->SetDate(c.from), 1);
    const int beeps = ui::testing::BeepCount();
    calendar->RunCommand(c.command);
    EXPECT_EQ(Text(calendar->m_dtDate), CString(c.to));
    EXPECT_EQ(ui::testing::BeepCount() - beeps, c.beep ? 1 : 0);
  }
  EXPECT_EQ(calendar->SetDate(Date(1989, 12, 31)), 0);
  EXPECT_EQ(calendar->SetDate(Date(2091, 1, 1)), 0);
  EXPECT_EQ(Text(calendar->m_dtDate), CString(L"2090-12-31 23:59:59")) << "a refused date changes nothing";
}

TEST_F(CalendarTest, MondayFirstWeekPutsASundayFirstInColumnSeven) {
  Make(L"0");
  ASSERT_EQ(calendar->SetDate(Date(2024, 9, 10)), 1);  // 1 September 2024 is a Sunday
  const CRect& first = calendar->DayRect(1);
  const CRect& second = calendar->DayRect(2);
  const int column = calendar->m_rcGrid.Width() / 7;
  EXPECT_EQ(first.left, calendar->m_rcGrid.left + 6 * column);
  EXPECT_EQ(second.left, calendar->m_rcGrid.left);
  EXPECT_EQ(second.top, first.bottom);
  EXPECT_EQ(calendar->m_caption.GetHeaderText(0), CString(L"一"));
  EXPECT_EQ(calendar->m_caption.GetHeaderText(6), CString(L"日"));
}

TEST_F(CalendarTest, SundayFirstWeekPutsItInColumnOne) {
  Make(L"6");
  ASSERT_EQ(calendar->SetDate(Date(2024, 9, 10)), 1);
  EXPECT_EQ(calendar->DayRect(1).left, calendar->m_rcGrid.left);
  EXPECT_EQ(calendar->DayRect(7).top, calendar->DayRect(1).top);
  EXPECT_EQ(calendar->DayRect(8).top, calendar->DayRect(1).bottom);
  EXPECT_EQ(calendar->m_caption.GetHeaderText(0), CString(L"日"));
}

TEST_F(CalendarTest, HoldingNextMonthRepeatsSlowlyThenFast) {
  Make();
  ASSERT_EQ(calendar->SetDate(Date(2024, 1, 15)), 1);
  CCalendarToolBarWnd& bar = calendar->m_toolbar;
  const CPoint next = ButtonCentre(CCalendarToolBarWnd::kNextMonth);
  ui::testing::MouseDown(bar.m_hWnd, next);
  ui::testing::PumpFor(5);
  EXPECT_EQ(bar.GetRepeatInterval(), 300u);
  std::vector<UINT> intervals;
  for (int tick = 0; tick < 12; ++tick) {
    bar.SendMessage(WM_TIMER, CCalendarToolBarWnd::kRepeatTimer);
    intervals.push_back(bar.GetRepeatInterval());
  }
  EXPECT_EQ(intervals, (std::vector<UINT>{300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 100, 100}));
  EXPECT_EQ(calendar->m_dtDate.GetMonth(), 1);  // 12 steps from January
  EXPECT_EQ(calendar->m_dtDate.GetYear(), 2025);

  ui::testing::MouseMove(bar.m_hWnd, CPoint(1, 1));  // off the button: paused
  ui::testing::PumpFor(5);
  bar.SendMessage(WM_TIMER, CCalendarToolBarWnd::kRepeatTimer);
  EXPECT_EQ(calendar->m_dtDate.GetMonth(), 1);
  ui::testing::MouseMove(bar.m_hWnd, next);  // back on it: steps again
  ui::testing::PumpFor(5);
  bar.SendMessage(WM_TIMER, CCalendarToolBarWnd::kRepeatTimer);
  EXPECT_EQ(calendar->m_dtDate.GetMonth(), 2);
  ui::testing::MouseUp(bar.m_hWnd, next);  // the release steps once more
  ui::testing::PumpFor(5);
  EXPECT_EQ(calendar->m_dtDate.GetMonth(), 3);
  EXPECT_EQ(bar.GetRepeatInterval(), 0u);
}

TEST_F(CalendarTest, TheHintAreaShowsTodayOnRelease) {
  Make();
  ASSERT_EQ(calendar->SetDate(Date(2020, 6, 15)), 1);
  CCalendarToolBarWnd& bar = calendar->m_toolbar;
  const CPoint hint = ButtonCentre(CCalendarToolBarWnd::kHint);
  ui::testing::MouseDown(bar.m_hWnd, hint);
  ui::testing::PumpFor(5);
  EXPECT_EQ(bar.GetRepeatInterval(), 0u) << "no repeat";
  EXPECT_EQ(calendar->m_dtDate.GetYear(), 2020);
  ui::testing::MouseUp(bar.m_hWnd, hint);
  ui::testing::PumpFor(5);
  const COleDateTime now = COleDateTime::GetCurrentTime();
  EXPECT_EQ(calendar->m_dtDate.GetYear(), now.GetYear());
  EXPECT_EQ(calendar->m_dtDate.GetDay(), now.GetDay());
}

TEST_F(CalendarTest, AClickChoosesADayAndADoubleClickTellsTheParent) {
  Make();
  ASSERT_EQ(calendar->SetDate(Date(2024, 5, 3)), 1);
  ui::testing::Click(calendar->m_hWnd, calendar->DayRect(17).CenterPoint());
  EXPECT_EQ(Text(calendar->m_dtDate), CString(L"2024-05-17 10:20:00"));
  EXPECT_TRUE(host.Of(WM_CALENDAR_SELECT).empty()) << "a click tells nothing";
  ui::testing::DoubleClick(calendar->m_hWnd, CPoint(2, 2));  // not on a day
  ui::testing::PumpFor(10);
  EXPECT_EQ(host.Of(WM_CALENDAR_SELECT).size(), 1u);
}

TEST_F(CalendarTest, HeaderNamesAreCutToFitTheirCells) {
  Make(L"6");  // Sunday first
  CCalendarCaptionWnd& caption = calendar->m_caption;
  caption.m_strWeek[1] = L"Mondaymondaymondaymonday";
  caption.m_strWeek[2] = L"";
  caption.MoveWindow(2, 2, 160, calendar->m_nCaptionHeight);  // cells of (160 - 20) / 7 = 20 pixels
  CClientDC dc(&caption);
  dc.SelectStockObject(DEFAULT_GUI_FONT);
  const CString cut = caption.GetHeaderText(1);
  EXPECT_FALSE(cut.IsEmpty());
  EXPECT_TRUE(CString(L"Mondaymondaymondaymonday").Find(cut) == 0) << "cut from the end";
  EXPECT_LE(dc.GetTextExtent(cut).cx, 16);
  EXPECT_GT(dc.GetTextExtent(CString(L"Mondaymondaymondaymonday").Left(cut.GetLength() + 1)).cx, 16);
  EXPECT_TRUE(caption.GetHeaderText(2).IsEmpty());
}

// A month title whose translation has "%s" places shows the year and the month in them.
TEST_F(CalendarTest, TheMonthTitleFillsItsPlacesWithText) {
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(trap.Loaded());
  Make(L"6");
  ASSERT_EQ(calendar->SetDate(Date(2021, 3, 4)), 1);
  EXPECT_EQ(CStringToUtf8(calendar->m_caption.TitleText()), telvane::test::FilledTrap({"2021", "3"}));
}

TEST_F(CalendarTest, TheMonthTitleFollowsTheLanguage) {
  ASSERT_EQ(CLang::LoadLangXml(CStringA(CString(TELVANE_TEST_SKIN_DIR) + L"/lang.xml")), 0);
  const struct {
    const wchar_t* lang;
    const wchar_t* title;
    const wchar_t* sunday;
  } cases[] = {
      {L"zh-cn", L"2021年3月", L"日"},
      {L"en-us", L"2021, month 3", L"Sun"},
      {L"ru-ru", L"2021, месяц 3", L"Вс"},
  };
  for (const auto& c : cases) {
    g_Lang.SetLanguage(c.lang);
    Make(L"6");
    ASSERT_EQ(calendar->SetDate(Date(2021, 3, 4)), 1);
    EXPECT_EQ(calendar->m_caption.TitleText(), CString(c.title));
    EXPECT_EQ(calendar->m_caption.m_strWeek[0], CString(c.sunday)) << "the same language as the weekdays";
    calendar.reset();
    host.DestroyWindow();
  }
  g_Lang.SetLanguage(L"zh-cn");
}

TEST_F(CalendarTest, AMarkedTodayKeepsTheTodayFillInTheMarkColour) {
  Make();
  calendar->m_crMarkText = RGB(255, 0, 0);
  const COleDateTime now = COleDateTime::GetCurrentTime();
  const int other = now.GetDay() == 1 ? 2 : 1;
  ASSERT_EQ(calendar->SetDate(Date(now.GetYear(), now.GetMonth(), other)), 1);
  calendar->MarkDay(now.GetDay());
  const QImage shown = controlstest::Picture(host.m_hWnd);
  const CRect cell = calendar->DayRect(now.GetDay());
  EXPECT_EQ(controlstest::PixelOf(shown, cell.left + 3, cell.top + 3), GetSysColor(COLOR_INFOBK));
  bool red = false;
  for (int x = cell.left; x < cell.right && !red; ++x)
    for (int y = cell.top; y < cell.bottom && !red; ++y) red = controlstest::PixelOf(shown, x, y) == RGB(255, 0, 0);
  EXPECT_TRUE(red) << "the day's number in the mark colour";
}

TEST_F(CalendarTest, MultiSelectionTogglesWeekdaysAndKeepsThemAcrossMonths) {
  Make();
  calendar->m_bMultiSelect = 1;
  ASSERT_EQ(calendar->SetDate(Date(2024, 5, 15)), 1);
  calendar->ToggleWeekday(1, false);  // Mondays
  EXPECT_EQ(calendar->m_selected, (std::list<int>{6, 13, 20, 27}));
  calendar->ToggleWeekday(3, true);  // and Wednesdays
  EXPECT_EQ(calendar->m_selected, (std::list<int>{1, 6, 8, 13, 15, 20, 22, 27, 29}));
  calendar->ToggleWeekday(3, true);
  EXPECT_EQ(calendar->m_selected, (std::list<int>{6, 13, 20, 27}));
  calendar->RunCommand(CCalendarToolBarWnd::kNextMonth);
  EXPECT_EQ(calendar->m_selected, (std::list<int>{3, 10, 17, 24})) << "still Mondays in June";
}

// ---- The recording-day scan ---------------------------------------------------------------------------------

TEST(RecordDirScan, ModesCollectByNameOrPath) {
  QTemporaryDir dir;
  const QString root = dir.path();
  QDir().mkpath(root + "/2024-05-03/x");
  QFile(root + "/2024-05-04.mp4").open(QIODevice::WriteOnly);
  QFile(root + "/2024-05-03/x/2024-05-09.mp4").open(QIODevice::WriteOnly);
  const std::wstring pattern = (root + "/2024-05*").toStdWString();
  struct Case {
    int mode;
    int depth;
    int files;
    std::vector<std::wstring> keys;
  } cases[] = {
      {kScanFilesByName, 0, 1, {L"2024-05-04.mp4"}},
      {kScanFoldersByName, 0, 0, {L"2024-05-03"}},
      {kScanAllByName, 0, 1, {L"2024-05-03", L"2024-05-04.mp4"}},
      {kScanFilesByPath, 0, 1, {root.toStdWString() + L"\\2024-05-04.mp4"}},
      {kScanFilesByName, 1, 1, {L"2024-05-04.mp4"}},  // x does not match the pattern's last part
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::map<std::wstring, std::wstring> found;
    EXPECT_EQ(ScanRecordDir(pattern, found, c.depth, c.mode), c.files);
    std::vector<std::wstring> keys;
    for (const auto& [key, path] : found) keys.push_back(key);
    EXPECT_EQ(keys, c.keys);
  }
  std::map<std::wstring, std::wstring> none;
  EXPECT_EQ(ScanRecordDir((root + "/none/*").toStdWString(), none, 0, kScanAllByName), 0);
  EXPECT_EQ(RecordEntryName(L"a\\b/c"), L"b/c");
  EXPECT_EQ(RecordEntryName(L"a/b"), L"b");
  EXPECT_EQ(RecordEntryName(L"\\b"), L"");
  EXPECT_EQ(RecordEntryName(L"b"), L"");
}

// The cameras the calendar's look-up finds, set by the test. While `hold` is set, a look-up waits (as a scan on
// a slow disk does) until the test lets go, or by itself after three seconds (`forced`).
class CameraBook {
 public:
  bool Find(int64_t id, CalendarCamera& camera) {
    {
      std::unique_lock<std::mutex> lock(holdLock);
      if (hold) {
        ++held;
        holdChanged.notify_all();
        if (!holdChanged.wait_for(lock, std::chrono::seconds(3), [this] { return !hold; })) forced = true;
      }
    }
    const auto found = cameras.find(id);
    if (found == cameras.end()) return false;
    camera = found->second;
    return true;
  }
  void Hold(bool on) {
    std::lock_guard<std::mutex> lock(holdLock);
    hold = on;
    holdChanged.notify_all();
  }
  // Waits (without handling messages) until a look-up is held; false after three seconds.
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(holdLock);
    return holdChanged.wait_for(lock, std::chrono::seconds(3), [this] { return held > 0; });
  }
  std::map<int64_t, CalendarCamera> cameras;
  std::mutex holdLock;
  std::condition_variable holdChanged;
  bool hold = false;
  int held = 0;
  bool forced = false;
};

class CalendarScanTest : public CalendarTest {
 protected:
  void SetUp() override {
    findCamera = [this](int64_t id, CalendarCamera& camera) { return cache.Find(id, camera); };
    root = QString(dirs.path());
    const CString d1((root + "/d1").toStdWString().c_str());
    const CString d3((root + "/d3").toStdWString().c_str());
    // A recording folder whose letters the system code page lacks.
    const CString beyond((root + QString::fromUtf8("/Zo\u00EB")).toStdWString().c_str());
    AddCamera(7, L"p2p:ABC:1", L"cam7", true, {d1, L"", d3});  // a colon: the name is the folder
    AddCamera(8, L"a:b", L"cam 8", true, {d1, L"", d3});       // a space too: the id is the folder
    AddCamera(9, L"10.0.0.9", L"cam9", true, {});              // a plan without directories
    AddCamera(10, L"10.0.0.10", L"cam10", false, {d1});        // in no plan
    AddCamera(11, L"p2p:X", L"\u0141\u00F3d\u017A", true, {L"", beyond});  // a name no code page holds
    for (const char* folder :
         {"d1/Record/cam7/2024-05-03", "d1/Record/cam7/2024-05-03_1", "d1/Record/cam7/2024-05",
          "d1/Record/cam7/2024-05-10", "d3/Record/cam7/2024-05-10", "d3/Record/cam7/2024-06-01",
          "d3/Record/cam7/2024-06-20", "d1/Record/8/2024-05-21", "d1/Record/cam7/2024-07-00",
          "d1/Record/cam7/2024-07-45", "d3/Record/cam7/2024-02-30", "d3/Record/cam7/2024-05-32", "Zo\u00EB/Record/\u0141\u00F3d\u017A/2024-05-07"}) {
      QDir().mkpath(root + "/" + QString::fromUtf8(folder));
    }
  }
  void AddCamera(int64_t id, const wchar_t* ip, const wchar_t* name, bool planned, std::vector<CString> dirs) {
    CalendarCamera& camera = cache.cameras[id];
    camera.ip = ip;
    camera.name = name;
    camera.idText.Format(L"%lld", static_cast<long long>(id));
    camera.planned = planned;
    for (size_t i = 0; i < dirs.size() && i < 3; ++i) camera.dirs[i] = dirs[i];
  }

  // Scans the month of the date for the device and waits for the scan's last message.
  UINT Scan(int64_t device, const COleDateTime& date) {
    calendar->Kill(-1);  // the scan started with the window, and its messages
    ui::testing::PumpFor(5);
    host.seen.clear();
    calendar->m_nDeviceId = device;
    calendar->SetDate(date);
    calendar->ClearMarks();
    calendar->StartScan();
    UINT last = 0;
    ui::testing::PumpUntil([&] {
      for (const auto& s : host.seen)
        if (s.message == WM_CALENDAR_SCAN_END || s.message == WM_CALENDAR_SCAN_FAIL) last = s.message;
      return last != 0;
    });
    return last;
  }

  // The calendar of device 7 at 15 April 2024, the scan it started stopped and its messages forgotten.
  void MakeAtAprilOfDevice7() {
    Make();
    calendar->m_nDeviceId = 7;
    ASSERT_EQ(calendar->SetDate(Date(2024, 4, 15)), 1);
    calendar->Kill(-1);
    ui::testing::PumpFor(5);
    host.seen.clear();
  }

  std::vector<int> Marked() const {
    std::vector<int> days(calendar->m_marked.begin(), calendar->m_marked.end());
    std::sort(days.begin(), days.end());
    return days;
  }

  CameraBook cache;
  QTemporaryDir dirs;
  QString root;
};

TEST_F(CalendarScanTest, DayFoldersMarkTheirDaysOnce) {
  Make();
  EXPECT_EQ(Scan(7, Date(2024, 5, 15)), static_cast<UINT>(WM_CALENDAR_SCAN_END));
  EXPECT_EQ(Marked(), (std::vector<int>{3, 10}));
  EXPECT_EQ(calendar->GetMarkedDayCount(), 2);
  EXPECT_EQ(host.Of(WM_CALENDAR_SCAN_BEGIN).size(), 1u);
}

// Folders named with days no month has are no recording days: a month of only those says it has none.
TEST_F(CalendarScanTest, ImpossibleDaysMarkNothing) {
  Make();
  for (const COleDateTime& month : {Date(2024, 7, 15), Date(2024, 2, 15)}) {
    SCOPED_TRACE(CStringA(Text(month)).GetString());
    EXPECT_EQ(Scan(7, month), static_cast<UINT>(WM_CALENDAR_SCAN_END));
    EXPECT_EQ(Marked(), std::vector<int>{});
    EXPECT_EQ(calendar->GetMarkedDayCount(), 0);
  }
}

TEST_F(CalendarScanTest, FoldersBeyondTheCodePageMarkTheirDays) {
  Make();
  EXPECT_EQ(Scan(11, Date(2024, 5, 15)), static_cast<UINT>(WM_CALENDAR_SCAN_END));
  EXPECT_EQ(Marked(), (std::vector<int>{7}));
}

TEST_F(CalendarScanTest, ANameWithASpaceFallsBackToTheId) {
  Make();
  EXPECT_EQ(Scan(8, Date(2024, 5, 15)), static_cast<UINT>(WM_CALENDAR_SCAN_END));
  EXPECT_EQ(Marked(), (std::vector<int>{21}));
}

// A device the cache does not hold fails; a camera in no recording plan has no recordings, so its month ends
// empty like one of empty folders.
TEST_F(CalendarScanTest, AMissingDeviceFailsAPlanlessCameraAndEmptyDirectoriesEndWithoutMarks) {
  Make();
  EXPECT_EQ(Scan(404, Date(2024, 5, 15)), static_cast<UINT>(WM_CALENDAR_SCAN_FAIL));
  EXPECT_EQ(Scan(10, Date(2024, 5, 15)), static_cast<UINT>(WM_CALENDAR_SCAN_END));
  EXPECT_EQ(calendar->GetMarkedDayCount(), 0);
  EXPECT_EQ(Scan(9, Date(2024, 5, 15)), static_cast<UINT>(WM_CALENDAR_SCAN_END));
  EXPECT_EQ(calendar->GetMarkedDayCount(), 0);
}

TEST_F(CalendarScanTest, TwoQuickNextMonthClicksLeaveOnlyTheLastMonth) {
  MakeAtAprilOfDevice7();
  if (HasFatalFailure()) return;
  calendar->RunCommand(CCalendarToolBarWnd::kNextMonth);  // May: days 3 and 10
  calendar->RunCommand(CCalendarToolBarWnd::kNextMonth);  // June: days 1 and 20
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return !host.Of(WM_CALENDAR_SCAN_END).empty(); }));
  ui::testing::PumpFor(50);
  EXPECT_EQ(calendar->m_dtDate.GetMonth(), 6);
  EXPECT_EQ(Marked(), (std::vector<int>{1, 20}));
  EXPECT_EQ(host.Of(WM_CALENDAR_SCAN_END).size(), 1u) << "the overtaken scan ends silently";
}

// A month change while the scan of the month before is still in its folders: the window goes on at once (it
// never waits for a scan), and the new month's days are marked once that scan has ended.
TEST_F(CalendarScanTest, AMonthChangeDuringASlowScanDoesNotWaitForIt) {
  MakeAtAprilOfDevice7();
  if (HasFatalFailure()) return;
  cache.Hold(true);
  calendar->RunCommand(CCalendarToolBarWnd::kNextMonth);  // May's scan stops in the plan look-up
  ASSERT_TRUE(cache.WaitHeld());
  calendar->RunCommand(CCalendarToolBarWnd::kNextMonth);  // June
  {
    std::lock_guard<std::mutex> lock(cache.holdLock);
    EXPECT_FALSE(cache.forced) << "the window thread waited for the running scan";
  }
  cache.Hold(false);
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return !host.Of(WM_CALENDAR_SCAN_END).empty(); }));
  ui::testing::PumpFor(50);
  EXPECT_EQ(calendar->m_dtDate.GetMonth(), 6);
  EXPECT_EQ(Marked(), (std::vector<int>{1, 20}));
  EXPECT_EQ(host.Of(WM_CALENDAR_SCAN_END).size(), 1u);
}

}  // namespace
