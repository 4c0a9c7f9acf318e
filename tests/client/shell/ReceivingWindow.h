// The main window as the receive path sees it, for tests that feed it from simulated cameras: status events are
// routed on the SDK's threads into a receive queue, and a worker drains the queue into the capture receiver. The
// panes and pages a test has are given in Panes; everything else of the main window is absent.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "client/devices/DeviceRegistry.h"
#include "client/shell/CaptureReceiver.h"
#include "client/shell/ReceiveHost.h"
#include "client/shell/RecvQueue.h"
#include "client/shell/SdkRouting.h"

namespace telvane::test {

class ReceivingWindow : public ICaptureHost, public IStatusEventHost {
 public:
  struct Panes {
    ICapturePane* face = nullptr;
    ICapturePane* personVehicle = nullptr;
    ICapturePane* temperaturePage = nullptr;
    IVisitorScreen* visitorScreen = nullptr;  // the sign-in page, when there is one
    bool aiPage = true;
    std::function<bool(const char* mainName, const char* subName)> uiEnabled;  // none: every switch off
  };

  ReceivingWindow(CDeviceRegistry& registry, Panes panes) : m_registry(registry), m_panes(std::move(panes)) {}
  ~ReceivingWindow() { StopWorker(); }

  void StartWorker() {
    m_running = true;
    m_worker = std::thread([this] {
      while (m_running) {
        if (_RECV_ITEM* item = queue.PopReport()) {
          receiver.ProcessReceivedRecord(item);
          queue.ReturnItem(item);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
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
  int AddAlarm(LONGLONG, const char*, int, const CString&) override { return 0; }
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

  CRecvQueue queue;
  CString receiveFolder;
  CCaptureReceiver receiver{*this};
  std::atomic<int> alarms{0};

 private:
  CDeviceRegistry& m_registry;
  Panes m_panes;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stopped{false};
  std::thread m_worker;
};

}  // namespace telvane::test
