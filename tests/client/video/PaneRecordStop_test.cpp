// A device's record-stop report (status event 43, routed to the grid as WM_RECORD_STATE_STOP) stops the local
// recording of the current pane when that pane shows the reporting login; other panes, other logins and the
// live video go on. A recording pane shows its "REC" mark until its recording stops.
#include <gtest/gtest.h>

#include <thread>

#include "client/video/PlayBase.h"
#include "client/video/VideoManagerDlg.h"
#include "client/video/VideoMessages.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/client/video/VideoFixture.h"

namespace {

using namespace videotest;

// One camera may play in several panes here.
class TwoPaneGrid : public CVideoManagerDlg {
 public:
  explicit TwoPaneGrid(CWnd* parent) : CVideoManagerDlg(parent, L"zh-cn") {}
  bool PlayMoreEnabled() override { return true; }
  CString ScreenSavePath() override { return CString(L"/nonexistent/ScreenSave.xml"); }
};

class PaneRecordStopTest : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    m_host.Create(IDD_FULLSCREEN_DLG, nullptr);
    m_host.MoveWindow(0, 0, 1000, 640, FALSE);
    m_grid = std::make_unique<TwoPaneGrid>(&m_host);
    m_grid->Create(IDD_VIDEOMANAGER_DLG, &m_host);
    g_pVideoManagerDlg = m_grid.get();
    m_grid->MoveWindow(0, 0, 1000, 640, TRUE);
    m_grid->ShowWindow(SW_SHOW);
    m_host.ShowWindow(SW_SHOW);
    ui::testing::PumpFor(10);
  }
  void TearDown() override {
    if (m_grid->GetSafeHwnd() != nullptr) m_grid->DestroyWindow();
    m_grid.reset();
    m_host.DestroyWindow();
    VideoTest::TearDown();
  }
  CPlayBase* Player(int slot) { return m_grid->Pane(slot)->Player(); }

  CDialog m_host{IDD_FULLSCREEN_DLG};
  std::unique_ptr<TwoPaneGrid> m_grid;
};

TEST_F(PaneRecordStopTest, OnlyTheCurrentPaneOfTheReportingLoginStopsRecording) {
  ASSERT_EQ(m_grid->PlayVideoInWnd(0, kDevice, L"gate", 0), 0);
  ASSERT_EQ(m_grid->PlayVideoInWnd(1, kDevice, L"gate", 0), 0);
  Deliver(IPC_STREAM_DATA_HEADER, Header(640, 360, 15, false));
  ASSERT_EQ(Player(0)->PlayState(), 3);
  ASSERT_EQ(Player(1)->PlayState(), 3);
  Answer().startRecord = 5;
  ASSERT_TRUE(Player(0)->StartRecord());
  Answer().startRecord = 6;
  ASSERT_TRUE(Player(1)->StartRecord());
  g_pCurVideoDlg = m_grid->Pane(1);

  // Another login's report changes nothing.
  m_grid->SendMessage(WM_RECORD_STATE_STOP, static_cast<WPARAM>(kLogin + 1), 0);
  EXPECT_TRUE(CallsOf("StopRecordStream").empty());

  m_grid->SendMessage(WM_RECORD_STATE_STOP, static_cast<WPARAM>(kLogin), 0);
  EXPECT_EQ(CallsOf("StopRecordStream"), std::vector<std::string>{"StopRecordStream 6"});
  EXPECT_EQ(Player(1)->m_bRecording.load(), 0);
  EXPECT_EQ(Player(0)->m_bRecording.load(), 1) << "a pane that is not the current one records on";
  // Live video goes on in the stopped pane.
  const size_t frames = CallsOf("InputVideoData").size();
  DeliverFrame(true, 1);
  EXPECT_EQ(Player(1)->PlayState(), 3);
  EXPECT_GT(CallsOf("InputVideoData").size(), frames);
  Player(0)->StopRecord();
}

// A pane that records locally shows its "REC" mark at the video's top right; the mark goes with the recording,
// whichever thread stops it (the stream thread stops one whose disk is full).
TEST_F(PaneRecordStopTest, APaneShowsItsRecordMarkWhileItRecords) {
  const auto markShown = [&](int slot) {
    CStatic* mark = Player(slot)->RecordMark();
    return mark != nullptr && mark->GetSafeHwnd() != nullptr && mark->IsWindowVisible();
  };
  ASSERT_EQ(m_grid->PlayVideoInWnd(0, kDevice, L"gate", 0), 0);
  ASSERT_EQ(m_grid->PlayVideoInWnd(1, kDevice, L"gate", 0), 0);
  Deliver(IPC_STREAM_DATA_HEADER, Header(640, 360, 15, false));
  Answer().startRecord = 5;
  ASSERT_TRUE(Player(0)->StartRecord());
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return markShown(0); }, 5000));
  EXPECT_FALSE(markShown(1)) << "the pane that does not record has no mark";
  CRect video, mark;
  Player(0)->GetClientRect(&video);
  Player(0)->RecordMark()->GetWindowRect(&mark);
  Player(0)->ScreenToClient(&mark);
  EXPECT_TRUE(mark.top < video.Height() / 2 && mark.left > video.Width() / 2) << "at the top right";
  CString text;
  Player(0)->RecordMark()->GetWindowText(text);
  EXPECT_EQ(text, CString(L"● 录像"));
  EXPECT_TRUE(ui::testing::SaveWindowPng(m_grid->GetSafeHwnd(),
                                         std::string(TELVANE_GALLERY_DIR) + "/live_recording_mark_zh-cn.png"));

  std::thread([&] { Player(0)->StopRecord(); }).join();
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return !markShown(0); }, 5000));
}

}  // namespace
