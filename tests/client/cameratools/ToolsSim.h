// Simulated cameras for the camera tools' tests: the SDK layer with short timings searching a camsim simulator,
// and its callbacks routed to whatever the test names (the model, or the page as the main window would).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/CameraToolsModel.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/SdkSettings.h"
#include "tools/camsim/Simulator.h"

#include "platform/win/codepage.h"
#include "platform/win/cstring.h"

// Readable texts in failure messages.
inline void PrintTo(const CString& text, std::ostream* out) {
  *out << '"' << win::FromWide(static_cast<const wchar_t*>(text), CP_UTF8) << '"';
}

namespace tools_test {

// A camera of its own loopback address (an NVR with the channels given).
inline camsim::CameraConfig AtAddress(const std::string& ip, int nvrChannels = 0) {
  camsim::CameraConfig config;
  config.ip = ip;
  config.nvrChannels = nvrChannels;
  return config;
}

// Where the SDK's callbacks go during a test.
struct Routes {
  std::function<void(LONGLONG, LONG, const char*)> status;
  std::function<void(LONGLONG, DWORD, DWORD, const char*)> reply;
  std::function<void(LONG, const _IPC_SEARCH_RECORD&)> search;
};

class ToolsSimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  camsim::Camera* AddCamera(const std::string& serial, camsim::CameraConfig config = {});
  // Waits (pumping the UI when asked) until the condition holds; false after the time-out.
  static bool Eventually(const std::function<bool()>& condition, int timeoutMs = 8000);
  static int TimeScale();

  Routes m_routes;
  std::mutex m_routeLock;
  std::unique_ptr<camsim::Simulator> m_sim;

 private:
  static LONG OnStatus(LONGLONG handle, LONG code, char* data, LONG length, void* user);
  static LONG OnReply(LONGLONG handle, DWORD value, char* data, LONG length, void* user);
  static LONG OnSearch(LONGLONG, LONG status, char* record, void* user);
};

// The model's posts, recorded.
class RecordingView : public IToolsView {
 public:
  void PostRowUpdate(LONGLONG handle, int code) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_rows.emplace_back(handle, code);
  }
  void PostSerialRowUpdate(const std::string& serial) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_serials.push_back(serial);
  }
  std::vector<std::pair<LONGLONG, int>> Rows() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_rows;
  }

 private:
  std::mutex m_lock;
  std::vector<std::pair<LONGLONG, int>> m_rows;
  std::vector<std::string> m_serials;
};

}  // namespace tools_test
