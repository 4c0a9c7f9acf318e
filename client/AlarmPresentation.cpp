/*
 * Turns an alarm message into what the window shows. The numeric type read from the JSON selects
 * the two pop-up switches, and type and info texts come from the language with a default to fall
 * back on. Nothing is kept between calls.
 */
#include "client/AlarmPresentation.h"

#include <cstdlib>
#include <cwchar>
#include <string>

#include "core/Lang.h"
#include "core/TextFill.h"
#include "client/AlarmSettings.h"

int AlarmCodeOf(const Json::Value& message) {
  if (!message.isObject() || !message.isMember("code")) return -1;
  const Json::Value& code = message["code"];
  if (code.isBool()) return code.asBool() ? 1 : 0;
  if (code.isIntegral()) return code.isInt() ? code.asInt() : -1;
  if (code.isDouble()) {
    const double value = code.asDouble();
    // The bounds keep the cast defined: 41.9 gives 41, while 3e9 or a NaN fails the comparison and
    // gives -1.
    return value > -2147483648.0 && value < 2147483648.0 ? static_cast<int>(value) : -1;
  }
  if (code.isString()) return std::atoi(code.asCString());
  return -1;
}

_ALARM_POPUP_CHOICE ChooseAlarmPopup(const Json::Value& message, const _ALARM_SETTINGS& settings) {
  const int type = AlarmCodeOf(message);
  _ALARM_POPUP_CHOICE choice;
  choice.showList = settings.ListFor(type);
  choice.showVideo = settings.PopupFor(type);
  return choice;
}

CString AlarmTypeName(CLang& lang, unsigned type) {
  const CString fallback =
      FillText(lang.GetText("IDS_UNKNOW_ALARM_TYPENAME", L"未知告警:%d"), {NumberText(static_cast<int>(type))});
  const std::string key = "IDS_ALARM_TYPENAME_" + std::to_string(type);
  return lang.GetText(key.c_str(), fallback.GetString());
}

CString AlarmInfoText(CLang& lang, unsigned type, const CString& info) {
  CString plain = info;
  plain.Trim();
  if (type == 2 && plain.CompareNoCase(L"motion") == 0) return lang.GetText("ALARM_INFO_MOTION", L"检测到移动");
  static constexpr wchar_t kInputPrefix[] = L"io input ";
  const int prefixLength = static_cast<int>(std::wcslen(kInputPrefix));
  // The prefix has nine characters and at least one more must follow: "IO Input 2" passes, while a
  // bare "io input" is returned as it came.
  if (type != 1 || plain.GetLength() <= prefixLength || plain.Left(prefixLength).CompareNoCase(kInputPrefix) != 0) {
    return info;
  }
  const CString number = plain.Mid(prefixLength);
  for (int i = 0; i < number.GetLength(); ++i) {
    if (number[i] < L'0' || number[i] > L'9') return info;
  }
  return FillText(lang.GetText("ALARM_INFO_IO_INPUT", L"报警输入%s"), {number});
}
