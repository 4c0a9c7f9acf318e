/*
 * Compares text with a pattern one wide character at a time. WildcardMatch splits the pattern at
 * its stars and hands the pieces to StartsWith, EndsWith or ContainsInside, which cut equally long
 * windows from the text for MatchSpan; CharMatches then decides each pair. MbcsCompare goes
 * straight to MatchSpan, so a '*' is an ordinary character there.
 */
#include "core/WildcardMatch.h"

#include <algorithm>
#include <cwchar>
#include <string_view>

#include "platform/win/codepage.h"

namespace {

// GB2312 code ranges of the Chinese characters by the first letter of their pinyin (no i, u or v).
struct PinyinRange {
  unsigned short first;
  unsigned short last;
  char letter;
};

// Must stay in ascending order without overlaps, because PinyinInitial searches it by halving.
constexpr PinyinRange kPinyinRanges[] = {
    {0xB0A1, 0xB0C4, 'a'}, {0xB0C5, 0xB2C0, 'b'}, {0xB2C1, 0xB4ED, 'c'}, {0xB4EE, 0xB6E9, 'd'},
    {0xB6EA, 0xB7A1, 'e'}, {0xB7A2, 0xB8C0, 'f'}, {0xB8C1, 0xB9FD, 'g'}, {0xB9FE, 0xBBF6, 'h'},
    {0xBBF7, 0xBFA5, 'j'}, {0xBFA6, 0xC0AB, 'k'}, {0xC0AC, 0xC2E7, 'l'}, {0xC2E8, 0xC4C2, 'm'},
    {0xC4C3, 0xC5B5, 'n'}, {0xC5B6, 0xC5BD, 'o'}, {0xC5BE, 0xC6D9, 'p'}, {0xC6DA, 0xC8BA, 'q'},
    {0xC8BB, 0xC8F5, 'r'}, {0xC8F6, 0xCBF9, 's'}, {0xCBFA, 0xCDD9, 't'}, {0xCDDA, 0xCEF3, 'w'},
    {0xCEF4, 0xD1B8, 'x'}, {0xD1B9, 0xD4D0, 'y'}, {0xD4D1, 0xD7F9, 'z'},
};

wchar_t ToLowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// The pinyin initial of a character from its GB2312 code (the character in code page 936); 0 when it has
// none in the table.
char PinyinInitial(wchar_t c) {
  const std::string bytes = win::WideToAnsi(std::wstring_view(&c, 1));
  if (bytes.size() != 2) return 0;
  const unsigned short code = static_cast<unsigned short>((static_cast<unsigned char>(bytes[0]) << 8) |
                                                          static_cast<unsigned char>(bytes[1]));
  const PinyinRange* end = std::end(kPinyinRanges);
  // Finds the first range whose last code is not below this one: 0xB0C5 passes 'a' (last 0xB0C4)
  // and stops at 'b'. A code under 0xB0A1 also stops at 'a', hence the check against first below.
  const PinyinRange* range = std::lower_bound(std::begin(kPinyinRanges), end, code,
                                              [](const PinyinRange& r, unsigned short v) { return r.last < v; });
  return (range != end && code >= range->first) ? range->letter : 0;
}

// The pinyin rule works one way: a Latin letter in the pattern matches a Chinese character in the
// text, but a Chinese character in the pattern matches only itself.
bool CharMatches(wchar_t c, wchar_t p) {
  if (p >= 128) return c == p;
  if (c < 128) return ToLowerAscii(c) == ToLowerAscii(p);
  const char initial = PinyinInitial(c);
  return initial != 0 && initial == static_cast<char>(ToLowerAscii(p));
}

bool MatchSpan(std::wstring_view text, std::wstring_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!CharMatches(text[i], pattern[i])) return false;
  }
  return true;
}

bool StartsWith(std::wstring_view text, std::wstring_view part) {
  return text.size() >= part.size() && MatchSpan(text.substr(0, part.size()), part);
}

bool EndsWith(std::wstring_view text, std::wstring_view part) {
  return text.size() >= part.size() && MatchSpan(text.substr(text.size() - part.size()), part);
}

// The middle part must lie inside the text with at least one character on each side.
bool ContainsInside(std::wstring_view text, std::wstring_view middle) {
  if (text.size() < 2) return false;
  const std::wstring_view inner = text.substr(1, text.size() - 2);
  // The sum avoids an unsigned subtraction, which would wrap when the middle is longer than the
  // inner text.
  for (size_t start = 0; start + middle.size() <= inner.size(); ++start) {
    if (MatchSpan(inner.substr(start, middle.size()), middle)) return true;
  }
  return false;
}

}  // namespace

bool MbcsCompare(const wchar_t* text, const wchar_t* pattern) {
  return MatchSpan(text != nullptr ? text : L"", pattern != nullptr ? pattern : L"");
}

int MbcsLength(const wchar_t* text) { return text != nullptr ? static_cast<int>(std::wcslen(text)) : 0; }

std::wstring MbcsLeft(const wchar_t* text, int n) {
  const std::wstring_view whole(text != nullptr ? text : L"");
  // A negative n becomes 0 and gives an empty text; cast directly it would turn into a huge count
  // and return everything.
  return std::wstring(whole.substr(0, static_cast<size_t>(std::max(n, 0))));
}

bool WildcardMatch(const wchar_t* textPtr, const wchar_t* patternPtr, int, int) {
  const std::wstring_view text(textPtr != nullptr ? textPtr : L"");
  const std::wstring_view pattern(patternPtr != nullptr ? patternPtr : L"");
  // Tested before the pattern, so an empty text fails even against an empty pattern.
  if (text.empty()) return false;
  if (pattern.empty()) return true;

  const size_t stars = static_cast<size_t>(std::count(pattern.begin(), pattern.end(), L'*'));
  if (stars > 2) return false;
  // Without a star the pattern is a prefix: "cam" matches "Camera 1".
  if (stars == 0) return StartsWith(text, pattern);

  if (stars == 1) {
    const size_t star = pattern.find(L'*');
    // A star at either end leaves an empty piece, which matches anything, so "*01" tests only the
    // ending.
    return StartsWith(text, pattern.substr(0, star)) && EndsWith(text, pattern.substr(star + 1));
  }
  // Must come before ContainsInside, which refuses a text of one character.
  if (pattern.size() == 2) return true;  // "**"
  if (pattern.front() == L'*' && pattern.back() == L'*') {
    return ContainsInside(text, pattern.substr(1, pattern.size() - 2));
  }
  // Two stars placed otherwise, as in "a*b*", match nothing.
  return false;
}
