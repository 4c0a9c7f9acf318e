/*
 * Runs a camera simulator and the camera SDK for the length of one test and hands the SDK's events
 * to that test. SetUp points the SDK's search at the simulator and registers three static
 * callbacks with the fixture as user pointer; each calls its route if one is set. They hold
 * m_routeLock while the route runs, so once the routes are cleared under that lock, none is still
 * running.
 */
#include "tests/client/cameratools/ToolsSim.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/ui/testing.h"

namespace tools_test {

// Unset, non-numeric, zero or negative text gives 1; a value of 3 turns the 1000 ms connect
// time-out into 3000.
int ToolsSimTest::TimeScale() {
  const char* text = std::getenv("TELVANE_TEST_TIME_SCALE");
  const int scale = text != nullptr ? std::atoi(text) : 1;
  return scale > 0 ? scale : 1;
}

void ToolsSimTest::SetUp() {
  const int scale = TimeScale();
  camsdk::Timings t;
  t.connectTimeoutMs = 1000 * scale;
  t.loginTimeoutMs = 1000 * scale;
  t.keepAliveMs = 200 * scale;
  t.deadTimeoutMs = 2500 * scale;
  t.reconnectMs = 100;
  t.searchIntervalMs = 100;
  t.udpAnswerMs = 500 * scale;
  camsdk::SetTimings(t);
  m_sim = std::make_unique<camsim::Simulator>();
  // A failed ASSERT leaves only this function, so a derived SetUp has to check HasFatalFailure
  // before going on.
  ASSERT_TRUE(m_sim->ok());
  camsdk::SetSearchTargets(m_sim->searchTarget().c_str());
  ASSERT_TRUE(IP_NET_DVR_Init());
  IP_NET_DVR_SetAutoReconnect(0, 1);
  IP_NET_DVR_SetStatusEventCallBack(&OnStatus, this);
  IP_NET_DVR_SetAUXResponseCallBack(&OnReply, this);
  IP_NET_DVR_SetSearchStatusCallBack(&OnSearch, this);
}

void ToolsSimTest::TearDown() {
  IP_NET_DVR_SetStatusEventCallBack(nullptr, this);
  IP_NET_DVR_SetAUXResponseCallBack(nullptr, this);
  IP_NET_DVR_SetSearchStatusCallBack(nullptr, this);
  IP_NET_DVR_StopSearchIPC();
  IP_NET_DVR_Cleanup();
  // Destroyed after the SDK's cleanup, so the SDK is shut down before the cameras it talks to
  // disappear.
  m_sim.reset();
  camsdk::SetSearchTargets(nullptr);
}

camsim::Camera* ToolsSimTest::AddCamera(const std::string& serial, camsim::CameraConfig config) {
  config.serial = serial;
  return m_sim->AddCamera(config);
}

bool ToolsSimTest::Eventually(const std::function<bool()>& condition, int timeoutMs) {
  return ui::testing::PumpUntil(condition, timeoutMs * TimeScale());
}

LONG ToolsSimTest::OnStatus(LONGLONG handle, LONG code, char* data, LONG, void* user) {
  auto* self = static_cast<ToolsSimTest*>(user);
  std::lock_guard<std::mutex> lock(self->m_routeLock);
  if (self->m_routes.status) self->m_routes.status(handle, code, data);
  return 0;
}

LONG ToolsSimTest::OnReply(LONGLONG handle, DWORD value, char* data, LONG, void* user) {
  auto* self = static_cast<ToolsSimTest*>(user);
  std::lock_guard<std::mutex> lock(self->m_routeLock);
  if (self->m_routes.reply) self->m_routes.reply(handle, IPC_REPLY_COMMAND(value), IPC_REPLY_STATUS(value), data);
  return 0;
}

LONG ToolsSimTest::OnSearch(LONGLONG, LONG status, char* record, void* user) {
  auto* self = static_cast<ToolsSimTest*>(user);
  _IPC_SEARCH_RECORD copy;
  // The record arrives as a plain char pointer, so its bytes are copied into a typed struct.
  std::memcpy(&copy, record, sizeof(copy));
  std::lock_guard<std::mutex> lock(self->m_routeLock);
  if (self->m_routes.search) self->m_routes.search(status, copy);
  return 0;
}

}  // namespace tools_test
