// Device search matching: wildcards, case, and pinyin initials of Chinese characters.
#include "core/WildcardMatch.h"

#include <gtest/gtest.h>

namespace {

TEST(WildcardMatchTest, PatternsByTheNumberOfStars) {
  struct Case {
    const wchar_t* text;
    const wchar_t* pattern;
    bool match;
  };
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
  EXPECT_TRUE(MbcsCompare(L"A大", L"ad"));
  EXPECT_FALSE(MbcsCompare(L"A大", L"a"));
}

TEST(WildcardMatchTest, CharacterCountsAndLeftParts) {
  EXPECT_EQ(MbcsLength(L"门A1"), 3);
  EXPECT_EQ(MbcsLength(nullptr), 0);
  EXPECT_EQ(MbcsLeft(L"门A1", 2), L"门A");
  EXPECT_EQ(MbcsLeft(L"门A1", 9), L"门A1");
  EXPECT_EQ(MbcsLeft(L"门A1", -1), L"");
}

}  // namespace
