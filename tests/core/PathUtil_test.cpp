/*
 * Checks the folder, path and disk space helpers against real folders. The fixture points drive D:
 * at a temporary folder through an environment variable, so paths written in the Windows way land
 * there and can be compared with what the standard file system library sees. That variable has to
 * be set before a helper is called with a D: path.
 */
#include "core/PathUtil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class PathUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    drive = fs::temp_directory_path() / ("telvane_drive_d_" + std::to_string(::getpid()));
    // A run that ended early may have left a folder with the same process id; the counts below
    // need an empty one.
    fs::remove_all(drive);
    fs::create_directories(drive);
    setenv("TELVANE_DRIVE_D", drive.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(drive); }
  fs::path drive;
};

TEST_F(PathUtilTest, CreateMultiDirMakesEveryLevelButTheDrive) {
  CreateMultiDir(L"D:\\a\\b\\c");
  EXPECT_TRUE(fs::is_directory(drive / "a" / "b" / "c"));
  // The narrow form also takes a small drive letter and forward slashes.
  CreateMultiDirA("d:/x/y");
  EXPECT_TRUE(fs::is_directory(drive / "x" / "y"));
  CreateMultiDir(L"D:\\a\\b\\c");  // existing folders are left alone
  EXPECT_TRUE(fs::is_directory(drive / "a" / "b" / "c"));

  const std::wstring tooLong = L"D:\\" + std::wstring(300, L'n');
  CreateMultiDir(tooLong.c_str());
  EXPECT_TRUE(fs::is_empty(drive / "x" / "y"));
  // Only "a" and "x" may be there: the 300-character name must leave nothing behind, not even a
  // shortened folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(drive), fs::directory_iterator()), 2);
}

TEST_F(PathUtilTest, PathExistsAcceptsTrailingSeparatorsAndFilesOnlyWhenAllowed) {
  fs::create_directories(drive / "folder");
  std::ofstream(drive / "folder" / "file.txt") << "x";
  EXPECT_TRUE(PathExists("D:\\folder\\", false));
  EXPECT_TRUE(PathExists("D:\\folder/", false));
  EXPECT_FALSE(PathExists("D:\\folder\\file.txt", false));
  EXPECT_TRUE(PathExists("D:\\folder\\file.txt", true));
  EXPECT_FALSE(PathExists("D:\\missing", true));
  // The cast chooses between the narrow and wide overloads, which a bare nullptr would leave
  // ambiguous.
  EXPECT_FALSE(PathExists(static_cast<const char*>(nullptr), true));
  // The wide form names any folder, one whose letters the system code page lacks too.
  fs::create_directories(drive / "\xC5\x81\xC3\xB3" "d\xC5\xBA");
  // The escapes spell the same name as the UTF-8 bytes above.
  EXPECT_TRUE(PathExists(L"D:\\\u0141\u00F3d\u017A\\", false));
  EXPECT_TRUE(PathExists(L"D:\\folder\\file.txt", true));
  EXPECT_FALSE(PathExists(L"D:\\folder\\file.txt", false));
  EXPECT_FALSE(PathExists(static_cast<const wchar_t*>(nullptr), true));
}

TEST_F(PathUtilTest, ProgramPathsAndDiskSpace) {
  const std::string exe = GetExePathA();
  ASSERT_FALSE(exe.empty());
  const std::string dir = GetExeDirA();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '\\');
  // The folder, with its closing backslash, must be an exact prefix of the program's path, so a
  // file name can be appended to it directly.
  EXPECT_EQ(exe.compare(0, dir.size(), dir), 0);
  EXPECT_EQ(GetExeDir().GetLength(), static_cast<int>(dir.size()));
  const CString module = GetModulePath(reinterpret_cast<const void*>(&GetExePathA));
  EXPECT_FALSE(module.IsEmpty());

  EXPECT_GT(GetDiskFreeMB(CString(L"D:\\")), 0);
  // A folder that does not exist gives -1, which callers can tell from a full disk's 0.
  EXPECT_EQ(GetDiskFreeMB(CString(L"D:\\no\\such\\folder")), -1);
}

}  // namespace
