// Login, logout and automatic reconnection against simulated cameras.
#include <thread>

#include "SdkFixture.h"

namespace camsdk::test {
namespace {

using Logins = SdkTest;

std::vector<LONG> Without(std::vector<LONG> codes, LONG drop) {
  codes.erase(std::remove(codes.begin(), codes.end(), drop), codes.end());
  return codes;
}

TEST_F(Logins, SuccessReportsConnectingConnectedAndOnline) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  EXPECT_EQ(rec_.Codes(handle), (std::vector<LONG>{IPC_EVENT_CONNECTING, IPC_EVENT_CONNECTED, IPC_EVENT_LOGIN_OK}));
  EXPECT_EQ(camera->LoginCount(), 1);

  char info[1024];
  ASSERT_EQ(IP_NET_DVR_GetDeviceInfo(handle, info, sizeof info), IPC_OK);
  EXPECT_NE(std::string(info).find("group=\"Administrator\""), std::string::npos) << info;
  EXPECT_NE(std::string(info).find(camera->serial()), std::string::npos);
}

TEST_F(Logins, FailuresReportTheirEvents) {
  camsim::Camera* camera = AddCamera();
  camsim::Camera* refusing = AddCamera();
  refusing->SetRefuseLogin(true);
  struct Case {
    const char* name;
    std::function<LONGLONG()> login;
    std::vector<LONG> codes;
  } cases[] = {
      {"wrong password",
       [&] { return Login(camera, "admin", "wrong"); },
       {IPC_EVENT_CONNECTING, IPC_EVENT_CONNECTED, IPC_EVENT_LOGIN_FAILED}},
      {"unknown user",
       [&] { return Login(camera, "nobody", "907135"); },
       {IPC_EVENT_CONNECTING, IPC_EVENT_CONNECTED, IPC_EVENT_LOGIN_FAILED}},
      {"camera refuses",
       [&] { return Login(refusing); },
       {IPC_EVENT_CONNECTING, IPC_EVENT_CONNECTED, IPC_EVENT_LOGIN_FAILED}},
  };
  for (const Case& c : cases) {
    const LONGLONG handle = c.login();
    ASSERT_NE(handle, 0) << c.name;
    ASSERT_TRUE(rec_.WaitEvent(handle, c.codes.back())) << c.name;
    EXPECT_EQ(rec_.Codes(handle), c.codes) << c.name;
    // A refused login is not retried and its handle takes no commands.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(rec_.Codes(handle), c.codes) << c.name;
    EXPECT_EQ(IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONTROL_MESSAGE", 1019, 0, ""), IPC_ERR_NOT_LOGGED_IN);
    EXPECT_EQ(IP_NET_DVR_Logout(handle), IPC_OK);
  }
  EXPECT_EQ(camera->LoginCount(), 0);
}

TEST_F(Logins, NoCameraOnThePortReportsConnectFailedAndKeepsTrying) {
  camsim::Camera* camera = AddCamera();
  const uint16_t port = camera->port();
  camera->SetOffline(true);
  ASSERT_TRUE(Eventually([&] { return camera->LoggedInConnections() == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const LONGLONG handle = IP_NET_DVR_Login("127.0.0.1", port, "admin", "907135", 0);
  ASSERT_TRUE(
      rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_CONNECT_FAILED) >= 2; }));
  EXPECT_EQ(rec_.Codes(handle)[0], IPC_EVENT_CONNECTING);
  camera->SetOffline(false);
  EXPECT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_LOGIN_OK));
}

TEST_F(Logins, CallsOnHandlesThatAreNotLoggedInAreRefused) {
  EXPECT_EQ(IP_NET_DVR_Login(nullptr, 1, "a", "b", 0), 0);
  const LONGLONG unknown = 0x7777;
  EXPECT_EQ(IP_NET_DVR_WriteAUXStringEx(unknown, "SYSTEM_CONTROL_MESSAGE", 1019, 0, ""), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_GetDVRConfig(unknown, 2110, 0, nullptr, 0, nullptr), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_SetDVRConfig(unknown, 2111, 0, "<a/>", 0), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_SystemControl(unknown, 1007, 0, ""), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_PTZControlEx(unknown, "<xml/>"), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_Upgrade(unknown, "/nonexistent"), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_GetConfigFile(unknown, "/tmp/x"), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_GetSendBufferSize(unknown), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_Logout(unknown), IPC_ERR_NOT_LOGGED_IN);
}

TEST_F(Logins, ReconnectsAfterTheCameraDropsAndComesBack) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);

  camera->SetOffline(true);
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_NETWORK_ERROR)) << "offline not reported";
  EXPECT_EQ(IP_NET_DVR_SystemControl(handle, 1019, 0, ""), IPC_ERR_NOT_LOGGED_IN);
  camera->SetOffline(false);
  ASSERT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_LOGIN_OK) == 2; }));

  // A dropped connection (the port stays open) comes back the same way.
  camera->DropConnections();
  ASSERT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_LOGIN_OK) == 3; }));
  const std::vector<LONG> online = Without(Without(rec_.Codes(handle), IPC_EVENT_CONNECTING), IPC_EVENT_CONNECT_FAILED);
  EXPECT_EQ(online,
            (std::vector<LONG>{IPC_EVENT_CONNECTED, IPC_EVENT_LOGIN_OK, IPC_EVENT_NETWORK_ERROR, IPC_EVENT_CONNECTED,
                               IPC_EVENT_LOGIN_OK, IPC_EVENT_NETWORK_ERROR, IPC_EVENT_CONNECTED, IPC_EVENT_LOGIN_OK}));

  // The subscriptions were sent again: an alarm still arrives.
  ASSERT_TRUE(Eventually([&] { return camera->Subscribed(1); }));
  EXPECT_EQ(camera->SendAlarm(7, "after reconnect"), 1);
  EXPECT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_ALARM));
}

TEST_F(Logins, WithoutAutomaticReconnectionALostLoginStaysOffline) {
  IP_NET_DVR_SetAutoReconnect(0, 0);
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  camera->DropConnections();
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_NETWORK_ERROR));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(Recorder::Count(rec_.events(), handle, IPC_EVENT_CONNECTING), 1u);
  IP_NET_DVR_SetAutoReconnect(handle, 1);
  EXPECT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_LOGIN_OK) == 2; }));
}

TEST_F(Logins, ACameraThatStopsAnsweringIsDroppedAndRetried) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  camera->SetStopAnswering(true);
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_NETWORK_ERROR, 5000));
  EXPECT_TRUE(LogCapture::Contains("stopped answering"));
  camera->SetStopAnswering(false);
  EXPECT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_LOGIN_OK) == 2; }));
}

TEST_F(Logins, LogoutReturnsOnlyWhenNoCallbackForTheLoginRemains) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);
  ASSERT_EQ(IP_NET_DVR_Logout(handle), IPC_OK);
  const size_t seen = rec_.events().size();
  ASSERT_TRUE(Eventually([&] { return camera->LoggedInConnections() == 0; }));
  camera->SendAlarm(1, "late");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(rec_.events().size(), seen);
  EXPECT_EQ(IP_NET_DVR_GetDeviceInfo(handle, std::vector<char>(64).data(), 64), IPC_ERR_NOT_LOGGED_IN);
}

TEST_F(Logins, NoCallbackArrivesAfterCleanup) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);
  IP_NET_DVR_StartSearchIPC();
  ASSERT_TRUE(rec_.WaitSearches([](const auto& s) { return !s.empty(); }));
  IP_NET_DVR_Cleanup();
  const size_t events = rec_.events().size();
  const size_t searches = rec_.searches().size();
  camera->SendAlarm(1, "after cleanup");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(rec_.events().size(), events);
  EXPECT_EQ(rec_.searches().size(), searches);
  EXPECT_EQ(IP_NET_DVR_Login("127.0.0.1", camera->port(), "admin", "907135", 0), 0) << "not initialised";
}

TEST_F(Logins, TimeSynchronisationReachesLoggedInCameras) {
  camsim::Camera* camera = AddCamera();
  IP_NET_DVR_SetTimeSync(1, 5, 60);
  LoginOk(camera);
  EXPECT_TRUE(Eventually([&] { return camera->TimeSyncCount() >= 1; }));
  EXPECT_LE(std::llabs(camera->ClockOffsetSeconds()), 5);
}

}  // namespace
}  // namespace camsdk::test
