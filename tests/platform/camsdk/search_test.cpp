// LAN search over UDP, address change and restore by serial number, this computer's network.
#include <arpa/inet.h>

#include <cstring>
#include <map>

#include "SdkFixture.h"
#include "platform/camsdk/Protocol.h"

namespace camsdk::test {
namespace {

using Search = SdkTest;

int32_t IntAt(const std::string& record, size_t offset) {
  int32_t v;
  std::memcpy(&v, record.data() + offset, 4);
  return v;
}
std::string TextAt(const std::string& record, size_t offset) { return std::string(record.c_str() + offset); }

TEST_F(Search, RecordsArriveRepeatedlyWithTheirFieldsAtTheirOffsets) {
  camsim::CameraConfig config;
  config.cloudId = "CLOUD-1";
  config.userData = "user data 1";
  config.accounts = {{"operator", "op", "Operator", "Enable"}, {"admin", "907135", "Administrator", "Enable"}};
  camsim::Camera* camera = AddCamera(config);
  camsim::CameraConfig old;
  old.recordVersion = 1001;
  old.userData = "never shown";
  camsim::Camera* oldCamera = AddCamera(old);

  ASSERT_EQ(IP_NET_DVR_StartSearchIPC(), IPC_OK);
  // Each camera answers every probe while the search runs.
  ASSERT_TRUE(rec_.WaitSearches([&](const auto& results) {
    std::map<std::string, int> seen;
    for (const auto& r : results) seen[TextAt(r.record, 0)]++;
    return seen[camera->serial()] >= 3 && seen[oldCamera->serial()] >= 3;
  }));
  ASSERT_EQ(IP_NET_DVR_StopSearchIPC(), IPC_OK);

  std::string record, oldRecord;
  for (const auto& r : rec_.searches()) {
    ASSERT_EQ(r.record.size(), 4328u);
    EXPECT_EQ(r.status, 1);
    (TextAt(r.record, 0) == camera->serial() ? record : oldRecord) = r.record;
  }
  EXPECT_EQ(TextAt(record, 32), "AI-IPC-F2");
  EXPECT_EQ(IntAt(record, 64), 2);            // accounts
  EXPECT_EQ(TextAt(record, 68), "operator");  // first account: user, password, group, status
  EXPECT_EQ(TextAt(record, 68 + 40), "op");
  EXPECT_EQ(TextAt(record, 68 + 80), "Operator");
  EXPECT_EQ(TextAt(record, 68 + 112), "Enable");
  EXPECT_EQ(TextAt(record, 68 + 120), "admin");  // second account
  EXPECT_EQ(TextAt(record, 68 + 120 + 80), "Administrator");
  EXPECT_EQ(IntAt(record, 2472), 554);             // media port
  EXPECT_EQ(IntAt(record, 2480), camera->port());  // control port: where IP_NET_DVR_Login goes
  EXPECT_EQ(IntAt(record, 2484), 80);              // web port
  EXPECT_EQ(TextAt(record, 2488), camera->config().mac);
  EXPECT_EQ(TextAt(record, 2748), "127.0.0.1");
  EXPECT_EQ(TextAt(record, 3004), "255.0.0.0");
  EXPECT_EQ(IntAt(record, 4032), 1002);
  EXPECT_EQ(TextAt(record, 4036), "CLOUD-1");
  EXPECT_EQ(TextAt(record, 4068), "user data 1");
  EXPECT_EQ(IntAt(oldRecord, 4032), 1001);
  EXPECT_EQ(TextAt(oldRecord, 4068), "");

  // The record logs in where it says.
  const LONGLONG handle = IP_NET_DVR_Login(record.c_str() + 2748, IntAt(record, 2480), "admin", "907135", 0);
  EXPECT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_LOGIN_OK));
}

TEST_F(Search, StoppedSearchDeliversNothingMore) {
  AddCamera();
  ASSERT_EQ(IP_NET_DVR_StartSearchIPC(), IPC_OK);
  ASSERT_TRUE(rec_.WaitSearches([](const auto& r) { return !r.empty(); }));
  ASSERT_EQ(IP_NET_DVR_StopSearchIPC(), IPC_OK);
  const size_t seen = rec_.searches().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(rec_.searches().size(), seen);
  ASSERT_EQ(IP_NET_DVR_StartSearchIPC(), IPC_OK);  // and starts again
  EXPECT_TRUE(rec_.WaitSearches([&](const auto& r) { return r.size() > seen; }));
}

TEST_F(Search, AddressChangeAndRestoreBySerialNumber) {
  camsim::Camera* camera = AddCamera();
  AddCamera();
  _IPC_SEARCH_RECORD record = camera->SearchRecord();
  std::strcpy(record.IpAddress, "192.168.1.254");
  std::strcpy(record.SubnetMask, "255.255.255.0");
  std::strcpy(record.Gateway, "192.168.1.1");
  ASSERT_EQ(IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&record), sizeof record), IPC_OK);
  EXPECT_EQ(camera->config().ip, "192.168.1.254");
  EXPECT_EQ(camera->config().gateway, "192.168.1.1");
  EXPECT_EQ(sim_->camera(1)->config().ip, "127.0.0.1") << "only the named camera changes";

  std::strcpy(record.IpAddress, "not an address");
  EXPECT_NE(IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&record), sizeof record), IPC_OK);

  EXPECT_EQ(IP_NET_DVR_RestoreIPCEx(1, reinterpret_cast<const char*>(&record), sizeof record), IPC_OK);

  std::strcpy(record.SerialNumber, "NO-SUCH-CAMERA");
  EXPECT_EQ(IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&record), sizeof record), IPC_ERR_NO_ANSWER);
  EXPECT_EQ(IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&record), 4068), IPC_ERR_INVALID_ARGUMENT);
}

TEST_F(Search, NetworkParametersAndAddressProposals) {
  char address[32], mask[32];
  ASSERT_EQ(IP_NET_DVR_GetNetworkParam(0, address, sizeof address), IPC_OK);
  ASSERT_EQ(IP_NET_DVR_GetNetworkParam(1, mask, sizeof mask), IPC_OK);
  in_addr a{}, m{};
  ASSERT_EQ(inet_pton(AF_INET, address, &a), 1) << address;
  ASSERT_EQ(inet_pton(AF_INET, mask, &m), 1) << mask;
  for (LONG i = 2; i <= 4; ++i) {
    char text[32];
    EXPECT_EQ(IP_NET_DVR_GetNetworkParam(i, text, sizeof text), IPC_OK);
  }
  EXPECT_EQ(IP_NET_DVR_GetNetworkParam(5, address, sizeof address), IPC_ERR_INVALID_ARGUMENT);

  char first[64] = "TVS0000000000001", second[64] = "TVS0000000000002", again[64] = "TVS0000000000001";
  ASSERT_EQ(IP_NET_DVR_GetOneIPAddress(first, sizeof first), IPC_OK);
  ASSERT_EQ(IP_NET_DVR_GetOneIPAddress(second, sizeof second), IPC_OK);
  ASSERT_EQ(IP_NET_DVR_GetOneIPAddress(again, sizeof again), IPC_OK);
  in_addr p{};
  ASSERT_EQ(inet_pton(AF_INET, first, &p), 1);
  EXPECT_EQ(p.s_addr & m.s_addr, a.s_addr & m.s_addr) << "proposal outside this computer's subnet";
  EXPECT_STRNE(first, address);
  EXPECT_STRNE(first, second);
  EXPECT_STREQ(first, again) << "one camera keeps its proposal";
}

}  // namespace
}  // namespace camsdk::test
