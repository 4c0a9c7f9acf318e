// Tests that feed the main window's receive path from a simulated camera: the camera filed as device 5 of
// organisation 1 in a fresh data cache, and the receiving window logged in to it.
//
// A test calls FileCamera, creates what its panes need, then StartReceiving; in TearDown StopReceiving before its
// panes go, ForgetCamera after them, then SdkTest::TearDown.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/Globals.h"
#include "client/DataCache.h"
#include "client/devices/DeviceRegistry.h"
#include "client/shell/RanvikClientApp.h"
#include "tests/client/shell/ReceivingWindow.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/support/ProgramEnv.h"

namespace telvane::test {

class ReceivingSimTest : public camsdk::test::SdkTest {
 protected:
  // A new simulated camera as device 5, its pictures under a temporary folder named from the prefix.
  void FileCamera(const std::string& prefix, const wchar_t* name = L"Gate") {
    m_dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
    std::filesystem::remove_all(m_dir);
    NewSiteCache();
    m_camera = AddCamera();
    _DEVICE_INFO* device = SimCameraRecord(5, name, m_camera->port());
    device->RecvFace = 31;
    device->savedir = CString(m_dir.string().c_str());
    g_pDataCache->addDevice(device);
  }

  // The receive path with these panes; returns once device 5 is logged in and takes the report kind.
  void StartReceiving(ReceivingWindow::Panes panes, int reportKind = 5) {
    m_window = std::make_unique<ReceivingWindow>(*m_registry, std::move(panes));
    IP_NET_DVR_SetStatusEventCallBack(&ReceivingWindow::OnStatus, m_window.get());
    m_window->StartWorker();
    m_registry->RefreshDeviceTree(nullptr);
    m_registry->LoginAllDevice();
    m_handle = m_registry->GetLoginHandle(5);
    ASSERT_TRUE(rec_.WaitEvent(m_handle, IPC_EVENT_LOGIN_OK));
    ASSERT_TRUE(Eventually([&] { return m_camera->Subscribed(reportKind); }));
  }

  // Nothing reaches the panes after this.
  void StopReceiving() {
    IP_NET_DVR_SetStatusEventCallBack(nullptr, m_window.get());
    if (m_window) m_window->StopWorker();
  }

  void ForgetCamera() {
    m_window.reset();
    m_registry.reset();
    delete g_pDataCache;
    g_pDataCache = nullptr;
    std::filesystem::remove_all(m_dir);
  }

  std::filesystem::path m_dir;
  camsim::Camera* m_camera = nullptr;
  std::unique_ptr<CDeviceRegistry> m_registry = std::make_unique<CDeviceRegistry>();
  std::unique_ptr<ReceivingWindow> m_window;
  LONGLONG m_handle = 0;
};

}  // namespace telvane::test
