// Version blocks of program files: the program's own block is read from its file without running it; a file
// without one (this test program, a text file, a missing file) has no version information.
#include "platform/win/version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/error.h"
#include "platform/win/file.h"

namespace {

std::wstring Wide(const std::string& text) { return win::Utf8ToWide(text); }

TEST(VersionInfoTest, ProgramFileCarriesItsVersionBlock) {
  const std::wstring program = Wide(TELVANE_PROGRAM_PATH);
  // Starts at a value other than 0, so the check below proves that the call writes it.
  DWORD handle = 7;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  ASSERT_GE(size, sizeof(VS_FIXEDFILEINFO));
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The path "\\" names the root of the block. The pointer that comes back leads into block, so
  // the vector must outlive its use.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&info), &length));
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  // Each half packs two 16-bit numbers with the more significant one on top; together they read
  // 1.0.0.1.
  EXPECT_EQ(info->dwFileVersionMS, (1u << 16) | 0u);
  EXPECT_EQ(info->dwFileVersionLS, (0u << 16) | 1u);
  // Only the fixed part can be queried; a path to the string tables is refused.
  EXPECT_FALSE(VerQueryValueW(block.data(), L"\\StringFileInfo", reinterpret_cast<LPVOID*>(&info), &length));
}

TEST(VersionInfoTest, FilesWithoutABlockHaveNoVersion) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::string text = ::testing::TempDir() + "version_test_plain.txt";
  std::FILE* file = std::fopen(text.c_str(), "w");
  std::fputs("not a program", file);
  std::fclose(file);
  // A program without a version block, a file that is no program, and a path that does not exist.
  for (const std::wstring& path : {std::wstring(self), Wide(text), Wide(text + ".missing")}) {
    SCOPED_TRACE(win::WideToUtf8(path));
    DWORD handle = 0;
    EXPECT_EQ(GetFileVersionInfoSizeW(path.c_str(), &handle), 0u);
    // All three give the same code, so even a missing file is not reported as not found.
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    unsigned char block[64] = {};
    EXPECT_FALSE(GetFileVersionInfoW(path.c_str(), 0, sizeof(block), block));
  }
  std::remove(text.c_str());
}

}  // namespace
