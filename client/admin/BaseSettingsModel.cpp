/*
 * Moves the base settings between the process-wide settings record and a plain form, and writes
 * the record to its file. SettingsForm fills a form from the record; ApplySettingsForm carries the
 * edited form back, parsing and clamping the two typed numbers on the way. SaveSettingsForm and
 * StoreSettingsText both change the shared record in place, so each copies it first and lets
 * WriteOrRestore put that copy back when the write fails. The list functions supply combo box
 * entries and do not touch the record.
 */
#include "client/admin/BaseSettingsModel.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "client/SystemSettings.h"

// Parsing stops at the first character that is not a digit, so " -12abc" gives -12 while "abc" and
// an empty box give 0.
int BoxNumber(const CString& text) {
  const std::wstring value(text.View());
  size_t i = 0;
  while (i < value.size() && std::iswspace(value[i])) ++i;
  bool negative = false;
  // One sign at most is consumed; in "+-5" the second sign ends the number before any digit, which
  // gives 0.
  if (i < value.size() && (value[i] == L'-' || value[i] == L'+')) negative = value[i++] == L'-';
  long long number = 0;
  for (; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i) {
    // Capping at 2^31 after each digit keeps the next multiplication within long long however many
    // digits were typed. The cap is one above INT32_MAX so that INT32_MIN can still be reached:
    // "99999999999" ends as 2147483647 and "-99999999999" as -2147483648.
    number = std::min<long long>(number * 10 + (value[i] - L'0'), 1LL << 31);
  }
  return static_cast<int>(std::clamp<long long>(negative ? -number : number, INT32_MIN, INT32_MAX));
}

int ClampSynDiffVal(int value) { return value <= 4 ? 5 : std::min(value, 60); }

int ClampSynInterval(int value) { return std::clamp(value, 30, 86400); }

const std::vector<int>& BufferTickEntries() {
  static const std::vector<int> entries = {50, 100, 150, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1500, 2000};
  return entries;
}

const std::vector<int>& HwMinResEntries() {
  static const std::vector<int> entries = {640, 1280, 1920, 2560, 2592, 3180};
  return entries;
}

const std::vector<int>& HwMaxCntEntries() {
  static const std::vector<int> entries = {1, 4, 8, 16, 32, 64};
  return entries;
}

// Works on a copy, so the shared fixed list never grows. With the buffer entries, a stored 200
// selects index 3, while 250 is appended after the 14 fixed values, out of numeric order, and
// selects index 14.
std::vector<int> EntriesWithStored(const std::vector<int>& entries, int stored, int& selected) {
  std::vector<int> list = entries;
  const auto found = std::find(list.begin(), list.end(), stored);
  if (found != list.end()) {
    selected = static_cast<int>(found - list.begin());
  } else {
    list.push_back(stored);
    selected = static_cast<int>(list.size()) - 1;
  }
  return list;
}

namespace {

// Cuts the text to kSettingsTextChars, so the target needs room for one character more, the
// terminator. An empty value leaves an empty string.
void SetText(wchar_t* target, const CString& value) {
  const std::wstring_view text = value.View().substr(0, kSettingsTextChars);
  std::wmemcpy(target, text.data(), text.size());
  target[text.size()] = L'\0';
}

wchar_t* TextOf(SystemSettings& settings, SettingsText which) {
  switch (which) {
    case SettingsText::RecordPath: return settings.RecordPath;
    case SettingsText::RecvPath: return settings.RecvPath;
    case SettingsText::FacePath: return settings.FacePath;
    case SettingsText::BlackSound: return settings.BlackSoundAlarm;
    case SettingsText::UKUserSound: return settings.UKUserSoundAlarm;
    case SettingsText::OtherSound: return settings.OtherSoundAlarm;
  }
  return settings.RecordPath;
}

// An empty box keeps the stored text and shows it again.
void TakeOrKeep(CString& box, wchar_t* stored) {
  if (box.IsEmpty()) {
    box = stored;
  } else {
    SetText(stored, box);
  }
}

// Writes the changed record; a failed write restores the copy taken before the change.
int WriteOrRestore(SystemSettings& settings, const SystemSettings& before) {
  if (settings.Save()) return kSettingsSaved;
  // Assigns the whole record back, so the copy must have been taken before the first change.
  settings = before;
  return kSettingsWriteFailed;
}

}  // namespace

BaseSettingsForm SettingsForm(const SystemSettings& settings) {
  BaseSettingsForm form;
  form.appTitle = settings.AppTitle;
  form.recordPath = settings.RecordPath;
  form.recvPath = settings.RecvPath;
  form.facePath = settings.FacePath;
  form.blackSound = settings.BlackSoundAlarm;
  form.ukSound = settings.UKUserSoundAlarm;
  form.otherSound = settings.OtherSoundAlarm;
  form.synInterval.Format(L"%d", settings.SynInterval);
  form.synDiffVal.Format(L"%d", settings.SynDiffVal);
  form.autoSynTime = settings.AutoSynTime;
  form.playMainStream = settings.PlayMainStream;
  form.fullFill = settings.FullFill;
  form.dshow = settings.DShow;
  form.hwEnable = settings.HwEnable;
  form.blackPop = settings.BlackUserPoP;
  form.ukPop = settings.UnknowUserPoP;
  form.otherPop = settings.OtherAlarmPoP;
  form.blackPopRec = settings.BlackUserPoPRec;
  form.ukPopRec = settings.UnknowUserPoPRec;
  form.otherPopRec = settings.OtherAlarmPoPRec;
  form.bufferTick = settings.BufferTick;
  form.hwMaxCnt = settings.HwMaxCnt;
  form.hwMinRes = settings.HwMinRes;
  return form;
}

void ApplySettingsForm(BaseSettingsForm& form, SystemSettings& settings) {
  TakeOrKeep(form.appTitle, settings.AppTitle);
  settings.AutoSynTime = form.autoSynTime;
  settings.PlayMainStream = form.playMainStream;
  settings.FullFill = form.fullFill;
  settings.DShow = form.dshow;
  settings.BlackUserPoP = form.blackPop;
  settings.UnknowUserPoP = form.ukPop;
  settings.OtherAlarmPoP = form.otherPop;
  settings.BlackUserPoPRec = form.blackPopRec;
  settings.UnknowUserPoPRec = form.ukPopRec;
  settings.OtherAlarmPoPRec = form.otherPopRec;
  settings.HwEnable = form.hwEnable;
  settings.DisplayAlarmList = 1;
  // Text without digits parses as 0 and so becomes 5 here and 30 for the interval.
  settings.SynDiffVal = ClampSynDiffVal(BoxNumber(form.synDiffVal));
  settings.SynInterval = ClampSynInterval(BoxNumber(form.synInterval));
  // Written back from the record, so a typed "90" shows as "60".
  form.synDiffVal.Format(L"%d", settings.SynDiffVal);
  form.synInterval.Format(L"%d", settings.SynInterval);
  settings.BufferTick = form.bufferTick;
  settings.HwMaxCnt = form.hwMaxCnt;
  settings.HwMinRes = form.hwMinRes;
  TakeOrKeep(form.recordPath, settings.RecordPath);
  TakeOrKeep(form.recvPath, settings.RecvPath);
  TakeOrKeep(form.facePath, settings.FacePath);
  // The sound texts bypass TakeOrKeep because an empty one must clear the stored file.
  SetText(settings.BlackSoundAlarm, form.blackSound);
  SetText(settings.UKUserSoundAlarm, form.ukSound);
  SetText(settings.OtherSoundAlarm, form.otherSound);
}

int SaveSettingsForm(BaseSettingsForm& form) {
  SystemSettings& settings = GetSystemSettings();
  const SystemSettings before = settings;
  ApplySettingsForm(form, settings);
  // Only the record is rolled back on failure; the form keeps its clamped numbers and filled-in
  // texts.
  return WriteOrRestore(settings, before);
}

int StoreSettingsText(SettingsText which, const CString& value) {
  SystemSettings& settings = GetSystemSettings();
  const SystemSettings before = settings;
  SetText(TextOf(settings, which), value);
  return WriteOrRestore(settings, before);
}
