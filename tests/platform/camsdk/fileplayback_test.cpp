// Recording playback through the player, headless: a recorded .mp4 shows in the window and plays to its end
// (end result and end message), the speed and step commands with their refusals, seeking in seconds, and files
// that cannot be read.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include "platform/camsdk/Mp4Writer.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/PlayerStreams.h"
#include "platform/ui/app.h"
#include "platform/ui/surface.h"
#include "platform/ui/testing.h"
#include "platform/ui/window.h"
#include "platform/ui/wnd.h"
#include "tests/platform/camsdk/H264Clip.h"

namespace {

using ui::testing::PumpUntil;

// A short clip is encoded and written to a temporary .mp4 before a test body runs, then opened
// through the IP_TPS calls with the test window's address as the stream key. Playback advances
// while the tests pump the event loop, so results are awaited with PumpUntil rather than read
// straight after a command. The checks read three things: the window's pixels, the reported play
// time, and the end messages the window has counted.
constexpr UINT kEndMessage = WM_USER + 13;

class EndWindow : public CWnd {
 public:
  int ends = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Counted first and still handed to CWnd, so default handling is unchanged.
    if (message == kEndMessage) ++ends;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class FilePlaybackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }

  // A failed ASSERT in here skips the test body but not TearDown, which therefore has to cope with
  // a stream that was never started.
  void SetUp() override {
    // The window is 160x90, the clip's own size, so clip pixels and window pixels line up.
    window_.CreateEx(0, AfxRegisterWndClass(0), L"playback", WS_POPUP | WS_VISIBLE, 0, 0, 160, 90, nullptr, nullptr);
    ui::testing::PumpFor(10);
    path_ = dir_.filePath("093000-4.mp4").toStdString();
    // Four seconds: red left, blue right, a key frame every second.
    camsdktest::ClipSpec spec;
    spec.frames = 100;
    // 100 frames with a key frame every 25 are 40 ms apart, so the last one starts near 3960 ms.
    spec.keyInterval = 25;
    const auto frames = camsdktest::EncodeClip(spec);
    const auto header = camsdktest::StreamHeader(spec.width, spec.height);
    camsdk::Mp4Writer writer;
    ASSERT_EQ(writer.Open(path_, *reinterpret_cast<const _STREAM_HEADER*>(header.data())), IPC_OK);
    for (const auto& f : frames) ASSERT_EQ(writer.WriteVideo(f.data.data(), f.data.size(), f.key, f.timeStamp), IPC_OK);
    ASSERT_EQ(writer.Close(), IPC_OK);
  }
  // The stream goes before the window, because playback was given this window's handle to draw
  // into; the temporary directory is removed later still, when the members are destroyed.
  void TearDown() override {
    IP_TPS_DeleteStream(Key());
    window_.DestroyWindow();
  }
  void* Key() { return &window_; }
  // Any result but IPC_OK becomes -1, the end of the file included, so waits such as Position() >
  // 200 stay false instead of reading a stale time.
  LONG Position() {
    LONG ms = -1;
    return IP_TPS_GetPlayTime(Key(), &ms) == IPC_OK ? ms : -1;
  }
  bool ShowsRedAndBlue() {
    return PumpUntil([&] {
      const auto surface = ui::WindowSurface(window_.m_hWnd);
      if (!surface) return false;
      const QImage image = surface->Snapshot();
      // Both points lie on the middle row, well away from the colour border at x = 80, and the
      // limits leave room for lossy encoding.
      const QRgb left = image.pixel(20, 45), right = image.pixel(140, 45);
      return qRed(left) > 190 && qBlue(left) < 70 && qBlue(right) > 190 && qRed(right) < 70;
    });
  }

  QTemporaryDir dir_;
  std::string path_;
  EndWindow window_;
};

TEST_F(FilePlaybackTest, RecordingShowsAndPlaysToItsEnd) {
  ASSERT_EQ(IP_TPS_PlayLocFile(Key(), window_.m_hWnd, path_.c_str(), 4), IPC_OK);
  EXPECT_EQ(IP_TPS_SetPlayBackMode(Key(), 1), IPC_OK);
  EXPECT_EQ(IP_TPS_SetFileEndMsgWnd(Key(), window_.m_hWnd, kEndMessage), IPC_OK);
  EXPECT_TRUE(ShowsRedAndBlue());
  EXPECT_TRUE(PumpUntil([&] { return Position() > 200; }));
  // At eight times speed the four seconds pass in about half a second.
  ASSERT_EQ(IP_TPS_ControlPlay(Key(), 13, 8), IPC_OK);
  LONG ms = 0;
  // The end result still fills in ms, which the next check uses; Position() would hide it as -1.
  EXPECT_TRUE(PumpUntil([&] { return IP_TPS_GetPlayTime(Key(), &ms) == IPC_ERR_FILE_END; }, 10000));
  EXPECT_GE(ms, 3900);
  EXPECT_TRUE(PumpUntil([&] { return window_.ends == 1; }));
  // A seek after the end plays again.
  ASSERT_EQ(IP_TPS_SetPlayTime(Key(), 2), IPC_OK);
  // The seek takes seconds and the position is in milliseconds, so 2 becomes 2000; the upper bound
  // tells resumed play from the old end position.
  EXPECT_TRUE(PumpUntil([&] { return Position() >= 2000 && Position() < 3900; }));
  EXPECT_EQ(IP_TPS_StopPlayLocFile(Key()), IPC_OK);
  EXPECT_EQ(IP_TPS_GetPlayTime(Key(), &ms), IPC_ERR_NO_PLAYER);
}

TEST_F(FilePlaybackTest, SpeedCommandsAndTheirRefusals) {
  EXPECT_EQ(IP_TPS_ControlPlay(Key(), 1, 1), IPC_ERR_NO_PLAYER);
  camsdk::FilePlayState state;
  EXPECT_EQ(camsdk::GetFilePlayState(Key(), &state), IPC_ERR_NO_PLAYER);
  ASSERT_EQ(IP_TPS_PlayLocFile(Key(), window_.m_hWnd, path_.c_str(), 4), IPC_OK);
  // A refused command leaves what was in force.
  struct Case {
    LONG command, value;
    bool applied;
    // The state expected after the command, with speed as a fraction: 1/8 is slow, 8/1 fast. Rows
    // share one playback and build on each other, so their order matters: pausing with {5, 1}
    // keeps 32/1 and key frames, and the refused rows after it must still find exactly that.
    LONG num, den;
    bool keyOnly, paused;
  } cases[] = {{4, 8, true, 1, 8, false, false},    {4, 4, true, 1, 4, false, false},
               {4, 2, true, 1, 2, false, false},    {1, 1, true, 1, 1, false, false},
               {13, 2, true, 2, 1, false, false},   {13, 4, true, 4, 1, false, false},
               {13, 8, true, 8, 1, false, false},   {3, 16, true, 16, 1, true, false},
               {3, 32, true, 32, 1, true, false},   {5, 1, true, 32, 1, true, true},
               {4, 3, false, 32, 1, true, true},    {13, 16, false, 32, 1, true, true},
               {3, 8, false, 32, 1, true, true},    {5, 2, false, 32, 1, true, true},
               {7, 1, false, 32, 1, true, true},    {-1, 1, false, 32, 1, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << "," << c.value);
    const LONG r = IP_TPS_ControlPlay(Key(), c.command, c.value);
    // Acceptance is judged by sign, since refusals return negative codes.
    EXPECT_EQ(r >= 0, c.applied) << r;
    ASSERT_EQ(camsdk::GetFilePlayState(Key(), &state), IPC_OK);
    EXPECT_EQ(state.speedNum, c.num);
    EXPECT_EQ(state.speedDen, c.den);
    EXPECT_EQ(state.keyFramesOnly, c.keyOnly);
    EXPECT_EQ(state.paused, c.paused);
  }
}

TEST_F(FilePlaybackTest, StepShowsOneFrameAtATimeAndNormalPlayGoesOn) {
  ASSERT_EQ(IP_TPS_PlayLocFile(Key(), window_.m_hWnd, path_.c_str(), 4), IPC_OK);
  ASSERT_TRUE(PumpUntil([&] { return Position() > 100; }));
  ASSERT_EQ(IP_TPS_ControlPlay(Key(), 5, 1), IPC_OK);
  // Gives the pause time to settle before the position is taken as the reference for the checks
  // below.
  ui::testing::PumpFor(200);
  const LONG paused = Position();
  ui::testing::PumpFor(300);
  EXPECT_EQ(Position(), paused);
  // The first 5,1 paused playback; repeated while paused, it moves on by one frame, which is 40 ms
  // in this clip.
  ASSERT_EQ(IP_TPS_ControlPlay(Key(), 5, 1), IPC_OK);
  EXPECT_TRUE(PumpUntil([&] { return Position() == paused + 40; }));
  ASSERT_EQ(IP_TPS_ControlPlay(Key(), 1, 1), IPC_OK);
  EXPECT_TRUE(PumpUntil([&] { return Position() > paused + 200; }));
}

TEST_F(FilePlaybackTest, UnreadableFilesAreRefusedAndLeaveNoPosition) {
  const std::string text = dir_.filePath("120000-60.mp4").toStdString();
  FILE* f = std::fopen(text.c_str(), "w");
  std::fputs("not a recording", f);
  std::fclose(f);
  // One path exists but holds plain text, the other does not exist; both must give the same error.
  for (const std::string& path : {text, path_ + ".missing"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(IP_TPS_PlayLocFile(Key(), window_.m_hWnd, path.c_str(), 4), IPC_ERR_OPEN_FILE);
    LONG ms = 0;
    EXPECT_NE(IP_TPS_GetPlayTime(Key(), &ms), IPC_OK);
  }
  // Deleting the stream while a recording plays ends the reader first.
  ASSERT_EQ(IP_TPS_PlayLocFile(Key(), window_.m_hWnd, path_.c_str(), 4), IPC_OK);
  EXPECT_EQ(IP_TPS_DeleteStream(Key()), IPC_OK);
  EXPECT_EQ(IP_TPS_ControlPlay(Key(), 1, 1), IPC_ERR_NO_PLAYER);
}

}  // namespace
