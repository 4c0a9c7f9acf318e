// The PTZ panel's presets as plain code: which pieces of a camera's text report become list items, which item a
// rebuilt list selects, the preset number read from the box, and the store shared by the status thread and the
// UI thread under its own lock.
#include "client/video/PtzPresets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(PtzPresetsTest, ListItemsSkipTheFirstPieceEmptyPiecesAndMarkedPieces) {
  struct Case {
    std::string text;
    std::vector<std::wstring> items;
  } cases[] = {
      {"A^1^2^3", {L"1", L"2", L"3"}},
      {"A^OK^7^#x^s5^Preset 9", {L"7", L"Preset 9"}},
      {"^^5", {}},
      {"5", {}},
      {"", {}},
      {"PresetList^^4^^S1^o2^10^", {L"4", L"10"}},
      {"\xd4\xa4\xd6\xc3^1^\xb4\xf3\xc3\xc5", {L"1", L"大门"}},  // code page 936
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PresetItems(c.text), c.items);
  }
}

TEST(PtzPresetsTest, ARebuiltListKeepsTheSelectionWithinItsItems) {
  struct Case {
    int remembered, count, selected;
  } cases[] = {{3, 2, 1}, {-1, 3, 0}, {1, 3, 1}, {0, 0, -1}, {-1, 0, -1}, {2, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.remembered << " of " << c.count);
    EXPECT_EQ(PresetSelection(c.remembered, c.count), c.selected);
  }
}

TEST(PtzPresetsTest, PresetNumberIsTheLeadingDecimalNumber) {
  struct Case {
    const wchar_t* text;
    LONG number;
  } cases[] = {{L"12 lobby", 12}, {L"  7", 7}, {L"-3", -3}, {L"+4x", 4}, {L"gate 5", 0}, {L"", 0},
               {L"99999999999", 2147483647}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text);
    EXPECT_EQ(PresetNumber(c.text), c.number);
  }
}

TEST(PtzPresetsTest, StoreTakesWritesFromAnotherThreadWhileTheListReads) {
  CPtzPresetStore store;
  EXPECT_EQ(store.Text(5), "");
  EXPECT_EQ(store.Size(), 1u) << "a look-up makes an empty entry";
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) store.Store(5 + i % 3, "PresetList^" + std::to_string(i));
    done = true;
  });
  while (!done) {
    const std::string text = store.Text(5);
    EXPECT_TRUE(text.empty() || text.rfind("PresetList^", 0) == 0) << text;
  }
  writer.join();
  EXPECT_EQ(store.Text(6), "PresetList^1999");
  store.Clear();
  EXPECT_EQ(store.Size(), 0u);
}

}  // namespace
