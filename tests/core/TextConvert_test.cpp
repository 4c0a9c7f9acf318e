/*
 * Checks conversions between UTF-8, wide text and the code page 936 bytes, along with the small
 * trimming and number helpers. The conversions differ mainly in how they treat text they cannot
 * carry over: some throw, some substitute a '?', and one refuses and leaves its output alone. The
 * tables hold raw byte escapes so that the expected bytes do not depend on the source file's
 * encoding.
 */
#include "core/TextConvert.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(TextConvert, Utf8AndWideRoundTrip) {
  const std::string utf8 = "A\xe4\xb8\xad\xf0\x9f\x98\x80z";  // A, 中, an emoji, z
  const std::wstring wide = Utf8ToWide(utf8);
  EXPECT_EQ(wide, std::wstring(L"A中\U0001F600z"));
  EXPECT_EQ(WideToUtf8(wide), utf8);
  EXPECT_EQ(Utf8ToWstring(utf8), wide);
  EXPECT_EQ(WstringToUtf8(wide), utf8);
  EXPECT_EQ(CStringToUtf8(CString(L"中")), "\xe4\xb8\xad");
  EXPECT_EQ(Utf8ToCString("\xe4\xb8\xad"), CString(L"中"));
  EXPECT_TRUE(Utf8ToCString(nullptr).IsEmpty());
  EXPECT_TRUE(Utf8ToWide("").empty());
}

TEST(TextConvert, CheckingPairThrowsOnInvalidUtf8QuietPairDoesNot) {
  // FF and FE never occur in valid UTF-8, so the input is wrong whatever follows.
  const std::string bad = "ab\xff\xfe";
  try {
    Utf8ToWide(bad);
    // Reached only if nothing was thrown; it fails the test and returns from it.
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid UTF-8 sequence.");
  }
  EXPECT_NO_THROW(Utf8ToWstring(bad));
}

TEST(TextConvert, Utf8ToAnsiEmitsOnlyEachCharactersOwnBytes) {
  struct Case {
    std::string utf8;
    std::string ansi;
  } cases[] = {
      {"A\xe4\xb8\xad", "A\xd6\xd0"},  // A中
      {"abc", "abc"},
      // A character with no code page 936 form becomes one "?" byte, never a stale byte of the one before.
      {"\xe4\xb8\xad\xe0\xa4\x85", "\xd6\xd0?"},
      {"\xe4\xb8", ""},  // a sequence cut off by the end of the input is dropped
  };
  for (const Case& c : cases) {
    // Old content shows that the result replaces the output text and is not appended to it.
    std::string out = "junk";
    const int n = Utf8ToAnsi(out, c.utf8.data(), static_cast<int>(c.utf8.size()));
    EXPECT_EQ(out, c.ansi);
    EXPECT_EQ(n, static_cast<int>(c.ansi.size()));
  }
}

TEST(TextConvert, GbkToHexAndFormatInt64) {
  // One byte 41 for A and two bytes d6 d0 for 中, in small hex digits without separators.
  EXPECT_EQ(GbkToHex(CString(L"A中")), CString(L"41d6d0"));
  EXPECT_TRUE(GbkToHex(CString()).IsEmpty());
  // The smallest value is written as a subtraction because 9223372036854775808 alone does not fit
  // a signed 64-bit literal.
  EXPECT_EQ(FormatInt64(-9223372036854775807LL - 1), CString(L"-9223372036854775808"));
}

TEST(TextConvert, WideToAnsiExactRefusesWhatCodePage936Lacks) {
  struct Case {
    const wchar_t* text;
    bool exact;
    const char* bytes;
  } cases[] = {
      {L"pass", true, "pass"},
      {L"中文a?", true, "\xd6\xd0\xce\xc4" "a?"},
      {L"", true, ""},
      {L"pass\U0001F600", false, nullptr},
      {L"한글pw", false, nullptr},
      {L"D:\\video\\a.jpg", true, "D:\\video\\a.jpg"},
      {L"D:\\\u5F55\u50CF", true, "D:\\\xC2\xBC\xCF\xF1"},  // 录像
      {L"D:\\\u0141\u00F3d\u017A", false, nullptr},
      {L"Zo\u00EB", false, nullptr},
  };
  for (const Case& c : cases) {
    // A refusal must leave the caller's text as it was, so the marker has to survive in the rows
    // that are not exact.
    std::string out = "untouched";
    EXPECT_EQ(WideToAnsiExact(CString(c.text), &out), c.exact) << ::testing::PrintToString(std::wstring(c.text));
    // Refused rows have a null bytes pointer, and a std::string must not be built from that; the
    // condition keeps it from being read.
    EXPECT_EQ(out, c.exact ? std::string(c.bytes) : std::string("untouched"));
  }
}

TEST(TextConvert, TrimTextAndTextToInt) {
  std::string blank = " \t\r\n";
  EXPECT_EQ(TrimText(blank), "");
  std::string padded = "  a b\r\n";
  EXPECT_EQ(TrimText(padded), "a b");

  // Anything that is not wholly a number within int gives 0, so callers cannot tell bad text from
  // a real zero. 2147483647 is the largest int and still passes, while 99999999999 gives 0 instead
  // of wrapping or stopping at the maximum.
  const struct {
    const char* text;
    int value;
  } cases[] = {{" 42\r\n", 42}, {"-17", -17}, {"+5", 5}, {"42abc", 0}, {"", 0}, {"99999999999", 0},
               {"2147483647", 2147483647}, {"- 3", 0},
               // only " \t\r\n" are trimmed: other blanks are something besides the number
               {"\v42", 0}, {"\f42", 0}, {"42\v", 0}, {"\t\v42", 0}, {"-\v4", 0}};
  for (const auto& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << c.text;
}

}  // namespace
