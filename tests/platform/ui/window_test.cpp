// Windows, message maps and the message loop: order of posted and sent messages across threads (as tables of
// expected messages), reflection, pumps, timers, painting, GetDC from a worker thread, window icons and the
// minimised state, geometry and input.
#include "platform/ui/wnd.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/button.h"
#include "platform/ui/dc.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing.h"
#include "platform/ui/window_state.h"

namespace {

using ui::testing::PumpUntil;

constexpr UINT WM_TEST_A = WM_APP + 1;
constexpr UINT WM_TEST_B = WM_APP + 2;
constexpr UINT WM_TEST_C = WM_APP + 3;

// A plain window that records the messages it handles, in order.
class RecordingWnd : public CWnd {
 public:
  std::vector<std::string> log;
  std::vector<std::pair<WPARAM, LPARAM>> params;
  int timerTicks = 0;
  int clicks = 0;
  bool paintRed = false;

  BOOL CreatePlain(int width = 200, int height = 100, DWORD style = WS_POPUP | WS_VISIBLE) {
    return CreateEx(0, AfxRegisterWndClass(0), L"recording", style, 10, 10, width, height, nullptr, nullptr);
  }

 protected:
  afx_msg LRESULT OnTestA(WPARAM w, LPARAM l) { return Note("A", w, l); }
  afx_msg LRESULT OnTestB(WPARAM w, LPARAM l) { return Note("B", w, l); }
  afx_msg LRESULT OnTestC(WPARAM w, LPARAM l) { return Note("C", w, l); }
  afx_msg void OnTimer(UINT_PTR id) {
    ++timerTicks;
    log.push_back("timer" + std::to_string(id));
  }
  afx_msg BOOL OnEraseBkgnd(CDC* dc) {
    log.push_back("erase");
    CRect client;
    GetClientRect(client);
    dc->FillSolidRect(client, RGB(0, 0, 255));
    return TRUE;
  }
  afx_msg void OnPaint() {
    log.push_back("paint");
    CPaintDC dc(this);
    if (paintRed) dc.FillSolidRect(0, 0, 10, 10, RGB(255, 0, 0));
  }
  afx_msg void OnClicked() { ++clicks; }
  afx_msg void OnMouseHover(UINT, CPoint) { log.push_back("hover"); }
  afx_msg void OnMouseLeave() { log.push_back("leave"); }
  afx_msg void OnMouseMove(UINT, CPoint) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 1};
    TrackMouseEvent(&track);
  }
  DECLARE_MESSAGE_MAP()

 private:
  LRESULT Note(const char* name, WPARAM w, LPARAM l) {
    log.push_back(name);
    params.emplace_back(w, l);
    return static_cast<LRESULT>(w) + 1;
  }
};

BEGIN_MESSAGE_MAP(RecordingWnd, CWnd)
  ON_MESSAGE(WM_TEST_A, OnTestA)
  ON_MESSAGE(WM_TEST_B, OnTestB)
  ON_MESSAGE(WM_TEST_C, OnTestC)
  ON_WM_TIMER()
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_BN_CLICKED(77, OnClicked)
  ON_WM_MOUSEHOVER()
  ON_WM_MOUSELEAVE()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

// A button that handles its own click (reflection): its parent never sees BN_CLICKED.
class SelfClickingButton : public CButton {
 public:
  int ownClicks = 0;

 protected:
  afx_msg void OnReflectedClick() { ++ownClicks; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SelfClickingButton, CButton)
  ON_CONTROL_REFLECT(BN_CLICKED, OnReflectedClick)
END_MESSAGE_MAP()

class Drain : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::EnsureApplication();
    ui::PumpMessages(100000);
  }
};

using MessageOrderTest = Drain;

// Sent messages from another thread are handled before posted ones; posts keep their order. The window's
// thread is held in a handler (WM_TEST_HOLD) while the worker queues its script, so that everything waits in the
// queue together; the hold ends a little after the worker began its first send or its last step (a send blocks
// until handled).
constexpr UINT WM_TEST_HOLD = WM_APP + 9;

class HoldingWnd : public RecordingWnd {
 public:
  std::atomic<bool>* lastStepStarted = nullptr;

 protected:
  afx_msg LRESULT OnHold(WPARAM, LPARAM) {
    while (!*lastStepStarted) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the last step's send or post is queued by now
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HoldingWnd, RecordingWnd)
  ON_MESSAGE(WM_TEST_HOLD, OnHold)
END_MESSAGE_MAP()

TEST_F(MessageOrderTest, PostAndSendAcrossThreadsFollowTheQueueRules) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, UINT>> script;  // 'p' post, 's' send, from a worker thread
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"posts keep order", {{'p', WM_TEST_A}, {'p', WM_TEST_B}, {'p', WM_TEST_C}}, {"A", "B", "C"}},
      {"a send overtakes waiting posts", {{'p', WM_TEST_A}, {'p', WM_TEST_C}, {'s', WM_TEST_B}}, {"B", "A", "C"}},
      {"a post after a send comes after it", {{'s', WM_TEST_A}, {'p', WM_TEST_B}}, {"A", "B"}},
  };
  for (const auto& c : cases) {
    std::atomic<bool> lastStep{false};
    HoldingWnd wnd;
    wnd.lastStepStarted = &lastStep;
    ASSERT_TRUE(wnd.CreatePlain(100, 50, WS_POPUP));
    HWND hwnd = wnd.m_hWnd;
    wnd.PostMessage(WM_TEST_HOLD);
    std::vector<LRESULT> results;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      for (size_t i = 0; i < c.script.size(); ++i) {
        auto [kind, message] = c.script[i];
        if (kind == 's' || i + 1 == c.script.size()) lastStep = true;
        if (kind == 'p') {
          PostMessage(hwnd, message, 41, 64);
        } else {
          results.push_back(SendMessage(hwnd, message, 41, 64));
        }
      }
      lastStep = true;
      done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done && wnd.log.size() == c.expected.size(); })) << c.name;
    worker.join();
    EXPECT_EQ(wnd.log, c.expected) << c.name;
    for (LRESULT r : results) EXPECT_EQ(r, 42) << c.name << ": the sender gets the handler's result";
    EXPECT_EQ(wnd.params.front(), (std::pair<WPARAM, LPARAM>(41, 64))) << c.name;
  }
}

TEST_F(MessageOrderTest, WideParametersSurviveThePost) {
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreatePlain(100, 50, WS_POPUP));
  const WPARAM big = 0x123456789ABCDEF0ull;
  const LPARAM negative = -0x0FEDCBA987654321ll;
  wnd.PostMessage(WM_TEST_A, big, negative);
  ASSERT_TRUE(PumpUntil([&] { return !wnd.params.empty(); }));
  EXPECT_EQ(wnd.params[0].first, big);
  EXPECT_EQ(wnd.params[0].second, negative);
}

using PumpTest = Drain;

TEST_F(PumpTest, PumpDispatchesAtMostTheAskedCount) {
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreatePlain(100, 50, WS_POPUP));
  for (int i = 0; i < 10; ++i) wnd.PostMessage(WM_TEST_A, i, 0);
  EXPECT_EQ(ui::PumpMessages(3), 3);
  EXPECT_EQ(wnd.log.size(), 3u);
  EXPECT_EQ(ui::PumpMessages(100), 7);
  EXPECT_EQ(wnd.params.back().first, 9u);
  EXPECT_EQ(ui::PumpMessages(5), 0);
}

TEST_F(PumpTest, QuitStaysQueuedForTheLoopAndEndsIt) {
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreatePlain(100, 50, WS_POPUP));
  wnd.PostMessage(WM_TEST_A);
  PostQuitMessage(5);
  wnd.PostMessage(WM_TEST_B);  // posted messages come before WM_QUIT
  EXPECT_EQ(ui::PumpMessages(100), 2);
  EXPECT_EQ(ui::RunMessageLoop(), 5);
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"A", "B"}));
}

using TimerTest = Drain;

TEST_F(TimerTest, TimerTicksUntilKilled) {
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreatePlain(100, 50, WS_POPUP));
  EXPECT_EQ(wnd.SetTimer(7, 10, nullptr), 7u);
  ASSERT_TRUE(PumpUntil([&] { return wnd.timerTicks >= 3; }));
  EXPECT_EQ(wnd.log.front(), "timer7");
  EXPECT_TRUE(wnd.KillTimer(7));
  ui::testing::PumpFor(60);
  const int after = wnd.timerTicks;
  ui::testing::PumpFor(60);
  EXPECT_EQ(wnd.timerTicks, after);
}

TEST_F(TimerTest, DestroyedWindowGetsNoMoreTimers) {
  auto* wnd = new RecordingWnd;
  ASSERT_TRUE(wnd->CreatePlain(100, 50, WS_POPUP));
  HWND hwnd = wnd->m_hWnd;
  wnd->SetTimer(1, 10, nullptr);
  wnd->DestroyWindow();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(wnd->m_hWnd, nullptr);
  ui::testing::PumpFor(40);
  EXPECT_EQ(wnd->timerTicks, 0);
  delete wnd;
}

using CommandTest = Drain;

TEST_F(CommandTest, ButtonClickReachesTheParentsMapUnlessTheButtonTakesIt) {
  RecordingWnd parent;
  ASSERT_TRUE(parent.CreatePlain(200, 100));
  CButton plain;
  ASSERT_TRUE(plain.Create(L"plain", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 5, 80, 30), &parent, 77));
  SelfClickingButton own;
  ASSERT_TRUE(own.Create(L"own", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(90, 5, 160, 30), &parent, 77));

  ui::testing::Click(plain.m_hWnd);
  ASSERT_TRUE(PumpUntil([&] { return parent.clicks == 1; }));
  ui::testing::Click(own.m_hWnd);
  ASSERT_TRUE(PumpUntil([&] { return own.ownClicks == 1; }));
  ui::testing::PumpFor(20);
  EXPECT_EQ(parent.clicks, 1) << "a reflected notification does not reach the parent";
}

TEST_F(CommandTest, ReleaseOutsideTheButtonIsNoClick) {
  RecordingWnd parent;
  ASSERT_TRUE(parent.CreatePlain(200, 100));
  CButton button;
  ASSERT_TRUE(button.Create(L"b", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 5, 80, 30), &parent, 77));
  ui::testing::MouseDown(button.m_hWnd, POINT{10, 10});
  ui::PumpMessages(100);
  EXPECT_EQ(GetCapture(), button.m_hWnd) << "a pressed button captures the mouse";
  ui::testing::MouseUp(button.m_hWnd, POINT{150, 10});
  ui::PumpMessages(100);
  EXPECT_EQ(parent.clicks, 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(CommandTest, AutoCheckBoxAndRadioGroupToggleOnClick) {
  RecordingWnd parent;
  ASSERT_TRUE(parent.CreatePlain(300, 100));
  CButton check, one, two;
  ASSERT_TRUE(check.Create(L"c", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(5, 5, 80, 25), &parent, 1));
  ASSERT_TRUE(one.Create(L"1", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, CRect(5, 30, 80, 50), &parent, 2));
  ASSERT_TRUE(two.Create(L"2", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, CRect(5, 55, 80, 75), &parent, 3));
  ui::testing::Click(check.m_hWnd);
  EXPECT_EQ(check.GetCheck(), BST_CHECKED);
  ui::testing::Click(check.m_hWnd);
  EXPECT_EQ(check.GetCheck(), BST_UNCHECKED);
  ui::testing::Click(one.m_hWnd);
  ui::testing::Click(two.m_hWnd);
  EXPECT_EQ(one.GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(two.GetCheck(), BST_CHECKED);
}

// PreTranslateMessage sees input before the window: a swallowed key never reaches the control.
class SpaceEater : public CWnd {
 public:
  BOOL PreTranslateMessage(MSG* msg) override {
    return msg->message == WM_KEYDOWN && msg->wParam == VK_SPACE;
  }
};

TEST_F(CommandTest, SwallowedSpaceDoesNotPressAFocusedButton) {
  SpaceEater parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), L"p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
  CButton button;
  ASSERT_TRUE(button.Create(L"b", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 5, 80, 30), &parent, 5));
  ui::testing::KeyPress(button.m_hWnd, VK_SPACE, L" ");
  ui::PumpMessages(100);
  EXPECT_EQ(button.GetState() & BST_PUSHED, 0u) << "the key down never reached the button";
}

using PaintTest = Drain;

TEST_F(PaintTest, InvalidationErasesThenPaintsIntoTheWindowPicture) {
  RecordingWnd wnd;
  wnd.paintRed = true;
  ASSERT_TRUE(wnd.CreatePlain(40, 30));
  ui::testing::PumpUntil([&] { return !wnd.log.empty(); });
  wnd.log.clear();
  wnd.Invalidate(TRUE);
  wnd.UpdateWindow();
  ASSERT_GE(wnd.log.size(), 2u);
  EXPECT_EQ(wnd.log[0], "paint") << "WM_PAINT arrives; BeginPaint sends WM_ERASEBKGND inside it";
  EXPECT_EQ(wnd.log[1], "erase");
  QImage picture = ui::testing::Grab(wnd.m_hWnd);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.pixel(2, 2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(picture.pixel(30, 20) & 0xFFFFFF, 0x0000FFu);
  wnd.log.clear();
  wnd.Invalidate(FALSE);
  wnd.UpdateWindow();
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"paint"})) << "no erase without asking for it";
}

TEST_F(PaintTest, WorkerThreadDrawsThroughGetDcAndTheWindowShowsIt) {
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreatePlain(60, 40));
  ui::testing::PumpFor(10);
  std::thread worker([&] {
    CClientDC dc(&wnd);
    ASSERT_NE(dc.GetSafeHdc(), nullptr);
    dc.FillSolidRect(0, 0, 60, 40, RGB(0, 200, 0));
  });
  worker.join();
  ui::testing::PumpFor(20);
  QImage picture = ui::testing::Grab(wnd.m_hWnd);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.pixel(30, 20) & 0xFFFFFF, 0x00C800u);
}

// A worker's repaint request taken by the window thread's next pass over its posted events, with no wake-up in
// between (as a pass that a modal loop runs), while the worker still runs: the two threads are ordered by nothing
// but Qt's own posted-event list.
TEST_F(PaintTest, AWorkersRepaintRequestIsTakenWithoutAWakeUpWhileTheWorkerRuns) {
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreatePlain(60, 40));
  ui::testing::PumpFor(10);
  // Relaxed flags: the threads take no order from them.
  std::atomic<bool> drawn{false};
  std::atomic<bool> release{false};
  std::thread worker([&] {
    {
      CClientDC dc(&wnd);
      dc.FillSolidRect(0, 0, 60, 40, RGB(0, 200, 0));
    }
    drawn.store(true, std::memory_order_relaxed);
    while (!release.load(std::memory_order_relaxed)) std::this_thread::yield();
  });
  while (!drawn.load(std::memory_order_relaxed)) std::this_thread::yield();
  QCoreApplication::sendPostedEvents();
  const QImage picture = ui::testing::Grab(wnd.m_hWnd);
  release.store(true, std::memory_order_relaxed);
  worker.join();
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.pixel(30, 20) & 0xFFFFFF, 0x00C800u);
}

TEST_F(PaintTest, TopLevelWindowsCarryIconsAndMinimiseWhileChildrenNeverDo) {
  QImage square(32, 32, QImage::Format_ARGB32);
  square.fill(qRgb(0, 0, 255));
  QByteArray ico;
  QBuffer buffer(&ico);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && square.save(&buffer, "ICO"));
  const ui::FileResource files[] = {
      {L"ICON", 9102, L"", reinterpret_cast<const unsigned char*>(ico.constData()), size_t(ico.size())}};
  const ui::ResourceTable table{nullptr, 0, nullptr, 0, nullptr, 0, files, 1};
  ui::RegisterResources(&table);
  HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(9102));
  HICON again = LoadIcon(nullptr, MAKEINTRESOURCE(9102));
  ui::UnregisterResources(&table);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(again, icon) << "an icon is loaded once and shared";

  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0), L"t", WS_POPUP | WS_VISIBLE, 0, 0, 120, 80, nullptr, nullptr));
  CWnd child;
  ASSERT_TRUE(child.Create(AfxRegisterWndClass(0), L"c", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 40), &top, 7));
  EXPECT_EQ(top.SetIcon(icon, TRUE), nullptr);
  EXPECT_EQ(top.GetIcon(TRUE), icon);
  EXPECT_EQ(top.GetIcon(FALSE), nullptr);
  ASSERT_NE(ui::FindWindowState(top.m_hWnd), nullptr);
  EXPECT_FALSE(ui::FindWindowState(top.m_hWnd)->widget->windowIcon().isNull()) << "shown as the window's icon";

  EXPECT_FALSE(top.IsIconic());
  top.ShowWindow(SW_MINIMIZE);
  EXPECT_TRUE(top.IsIconic());
  EXPECT_TRUE(top.IsWindowVisible()) << "a minimised window stays visible";
  child.ShowWindow(SW_MINIMIZE);
  EXPECT_FALSE(child.IsIconic());
  top.ShowWindow(SW_RESTORE);
  EXPECT_FALSE(top.IsIconic());
  child.DestroyWindow();
  top.DestroyWindow();
}

// A parent in two halves, red and blue, that shadows in green the place of the child it frames.
class SplitWnd : public CWnd {
 public:
  CWnd* framed = nullptr;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(client);
    dc.FillSolidRect(0, 0, client.Width() / 2, client.Height(), RGB(255, 0, 0));
    dc.FillSolidRect(client.Width() / 2, 0, client.Width() - client.Width() / 2, client.Height(), RGB(0, 0, 255));
    if (framed != nullptr && ::IsWindow(framed->m_hWnd)) {
      CRect place;
      framed->GetWindowRect(place);
      ScreenToClient(place);
      dc.FillSolidRect(place, RGB(0, 255, 0));
    }
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SplitWnd, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()

// A child that paints itself black, or paints nothing and so shows what its parent shows beneath it.
class BlockWnd : public CWnd {
 public:
  bool opaque = true;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(client);
    if (opaque) dc.FillSolidRect(client, RGB(0, 0, 0));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BlockWnd, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()

// A child moved from the red half to the blue one: its parent paints the place it left (the shadow goes) and the
// place it took, and the child paints itself there (a see-through child shows the blue beneath it), with nothing
// else asking for a repaint. SWP_NOREDRAW asks for none.
TEST_F(PaintTest, AMovedChildRepaintsTheParentAtItsOldPlaceAndItselfAtItsNewOne) {
  struct Case {
    const char* name;
    bool opaque;    // a black child framed by its parent; else a see-through one
    POINT probe;    // in the parent, after the move
    QRgb expected;  // the old place shows the parent's red again; a see-through child shows the blue
  } cases[] = {{"the parent's shadow leaves the old place", true, {20, 20}, 0xFF0000u},
               {"a see-through child shows the parent beneath its new place", false, {160, 20}, 0x0000FFu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplitWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), L"split", WS_POPUP | WS_VISIBLE, 0, 0, 240, 60, nullptr,
                                nullptr));
    BlockWnd child;
    child.opaque = c.opaque;
    ASSERT_TRUE(child.Create(AfxRegisterWndClass(0), L"c", WS_CHILD | WS_VISIBLE, CRect(10, 10, 40, 40), &parent, 1));
    if (c.opaque) parent.framed = &child;
    ui::testing::PumpFor(20);
    QImage picture = ui::testing::Grab(parent.m_hWnd);
    ASSERT_EQ(picture.pixel(20, 20) & 0xFFFFFF, c.opaque ? 0x000000u : 0xFF0000u);
    child.SetWindowPos(nullptr, 150, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ui::testing::PumpFor(20);
    picture = ui::testing::Grab(parent.m_hWnd);
    EXPECT_EQ(picture.pixel(c.probe.x, c.probe.y) & 0xFFFFFF, c.expected);
    child.DestroyWindow();
    parent.DestroyWindow();
  }

  SCOPED_TRACE("SWP_NOREDRAW");
  SplitWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), L"split", WS_POPUP | WS_VISIBLE, 0, 0, 240, 60, nullptr,
                              nullptr));
  BlockWnd child;
  ASSERT_TRUE(child.Create(AfxRegisterWndClass(0), L"c", WS_CHILD | WS_VISIBLE, CRect(10, 10, 40, 40), &parent, 1));
  ui::testing::PumpFor(20);
  child.SetWindowPos(nullptr, 150, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  EXPECT_FALSE(::GetUpdateRect(parent.m_hWnd, nullptr, FALSE));
  EXPECT_FALSE(::GetUpdateRect(child.m_hWnd, nullptr, FALSE));
  child.DestroyWindow();
  parent.DestroyWindow();
}

// Pages the program may never open are made at start-up by the thousand: a window that cannot be seen, or was
// never seen, holds no pixels, drawing into it meanwhile goes nowhere, and shown (again) it is painted whole
// through WM_PAINT.
TEST_F(PaintTest, AWindowThatCannotBeSeenHoldsNoPixelsAndIsPaintedWholeWhenShownAgain) {
  auto held = [](HWND hwnd) {
    const ui::SurfacePtr surface = ui::WindowSurface(hwnd);
    std::lock_guard lock(surface->Mutex());
    return !surface->HeldImage().isNull();
  };
  RecordingWnd top;
  ASSERT_TRUE(top.CreatePlain(200, 100));
  RecordingWnd child;
  child.paintRed = true;
  ASSERT_TRUE(child.CreateEx(0, AfxRegisterWndClass(0), L"c", WS_CHILD | WS_VISIBLE, 10, 10, 80, 60, top.m_hWnd,
                             nullptr));
  RecordingWnd page;
  ASSERT_TRUE(page.CreateEx(0, AfxRegisterWndClass(0), L"p", WS_CHILD, 0, 0, 200, 100, top.m_hWnd, nullptr));
  PumpUntil([&] { return !child.log.empty(); });
  EXPECT_TRUE(held(child.m_hWnd));
  EXPECT_FALSE(held(page.m_hWnd)) << "a page never shown has no picture";
  EXPECT_EQ(ui::WindowSurface(page.m_hWnd)->Size(), QSize(200, 100)) << "yet it keeps its size";
  // A page laid out and drawn before it was ever opened, by the window thread or a worker; a worker can tell.
  bool pageSeen = true, childSeen = false;
  std::thread early([&] {
    pageSeen = ui::WindowCanBeSeen(page.m_hWnd);
    childSeen = ui::WindowCanBeSeen(child.m_hWnd);
    CClientDC dc(&page);
    dc.FillSolidRect(0, 0, 200, 100, RGB(0, 200, 0));
  });
  early.join();
  EXPECT_FALSE(held(page.m_hWnd)) << "drawing into a page never shown makes no picture";
  EXPECT_FALSE(pageSeen);
  EXPECT_TRUE(childSeen);
  // A list on a page never opened, told to show a changed cell now, paints nothing: its painting would go nowhere.
  page.log.clear();
  CRect cell(0, 0, 20, 10);
  page.InvalidateRect(&cell);
  page.UpdateWindow();
  page.RedrawWindow(&cell, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_TRUE(page.log.empty()) << page.log.front();

  top.ShowWindow(SW_HIDE);
  EXPECT_FALSE(held(top.m_hWnd));
  EXPECT_FALSE(held(child.m_hWnd)) << "hidden with its parent, though itself still WS_VISIBLE";
  std::thread worker([&] {
    childSeen = ui::WindowCanBeSeen(child.m_hWnd);
    CClientDC dc(&child);
    dc.FillSolidRect(0, 0, 80, 60, RGB(0, 200, 0));
  });
  worker.join();
  EXPECT_FALSE(held(child.m_hWnd)) << "drawing into a hidden window makes no picture";
  EXPECT_FALSE(childSeen) << "hidden with its parent";

  child.log.clear();
  top.ShowWindow(SW_SHOW);
  PumpUntil([&] { return !child.log.empty(); });
  const QImage picture = ui::testing::Grab(child.m_hWnd);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.pixel(2, 2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(picture.pixel(40, 30) & 0xFFFFFF, 0x0000FFu) << "erased and painted whole, not left black or green";
  EXPECT_FALSE(held(page.m_hWnd));

  // Opened at last, the page is painted whole, not left with what was drawn before or black.
  page.log.clear();
  page.ShowWindow(SW_SHOW);
  PumpUntil([&] { return !page.log.empty(); });
  const QImage opened = ui::testing::Grab(page.m_hWnd);
  ASSERT_FALSE(opened.isNull());
  EXPECT_EQ(opened.pixel(150, 80) & 0xFFFFFF, 0x0000FFu);
  page.DestroyWindow();
  child.DestroyWindow();
  top.DestroyWindow();
}

using GeometryTest = Drain;

TEST_F(GeometryTest, ChildRectanglesMapBetweenClientAndScreen) {
  RecordingWnd parent;
  ASSERT_TRUE(parent.CreatePlain(300, 200));
  parent.SetWindowPos(nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  CButton child;
  ASSERT_TRUE(child.Create(L"c", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 20, 60, 40), &parent, 1));
  CRect window;
  child.GetWindowRect(window);
  EXPECT_EQ(window, CRect(110, 70, 160, 90));
  parent.ScreenToClient(window);
  EXPECT_EQ(window, CRect(10, 20, 60, 40));
  CRect client;
  child.GetClientRect(client);
  EXPECT_EQ(client, CRect(0, 0, 50, 20));
  CPoint p(1, 2);
  child.MapWindowPoints(&parent, &p, 1);
  EXPECT_EQ(p, CPoint(11, 22));
  child.MoveWindow(5, 6, 30, 10);
  child.GetWindowRect(window);
  EXPECT_EQ(window, CRect(105, 56, 135, 66));
  EXPECT_EQ(ChildWindowFromPoint(parent.m_hWnd, POINT{6, 7}), child.m_hWnd);
}

TEST_F(GeometryTest, WindowRegionShapesWhatIsShown) {
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreatePlain(40, 40));
  HRGN round = CreateEllipticRgn(0, 0, 40, 40);
  EXPECT_EQ(wnd.SetWindowRgn(round, TRUE), 1);
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_NE(wnd.GetWindowRgn(copy), ERROR);
  EXPECT_TRUE(PtInRegion(copy, 20, 20));
  EXPECT_FALSE(PtInRegion(copy, 1, 1));
  DeleteObject(copy);
}

// A child centres in its parent's client area whether or not the parent shows yet; a top-level window centres
// over its owner.
TEST_F(GeometryTest, CenterWindowCentresChildrenInTheParentAndPopupsOverTheOwner) {
  struct Case {
    const char* name;
    DWORD parentStyle;
    DWORD selfStyle;
    CRect expected;  // children: in the parent's client area; popups: on the screen
  };
  const Case cases[] = {
      {"child of a hidden parent", WS_POPUP, WS_CHILD, CRect(100, 80, 200, 120)},
      {"child of a shown parent", WS_POPUP | WS_VISIBLE, WS_CHILD | WS_VISIBLE, CRect(100, 80, 200, 120)},
      {"popup over its shown owner", WS_POPUP | WS_VISIBLE, WS_POPUP, CRect(200, 130, 300, 170)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWnd parent;
    ASSERT_TRUE(parent.CreatePlain(300, 200, c.parentStyle));
    parent.SetWindowPos(nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RecordingWnd self;
    ASSERT_TRUE(self.CreateEx(0, AfxRegisterWndClass(0), L"centred", c.selfStyle, 3, 4, 100, 40, parent.m_hWnd,
                              nullptr));
    self.CenterWindow();
    CRect placed;
    self.GetWindowRect(placed);
    if (c.selfStyle & WS_CHILD) parent.ScreenToClient(placed);
    EXPECT_EQ(placed, c.expected);
  }
}

using InputTest = Drain;

TEST_F(InputTest, TrackMouseEventReportsHoverThenLeave) {
  RecordingWnd wnd;
  ASSERT_TRUE(wnd.CreatePlain(50, 50));
  ui::testing::MouseMove(wnd.m_hWnd, POINT{10, 10});
  ASSERT_TRUE(PumpUntil([&] { return !wnd.log.empty() && wnd.log.back() == "hover"; }, 2000));
  ui::testing::MouseLeave(wnd.m_hWnd);
  ASSERT_TRUE(PumpUntil([&] { return wnd.log.back() == "leave"; }, 2000));
}

// A cursor from the resources keeps the hot spot its .cur file names (x at byte 10, y at byte 12).
QByteArray CursorFile(int size, int hotX, int hotY) {
  auto put16 = [](QByteArray& out, unsigned v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
  auto put32 = [&](QByteArray& out, unsigned v) { put16(out, v & 0xFFFF); put16(out, v >> 16); };
  const unsigned colourBytes = size * size * 4, maskBytes = size * ((size + 31) / 32) * 4;
  QByteArray out;
  put16(out, 0);  // reserved
  put16(out, 2);  // a cursor file
  put16(out, 1);  // one picture
  out.append(char(size)).append(char(size)).append('\0').append('\0');
  put16(out, hotX);
  put16(out, hotY);
  put32(out, 40 + colourBytes + maskBytes);
  put32(out, 22);
  for (unsigned v : {40u, unsigned(size), unsigned(size * 2)}) put32(out, v);
  put16(out, 1);
  put16(out, 32);
  for (int i = 0; i < 6; ++i) put32(out, 0);
  out.append(QByteArray(colourBytes, char(0x80)));  // grey, half transparent
  out.append(QByteArray(maskBytes, '\0'));
  return out;
}

TEST_F(InputTest, ResourceCursorsKeepTheirHotSpot) {
  const QByteArray file = CursorFile(32, 5, 9);
  static const ui::FileResource files[] = {
      {L"CURSOR", 9101, L"", reinterpret_cast<const unsigned char*>(file.constData()), size_t(file.size())}};
  const ui::ResourceTable table{nullptr, 0, nullptr, 0, nullptr, 0, files, 1};
  ui::RegisterResources(&table);
  HCURSOR cursor = LoadCursor(nullptr, MAKEINTRESOURCE(9101));
  ui::UnregisterResources(&table);
  ASSERT_NE(cursor, nullptr);
  const QCursor shape = ui::CursorOf(cursor);
  EXPECT_EQ(shape.pixmap().size(), QSize(32, 32));
  EXPECT_EQ(shape.hotSpot(), QPoint(5, 9));
}

TEST_F(InputTest, RuntimeClassNamesFollowTheHierarchy) {
  CButton button;
  EXPECT_STREQ(button.GetRuntimeClass()->m_lpszClassName, "CButton");
  EXPECT_TRUE(button.IsKindOf(RUNTIME_CLASS(CWnd)));
  CWnd plain;
  EXPECT_FALSE(plain.IsKindOf(RUNTIME_CLASS(CButton)));
}

}  // namespace
