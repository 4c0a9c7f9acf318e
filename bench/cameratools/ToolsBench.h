// What the camera tools benchmarks share: 200 simulated cameras found by the LAN search, the SDK's callbacks routed
// either to the tools page (as the main window routes them) or to a bare counting baseline, and the page itself on
// a hidden host window.
#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>
#include <algorithm>
#include <thread>

#include "client/cameratools/PellanVisionToolsDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/SdkRouting.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/SdkSettings.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tools/camsim/Simulator.h"

namespace tools_bench {

constexpr int kCameras = 200;

// The baseline's side of the callbacks: its own logins and what reached them.
struct Baseline {
  std::recursive_mutex lock;
  std::set<LONGLONG> handles;
  std::set<std::string> serials;
  std::atomic<int> replies{0};
  std::atomic<int> logins{0};
  std::atomic<bool> searching{false};
};

struct Fixture {
  Fixture() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::EnsureApplication();
    camsdk::Timings t;
    t.searchIntervalMs = 100;
    camsdk::SetTimings(t);
    sim = std::make_unique<camsim::Simulator>();
    for (int i = 0; i < kCameras; ++i) sim->AddCamera();
    camsdk::SetSearchTargets(sim->searchTarget().c_str());
    IP_NET_DVR_Init();
    IP_NET_DVR_SetAutoReconnect(0, 1);
    IP_NET_DVR_SetStatusEventCallBack(&OnStatus, this);
    IP_NET_DVR_SetAUXResponseCallBack(&OnReply, this);
    IP_NET_DVR_SetSearchStatusCallBack(&OnSearch, this);
    theApp.m_nAdminFlag = 1;
    host = std::make_unique<CDialog>(IDD_USERADD_DLG);
    host->Create(IDD_USERADD_DLG, nullptr);
    host->MoveWindow(0, 0, 1200, 700);
    page.reset(OpenCameraToolsPage(host.get(), L"zh-cn"));
    page->MoveWindow(0, 0, 1200, 700);
  }
  ~Fixture() {
    // As the main window shuts down: the callbacks go before the page.
    IP_NET_DVR_StopSearchIPC();
    IP_NET_DVR_SetStatusEventCallBack(nullptr, this);
    IP_NET_DVR_SetAUXResponseCallBack(nullptr, this);
    IP_NET_DVR_SetSearchStatusCallBack(nullptr, this);
    page_ready = false;
    LogoutBaseline();
    page->DestroyWindow();
    page.reset();
    IP_NET_DVR_Cleanup();
    sim.reset();
  }

  // Rows of the page whose column shows the text.
  int RowsShowing(int column, const wchar_t* text) {
    int rows = 0;
    for (int row = 0; row < page->m_list.GetItemCount(); ++row) rows += page->m_list.GetItemText(row, column) == text;
    return rows;
  }
  bool PumpUntil(const std::function<bool()>& condition) { return ui::testing::PumpUntil(condition, 60000); }
  // Pumps until every row's column shows the text; rows already seen showing it are not read again.
  bool PumpUntilAllRowsShow(int column, const wchar_t* text) {
    std::vector<bool> seen(kCameras, false);
    int count = 0;
    return PumpUntil([&] {
      const int rows = std::min(page->m_list.GetItemCount(), kCameras);
      for (int row = 0; row < rows; ++row) {
        if (!seen[row] && page->m_list.GetItemText(row, column) == text) {
          seen[row] = true;
          ++count;
        }
      }
      return count == kCameras;
    });
  }
  // Waits until no camera holds a login, so that the teardown of one run stays out of the next.
  void WaitAllGone(int remaining = 0) {
    for (;;) {
      int open = 0;
      for (size_t i = 0; i < sim->size(); ++i) open += sim->camera(i)->LoggedInConnections();
      if (open <= remaining) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The logouts run without the baseline's lock: a logout joins its session's thread, which may be waiting for
  // that lock in a callback. The handles stay known as the baseline's until their logouts have returned.
  void LogoutBaseline() {
    std::vector<LONGLONG> handles;
    {
      std::lock_guard<std::recursive_mutex> lock(baseline.lock);
      handles.assign(baseline.handles.begin(), baseline.handles.end());
    }
    for (LONGLONG handle : handles) IP_NET_DVR_Logout(handle);
    std::lock_guard<std::recursive_mutex> lock(baseline.lock);
    baseline.handles.clear();
    baseline.serials.clear();
  }

  static LONG OnStatus(LONGLONG handle, LONG code, char* data, LONG length, void* user) {
    auto* self = static_cast<Fixture*>(user);
    if (self->IsBaseline(handle)) {
      if (code == IPC_EVENT_LOGIN_OK) ++self->baseline.logins;
      return 0;
    }
    if (self->page_ready) self->page->OnStatusEvent(handle, code, data, length);
    return 0;
  }
  static LONG OnReply(LONGLONG handle, DWORD value, char* data, LONG length, void* user) {
    auto* self = static_cast<Fixture*>(user);
    if (self->IsBaseline(handle)) {
      if (IPC_REPLY_COMMAND(value) == 227) ++self->baseline.replies;
      return 0;
    }
    if (self->page_ready) self->page->OnAuxResponse(handle, IPC_REPLY_COMMAND(value), IPC_REPLY_STATUS(value), data, length);
    return 0;
  }
  static LONG OnSearch(LONGLONG, LONG status, char* record, void* user) {
    auto* self = static_cast<Fixture*>(user);
    if (self->baseline.searching) {
      // The bare search: a serial not seen yet is logged in at the address and port it reported.
      _IPC_SEARCH_RECORD r;
      std::memcpy(&r, record, sizeof(r));
      const std::string serial(r.SerialNumber, strnlen(r.SerialNumber, sizeof r.SerialNumber));
      std::lock_guard<std::recursive_mutex> lock(self->baseline.lock);
      if (!self->baseline.serials.insert(serial).second) return 0;
      const std::string address(r.IpAddress, strnlen(r.IpAddress, sizeof r.IpAddress));
      self->baseline.handles.insert(IP_NET_DVR_Login(address.c_str(), r.ControlPort, "admin", "907135", 0));
      return 0;
    }
    if (!self->page_ready) return 0;
    _SEARCH_RESULT_MSG* message = NewSearchResultMessage(status, record, 0);
    if (message != nullptr && !self->page->PostSearchResult(message)) delete message;
    return 0;
  }
  bool IsBaseline(LONGLONG handle) {
    std::lock_guard<std::recursive_mutex> lock(baseline.lock);
    return baseline.handles.count(handle) != 0;
  }

  std::unique_ptr<camsim::Simulator> sim;
  std::unique_ptr<CDialog> host;
  std::unique_ptr<CPellanVisionToolsDlg> page;
  std::atomic<bool> page_ready{true};
  Baseline baseline;
};

}  // namespace tools_bench
