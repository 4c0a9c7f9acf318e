// Names that become path components, and the recording folder of a device.
#include "core/FileNameUtil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace {

// Control characters, spaces, both slashes and the characters Windows reserves are refused, as are
// "." and "..", while "..." and letters beyond ASCII pass.
TEST(FileNameUtilTest, ValidFileNames) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"192.168.1.10", true}, {L"前门", true},   {L"cam_01-a", true}, {L"p2p:ABC123", false}, {L"a/b", false},
      {L"a\\b", false},        {L"a b", false},   {L"x<y", false},     {L"x>y", false},        {L"a|b", false},
      {L"\"q\"", false},       {L"a*", false},    {L"a?", false},      {L"", false},           {L".", false},
      {L"..", false},          {L"...", true},    {L"a\tb", false},    {L"a\nb", false},       {L"a\rb", false},
      {L"\x1F", false},        {L"a\x7F", false}, {L"ö\u00A0x", true},
  };
  for (const auto& [name, valid] : cases)
    EXPECT_EQ(IsValidFileName(CString(name)), valid) << CStringA(name).GetString();
  // The limit of 255 counts characters, not bytes: this name would take 765 bytes in UTF-8 and
  // still passes.
  EXPECT_TRUE(IsValidFileName(CString(std::wstring(255, L'门').c_str())));
  EXPECT_FALSE(IsValidFileName(CString(std::wstring(256, L'a').c_str())));
}

// A looser rule than IsValidFileName: spaces and colons are fine here, and only separators, empty
// names and the two dot names are refused.
TEST(FileNameUtilTest, NamesThatStayInTheirFolder) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"Ann Lee_7 1.jpg", true}, {L"p2p:ABC_1.jpg", true}, {L"前门_.jpg", true}, {L"...", true},
      {L"", false},               {L".", false},            {L"..", false},     {L"../x.jpg", false},
      {L"a/b.jpg", false},        {L"a\\b.jpg", false},     {L"\\x.jpg", false},
  };
  for (const auto& [name, stays] : cases) EXPECT_EQ(StaysInFolder(CString(name)), stays) << CStringA(name).GetString();
  // The explicit length 4 keeps the NUL inside the string. A check that stopped at the NUL would
  // see just "a" and miss the slash behind it.
  EXPECT_FALSE(StaysInFolder(CString(std::wstring(L"a\0/b", 4).c_str(), 4)));
}

TEST(FileNameUtilTest, RecordFolderText) {
  EXPECT_EQ(MakeDeviceRecordDir(L"cam1", L"", false), CString(L".\\Record\\cam1\\"));
  EXPECT_EQ(MakeDeviceRecordDir(L"cam1", L"D:\\video", false), CString(L"D:\\video\\Record\\cam1\\"));
  EXPECT_EQ(MakeDeviceRecordDir(L"cam1", L"D:\\video\\", false), CString(L"D:\\video\\Record\\cam1\\"));
  // A closing forward slash also counts as a separator, so no backslash is put after it.
  EXPECT_EQ(MakeDeviceRecordDir(L"cam1", L"D:/video/", false), CString(L"D:/video/Record\\cam1\\"));
}

TEST(FileNameUtilTest, RecordFolderIsCreatedLevelByLevel) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("recdir_" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  const CString dir((base / "video").wstring().c_str());

  EXPECT_EQ(MakeDeviceRecordDir(L"cam1", dir, false), dir + L"\\Record\\cam1\\");
  EXPECT_FALSE(fs::exists(base / "video"));
  MakeDeviceRecordDir(L"cam1", dir, true);
  // The given directory itself is created too, because its parent already exists.
  EXPECT_TRUE(fs::is_directory(base / "video" / "Record" / "cam1"));
  MakeDeviceRecordDir(L"cam1", dir, true);  // existing folders are fine

  // Folders above the directory are not created.
  const CString deep((base / "no" / "such").wstring().c_str());
  MakeDeviceRecordDir(L"cam1", deep, true);
  EXPECT_FALSE(fs::exists(base / "no"));
  fs::remove_all(base);
}

}  // namespace
