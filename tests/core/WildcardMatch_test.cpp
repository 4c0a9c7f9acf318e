// Device search matching: wildcards, case, and pinyin initials of Chinese characters.
#include "core/WildcardMatch.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

TEST(WildcardMatchTest, PatternsByTheNumberOfStars) {
  struct Case {
    const wchar_t* text;
    const wchar_t* pattern;
    bool match;
  };
  // Each star must stand for at least one character, except that "**" matches "xyz". "*am*"
  // matches "Camera", where C comes before "am" and "era" after it, but fails on "Amber" with
  // nothing before and on "Cam" with nothing after. Empty text fails even against an empty
  // pattern, while an empty pattern accepts any text that has a character.
  const Case cases[] = {
      {L"Camera 1", L"cam*", true},  {L"camera", L"cam*", true},    {L"Door 01", L"*01", true},
      {L"Door 02", L"*01", false},   {L"a1", L"a*1", true},         {L"ab", L"a*b*", false},
      {L"Camera", L"*am*", true},    {L"Amber", L"*am*", false},    {L"Cam", L"*am*", false},
      {L"xyz", L"**", true},         {L"abc", L"*a*b*", false},     {L"abc", L"a**", false},
      {L"camera", L"CAM", true},     {L"my camera", L"cam", false},  // no star: starts with
      {L"", L"", false},             {L"", L"*", false},            {L"anything", L"", true},
      {L"x", L"*", true},            {L"abc", L"a*c", true},        {L"ab", L"abc*", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.text, c.pattern, 0, '*'), c.match) << "text '" << c.text << "' pattern '" << c.pattern
                                                                 << "'";
  }
}

TEST(WildcardMatchTest, LatinLettersMatchPinyinInitials) {
  struct Case {
    const wchar_t* text;
    const wchar_t* pattern;
    bool match;
  };
  const Case cases[] = {
      {L"大门", L"dm", true},           // 大 da, 门 men
      {L"大门", L"DM", true},           // case ignored
      {L"大门", L"dx", false},
      {L"东门摄像", L"*sx", true},      // 摄 she, 像 xiang
      {L"前台", L"q*", true},
      {L"大门", L"大*", true},          // a Chinese pattern character must be equal
      {L"大门", L"门*", false},
      {L"Ω门", L"o*", false},           // outside the table's ranges: no letter
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.match) << "pattern '" << c.pattern << "'";
  }
  // MbcsCompare pairs the characters over the full length: A fits a by case and 大 fits d by its
  // initial. The shorter "a" fails here, though a pattern without a star is only a prefix for
  // WildcardMatch.
  EXPECT_TRUE(MbcsCompare(L"A大", L"ad"));
  EXPECT_FALSE(MbcsCompare(L"A大", L"a"));
}

// A character from its GB2312 code, decoded by the C library's converter (not by this program's code page
// table); empty when it cannot be decoded.
std::wstring FromGb2312(unsigned short code) {
  // "WCHAR_T" makes iconv write the platform's own wchar_t units, so the output can go straight
  // into a wchar_t array.
  iconv_t converter = iconv_open("WCHAR_T", "GB2312");
  if (converter == reinterpret_cast<iconv_t>(-1)) return L"";
  // GB2312 puts the high byte first: 0xB0A1 becomes the bytes B0, A1.
  char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  wchar_t out[4] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  size_t inLeft = sizeof in, outLeft = sizeof out;
  // iconv moves both pointers and lowers both counts, so outLeft tells afterwards how much was
  // written.
  const size_t rc = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return L"";
  // With a four-byte wchar_t, one character leaves 12 of 16 bytes, and (16 - 12) / 4 gives length
  // 1.
  return std::wstring(out, (sizeof out - outLeft) / sizeof(wchar_t));
}

// The first and last character of every letter's range: each matches its own letter and neither neighbour's.
TEST(WildcardMatchTest, FirstAndLastCharacterOfEveryPinyinRange) {
  struct Range {
    unsigned short first, last;
    char letter;
  };
  // Rows must stay in code order without gaps, because the loop takes the adjacent rows as
  // neighbours. No range belongs to i, u or v, so h is followed by j and t by w.
  const Range ranges[] = {
      {0xB0A1, 0xB0C4, 'a'}, {0xB0C5, 0xB2C0, 'b'}, {0xB2C1, 0xB4ED, 'c'}, {0xB4EE, 0xB6E9, 'd'},
      {0xB6EA, 0xB7A1, 'e'}, {0xB7A2, 0xB8C0, 'f'}, {0xB8C1, 0xB9FD, 'g'}, {0xB9FE, 0xBBF6, 'h'},
      {0xBBF7, 0xBFA5, 'j'}, {0xBFA6, 0xC0AB, 'k'}, {0xC0AC, 0xC2E7, 'l'}, {0xC2E8, 0xC4C2, 'm'},
      {0xC4C3, 0xC5B5, 'n'}, {0xC5B6, 0xC5BD, 'o'}, {0xC5BE, 0xC6D9, 'p'}, {0xC6DA, 0xC8BA, 'q'},
      {0xC8BB, 0xC8F5, 'r'}, {0xC8F6, 0xCBF9, 's'}, {0xCBFA, 0xCDD9, 't'}, {0xCDDA, 0xCEF3, 'w'},
      {0xCEF4, 0xD1B8, 'x'}, {0xD1B9, 0xD4D0, 'y'}, {0xD4D1, 0xD7F9, 'z'},
  };
  const size_t count = sizeof ranges / sizeof ranges[0];
  for (size_t i = 0; i < count; ++i) {
    for (unsigned short code : {ranges[i].first, ranges[i].last}) {
      SCOPED_TRACE(testing::Message() << std::hex << code << " '" << ranges[i].letter << "'");
      const std::wstring character = FromGb2312(code);
      ASSERT_EQ(character.size(), 1u) << "not a GB2312 character";
      const std::wstring own(1, static_cast<wchar_t>(ranges[i].letter));
      EXPECT_TRUE(MbcsCompare(character.c_str(), own.c_str()));
      for (size_t neighbour : {i - 1, i + 1}) {
        // For the first row i - 1 wraps to the largest size_t, so this one test skips both the
        // missing row before 'a' and the one after 'z'.
        if (neighbour >= count) continue;
        const std::wstring other(1, static_cast<wchar_t>(ranges[neighbour].letter));
        EXPECT_FALSE(MbcsCompare(character.c_str(), other.c_str())) << "also '" << ranges[neighbour].letter << "'";
      }
    }
  }
  // 机 and 那 lie just past the start of the j and n ranges, so a boundary set a few codes too late
  // would give h or m.
  EXPECT_TRUE(WildcardMatch(L"机房", L"jf"));  // 机 ji
  EXPECT_FALSE(WildcardMatch(L"机房", L"hf"));
  EXPECT_TRUE(WildcardMatch(L"那边", L"nb"));  // 那 na
  EXPECT_FALSE(WildcardMatch(L"那边", L"mb"));
}

TEST(WildcardMatchTest, CharacterCountsAndLeftParts) {
  // Lengths count characters, not bytes: 门 is one, though it takes two bytes in GB2312.
  EXPECT_EQ(MbcsLength(L"门A1"), 3);
  EXPECT_EQ(MbcsLength(nullptr), 0);
  EXPECT_EQ(MbcsLeft(L"门A1", 2), L"门A");
  // A count beyond the end returns the whole text, and a negative one returns an empty string.
  EXPECT_EQ(MbcsLeft(L"门A1", 9), L"门A1");
  EXPECT_EQ(MbcsLeft(L"门A1", -1), L"");
}

}  // namespace
