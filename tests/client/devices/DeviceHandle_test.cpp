// Stream fan-out of a device session: one SDK stream for any number of subscribers, the kept header for late
// joiners, subscribers waiting for a header, pinned streams, the non-blocking and blocking removals, the
// sub-stream slot, and the recording folder. The SDK's stream calls are recorded; packets are delivered through
// the session's data callback as the SDK's stream thread would.
#include "client/devices/DeviceHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/ProjectRecords.h"

namespace {

// Puts fakes in the session's SDK call table and drives the session from both ends: a test
// subscribes players through AddCallBack or starts a recording, then plays the SDK's part by
// handing packets to RealDataCallBack. The fakes log to g_calls, so a test can check which stream
// calls the session made, and players keep what they were given. Packets sent from the test's own
// thread have arrived when Send returns. The last two tests move delivery to a second thread to
// overlap it with joining and removal.
struct Call {
  std::string name;
  LONGLONG handle;
  LONG stream;
  bool operator==(const Call&) const = default;
};

std::vector<Call> g_calls;
// Starts above 0 because 0 means a refused stream, and is not reset between tests, so a handle is
// not reused by a later stream.
LONGLONG g_nextPlay = 100;
bool g_refuse = false;
std::string g_recordFolder;

// Logs the attempt before deciding the result, so a refused open still counts as a RealPlayEx
// call. The callback argument is ignored because Send calls the session's callback directly.
LONGLONG FakeRealPlay(LONGLONG login, const char*, const char*, const char*, fRealDataCallBack,
                      const _IPC_CLIENT_RECORD* client, LONG) {
  g_calls.push_back({"RealPlayEx", login, client->Stream});
  return g_refuse ? 0 : g_nextPlay++;
}
LONG FakeStop(LONGLONG play) {
  g_calls.push_back({"StopRealPlay", play, 0});
  return 0;
}
LONG FakeStopNoWait(LONGLONG play) {
  g_calls.push_back({"StopRealPlayWithoutWait", play, 0});
  return 0;
}
LONG FakeRecord(LONGLONG play, const char* folder, LONG, LONG, LONG, LONG stream, LONG) {
  g_calls.push_back({"StartRecordEx", play, stream});
  g_recordFolder = folder;
  return 0;
}
LONG FakeStopRecord(LONGLONG play) {
  g_calls.push_back({"StopRecord", play, 0});
  return 0;
}
// Leaves no entry in g_calls, so logouts cannot disturb tests that compare the whole log.
LONG FakeLogout(LONGLONG) { return 0; }

struct Packet {
  LONG type;
  std::string data;
};

// A player: records what reaches it and checks that it sees its own user value.
struct Player {
  // Send puts the session in frame->User, yet the cast here needs the player: the session has to
  // swap in the subscriber's own value before calling. The data is copied by length, which keeps
  // zero bytes of a padded header.
  static LONG OnData(LONGLONG, LONG type, char* buffer, LONG size, _IPC_FRAME_RECORD* frame) {
    Player* self = static_cast<Player*>(frame->User);
    self->packets.push_back({type, std::string(buffer, static_cast<size_t>(size))});
    return 0;
  }
  std::vector<Packet> packets;
};

class DeviceHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is shared by the whole process, so it is copied before the first fake goes in and
    // TearDown puts it back.
    m_saved = GetDeviceStreamSdk();
    DeviceStreamSdk& sdk = GetDeviceStreamSdk();
    sdk.RealPlayEx = &FakeRealPlay;
    sdk.StopRealPlay = &FakeStop;
    sdk.StopRealPlayWithoutWait = &FakeStopNoWait;
    sdk.StartRecordEx = &FakeRecord;
    sdk.StopRecord = &FakeStopRecord;
    sdk.Logout = &FakeLogout;
    sdk.LogoutWithoutWait = &FakeLogout;
    g_calls.clear();
    g_refuse = false;
    m_device.id = 3;
    m_device.idText = L"3";
    m_device.ip = L"10.1.1.1";
    m_device.name = L"gate";
    // Stands in for a login; the sub-stream test expects this 55 as the first argument of the
    // stream open.
    m_session.loginHandle = 55;
  }
  void TearDown() override { GetDeviceStreamSdk() = m_saved; }

  // Delivers one packet as the stream thread would. User must be the session, since the callback
  // is static and has no other way to find it.
  void Send(LONGLONG play, LONG type, const std::string& data, LONG keyFrame = 0) {
    _IPC_FRAME_RECORD frame{};
    frame.KeyFrame = keyFrame;
    frame.User = &m_session;
    _DEVICE_HANDLE::RealDataCallBack(play, type, const_cast<char*>(data.data()), static_cast<LONG>(data.size()),
                                     &frame);
  }
  int Count(const std::string& name) {
    int n = 0;
    for (const Call& c : g_calls) n += c.name == name;
    return n;
  }

  DeviceStreamSdk m_saved;
  _DEVICE_INFO m_device;
  _DEVICE_HANDLE m_session;
};

TEST_F(DeviceHandleTest, TwoPlayersShareOneStreamAndTheLateOneGetsTheKeptHeaderFirst) {
  Player first, second;
  const LONGLONG play = m_session.AddCallBack(&m_device, &Player::OnData, 0, &first);
  ASSERT_NE(play, 0);
  const std::string header(1360, 'H');
  Send(play, IPC_STREAM_DATA_HEADER, header);
  Send(play, IPC_STREAM_DATA_VIDEO, "f1", 1);
  EXPECT_EQ(m_session.AddCallBack(&m_device, &Player::OnData, 0, &second), play);
  Send(play, IPC_STREAM_DATA_VIDEO, "f2", 0);  // not a starting frame: withheld from the waiting player
  // A starting frame lets the waiting player in: it receives the kept header, then f3. After that,
  // a1 passes without a key frame mark.
  Send(play, IPC_STREAM_DATA_VIDEO, "f3", 1);
  Send(play, IPC_STREAM_DATA_AUDIO, "a1");

  EXPECT_EQ(Count("RealPlayEx"), 1);
  ASSERT_EQ(first.packets.size(), 5u);
  EXPECT_EQ(first.packets[0].data, header);
  EXPECT_EQ(first.packets[2].data, "f2");
  ASSERT_EQ(second.packets.size(), 3u);
  EXPECT_EQ(second.packets[0].type, IPC_STREAM_DATA_HEADER);
  EXPECT_EQ(second.packets[0].data, header);
  EXPECT_EQ(second.packets[1].data, "f3");
  EXPECT_EQ(second.packets[2].data, "a1");
  // Just f2 for the second player counts as dropped. The first player got all five packets, and f1
  // was sent before the second one joined.
  EXPECT_EQ(m_session.droppedPackets.load(), 1);
}

// No header has arrived and no packet is a starting frame, so the player gets nothing and the
// counter rises by one per packet, to 3.
TEST_F(DeviceHandleTest, WaitingSubscriberDropsEveryPacketUntilItCanStart) {
  Player player;
  const LONGLONG play = m_session.AddCallBack(&m_device, &Player::OnData, 0, &player);
  for (int i = 0; i < 3; ++i) Send(play, IPC_STREAM_DATA_VIDEO, "f", 0);
  EXPECT_TRUE(player.packets.empty());
  EXPECT_EQ(m_session.droppedPackets.load(), 3);
}

TEST_F(DeviceHandleTest, ShortHeaderIsKeptWithTheRestZeroed) {
  Player first, second;
  const LONGLONG play = m_session.AddCallBack(&m_device, &Player::OnData, 0, &first);
  // Fills the kept header with 'x' first, so bytes left over from it would show behind the shorter
  // one.
  Send(play, IPC_STREAM_DATA_HEADER, std::string(1360, 'x'));
  Send(play, IPC_STREAM_DATA_HEADER, "short");
  m_session.AddCallBack(&m_device, &Player::OnData, 0, &second);
  Send(play, IPC_STREAM_DATA_VIDEO, "k", 1);
  ASSERT_EQ(second.packets.size(), 2u);
  // 5 bytes of text and 1355 zeros make up the full 1360 bytes.
  EXPECT_EQ(second.packets[0].data, "short" + std::string(1355, '\0'));
}

TEST_F(DeviceHandleTest, RemovalStopsOnlyWhenTheLastSubscriberOfAnUnpinnedStreamLeaves) {
  Player a, b;
  const LONGLONG play = m_session.AddCallBack(&m_device, &Player::OnData, 0, &a);
  m_session.AddCallBack(&m_device, &Player::OnData, 0, &b);
  m_session.RemoveCallBack(play, &a);
  EXPECT_EQ(Count("StopRealPlay"), 0);
  // The last subscriber leaves without blocking: the stop is requested, but the slot keeps its
  // handle until a blocking stop clears it.
  m_session.RemoveCallBackNoWait(play, &b);
  EXPECT_EQ(Count("StopRealPlayWithoutWait"), 1);
  EXPECT_EQ(m_session.streams[0].playHandle.load(), play);  // still stopping

  // A new player while the stream stops does not reopen it; the blocking removal then stops it.
  EXPECT_EQ(m_session.AddCallBack(&m_device, &Player::OnData, 0, &a), play);
  EXPECT_EQ(Count("RealPlayEx"), 1);
  m_session.RemoveCallBack(play, &a);
  EXPECT_EQ(Count("StopRealPlay"), 1);
  EXPECT_EQ(m_session.streams[0].playHandle.load(), 0);

  // Null and unknown handles remove nothing.
  EXPECT_EQ(m_session.RemoveCallBack(0, &a), 0);
  // The slot is idle and holds 0 by now, so a null handle must not be taken for a match with it.
  EXPECT_EQ(m_session.RemoveCallBack(9999, &a), 0);
}

TEST_F(DeviceHandleTest, PinnedStreamOutlivesItsLastViewer) {
  Player viewer;
  // Recording opens the stream itself and pins it, with no subscriber present; the viewer below
  // joins that same stream.
  ASSERT_EQ(m_session.StartRecord(&m_device, 1, 30, L"/tmp/rec"), 0);
  const LONGLONG play = m_session.streams[1].playHandle.load();
  EXPECT_EQ(m_session.AddCallBack(&m_device, &Player::OnData, 1, &viewer), play);
  m_session.RemoveCallBack(play, &viewer);
  EXPECT_EQ(m_session.streams[1].playHandle.load(), play);
  EXPECT_EQ(Count("StopRealPlay"), 0);
  EXPECT_EQ(m_session.recordFileLength.load(), 30);
  EXPECT_EQ(g_recordFolder, "/tmp/rec\\Record\\10.1.1.1\\");
}

TEST_F(DeviceHandleTest, RecordStopEndsOnlyTheRecordingWhileViewersRemainElseTheStream) {
  // Nothing runs on the sub-stream yet, so there is no recording to stop and the call reports an
  // error code.
  EXPECT_EQ(m_session.StopRecord(1), -10002);
  Player viewer;
  ASSERT_EQ(m_session.StartRecord(&m_device, 1, 30, L"/tmp/rec"), 0);
  const LONGLONG play = m_session.streams[1].playHandle.load();
  m_session.AddCallBack(&m_device, &Player::OnData, 1, &viewer);
  // Cleared so that the comparison below proves StopRecord was the sole SDK call.
  g_calls.clear();
  EXPECT_EQ(m_session.StopRecord(1), 0);
  EXPECT_EQ(g_calls, (std::vector<Call>{{"StopRecord", play, 0}}));
  EXPECT_EQ(m_session.streams[1].playHandle.load(), play);
  EXPECT_EQ(m_session.streams[1].pinned.load(), 0);

  // The stream is no longer pinned, so it closes with its last viewer and the next StartRecord has
  // to open another.
  m_session.RemoveCallBack(play, &viewer);
  ASSERT_EQ(m_session.StartRecord(&m_device, 1, 30, L"/tmp/rec"), 0);
  const LONGLONG again = m_session.streams[1].playHandle.load();
  g_calls.clear();
  EXPECT_EQ(m_session.StopRecord(1), 0);
  // With no viewer left, stopping the stream ends the recording too, and no separate StopRecord
  // call is made.
  EXPECT_EQ(g_calls, (std::vector<Call>{{"StopRealPlay", again, 0}}));
  EXPECT_EQ(m_session.streams[1].playHandle.load(), 0);
}

TEST_F(DeviceHandleTest, StreamNumbersOtherThanZeroUseTheSubStreamSlot) {
  Player player;
  const LONGLONG play = m_session.AddCallBack(&m_device, &Player::OnData, 5, &player);
  EXPECT_EQ(m_session.streams[1].playHandle.load(), play);
  EXPECT_EQ(m_session.streams[0].playHandle.load(), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  // The slot index is reduced to 1, but the SDK still receives the requested number 5.
  EXPECT_EQ(g_calls[0].stream, 5);
  EXPECT_EQ(g_calls[0].handle, 55);
}

TEST_F(DeviceHandleTest, RefusedStreamKeepsTheSubscriberAndTriesAgainNextTime) {
  Player player;
  g_refuse = true;
  EXPECT_EQ(m_session.AddCallBack(&m_device, &Player::OnData, 0, &player), 0);
  EXPECT_EQ(m_session.SubscriberCount(0), 1u);
  g_refuse = false;
  // Adding the same player again retries the open without subscribing it twice: two open attempts,
  // still one subscriber.
  EXPECT_NE(m_session.AddCallBack(&m_device, &Player::OnData, 0, &player), 0);
  EXPECT_EQ(Count("RealPlayEx"), 2);
  EXPECT_EQ(m_session.SubscriberCount(0), 1u);
  g_refuse = true;
  m_device.ip = L"p2p:ABCD";
  // A second session is needed because m_session already has an open stream in slot 0, and
  // recording there would not have to open one.
  _DEVICE_HANDLE other;
  EXPECT_EQ(other.StartRecord(&m_device, 0, 10, L""), -2);
  EXPECT_EQ(other.StartRecord(nullptr, 0, 10, L""), -1);
}

TEST_F(DeviceHandleTest, RecordingFolderFallsBackToTheNameForP2PAddresses) {
  m_device.ip = L"p2p:ABCD";
  EXPECT_TRUE(IsP2PAddress(m_device));
  m_session.StartRecord(&m_device, 0, 10, L"");
  // An empty base directory becomes ".", and the device name replaces the address as the folder.
  EXPECT_EQ(g_recordFolder, ".\\Record\\gate\\");
}

}  // namespace

namespace {

// Spins until the condition holds or the time is up; whether it held.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so one that already holds succeeds even with no time
  // left.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// A player that only counts its packets.
struct Counter {
  static LONG OnData(LONGLONG, LONG, char*, LONG, _IPC_FRAME_RECORD* frame) {
    ++static_cast<Counter*>(frame->User)->packets;
    return 0;
  }
  // A plain int written on the stream's thread. Reading it after a removal is sound just because
  // the removal waits for a running callback to finish.
  int packets = 0;
};

// A player whose first video packet holds the stream's thread until its removal has replaced the published list,
// then watches whether the removal returns while it is still inside the callback.
struct HeldPlayer {
  static LONG OnData(LONGLONG, LONG type, char*, LONG, _IPC_FRAME_RECORD* frame) {
    HeldPlayer* self = static_cast<HeldPlayer*>(frame->User);
    ++self->calls;
    // The type is tested first, so a header passes without using up the hold. The exchange lets
    // one video packet block; later ones return at once.
    if (type != IPC_STREAM_DATA_VIDEO || self->held.exchange(true)) return 0;
    _DEVICE_HANDLE::Stream& stream = self->session->streams[0];
    // The list this delivery is walking. A removal publishes a new list, so published differing
    // from it shows that the removal is under way.
    const auto* reading = stream.reading.load();
    self->entered = true;
    self->listReplaced = WaitFor([&] { return stream.published.load() != reading; }, std::chrono::seconds(10));
    // Expected to run out: removed must stay false for these 100 ms because the remover has to
    // wait for this callback.
    self->returnedInside = WaitFor([&] { return self->removed.load(); }, std::chrono::milliseconds(100));
    return 0;
  }
  _DEVICE_HANDLE* session = nullptr;
  std::atomic<int> calls{0};
  std::atomic<bool> held{false}, entered{false}, removed{false};
  bool listReplaced = false, returnedInside = false;
};

}  // namespace

TEST_F(DeviceHandleTest, RemovalReturnsOnlyWhenNoCallbackOfThatSubscriberRunsOrWillRun) {
  for (const bool wait : {true, false}) {
    SCOPED_TRACE(wait ? "blocking removal" : "non-blocking removal");
    HeldPlayer held;
    held.session = &m_session;
    Player other;  // keeps the stream open after the removal
    const LONGLONG play = m_session.AddCallBack(&m_device, &HeldPlayer::OnData, 0, &held);
    ASSERT_EQ(m_session.AddCallBack(&m_device, &Player::OnData, 0, &other), play);
    std::thread data([&] {
      Send(play, IPC_STREAM_DATA_HEADER, "h");
      Send(play, IPC_STREAM_DATA_VIDEO, "v1");
    });
    // The removal starts once the callback is known to be running, so the two overlap on every
    // run.
    ASSERT_TRUE(WaitFor([&] { return held.entered.load(); }, std::chrono::seconds(10)));
    std::thread remover([&] {
      if (wait)
        m_session.RemoveCallBack(play, &held);
      else
        m_session.RemoveCallBackNoWait(play, &held);
      held.removed = true;
    });
    data.join();
    remover.join();
    EXPECT_TRUE(held.listReplaced);
    EXPECT_FALSE(held.returnedInside) << "the removal returned while the subscriber's callback still ran";
    Send(play, IPC_STREAM_DATA_VIDEO, "v2");
    // The two calls are the header and v1; v2 would have made a third.
    EXPECT_EQ(held.calls.load(), 2) << "a packet reached a removed subscriber";
    // h, v1 and v2. Having joined before the header arrived, this player needs no key frame to
    // start.
    ASSERT_EQ(other.packets.size(), 3u);
    EXPECT_EQ(other.packets[2].data, "v2");
    // Closes the stream, so the second pass opens its own, and unsubscribes the player before it
    // goes out of scope.
    m_session.RemoveCallBack(play, &other);
  }
}

TEST_F(DeviceHandleTest, SubscribersComeAndGoWhileTheStreamRuns) {
  // Each joiner is freed as soon as its removal returns: a packet delivered to it afterwards is a use after free
  // that the address and thread sanitizer runs report.
  Counter anchor;
  const LONGLONG play = m_session.AddCallBack(&m_device, &Counter::OnData, 0, &anchor);
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread data([&] {
    Send(play, IPC_STREAM_DATA_HEADER, "h");
    while (!stop.load()) {
      // Marked as a key frame each time, so a joiner can start with whichever packet comes next.
      Send(play, IPC_STREAM_DATA_VIDEO, "v", 1);
      ++sent;
    }
  });
  int delivered = 0;
  for (int round = 0; round < 200; ++round) {
    auto joiner = std::make_unique<Counter>();
    m_session.AddCallBack(&m_device, &Counter::OnData, 0, joiner.get());
    const int start = sent.load();
    // Waits for two more sends. With start at 10, the send that makes it 11 may have begun before
    // the join, but the one that makes it 12 began after it and so covers the joiner.
    WaitFor([&] { return sent.load() > start + 1; }, std::chrono::seconds(10));
    m_session.RemoveCallBackNoWait(play, joiner.get());
    delivered += joiner->packets;
  }
  stop = true;
  data.join();
  EXPECT_GT(delivered, 0);
  // The anchor alone remains; it kept the stream open through all 200 rounds.
  EXPECT_EQ(m_session.SubscriberCount(0), 1u);
}
