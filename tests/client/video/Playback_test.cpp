// The playback page headless, over a data cache of the test's own and recordings written in its folders: a day
// plays in a window (picture, segments, title), a stop while 10,000 files are scanned ends the worker before it
// returns, stop-all clears idle channels, the speed steps with their clamps, the toolbar and the calendar, the
// record search's pages, and the gallery pictures in Chinese and English.
#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/Globals.h"
#include "core/Lang.h"
#include "BaseClass/ShellHelpers.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/shell/RanvikClientApp.h"
#include "client/video/PlayBackDlg.h"
#include "client/video/PlayBackMngDlg.h"
#include "client/video/PlaybackCalendar.h"
#include "client/video/PlaybackToolbar.h"
#include "client/video/RecordSearchForm.h"
#include "BaseClass/forms/UpdateDlg.h"
#include "platform/camsdk/Mp4Writer.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/PlayerStreams.h"
#include "platform/ui/app.h"
#include "platform/ui/surface.h"
#include "platform/ui/testing.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "resources/resource.h"
#include "tests/platform/camsdk/H264Clip.h"
#include "tests/client/shell/TextFitWalk.h"
#include "tests/support/TestSkin.h"

namespace {

namespace fs = std::filesystem;
using ui::testing::PumpFor;
using ui::testing::PumpUntil;

// SetUp runs once, before the first test of the program, so the test skin is in place before a
// test creates a window. googletest takes ownership of the object registered below, so it is not
// deleted here.
class UiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    telvane::test::UseTestSkin();
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

// A cache whose plans the test sets.
class TestCache : public CDataCache {
 public:
  std::map<int64_t, _RECORD_PROJECT> plans;
  // A hit copies the stored plan out. A miss sets ProjID to -1, returns false and leaves the other
  // fields of the caller's plan as they were.
  bool getRecordProject(_RECORD_PROJECT& plan, int64_t id) override {
    auto it = plans.find(id);
    if (it == plans.end()) {
      plan.ProjID = -1;
      return false;
    }
    plan = it->second;
    return true;
  }
};

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes running side by side out of each
    // other's files. In a parameterised test the name holds a slash, as in
    // "PageCalendarAndSearchForm/0", so the root lies one folder deeper and create_directories is
    // needed to make both levels.
    root_ = fs::temp_directory_path() / ("telvane-pb-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    g_pDataCache = &cache_;
    auto* device = new _DEVICE_INFO;
    device->id = 7;
    device->idText = L"7";
    device->ip = L"10.0.0.7";
    device->name = L"gate";
    device->RecProjId = 3;
    cache_.addDevice(device);
    _RECORD_PROJECT plan;
    plan.ProjID = 3;
    plan.Dir1 = Dir("d1");
    plan.Dir3 = Dir("d3");
    cache_.plans[3] = plan;
  }
  // Runs after the test body has returned, so a Page declared there has already destroyed its
  // windows when the cache pointer is cleared and the files are deleted.
  void TearDown() override {
    g_pDataCache = nullptr;
    fs::remove_all(root_);
  }
  CString Dir(const char* d) { return CString(win::Utf8ToWide((root_ / d).string()).c_str()); }
  fs::path DayFolder(const char* d, const char* day) { return root_ / d / "Record" / "10.0.0.7" / day; }
  // A recording of frames at 25 a second (four seconds unless told): red left, blue right.
  void Record(const char* d, const char* day, const char* name, int frameCount = 100) {
    fs::create_directories(DayFolder(d, day));
    camsdktest::ClipSpec spec;
    spec.frames = frameCount;
    // At 25 frames a second this gives one key frame a second: frames 0, 25, 50 and 75 of the
    // usual 100.
    spec.keyInterval = 25;
    const auto frames = camsdktest::EncodeClip(spec);
    const auto header = camsdktest::StreamHeader(spec.width, spec.height);
    camsdk::Mp4Writer writer;
    // A failed ASSERT leaves this helper but not the test that called it; the test then goes on
    // without the recording and fails at its own checks.
    ASSERT_EQ(writer.Open((DayFolder(d, day) / name).string(), *reinterpret_cast<const _STREAM_HEADER*>(header.data())),
              0);
    for (const auto& f : frames) writer.WriteVideo(f.data.data(), f.data.size(), f.key, f.timeStamp);
    writer.Close();
  }

  fs::path root_;
  TestCache cache_;
};

// A page in a host of the main window's size.
struct Page {
  // The page is created as a child of the host, so the host must exist first. Both get the same
  // size before they are shown, and the short pump lets the first messages and paints run before a
  // test looks at the page.
  explicit Page(const wchar_t* lang = L"zh-cn") : page(nullptr, lang) {
    host.Create(IDD_FULLSCREEN_DLG, nullptr);
    host.MoveWindow(0, 0, 1024, 700, FALSE);
    page.Create(IDD_PLAYBACKMNG_DLG, &host);
    page.MoveWindow(0, 0, 1024, 700, TRUE);
    host.ShowWindow(SW_SHOW);
    page.ShowWindow(SW_SHOW);
    PumpFor(50);
  }
  // The child goes first: destroying the host would take the page's window with it. The members
  // are declared in the same order, so the page object is also destructed before the host it was
  // created on.
  ~Page() {
    page.DestroyWindow();
    host.DestroyWindow();
  }
  CDialog host{IDD_FULLSCREEN_DLG};
  CPlayBackMngDlg page;
};

// Samples one pixel in the middle of each half at mid-height, for example (100,150) and (300,150)
// in a 400 by 300 picture. The wide limits, above 190 and below 70, leave room for the colour loss
// of video coding. Without a surface it keeps pumping, and it returns false after ten seconds.
bool ShowsRedAndBlue(CPlayBackDlg* window) {
  return PumpUntil([&] {
    const auto surface = ui::WindowSurface(window->PictureWindow());
    if (!surface) return false;
    const QImage image = surface->Snapshot();
    const QRgb left = image.pixel(image.width() / 4, image.height() / 2);
    const QRgb right = image.pixel(image.width() * 3 / 4, image.height() / 2);
    return qRed(left) > 190 && qBlue(left) < 70 && qBlue(right) > 190 && qRed(right) < 70;
  }, 10000);
}

TEST_F(PlaybackTest, ADayPlaysWithItsSegmentsTitleAndPicture) {
  Record("d1", "2021-03-04", "100000-4.mp4");
  Record("d1", "2021-03-04", "100025-4.mp4");
  Record("d3", "2021-03-04", "120000-4.mp4");
  Page p;
  CPlayBackDlg* window = p.page.Window(1);
  // A result of 0 does not mean that a picture is showing yet. The search and the opening of the
  // file go on in a worker, so what follows is waited for with PumpUntil.
  ASSERT_EQ(window->PlayDay(7, L"gate", COleDateTime(2021, 3, 4, 0, 0, 0)), 0);
  ASSERT_TRUE(PumpUntil([&] { return window->m_nPlayState == CPlayBackDlg::kPlaying; }));
  EXPECT_EQ(window->Title(), CString(L"gate/2021-03-04"));
  EXPECT_TRUE(ShowsRedAndBlue(window));
  // 10:00:00-10:00:04 and 10:00:25 (gap 20 s) join; 12:00:00 stands alone.
  ASSERT_TRUE(PumpUntil([&] { return p.page.TimeBar().GetSegments(1).size() == 2; }, 5000));
  const auto segments = p.page.TimeBar().GetSegments(1);
  EXPECT_EQ(segments[0].start.hour, 10);
  // The joined segment takes its end from the later file: it starts at 10:00:25 and lasts four
  // seconds, which gives 10:00:29.
  EXPECT_EQ(segments[0].end.second, 29);
  EXPECT_EQ(segments[1].start.hour, 12);
  EXPECT_TRUE(p.page.TimeBar().IsActive(1));
  // Stop-all from another window stops this one and clears every channel.
  p.page.TimeBar().AddSegment(3, {2021, 3, 4, 1, 0, 0, 0}, {2021, 3, 4, 2, 0, 0, 0});
  // The segment just put on channel 3 belongs to no playing window, so it shows that stop-all also
  // clears channels without a player. SendMessage returns after the command was handled, so the
  // state is checked without pumping.
  p.page.Window(0)->SendMessage(WM_COMMAND, ID_PLAYBACK_MENU_STOPALL, 0);
  EXPECT_EQ(window->m_nPlayState.load(), CPlayBackDlg::kIdle);
  EXPECT_FALSE(window->HasPlayer());
  for (int channel = 0; channel < 4; ++channel) EXPECT_TRUE(p.page.TimeBar().GetSegments(channel).empty());
}

TEST_F(PlaybackTest, ASnapshotGoesToTheDevicesCaptureFolderAndOpensTheViewer) {
  Record("d1", "2021-03-04", "100000-4.mp4");
  Page p;
  CPlayBackDlg* window = p.page.Window(0);
  // These settings are shared by the whole process. The old path is kept and written back at the
  // end, so that later tests do not record into this test's folder.
  SystemSettings& settings = GetSystemSettings();
  const std::wstring saved(settings.RecordPath);
  // A recording path ending in a backslash: the doubled backslash after it is reduced to one.
  const std::wstring root = win::ToWindowsPath((root_ / "shots").string()) + L"\\";
  std::wcsncpy(settings.RecordPath, root.c_str(), SystemSettings::kTextChars - 1);
  // Static, so that the lambda below can reach it without a capture. It is cleared because its
  // content would outlive one run of the test.
  static std::vector<std::wstring> viewed;
  viewed.clear();
  SetSnapshotViewer([](const wchar_t* path, CWnd*, const wchar_t*) {
    viewed.emplace_back(path);
    return 0;
  });
  theApp.m_nAdminFlag = 1;
  window->SendMessage(WM_COMMAND, ID_PLAYBACK_MENU_CAPIMG, 0);  // idle: nothing
  EXPECT_TRUE(window->LastSnapshot().IsEmpty());
  ASSERT_EQ(window->PlayDay(7, L"gate", COleDateTime(2021, 3, 4, 0, 0, 0)), 0);
  // The picture must be on screen before the capture is asked for, since the snapshot is taken
  // from the playing file.
  ASSERT_TRUE(ShowsRedAndBlue(window));
  std::wstring message;
  // An unexpected message box would wait for an operator and hold up the test, so an answer is
  // prepared. The text stays empty if no box was opened, which is what is checked after the
  // command.
  ui::testing::AnswerNextMessageBox(IDOK, &message);
  window->SendMessage(WM_COMMAND, ID_PLAYBACK_MENU_CAPIMG, 0);
  EXPECT_EQ(message, L"");
  EXPECT_TRUE(PumpUntil([] { return !viewed.empty(); }, 8000)) << "the viewer opens once the player wrote it";
  const std::wstring shot(window->LastSnapshot().GetString());
  const std::wstring folder = win::ToWindowsPath((root_ / "shots").string()) + L"\\Capture\\gate\\";
  // rfind with position 0 is a test for the beginning of the string. The folder below Capture
  // carries the device's name, gate, not its id or address.
  EXPECT_EQ(shot.rfind(folder, 0), 0u) << CStringA(shot.c_str()).GetString();
  EXPECT_EQ(shot.find(L"\\\\"), std::wstring::npos);
  // The path kept by the window is in Windows form and has to be turned into a native one before
  // the file system can be asked.
  EXPECT_TRUE(fs::exists(win::ToNativePath(shot)));
  theApp.m_nAdminFlag = 0;
  SetSnapshotViewer(nullptr);
  std::wcsncpy(settings.RecordPath, saved.c_str(), SystemSettings::kTextChars - 1);
}

// An unknown device is a failed search; a day without files, and a camera in no recording plan (it has no
// recordings on any day), say that the day has no recordings.
TEST_F(PlaybackTest, MissingDevicePlanOrFilesShowTheirTips) {
  Page p;
  CPlayBackDlg* window = p.page.Window(0);
  // Device 99 was never added to the cache. Device 7 is known and has a plan, but no folder exists
  // for 2021-03-05. PlayDay returns 0 in both cases; the outcome shows in the tip.
  struct Case {
    int64_t device;
    const wchar_t* tip;
  } cases[] = {{99, L"查找文件失败"}, {7, L"当天没有录像"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    window->StopPlayback();
    ASSERT_EQ(window->PlayDay(c.device, L"gate", COleDateTime(2021, 3, 5, 0, 0, 0)), 0);
    EXPECT_TRUE(PumpUntil([&] { return window->TipText() == CString(c.tip); }));
  }
  // Device 7 still names plan 3, but the look-up now misses. That must read as a day without
  // recordings and not as a failed search.
  cache_.plans.clear();
  window->StopPlayback();
  window->PlayDay(7, L"gate", COleDateTime(2021, 3, 5, 0, 0, 0));
  EXPECT_TRUE(PumpUntil([&] { return window->TipText() == CString(L"当天没有录像"); }));
}

TEST_F(PlaybackTest, AStopWhileTenThousandFilesAreScannedEndsTheWorkerFirst) {
  fs::create_directories(DayFolder("d1", "2024-01-10"));
  for (int i = 0; i < 10000; ++i) {
    char name[32];
    // i stays below 10000, so the names run from 000000-1.mp4 to 009999-1.mp4 without a duplicate.
    // The files are empty: the test needs their number, not their content.
    std::snprintf(name, sizeof name, "%06d-1.mp4", i % 240000);
    std::ofstream(DayFolder("d1", "2024-01-10") / name);
  }
  Page p;
  CPlayBackDlg* window = p.page.Window(0);
  ASSERT_EQ(window->PlayDay(7, L"gate", COleDateTime(2024, 1, 10, 0, 0, 0)), 0);
  // Called with no pumping after PlayDay, so the worker may be at any point of its scan. IsRunning
  // is checked straight after the return, with no waiting allowed.
  window->StopPlayback();
  EXPECT_FALSE(window->IsRunning());
  EXPECT_EQ(window->m_nPlayState.load(), CPlayBackDlg::kIdle);
  // Gives messages the worker may have posted before it ended time to arrive. They must not bring
  // back a player, a playing state or segments.
  PumpFor(300);
  EXPECT_FALSE(window->HasPlayer());
  EXPECT_EQ(window->m_nPlayState.load(), CPlayBackDlg::kIdle);
  EXPECT_TRUE(p.page.TimeBar().GetSegments(0).empty());
}

// The speed is kept as a level: level n shows 2 to the power n, so 5 is 32x, 0 is 1x and -3 is
// 1/8x. In the last case two presses reach level 2; the step then makes the next "faster" leave
// step mode at level 0 instead of going on to 3.
TEST_F(PlaybackTest, SpeedStepsClampAndAStepReturnsToNormalSpeed) {
  Page p;
  CPlayBackDlg* window = p.page.SelectedWindow();
  CStatic& speed = p.page.Toolbar()->m_speed;
  auto text = [&] {
    CString t;
    speed.GetWindowText(t);
    return t;
  };
  struct Case {
    const char* name;
    std::vector<int> presses;  // -1 slower, +1 faster, 0 step
    int level;
    const wchar_t* shown;
  } cases[] = {{"down to 1/8x and no further", {-1, -1, -1, -1}, -3, L"1/8x"},
               {"up to 32x and no further", {1, 1, 1, 1, 1, 1}, 5, L"32x"},
               {"32x slower is 16x", {1, 1, 1, 1, 1, -1}, 4, L"16x"},
               {"after a step, faster is 1x", {1, 1, 0, 1}, 0, L"1x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The presses of the previous case must not carry over. Setting the level directly does not
    // touch the label, which is read after the presses of this case.
    window->m_nSpeedLevel = 0;
    window->m_bStepMode = 0;
    for (int press : c.presses) {
      if (press == 0) p.page.Toolbar()->OnStep();
      if (press < 0) p.page.Toolbar()->OnSpeedSlow();
      if (press > 0) p.page.Toolbar()->OnSpeedFast();
    }
    EXPECT_EQ(window->m_nSpeedLevel.load(), c.level);
    EXPECT_EQ(window->m_bStepMode.load(), 0);
    EXPECT_EQ(text(), CString(c.shown));
  }
}

// Each playing button of the toolbar, clicked, reaches the selected window's player: what the player was told
// after each click, in the order of the clicks.
TEST_F(PlaybackTest, ToolbarClicksReachTheSelectedWindowsPlayer) {
  // One file long enough that no change of file (which applies the speed level anew) falls between the clicks.
  Record("d1", "2021-03-04", "100000-30.mp4", 750);
  Page p;
  CPlayBackDlg* window = p.page.SelectedWindow();
  ASSERT_EQ(window->PlayDay(7, L"gate", COleDateTime(2021, 3, 4, 0, 0, 0)), 0);
  // The worker moves the time bar's cursor only after it has applied the speed level to the file it opened.
  ASSERT_TRUE(PumpUntil([&] { return p.page.TimeBar().GetCursorPos(window->Index()) > 0; }));
  // A click on a disabled button is lost, so the clicks wait until the toolbar has enabled its
  // playing buttons.
  ASSERT_TRUE(PumpUntil([&] { return p.page.Toolbar()->GetDlgItem(IDC_PB_PLAY)->IsWindowEnabled(); }));
  // The rows build on each other, since one player is used and nothing is reset between them. The
  // speed goes 1/1 after the step, 1/1, 2/1, 1/1, 1/2; switching the sound on leaves it at 1/2,
  // and play brings it back to 1/1 with the sound still on. A row moved or removed changes what
  // the later ones must expect.
  struct Case {
    const char* name;
    int button;
    LONG num, den;
    bool paused, sound;
  } cases[] = {{"step pauses", IDC_PB_STEP, 1, 1, true, false},
               {"faster after a step is normal play", IDC_PB_FAST, 1, 1, false, false},
               {"faster", IDC_PB_FAST, 2, 1, false, false},
               {"slower", IDC_PB_SLOW, 1, 1, false, false},
               {"slower again", IDC_PB_SLOW, 1, 2, false, false},
               {"sound on", IDC_PB_SOUND, 1, 2, false, true},
               {"play is normal speed", IDC_PB_PLAY, 1, 1, false, true},
               {"sound off", IDC_PB_SOUND, 1, 1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::testing::Click(p.page.Toolbar()->GetDlgItem(c.button)->GetSafeHwnd());
    camsdk::FilePlayState state;
    // Asks the SDK by the player's key and not the window, so a click that changed the window's
    // own fields without reaching the player would fail here.
    ASSERT_EQ(camsdk::GetFilePlayState(window->PlayerKey(), &state), IPC_OK);
    EXPECT_EQ(state.speedNum, c.num);
    EXPECT_EQ(state.speedDen, c.den);
    EXPECT_EQ(state.paused, c.paused);
    EXPECT_EQ(state.soundAlone, c.sound);
  }
  // The key is taken while the player exists. After the stop it serves as a look-up value, and the
  // SDK must no longer know it.
  void* key = window->PlayerKey();
  ui::testing::Click(p.page.Toolbar()->GetDlgItem(IDC_PB_STOP)->GetSafeHwnd());
  EXPECT_EQ(window->m_nPlayState.load(), CPlayBackDlg::kIdle);
  camsdk::FilePlayState state;
  EXPECT_EQ(camsdk::GetFilePlayState(key, &state), IPC_ERR_NO_PLAYER);
  EXPECT_FALSE(p.page.Toolbar()->GetDlgItem(IDC_PB_PLAY)->IsWindowEnabled());
}

TEST_F(PlaybackTest, LayoutsMaximiseAndTheTimeBarsPicksReachTheirWindow) {
  Page p;
  p.page.SetLayout(1);
  EXPECT_EQ(p.page.ShownCount(), 1);
  EXPECT_TRUE(p.page.Window(0)->IsWindowVisible());
  EXPECT_FALSE(p.page.Window(2)->IsWindowVisible());
  p.page.SetLayout(4);
  p.page.ToggleMaximize(2);
  EXPECT_TRUE(p.page.Maximised());
  EXPECT_TRUE(p.page.Window(2)->IsSelected());
  EXPECT_FALSE(p.page.Window(0)->IsWindowVisible());
  // While a window is maximised, toggling another one returns to the grid; it does not maximise
  // window 0 in place of window 2.
  p.page.ToggleMaximize(0);
  EXPECT_FALSE(p.page.Maximised());
  EXPECT_TRUE(p.page.Window(0)->IsWindowVisible());
  // A pick on channel 3 asks only window 3 to seek.
  p.page.TimeBar().m_stPicked.wHour = 10;
  // The last argument is the channel counted from 0, so 2 is the third window. Only the hour of
  // the picked time was set, and 10 hours give the 36000 seconds expected below.
  p.page.SendMessage(WM_TIMEBAR_PICK, 1, 2);
  PumpFor(50);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.page.Window(i)->m_bSeekRequested.load(), i == 2 ? 1 : 0) << i;
  EXPECT_EQ(p.page.Window(2)->m_nPickedSecond.load(), 36000);
}

// A window whose camera search goes to a list.
class SearchWindow : public CPlayBackDlg {
 public:
  std::vector<std::string> sent;

 protected:
  LONGLONG GetLoginHandle(int64_t) override { return 42; }
  LONG SendRecordSearch(LONGLONG, const std::string& request) override {
    sent.push_back(request);
    return 0;
  }
};

// Skips the six characters of Page=" and lets atoi read up to the closing quote. Each request must
// contain that attribute.
std::vector<int> Pages(const std::vector<std::string>& sent) {
  std::vector<int> pages;
  for (const std::string& s : sent) pages.push_back(std::atoi(s.c_str() + s.find("Page=\"") + 6));
  return pages;
}

// Hands over a zero-terminated copy made with new[], which is not released here: the message's
// receiver gets the only pointer to it. SendMessage returns after the reply was handled, so new
// requests are already in the list when this returns.
void Reply(CPlayBackDlg& window, const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  window.SendMessage(WM_RECORD_SEARCH_REPLY, 1021, reinterpret_cast<LPARAM>(copy));
}

std::string PageReply(int page, int records) {
  std::string text = "<RESPONSE_PARAM Page=\"" + std::to_string(page) + "\">";
  for (int i = 0; i < records; ++i) text += "<Record />";
  return text + "</RESPONSE_PARAM>";
}

TEST(RecordSearchTest, PagesZeroToThreeThenOnePerReplyWithRecords) {
  CDialog host(IDD_FULLSCREEN_DLG);
  host.Create(IDD_FULLSCREEN_DLG, nullptr);
  SearchWindow window;
  window.Create(IDD_PLAYBACK_DLG, &host);
  // Four requests go out before any answer, one each for pages 0 to 3. The date loses its dashes
  // on the way into the request, so 2021-03-04 becomes 20210304, from 00:00:00 to 23:59:59.
  ASSERT_EQ(window.StartRecordSearch(7, L"2021-03-04", "AUDIOVIDEO"), 0);
  ASSERT_EQ(window.sent.size(), 4u);
  EXPECT_EQ(window.sent[0],
            "<REQUEST_PARAM RecordMode=\"ALL\" StartTime=\"20210304 00:00:00\" EndTime=\"20210304 23:59:59\" "
            "MediaType=\"AUDIOVIDEO\" StreamIndex=\"-1\" MinSize=\"-1\" MaxSize=\"-1\" Page=\"0\" />");
  EXPECT_EQ(Pages(window.sent), (std::vector<int>{0, 1, 2, 3}));
  // A page with records asks for the next page not yet requested: the first reply to page 0 brings
  // page 4, and page 1 brings page 5. Page 3 is empty and brings nothing, so the requests end at
  // 5.
  Reply(window, PageReply(0, 2));
  Reply(window, PageReply(0, 2));  // the same page again (a second window's routing): nothing more
  Reply(window, PageReply(1, 1));
  Reply(window, "<RESPONSE_PARAM Page=\"2\"><Record>");  // malformed: ignored
  Reply(window, PageReply(9, 1));                              // a page not asked: ignored
  Reply(window, PageReply(3, 0));
  EXPECT_EQ(Pages(window.sent), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(window.TipText().IsEmpty());
  // A camera whose pages never end stops at the bound.
  for (int page = 4; page < 1200; ++page) Reply(window, PageReply(page, 1));
  // Unbounded, the 1196 replies for pages 4 to 1199 would bring the list from 6 to 1202 requests.
  // Once the bound is reached, further replies are for pages never asked for.
  EXPECT_EQ(window.sent.size(), size_t(kRecordSearchMaxPages));
  // A search that finds nothing says so in the picture area.
  window.sent.clear();
  ASSERT_EQ(window.StartRecordSearch(7, L"2021-03-04", "VIDEO"), 0);
  // One empty page 0 is enough for the tip, although pages 1 to 3 are still unanswered.
  Reply(window, PageReply(0, 0));
  EXPECT_EQ(window.TipText(), CString(L"没有找到新录像记录!"));
  window.DestroyWindow();
  host.DestroyWindow();
}

// A camera that does not echo the page: each reply answers one open request, as the pages arrive.
TEST(RecordSearchTest, RepliesWithoutAPageAnswerTheOpenRequests) {
  CDialog host(IDD_FULLSCREEN_DLG);
  host.Create(IDD_FULLSCREEN_DLG, nullptr);
  SearchWindow window;
  window.Create(IDD_PLAYBACK_DLG, &host);
  const std::string record = "<RESPONSE_PARAM><Record StartTime=\"20210304 10:00:00\" /></RESPONSE_PARAM>";
  const std::string empty = "<RESPONSE_PARAM />";
  ASSERT_EQ(window.StartRecordSearch(7, L"2021-03-04", "VIDEO"), 0);
  // Of the four open requests these two replies close two and open pages 4 and 5, so four are open
  // again. The four empty replies below close those, and the three replies after them find nothing
  // open.
  Reply(window, record);
  Reply(window, record);
  EXPECT_EQ(Pages(window.sent), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  for (int i = 0; i < 4; ++i) Reply(window, empty);
  for (int i = 0; i < 3; ++i) Reply(window, record);  // every request was answered: these answer nothing
  EXPECT_EQ(Pages(window.sent), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(window.TipText().IsEmpty()) << "records were found";

  window.sent.clear();
  ASSERT_EQ(window.StartRecordSearch(7, L"2021-03-05", "VIDEO"), 0);
  Reply(window, empty);
  EXPECT_EQ(window.TipText(), CString(L"没有找到新录像记录!"));
  EXPECT_EQ(window.sent.size(), 4u);
  window.DestroyWindow();
  host.DestroyWindow();
}

TEST_F(PlaybackTest, CalendarTitleTellsHowTheSearchWent) {
  fs::create_directories(DayFolder("d1", "2021-03-04"));
  fs::create_directories(DayFolder("d1", "2021-03-09"));
  fs::create_directories(DayFolder("d3", "2021-03-09"));
  // Not a date, so it must not be marked. The 9th exists in both storage folders and has to count
  // once, which leaves two marked days. Empty day folders are enough for a mark.
  fs::create_directories(DayFolder("d3", "2021-03-xx"));
  // An unknown device is a failed search, while a known device whose plan 99 does not exist is an
  // empty month. When days are found the title stays empty.
  struct Case {
    const char* name;
    int64_t device;
    int year, month;
    const wchar_t* title;
    std::vector<int> marked;
  } cases[] = {{"marks", 7, 2021, 3, L"", {4, 9}},
               {"an empty month", 7, 2021, 4, L"当前月没有任何文件", {}},
               {"no device", 0, 2021, 3, L"查询文件失败", {}},
               {"no plan", 8, 2021, 3, L"当前月没有任何文件", {}}};
  auto* planless = new _DEVICE_INFO;
  planless->id = 8;
  planless->idText = L"8";
  planless->ip = L"10.0.0.8";
  planless->RecProjId = 99;
  cache_.addDevice(planless);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPlaybackCalendar calendar(L"zh-cn");
    calendar.m_nDeviceId = c.device;
    ASSERT_TRUE(calendar.Create(IDD_PLAYBACK_CALENDAR, nullptr));
    calendar.ShowWindow(SW_SHOW);
    // The calendar opens on today; the operator turns to the month.
    calendar.m_calendar.SetDate(COleDateTime(c.year, c.month, 1, 0, 0, 0));
    calendar.m_calendar.StartScan();
    // The title alone would not do: the first case expects an empty one, which can also be seen
    // before the scan has finished. The worker must have ended before the marks are counted.
    EXPECT_TRUE(PumpUntil([&] { return calendar.m_strTitle == CString(c.title) && !calendar.m_calendar.IsRunning(); }))
        << CStringA(calendar.m_strTitle).GetString();
    for (int day : c.marked) EXPECT_TRUE(calendar.m_calendar.IsMarked(day)) << day;
    // Together with the checks above this also catches a day marked by mistake.
    EXPECT_EQ(calendar.m_calendar.GetMarkedDayCount(), int(c.marked.size()));
    calendar.DestroyWindow();
  }
}

class PlaybackGallery : public PlaybackTest, public ::testing::WithParamInterface<const wchar_t*> {
 protected:
  // Makes the gallery folder if needed. The language is part of the file name, as in
  // playback_page_zh-cn.png, so the runs of the suite do not overwrite each other's pictures.
  std::string Path(const char* name) const {
    QDir().mkpath(TELVANE_GALLERY_DIR);
    return std::string(TELVANE_GALLERY_DIR) + "/playback_" + name + "_" + CStringA(GetParam()).GetString() + ".png";
  }
  // Repaints the window with its children at once, then pumps so that paints still waiting are
  // done before the picture is saved.
  void Save(CWnd& window, const char* name) {
    window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(80);
    EXPECT_TRUE(ui::testing::SaveWindowPng(window.GetSafeHwnd(), Path(name)));
  }
};

TEST_P(PlaybackGallery, PageCalendarAndSearchForm) {
  // The names give the lengths the bar draws: 08:00-09:30 and 13:00-14:00.
  Record("d1", "2021-03-04", "080000-5400.mp4");
  Record("d1", "2021-03-04", "130000-3600.mp4");
  Page p(GetParam());
  CPlayBackDlg* window = p.page.Window(0);
  ASSERT_EQ(window->PlayDay(7, L"gate", COleDateTime(2021, 3, 4, 0, 0, 0)), 0);
  ASSERT_TRUE(ShowsRedAndBlue(window));
  PumpFor(300);  // the worker's next passes move the cursor to the play position
  // Joins and redraws the bar now, so that the saved picture does not depend on when the page
  // would do it.
  p.page.TimeBar().MergeSegments(0);
  p.page.TimeBar().RebuildBackground();
  Save(p.page, "page");
  window->StopPlayback();
  // A day without recordings says so in the window.
  ASSERT_EQ(window->PlayDay(7, L"gate", COleDateTime(2021, 3, 5, 0, 0, 0)), 0);
  // Waits for any tip and not for a certain text, because the wording depends on the language of
  // the run.
  ASSERT_TRUE(PumpUntil([&] { return !window->TipText().IsEmpty(); }));
  Save(p.page, "page_noday");
  window->StopPlayback();

  // The calendar control speaks the program's language.
  const CString programLanguage = g_Lang.GetLanguage();
  // The language is global to the program, so the old one is put back once the calendar is
  // destroyed.
  g_Lang.SetLanguage(GetParam());
  CPlaybackCalendar calendar(GetParam());
  calendar.m_nDeviceId = 7;
  ASSERT_TRUE(calendar.Create(IDD_PLAYBACK_CALENDAR, nullptr));
  calendar.ShowWindow(SW_SHOW);
  calendar.m_calendar.SetDate(COleDateTime(2021, 3, 4, 0, 0, 0));
  calendar.m_calendar.StartScan();
  ASSERT_TRUE(PumpUntil([&] { return calendar.m_calendar.IsMarked(4); }));
  Save(calendar, "calendar");
  telvane::test::ExpectTextsFit(calendar, GetParam(), "calendar");
  calendar.DestroyWindow();
  g_Lang.SetLanguage(programLanguage);

  CUpdateDlg form(nullptr, GetParam());
  form.ClearForm();
  // The form gets its description before Create, with no stored values; the date and time passed
  // in are fixed, so the picture does not change with the day of the run.
  form.SetForm(FormValueMap(), RecordSearchFormDescription(COleDateTime(2021, 3, 4, 10, 0, 0)), CString());
  ASSERT_TRUE(form.Create(IDD_UPDATE_DLG, nullptr));
  form.ShowWindow(SW_SHOW);
  Save(form, "search");
  telvane::test::ExpectTextsFit(form, GetParam(), "search form");
  EXPECT_NE(form.GetDlgItem(CUpdateDlg::kSaveButtonId), nullptr);
  form.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Languages, PlaybackGallery, ::testing::Values(L"zh-cn", L"en-us", L"ru-ru"));

}  // namespace
