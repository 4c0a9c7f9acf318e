// What the main window decides when a written alarm arrives on the UI thread: the alarm's type as the message
// carries it, which of the alarm list and the alarm video window pop up, and the display name of a type.
#pragma once

#include <json/json.h>

#include "platform/win/cstring.h"

struct _ALARM_SETTINGS;
class CLang;

// The message's "code": integers as they are, real numbers truncated, texts by their leading decimal digits,
// true/false as 1/0; -1 (a type other than 41 and 42) when missing or of another kind.
int AlarmCodeOf(const Json::Value& message);

struct _ALARM_POPUP_CHOICE {
  int showList = 0;
  int showVideo = 0;
};
// 41: "BlackUserPoPRec"/"BlackUserPoP"; 42: "UnknowUserPoPRec"/"UnknowUserPoP"; others "OtherAlarmPoP...".
_ALARM_POPUP_CHOICE ChooseAlarmPopup(const Json::Value& message, const _ALARM_SETTINGS& settings);

// The name of an alarm type: the language text of "IDS_ALARM_TYPENAME_<type>", by default the unknown-type
// template "IDS_UNKNOW_ALARM_TYPENAME" filled with the type.
CString AlarmTypeName(CLang& lang, unsigned type);

// The message a camera sent with its alarm, in the language: the standard texts of an alarm input ("io input 2")
// and of motion ("motion") are translated; any other text (a face alarm's name, a camera's own words) is shown as
// it came.
CString AlarmInfoText(CLang& lang, unsigned type, const CString& info);
