/*
 * Runs connects against in-process devices on loopback and compares the handle or error code, the
 * session record and the device's own view. A connect call returns only once it has succeeded,
 * failed, timed out or been broken off, so tests that need one pending start it on another thread.
 * The fixture initialises the library before each TEST_F, and tests that need other settings close
 * it and initialise it again. The last test manages the library itself and relies on finding it
 * closed.
 */
#include <arpa/inet.h>
#include <cstring>
#include <future>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

#include "PpppFixture.h"

namespace pppp::test {
namespace {

using PpppConnect = PpppTest;

// Unlike PpppTest::open, it leaves the device's end unaccepted and expects nothing, so a test can
// compare the result itself: a handle from 0 up, or an error code.
int32_t connectTo(const Device& device, const char* key = kKey) {
  return PPPP_Connect(device.cameraId().c_str(), 0x49, 0, device.serverString().c_str(), key);
}

TEST_F(PpppConnect, FindsTheCameraByIdAndReportsTheSession) {
  auto first = startDevice("TLVN-000001-AAAAA");
  // The wanted camera stands between two others, so taking the first or the last entry of the list
  // would not pass.
  auto wanted = startDevice("TLVN-000002-BBBBB");
  auto last = startDevice("TLVN-000003-CCCCC");
  const std::string servers = first->serverString() + ";" + wanted->serverString() + ";" + last->serverString();

  int32_t handle = PPPP_Connect("TLVN-000002-BBBBB", 0x49, 0, servers.c_str(), kKey);
  ASSERT_GE(handle, 0);
  auto session = wanted->accept(kGenerousMs);
  ASSERT_TRUE(session);
  EXPECT_FALSE(session->wokenUp());
  EXPECT_EQ(first->openSessions() + last->openSessions(), 0);

  PPPP_SessionInfo info;
  // Makes leftovers visible: a field that PPPP_Check did not write would still hold 0x77 bytes in
  // the checks below.
  std::memset(&info, 0x77, sizeof info);
  ASSERT_EQ(PPPP_Check(handle, &info), 0);
  EXPECT_EQ(info.handle, handle);
  EXPECT_EQ(info.status, 0);
  EXPECT_STREQ(info.cameraId, "TLVN-000002-BBBBB");
  EXPECT_EQ(info.role, PPPP_ROLE_CLIENT);
  // Address and port are kept in network byte order, hence htonl on the expected address and ntohs
  // on the port.
  EXPECT_EQ(info.remoteAddr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(ntohs(info.remotePort), wanted->port());
  EXPECT_EQ(info.connectTimeDirect, info.connectTime);
  EXPECT_EQ(info.connectTimeRelay, 0u);
  EXPECT_EQ(info.wakeUp, 0);
  EXPECT_EQ(info.reserved2, 0) << "the record is cleared before it is filled";

  ASSERT_EQ(PPPP_ForceClose(handle), 0);
}

TEST_F(PpppConnect, CheckReportsTheDevicesModeAtByte89) {
  struct Case {
    uint8_t mode;
    bool relayTime;
  } cases[] = {{PPPP_MODE_DIRECT, false}, {PPPP_MODE_RELAY, true}, {PPPP_MODE_OTHER, false}};
  for (const auto& c : cases) {
    auto device = startDevice(kCameraId, {kKey, c.mode});
    int32_t handle = connectTo(*device);
    ASSERT_GE(handle, 0);
    // Reading raw bytes at fixed offsets makes a shifted struct layout fail here even when the
    // code still compiles. PPPP_Check writes a whole PPPP_SessionInfo through the cast, so the
    // array must not be smaller than that.
    unsigned char record[92] = {};
    ASSERT_EQ(PPPP_Check(handle, reinterpret_cast<PPPP_SessionInfo*>(record)), 0);
    EXPECT_EQ(record[89], c.mode);
    uint32_t total, direct, relay;
    std::memcpy(&total, record + 52, 4);
    std::memcpy(&direct, record + 56, 4);
    std::memcpy(&relay, record + 60, 4);
    // Relay mode puts the whole connect time in the relay field, direct mode puts it in the direct
    // field, and the third mode leaves both at 0.
    EXPECT_EQ(relay, c.relayTime ? total : 0u) << "mode " << int(c.mode);
    EXPECT_EQ(direct, c.mode == PPPP_MODE_DIRECT ? total : 0u) << "mode " << int(c.mode);
    PPPP_ForceClose(handle);
  }
}

TEST_F(PpppConnect, WakeUpConnectTellsTheDevice) {
  auto device = startDevice();
  int32_t handle = PPPP_WakeUp_And_Connect(kCameraId, 0x49, 0, device->serverString().c_str(), kKey);
  ASSERT_GE(handle, 0);
  auto session = device->accept(kGenerousMs);
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->wokenUp());
  PPPP_SessionInfo info;
  ASSERT_EQ(PPPP_Check(handle, &info), 0);
  EXPECT_EQ(info.wakeUp, 1);
}

TEST_F(PpppConnect, TheDeviceChecksTheKey) {
  auto device = startDevice();
  // Only the last character differs from kKey (U for T), so a key compared in part would be
  // accepted here.
  EXPECT_EQ(connectTo(*device, "Q7r2Lm9Xc4Vb8Nk1Ps6U"), ERROR_PPPP_INVALID_KEY);
  EXPECT_EQ(connectTo(*device, ""), ERROR_PPPP_INVALID_KEY);
  EXPECT_EQ(connectTo(*device, nullptr), ERROR_PPPP_INVALID_KEY);
  // A refused connect must leave nothing behind: no session is counted and none waits to be
  // accepted.
  EXPECT_EQ(device->openSessions(), 0);
  EXPECT_FALSE(device->accept(0));
  EXPECT_GE(connectTo(*device, kKey), 0);

  auto open = startDevice("TLVN-000009-OPENX", {});  // no key: any key will do
  EXPECT_GE(connectTo(*open, "whatever"), 0);
}

TEST_F(PpppConnect, ArgumentAndAddressErrors) {
  auto device = startDevice();
  const std::string good = device->serverString();
  // A port nobody listens on any more.
  auto gone = startDevice("TLVN-000004-GONEX");
  // Copied while the device still exists; the reset below destroys it, and the string then names
  // an address nobody answers.
  const std::string goneServer = gone->serverString();
  gone.reset();

  const std::string longKey(PPPP_MAX_KEY_LENGTH + 1, 'k');
  // An id missing from the string and an address without a listener both give
  // ERROR_PPPP_DEVICE_NOT_ONLINE. A device that does answer, but under another id, gives
  // ERROR_PPPP_INVALID_ID.
  struct Case {
    const char* what;
    const char* id;
    // Held as a std::string because the last entry is joined from temporaries, which a bare
    // pointer would outlive.
    std::string servers;
    const char* key;
    int expected;
  } cases[] = {
      {"null id", nullptr, good, kKey, ERROR_PPPP_INVALID_PARAMETER},
      {"empty id", "", good, kKey, ERROR_PPPP_INVALID_ID},
      {"id with a blank", "TLVN 000001", good, kKey, ERROR_PPPP_INVALID_ID},
      {"key too long", kCameraId, good, longKey.c_str(), ERROR_PPPP_INVALID_PARAMETER},
      {"empty server string", kCameraId, "", kKey, ERROR_PPPP_INVALID_SERVER_STRING},
      {"malformed server string", kCameraId, "127.0.0.1", kKey, ERROR_PPPP_INVALID_SERVER_STRING},
      {"id not listed", "TLVN-000005-OTHER", good, kKey, ERROR_PPPP_DEVICE_NOT_ONLINE},
      {"nobody listening", "TLVN-000004-GONEX", goneServer, kKey, ERROR_PPPP_DEVICE_NOT_ONLINE},
      {"device answers to another id", "TLVN-000006-WRONG",
       "TLVN-000006-WRONG=127.0.0.1:" + std::to_string(device->port()), kKey, ERROR_PPPP_INVALID_ID},
  };
  for (const auto& c : cases) EXPECT_EQ(PPPP_Connect(c.id, 0x49, 0, c.servers.c_str(), c.key), c.expected) << c.what;
  // Stands outside the table since a std::string cannot be made from a null pointer.
  EXPECT_EQ(PPPP_Connect(kCameraId, 0x49, 0, nullptr, kKey), ERROR_PPPP_INVALID_PARAMETER);
  EXPECT_EQ(device->openSessions(), 0);
}

TEST_F(PpppConnect, SessionLimitGivesMaxSession) {
  // SetUp has already initialised the library; without this close the next call would return
  // ERROR_PPPP_ALREADY_INITIALIZED.
  PPPP_DeInitialize();
  ASSERT_EQ(PPPP_Initialize(nullptr, 2), 0);
  auto device = startDevice();
  int32_t a = connectTo(*device), b = connectTo(*device);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(connectTo(*device), ERROR_PPPP_MAX_SESSION);
  ASSERT_EQ(PPPP_ForceClose(a), 0);
  EXPECT_GE(connectTo(*device), 0) << "a closed session frees its place";
}

TEST_F(PpppConnect, EnvironmentLowersTheLimitOfInitialize) {
  PPPP_DeInitialize();
  ASSERT_EQ(setenv("TELVANE_PPPP_MAX_SESSIONS", "1", 1), 0);
  ASSERT_EQ(PPPP_Initialize(nullptr, 0x102), 0);
  // The limit of 1 still holds below with the variable gone, so it must have been taken over
  // during PPPP_Initialize. Removing it keeps later tests in this process from inheriting it.
  unsetenv("TELVANE_PPPP_MAX_SESSIONS");
  auto device = startDevice();
  ASSERT_GE(connectTo(*device), 0);
  EXPECT_EQ(connectTo(*device), ERROR_PPPP_MAX_SESSION);
}

TEST_F(PpppConnect, DeviceRefusalsReachTheClient) {
  // The third option lets the device hold one session. The client library has room for more, so
  // the refusal below comes from the device.
  auto device = startDevice(kCameraId, {kKey, PPPP_MODE_DIRECT, 1});
  auto first = open(*device);
  EXPECT_EQ(connectTo(*device), ERROR_PPPP_MAX_SESSION) << "the device's own limit";
  first.device->close();
  EXPECT_GE(connectTo(*device), 0) << "a closed session no longer counts on the device";

  auto busy = startDevice("TLVN-000007-BUSYX");
  for (int code : {ERROR_PPPP_OUT_OF_RESOURCES, ERROR_PPPP_MAX_SESSION}) {
    busy->refuseConnects(code);
    EXPECT_EQ(connectTo(*busy), code);
  }
  // A refusal code reaches the caller unchanged only if the protocol knows it, as the two above
  // are; -1234 is turned into ERROR_PPPP_PROTOCOL. Setting 0 ends the refusing.
  busy->refuseConnects(-1234);
  EXPECT_EQ(connectTo(*busy), ERROR_PPPP_PROTOCOL) << "codes outside the protocol are not passed on";
  busy->refuseConnects(0);
  EXPECT_GE(connectTo(*busy), 0);
}

TEST_F(PpppConnect, NoDescriptorsLeftGivesOutOfResources) {
  auto device = startDevice();
  // Use up every descriptor the process may open, then give them back.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // Only the soft limit is lowered, which keeps the dup loop short. The hard limit stays, so the
  // saved value can be restored without privileges.
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> held;
  for (int fd; (fd = dup(0)) >= 0;) held.push_back(fd);
  // The result is kept and judged only after the descriptors and the limit are restored; a failing
  // ASSERT here would leave the test with the process still starved.
  const int rc = connectTo(*device);
  for (int fd : held) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(rc, ERROR_PPPP_OUT_OF_RESOURCES);
  EXPECT_GE(connectTo(*device), 0);
}

TEST_F(PpppConnect, ConnectBreakAbortsOnlyThatCamerasConnect) {
  auto device = startDevice();
  device->holdConnects(true);
  auto pending = std::async(std::launch::async, [&] { return connectTo(*device); });
  PPPP_Connect_Break("TLVN-000008-OTHER");
  // Still pending after 100 ms: a break for another id must not end this connect.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // The connect may not have registered yet: break until it returns.
  ASSERT_TRUE(eventually([&] {
    EXPECT_EQ(PPPP_Connect_Break(kCameraId), 0);
    return pending.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready;
  }));
  EXPECT_EQ(pending.get(), ERROR_PPPP_USER_CONNECT_BREAK);
  // The hold has to end before the accept below. While it lasts no connect is answered, and the
  // missing session would prove nothing.
  device->holdConnects(false);
  EXPECT_FALSE(device->accept(200)) << "the abandoned connect never becomes a session";
  EXPECT_GE(connectTo(*device), 0);
}

TEST_F(PpppConnect, AnUnansweredConnectTimesOut) {
  PPPP_DeInitialize();
  ASSERT_EQ(setenv("TELVANE_PPPP_CONNECT_TIMEOUT_MS", "150", 1), 0);
  ASSERT_EQ(PPPP_Initialize(nullptr, 0), 0);
  unsetenv("TELVANE_PPPP_CONNECT_TIMEOUT_MS");
  auto device = startDevice();
  device->holdConnects(true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(connectTo(*device), ERROR_PPPP_TIME_OUT);
  // Only the lower bound is checked, since a busy machine may take longer than 150 ms by any
  // amount.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

TEST_F(PpppConnect, ManySessionsAtOnce) {
  constexpr int kDevices = 4, kPerDevice = 12;
  std::vector<std::unique_ptr<Device>> devices;
  std::string servers;
  for (int d = 0; d < kDevices; ++d) {
    devices.push_back(startDevice("TLVN-00001" + std::to_string(d) + "-MANYX"));
    servers += devices.back()->serverString() + ";";
  }
  std::vector<std::future<int32_t>> connects;
  // The 48 connects are dealt out in turn: numbers 0, 4, 8 and so on go to the first device. Each
  // gets the full server list and has to find its camera by id.
  for (int i = 0; i < kDevices * kPerDevice; ++i)
    connects.push_back(std::async(std::launch::async, [&, i] {
      return PPPP_Connect(devices[i % kDevices]->cameraId().c_str(), 0x49, 0, servers.c_str(), kKey);
    }));
  std::vector<int32_t> handles;
  for (auto& c : connects) handles.push_back(c.get());
  for (int32_t h : handles) ASSERT_GE(h, 0);
  EXPECT_EQ(std::set<int32_t>(handles.begin(), handles.end()).size(), handles.size());

  // The device greets each session; each client answers with its index and gets it echoed back.
  std::vector<std::shared_ptr<DeviceSession>> sessions;
  for (auto& device : devices)
    for (int i = 0; i < kPerDevice; ++i) {
      sessions.push_back(device->accept(kGenerousMs));
      ASSERT_TRUE(sessions.back());
      ASSERT_EQ(sessions.back()->write(0, "ping", 4), 4);
    }
  for (size_t i = 0; i < handles.size(); ++i) {
    auto [rc, ping] = readBytes(handles[i], 0, 4);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(ping, bytes("ping"));
    uint32_t index = static_cast<uint32_t>(i);
    ASSERT_EQ(PPPP_Write(handles[i], 0, reinterpret_cast<const char*>(&index), 4), 4);
  }
  // Sessions are accepted in whatever order they came in, so sessions[i] need not belong to
  // handles[i]. The device therefore echoes the index it got, and the client, which knows its own
  // i, detects a mix-up.
  for (auto& session : sessions) {
    auto [rc, index] = readBytes(*session, 0, 4);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(session->write(0, index.data(), 4), 4);
  }
  for (size_t i = 0; i < handles.size(); ++i) {
    auto [rc, echo] = readBytes(handles[i], 0, 4);
    ASSERT_EQ(rc, 0);
    uint32_t index;
    std::memcpy(&index, echo.data(), 4);
    EXPECT_EQ(index, i);
  }
  for (int32_t h : handles) EXPECT_EQ(PPPP_ForceClose(h), 0);
  // The device learns of the closes through the connection, some time after PPPP_ForceClose has
  // returned, so the count is polled.
  for (auto& device : devices) EXPECT_TRUE(eventually([&] { return device->openSessions() == 0; }));
}

TEST(PpppLifecycle, CallsOutsideInitializeAndStaleHandles) {
  EXPECT_EQ(PPPP_Connect(kCameraId, 0x49, 0, "TLVN-000001-ABCDE=127.0.0.1:9", kKey), ERROR_PPPP_NOT_INITIALIZED);
  EXPECT_EQ(PPPP_DeInitialize(), ERROR_PPPP_NOT_INITIALIZED);
  EXPECT_EQ(PPPP_GetAPIVersion(), 0x01000000u);
  EXPECT_EQ(PPPP_Config_Debug(1, 0x95), 0);
  ASSERT_EQ(PPPP_Initialize(nullptr, 0x102), 0);
  EXPECT_EQ(PPPP_Initialize(nullptr, 0x102), ERROR_PPPP_ALREADY_INITIALIZED);

  Device device(kCameraId, {kKey});
  ASSERT_EQ(device.listen(), 0);
  int32_t handle = PPPP_Connect(kCameraId, 0x49, 0, device.serverString().c_str(), kKey);
  ASSERT_GE(handle, 0);
  // The read may not have begun when the library closes. Either way it returns
  // ERROR_PPPP_SESSION_CLOSED, because a handle from before the close is still recognised as
  // closed.
  auto blocked = std::async(std::launch::async, [&] {
    char b[8];
    int32_t n = sizeof b;
    return PPPP_Read(handle, 0, b, &n, PPPP_WAIT_FOREVER);
  });
  ASSERT_EQ(PPPP_DeInitialize(), 0);
  EXPECT_EQ(blocked.get(), ERROR_PPPP_SESSION_CLOSED) << "closing the library ends blocked reads";
  EXPECT_EQ(PPPP_Check(handle, nullptr), ERROR_PPPP_SESSION_CLOSED);

  ASSERT_EQ(PPPP_Initialize(nullptr, 0), 0);
  int32_t next = PPPP_Connect(kCameraId, 0x49, 0, device.serverString().c_str(), kKey);
  // Numbering goes on across PPPP_DeInitialize, so a stale handle cannot reach a newer session.
  EXPECT_GT(next, handle) << "handles are not reused";
  EXPECT_EQ(PPPP_ForceClose(next), 0);
  EXPECT_EQ(PPPP_ForceClose(next), ERROR_PPPP_SESSION_CLOSED);
  // A handle that was given out and closed reports ERROR_PPPP_SESSION_CLOSED; a negative one, or
  // one beyond those given out, is invalid.
  EXPECT_EQ(PPPP_ForceClose(-1), ERROR_PPPP_INVALID_SESSION_HANDLE);
  EXPECT_EQ(PPPP_Check(next + 1000, nullptr), ERROR_PPPP_INVALID_SESSION_HANDLE);
  PPPP_DeInitialize();
}

}  // namespace
}  // namespace pppp::test
