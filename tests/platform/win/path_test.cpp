// Windows paths to Linux paths and back: separators, drive folders, the program folder, ANSI names.
#include "platform/win/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/win/codepage.h"
#include "platform/win/file.h"
#include "tests/platform/win/scratch_dir.h"

namespace {

using testing_win::EnvOverride;
using testing_win::ScratchDir;

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("TELVANE_PROGRAM_DIR", program_.path());
    for (const char* letter : {"C", "D", "E", "X"}) env_.Set(std::string("TELVANE_DRIVE_") + letter, std::nullopt);
  }
  std::string Program(const std::string& rest) const { return program_.path() + "/" + rest; }

  ScratchDir program_;
  EnvOverride env_;
};

TEST_F(PathTest, SeparatorsAndRelativePaths) {
  struct Case {
    const wchar_t* windows;
    const char* native;
  } cases[] = {
      {L"config\\setting.xml", "config/setting.xml"},
      {L"Skin/lang.xml", "Skin/lang.xml"},
      {L"a\\\\b//c\\", "a/b/c/"},
      {L".\\jslog", "./jslog"},
      {L"..\\x\\y", "../x/y"},  // relative paths are left to the file system, ".." included
      {L"\\opt\\telvane\\x", "/opt/telvane/x"},
      {L"\\a\\..\\..\\b\\.\\c", "/b/c"},  // rooted: ".." stops at the root
      {L"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(win::ToNativePath(c.windows), c.native) << "for " << win::WideToUtf8(c.windows);
}

TEST_F(PathTest, DriveLettersMapToDriveFoldersUnderTheProgramFolder) {
  struct Case {
    const wchar_t* windows;
    std::string native;
  } cases[] = {
      {L"c:\\player_dbg.cfg", Program("drives/c/player_dbg.cfg")},
      {L"C:/Record/2021-05-17", Program("drives/c/Record/2021-05-17")},
      {L"e:", Program("drives/e/")},
      {L"E:\\", Program("drives/e/")},
      {L"d:rel\\file", Program("drives/d/rel/file")},
      {L"X:\\..\\..\\etc\\passwd", Program("drives/x/etc/passwd")},  // never leaves the drive
  };
  for (const Case& c : cases) EXPECT_EQ(win::ToNativePath(c.windows), c.native) << "for " << win::WideToUtf8(c.windows);
  // Converting a drive path creates its folder, so that "e:" exists as a folder, as a drive root would.
  for (const char* drive : {"c", "d", "e", "x"}) EXPECT_TRUE(IsFolder(Program("drives/") + drive)) << drive;
}

TEST_F(PathTest, DriveVariableNamesAnotherFolder) {
  ScratchDir elsewhere;
  env_.Set("TELVANE_DRIVE_E", elsewhere.path() + "/debug/");
  EXPECT_EQ(win::ToNativePath(L"e:\\Telvane_1.log"), elsewhere.path() + "/debug/Telvane_1.log");
  EXPECT_EQ(win::ToNativePath("E:"), elsewhere.path() + "/debug/");
  EXPECT_TRUE(IsFolder(elsewhere.path() + "/debug"));  // created on first use
  EXPECT_FALSE(IsFolder(Program("drives/e")));
  // And the way back names the drive.
  EXPECT_EQ(win::ToWindowsPath(elsewhere.path() + "/debug/a/b.txt"), L"E:\\a\\b.txt");
}

TEST_F(PathTest, NativePathsComeBackInWindowsForm) {
  struct Case {
    std::string native;
    const wchar_t* windows;
  } cases[] = {
      {Program("drives/c/a/b.txt"), L"C:\\a\\b.txt"},
      {Program("drives/e"), L"E:\\"},
      {"/opt/telvane/Telvane", L"\\opt\\telvane\\Telvane"},
      {"relative/x", L"relative\\x"},
  };
  for (const Case& c : cases) EXPECT_EQ(win::ToWindowsPath(c.native), c.windows) << c.native;
  // A folder that merely begins like a drive folder is not on the drive.
  std::wstring expected = win::Utf8ToWide(Program("drives/cc/x"));
  for (wchar_t& c : expected) c = (c == L'/') ? L'\\' : c;
  EXPECT_EQ(win::ToWindowsPath(Program("drives/cc/x")), expected);
}

TEST_F(PathTest, ProgramFolderEndsInBackslashAndMapsBack) {
  std::wstring folder = win::ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), L'\\');
  // The program's own way of building paths reaches the file in the program folder.
  EXPECT_EQ(win::ToNativePath(folder + L"Skin\\lang.xml"), Program("Skin/lang.xml"));
}

TEST_F(PathTest, ProgramFolderWithoutOverrideIsTheExecutablesFolder) {
  env_.Set("TELVANE_PROGRAM_DIR", std::nullopt);
  std::string exe = std::filesystem::canonical("/proc/self/exe").string();
  EXPECT_EQ(win::ExecutablePathNative(), exe);
  EXPECT_EQ(win::ProgramFolderNative(), exe.substr(0, exe.rfind('/') + 1));
}

TEST_F(PathTest, AnsiNamesAreCodePage936AndReachTheDiskAsUtf8) {
  // "乗" is 81 5C in code page 936: its second byte is a backslash and must not split the name.
  EXPECT_EQ(win::ToNativePath("\x81\x5C\\a.txt"), "\xE4\xB9\x97/a.txt");
  // "中文" is d6 d0 ce c4.
  const char* ansi = "C:\\\xD6\xD0\xCE\xC4\\\xD6\xD0.txt";
  EXPECT_EQ(win::ToNativePath(ansi), Program("drives/c/\xE4\xB8\xAD\xE6\x96\x87/\xE4\xB8\xAD.txt"));

  ASSERT_TRUE(CreateDirectoryA("C:\\\xD6\xD0\xCE\xC4", nullptr));
  FILE* f = win_fopen(ansi, "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_TRUE(std::filesystem::exists(Program("drives/c/中文/中.txt")));
  // The found name comes back in the program's code page, the full path in Windows form.
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA("C:\\\xD6\xD0\xCE\xC4\\*.txt", &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(found.cFileName, "\xD6\xD0.txt");
  FindClose(h);
  EXPECT_EQ(win::ToWindowsPathA(Program("drives/c/中文/中.txt")), ansi);
}

}  // namespace
