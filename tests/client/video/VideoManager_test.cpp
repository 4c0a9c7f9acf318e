// The live-view grid against a recorded SDK: layouts (an unsupported count changes nothing, the current pane
// falls back to 0 when it is hidden), the enlarged pane and its way back with the surface refresh, swapping panes,
// one camera in one pane (unless the marker file allows more), the stream choice by pane count, rights and
// indexes, the recording question, talk and its refusals, the layout file and its restore, the tours, the pane's
// placement and coordinates, Escape out of full screen from any of its windows, the toolbar's layout at width 1000
// and the status strip's texts.
#include "client/video/VideoManagerDlg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "client/SystemSettings.h"
#include "client/ShellMessages.h"
#include "client/video/PlayBase.h"
#include "client/video/PreviewToolbar.h"
#include "client/video/VideoViewMenu.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/client/video/VideoFixture.h"
#include "tests/support/ProgramEnv.h"

namespace {

using namespace videotest;

// The grid with its clock, its one-camera-in-many-panes switch and its layout file path turned
// into public fields. A test sets a field and the grid's next call sees it, so no time has to pass
// and no real layout file is touched.
class TestGrid : public CVideoManagerDlg {
 public:
  explicit TestGrid(CWnd* parent) : CVideoManagerDlg(parent, L"zh-cn") {}
  int64_t NowSeconds() override { return now; }
  bool PlayMoreEnabled() override { return playMore; }
  CString ScreenSavePath() override { return path; }
  int64_t now = 1000;
  bool playMore = false;
  CString path;
};

class GridTest : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char folder[] = "/tmp/gridtest-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
    m_host.Create(IDD_FULLSCREEN_DLG, nullptr);
    m_host.MoveWindow(0, 0, 1000, 640, FALSE);
    m_grid = std::make_unique<TestGrid>(&m_host);
    m_grid->path = CString((m_folder + "/ScreenSave.xml").c_str());
    m_grid->Create(IDD_VIDEOMANAGER_DLG, &m_host);
    g_pVideoManagerDlg = m_grid.get();
    // Of the 640 rows, 600 go to the panes and 40 to the toolbar, hence the 1000 x 600 of the
    // enlarged pane.
    m_grid->MoveWindow(0, 0, 1000, 640, TRUE);
    m_grid->ShowWindow(SW_SHOW);
    m_host.ShowWindow(SW_SHOW);
    ui::testing::PumpFor(10);
    // The setting outlasts a single test, so the changes made by StreamChoice have to be undone in
    // TearDown.
    m_savedMain = GetSystemSettings().PlayMainStream;
  }
  void TearDown() override {
    GetSystemSettings().PlayMainStream = m_savedMain;
    // The grid is a child of m_host and goes first, since destroying the host would take the
    // grid's window with it.
    if (m_grid->GetSafeHwnd() != nullptr) m_grid->DestroyWindow();
    m_grid.reset();
    m_host.DestroyWindow();
    // rmdir removes an empty folder only, so the layout file has to go first. Where a test wrote
    // none, remove just fails.
    std::remove((m_folder + "/ScreenSave.xml").c_str());
    rmdir(m_folder.c_str());
    VideoTest::TearDown();
  }
  CPlayBase* Player(int slot) { return m_grid->Pane(slot)->Player(); }
  // Asks all 64 panes whatever the layout, so a pane left visible from a larger layout shows up in
  // the comparison. The indexes come out in ascending order.
  std::vector<int> Shown() {
    std::vector<int> shown;
    for (int i = 0; i < 64; ++i) {
      if (m_grid->Pane(i)->IsWindowVisible()) shown.push_back(i);
    }
    return shown;
  }
  MSG Message(UINT message, int place) {
    MSG msg{};
    msg.hwnd = m_grid->Pane(place)->GetSafeHwnd();
    msg.message = message;
    return msg;
  }
  std::string ReadFile() {
    std::ifstream file(m_folder + "/ScreenSave.xml");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // The temporary stream is closed at the end of the statement, so the text is written before a
  // following LoadScreenSave opens the file.
  void WriteFile(const std::string& text) { std::ofstream(m_folder + "/ScreenSave.xml") << text; }

  std::string m_folder;
  CDialog m_host{IDD_FULLSCREEN_DLG};
  std::unique_ptr<TestGrid> m_grid;
  int m_savedMain = 1;
};

TEST_F(GridTest, Layouts) {
  EXPECT_EQ(m_grid->ShownCount(), 4);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3}));
  m_grid->SetSplitScreen(9);
  // Slot 7 exists among 9 panes but not among 6, whose slots run from 0 to 5, so the next call has
  // to move the selection.
  m_grid->SelectSlot(7);
  m_grid->SetSplitScreen(6);
  EXPECT_EQ(m_grid->CurrentIndex(), 0) << "the current pane was hidden";
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(g_pCurVideoDlg, m_grid->Pane(0));
  m_grid->SetSplitScreen(2);
  EXPECT_EQ(m_grid->ShownCount(), 6) << "no 2-pane layout: nothing changes";
  // The requested type is remembered although no panes were laid out for it, so LayoutType gives 2
  // while ShownCount stays at 6.
  EXPECT_EQ(m_grid->LayoutType(), 2);
  // A resize while type 2 is remembered must also leave the six panes in place.
  m_grid->MoveWindow(0, 0, 900, 600, TRUE);
  EXPECT_EQ(m_grid->ShownCount(), 6);
  m_grid->SetSplitScreen(16);
  m_grid->SelectSlot(12);
  m_grid->SetSplitScreen(64);
  EXPECT_EQ(m_grid->CurrentIndex(), 12);
  EXPECT_EQ(Shown().size(), 64u);
  // The view menu reaches the same layouts.
  RunViewCommand(905);
  EXPECT_EQ(m_grid->ShownCount(), 16);
}

TEST_F(GridTest, DoubleClickEnlargesAndRestores) {
  m_grid->SetSplitScreen(9);
  ASSERT_EQ(m_grid->PlayVideoInWnd(5, kDevice, L"gate", 0), 0);
  // The stream header takes the player from state 2 to state 3; the surface refresh checked at the
  // end concerns a playing pane.
  Deliver(IPC_STREAM_DATA_HEADER, Header(640, 360, 15, false));
  MSG dbl = Message(WM_LBUTTONDBLCLK, 5);
  m_grid->OnPaneMessage(&dbl, 5);
  EXPECT_TRUE(m_grid->IsMaximised());
  EXPECT_EQ(Shown(), std::vector<int>{5});
  const VideoRect& big = m_grid->Pane(5)->Placement();
  EXPECT_EQ(big.width, 1000);
  EXPECT_EQ(big.height, 600);
  ClearCalls();
  m_grid->OnPaneMessage(&dbl, 5);
  EXPECT_FALSE(m_grid->IsMaximised());
  EXPECT_EQ(Shown().size(), 9u);
  // Drops whatever the way back to nine panes recorded, so a refresh found below has come from the
  // timer.
  ClearCalls();
  // Waits at most 3000 ms but returns at the first refresh. Nine panes are visible and one plays,
  // so a count of 1 also shows that the idle panes were passed over.
  ui::testing::PumpUntil([] { return !CallsOf("RefreshSurface").empty(); }, 3000);
  EXPECT_EQ(CallsOf("RefreshSurface").size(), 1u) << "the timer refreshes the playing pane once";
}

TEST_F(GridTest, SwapPanesExchangesPlacesAndSlots) {
  m_grid->SetSplitScreen(9);
  CVideoDlg* a = m_grid->Pane(2);
  CVideoDlg* b = m_grid->Pane(7);
  // Copies, not references: the swap gives the panes new placements, and the checks need the old
  // ones.
  const VideoRect rectA = a->Placement();
  const VideoRect rectB = b->Placement();
  m_grid->SwapPanes(2, 7);
  EXPECT_EQ(m_grid->Pane(7), a);
  EXPECT_EQ(m_grid->Pane(2), b);
  EXPECT_EQ(a->m_nIndex, 7);
  EXPECT_EQ(a->Placement().x, rectB.x);
  EXPECT_EQ(b->Placement().y, rectA.y);
  // The selection follows the pane named first to its new slot: a was in 2 and is now current in
  // 7.
  EXPECT_EQ(m_grid->CurrentIndex(), 7);
  EXPECT_EQ(g_pCurVideoDlg, a);
  POINT centre{rectB.x + rectB.width / 2, rectB.y + rectB.height / 2};
  // GetWndIndexFromPoint expects screen coordinates, while the placements are relative to the
  // grid.
  m_grid->ClientToScreen(&centre);
  EXPECT_EQ(m_grid->GetWndIndexFromPoint(centre), 7);
  POINT outside{5000, 5000};
  EXPECT_EQ(m_grid->GetWndIndexFromPoint(outside), -1);
}

TEST_F(GridTest, OneCameraInOnePane) {
  ASSERT_EQ(m_grid->PlayVideoInWnd(0, kDevice, L"gate", 0), 0);
  ASSERT_EQ(m_grid->PlayVideoInWnd(3, kDevice, L"gate", 0), 0);
  EXPECT_EQ(Player(0)->PlayState(), 0);
  EXPECT_EQ(Player(3)->PlayState(), 2);
  EXPECT_EQ(m_grid->CurrentIndex(), 3);
  // A camera played by hand is kept as a tour of one entry, and the endless dwell keeps that tour
  // from moving on.
  ASSERT_EQ(m_grid->Slot(3)->m_tours.size(), 1u);
  EXPECT_EQ(m_grid->Slot(3)->m_tours[0].dwell, CVideoManagerDlg::kEndlessDwell);
  m_grid->playMore = true;
  ASSERT_EQ(m_grid->PlayVideoInWnd(0, kDevice, L"gate", 0), 0);
  EXPECT_EQ(Player(0)->PlayState(), 2);
  EXPECT_EQ(Player(3)->PlayState(), 2);
}

TEST_F(GridTest, StreamChoice) {
  // At 16 panes stream 1 is used whatever the setting says. At 9 panes the setting decides:
  // PlayMainStream = 1 gives stream 0, as it does at 4 panes, and PlayMainStream = 0 gives stream
  // 1.
  struct Case {
    int panes;
    int playMain;
    int stream;
  } cases[] = {{16, 1, 1}, {16, 0, 1}, {9, 1, 0}, {9, 0, 1}, {4, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.panes) + " panes, main " + std::to_string(c.playMain));
    GetSystemSettings().PlayMainStream = c.playMain;
    m_grid->SetSplitScreen(c.panes);
    m_grid->SelectSlot(1);
    EXPECT_EQ(m_grid->PlayVideoInCurWnd(kDevice, L"gate"), 0);
    // Read before the next play, which takes the same camera over to pane 2 and stops it here.
    EXPECT_EQ(Player(1)->m_nStreamType, c.stream);
    // A stream of -1 leaves the choice to the grid, so the result must match that of
    // PlayVideoInCurWnd.
    EXPECT_EQ(m_grid->PlayVideoInWnd(2, kDevice, L"gate", -1), 0);
    EXPECT_EQ(Player(2)->m_nStreamType, c.stream);
  }
}

TEST_F(GridTest, RightsAndIndexes) {
  telvane::test::GrantRights({});
  std::wstring text;
  // The answer has to be queued first, because the message box opens inside the play call and
  // holds it up until answered.
  ui::testing::AnswerNextMessageBox(IDOK, &text);
  EXPECT_EQ(m_grid->PlayVideoInCurWnd(kDevice, L"gate"), -1);
  EXPECT_EQ(text, L"没有设备预览权限");
  telvane::test::GrantRights({"video", "video_playvideo"});
  EXPECT_EQ(m_grid->PlayVideoInWnd(64, kDevice, L"gate", 0), -2);
  EXPECT_EQ(m_grid->PlayVideoInWnd(-1, kDevice, L"gate", 0), -2);
  // Stopping a slot outside 0 to 63 is no error, unlike playing in one: the result is 0 and not
  // -2.
  EXPECT_EQ(m_grid->StopVideoWnd(70), 0);
  // A login handle of 0 is a failed login, reported as -10 to keep it apart from missing rights
  // (-1) and a bad index (-2).
  Answer().login = 0;
  EXPECT_EQ(m_grid->PlayVideoInCurWnd(kDevice, L"gate"), -10) << "the player refused (no login)";
}

TEST_F(GridTest, ARunningRecordingIsStoppedOnlyAfterYes) {
  ASSERT_EQ(m_grid->PlayVideoInWnd(1, kDevice, L"gate", 0), 0);
  Deliver(IPC_STREAM_DATA_HEADER, Header(640, 360, 15, false));
  Answer().startRecord = 5;
  ASSERT_TRUE(Player(1)->StartRecord());
  std::wstring text;
  ui::testing::AnswerNextMessageBox(IDNO, &text);
  EXPECT_EQ(m_grid->StopVideoWnd(1), -1);
  EXPECT_EQ(text, L"正在录像中，关闭将停止录像，确定继续吗?");
  ui::testing::AnswerNextMessageBox(IDNO);
  // StopAllVideo asks the same question for the recording pane, so it needs an answer of its own;
  // after No the player stays in state 3.
  m_grid->StopAllVideo();
  EXPECT_EQ(Player(1)->PlayState(), 3);
  ui::testing::AnswerNextMessageBox(IDYES);
  EXPECT_EQ(m_grid->StopVideoWnd(1), 0);
  EXPECT_EQ(Player(1)->PlayState(), 0);
  // A single stop call in the whole test shows that the two refused attempts left the recording
  // alone. The 5 is the handle handed out above.
  EXPECT_EQ(CallsOf("StopRecordStream"), std::vector<std::string>{"StopRecordStream 5"});
  EXPECT_TRUE(m_grid->Slot(1)->m_tours.empty());
}

TEST_F(GridTest, StopCurrentWithoutACurrentPaneDoesNothing) {
  // Index -1 stands for the current pane. With none set, the call returns 0 and stops nothing.
  g_pCurVideoDlg = nullptr;
  EXPECT_EQ(m_grid->StopVideoWnd(-1), 0);
}

TEST_F(GridTest, TalkAndItsRefusals) {
  ASSERT_EQ(m_grid->PlayVideoInWnd(0, kDevice, L"gate", 0), 0);
  ClearCalls();
  m_grid->ToggleTalk();
  EXPECT_EQ(Calls(), std::vector<std::string>{"StartVoiceCom 7"});
  EXPECT_EQ(m_grid->TalkHandle(), kLogin);
  ClearCalls();
  m_grid->ToggleTalk();
  EXPECT_EQ(Calls(), std::vector<std::string>{"StopVoiceCom 7"}) << "the same camera toggles talk off";
  m_grid->ToggleTalk();
  ClearCalls();
  std::wstring text;
  ui::testing::AnswerNextMessageBox(IDOK, &text);
  // The first parameter is the login handle, the second the state. SendMessage returns after the
  // handler has run, so the box is already answered when its text is compared.
  m_grid->SendMessage(WM_TALK_STATE, kLogin, 35);
  EXPECT_EQ(text, L"对讲失败，此设备正在对讲中。");
  EXPECT_EQ(Calls(), std::vector<std::string>{"StopVoiceCom 7"});
  EXPECT_EQ(m_grid->TalkHandle(), 0) << "a refused talk leaves none behind";
  ClearCalls();
  m_grid->ToggleTalk();
  EXPECT_EQ(Calls(), std::vector<std::string>{"StartVoiceCom 7"}) << "the next press starts talk";
  ClearCalls();
  const int boxes = ui::testing::PendingAnswers();
  m_grid->SendMessage(WM_TALK_STATE, kLogin, 7);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(ui::testing::PendingAnswers(), boxes);
  // State 6 from login 8 while 7 is talking: the old voice call is stopped and 8 becomes the talk
  // handle, without a StartVoiceCom from the grid.
  m_grid->SendMessage(WM_TALK_STATE, 8, 6);
  EXPECT_EQ(Calls(), std::vector<std::string>{"StopVoiceCom 7"}) << "talk moved to another camera";
  EXPECT_EQ(m_grid->TalkHandle(), 8);
}

TEST_F(GridTest, LayoutFileRoundTrip) {
  m_grid->SetSplitScreen(9);
  ASSERT_EQ(m_grid->PlayVideoInWnd(2, kDevice, L"gate", 1), 0);
  m_grid->SaveScreenSave();
  const std::string saved = ReadFile();
  EXPECT_NE(saved.find("<SplitCount>9</SplitCount>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<Screen No=\"2\" Stream=\"1\" CameraDin=\"12\" />"), std::string::npos) << saved;
  // While one camera may fill many panes, the file gets a camera number of 0. This save overwrites
  // the file, which is why the good text was read into saved before.
  m_grid->playMore = true;
  m_grid->SaveScreenSave();
  EXPECT_NE(ReadFile().find("CameraDin=\"0\""), std::string::npos);
  m_grid->playMore = false;

  // Stopping the camera and going to 4 panes ensures that the 9 panes and the camera found
  // afterwards come from the file.
  m_grid->StopAllVideo();
  m_grid->SetSplitScreen(4);
  WriteFile(saved);
  m_grid->LoadScreenSave();
  EXPECT_EQ(m_grid->ShownCount(), 9);
  EXPECT_EQ(Player(2)->m_nDeviceId.load(), kDevice);
  EXPECT_EQ(Player(2)->m_nStreamType, 1);
}

TEST_F(GridTest, LayoutFileRestoreRules) {
  // Screen entries count from SplitCount on, or from the start if there is no SplitCount. A slot
  // beyond the shown count still gets its camera: slot 20 plays while slots 0 to 8 are visible.
  struct Case {
    const char* name;
    std::string text;
    int shown;
    int playingSlot;  // -1: none
  } cases[] = {
      {"no SplitCount gives 9", "<Screens><Screen No=\"3\" Stream=\"0\" CameraDin=\"12\"/></Screens>", 9, 3},
      {"a Screen before SplitCount is not read",
       "<Screens><Screen No=\"3\" Stream=\"0\" CameraDin=\"12\"/><SplitCount>16</SplitCount></Screens>", 16, -1},
      {"an unknown device is skipped",
       "<Screens><SplitCount>4</SplitCount><Screen No=\"1\" Stream=\"0\" CameraDin=\"4242\"/></Screens>", 4, -1},
      {"a hidden slot still plays",
       "<Screens><SplitCount>9</SplitCount><Screen No=\"20\" Stream=\"0\" CameraDin=\"12\"/></Screens>", 9, 20},
      {"a broken file changes nothing", "<Screens><SplitCount>16", 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, SlotOfDevice could find the camera that the previous row left playing.
    m_grid->StopAllVideo();
    // No row's file asks for 1 pane, so ending with 1 means that the load changed nothing, as the
    // broken file expects.
    m_grid->SetSplitScreen(1);
    WriteFile(c.text);
    m_grid->LoadScreenSave();
    EXPECT_EQ(m_grid->ShownCount(), c.shown);
    EXPECT_EQ(m_grid->SlotOfDevice(kDevice), c.playingSlot);
  }
  m_grid->StopAllVideo();
  WriteFile("<Screens><SplitCount>2</SplitCount></Screens>");
  m_grid->LoadScreenSave();
  EXPECT_EQ(m_grid->LayoutType(), 2);
  EXPECT_EQ(m_grid->ShownCount(), 1);
}

TEST_F(GridTest, Tours) {
  // Slot 0 tours two entries of the same device with a dwell of 60 s.
  CPSManager* slot = m_grid->Slot(0);
  auto setUp = [&](bool playing) {
    // Has to come before the tours are filled in, because stopping a slot empties its tour list.
    m_grid->StopAllVideo();
    slot->m_tours = {{kDevice, L"gate", 60, 1, 1000}, {kDevice, L"gate", 60, 1, 0}};
    slot->m_nTourIndex = 0;
    slot->m_bPlayed = 0;
    if (playing) {
      // Started on the player itself, because PlayVideoInWnd would replace the two entries with a
      // single endless one.
      Player(0)->PlayVideo(kDevice, L"gate", 1);
      Deliver(IPC_STREAM_DATA_HEADER, Header(640, 360, 15, false));
    }
  };
  // Entry 0 runs from 1000 to 1060. While playing it stays at 1030 and moves on at 1060, still
  // enabled. While idle it waits at 1040, with 20 s left, but is given up at 1046, with 14 s left:
  // its enabled flag becomes 0 and the index 1. At 1061 an idle slot that never played loses its
  // entry in the same way.
  struct Case {
    const char* name;
    bool playing;
    int64_t now;
    int index;      // tour index afterwards
    int enabled0;   // entry 0's enabled flag afterwards
  } cases[] = {
      {"playing within its dwell stays", true, 1030, 0, 1},
      {"idle 20 s before the end waits", false, 1040, 0, 1},
      {"idle 14 s before the end is disabled and moves on", false, 1046, 1, 0},
      {"dwell over while playing moves on", true, 1060, 1, 1},
      {"dwell over while idle and never played is disabled", false, 1061, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUp(c.playing);
    m_grid->now = c.now;
    m_grid->TourStep(0);
    EXPECT_EQ(slot->m_nTourIndex, c.index);
    EXPECT_EQ(slot->m_tours[0].enabled, c.enabled0);
    // Moving on has to restart the count. Had entry 1 kept its start of 0, its 60 s would already
    // be over at the next step.
    if (c.index == 1) {
      EXPECT_EQ(slot->m_tours[1].start, c.now);
    }
  }
  // Every entry disabled: the tour restarts the current one.
  slot->m_tours[0].enabled = 0;
  slot->m_tours[1].enabled = 0;
  slot->m_nTourIndex = 1;
  // With no enabled entry the search ends where it began, at 1, instead of giving an invalid
  // index.
  EXPECT_EQ(m_grid->NextTourIndex(slot), 1);
  slot->m_tours[0].enabled = 1;
  EXPECT_EQ(m_grid->NextTourIndex(slot), 0);
}

TEST_F(GridTest, PanePlacementAndCoordinates) {
  CVideoDlg* pane = m_grid->Pane(0);
  pane->SetWndRect({10, 20, 100, 80});
  CRect video;
  pane->Player()->GetWindowRect(&video);
  pane->ScreenToClient(&video);
  EXPECT_EQ(video, CRect(1, 1, 99, 79));
  // Without a stream size the coordinates stay as they are.
  EXPECT_EQ(pane->ClientXToVideo(50), 50);
  EXPECT_EQ(pane->ClientYToVideo(40), 40);
  ASSERT_EQ(m_grid->PlayVideoInWnd(0, kDevice, L"gate", 0), 0);
  Deliver(IPC_STREAM_DATA_HEADER, Header(1000, 800, 25, false));
  // Scaled by the whole pane, not by the video window inside the one-pixel border: 50 * 1000 / 100
  // = 500, while dividing by 98 would give 510.
  EXPECT_EQ(pane->ClientXToVideo(50), 500);
  EXPECT_EQ(pane->ClientYToVideo(40), 400);
  // A pane without width or height would mean dividing by 0, so the coordinate is passed through
  // unchanged.
  pane->SetWndRect({10, 20, 0, 0});
  EXPECT_EQ(pane->ClientXToVideo(50), 50);
}

// A dialog by default ends on Escape as cancel and on Enter as OK. The panes must not react that
// way, as the grid goes on using their windows.
TEST_F(GridTest, EscapeAndEnterLeaveThePaneOpen) {
  CVideoDlg* pane = m_grid->Pane(1);
  for (int key : {VK_ESCAPE, VK_RETURN}) {
    ui::testing::KeyPress(pane->GetSafeHwnd(), key);
    ui::testing::PumpFor(10);
    EXPECT_TRUE(::IsWindow(pane->GetSafeHwnd()));
    EXPECT_TRUE(pane->IsWindowVisible());
  }
}

TEST_F(GridTest, EscapeLeavesFullScreenWhereverTheFocusIs) {
  // The handles are taken once, before full screen starts, so entering and leaving it must keep
  // the same windows alive.
  const struct {
    const char* name;
    HWND focus;
  } cases[] = {
      {"the grid", m_grid->GetSafeHwnd()},
      {"a pane", m_grid->Pane(1)->GetSafeHwnd()},
      {"a toolbar button", m_grid->Toolbar()->Button(IDC_BTN_SPLIT4)->GetSafeHwnd()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_grid->SetFullScreen(true);
    ASSERT_TRUE(m_grid->IsFullScreen());
    ui::testing::KeyPress(c.focus, VK_ESCAPE);
    ui::testing::PumpFor(10);
    EXPECT_FALSE(m_grid->IsFullScreen());
    EXPECT_TRUE(::IsWindow(c.focus) && (m_grid->GetStyle() & WS_VISIBLE) != 0) << "the page stays open";
  }
}

// Keys go to the focus window. When full screen starts from a control outside the grid (the device tree beside
// it, say), the full-screen window takes the focus, so the very first Escape leaves; the focus then goes back.
TEST_F(GridTest, TheFirstEscapeLeavesFullScreenStartedWithTheFocusOutsideTheGrid) {
  const HWND outside = ::CreateWindowEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, m_host.GetSafeHwnd(),
                                        nullptr, nullptr, nullptr);
  ASSERT_NE(outside, nullptr);
  ::SetFocus(outside);
  m_grid->SetFullScreen(true);
  ASSERT_TRUE(m_grid->IsFullScreen());
  // The focus is asked for after the switch; sending the key to a fixed window would not show that
  // the focus has moved.
  ui::testing::KeyPress(::GetFocus(), VK_ESCAPE);
  ui::testing::PumpFor(10);
  EXPECT_FALSE(m_grid->IsFullScreen());
  EXPECT_EQ(::GetFocus(), outside);
  ::DestroyWindow(outside);
}

TEST_F(GridTest, ToolbarAtWidth1000) {
  CPreviewToolbar* toolbar = m_grid->Toolbar();
  ASSERT_NE(toolbar, nullptr);
  toolbar->MoveWindow(0, 600, 1000, 40, TRUE);
  auto left = [&](CWnd* wnd) {
    CRect rect;
    wnd->GetWindowRect(&rect);
    toolbar->ScreenToClient(&rect);
    return rect;
  };
  const CRect strip = left(&toolbar->StateStrip());
  EXPECT_EQ(strip, CRect(718, 2, 998, 37));
  EXPECT_EQ(left(toolbar->Button(IDC_BTN_SPLIT64)), CRect(679, 2, 715, 37));
  EXPECT_EQ(left(toolbar->Button(IDC_BTN_SOUND)), CRect(55, 2, 91, 37));
  EXPECT_TRUE(toolbar->Button(IDC_BTN_SPLIT64)->IsWindowVisible());
}

TEST_F(GridTest, StatusStripTexts) {
  CVideoStateDlg& strip = m_grid->Toolbar()->StateStrip();
  EXPECT_EQ(strip.CounterText(0, 0), CString(L"正常(0)"));
  strip.m_nNormal = 3;
  strip.m_nQueue = 5;
  strip.m_nOffline = 9;
  strip.m_nFace = 40;
  strip.m_nRecognised = 7;
  strip.m_nAlarm = -2;
  // The six counters hold different values, so a text that takes its number from the wrong counter
  // is caught.
  const wchar_t* expected[2][3] = {{L"正常(3)", L"队列(5)", L"离线(9)"}, {L"人脸(40)", L"识别(7)", L"告警(-2)"}};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) EXPECT_EQ(strip.CounterText(row, column), CString(expected[row][column]));
  }
}

TEST_F(GridTest, SoundButtonTogglesTheCurrentPane) {
  ASSERT_EQ(m_grid->PlayVideoInWnd(0, kDevice, L"gate", 0), 0);
  Deliver(IPC_STREAM_DATA_HEADER, Header(640, 360, 15, false));
  CPngButton* sound = m_grid->Toolbar()->Button(IDC_BTN_SOUND);
  m_grid->Toolbar()->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_SOUND, BN_CLICKED), 0);
  EXPECT_EQ(Player(0)->m_bSoundOn, 1);
  EXPECT_TRUE(sound->m_bSelected);
  EXPECT_EQ(sound->m_nFontWeight, FW_BOLD);
  m_grid->Toolbar()->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_SOUND, BN_CLICKED), 0);
  EXPECT_EQ(Player(0)->m_bSoundOn, 0);
  EXPECT_FALSE(sound->m_bSelected);
  EXPECT_EQ(CallsOf("PlaySoundShare").size(), 1u);
  EXPECT_EQ(CallsOf("StopSoundShare").size(), 1u);
}

class MouseRecorder : public IMouseEventHandle {
 public:
  void OnMouseEvent(MSG* msg, int pane) override {
    if (msg->message == WM_LBUTTONDOWN) downs.push_back(pane);
  }
  std::vector<int> downs;
};

TEST_F(GridTest, ClicksSelectAndDragsSwap) {
  m_grid->SetSplitScreen(9);
  MouseRecorder handler;
  // The pane keeps this pointer, and the handler ends with the test body while the panes last
  // until TearDown. That is why the last line of the test takes it out again.
  m_grid->Pane(3)->SetMouseHandler(&handler);
  // Both handles are fetched before the swap, after which Player(7) belongs to another pane.
  const HWND video3 = Player(3)->GetSafeHwnd();
  const HWND video7 = Player(7)->GetSafeHwnd();
  CVideoDlg* pane3 = m_grid->Pane(3);
  // Dragging pane 3 onto pane 7 swaps them.
  ui::testing::MouseDown(video3, POINT{20, 20});
  ui::testing::PumpFor(10);
  EXPECT_EQ(m_grid->CurrentIndex(), 3);
  EXPECT_EQ(g_pCurVideoDlg, pane3);
  EXPECT_TRUE(pane3->IsDragging());
  EXPECT_EQ(handler.downs, std::vector<int>{3}) << "the registered handler hears the pane's messages";
  ui::testing::MouseUp(video7, POINT{20, 20});
  ui::testing::PumpFor(10);
  EXPECT_FALSE(pane3->IsDragging());
  EXPECT_EQ(m_grid->Pane(7), pane3);
  EXPECT_EQ(m_grid->CurrentIndex(), 7);
  // With digital zoom on, a press selects but does not drag; releasing on the pane itself changes nothing.
  CVideoDlg* pane1 = m_grid->Pane(1);
  pane1->Player()->m_bDigitalZoom = 1;
  ui::testing::MouseDown(pane1->Player()->GetSafeHwnd(), POINT{10, 10});
  ui::testing::PumpFor(10);
  EXPECT_EQ(g_pCurVideoDlg, pane1);
  EXPECT_FALSE(pane1->IsDragging());
  ui::testing::MouseUp(pane1->Player()->GetSafeHwnd(), POINT{10, 10});
  EXPECT_EQ(m_grid->Pane(1), pane1);
  pane3->SetMouseHandler(nullptr);
}

}  // namespace
