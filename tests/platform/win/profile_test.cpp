// Initialisation files: "config.ini" with section "Config" read the Win32 way, and edits that keep the rest.
#include "platform/win/profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "tests/platform/win/scratch_dir.h"

namespace {

using testing_win::EnvOverride;
using testing_win::ScratchDir;

// The tests rely on the details here: CRLF line ends, blanks after the first value, one key in two
// sections, and the blank line that closes [Config]. The writing test also searches for
// "msgport=16883" and "empty=" literally.
const char kConfigIni[] =
    "; server addresses\r\n"
    "[Config]\r\n"
    "apihost = http://api.example.test/v1  \r\n"
    "MsgHost=\"msg.example.test\"\r\n"
    "msgport=16883\r\n"
    "negative=-5\r\n"
    "mixed=12abc\r\n"
    "word=abc\r\n"
    "empty=\r\n"
    "\r\n"
    "[Other]\r\n"
    "apihost=other\r\n";

class ProfileTest : public ::testing::Test {
 protected:
  // Points the program folder at the scratch folder, since that is where a bare name such as
  // "config.ini" is looked up.
  void SetUp() override {
    env_.Set("TELVANE_PROGRAM_DIR", program_.path());
    program_.WriteFile("config.ini", kConfigIni);
  }

  // Builds the string from the returned count and not up to the NUL, so a wrong count shows up as
  // a wrong value.
  std::wstring Read(const wchar_t* section, const wchar_t* key, const wchar_t* def = L"dflt",
                    const wchar_t* file = L"config.ini") {
    wchar_t buffer[256];
    DWORD n = GetPrivateProfileStringW(section, key, def, buffer, 256, file);
    return std::wstring(buffer, n);
  }

  // Declared before env_ and so destroyed after it: the variable is restored before the folder it
  // names is removed.
  ScratchDir program_;
  EnvOverride env_;
};

TEST_F(ProfileTest, ReadsValuesTheWindowsWay) {
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* def;
    const wchar_t* expected;
  } cases[] = {
      {L"Config", L"apihost", L"x", L"http://api.example.test/v1"},  // trimmed
      {L"config", L"APIHOST", L"x", L"http://api.example.test/v1"},  // names ignore case
      {L"Config", L"msghost", L"x", L"msg.example.test"},            // quotes removed
      {L"Other", L"apihost", L"x", L"other"},
      {L"Config", L"missing", L"default  ", L"default"},  // the default loses its trailing blanks
      {L"Missing", L"apihost", nullptr, L""},
      {L"Config", L"empty", L"x", L""},  // present but empty is not missing
  };
  for (const Case& c : cases)
    EXPECT_EQ(Read(c.section, c.key, c.def), c.expected) << win::WideToUtf8(c.section) << "/" << win::WideToUtf8(c.key);

  // A missing file is no error for the reader; the default comes back.
  EXPECT_EQ(Read(L"Config", L"apihost", L"none", L"no-such.ini"), L"none");
}

TEST_F(ProfileTest, FileNameWithFolderOrDrive) {
  program_.WriteFile("config/other.ini", "[Config]\nk=v\n");
  EXPECT_EQ(Read(L"Config", L"k", L"", L"config\\other.ini"), L"v");
  EXPECT_EQ(Read(L"Config", L"k", L"", (win::ProgramFolder() + L"config\\other.ini").c_str()), L"v");
}

// Five places hold four characters and the NUL, so "16883" becomes "1688" and the count is 4.
TEST_F(ProfileTest, ValueThatDoesNotFitIsCut) {
  wchar_t buffer[5];
  EXPECT_EQ(GetPrivateProfileStringW(L"Config", L"msgport", L"", buffer, 5, L"config.ini"), 4u);
  EXPECT_STREQ(buffer, L"1688");
}

TEST_F(ProfileTest, ListsSectionAndKeyNames) {
  wchar_t buffer[256];
  // Each name ends in a NUL that is counted: 7 for "Config" and 6 for "Other" make 13. The closing
  // NUL is not counted, hence n + 1 = 14 characters to compare.
  DWORD n = GetPrivateProfileStringW(nullptr, nullptr, L"", buffer, 256, L"config.ini");
  EXPECT_EQ(std::wstring(buffer, n + 1), std::wstring(L"Config\0Other\0\0", 14));
  n = GetPrivateProfileStringW(L"Other", nullptr, L"", buffer, 256, L"config.ini");
  EXPECT_EQ(std::wstring(buffer, n + 1), std::wstring(L"apihost\0\0", 9));
  // A list that does not fit is cut and ends in two NULs; size-2 comes back.
  n = GetPrivateProfileStringW(nullptr, nullptr, L"", buffer, 9, L"config.ini");
  // "Config" and its NUL take 7 of the 9 places and the two closing NULs the rest, so nothing of
  // "Other" is left.
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(std::wstring(buffer, 9), std::wstring(L"Config\0\0\0", 9));
}

// Digits are read up to the first other character, so "12abc" gives 12 and "abc" gives 0, not the
// default. An empty value does give the default. A negative number comes back wrapped: -5 as
// 4294967291.
TEST_F(ProfileTest, ReadsIntegers) {
  struct Case {
    const wchar_t* key;
    INT def;
    UINT expected;
  } cases[] = {
      {L"msgport", 1, 16883u},
      {L"negative", 1, static_cast<UINT>(-5)},
      {L"mixed", 1, 12u},
      {L"word", 1, 0u},
      {L"empty", 7, 7u},
      {L"missing", 16883, 16883u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetPrivateProfileIntW(L"Config", c.key, c.def, L"config.ini"), c.expected) << win::WideToUtf8(c.key);
  EXPECT_EQ(GetPrivateProfileIntA("Config", "msgport", 0, "config.ini"), 16883u);
}

TEST_F(ProfileTest, WritingChangesOnlyTheLineConcerned) {
  // The names are given in another letter case on purpose: they must match the existing line,
  // whose own spelling stays in the file.
  ASSERT_TRUE(WritePrivateProfileStringW(L"config", L"MSGPORT", L"9000", L"config.ini"));
  std::string expected = kConfigIni;
  expected.replace(expected.find("msgport=16883"), 13, "msgport=9000");
  EXPECT_EQ(program_.ReadFile("config.ini"), expected);

  // A new key joins the end of its section, before the blank line that closes it.
  ASSERT_TRUE(WritePrivateProfileStringW(L"Config", L"newkey", L"v", L"config.ini"));
  // "empty=" with its CRLF is 8 characters, so the new line goes in right after it.
  expected.replace(expected.find("empty=\r\n") + 8, 0, "newkey=v\r\n");
  EXPECT_EQ(program_.ReadFile("config.ini"), expected);

  // Null value: the key goes; null key: the section goes.
  ASSERT_TRUE(WritePrivateProfileStringW(L"Config", L"newkey", nullptr, L"config.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(L"Other", nullptr, nullptr, L"config.ini"));
  EXPECT_EQ(Read(L"Config", L"newkey", L"gone"), L"gone");
  EXPECT_EQ(Read(L"Other", L"apihost", L"gone"), L"gone");
  EXPECT_EQ(Read(L"Config", L"msgport"), L"9000");
  EXPECT_EQ(program_.ReadFile("config.ini").find("; server addresses\r\n"), 0u);
}

TEST_F(ProfileTest, WritingCreatesFileAndSection) {
  ASSERT_TRUE(WritePrivateProfileStringW(L"Config", L"apihost", L"h", L"fresh.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(L"Second", L"k", L"v", L"fresh.ini"));
  EXPECT_EQ(program_.ReadFile("fresh.ini"), "[Config]\r\napihost=h\r\n[Second]\r\nk=v\r\n");

  // The file is created when needed, but not the folders leading to it.
  EXPECT_FALSE(WritePrivateProfileStringW(L"Config", L"k", L"v", L"no\\such\\folder.ini"));
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, L"k", L"v", L"fresh.ini"));
}

TEST_F(ProfileTest, AnsiFilesAreCodePage936AndMarkedFilesKeepTheirEncoding) {
  // "中文" is d6 d0 ce c4 in code page 936.
  ASSERT_TRUE(WritePrivateProfileStringW(L"Config", L"title", L"\u4e2d\u6587", L"gbk.ini"));
  EXPECT_EQ(program_.ReadFile("gbk.ini"), "[Config]\r\ntitle=\xD6\xD0\xCE\xC4\r\n");
  char narrow[16];
  // The narrow call counts bytes: two characters of two bytes each give 4.
  EXPECT_EQ(GetPrivateProfileStringA("Config", "title", "", narrow, 16, "gbk.ini"), 4u);
  EXPECT_STREQ(narrow, "\xD6\xD0\xCE\xC4");

  program_.WriteFile("utf8.ini", "\xEF\xBB\xBF[Config]\ntitle=\xE4\xB8\xAD\n");
  EXPECT_EQ(Read(L"Config", L"title", L"", L"utf8.ini"), L"\u4e2d");
  ASSERT_TRUE(WritePrivateProfileStringW(L"Config", L"title", L"\u6587", L"utf8.ini"));
  // The mark at the start and the bare LF line ends both survive the edit; only the value changes.
  EXPECT_EQ(program_.ReadFile("utf8.ini"), "\xEF\xBB\xBF[Config]\ntitle=\xE6\x96\x87\n");

  // The length is given because the text is full of NULs and would otherwise stop at the first
  // one: a mark of 2 bytes and 10 characters of 2 bytes make 22. Low bytes come first, so "-" (2D)
  // and 4E form U+4E2D.
  program_.WriteFile("utf16.ini", std::string("\xFF\xFE[\0C\0]\0\r\0\n\0k\0=\0-\x4e\r\0\n\0", 22));
  EXPECT_EQ(Read(L"C", L"k", L"", L"utf16.ini"), L"\u4e2d");
}

}  // namespace
