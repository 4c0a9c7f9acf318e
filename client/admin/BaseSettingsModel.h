// The value rules of the base settings page, without windows: the clamps of the time-synchronisation boxes
// and the fixed lists of the three combo boxes. A stored value that no entry holds exactly becomes an entry
// of its own (so a save keeps it); entries match whole, never by prefix.
#pragma once

#include <string>
#include <vector>

#include "platform/win/cstring.h"

// The signed number a box holds (leading white space, a sign and digits; 0 without digits).
int BoxNumber(const CString& text);
// SynDiffVal: 4 or less becomes 5, above 60 becomes 60.
int ClampSynDiffVal(int value);
// SynInterval: within 30 … 86400.
int ClampSynInterval(int value);

// The entries of the combo boxes in their order.
const std::vector<int>& BufferTickEntries();
const std::vector<int>& HwMinResEntries();
const std::vector<int>& HwMaxCntEntries();
// The list a box shows for a stored value: the fixed entries, and the stored value appended when none of
// them equals it. The index of the stored value in that list goes to selected.
std::vector<int> EntriesWithStored(const std::vector<int>& entries, int stored, int& selected);

// The longest text the settings record keeps (2,048 wide characters with the terminator).
constexpr int kSettingsTextChars = 2047;

class SystemSettings;

// What the base settings page shows and takes over on save: texts, the two number boxes as typed, check
// states and the numbers of the selected combo entries.
struct BaseSettingsForm {
  CString appTitle, recordPath, recvPath, facePath;
  CString blackSound, ukSound, otherSound;
  CString synInterval, synDiffVal;
  int autoSynTime = 0, playMainStream = 0, fullFill = 0, dshow = 0, hwEnable = 0;
  int blackPop = 0, ukPop = 0, otherPop = 0, blackPopRec = 0, ukPopRec = 0, otherPopRec = 0;
  int bufferTick = 0, hwMaxCnt = 0, hwMinRes = 0;
};

// The form of a settings record.
BaseSettingsForm SettingsForm(const SystemSettings& settings);
// Takes the form over into the record: an empty title or folder keeps the stored one, the numbers are
// clamped, sound files are taken as they are (empty clears), DisplayAlarmList becomes 1. The form then holds
// what the page shows after the save (clamped numbers, kept title and folders).
void ApplySettingsForm(BaseSettingsForm& form, SystemSettings& settings);

// Results of the writes.
constexpr int kSettingsSaved = 0;
constexpr int kSettingsWriteFailed = -1;  // the file was not written; the record is as it was

// Applies the form to the process-wide record and writes "config\setting.xml". A failed write puts the
// record back as it was.
int SaveSettingsForm(BaseSettingsForm& form);

// The texts a chooser stores at once.
enum class SettingsText { RecordPath, RecvPath, FacePath, BlackSound, UKUserSound, OtherSound };
// Sets one text of the process-wide record and writes the file; a failed write puts the record back.
int StoreSettingsText(SettingsText which, const CString& value);
