// The tools page's preview feed with a recording player: what a stream header opens (frame rate, audio, sound box),
// that nothing is fed before a header, and the overflow rule (six tries, clear, drop video until a key frame while
// audio keeps flowing).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/cameratools/ToolsPreview.h"

namespace {

// The callbacks below capture nothing, so they share this one global. Entries stay in call order,
// which lets a test compare a whole sequence at once; openedFrameRate stays -1 until a video
// header is opened.
struct Recorder {
  std::vector<std::string> calls;
  LONG openedFrameRate = -1;
  bool full = false;
} g_player;

// Builds a player whose callbacks log their call and return 0. bufferIsFull and setVideoOn leave
// no entry, so they never show in an expected list, and setFullFill is left for the test that
// needs it.
PreviewPlayerCalls RecordingCalls() {
  PreviewPlayerCalls c;
  c.openStream = [](void*, const BYTE* block, LONG size, LONG type, LONG) -> LONG {
    // The size is checked before the cast, so the frame rate is read only from a block as long as
    // a video header.
    if (type == 0 && size == IPC_VIDEO_HEADER_SIZE) {
      g_player.openedFrameRate = reinterpret_cast<const _IPC_VIDEO_HEADER*>(block)->FrameRate;
    }
    g_player.calls.push_back("open " + std::to_string(type) + " " + std::to_string(size));
    return 0;
  };
  c.play = [](void*, HWND) -> LONG {
    g_player.calls.push_back("play");
    return 0;
  };
  c.setBufferTick = [](void*, LONG tick) -> LONG {
    g_player.calls.push_back("tick " + std::to_string(tick));
    return 0;
  };
  // Answers from g_player.full, so a test turns an overflow on and off between two frames.
  c.bufferIsFull = [](void*, LONG) -> LONG { return g_player.full ? 1 : 0; };
  c.inputVideo = [](void*, const BYTE*, LONG size, LONG key, LONGLONG value) -> LONG {
    g_player.calls.push_back("video " + std::to_string(size) + " " + std::to_string(key) + " " + std::to_string(value));
    return 0;
  };
  c.inputAudio = [](void*, const BYTE*, LONG size, LONGLONG) -> LONG {
    g_player.calls.push_back("audio " + std::to_string(size));
    return 0;
  };
  c.clearBuffer = [](void*) -> LONG {
    g_player.calls.push_back("clear");
    return 0;
  };
  c.playSound = [](void*) -> LONG {
    g_player.calls.push_back("sound on");
    return 0;
  };
  c.stopSound = []() -> LONG {
    g_player.calls.push_back("sound off");
    return 0;
  };
  c.setVideoOn = [](void*, LONG) -> LONG { return 0; };
  c.deleteStream = [](void*) -> LONG {
    g_player.calls.push_back("delete");
    return 0;
  };
  return c;
}

// Copies no more than the smaller of size and the struct, so a short size gives a truncated header
// without writing past the vector, and a longer one ends in zeros.
std::vector<BYTE> Header(LONG frameRate, bool audio, size_t size = IPC_STREAM_HEADER_SIZE) {
  std::vector<BYTE> bytes(size, 0);
  _STREAM_HEADER header{};
  header.VideoPresent = 1;
  header.AudioPresent = audio ? 1 : 0;
  header.Video.FrameRate = frameRate;
  std::memcpy(bytes.data(), &header, std::min(size, sizeof(header)));
  return bytes;
}

class ToolsPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { g_player = {}; }

  // Sends a 16-byte frame, so key 1 with value 40 is logged as "video 16 1 40" if it reaches the
  // player. The result alone does not prove that: 0 also comes back before a header and for the
  // frame that overflows, while -1 marks one dropped during the wait for a key frame.
  LONG Video(CToolsPreview& preview, LONG key, LONGLONG value = 7) {
    const BYTE frame[16] = {0, 0, 0, 1};
    _IPC_FRAME_RECORD record{key, 0, value, &preview};
    return preview.OnData(IPC_STREAM_DATA_VIDEO, frame, sizeof frame, &record);
  }
  void Audio(CToolsPreview& preview) {
    const BYTE frame[8] = {0xFF, 0xF1};
    _IPC_FRAME_RECORD record{1, 0, 9, &preview};
    preview.OnData(IPC_STREAM_DATA_AUDIO, frame, sizeof frame, &record);
  }
};

TEST_F(ToolsPreviewTest, TheStreamHeaderOpensThePlayer) {
  struct Case {
    const char* name;
    LONG frameRate;
    bool audio;
    bool sound;
    LONG openedRate;
    std::vector<std::string> calls;
  } cases[] = {
      {"no audio", 30, false, true, 30, {"open 0 536", "play", "tick 200"}},
      {"rate 0 opens at 25", 0, false, false, 25, {"open 0 536", "play", "tick 200"}},
      {"negative rate", -5, false, false, 25, {"open 0 536", "play", "tick 200"}},
      {"audio, sound box cleared", 25, true, false, 25, {"open 0 536", "open 1 276", "play", "tick 200"}},
      {"audio, sound box checked", 25, true, true, 25, {"open 0 536", "open 1 276", "sound on", "play", "tick 200"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_player = {};
    CToolsPreview preview(RecordingCalls());
    preview.SetSound(c.sound);
    // Drops whatever SetSound may have logged, so the comparison covers the header's calls alone.
    g_player.calls.clear();
    const std::vector<BYTE> header = Header(c.frameRate, c.audio);
    _IPC_FRAME_RECORD record{1, 0, 0, &preview};
    preview.OnData(IPC_STREAM_DATA_HEADER, header.data(), static_cast<LONG>(header.size()), &record);
    EXPECT_EQ(g_player.calls, c.calls);
    EXPECT_EQ(g_player.openedFrameRate, c.openedRate);
    // The record carries &preview as its last field, and the same pointer is expected back as the
    // stream key.
    EXPECT_EQ(preview.StreamKey(), &preview);
  }
}

TEST_F(ToolsPreviewTest, NothingIsFedBeforeAFullHeaderOpenedTheStream) {
  CToolsPreview preview(RecordingCalls());
  EXPECT_EQ(Video(preview, 1), 0);
  Audio(preview);
  // One byte short of a full header: it must open nothing, and the video frame sent after it shows
  // that the stream is still closed.
  const std::vector<BYTE> shortHeader = Header(25, true, IPC_STREAM_HEADER_SIZE - 1);
  preview.OnData(IPC_STREAM_DATA_HEADER, shortHeader.data(), static_cast<LONG>(shortHeader.size()), nullptr);
  Video(preview, 1);
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(g_player.calls.empty()) << g_player.calls.front();
  EXPECT_EQ(preview.StreamKey(), nullptr);
}

TEST_F(ToolsPreviewTest, AfterAnOverflowVideoWaitsForAKeyFrameWhileAudioFlows) {
  CToolsPreview preview(RecordingCalls());
  // Set before the first frame to keep the repeated tries on a full buffer short.
  preview.m_nRetryMs = 1;
  const std::vector<BYTE> header = Header(25, true);
  preview.OnData(IPC_STREAM_DATA_HEADER, header.data(), static_cast<LONG>(header.size()), nullptr);
  g_player.calls.clear();

  EXPECT_EQ(Video(preview, 1, 40), 0);
  g_player.full = true;
  // The frame with value 80 meets a full buffer: it is lost and the buffer cleared, yet the result
  // is 0. Only Overflowed() tells the caller.
  EXPECT_EQ(Video(preview, 0, 80), 0);
  EXPECT_TRUE(preview.Overflowed());
  g_player.full = false;
  // The buffer has room again, but this is no key frame, so it is refused. The key frame with
  // value 160 ends the wait, and 200 passes although it is no key frame; 80 and 120 are therefore
  // missing from the list.
  EXPECT_EQ(Video(preview, 0, 120), -1);
  Audio(preview);
  EXPECT_EQ(Video(preview, 1, 160), 0);
  EXPECT_FALSE(preview.Overflowed());
  EXPECT_EQ(Video(preview, 0, 200), 0);
  EXPECT_EQ(g_player.calls, (std::vector<std::string>{"video 16 1 40", "clear", "audio 8", "video 16 1 160",
                                                      "video 16 0 200"}));
}

TEST_F(ToolsPreviewTest, TheSoundBoxWorksAsLabelledAndTouchesNoOtherSound) {
  CToolsPreview preview(RecordingCalls());
  preview.SetSound(true);  // no stream yet: it plays once a header opens one
  preview.SetSound(false);
  EXPECT_TRUE(g_player.calls.empty()) << "no stream of ours plays: another page's sound stays";
  const std::vector<BYTE> header = Header(25, true);
  preview.OnData(IPC_STREAM_DATA_HEADER, header.data(), static_cast<LONG>(header.size()), nullptr);
  // Sound is logged only on a change, so this call adds no entry between "tick 200" and the first
  // "sound on".
  preview.SetSound(false);  // was off already
  preview.SetSound(true);
  preview.SetSound(false);
  preview.SetSound(true);
  // Sound is on here, so Stop logs "sound off" before "delete"; the stream must still exist when
  // its sound is switched off.
  preview.Stop();  // the sound ends with the stream
  EXPECT_EQ(g_player.calls, (std::vector<std::string>{"open 0 536", "open 1 276", "play", "tick 200", "sound on",
                                                      "sound off", "sound on", "sound off", "delete"}));
  EXPECT_EQ(CToolsPreview::PlayAddress("10.0.0.7", true), "tps://10.0.0.7");
  EXPECT_EQ(CToolsPreview::PlayAddress("10.0.0.7", false), "10.0.0.7");
}

}  // namespace

namespace {

// The play test's windows: video waits for the play's first key frame, and the header sets the fill mode.
TEST_F(ToolsPreviewTest, APlayThatWaitsForAKeyFrameDropsTheFramesBeforeIt) {
  PreviewPlayerCalls calls = RecordingCalls();
  calls.setFullFill = [](void*, LONG fill) -> LONG {
    g_player.calls.push_back("fill " + std::to_string(fill));
    return 0;
  };
  CToolsPreview preview(calls);
  preview.m_bKeyFrameFirst = true;
  // The play does not start, but its settings are kept: the header that follows logs "tick 120"
  // where the other tests get 200.
  EXPECT_EQ(preview.StartStream(0, "10.0.0.7", "admin", "x", 554, 1, nullptr, 120, 1), 0) << "no SDK: no play";
  const std::vector<BYTE> header = Header(25, false);
  preview.OnData(IPC_STREAM_DATA_HEADER, header.data(), static_cast<LONG>(header.size()), nullptr);
  // No overflow has happened; m_bKeyFrameFirst alone makes the stream start out waiting, so the
  // frame with value 40 is refused and 80 is the first one fed.
  EXPECT_EQ(Video(preview, 0, 40), -1);
  EXPECT_EQ(Video(preview, 1, 80), 0);
  EXPECT_EQ(Video(preview, 0, 120), 0);
  EXPECT_EQ(g_player.calls,
            (std::vector<std::string>{"open 0 536", "play", "tick 120", "fill 1", "video 16 1 80", "video 16 0 120"}));
}

}  // namespace
