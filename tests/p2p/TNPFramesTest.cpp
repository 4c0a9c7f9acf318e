// Video frame records and their ordering, and the relay stream policy with an injected clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <vector>

#include "p2p/QNCamera.h"
#include "p2p/QNRelayPolicy.h"
#include "p2p/QuillonImpl.h"
#include "p2p/TNPFrames.h"
#include "tests/p2p/FakeEngine.h"
#include "tests/p2p/RecordingListener.h"

namespace quillon::test {
namespace {

// Checks the order in which video frames are delivered, the filling of a frame record, and the
// stream a relayed camera is given. The order tests turn each Arrival into a frame, pass it
// through sequenceVideoFrame and compare the numbers delivered with those still queued. The relay
// tests put a moment into g_now, which testClock hands to the policy, so that both the time of day
// and the draw seeded from it can be predicted.
struct Arrival {
  uint16_t seq;
  bool iFrame;
};

// The frames carry no media, since the order tests look at the number and the I-frame flag alone.
// Ownership passes to the caller.
QNVideoFrame* frameOf(Arrival arrival) {
  QNFrameInfo info;
  info.seqNumber = arrival.seq;
  info.flags = arrival.iFrame ? 1 : 0;
  return createVideoFrame("CAM", nullptr, 0, info, 0);
}

struct Sequenced {
  std::vector<uint16_t> delivered;
  std::vector<uint16_t> waiting;
};

// Runs the arrivals through one sequence; unsynchronised sequences wait for their first I-frame, as after a
// video start.
Sequenced sequence(uint16_t last, std::initializer_list<Arrival> arrivals, bool synchronised = true) {
  // Frames that arrived early stay in this queue between calls, and last moves on with the
  // deliveries, so one call's result depends on the arrivals before it.
  std::deque<QNVideoFrame*> queue;
  Sequenced result;
  for (Arrival arrival : arrivals)
    sequenceVideoFrame(
        queue, last, frameOf(arrival),
        [&](QNVideoFrame* frame) {
          result.delivered.push_back(frame->seqNumber);
          // The first delivery ends the wait for an I-frame: the flag is passed again with the
          // next arrival, which then counts as synchronised.
          synchronised = true;
          delete frame;
        },
        "CAM", synchronised);
  // What is still queued at the end was neither delivered nor dropped, so it is freed here after
  // its number is noted.
  for (QNVideoFrame* frame : queue) {
    result.waiting.push_back(frame->seqNumber);
    delete frame;
  }
  return result;
}

// Numbers are 16 bits and compared across the wrap. With last 65533, frame 65534 goes out at once,
// 0 waits, 65535 releases itself and 0, and 1 follows. Sixteen frames may wait behind a gap: 2 to
// 17 stay queued, the arrival of 18 gives up on 1 and sends 2 to 18, and a late 1 is then too old.
TEST(VideoOrder, FramesGoOutInSequence) {
  struct Case {
    const char* name;
    uint16_t last;
    std::initializer_list<Arrival> arrivals;
    std::vector<uint16_t> delivered;
    std::vector<uint16_t> waiting;
  } cases[] = {
      {"late frame fills the gap", 4, {{5, true}, {7, false}, {6, false}, {8, false}}, {5, 6, 7, 8}, {}},
      {"reversed arrivals", 4, {{5, true}, {8, false}, {7, false}, {6, false}}, {5, 6, 7, 8}, {}},
      {"across the wrap", 65533, {{65534, false}, {0, false}, {65535, false}, {1, false}}, {65534, 65535, 0, 1}, {}},
      {"old and repeated frames are dropped", 10, {{9, false}, {10, false}, {11, false}, {11, false}}, {11}, {}},
      {"a waiting frame is kept once", 1, {{3, false}, {3, false}, {2, false}}, {2, 3}, {}},
      {"an I-frame resynchronises and drops what it passed", 1, {{5, false}, {6, false}, {10, true}, {11, false}},
       {10, 11}, {}},
      {"an I-frame behind the last starts over", 5000, {{0, true}, {1, false}}, {0, 1}, {}},
      {"a gap waits while the window has room", 0,
       {{2, false}, {3, false}, {4, false}, {5, false}, {6, false}, {7, false}, {8, false}, {9, false}, {10, false},
        {11, false}, {12, false}, {13, false}, {14, false}, {15, false}, {16, false}, {17, false}},
       {},
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
      {"a gap that fills the window is given up", 0,
       {{2, false}, {3, false}, {4, false}, {5, false}, {6, false}, {7, false}, {8, false}, {9, false}, {10, false},
        {11, false}, {12, false}, {13, false}, {14, false}, {15, false}, {16, false}, {17, false}, {18, false},
        {1, false}},
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       {}},
  };
  for (const auto& c : cases) {
    Sequenced result = sequence(c.last, c.arrivals);
    EXPECT_EQ(c.delivered, result.delivered) << c.name;
    EXPECT_EQ(c.waiting, result.waiting) << c.name;
  }
}

TEST(VideoOrder, AfterAStartNothingGoesOutBeforeTheFirstIFrame) {
  // Small P-frames overtake the large I-frame on another channel; the one numbered last + 1 waits as well.
  Sequenced result =
      sequence(0, {{1, false}, {0, false}, {65535, false}, {2, false}, {65534, true}, {3, false}}, false);
  // Frames 1, 0, 65535 and 2 wait although 1 follows last. The I-frame 65534 goes out first, the
  // queue follows in sequence, and 3 is then next in line.
  EXPECT_EQ(result.delivered, (std::vector<uint16_t>{65534, 65535, 0, 1, 2, 3}));
  EXPECT_TRUE(result.waiting.empty());

  // Frames older than the I-frame are dropped when it arrives.
  result = sequence(0, {{7, false}, {9, false}, {8, true}}, false);
  // Frame 7 lies before the I-frame 8 and is lost, while 9 lies after it and follows.
  EXPECT_EQ(result.delivered, (std::vector<uint16_t>{8, 9}));

  // Without an I-frame the oldest arrivals give way to the window.
  result = sequence(0, {{1, false}, {2, false}, {3, false}, {4, false}, {5, false}, {6, false}, {7, false},
                        {8, false}, {9, false}, {10, false}, {11, false}, {12, false}, {13, false}, {14, false},
                        {15, false}, {16, false}, {17, false}, {18, false}},
                    false);
  EXPECT_TRUE(result.delivered.empty());
  EXPECT_EQ(result.waiting.size(), 16u);
  // Eighteen arrivals meet room for sixteen, so 1 and 2 are gone and 3 is the oldest left.
  EXPECT_EQ(result.waiting.front(), 3);
}

TEST(VideoOrder, FrameRecordCopiesTheFrameInfo) {
  QNFrameInfo info;
  info.codec_id = 0x4E;
  info.flags = 1;
  info.byte3 = 0;
  info.byte4 = 0xB5;  // bit 7, bit 5, bit 4, low nibble 5
  info.seqNumber = 77;
  info.word8 = 0x0102;
  info.word10 = 0x0304;
  info.timestamp = 123;
  info.byte16 = 2;
  info.byte17 = 9;
  info.timestamp_ms = 456;
  const uint8_t media[] = {1, 2, 3};
  QNVideoFrame* frame = createVideoFrame("CAMERA-WITH-A-VERY-LONG-ID-THAT-IS-CUT", media, 3, info, 6);
  // The record keeps 31 characters of the longer ID and a terminating zero.
  EXPECT_STREQ("CAMERA-WITH-A-VERY-LONG-ID-THAT", frame->cameraID);
  ASSERT_EQ(frame->dataSize, 3u);
  EXPECT_EQ(frame->data[2], 3);
  EXPECT_EQ(frame->seqNumber, 77);
  EXPECT_EQ(frame->infoByte4Bit7, 1u);
  EXPECT_EQ(frame->infoByte4Low, 5u);
  EXPECT_EQ(frame->infoByte4Bit5, 1u);
  EXPECT_EQ(frame->infoByte4Bit4, 1u);
  EXPECT_EQ(frame->infoWord8, 0x0102u);
  EXPECT_EQ(frame->infoWord10, 0x0304u);
  EXPECT_EQ(frame->infoByte17, 9u);
  EXPECT_EQ(frame->sessionCount, 6);
  // Two of the fields are yes-or-no values: byte3 being 0 gives 1 here, and byte16 being 2 also
  // gives 1, not 2.
  EXPECT_EQ(frame->infoByte3Zero, 1);
  EXPECT_EQ(frame->isIFrame, 1);
  EXPECT_EQ(frame->infoByte16Set, 1);
  EXPECT_EQ(frame->codec_id, 0x4E);
  delete frame;
}

// ---- Relay stream policy ----

time_t g_now = 0;
time_t testClock() { return g_now; }

// A moment whose local time of day is hh:mm:ss.
time_t localMoment(int hour, int minute, int second) {
  // The time zone of the machine does not matter: mktime reads the fields as local time, and -1
  // lets it find out whether summer time applies. Years count from 1900 and months from 0.
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 10;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return mktime(&local);
}

// Repeats the policy's draw: the generator is seeded with the second, then one number from 0 to 99
// is taken. The tests compare against it, so seed and modulo must match the library's.
int drawAt(time_t now) {
  std::srand(static_cast<unsigned>(now));
  return std::rand() % 100;
}

class RelayPolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    setRelayPolicyClock(&testClock);
    impl = std::make_unique<QuillonImpl>(&createFakeEngine);
    impl->setListener(&listener);
    impl->registerCamera("RELAY", 0, "", "", false, nullptr, nullptr);
    camera = impl->cameras().findCamera("RELAY");
    camera->connectMode = 1;
  }
  void TearDown() override { setRelayPolicyClock(nullptr); }

  // Members are destroyed in reverse order, so the listener outlives impl, which holds a pointer
  // to it.
  RecordingListener listener;
  std::unique_ptr<QuillonImpl> impl;
  std::shared_ptr<QNCamera> camera;
};

TEST_F(RelayPolicy, AllZeroPolicyChangesNothing) {
  g_now = localMoment(12, 0, 0);
  for (int requested : {0, 1, 2, 3, 4}) EXPECT_EQ(requested, impl->getStreamType(camera.get(), requested));
  EXPECT_TRUE(listener.of("downgrade", "RELAY").empty());
}

TEST_F(RelayPolicy, FullShareMovesRelayedRequestsToStreamTwoAndTellsTheHostForStreamOne) {
  RelayStreamPolicy policy{};
  // Draws run from 0 to 99, so a share of 100 moves each of them.
  policy.defaultPercent = 100;
  impl->setRelayStreamPolicy(&policy);
  g_now = localMoment(8, 30, 0);
  EXPECT_EQ(impl->getStreamType(camera.get(), 0), 2);
  EXPECT_EQ(impl->getStreamType(camera.get(), 4), 2);
  EXPECT_EQ(impl->getStreamType(camera.get(), 3), 3);
  EXPECT_TRUE(listener.of("downgrade", "RELAY").empty());
  EXPECT_EQ(impl->getStreamType(camera.get(), 1), 2);
  auto heard = listener.of("downgrade", "RELAY");
  ASSERT_EQ(heard.size(), 1u);
  // The event carries the number drawn, not a stream.
  EXPECT_EQ(drawAt(g_now), heard[0].value);

  for (int mode : {0, 2}) {  // direct cameras are never changed
    camera->connectMode = mode;
    EXPECT_EQ(impl->getStreamType(camera.get(), 1), 1);
  }
  camera->connectMode = 3;
  camera->p2pType = 1;
  EXPECT_EQ(impl->getStreamType(camera.get(), 1), 1);
}

TEST_F(RelayPolicy, WindowsUseTheirShareAndTakeStreamZeroWithoutADraw) {
  RelayStreamPolicy policy{};
  policy.defaultPercent = 0;
  policy.windowPercent = 100;
  // Window bounds are seconds of the local day, here 32400 to 36000 with both ends inside.
  // 10:00:01 is 36001, so the default share of 0 applies and the stream stays.
  policy.windows[0] = {9 * 3600, 10 * 3600};
  impl->setRelayStreamPolicy(&policy);

  g_now = localMoment(9, 0, 0);  // the start is inside
  EXPECT_EQ(impl->getStreamType(camera.get(), 1), 2);
  g_now = localMoment(10, 0, 0);  // and so is the end
  EXPECT_EQ(impl->getStreamType(camera.get(), 4), 2);
  g_now = localMoment(10, 0, 1);
  EXPECT_EQ(impl->getStreamType(camera.get(), 1), 1);

  policy.windowPercent = 0;  // stream 0 inside a window becomes 2 whatever the share
  impl->setRelayStreamPolicy(&policy);
  g_now = localMoment(9, 30, 0);
  // The request for stream 1 at 9:00 was already reported, so events are compared with this count
  // instead of with none.
  size_t before = listener.of("downgrade", "RELAY").size();
  EXPECT_EQ(impl->getStreamType(camera.get(), 0), 2);
  EXPECT_EQ(impl->getStreamType(camera.get(), 1), 1);
  EXPECT_EQ(before, listener.of("downgrade", "RELAY").size());

  policy.windows[1] = policy.windows[0];  // a {0, 0} window first ends the list
  policy.windows[0] = {0, 0};
  impl->setRelayStreamPolicy(&policy);
  EXPECT_EQ(impl->getStreamType(camera.get(), 0), 0);
}

TEST_F(RelayPolicy, CallsWithinOneSecondDrawAlike) {
  g_now = localMoment(15, 0, 0);
  int drawn = drawAt(g_now);
  RelayStreamPolicy policy{};
  // If the draw is 42, a share of 43 moves the stream and a share of 42 keeps it. The second call
  // in the same second must come out alike, because it seeds with the same time.
  policy.defaultPercent = drawn + 1;  // the draw is below the share: moved
  impl->setRelayStreamPolicy(&policy);
  EXPECT_EQ(impl->getStreamType(camera.get(), 4), 2);
  EXPECT_EQ(impl->getStreamType(camera.get(), 4), 2);
  policy.defaultPercent = drawn;  // the draw equals the share: kept
  impl->setRelayStreamPolicy(&policy);
  EXPECT_EQ(impl->getStreamType(camera.get(), 4), 4);
  EXPECT_EQ(impl->getStreamType(camera.get(), 4), 4);
}

}  // namespace
}  // namespace quillon::test
