// The base settings' value rules: the clamps of the time-synchronisation boxes as a table, and combo lists
// that keep a stored value no entry holds.
#include "client/admin/BaseSettingsModel.h"

#include <gtest/gtest.h>

namespace {

// Each text is read by BoxNumber and the one number goes to both clamps, so a row shows two ranges
// at once: the difference stays within 5 to 60 and the interval within 30 to 86400. For example 61
// gives 60 and 61, while 29 gives 29 and 30.
TEST(BaseSettingsModelTest, TimeSynchronisationBoxesAreClamped) {
  struct Case {
    const wchar_t* text;
    int diff;      // 406
    int interval;  // 405
  };
  // Text without a number ends at both lower bounds, as a negative number does. 99999999999 does
  // not fit a 32-bit int and must still end at both upper bounds instead of wrapping.
  const Case cases[] = {
      {L"4", 5, 30},     {L"0", 5, 30},          {L"61", 60, 61},   {L"60", 60, 60}, {L"29", 29, 30},
      {L"86401", 60, 86400}, {L"abc", 5, 30}, {L"  -7x", 5, 30}, {L"99999999999", 60, 86400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    EXPECT_EQ(ClampSynDiffVal(BoxNumber(c.text)), c.diff);
    EXPECT_EQ(ClampSynInterval(BoxNumber(c.text)), c.interval);
  }
}

// A stored value the list lacks is appended and selected: 250 makes the 14 tick entries 15 and is
// picked at index 14. One already listed, such as 200 at index 3, leaves the size alone.
TEST(BaseSettingsModelTest, AStoredValueNoEntryHoldsBecomesAnEntry) {
  struct Case {
    const char* name;
    const std::vector<int>& entries;
    int stored;
    size_t size;
    int selected;
  };
  const Case cases[] = {
      {"BufferTick 250 is kept", BufferTickEntries(), 250, 15, 14},
      {"BufferTick 1 does not pick 100", BufferTickEntries(), 1, 15, 14},
      {"BufferTick 200 is an entry", BufferTickEntries(), 200, 14, 3},
      {"HwMaxCnt 2 is kept", HwMaxCntEntries(), 2, 7, 6},
      {"HwMaxCnt 3 does not pick 32", HwMaxCntEntries(), 3, 7, 6},
      {"HwMinRes 1920", HwMinResEntries(), 1920, 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at an index no row expects, so a call that never sets it fails the comparison.
    int selected = -1;
    const std::vector<int> list = EntriesWithStored(c.entries, c.stored, selected);
    EXPECT_EQ(list.size(), c.size);
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(list[static_cast<size_t>(selected)], c.stored);
  }
}

}  // namespace
