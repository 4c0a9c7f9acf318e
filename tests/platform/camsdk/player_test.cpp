// The player drawing into real windows, headless: live H.264 shows in the window's surface (stretched or with its
// aspect), display objects over it, snapshots as JPEG at the stream's size followed by event 7, YUV capture, the
// buffer-full rule, pictures from files, keys that close and reopen, and bad input that never crashes and gives
// way to a clean picture at the next key frame.
#include "platform/camsdk/PlayerStreams.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/PlayerSdk.h"
#include "platform/ui/app.h"
#include "platform/ui/surface.h"
#include "platform/ui/testing.h"
#include "platform/ui/window.h"
#include "platform/ui/wnd.h"
#include "tests/platform/camsdk/H264Clip.h"

namespace {

using camsdktest::ClipSpec;
using camsdktest::EncodeClip;
using camsdktest::EncodedFrame;
using camsdktest::StreamHeader;
using ui::testing::PumpUntil;

enum class Colour { Red, Blue, Green, Black, Other };

Colour Classify(QRgb pixel) {
  const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
  if (r > 190 && g < 70 && b < 70) return Colour::Red;
  if (b > 190 && r < 70 && g < 70) return Colour::Blue;
  if (g > 190 && r < 70 && b < 70) return Colour::Green;
  if (r < 20 && g < 20 && b < 20) return Colour::Black;
  return Colour::Other;
}

class PlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }

  void TearDown() override {
    IP_TPS_DeleteStream(Key());
    if (m_window.m_hWnd != nullptr) m_window.DestroyWindow();
  }

  void* Key() { return &m_window; }

  HWND MakeWindow(int width, int height) {
    m_window.CreateEx(0, AfxRegisterWndClass(0), L"video", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr);
    ui::testing::PumpFor(10);
    return m_window.m_hWnd;
  }

  Colour At(int x, int y) {
    const auto surface = ui::WindowSurface(m_window.m_hWnd);
    if (!surface) return Colour::Other;
    return Classify(surface->Snapshot().pixel(x, y));
  }

  // Waits until every probe shows its colour.
  bool Shows(const std::vector<std::pair<QPoint, Colour>>& probes) {
    return PumpUntil([&] {
      for (const auto& [point, colour] : probes)
        if (At(point.x(), point.y()) != colour) return false;
      return true;
    });
  }

  LONG Open(int width, int height) {
    const std::vector<uint8_t> header = StreamHeader(width, height);
    return IP_TPS_OpenStream(Key(), header.data() + 36, 536, 0, 30);
  }

  // Feeds frames as the video window does: waits while the buffer is full.
  void Feed(const std::vector<EncodedFrame>& frames) {
    for (const EncodedFrame& frame : frames) {
      for (int i = 0; i < 500 && IP_TPS_BufferIsFull(Key(), 3); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_EQ(IP_TPS_InputVideoData(Key(), frame.data.data(), static_cast<LONG>(frame.data.size()), frame.key ? 1 : 0,
                                      frame.timeStamp),
                IPC_OK);
    }
  }

  void PlayClip(HWND window, int fullFill, const std::vector<EncodedFrame>& clip) {
    ASSERT_EQ(Open(160, 90), IPC_OK);
    ASSERT_EQ(IP_TPS_Play(Key(), window), IPC_OK);
    IP_TPS_SetBufferTick(Key(), 0);
    IP_TPS_SetFullFillStatus(Key(), fullFill);
    Feed(clip);
  }

  CWnd m_window;
};

TEST_F(PlayerTest, LiveVideoStretchesOrKeepsItsAspect) {
  const std::vector<EncodedFrame> clip = EncodeClip({});
  struct Case {
    int fullFill;
    int width, height;                              // of the window; the picture is 16:9
    std::vector<std::pair<QPoint, Colour>> probes;
  } cases[] = {
      {1, 320, 120, {{{5, 60}, Colour::Red}, {{100, 60}, Colour::Red}, {{315, 60}, Colour::Blue}, {{160 + 5, 5}, Colour::Blue}}},
      // 213 x 120 in the middle, black bars of 53 on either side.
      {0, 320, 120, {{{5, 60}, Colour::Black}, {{100, 60}, Colour::Red}, {{220, 60}, Colour::Blue}, {{315, 60}, Colour::Black}}},
      // 160 x 90 in the middle of 320 x 90 (a width the picture is scaled straight into), bars of 80.
      {0, 320, 90, {{{5, 45}, Colour::Black}, {{100, 45}, Colour::Red}, {{220, 45}, Colour::Blue}, {{315, 45}, Colour::Black}}},
      // 240 x 135 in 240 x 300: bars above and below.
      {0, 240, 300, {{{120, 40}, Colour::Black}, {{60, 150}, Colour::Red}, {{180, 150}, Colour::Blue}, {{120, 260}, Colour::Black}}},
      // Widths the picture cannot be scaled straight into, odd as a pane inside its frame often has them, painted
      // to their last column and no further: 301 x 121 stretched; 179 x 101 in the middle of 300 x 101, bars of 60
      // and 61.
      {1, 301, 121, {{{0, 60}, Colour::Red}, {{140, 60}, Colour::Red}, {{300, 60}, Colour::Blue}, {{160, 120}, Colour::Blue}}},
      {0, 300, 101, {{{59, 50}, Colour::Black}, {{60, 50}, Colour::Red}, {{238, 50}, Colour::Blue}, {{239, 50}, Colour::Black}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fullFill) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const HWND window = MakeWindow(c.width, c.height);
    PlayClip(window, 1, clip);
    if (c.fullFill == 0) {
      // Stretched first, so that the bars have a picture to cover.
      ASSERT_TRUE(Shows({{{5, c.height / 2}, Colour::Red}}));
      IP_TPS_SetFullFillStatus(Key(), 0);
    }
    EXPECT_TRUE(Shows(c.probes));
    IP_TPS_DeleteStream(Key());
    m_window.DestroyWindow();
  }
}

// The display-finish callback draws on the picture at the stream's own size (160 x 90) before it is stretched:
// a green left quarter of the stream covers the left quarter of a 320 x 180 window.
TEST_F(PlayerTest, DisplayFinishCallbackDrawsOnThePictureAtItsOwnSize) {
  struct Seen {
    std::atomic<int> calls{0};
    std::atomic<LONG> width{0}, height{0};
  } seen;
  auto draw = [](void*, HDC dc, LONG width, LONG height, void* user) {
    auto* s = static_cast<Seen*>(user);
    s->width = width;
    s->height = height;
    ++s->calls;
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    const RECT quarter{0, 0, width / 4, height};
    FillRect(dc, &quarter, green);
    DeleteObject(green);
  };
  const HWND window = MakeWindow(320, 180);
  ASSERT_EQ(Open(160, 90), IPC_OK);
  ASSERT_EQ(IP_TPS_SetDisplayFinishCallBack(Key(), draw, &seen), IPC_OK);
  ASSERT_EQ(IP_TPS_Play(Key(), window), IPC_OK);
  IP_TPS_SetBufferTick(Key(), 0);
  Feed(EncodeClip({}));
  EXPECT_TRUE(Shows({{{20, 90}, Colour::Green}, {{100, 90}, Colour::Red}}));
  EXPECT_EQ(seen.width.load(), 160);
  EXPECT_EQ(seen.height.load(), 90);
  IP_TPS_DeleteStream(Key());
  EXPECT_EQ(IP_TPS_SetDisplayFinishCallBack(Key(), draw, &seen), IPC_ERR_NO_PLAYER);
}

TEST_F(PlayerTest, DisplayObjectsAreDrawnOverThePicture) {
  const HWND window = MakeWindow(320, 180);
  PlayClip(window, 1, EncodeClip({}));
  BYTE box[1040] = {};
  const int32_t fields[] = {1, 3, 40, 30, 0, 120, 90, 0};  // kind, count, corner, opposite corner
  std::memcpy(box, fields, sizeof fields);
  const uint32_t green = 0x0000FF00;
  std::memcpy(box + 1032, &green, sizeof green);
  ASSERT_EQ(IP_TPS_AddDisplayObject(Key(), "box", box), IPC_OK);
  EXPECT_TRUE(Shows({{{40, 60}, Colour::Green}, {{80, 30}, Colour::Green}, {{80, 60}, Colour::Red}}));
  // A replaced object leaves its old place: the next picture no longer has it.
  const int32_t moved[] = {1, 3, 200, 30, 0, 300, 90, 0};
  std::memcpy(box, moved, sizeof moved);
  ASSERT_EQ(IP_TPS_AddDisplayObject(Key(), "box", box), IPC_OK);
  Feed(EncodeClip({.firstStamp = 5000}));
  EXPECT_TRUE(Shows({{{40, 60}, Colour::Red}, {{200, 60}, Colour::Green}}));
}

struct Events {
  std::mutex mutex;
  std::vector<std::pair<void*, LONG>> seen;
  static LONG Note(void* key, LONG event, LONG, void* user) {
    auto* self = static_cast<Events*>(user);
    std::lock_guard lock(self->mutex);
    self->seen.emplace_back(key, event);
    return 0;
  }
  size_t Count() {
    std::lock_guard lock(mutex);
    return seen.size();
  }
};

TEST_F(PlayerTest, SnapshotsAreJpegsAtTheStreamSizeFollowedByEvent7) {
  const HWND window = MakeWindow(320, 180);
  Events events;
  PlayClip(window, 1, EncodeClip({}));
  ASSERT_EQ(IP_TPS_SetStatusEventCallBack(Key(), &Events::Note, &events), IPC_OK);
  ASSERT_TRUE(Shows({{{80, 90}, Colour::Red}}));
  QTemporaryDir dir;
  const std::string good = dir.filePath("snap.jpg").toStdString();
  const std::string missingFolder = dir.filePath("no/such/folder/snap.jpg").toStdString();
  // Handled in order: once the second is written the first has failed, without an event.
  ASSERT_EQ(IP_TPS_CatchPicByFileName(Key(), missingFolder.c_str(), 1), IPC_OK);
  ASSERT_EQ(IP_TPS_CatchPicByFileName(Key(), good.c_str(), 1), IPC_OK);
  ASSERT_TRUE(PumpUntil([&] { return events.Count() > 0; }));
  EXPECT_EQ(events.seen, (std::vector<std::pair<void*, LONG>>{{Key(), IPC_PLAYER_EVENT_SNAPSHOT_DONE}}));
  QImage picture(QString::fromStdString(good), "JPG");
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(160, 90));
  EXPECT_EQ(Classify(picture.pixel(40, 45)), Colour::Red);
  EXPECT_EQ(Classify(picture.pixel(120, 45)), Colour::Blue);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"snap.jpg"});  // no temporary file left
  EXPECT_EQ(IP_TPS_CatchPicByFileName(Key(), nullptr, 1), IPC_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(IP_TPS_CatchPicByFileName(&events, good.c_str(), 1), IPC_ERR_NO_PLAYER);
}

TEST_F(PlayerTest, YuvCaptureCopiesTheCurrentPictureOrSaysWhatItNeeds) {
  const HWND window = MakeWindow(320, 180);
  std::vector<BYTE> area(64);
  LONG size = static_cast<LONG>(area.size()), width = 0, height = 0, stride = 0;
  EXPECT_EQ(IP_TPS_CatchYuvBuffer(Key(), area.data(), &size, &width, &height, &stride), IPC_ERR_NO_PLAYER);
  ASSERT_EQ(Open(160, 90), IPC_OK);
  EXPECT_EQ(IP_TPS_CatchYuvBuffer(Key(), area.data(), &size, &width, &height, &stride), IPC_ERR_NO_FRAME);
  PlayClip(window, 1, EncodeClip({}));
  ASSERT_TRUE(Shows({{{80, 90}, Colour::Red}}));
  const LONG needed = 160 * 90 * 3 / 2;
  EXPECT_EQ(IP_TPS_CatchYuvBuffer(Key(), area.data(), &size, &width, &height, &stride), IPC_ERR_YUV_AREA_SMALL);
  EXPECT_EQ(size, needed);
  area.resize(static_cast<size_t>(size));
  EXPECT_EQ(IP_TPS_CatchYuvBuffer(Key(), area.data(), &size, &width, &height, &stride), needed);
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 90);
  EXPECT_EQ(stride, 160);
  EXPECT_NEAR(area[45 * 160 + 40], 82, 6);   // red luma
  EXPECT_NEAR(area[45 * 160 + 120], 41, 6);  // blue luma
}

// Without a window the player thread does not run, so what is queued stays queued.
TEST_F(PlayerTest, TheBufferIsFullPastThreeTicksOfQueuedVideoOrItsByteLimit) {
  struct Case {
    int tick;
    int frames;  // 40 ms apart
    bool full;
  } cases[] = {{100, 8, false}, {100, 9, true}, {0, 1, false}, {0, 2, true}, {200, 16, false}, {200, 17, true}};
  const std::vector<BYTE> frame(100, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tick " << c.tick << ", " << c.frames << " frames");
    ASSERT_EQ(Open(160, 90), IPC_OK);
    IP_TPS_SetBufferTick(Key(), c.tick);
    for (int i = 0; i < c.frames; ++i) ASSERT_EQ(IP_TPS_InputVideoData(Key(), frame.data(), 100, 1, 40 * i), IPC_OK);
    EXPECT_EQ(IP_TPS_BufferIsFull(Key(), 3) != 0, c.full);
    IP_TPS_ClearBuffer(Key());
    EXPECT_EQ(IP_TPS_BufferIsFull(Key(), 3), 0);
  }
  // However slowly the stamps move, the queue takes at most its byte limit.
  IP_TPS_SetBufferTick(Key(), 10000);
  const std::vector<BYTE> big(1024 * 1024, 0);
  int taken = 0;
  while (IP_TPS_InputVideoData(Key(), big.data(), static_cast<LONG>(big.size()), 1, 0) == IPC_OK) ++taken;
  EXPECT_EQ(taken, static_cast<int>(kMaxQueuedBytes / static_cast<int64_t>(big.size())));
  EXPECT_NE(IP_TPS_BufferIsFull(Key(), 3), 0);
  EXPECT_EQ(IP_TPS_InputVideoData(Key(), big.data(), static_cast<LONG>(big.size()), 1, 0), IPC_ERR_PLAYER_FULL);
  EXPECT_EQ(IP_TPS_BufferIsFull(&taken, 3), 0);  // no such stream
}

// The jitter buffer counts BufferTick from the quickest arrival on the camera's clock: a first frame that came
// late does not hold back every frame after it.
TEST_F(PlayerTest, ALateFirstFrameDoesNotHoldBackTheFramesAfterIt) {
  const HWND window = MakeWindow(160, 90);
  const auto red = EncodeClip({.frames = 1, .keyInterval = 1, .left = 0xFF0000, .right = 0xFF0000, .firstStamp = 10000});
  // Stamped 1.5 s after the first, but handed over as soon as the first shows: the first was the late one.
  const auto blue = EncodeClip({.frames = 1, .keyInterval = 1, .left = 0x0000FF, .right = 0x0000FF, .firstStamp = 11500});
  ASSERT_EQ(Open(160, 90), IPC_OK);
  ASSERT_EQ(IP_TPS_Play(Key(), window), IPC_OK);
  IP_TPS_SetBufferTick(Key(), 200);
  Feed(red);
  ASSERT_TRUE(Shows({{QPoint(80, 45), Colour::Red}}));
  const auto handed = std::chrono::steady_clock::now();
  Feed(blue);
  ASSERT_TRUE(Shows({{QPoint(80, 45), Colour::Blue}}));
  EXPECT_LT(std::chrono::steady_clock::now() - handed, std::chrono::milliseconds(1000))
      << "shown about BufferTick after it arrived, not 1.5 s after the late first frame";
}

TEST_F(PlayerTest, BadInputNeverCrashesAndTheNextKeyFrameShowsACleanPicture) {
  const HWND window = MakeWindow(320, 180);
  const std::vector<EncodedFrame> clip = EncodeClip({});
  PlayClip(window, 1, clip);
  ASSERT_TRUE(Shows({{{80, 90}, Colour::Red}, {{240, 90}, Colour::Blue}}));

  // Arguments refused outright.
  struct Refused {
    const char* name;
    LONG result;
  } refused[] = {
      {"null data", IP_TPS_InputVideoData(Key(), nullptr, 10, 1, 0)},
      {"zero length", IP_TPS_InputVideoData(Key(), clip[0].data.data(), 0, 1, 0)},
      {"negative length", IP_TPS_InputVideoData(Key(), clip[0].data.data(), -5, 1, 0)},
      {"short video header", IP_TPS_OpenStream(Key(), clip[0].data.data(), 100, 0, 30)},
      {"unknown header type", IP_TPS_OpenStream(Key(), StreamHeader(160, 90).data() + 36, 536, 7, 30)},
      {"null audio", IP_TPS_InputAudioData(Key(), nullptr, 10, 0)},
  };
  for (const Refused& r : refused) EXPECT_EQ(r.result, IPC_ERR_INVALID_ARGUMENT) << r.name;

  // Damaged frames, garbage sound with sound on, and then a header of another size in the middle of the stream.
  std::vector<EncodedFrame> bad;
  bad.push_back({std::vector<uint8_t>(4000, 0xC3), true, 6000});
  EncodedFrame cut = clip[0];
  cut.data.resize(cut.data.size() / 3);
  cut.timeStamp = 6040;
  bad.push_back(cut);
  EncodedFrame flipped = clip[5];
  for (size_t i = 30; i < flipped.data.size(); i += 5) flipped.data[i] ^= 0xFF;
  flipped.timeStamp = 6080;
  bad.push_back(flipped);
  Feed(bad);
  ASSERT_EQ(IP_TPS_PlaySoundShare(Key()), IPC_OK);
  const std::vector<BYTE> noise(700, 0x5D);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(IP_TPS_InputAudioData(Key(), noise.data(), 700, 0), IPC_OK);
  ASSERT_EQ(IP_TPS_StopSoundShare(Key()), IPC_OK);

  ASSERT_EQ(Open(320, 180), IPC_OK);
  Feed(EncodeClip({.width = 320, .height = 180, .left = 0x00FF00, .right = 0x0000FF, .firstStamp = 9000}));
  EXPECT_TRUE(Shows({{{80, 90}, Colour::Green}, {{240, 90}, Colour::Blue}}));
}

TEST_F(PlayerTest, PicturesFromFilesShowUntilReplaced) {
  const HWND window = MakeWindow(200, 100);
  QTemporaryDir dir;
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(QColor(0, 255, 0));
  const std::string path = dir.filePath("picture.png").toStdString();
  ASSERT_TRUE(picture.save(QString::fromStdString(path)));
  EXPECT_EQ(IP_TPS_PlayLocFile(Key(), window, path.c_str(), 3), IPC_ERR_PLAYER_MODE);
  EXPECT_EQ(IP_TPS_PlayLocFile(Key(), window, (path + ".missing").c_str(), 2), IPC_ERR_OPEN_FILE);
  ASSERT_EQ(IP_TPS_PlayLocFile(Key(), window, path.c_str(), 2), IPC_OK);
  EXPECT_TRUE(Shows({{{5, 50}, Colour::Green}, {{195, 95}, Colour::Green}}));
  // A live stream opened later under the same key takes over the window.
  IP_TPS_SetFullFillStatus(Key(), 1);
  PlayClip(window, 1, EncodeClip({}));
  EXPECT_TRUE(Shows({{{5, 50}, Colour::Red}, {{195, 50}, Colour::Blue}}));
}

TEST_F(PlayerTest, AClosedKeyTakesNoInputUntilReopenedAndADeletedKeyIsGone) {
  const HWND window = MakeWindow(320, 180);
  const std::vector<EncodedFrame> clip = EncodeClip({});
  PlayClip(window, 1, clip);
  ASSERT_EQ(IP_TPS_CloseStreamWitoutWait(Key()), IPC_OK);
  EXPECT_EQ(IP_TPS_InputVideoData(Key(), clip[0].data.data(), static_cast<LONG>(clip[0].data.size()), 1, 0),
            IPC_ERR_NO_PLAYER);
  PlayClip(window, 1, clip);  // reopening under the same key starts a fresh stream
  EXPECT_TRUE(Shows({{{80, 90}, Colour::Red}}));
  ASSERT_EQ(IP_TPS_DeleteStream(Key()), IPC_OK);
  EXPECT_EQ(IP_TPS_DeleteStream(Key()), IPC_ERR_NO_PLAYER);
  EXPECT_EQ(IP_TPS_Play(Key(), window), IPC_ERR_NO_PLAYER);
  EXPECT_EQ(IP_TPS_RefreshSurface(Key()), IPC_ERR_NO_PLAYER);

  // Releasing the player deletes every stream.
  ASSERT_EQ(Open(160, 90), IPC_OK);
  ASSERT_EQ(IP_TPS_ReleaseAll(), IPC_OK);
  EXPECT_EQ(IP_TPS_ClearBuffer(Key()), IPC_ERR_NO_PLAYER);
}

}  // namespace
