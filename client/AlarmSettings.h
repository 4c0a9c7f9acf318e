// The alarm path's view of the settings: the three alarm sounds and the six pop-up switches, copied from the
// settings record by the main window. Threads other than the UI thread read a snapshot; a reload replaces the
// whole snapshot at once, so a reader sees either the old or the new values, never a mix.
#pragma once

#include <atomic>
#include <memory>

#include "platform/win/cstring.h"

class SystemSettings;

struct _ALARM_SETTINGS {
  CString BlackSoundAlarm;   // played for a black-listed user (alarm 41)
  CString OtherSoundAlarm;   // played for every alarm other than 41 and 42
  CString UKUserSoundAlarm;  // played for an unknown user (alarm 42)
  int BlackUserPoP = 0;
  int UnknowUserPoP = 0;
  int OtherAlarmPoP = 0;
  int BlackUserPoPRec = 0;
  int UnknowUserPoPRec = 0;
  int OtherAlarmPoPRec = 0;

  static _ALARM_SETTINGS From(const SystemSettings& settings);
  // The pop-up switch of an alarm type: "BlackUserPoP" for 41, "UnknowUserPoP" for 42, "OtherAlarmPoP" else.
  int PopupFor(int alarmType) const;
  // The alarm-list switch that goes with a pop-up of that type.
  int ListFor(int alarmType) const;
};

// Ownership: holds the current snapshot. Locking: Load and Store are atomic; any thread may call both.
class CAlarmSettingsCopy {
 public:
  CAlarmSettingsCopy() : m_current(std::make_shared<const _ALARM_SETTINGS>()) {}
  std::shared_ptr<const _ALARM_SETTINGS> Load() const { return m_current.load(); }
  void Store(const _ALARM_SETTINGS& settings) { m_current.store(std::make_shared<const _ALARM_SETTINGS>(settings)); }

 private:
  std::atomic<std::shared_ptr<const _ALARM_SETTINGS>> m_current;
};
