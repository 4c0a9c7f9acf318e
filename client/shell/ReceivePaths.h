// CReceivePaths: the main window's receive and alarm paths, put together over the window: the capture
// receiver, the alarm writer with its settings snapshot, the pending alarms, and the camera tools page's
// registration; and the hosts through which the camera SDK's callbacks, the worker and the alarm writer reach
// the device registry and the pages. It never touches a window: it looks up, copies and posts.
//
// Ownership: the main window owns one for its whole life; it owns what it puts together.
// Locking: the hosts run on the SDK's threads, the worker and the alarm writer; the copies of the database account
// and the receive folder have their own lock, the settings snapshot is replaced atomically, everything else is
// the parts' own.
#pragma once

#include <mutex>
#include <string>

#include "client/SystemSettings.h"
#include "client/AlarmSettings.h"
#include "client/shell/AlarmWriter.h"
#include "client/shell/CaptureReceiver.h"
#include "client/PendingAlarms.h"
#include "client/shell/ReceiveHost.h"
#include "client/shell/SdkRouting.h"

class CRanvikClientDlg;

// What WM_CAMERA_DROPS carries: the camera and what it lost since its last notice.
struct CameraDropNotice {
  int64_t deviceId = 0;  // 0 when the camera's login was gone by the report
  CString name;
  int64_t captures = 0;
  int64_t alarms = 0;
};

class CReceivePaths : public ICaptureHost, public IAlarmHost, public IStatusEventHost, public IAuxReplyHost {
 public:
  explicit CReceivePaths(CRanvikClientDlg& window);
  ~CReceivePaths();
  CReceivePaths(const CReceivePaths&) = delete;
  CReceivePaths& operator=(const CReceivePaths&) = delete;

  // Takes the alarm sounds, pop-up switches and database account from the settings (UI thread).
  void ReloadSettings(const SystemSettings& settings);

  CCaptureReceiver& Receiver() { return m_receiver; }
  CAlarmWriter& Writer() { return m_writer; }
  CPendingAlarmStore& PendingAlarms() { return m_pending; }
  CCameraToolsSlot& ToolsSlot() { return m_tools; }

  // ICaptureHost and IAlarmHost.
  bool FindDeviceByLogin(LONGLONG loginHandle, _DEVICE_INFO& device) override;
  int AddAlarm(LONGLONG loginHandle, const char* record, int length, const CString& imagePath) override;
  int AddCaptureAlarm(LONGLONG loginHandle, const char* record, int length, const CString& imagePath,
                      const std::string& eventKey) override;
  CString GetText(const char* key, const wchar_t* defaultText) override;
  CString ReceiveFolder() override;
  bool IsUiEnabled(const char* mainName, const char* subName) override;
  std::shared_ptr<const _ALARM_SETTINGS> AlarmSettings() override { return m_settings.Load(); }
  void PlayAlarmSound(const CString& file) override;
  bool HasAIPage() override;
  ICapturePane* FacePane() override;
  ICapturePane* PersonVehiclePane() override;
  ICapturePane* AITemperaturePane() override;
  ICapturePane* TemperaturePagePane() override;
  bool HasSignInPage() override;
  IVisitorScreen* VisitorScreen() override;
  bool FindDeviceIdByLogin(LONGLONG loginHandle, int64_t& deviceId) override;
  void GetDatabaseAccount(std::string& host, std::string& schema, std::string& user, std::string& password,
                          int& port) override;
  void OnAlarmPending() override;
  void OnCameraDrops(const _DEVICE_INFO& device, int64_t captures, int64_t alarms) override;
  bool PostAlarmPopup(int64_t deviceId, Json::Value* message) override;

  // IStatusEventHost.
  void OfferToConfigPages(LONGLONG loginHandle, LONG code, const char* data) override;
  bool StorePtzText(LONGLONG loginHandle, const std::string& text) override;
  bool CurrentPlayerShows(LONGLONG loginHandle) override;
  void PostPtzTextChanged(LONGLONG loginHandle) override;
  void PostDeviceState(int64_t deviceId, int state) override;
  void PostRecordStateStop(LONGLONG loginHandle) override;
  void PostTalkState(LONGLONG loginHandle, LONG code) override;
  bool ReceivingReports() override;
  void OnDeviceEvent(LONGLONG loginHandle, LONG code, const char* data) override;

  // IAuxReplyHost.
  void OfferToDevicePages(LONGLONG loginHandle, DWORD value, const char* data) override;
  std::vector<_AUX_TARGET> PlaybackWindows() override;
  bool PostRecordSearchReply(void* window, DWORD value, char* text) override;
  _AUX_TARGET AttendanceRecordPage() override;
  bool PostAttendanceReply(void* window, LONGLONG loginHandle, DWORD command, char* text) override;
  bool SetDeviceTextByLogin(LONGLONG loginHandle, const std::string& text) override;

 private:
  bool Post(UINT message, WPARAM wParam, LPARAM lParam);

  CRanvikClientDlg& m_window;
  CAlarmSettingsCopy m_settings;
  std::mutex m_copyLock;
  DbSettings m_db;            // guarded by m_copyLock
  CString m_strReceiveFolder;  // guarded by m_copyLock
  CPendingAlarmStore m_pending;
  CCaptureReceiver m_receiver;
  CAlarmWriter m_writer;
  CCameraToolsSlot m_tools;
};
