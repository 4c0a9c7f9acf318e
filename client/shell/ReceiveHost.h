// What the receive and alarm paths need of the main window and of the pages around it. The main window
// implements both hosts; tests implement them with recorders. Every operation may be called from the worker,
// the alarm writer or the camera SDK's threads, so none of them touches a window: they look up, copy, or post.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

#include "client/CaptureReceivers.h"
#include "client/ProjectRecords.h"
#include "client/AlarmSettings.h"
#include "platform/win/cstring.h"
#include "platform/win/types.h"

struct _CAPTURE_RECORD;

// The receive path's view of the main window (worker thread).
class ICaptureHost {
 public:
  // A copy of the device record of a login handle, taken under the registry's lock; false when unknown.
  virtual bool FindDeviceByLogin(LONGLONG loginHandle, _DEVICE_INFO& device) = 0;
  // Queues one alarm (the 168-byte record, or fewer bytes). Returns 0.
  virtual int AddAlarm(LONGLONG loginHandle, const char* record, int length, const CString& imagePath) = 0;
  // Queues the alarm a capture raised, under the receive key the capture gave it (eventKey; empty: one of the
  // record's bytes). Returns 0.
  virtual int AddCaptureAlarm(LONGLONG loginHandle, const char* record, int length, const CString& imagePath,
                              const std::string& eventKey) {
    (void)eventKey;
    return AddAlarm(loginHandle, record, length, imagePath);
  }
  virtual CString GetText(const char* key, const wchar_t* defaultText) = 0;
  // The settings' receive folder, under which devices without a save directory keep their captures.
  virtual CString ReceiveFolder() = 0;
  // The "ui.xml" switch of main + "_" + sub.
  virtual bool IsUiEnabled(const char* mainName, const char* subName) = 0;
  virtual std::shared_ptr<const _ALARM_SETTINGS> AlarmSettings() = 0;
  // Starts an asynchronous sound by file name, replacing a sound that still plays.
  virtual void PlayAlarmSound(const CString& file) = 0;
  // A camera dropped captures or alarms since its last report (device empty when its login is gone): the
  // operator is told which one. Captures: what the receive queue and the panes refused; alarms: what the alarm
  // queue refused.
  virtual void OnCameraDrops(const _DEVICE_INFO&, int64_t /*captures*/, int64_t /*alarms*/) {}

  // Receivers of capture records; null when the page or view does not exist.
  virtual bool HasAIPage() = 0;
  virtual ICapturePane* FacePane() = 0;
  virtual ICapturePane* PersonVehiclePane() = 0;
  virtual ICapturePane* AITemperaturePane() = 0;
  virtual ICapturePane* TemperaturePagePane() = 0;  // the temperature page's pane
  virtual bool HasSignInPage() = 0;
  virtual IVisitorScreen* VisitorScreen() = 0;

 protected:
  ~ICaptureHost() = default;
};

// The alarm path's view of the main window (SDK threads, the worker and the alarm writer).
class IAlarmHost {
 public:
  // The device id of a login handle, looked up under the registry's lock; false when unknown.
  virtual bool FindDeviceIdByLogin(LONGLONG loginHandle, int64_t& deviceId) = 0;
  virtual std::shared_ptr<const _ALARM_SETTINGS> AlarmSettings() = 0;
  virtual void PlayAlarmSound(const CString& file) = 0;
  // The account the writer connects with (a copy of the settings' database block).
  virtual void GetDatabaseAccount(std::string& host, std::string& schema, std::string& user, std::string& password,
                                  int& port) = 0;
  // A new alarm is pending: the navigation bar's badge is refreshed on the UI thread.
  virtual void OnAlarmPending() = 0;
  // Posts WM_ALARM_POPUP with a heap copy of the alarm message, which the receiver deletes; false when it could
  // not be posted, and the caller deletes it.
  virtual bool PostAlarmPopup(int64_t deviceId, Json::Value* message) = 0;

 protected:
  ~IAlarmHost() = default;
};
