// Real play against camsim: the stream header, then H.264 key and delta frames with their frame records; the stop
// calls and their promise that no callback runs after the blocking one; reconnection; the camera's stream faults.
#include <atomic>
#include <cstring>
#include <thread>

#include "SdkFixture.h"
#include "platform/camsdk/StreamRecords.h"
#include "tools/camsim/Media.h"

namespace camsdk::test {
namespace {

// What one real play delivered.
struct Packet {
  LONG type;
  LONG size;
  LONG key;
  LONGLONG stamp;
  std::string data;
};

// Collects what the callback receives while the test thread looks on: OnData appends under mutex_,
// and the readers work on copies. The real play holds only a raw pointer to it, so a blocking stop
// or a cleanup must come before a Stream goes out of scope.
class Stream {
 public:
  // The flag is raised before the lock is taken and lowered after its release, so inside() also
  // covers the time the callback waits for the mutex.
  static LONG OnData(LONGLONG play, LONG type, char* data, LONG size, _IPC_FRAME_RECORD* frame) {
    auto* self = static_cast<Stream*>(frame->User);
    self->inside_.store(true);
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->play_ = play;
      self->packets_.push_back(Packet{type, size, frame->KeyFrame, frame->TimeStamp, std::string(data, size_t(size))});
      // Subscribers write their own user value into the record; the next packet must bring the real play's again.
      frame->User = nullptr;
    }
    self->inside_.store(false);
    return 0;
  }

  std::vector<Packet> packets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
  }
  // Takes its copy through packets(), so it must not be called with mutex_ held: one thread cannot
  // lock a std::mutex twice.
  size_t Count(LONG type) {
    size_t n = 0;
    for (const Packet& p : packets()) n += p.type == type;
    return n;
  }
  bool inside() const { return inside_.load(); }
  // Drops the headers as well, so later counts speak only of what arrived since.
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    packets_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<Packet> packets_;
  LONGLONG play_ = 0;
  std::atomic<bool> inside_{false};
};

using RealPlayTest = SdkTest;

_IPC_CLIENT_RECORD Client(LONG stream, Stream* s) { return _IPC_CLIENT_RECORD{554, 1, stream, 0, s}; }

// Views the packet's bytes in place: the reference lives no longer than the packet, which must
// hold a full header.
const _STREAM_HEADER& AsHeader(const Packet& p) { return *reinterpret_cast<const _STREAM_HEADER*>(p.data.data()); }

TEST_F(RealPlayTest, MainAndSubStreamsBringTheirHeaderThenKeyAndDeltaFrames) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG login = LoginOk(camera);
  struct Case {
    LONG stream;
    LONG width, height, fps;
  } cases[] = {{0, 1280, 720, 25}, {5, 640, 360, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    Stream s;
    const _IPC_CLIENT_RECORD client = Client(c.stream, &s);
    const LONGLONG play = IP_NET_DVR_RealPlayEx(login, "127.0.0.1", "admin", "907135", &Stream::OnData, &client, 1);
    ASSERT_NE(play, 0);
    // A little over one loop: two key frames.
    ASSERT_TRUE(Eventually([&] { return s.Count(IPC_STREAM_DATA_VIDEO) > size_t(c.fps * 2 + 2); }, 8000));
    EXPECT_EQ(IP_NET_DVR_StopRealPlay(play), IPC_OK);
    const std::vector<Packet> packets = s.packets();
    ASSERT_EQ(packets.front().type, IPC_STREAM_DATA_HEADER);
    ASSERT_EQ(packets.front().size, IPC_STREAM_HEADER_SIZE);
    const _STREAM_HEADER& h = AsHeader(packets.front());
    EXPECT_EQ(std::memcmp(h.Magic, IPC_STREAM_MAGIC, 4), 0);
    EXPECT_EQ(h.StreamType, c.stream);
    EXPECT_NE(h.VideoPresent, 0);
    EXPECT_EQ(h.AudioPresent, 0);
    EXPECT_EQ(h.Video.Codec, IPC_CODEC_H264);
    EXPECT_EQ(h.Video.Width, c.width);
    EXPECT_EQ(h.Video.Height, c.height);
    EXPECT_EQ(h.Video.FrameRate, c.fps);
    ASSERT_GT(h.Video.ExtraSize, 8);
    // The explicit length 5 is needed on both sides, since a string built from the bare pointer
    // would end at the first zero. 0x67 after the start code marks an SPS: its low five bits are
    // 7.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.Video.Extra), 5), std::string("\0\0\0\1\x67", 5))
        << "SPS first";
    std::vector<size_t> keys;
    LONGLONG lastStamp = 0;
    for (size_t i = 1; i < packets.size(); ++i) {
      const Packet& p = packets[i];
      ASSERT_EQ(p.type, IPC_STREAM_DATA_VIDEO);
      EXPECT_GE(p.stamp, lastStamp);
      lastStamp = p.stamp;
      if (p.key) {
        keys.push_back(i);
        // Every key frame carries SPS and PPS in front of the picture.
        EXPECT_EQ(p.data.compare(0, 5, std::string("\0\0\0\1\x67", 5)), 0);
      }
    }
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys[0], 1u) << "the first frame after the header is a key frame";
    // With a loop of two seconds the second key frame lies 50 packets after the first at 25 fps
    // and 30 at 15 fps. The wait above asked for more than 52 or 32 video frames, enough to hold
    // both.
    EXPECT_EQ(keys[1] - keys[0], size_t(c.fps * camsim::kLoopMs / 1000)) << "a key frame every two seconds";
    // Without the header there are size - 1 frames and size - 2 gaps between them: 55 packets at
    // 25 fps make 53 gaps, 2120 ms. The slack of 2 ms absorbs rounding, since a gap at 15 fps is
    // 66.67 ms.
    EXPECT_NEAR(double(packets.back().stamp - packets[1].stamp), 1000.0 * double(packets.size() - 2) / c.fps, 2.0);
  }
  // One stream for each of the two plays; a higher count would reveal a reconnection during one of
  // them.
  EXPECT_EQ(camera->StreamsOpened(), 2);
}

TEST_F(RealPlayTest, AudioToneComesAsAacFramesAfterItsHeader) {
  camsim::CameraConfig config;
  config.audio = true;
  camsim::Camera* camera = AddCamera(config);
  const LONGLONG login = LoginOk(camera);
  Stream s;
  const _IPC_CLIENT_RECORD client = Client(1, &s);
  const LONGLONG play = IP_NET_DVR_RealPlay(login, nullptr, &Stream::OnData, &client, 1);
  ASSERT_NE(play, 0);
  ASSERT_TRUE(Eventually([&] { return s.Count(IPC_STREAM_DATA_AUDIO) >= 5; }, 5000));
  IP_NET_DVR_StopRealPlay(play);
  const std::vector<Packet> packets = s.packets();
  const _STREAM_HEADER& h = AsHeader(packets.front());
  EXPECT_NE(h.AudioPresent, 0);
  EXPECT_EQ(h.Audio.Codec, IPC_CODEC_AAC);
  EXPECT_EQ(h.Audio.SampleRate, 16000);
  EXPECT_EQ(h.Audio.Channels, 1);
  EXPECT_GT(h.Audio.ExtraSize, 0);
  for (const Packet& p : packets)
    if (p.type == IPC_STREAM_DATA_AUDIO) {
      // An ADTS header without checksum takes 7 bytes, so a packet must be longer than that to
      // carry any audio.
      ASSERT_GT(p.data.size(), 7u);
      EXPECT_EQ(uint8_t(p.data[0]), 0xFF) << "ADTS sync word";
      // The sync word is 12 set bits; the lower half of this byte holds other header fields and is
      // masked out.
      EXPECT_EQ(uint8_t(p.data[1]) & 0xF0, 0xF0);
    }
}

TEST_F(RealPlayTest, RefusedArgumentsAndUnknownHandles) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG login = LoginOk(camera);
  Stream s;
  const _IPC_CLIENT_RECORD client = Client(0, &s);
  // Bad arguments are seen at once and give handle 0. A wrong password is known only after the
  // camera has answered, so the play further down gets a real handle, which still has to be
  // stopped.
  EXPECT_EQ(IP_NET_DVR_RealPlayEx(login + 999, "127.0.0.1", "admin", "907135", &Stream::OnData, &client, 1), 0);
  EXPECT_EQ(IP_NET_DVR_RealPlayEx(login, "127.0.0.1", "admin", "907135", nullptr, &client, 1), 0);
  EXPECT_EQ(IP_NET_DVR_RealPlayEx(login, "127.0.0.1", "admin", "907135", &Stream::OnData, nullptr, 1), 0);
  EXPECT_EQ(IP_NET_DVR_StopRealPlay(12345), IPC_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(IP_NET_DVR_StopRealPlayWithoutWait(12345), IPC_ERR_INVALID_ARGUMENT);
  // A wrong account: the camera refuses the stream's login and the play delivers nothing.
  const LONGLONG play = IP_NET_DVR_RealPlayEx(login, "127.0.0.1", "admin", "wrong", &Stream::OnData, &client, 1);
  ASSERT_NE(play, 0);
  EXPECT_TRUE(LogCapture::WaitFor("refused user admin"));
  EXPECT_EQ(IP_NET_DVR_StopRealPlay(play), IPC_OK);
  EXPECT_TRUE(s.packets().empty());
}

TEST_F(RealPlayTest, NoCallbackRunsAfterTheBlockingStop) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG login = LoginOk(camera);
  for (int round = 0; round < 3; ++round) {
    Stream s;
    const _IPC_CLIENT_RECORD client = Client(1, &s);
    // An empty address and a null account will do: the play still reaches the login's camera.
    const LONGLONG play = IP_NET_DVR_RealPlayEx(login, "", nullptr, nullptr, &Stream::OnData, &client, 1);
    ASSERT_TRUE(Eventually([&] { return s.Count(IPC_STREAM_DATA_VIDEO) >= 3; }));
    // The handle stays valid after the asking stop; the blocking one ends the deliveries.
    EXPECT_EQ(IP_NET_DVR_StopRealPlayWithoutWait(play), IPC_OK);
    EXPECT_EQ(IP_NET_DVR_StopRealPlay(play), IPC_OK);
    // A callback still running here would write into s, which is destroyed at the end of the
    // round.
    EXPECT_FALSE(s.inside());
    const size_t seen = s.packets().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // a window for a wrong delivery to show
    EXPECT_EQ(s.packets().size(), seen);
    EXPECT_EQ(IP_NET_DVR_StopRealPlay(play), IPC_ERR_INVALID_ARGUMENT) << "the blocking stop frees the handle";
  }
  // The camera notices the closed connections in its own time, hence the wait instead of a direct
  // comparison.
  EXPECT_TRUE(Eventually([&] { return camera->OpenStreams(1) == 0; }));
}

TEST_F(RealPlayTest, ALostStreamConnectsAgainWithANewHeader) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG login = LoginOk(camera);
  Stream s;
  const _IPC_CLIENT_RECORD client = Client(1, &s);
  const LONGLONG play = IP_NET_DVR_RealPlayEx(login, "", nullptr, nullptr, &Stream::OnData, &client, 1);
  ASSERT_TRUE(Eventually([&] { return s.Count(IPC_STREAM_DATA_VIDEO) >= 3; }));
  camera->DropConnections();
  ASSERT_TRUE(Eventually([&] { return s.Count(IPC_STREAM_DATA_HEADER) >= 2; }, 8000));
  // The list holds at least two headers by now, so a video packet at its end must have come after
  // the new one.
  ASSERT_TRUE(Eventually([&] { return s.packets().back().type == IPC_STREAM_DATA_VIDEO; }));
  IP_NET_DVR_StopRealPlay(play);
}

TEST_F(RealPlayTest, LogoutEndsTheLoginsStreamsAndCleanupEndsEveryOne) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG login = LoginOk(camera);
  Stream a, b;
  const _IPC_CLIENT_RECORD ca = Client(0, &a), cb = Client(1, &b);
  const LONGLONG playA = IP_NET_DVR_RealPlayEx(login, "", nullptr, nullptr, &Stream::OnData, &ca, 1);
  const LONGLONG playB = IP_NET_DVR_RealPlayEx(login, "", nullptr, nullptr, &Stream::OnData, &cb, 1);
  // Both streams have to be open before the counts below, or those could pass merely because a
  // connection had not arrived yet.
  ASSERT_TRUE(Eventually([&] { return camera->OpenStreams(0) == 1 && camera->OpenStreams(1) == 1; }));
  // The camera counts its session, not the streams' connections, and sends events to the session alone.
  EXPECT_EQ(camera->LoggedInConnections(), 1);
  EXPECT_EQ(camera->LoginCount(), 1);
  EXPECT_EQ(camera->SendEvent(IPC_EVENT_PTZ_TEXT, "text"), 1);
  EXPECT_EQ(IP_NET_DVR_Logout(login), IPC_OK);
  EXPECT_TRUE(Eventually([&] { return camera->OpenStreams(0) + camera->OpenStreams(1) == 0; }));
  // Logout ends the stream but keeps the handle, which the blocking stop then frees. playB is left
  // unstopped so that Cleanup has a play to end.
  EXPECT_EQ(IP_NET_DVR_StopRealPlay(playA), IPC_OK);
  IP_NET_DVR_Cleanup();  // joins playB: nothing arrives afterwards
  const size_t seen = b.packets().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a window for a wrong delivery to show
  EXPECT_EQ(b.packets().size(), seen);
  EXPECT_EQ(IP_NET_DVR_StopRealPlay(playB), IPC_ERR_INVALID_ARGUMENT);
}

// Each fault switch of the camera's streams: what the program receives and what the layer logs.
TEST_F(RealPlayTest, StreamFaultsAreLoggedAndNeverReachTheProgramMalformed) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG login = LoginOk(camera);
  Stream s;
  const _IPC_CLIENT_RECORD client = Client(1, &s);
  const LONGLONG play = IP_NET_DVR_RealPlayEx(login, "", nullptr, nullptr, &Stream::OnData, &client, 1);
  ASSERT_TRUE(Eventually([&] { return s.Count(IPC_STREAM_DATA_VIDEO) >= 3; }));

  struct Case {
    const char* name;
    camsim::StreamFaults faults;
    const char* logged;  // a part of the layer's log line, or null
  } cases[] = {
      {"short header", {.oddHeaderSize = 800}, "stream header of 800 bytes"},
      {"long header", {.oddHeaderSize = 2000}, "stream header of 2000 bytes"},
      {"lengths beyond the data", {.lengthsBeyondData = true}, "media length other than the data received"},
      {"frames stop", {.framesStopped = true}, "no frame from camera"},
      {"corrupt frames", {.corruptFrames = true}, nullptr},
      {"slow sender", {.slowBytesPerSecond = 40000}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before the fault is set, so that a line found below belongs to this case and not to
    // the one before.
    LogCapture::Clear();
    s.Clear();
    camera->SetStreamFaults(c.faults);
    if (c.logged) {
      EXPECT_TRUE(LogCapture::WaitFor(c.logged));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the stream runs a while under the fault
    for (const Packet& p : s.packets()) {
      if (p.type == IPC_STREAM_DATA_HEADER) {
        EXPECT_EQ(p.size, IPC_STREAM_HEADER_SIZE);
      }
    }
    // Frames with wrong lengths are held back and stopped ones never come, while corrupt or slow
    // ones still count as video for the program.
    if (c.faults.lengthsBeyondData || c.faults.framesStopped) {
      EXPECT_EQ(s.Count(IPC_STREAM_DATA_VIDEO), 0u);
    } else {
      EXPECT_GT(s.Count(IPC_STREAM_DATA_VIDEO), 0u);
    }
    camera->SetStreamFaults({});
    // Frames arrive again and the connection was never given up.
    s.Clear();
    EXPECT_TRUE(Eventually([&] { return s.Count(IPC_STREAM_DATA_VIDEO) >= 2; }));
    // The pause in the frames must not be taken for a dead connection.
    EXPECT_FALSE(LogCapture::Contains("stopped answering"));
  }
  // All six faults ran over the one connection opened at the start.
  EXPECT_EQ(camera->StreamsOpened(), 1);
  IP_NET_DVR_StopRealPlay(play);
}

TEST_F(RealPlayTest, ManyPlaysOfManyCamerasRunSideBySide) {
  constexpr int kCameras = 4;
  std::vector<camsim::Camera*> cameras;
  std::vector<LONGLONG> logins;
  for (int i = 0; i < kCameras; ++i) {
    cameras.push_back(AddCamera());
    logins.push_back(LoginOk(cameras.back()));
  }
  std::vector<std::unique_ptr<Stream>> streams;
  // Sized in advance so that the addresses handed to the plays stay valid; each Stream sits behind
  // a unique_ptr because the vector of them does grow.
  std::vector<_IPC_CLIENT_RECORD> clients(kCameras * 2);
  std::vector<LONGLONG> plays;
  for (int i = 0; i < kCameras * 2; ++i) {
    streams.push_back(std::make_unique<Stream>());
    // Play i uses camera i / 2 and stream i % 2, so play 5 is stream 1 of camera 2. Plays 0 and 2
    // are the same stream of two different cameras, which the frame comparison below needs.
    clients[size_t(i)] = Client(i % 2, streams.back().get());
    plays.push_back(
        IP_NET_DVR_RealPlayEx(logins[size_t(i / 2)], "", nullptr, nullptr, &Stream::OnData, &clients[size_t(i)], 1));
  }
  for (auto& s : streams) EXPECT_TRUE(Eventually([&] { return s->Count(IPC_STREAM_DATA_VIDEO) >= 5; }, 8000));
  // Every camera's header is its own: the block colour differs, so the parameter sets may match but the frames not.
  EXPECT_NE(streams[0]->packets()[1].data, streams[2]->packets()[1].data);
  for (LONGLONG p : plays) EXPECT_EQ(IP_NET_DVR_StopRealPlay(p), IPC_OK);
}

}  // namespace
}  // namespace camsdk::test
