// The main window as the receive path sees it, for tests that feed it from simulated cameras: status events are
// routed on the SDK's threads into a receive queue, and a worker drains the queue into the capture receiver and
// reports the cameras' drops. The panes and pages a test has are given in Panes; alarms reach the real alarm
// writer after UseAlarmWriter (else they are ignored); everything else of the main window is absent.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/devices/DeviceRegistry.h"
#include "client/PendingAlarms.h"
#include "client/SystemSettings.h"
#include "client/shell/AlarmWriter.h"
#include "client/shell/CaptureReceiver.h"
#include "platform/win/time.h"
#include "client/shell/ReceiveHost.h"
#include "client/shell/RecvQueue.h"
#include "client/shell/SdkRouting.h"
#include "tests/support/TestDb.h"

namespace telvane::test {

// Points the settings' database account, which the writers connect with, at the test server's database.
inline void UseForWriters(const TestDb& db) { PointAccountAt(GetSystemSettings().DbCfg, db); }

class ReceivingWindow : public ICaptureHost, public IStatusEventHost, public IAlarmHost {
 public:
  struct Panes {
    ICapturePane* face = nullptr;
    ICapturePane* personVehicle = nullptr;
    ICapturePane* temperaturePage = nullptr;
    IVisitorScreen* visitorScreen = nullptr;  // the sign-in page, when there is one
    bool aiPage = true;
    std::function<bool(const char* mainName, const char* subName)> uiEnabled;  // none: every switch off
  };

  // A drop report of a camera, as the operator is told of it.
  struct DropNotice {
    int64_t deviceId;
    int64_t captures;
    int64_t alarms;
  };

  ReceivingWindow(CDeviceRegistry& registry, Panes panes,
                  uint64_t dropReportMs = CCameraDrops::kDefaultIntervalMs, RecvQueueBounds bounds = {})
      : queue(dropReportMs, bounds), m_registry(registry), m_panes(std::move(panes)) {
    receiver.SetDrops(&queue.Drops());
  }
  ~ReceivingWindow() {
    StopWorker();
    if (m_alarmWriter) m_alarmWriter->Stop(0);
  }

  // Alarms go to a real alarm writer, connecting with the settings' database account.
  void UseAlarmWriter() { m_alarmWriter = std::make_unique<CAlarmWriter>(queue, m_pending, *this); }
  CAlarmWriter* AlarmWriter() { return m_alarmWriter.get(); }
  // True when the worker found the receive queue empty after the last report it handed on.
  bool WorkerIdle() const { return m_idle.load(); }
  // True when the alarm writer has written every alarm it took.
  bool AlarmsWritten() { return !m_alarmWriter || m_alarmWriter->WrittenCount() >= m_nAlarmsQueued.load(); }
  std::vector<DropNotice> DropNotices() {
    std::lock_guard<std::mutex> lock(m_noticeLock);
    return m_notices;
  }

  void StartWorker() {
    m_running = true;
    m_worker = std::thread([this] {
      while (m_running) {
        if (_RECV_ITEM* item = queue.PopReport()) {
          m_idle = false;
          receiver.ProcessReceivedRecord(item);
          queue.ReturnItem(item);
        } else {
          m_idle = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        receiver.ReportDrops(GetTickCount64());
      }
    });
  }
  void StopWorker() {
    m_stopped = true;
    m_running = false;
    if (m_worker.joinable()) m_worker.join();
  }
  // The SDK's status-event callback; its user pointer is the window.
  static LONG OnStatus(LONGLONG handle, LONG code, char* data, LONG length, void* user) {
    auto* self = static_cast<ReceivingWindow*>(user);
    RouteStatusEvent(*self, self->queue, &self->alarms, handle, static_cast<DWORD>(code), data, length);
    return 0;
  }

  // ICaptureHost
  bool FindDeviceByLogin(LONGLONG handle, _DEVICE_INFO& device) override {
    return m_registry.FindDeviceByLogin(handle, device);
  }
  int AddAlarm(LONGLONG handle, const char* record, int length, const CString& picture) override {
    if (!m_alarmWriter) return 0;
    const int result = m_alarmWriter->AddAlarm(handle, record, length, picture);
    if (result == 0) ++m_nAlarmsQueued;
    return result;
  }
  int AddCaptureAlarm(LONGLONG handle, const char* record, int length, const CString& picture,
                      const std::string& eventKey) override {
    if (!m_alarmWriter) return 0;
    const int result = m_alarmWriter->AddAlarm(handle, record, length, picture, eventKey);
    if (result == 0) ++m_nAlarmsQueued;
    return result;
  }
  void OnCameraDrops(const _DEVICE_INFO& device, int64_t captures, int64_t alarms) override {
    std::lock_guard<std::mutex> lock(m_noticeLock);
    m_notices.push_back({device.id, captures, alarms});
  }
  CString GetText(const char*, const wchar_t* text) override { return text; }
  CString ReceiveFolder() override { return receiveFolder; }
  bool IsUiEnabled(const char* mainName, const char* subName) override {
    return m_panes.uiEnabled && m_panes.uiEnabled(mainName, subName);
  }
  std::shared_ptr<const _ALARM_SETTINGS> AlarmSettings() override { return std::make_shared<_ALARM_SETTINGS>(); }
  void PlayAlarmSound(const CString&) override {}
  bool HasAIPage() override { return m_panes.aiPage; }
  ICapturePane* FacePane() override { return m_panes.face; }
  ICapturePane* PersonVehiclePane() override { return m_panes.personVehicle; }
  ICapturePane* AITemperaturePane() override { return nullptr; }
  ICapturePane* TemperaturePagePane() override { return m_panes.temperaturePage; }
  bool HasSignInPage() override { return m_panes.visitorScreen != nullptr; }
  IVisitorScreen* VisitorScreen() override { return m_panes.visitorScreen; }

  // IStatusEventHost
  void OfferToConfigPages(LONGLONG, LONG, const char*) override {}
  bool StorePtzText(LONGLONG, const std::string&) override { return false; }
  bool CurrentPlayerShows(LONGLONG) override { return false; }
  void PostPtzTextChanged(LONGLONG) override {}
  bool FindDeviceIdByLogin(LONGLONG handle, int64_t& id) override { return m_registry.FindDeviceIdByLogin(handle, id); }
  void PostDeviceState(int64_t, int) override {}
  void PostRecordStateStop(LONGLONG) override {}
  void PostTalkState(LONGLONG, LONG) override {}
  bool ReceivingReports() override { return !m_stopped.load(); }
  void OnDeviceEvent(LONGLONG, LONG, const char*) override {}

  // IAlarmHost
  void GetDatabaseAccount(std::string& host, std::string& schema, std::string& user, std::string& password,
                          int& port) override {
    const DbSettings account = GetSystemSettings().DbCfg;
    host = account.DbHost;
    schema = account.DbScheme;
    user = account.DbUser;
    password = account.DbPass;
    port = account.DbPort;
  }
  void OnAlarmPending() override {}
  bool PostAlarmPopup(int64_t, Json::Value*) override { return false; }

  CRecvQueue queue;
  CString receiveFolder;
  CCaptureReceiver receiver{*this};
  std::atomic<int> alarms{0};

 private:
  CDeviceRegistry& m_registry;
  Panes m_panes;
  CPendingAlarmStore m_pending;
  std::unique_ptr<CAlarmWriter> m_alarmWriter;
  std::atomic<int64_t> m_nAlarmsQueued{0};
  std::mutex m_noticeLock;
  std::vector<DropNotice> m_notices;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stopped{false};
  std::atomic<bool> m_idle{false};
  std::thread m_worker;
};

}  // namespace telvane::test
