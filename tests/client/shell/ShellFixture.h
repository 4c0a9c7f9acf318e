// Shared by the shell's tests: the Qt application (headless), a main window whose camera SDK, clock, waits and
// posts are recorded, and a temporary program folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/shell/CameraSdk.h"
#include "client/shell/RanvikClientDlg.h"
#include "platform/ui/app.h"

namespace shelltest {

class UiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::EnsureApplication();
  }
};

inline ::testing::Environment* const g_uiEnvironment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

// Records every SDK call by name with its arguments.
class RecordingSdk : public CCameraSdk {
 public:
  explicit RecordingSdk(std::vector<std::string>* log) : m_log(log) {}
  LONG PlayerInit() override { return Note("Player_Init"); }
  LONG NetInit() override { return Note("IP_NET_DVR_Init"); }
  LONG TpsInit() override { return Note("IP_TPS_Init"); }
  LONG EnableHWDecoder(LONG count, LONG pixels) override {
    return Note("IP_TPS_EnableHWDecoder " + std::to_string(count) + " " + std::to_string(pixels));
  }
  LONG EnableDirectShow(LONG reserved, LONG enable) override {
    return Note("IP_TPS_EnableDirectShow " + std::to_string(reserved) + " " + std::to_string(enable));
  }
  LONG SetAutoReconnect(LONGLONG handle, LONG enable) override {
    return Note("IP_NET_DVR_SetAutoReconnect " + std::to_string(handle) + " " + std::to_string(enable));
  }
  LONG SetStatusEventCallBack(fStatusEventCallBack callback, void* user) override {
    return Note(std::string("IP_NET_DVR_SetStatusEventCallBack ") + Describe(callback != nullptr, user));
  }
  LONG SetAUXResponseCallBack(fAUXResponseCallBack callback, void* user) override {
    return Note(std::string("IP_NET_DVR_SetAUXResponseCallBack ") + Describe(callback != nullptr, user));
  }
  LONG SetSearchStatusCallBack(fSearchStatusCallBack callback, void* user) override {
    return Note(std::string("IP_NET_DVR_SetSearchStatusCallBack ") + Describe(callback != nullptr, user));
  }
  LONG PlayerRelease() override { return Note("Player_Release"); }
  LONG TpsReleaseAll() override { return Note("IP_TPS_ReleaseAll"); }
  LONG NetCleanup() override { return Note("IP_NET_DVR_Cleanup"); }

  void* m_pUser = nullptr;  // the pointer that counts as "window"

 private:
  LONG Note(const std::string& call) {
    m_log->push_back(call);
    return 1;
  }
  std::string Describe(bool callback, void* user) const {
    return std::string(callback ? "callback" : "none") + (user == nullptr   ? " null"
                                                          : user == m_pUser ? " window"
                                                                            : " other");
  }
  std::vector<std::string>* m_log;
};

// The main window with its camera SDK recorded, for walks over its pages that never start the alarm writer or the
// face detector.
class RecordedMainDlg : public CRanvikClientDlg {
 public:
  explicit RecordedMainDlg(const wchar_t* language) : CRanvikClientDlg(language), m_sdk(&m_calls) { m_pSdk = &m_sdk; }

 protected:
  void StopAlarmWriter() override {}
  void FreeFaceDetector() override {}

 private:
  std::vector<std::string> m_calls;
  RecordingSdk m_sdk;
};

// A folder of its own under the temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "telvane-shell-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  // The folder as the program names folders: with a trailing separator.
  CString ProgramDir() const { return CString((path_ + "/").c_str()); }

 private:
  std::string path_;
};

}  // namespace shelltest
