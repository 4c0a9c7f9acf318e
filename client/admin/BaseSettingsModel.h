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
