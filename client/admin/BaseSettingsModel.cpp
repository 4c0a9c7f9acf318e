#include "client/admin/BaseSettingsModel.h"

#include <algorithm>
#include <cwctype>

int BoxNumber(const CString& text) {
  const std::wstring value(text.View());
  size_t i = 0;
  while (i < value.size() && std::iswspace(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == L'-' || value[i] == L'+')) negative = value[i++] == L'-';
  long long number = 0;
  for (; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i) {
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
