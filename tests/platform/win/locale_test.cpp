// Locale values, variant dates and the folder search: the first day of the week as a run-wide setting, the
// date forms the program writes, and CFileFind's step-and-look-ahead loop with its entry paths.
#include "platform/win/locale.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/win/filefind.h"
#include "tests/platform/win/scratch_dir.h"

namespace {

TEST(Locale, FirstDayOfWeekIsASettingOfTheRun) {
  wchar_t text[4] = {};
  // The returned length counts the terminator: one digit plus the null makes 2.
  ASSERT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, text, 4), 2);
  EXPECT_STREQ(text, L"0") << "Monday, as the program's Chinese locale has it";
  ASSERT_TRUE(SetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, L"6"));
  GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, text, 4);
  EXPECT_STREQ(text, L"6");
  // Days run from 0 to 6, so 7 is the first value refused.
  EXPECT_FALSE(SetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, L"7"));
  // A buffer of one character has no room for the digit and its terminator, so the call returns 0
  // and reports the reason through the last error.
  EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, text, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, 0x1234, text, 4), 0);
  // The setting is shared by the whole run, so the value found at the start is put back; otherwise
  // later tests in this process would see 6.
  SetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, L"0");
}

TEST(VarDate, ReadsTheFormsTheProgramWrites) {
  struct Case {
    const wchar_t* text;
    HRESULT result;
    // Null where the text must be refused; the formatted comparison is then skipped.
    const wchar_t* expect;  // Format("%Y-%m-%d %H:%M:%S") of the date
  };
  // Missing time parts count as zero, so 10:20 becomes 10:20:00. The two February rows differ in
  // the year alone: 2024 is a leap year and has a 29th, 2023 does not.
  const Case cases[] = {
      {L"2024-02-29", S_OK, L"2024-02-29 00:00:00"},
      {L"2024-02-29 10:20", S_OK, L"2024-02-29 10:20:00"},
      {L"2024-02-29 10:20:30", S_OK, L"2024-02-29 10:20:30"},
      {L"2024/02/29", S_OK, L"2024-02-29 00:00:00"},
      {L"2023-02-29", DISP_E_TYPEMISMATCH, nullptr},
      {L"12%", DISP_E_TYPEMISMATCH, nullptr},
      {L"", DISP_E_TYPEMISMATCH, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(CString(c.text)).GetString());
    // Starting from a value that none of the rows expects means a success that failed to write the
    // date would be caught.
    DATE date = -1;
    EXPECT_EQ(VarDateFromStr(c.text, LOCALE_USER_DEFAULT, 0, &date), c.result);
    if (c.expect) {
      EXPECT_EQ(COleDateTime(date).Format(L"%Y-%m-%d %H:%M:%S"), CString(c.expect));
    }
  }
  EXPECT_EQ(VarDateFromStr(nullptr, LOCALE_USER_DEFAULT, 0, nullptr), E_INVALIDARG);
}

TEST(FileFind, StepsThroughEveryEntryWithItsPath) {
  testing_win::ScratchDir dir;
  dir.WriteFile("2024-05-03/a.mp4", "x");
  dir.WriteFile("2024-05-04.txt", "xy");
  dir.WriteFile("other", "");
  CFileFind find;
  // The pattern matches the folder 2024-05-03 and the file 2024-05-04.txt but not "other". The
  // search does not descend, so a.mp4 must not turn up in either set.
  const CString pattern = CString(dir.path().c_str()) + L"\\2024-05*";
  ASSERT_TRUE(find.FindFile(pattern));
  std::set<CString> folders, files;
  BOOL more = TRUE;
  while (more) {
    // FindNextFile moves to the next entry and tells whether another one follows. The body must
    // therefore still handle the current entry when this returns FALSE, or the last match would be
    // lost.
    more = find.FindNextFile();
    if (find.IsDots()) continue;
    EXPECT_EQ(find.GetFilePath(), CString(dir.path().c_str()) + L"\\" + find.GetFileName());
    (find.IsDirectory() ? folders : files).insert(find.GetFileName());
    if (!find.IsDirectory()) {
      // The one file that matches holds "xy", hence two bytes.
      EXPECT_EQ(find.GetLength(), 2u);
    }
  }
  EXPECT_EQ(folders, std::set<CString>{L"2024-05-03"});
  EXPECT_EQ(files, std::set<CString>{L"2024-05-04.txt"});
  EXPECT_FALSE(find.FindFile(CString(dir.path().c_str()) + L"/none*"));
  // After a search that found nothing there is no entry to step to, so stepping fails as well.
  EXPECT_FALSE(find.FindNextFile());
}

}  // namespace
