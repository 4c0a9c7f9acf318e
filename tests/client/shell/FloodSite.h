// A site where one camera floods: four simulated cameras filed as devices 47001 to 47004, logged in through the
// camera SDK, their reports routed into the receive queue, a worker writing the pictures and handing the captures
// to a person/vehicle/face writer (no display), alarms going to the alarm writer; the database is the settings'
// account. Run sends numbered plates ten a second and an alarm with every tenth from the last three cameras,
// optionally with the first one flooding face captures and alarms as fast as it is read, and measures what the
// flood costs. The camera SDK must be started by the caller; its status callback is the site's while it lives.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/DataCache.h"
#include "client/capture/PVFVieoDlg.h"
#include "client/devices/DeviceRegistry.h"
#include "tests/client/shell/ReceivingWindow.h"
#include "tests/support/TestDb.h"
#include "tools/camsim/Simulator.h"

namespace telvane::test {

// The process's resident memory in bytes.
inline int64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  return -1;
}

class FloodSite {
 public:
  static constexpr int kCameras = 4;  // the first floods
  using Clock = std::chrono::steady_clock;

  struct Result {
    int64_t before = 0, peak = 0, after = 0;  // resident bytes: at the start, the most during the run, drained
    size_t goodCaptures = 0, goodCapturesLost = 0, goodAlarms = 0, goodAlarmsLost = 0, goodDuplicates = 0;
    int64_t floodedCaptures = 0, floodedAlarms = 0;
    bool drained = false;
  };

  // writerBound 0 keeps the writer's own bound.
  FloodSite(camsim::Simulator& sim, TestDb& db, std::filesystem::path dir, RecvQueueBounds bounds, size_t writerBound,
            uint64_t dropReportMs)
      : m_db(db), m_dir(std::move(dir)) {
    std::filesystem::remove_all(m_dir);
    g_pDataCache = new CDataCache();
    auto* organ = new _ORGAN_INFO;
    organ->id = 1;
    g_pDataCache->addOrgan(organ);
    for (int i = 0; i < kCameras; ++i) {
      cameras.push_back(sim.AddCamera());
      auto* device = new _DEVICE_INFO;
      device->id = DeviceId(i);
      device->idText = std::to_wstring(device->id).c_str();
      device->name = device->idText;
      device->organ_id = 1;
      device->device_type = 1;
      device->ip = L"127.0.0.1";
      device->ptzport = cameras.back() != nullptr ? cameras.back()->port() : 0;
      device->user = L"admin";
      device->pwd = L"907135";
      device->RecvFace = 31;
      device->savedir = CString((m_dir / std::to_string(i)).string().c_str());
      g_pDataCache->addDevice(device);
    }
    if (writerBound > 0) pane.SetMaxWriterQueued(writerBound);
    window = std::make_unique<ReceivingWindow>(*registry, ReceivingWindow::Panes{.personVehicle = &pane}, dropReportMs,
                                               bounds);
    window->UseAlarmWriter();
    IP_NET_DVR_SetStatusEventCallBack(&ReceivingWindow::OnStatus, window.get());
  }
  ~FloodSite() {
    for (camsim::Camera* camera : cameras)
      if (camera != nullptr) camera->StopFlood();
    IP_NET_DVR_SetStatusEventCallBack(nullptr, window.get());
    window->StopWorker();
    window.reset();
    pane.StopThreads(0);
    registry.reset();
    delete g_pDataCache;
    g_pDataCache = nullptr;
    std::filesystem::remove_all(m_dir);
  }

  static int64_t DeviceId(int index) { return 47001 + index; }
  LONGLONG Handle(int index) { return registry->GetLoginHandle(DeviceId(index)); }

  // Logs the cameras in; false when one has not taken its subscriptions within the time.
  bool Start(std::chrono::seconds within = std::chrono::seconds(20)) {
    if (std::count(cameras.begin(), cameras.end(), nullptr) != 0) return false;
    window->StartWorker();
    registry->RefreshDeviceTree(nullptr);
    registry->LoginAllDevice();
    const auto until = Clock::now() + within;
    for (camsim::Camera* camera : cameras)
      while (!(camera->Subscribed(1) && camera->Subscribed(4)))
        if (Clock::now() > until) return false;
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
  }

  // Rows of earlier runs are removed first. The good cameras send for floodSeconds (the first one flooding when
  // asked, perSecond captures and as many alarms a second, 0: as fast as it is read) and half a second more; then
  // the site waits up to drainWithin for every queue to be empty.
  Result Run(int floodSeconds, bool flood, int perSecond = 0,
             std::chrono::seconds drainWithin = std::chrono::seconds(180)) {
    Result result;
    m_db.Execute("delete from device_pvfrec; delete from device_alarm;");
    ++m_run;
    result.before = result.peak = ResidentBytes();
    std::vector<std::unique_ptr<Numbered>> good;
    for (int i = 1; i < kCameras; ++i) {
      const std::string prefix = "G" + std::to_string(m_run) + "-" + std::to_string(i) + "-";
      good.push_back(std::make_unique<Numbered>(*cameras[i], prefix));
    }
    const int64_t floodedCaptures = cameras[0]->FloodedCaptures(), floodedAlarms = cameras[0]->FloodedAlarms();
    if (flood) {
      camsim::FloodSpec spec;
      spec.capture.kind = 1;
      spec.capturesPerSecond = spec.alarmsPerSecond = perSecond;
      cameras[0]->StartFlood(spec);
    }
    for (const auto until = Clock::now() + std::chrono::seconds(floodSeconds); Clock::now() < until;) {
      result.peak = std::max(result.peak, ResidentBytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    cameras[0]->StopFlood();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (auto& camera : good) camera->Stop();
    result.floodedCaptures = cameras[0]->FloodedCaptures() - floodedCaptures;
    result.floodedAlarms = cameras[0]->FloodedAlarms() - floodedAlarms;
    // Drained: the worker idle with nothing queued and everything it handed on written, twice 300 ms apart (what
    // the cameras still had on the way arrives in between).
    const auto drained = [&] {
      return window->WorkerIdle() && window->queue.ReportCount() == 0 && window->AlarmsWritten() &&
             pane.Received() == pane.Written() + pane.Dropped();
    };
    for (const auto until = Clock::now() + drainWithin; !result.drained && Clock::now() < until;) {
      result.peak = std::max(result.peak, ResidentBytes());
      if (drained()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        result.drained = drained();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    result.after = ResidentBytes();

    const std::vector<std::string> plates = Column("select Plate_num from device_pvfrec where FileType=4");
    const std::multiset<std::string> stored(plates.begin(), plates.end());
    const std::vector<std::string> infos = Column("select AlarmInfo from device_alarm");
    const std::multiset<std::string> alarms(infos.begin(), infos.end());
    for (auto& camera : good) {
      for (const std::string& number : camera->Captures()) {
        ++result.goodCaptures;
        result.goodCapturesLost += stored.count(number) == 0 ? 1 : 0;
        result.goodDuplicates += stored.count(number) > 1 ? 1 : 0;
      }
      for (const std::string& number : camera->Alarms()) {
        ++result.goodAlarms;
        result.goodAlarmsLost += alarms.count(number) == 0 ? 1 : 0;
      }
    }
    return result;
  }

  // The first column of every row of a query.
  std::vector<std::string> Column(const std::string& sql) { return m_db.QueryColumn(sql); }

  const std::filesystem::path& Folder() const { return m_dir; }

  // A pane whose writer stops with it and that shows nothing: only the writer takes its captures.
  class WritingPane : public CPVFVieoDlg {
   public:
    WritingPane() : CPVFVieoDlg(nullptr) {}
    ~WritingPane() override { StopThreads(); }
  };

  std::vector<camsim::Camera*> cameras;
  std::unique_ptr<CDeviceRegistry> registry = std::make_unique<CDeviceRegistry>();
  WritingPane pane;  // outlives the window that feeds it
  std::unique_ptr<ReceivingWindow> window;

 private:
  // A camera that reports a numbered plate ten times a second and an alarm with every tenth, keeping what a
  // session took.
  class Numbered {
   public:
    Numbered(camsim::Camera& camera, const std::string& prefix)
        : m_thread([this, &camera, prefix] {
            for (int n = 1; !m_stop; ++n) {
              const auto at = Clock::now();
              const std::string number = prefix + std::to_string(n);
              camsim::CaptureSpec plate;
              plate.kind = 4;
              plate.plate = number;
              const bool capture = camera.SendCapture(plate) > 0;
              const bool alarm = n % 10 == 0 && camera.SendAlarm(IPC_ALARM_TYPE_IO_INPUT, number, "IO_ALARM") > 0;
              {
                std::lock_guard<std::mutex> lock(m_lock);
                if (capture) m_captures.push_back(number);
                if (alarm) m_alarms.push_back(number);
              }
              std::this_thread::sleep_until(at + std::chrono::milliseconds(100));
            }
          }) {}
    ~Numbered() { Stop(); }
    void Stop() {
      m_stop = true;
      if (m_thread.joinable()) m_thread.join();
    }
    std::vector<std::string> Captures() {
      std::lock_guard<std::mutex> lock(m_lock);
      return m_captures;
    }
    std::vector<std::string> Alarms() {
      std::lock_guard<std::mutex> lock(m_lock);
      return m_alarms;
    }

   private:
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<std::string> m_captures, m_alarms;
    std::thread m_thread;
  };

  TestDb& m_db;
  std::filesystem::path m_dir;
  int m_run = 0;
};

}  // namespace telvane::test
