/*
 * Copies the alarm fields out of the settings record and picks a switch by alarm type. Types 41
 * and 42 have their own pair; any other number, including the -1 of a message without a code,
 * takes the "Other" pair.
 */
#include "client/AlarmSettings.h"

#include "client/SystemSettings.h"

_ALARM_SETTINGS _ALARM_SETTINGS::From(const SystemSettings& settings) {
  _ALARM_SETTINGS copy;
  copy.BlackSoundAlarm = settings.BlackSoundAlarm;
  copy.OtherSoundAlarm = settings.OtherSoundAlarm;
  copy.UKUserSoundAlarm = settings.UKUserSoundAlarm;
  copy.BlackUserPoP = settings.BlackUserPoP;
  copy.UnknowUserPoP = settings.UnknowUserPoP;
  copy.OtherAlarmPoP = settings.OtherAlarmPoP;
  copy.BlackUserPoPRec = settings.BlackUserPoPRec;
  copy.UnknowUserPoPRec = settings.UnknowUserPoPRec;
  copy.OtherAlarmPoPRec = settings.OtherAlarmPoPRec;
  return copy;
}

int _ALARM_SETTINGS::PopupFor(int alarmType) const {
  if (alarmType == 41) return BlackUserPoP;
  if (alarmType == 42) return UnknowUserPoP;
  return OtherAlarmPoP;
}

int _ALARM_SETTINGS::ListFor(int alarmType) const {
  if (alarmType == 41) return BlackUserPoPRec;
  if (alarmType == 42) return UnknowUserPoPRec;
  return OtherAlarmPoPRec;
}
