// Device sessions' streams against simulated cameras: one real play per camera and stream for any number of
// players, every packet to every player, the kept header for a late player right before its first key frame, a
// pinned stream that outlives its last viewer, the asking stop followed by a new player and the blocking stop,
// the sub-stream slot for stream numbers other than 0, and streams kept or ended by a rebuild.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "client/DataCache.h"
#include "client/devices/DeviceRegistry.h"
#include "client/shell/RanvikClientApp.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/support/ProgramEnv.h"

namespace {

using camsdk::test::SdkTest;

struct Packet {
  LONG type;
  LONG size;
  LONG key;
  LONGLONG time;
  bool operator==(const Packet&) const = default;
};

// A player: keeps what reaches it.
class Player {
 public:
  static LONG OnData(LONGLONG, LONG type, char*, LONG size, _IPC_FRAME_RECORD* frame) {
    Player* self = static_cast<Player*>(frame->User);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_packets.push_back({type, size, frame->KeyFrame, frame->TimeStamp});
    return 0;
  }
  std::vector<Packet> Packets() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_packets;
  }
  size_t Count() { return Packets().size(); }

 private:
  std::mutex m_mutex;
  std::vector<Packet> m_packets;
};

class DeviceStreamsTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    telvane::test::NewSiteCache();
    theApp.m_nAdminFlag = 1;
  }
  void TearDown() override {
    m_registry.reset();
    std::filesystem::remove_all(RecordFolder());
    delete g_pDataCache;
    g_pDataCache = nullptr;
    theApp.m_nAdminFlag = 0;
    SdkTest::TearDown();
  }
  // Where a test's recordings go: a folder of this process's own, removed once the streams have ended.
  static std::string RecordFolder() {
    return ::testing::TempDir() + "telvane_device_record_" + std::to_string(::getpid()) + "/";
  }
  camsim::Camera* AddDevice(int64_t id) {
    camsim::Camera* camera = AddCamera();
    CString name;
    name.Format(L"cam%lld", id);
    g_pDataCache->addDevice(telvane::test::SimCameraRecord(id, name, camera->port()));
    return camera;
  }
  // Logs every device in and waits until each is online (a stream opens only on a logged-in session).
  void LoginAll() {
    m_registry->RefreshDeviceTree(nullptr);
    m_registry->LoginAllDevice();
    for (int64_t id : {1, 2}) {
      const LONGLONG handle = m_registry->GetLoginHandle(id);
      if (handle != 0) {
        ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_LOGIN_OK));
      }
    }
  }
  LONGLONG Play(int64_t id, Player& player, int stream = 0) {
    return m_registry->AddRealPlayCallBack(id, &Player::OnData, stream, &player);
  }

  std::unique_ptr<CDeviceRegistry> m_registry = std::make_unique<CDeviceRegistry>();
};

TEST_F(DeviceStreamsTest, PlayersShareOneStreamAndALatePlayerStartsWithTheKeptHeader) {
  camsim::Camera* camera = AddDevice(1);
  LoginAll();
  Player first, second;
  const LONGLONG play = Play(1, first);
  ASSERT_NE(play, 0);
  ASSERT_TRUE(Eventually([&] { return first.Count() >= 30; }, 10000));
  EXPECT_EQ(Play(1, second), play);
  ASSERT_TRUE(Eventually([&] { return second.Count() >= 30; }, 10000));
  std::shared_ptr<_DEVICE_HANDLE> session = m_registry->GetSession(1);
  session->RemoveCallBack(play, &second);
  session->RemoveCallBack(play, &first);

  EXPECT_EQ(camera->StreamsOpened(), 1);
  const std::vector<Packet> a = first.Packets();
  const std::vector<Packet> b = second.Packets();
  ASSERT_EQ(a[0].type, IPC_STREAM_DATA_HEADER);
  EXPECT_EQ(a[0].size, IPC_STREAM_HEADER_SIZE);
  ASSERT_EQ(b[0].type, IPC_STREAM_DATA_HEADER);
  EXPECT_EQ(b[0].size, IPC_STREAM_HEADER_SIZE);
  ASSERT_EQ(b[1].type, IPC_STREAM_DATA_VIDEO);
  EXPECT_NE(b[1].key, 0);
  // From the late player's first frame on, both saw the same packets in the same order.
  auto start = std::find(a.begin(), a.end(), b[1]);
  ASSERT_NE(start, a.end());
  const std::vector<Packet> tail(start, start + static_cast<long>(std::min<size_t>(a.end() - start, b.size() - 1)));
  EXPECT_EQ(tail, std::vector<Packet>(b.begin() + 1, b.begin() + 1 + static_cast<long>(tail.size())));
  EXPECT_TRUE(Eventually([&] { return camera->OpenStreams(0) == 0; }));
}

TEST_F(DeviceStreamsTest, AskingStopThenANewPlayerKeepsTheStreamUntilTheBlockingStop) {
  camsim::Camera* camera = AddDevice(1);
  LoginAll();
  Player first, second;
  const LONGLONG play = Play(1, first);
  ASSERT_TRUE(Eventually([&] { return first.Count() > 0; }, 10000));
  std::shared_ptr<_DEVICE_HANDLE> session = m_registry->GetSession(1);
  session->RemoveCallBackNoWait(play, &first);
  EXPECT_EQ(Play(1, second), play);
  EXPECT_EQ(camera->StreamsOpened(), 1);
  session->RemoveCallBack(play, &second);
  EXPECT_EQ(session->streams[0].playHandle.load(), 0);
  EXPECT_TRUE(Eventually([&] { return camera->OpenStreams(0) == 0; }));
}

TEST_F(DeviceStreamsTest, PinnedStreamOutlivesItsLastViewerAndOtherNumbersUseTheSubStream) {
  camsim::Camera* camera = AddDevice(1);
  LoginAll();
  m_registry->StartRecordFile(1, 5, 10, CString(RecordFolder().c_str()));
  std::shared_ptr<_DEVICE_HANDLE> session = m_registry->GetSession(1);
  const LONGLONG play = session->streams[1].playHandle.load();
  ASSERT_NE(play, 0);
  EXPECT_EQ(session->streams[0].playHandle.load(), 0);
  Player viewer;
  EXPECT_EQ(Play(1, viewer, 1), play);
  ASSERT_TRUE(Eventually([&] { return viewer.Count() > 0; }, 10000));
  session->RemoveCallBack(play, &viewer);
  EXPECT_EQ(session->streams[1].playHandle.load(), play);
  EXPECT_EQ(camera->OpenStreams(1), 1);
  EXPECT_EQ(camera->OpenStreams(0), 0);
}

TEST_F(DeviceStreamsTest, RebuildKeepsTheStreamsOfShownDevicesAndEndsTheOthers) {
  AddDevice(1);
  camsim::Camera* goneCamera = AddDevice(2);
  LoginAll();
  Player kept, gone;
  ASSERT_NE(Play(1, kept), 0);
  ASSERT_NE(Play(2, gone), 0);
  ASSERT_TRUE(Eventually([&] { return kept.Count() > 5 && gone.Count() > 5; }, 10000));
  g_pDataCache->setDeviceOrgan(L"2", 99);
  m_registry->RefreshDeviceTree(nullptr);
  const size_t goneCount = gone.Count();
  const size_t keptCount = kept.Count();
  EXPECT_TRUE(Eventually([&] { return kept.Count() > keptCount + 10; }, 10000));
  EXPECT_EQ(gone.Count(), goneCount);
  EXPECT_EQ(goneCamera->OpenStreams(0), 0);
  m_registry->GetSession(1)->RemoveCallBack(m_registry->GetSession(1)->streams[0].playHandle.load(), &kept);
}

}  // namespace
