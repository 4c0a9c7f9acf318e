/*
 * Keeps one text per login handle behind a lock and turns such a text into list items, a selection
 * and a number. The parsing functions hold no state and work on copies, so they need no lock.
 */
#include "client/video/PtzPresets.h"

#include <climits>
#include <cstdlib>

#include "platform/win/codepage.h"

void CPtzPresetStore::Store(LONGLONG loginHandle, const std::string& text) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_texts[loginHandle] = text;
}

std::string CPtzPresetStore::Text(LONGLONG loginHandle) {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_texts[loginHandle];
}

size_t CPtzPresetStore::Size() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_texts.size();
}

void CPtzPresetStore::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_texts.clear();
}

// For "x^1^^S2^3" the pieces are "x", "1", "S2" and "3": the first is skipped by position, "S2" by
// its letter, and the items are "1" and "3".
std::vector<std::wstring> PresetItems(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('^', start);
    const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty()) pieces.push_back(piece);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::vector<std::wstring> items;
  for (size_t i = 1; i < pieces.size(); ++i) {
    const char first = pieces[i][0];
    if (first == 'O' || first == 'S' || first == 'o' || first == 's' || first == '#') continue;
    items.push_back(win::AnsiToWide(pieces[i]));
  }
  return items;
}

int PresetSelection(int remembered, int count) {
  if (count <= 0) return -1;
  if (remembered < 0) return 0;
  return remembered < count ? remembered : count - 1;
}

LONG PresetNumber(const std::wstring& text) {
  const std::string narrow = win::WideToAnsi(text);
  const long long number = std::strtoll(narrow.c_str(), nullptr, 10);
  // strtoll yields 64 bits; clamping first keeps a long digit string from wrapping to an unrelated
  // preset in the cast.
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<LONG>(number);
}
