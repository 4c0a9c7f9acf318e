// LoginAllDevice of 200 simulated cameras (copying the device map, the log entries, the session lookups and the
// subscriptions of each device) against the same camera SDK calls made in a bare loop, in the same run (target
// within 1.2x). Each iteration measures the calls; the logouts between iterations are not timed. Each login
// writes an event-log entry of level 1; pushed to the file one by one they made a system call per camera, at
// whose return the calling thread gave way to the sessions' new threads (2,800 switches in a profile of 40
// rounds); LoginAllDevice pushes them once, at the end of the round.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "bench/common/RatioReport.h"
#include "client/DataCache.h"
#include "client/devices/DeviceRegistry.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/camsdk/NetSdk.h"
#include "tools/camsim/Simulator.h"

namespace {

constexpr int kCameras = 200;

struct Cameras {
  Cameras() {
    IP_NET_DVR_Init();
    sim = std::make_unique<camsim::Simulator>();
    g_pDataCache = new CDataCache();
    auto* organ = new _ORGAN_INFO;
    organ->id = 1;
    g_pDataCache->addOrgan(organ);
    theApp.m_nAdminFlag = 1;
    for (int i = 0; i < kCameras; ++i) {
      camsim::Camera* camera = sim->AddCamera();
      ports.push_back(camera->port());
      auto* device = new _DEVICE_INFO;
      device->id = i + 1;
      device->idText.Format(L"%d", i + 1);
      device->organ_id = 1;
      device->device_type = 1;
      device->name.Format(L"cam%03d", i);
      device->ip = L"127.0.0.1";
      device->ptzport = camera->port();
      device->user = L"admin";
      device->pwd = L"907135";
      device->RecvFace = 5;
      g_pDataCache->addDevice(device);
    }
  }
  ~Cameras() {
    delete g_pDataCache;
    g_pDataCache = nullptr;
    IP_NET_DVR_Cleanup();
  }
  std::unique_ptr<camsim::Simulator> sim;
  std::vector<uint16_t> ports;
};

Cameras& Shared() {
  static Cameras cameras;
  return cameras;
}

// Waits (untimed) until the cameras have seen every connection of the last iteration go, so that no teardown
// of one iteration runs into the timing of the next.
void WaitAllGone() {
  Cameras& cameras = Shared();
  for (size_t i = 0; i < cameras.ports.size(); ++i)
    while (cameras.sim->camera(i)->LoggedInConnections() != 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void BM_LoginAllDevice(benchmark::State& state) {
  Shared();
  CDeviceRegistry registry;
  for (auto _ : state) {
    state.PauseTiming();
    registry.LogoutAllDevice();
    registry.RefreshDeviceTree(nullptr);
    WaitAllGone();
    state.ResumeTiming();
    registry.LoginAllDevice();
  }
  state.SetItemsProcessed(state.iterations() * kCameras);
}
BENCHMARK(BM_LoginAllDevice)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_BareLoginLoop(benchmark::State& state) {
  Cameras& cameras = Shared();
  std::vector<LONGLONG> handles;
  IP_NET_DVR_SetTimeSync(0, 5, 60);
  for (auto _ : state) {
    state.PauseTiming();
    for (LONGLONG handle : handles) IP_NET_DVR_LogoutWithoutWait(handle);
    for (LONGLONG handle : handles) IP_NET_DVR_Logout(handle);
    handles.clear();
    WaitAllGone();
    state.ResumeTiming();
    IP_NET_DVR_SetTimeSync(0, 5, 60);
    for (uint16_t port : cameras.ports) {
      const LONGLONG handle = IP_NET_DVR_Login("127.0.0.1", port, "admin", "907135", 0);
      IP_NET_DVR_SetRecvIPCAlarmType(handle, 0, "IO_ALARM,MOTION_ALARM,AI_FACEDETECT_REPORT");
      IP_NET_DVR_SetRecvReportTypeList(handle, "0,1,2001,3,2003");
      handles.push_back(handle);
    }
  }
  for (LONGLONG handle : handles) IP_NET_DVR_Logout(handle);
  state.SetItemsProcessed(state.iterations() * kCameras);
}
BENCHMARK(BM_BareLoginLoop)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The cameras start, and each takes one login, before anything is timed.
  std::vector<LONGLONG> handles;
  for (uint16_t port : Shared().ports) handles.push_back(IP_NET_DVR_Login("127.0.0.1", port, "admin", "907135", 0));
  for (size_t i = 0; i < handles.size(); ++i)
    while (Shared().sim->camera(i)->LoginCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (LONGLONG handle : handles) IP_NET_DVR_Logout(handle);
  WaitAllGone();
  return bench::RunWithRatios(
      argc, argv,
      {{"LoginAllDevice of 200 cameras", "BM_LoginAllDevice/iterations:20", "BM_BareLoginLoop/iterations:20", 1.2}});
}
