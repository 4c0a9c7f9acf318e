// Files and folders through Windows paths: listing with patterns, copy, move, delete, attributes, disk space,
// current folder, module path and fopen. Every test works on the drive T:, mapped to a private folder.
#include "platform/win/file.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/error.h"
#include "tests/platform/win/scratch_dir.h"

namespace {

using testing_win::EnvOverride;
using testing_win::ScratchDir;

// Runs the Win32 file calls on real temporary folders and checks their effect from the native
// side, or prepares files natively and looks at them through Windows paths. Environment variables
// tie the two views together: drive T: stands for drive_, and the program folder for program_.
// List walks a find handle from opening to closing, and StrayFiles reports what an operation left
// behind. The last error is read straight after the failing call, before another call can replace
// it.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("TELVANE_PROGRAM_DIR", program_.path());
    env_.Set("TELVANE_DRIVE_T", drive_.path());
  }

  // The error output is written only when the search cannot start; after a successful listing the
  // caller's variable keeps its old value.
  std::vector<std::wstring> List(const wchar_t* pattern, DWORD* error = nullptr) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern, &data);
    if (h == INVALID_HANDLE_VALUE) {
      if (error) *error = GetLastError();
      return names;
    }
    // FindFirstFileW has already filled in the first entry, so it is stored before the search
    // moves on.
    do names.push_back(data.cFileName);
    while (FindNextFileW(h, &data));
    // This has to come before FindClose, which is another call that may set the last error.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return names;
  }

  // Entries of the drive folder that are not the given names (leftovers of a failed operation).
  std::vector<std::string> StrayFiles(std::initializer_list<std::string> expected) {
    // Names are read natively and from the top level alone, so leftovers inside subfolders do not
    // show.
    std::vector<std::string> stray;
    for (const auto& entry : std::filesystem::directory_iterator(drive_.path())) {
      std::string name = entry.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) stray.push_back(name);
    }
    return stray;
  }

  ScratchDir program_;
  ScratchDir drive_;
  // Declared after the two folders, so it is destroyed before them.
  EnvOverride env_;
};

using Names = std::vector<std::wstring>;

TEST_F(FileTest, FindFirstFileMatchesPatternsTheWindowsWay) {
  // The mixed case makes the order visible: plain character codes would put Data.sql before b.sql,
  // while the expected listing has b.sql first.
  for (const char* name : {"b.sql", "A.SQL", "c.sql.bak", "readme", "x.txt", "xy.txt", "Data.sql"})
    drive_.WriteFile(std::string("updatesql/") + name, "select 1;");
  std::filesystem::create_directory(drive_ / "updatesql/sub");

  struct Case {
    const wchar_t* pattern;
    Names expected;  // in listing order: "." and "..", then case-insensitive name order
  } cases[] = {
      {L"T:\\updatesql\\*.sql", {L"A.SQL", L"b.sql", L"Data.sql"}},
      {L"T:/updatesql/*.SQL", {L"A.SQL", L"b.sql", L"Data.sql"}},
      {L"T:\\updatesql\\*.*",
       {L".", L"..", L"A.SQL", L"b.sql", L"c.sql.bak", L"Data.sql", L"readme", L"sub", L"x.txt", L"xy.txt"}},
      {L"T:\\updatesql\\*",
       {L".", L"..", L"A.SQL", L"b.sql", L"c.sql.bak", L"Data.sql", L"readme", L"sub", L"x.txt", L"xy.txt"}},
      {L"T:\\updatesql\\*.", {L".", L"..", L"readme", L"sub"}},  // names without an extension
      {L"T:\\updatesql\\?.txt", {L"x.txt"}},
      {L"T:\\updatesql\\x?.txt", {L"x.txt", L"xy.txt"}},  // "?" before the dot may match nothing
      {L"T:\\updatesql\\README", {L"readme"}},
      {L"T:\\updatesql", {L"updatesql"}},  // the folder itself, found in its parent
      {L"T:\\*", {L"updatesql"}},          // a drive root has no "." and ".."
  };
  // Comparing whole vectors checks order and completeness together, so an extra or repeated entry
  // fails as well.
  for (const Case& c : cases) EXPECT_EQ(List(c.pattern), c.expected) << win::WideToUtf8(c.pattern);
}

TEST_F(FileTest, FilePatternRules) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* name;
    bool matches;
  } cases[] = {
      {L"*.sql", L"a.b.sql", true},   {L"*.sql", L"a.sql.bak", false}, {L"*.sql", L"sql", false},
      {L"a??", L"a", true},           {L"a??", L"abc", true},          {L"a??", L"abcd", false},
      {L"*.s?l", L"X.SQL", true},     {L"*.", L"a.b", false},          {L"*.*", L"noext", true},
      {L"ab*cd", L"abXXcd", true},    {L"ab*cd", L"abXXc", false},     {L"*", L"", true},
      {L"\u4e2d*.TXT", L"\u4e2d\u6587.txt", true},  {L"\u00c9T\u00c9.*", L"\u00e9t\u00e9.log", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(win::MatchFilePattern(c.pattern, c.name), c.matches)
        << win::WideToUtf8(c.pattern) << " vs " << win::WideToUtf8(c.name);
}

TEST_F(FileTest, FindFirstFileFailures) {
  // Two failures must stay distinguishable: a folder that does not exist gives the path error, and
  // an existing folder without a match gives the file error.
  DWORD error = 0;
  EXPECT_TRUE(List(L"T:\\missing\\*.sql", &error).empty());
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(List(L"T:\\*.nothing", &error).empty());
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);

  WIN32_FIND_DATAW data;
  // The address of a local variable is neither null nor INVALID_HANDLE_VALUE, so the calls must
  // recognise that it did not come from FindFirstFileW.
  int notAHandle = 0;
  EXPECT_FALSE(FindNextFileW(&notAHandle, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FindClose(&notAHandle));
}

TEST_F(FileTest, FindDataDescribesTheEntry) {
  drive_.WriteFile("five.bin", "12345");
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(L"T:\\five.bin", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The size is split into two 32-bit halves, so a caller has to combine both for files of 4 GB
  // and more.
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  // FILETIME counts 100 ns from 1601: a file written now is past 2020 (132223104000000000).
  ULONGLONG written = (ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  EXPECT_GT(written, 132223104000000000ULL);
  FindClose(h);
}

TEST_F(FileTest, CopyFileHonoursFailIfExistsAndNeverLosesTheTarget) {
  drive_.WriteFile("src.txt", "new content");
  drive_.WriteFile("dst.txt", "old");

  EXPECT_FALSE(CopyFileW(L"T:\\src.txt", L"T:\\dst.txt", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(drive_.ReadFile("dst.txt"), "old");

  EXPECT_TRUE(CopyFileW(L"T:\\src.txt", L"T:\\dst.txt", FALSE));
  EXPECT_EQ(drive_.ReadFile("dst.txt"), "new content");

  EXPECT_TRUE(CopyFileW(L"T:\\src.txt", L"T:\\fresh.txt", TRUE));
  EXPECT_EQ(drive_.ReadFile("fresh.txt"), "new content");

  // Copying a file onto itself must not empty it.
  EXPECT_FALSE(CopyFileW(L"T:\\src.txt", L"T:/src.txt", FALSE));
  // The two arguments differ in their slashes but name one file, so comparing them as given would
  // not reveal it. Opening the target for writing first would already have emptied the source.
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(drive_.ReadFile("src.txt"), "new content");

  EXPECT_FALSE(CopyFileW(L"T:\\missing.txt", L"T:\\x.txt", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CopyFileW(L"T:\\src.txt", L"T:\\no\\such\\folder.txt", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // Neither the refused copies nor the successful ones may leave partial or temporary files, and
  // x.txt must not have appeared.
  EXPECT_TRUE(StrayFiles({"src.txt", "dst.txt", "fresh.txt"}).empty());
}

TEST_F(FileTest, CopyFileKeepsLastWriteTime) {
  drive_.WriteFile("old.txt", "x");
  // Two days back is far enough that a copy stamped with the current time cannot pass.
  std::filesystem::last_write_time(drive_ / "old.txt", std::filesystem::file_time_type::clock::now() -
                                                           std::chrono::hours(48));
  ASSERT_TRUE(CopyFileW(L"T:\\old.txt", L"T:\\copy.txt", TRUE));
  EXPECT_EQ(std::filesystem::last_write_time(drive_ / "copy.txt"), std::filesystem::last_write_time(drive_ / "old.txt"));
}

TEST_F(FileTest, MoveFileExReplacesOnlyWhenAsked) {
  drive_.WriteFile("a.txt", "A");
  drive_.WriteFile("b.txt", "B");

  EXPECT_FALSE(MoveFileW(L"T:\\a.txt", L"T:\\b.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(MoveFileExW(L"T:\\a.txt", L"T:\\b.txt", 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Both contents are checked because a refused move must leave the source as well as the target
  // untouched.
  EXPECT_EQ(drive_.ReadFile("a.txt"), "A");
  EXPECT_EQ(drive_.ReadFile("b.txt"), "B");

  EXPECT_TRUE(MoveFileExW(L"T:\\a.txt", L"T:\\b.txt", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(drive_.ReadFile("b.txt"), "A");
  EXPECT_FALSE(std::filesystem::exists(drive_ / "a.txt"));

  // Folders move, but never over something.
  std::filesystem::create_directories(drive_ / "dir1/inner");
  std::filesystem::create_directories(drive_ / "dir2");
  // The replace flag does not extend to folders, even though dir2 is empty. The next move depends
  // on dir1 having stayed where it was.
  EXPECT_FALSE(MoveFileExW(L"T:\\dir1", L"T:\\dir2", MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(MoveFileW(L"T:\\dir1", L"T:\\dir3"));
  EXPECT_TRUE(std::filesystem::exists(drive_ / "dir3/inner"));

  EXPECT_FALSE(MoveFileExW(L"T:\\b.txt", L"T:\\c.txt", MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(MoveFileExW(L"T:\\b.txt", nullptr, 0));
}

TEST_F(FileTest, MoveFileCopiesAcrossFileSystems) {
  // /dev/shm is a tmpfs on Linux: another file system than the scratch folder's in most setups.
  std::string shm = "/dev/shm/telvane_move_" + std::to_string(getpid());
  struct statvfs a, b;
  // Equal file system ids would make the move a plain rename and leave the copying path untested,
  // so the test is skipped.
  if (statvfs("/dev/shm", &a) != 0 || statvfs(drive_.path().c_str(), &b) != 0 || a.f_fsid == b.f_fsid)
    GTEST_SKIP() << "no second file system";
  env_.Set("TELVANE_DRIVE_S", "/dev/shm");
  drive_.WriteFile("video.mp4", "frames");
  std::wstring target = L"S:\\telvane_move_" + std::to_wstring(getpid());
  // With flags 0 a move to another file system is refused, while MoveFileW carries it out; the
  // source must be gone afterwards.
  EXPECT_FALSE(MoveFileExW(L"T:\\video.mp4", target.c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
  EXPECT_TRUE(MoveFileW(L"T:\\video.mp4", target.c_str()));
  EXPECT_FALSE(std::filesystem::exists(drive_ / "video.mp4"));
  EXPECT_TRUE(std::filesystem::exists(shm));
  // The target lies outside the scratch folders, so it has to be removed here.
  std::filesystem::remove(shm);
}

TEST_F(FileTest, FoldersAndAttributes) {
  EXPECT_TRUE(CreateDirectoryW(L"T:\\Record", nullptr));
  EXPECT_FALSE(CreateDirectoryW(L"T:\\Record", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Just the last part of a path is created, so the absent T:\a is a path error and not a reason
  // to create both levels.
  EXPECT_FALSE(CreateDirectoryW(L"T:\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(CreateDirectoryW(L"T:", nullptr));  // a drive root always exists
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

  // No call above creates the day folder; writing the file brings it into being, and the checks
  // below rely on both.
  drive_.WriteFile("Record/day/file.mp4", "x");
  EXPECT_EQ(GetFileAttributesW(L"T:\\Record\\day"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(L"T:\\Record\\day\\file.mp4"), FILE_ATTRIBUTE_NORMAL);
  // As with searches, an absent last part gives the file error and an absent folder before it the
  // path error.
  EXPECT_EQ(GetFileAttributesW(L"T:\\Record\\day\\none.mp4"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(L"T:\\Record\\none\\none.mp4"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(PathFileExistsW(L"T:\\Record\\day\\file.mp4"));
  EXPECT_TRUE(PathIsDirectoryW(L"T:\\Record\\day\\"));
  EXPECT_FALSE(PathIsDirectoryW(L"T:\\Record\\day\\file.mp4"));

  // The folder still holds file.mp4 at this point. The same call succeeds further down, once the
  // file has been deleted.
  EXPECT_FALSE(RemoveDirectoryW(L"T:\\Record\\day"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);

  // A read-only file is not deleted until it gets normal attributes again.
  ASSERT_TRUE(SetFileAttributesW(L"T:\\Record\\day\\file.mp4", FILE_ATTRIBUTE_READONLY));
  // The read-only attribute stands alone: FILE_ATTRIBUTE_NORMAL is reported when there is nothing
  // else to report and is not combined with it.
  EXPECT_EQ(GetFileAttributesW(L"T:\\Record\\day\\file.mp4"), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(DeleteFileW(L"T:\\Record\\day\\file.mp4"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributesW(L"T:\\Record\\day\\file.mp4", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(L"T:\\Record\\day\\file.mp4"));
  EXPECT_FALSE(DeleteFileW(L"T:\\Record\\day"));  // not a file
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(RemoveDirectoryW(L"T:\\Record\\day"));

  EXPECT_FALSE(DeleteFileW(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FileTest, FileSizeByPath) {
  drive_.WriteFile("seven.bin", "1234567");
  ULONGLONG size = 0;
  EXPECT_TRUE(win::GetPathFileSize(L"T:\\seven.bin", &size));
  EXPECT_EQ(size, 7u);
  EXPECT_TRUE(win::GetPathFileSize("T:\\seven.bin", &size));
  // A folder counts as a failure and not as a size of 0, so callers must look at the result before
  // using the number.
  EXPECT_FALSE(win::GetPathFileSize(L"T:\\", &size));
  EXPECT_FALSE(win::GetPathFileSize(L"T:\\none.bin", &size));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileTest, DiskFreeSpaceComesFromTheDrivesFileSystem) {
  ULARGE_INTEGER available{}, total{}, totalFree{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"T:\\", &available, &total, &totalFree));
  struct statvfs vfs;
  ASSERT_EQ(statvfs(drive_.path().c_str(), &vfs), 0);
  // The cast comes before the multiplication so that the product is computed in 64 bits whatever
  // the width of the field types.
  EXPECT_EQ(total.QuadPart, ULONGLONG(vfs.f_blocks) * vfs.f_frsize);
  EXPECT_GT(total.QuadPart, 0u);
  // Free space can change while the test runs, so it is not compared with vfs; only the order of
  // the three numbers is fixed. Space open to the caller may be less than the free total because
  // file systems can reserve blocks.
  EXPECT_LE(available.QuadPart, totalFree.QuadPart);
  EXPECT_LE(totalFree.QuadPart, total.QuadPart);
  EXPECT_TRUE(GetDiskFreeSpaceExW(L"T:\\", &available, nullptr, nullptr));  // outputs are optional

  EXPECT_FALSE(GetDiskFreeSpaceExW(L"T:\\no\\such\\folder", &available, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, LogicalDrivesAreTheDriveFoldersThatExist) {
  // A folder named after the letter below drives is enough to make E: exist, whereas T: comes from
  // its environment variable.
  std::filesystem::create_directories(program_ / "drives/e");
  wchar_t buffer[256];
  DWORD length = GetLogicalDriveStringsW(256, buffer);
  ASSERT_GT(length, 0u);
  std::vector<std::wstring> drives;
  for (const wchar_t* p = buffer; *p; p += wcslen(p) + 1) drives.push_back(p);
  EXPECT_NE(std::find(drives.begin(), drives.end(), L"E:\\"), drives.end());
  EXPECT_NE(std::find(drives.begin(), drives.end(), L"T:\\"), drives.end());
  EXPECT_EQ(std::find(drives.begin(), drives.end(), L"Q:\\"), drives.end());
  // The successful length leaves out the final NUL and the needed size includes it. With just E:
  // and T: that would be 8 and 9.
  EXPECT_EQ(GetLogicalDriveStringsW(3, buffer), length + 1);  // too small: the size needed
}

TEST_F(FileTest, CurrentAndTemporaryFolders) {
  // The current folder belongs to the whole process, so it is saved here and restored below; later
  // tests would otherwise start inside a scratch folder.
  std::string before = std::filesystem::current_path().string();
  std::filesystem::create_directories(drive_ / "work");
  ASSERT_TRUE(SetCurrentDirectoryW(L"T:\\work"));
  wchar_t buffer[MAX_PATH];
  DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
  EXPECT_EQ(std::wstring(buffer), L"T:\\work");
  // T:\work has seven characters without the NUL; the call with too little room reports eight,
  // with it.
  EXPECT_EQ(length, 7u);
  EXPECT_EQ(GetCurrentDirectoryW(3, buffer), 8u);  // too small: the size needed with the NUL
  // Relative paths are now relative to T:\work.
  EXPECT_TRUE(CreateDirectoryW(L"jslog", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(drive_ / "work/jslog"));
  EXPECT_FALSE(SetCurrentDirectoryW(L"T:\\none"));
  std::filesystem::current_path(before);

  env_.Set("TMPDIR", drive_.path());
  length = GetTempPathW(MAX_PATH, buffer);
  // The native TMPDIR is translated back to its drive, and the result ends in a backslash so that
  // a file name can be appended directly.
  EXPECT_EQ(std::wstring(buffer), L"T:\\");
  EXPECT_EQ(length, 3u);
}

TEST_F(FileTest, ModuleFileNameIsTheExecutableInWindowsForm) {
  std::string exe = std::filesystem::canonical("/proc/self/exe").string();
  std::string exeName = exe.substr(exe.rfind('/') + 1);
  wchar_t buffer[1024];
  // With TELVANE_PROGRAM_DIR the program seems to run from that folder.
  DWORD length = GetModuleFileNameW(nullptr, buffer, 1024);
  EXPECT_EQ(std::wstring(buffer, length), win::ProgramFolder() + win::Utf8ToWide(exeName));

  // Without the override the real location is reported, and converting it back must give the
  // canonical native path. It starts with a backslash because no drive letter covers it.
  env_.Set("TELVANE_PROGRAM_DIR", std::nullopt);
  length = GetModuleFileNameW(nullptr, buffer, 1024);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(win::ToNativePath(std::wstring(buffer, length)), exe);
  EXPECT_EQ(buffer[0], L'\\');

  // A buffer that is too small: cut, NUL-terminated, its size returned.
  wchar_t small[8];
  // Eight elements hold seven characters and the NUL. Returning the full buffer size marks the
  // cut, since a result that fits is reported without its NUL and so is smaller.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 8), 8u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(small[7], L'\0');
  EXPECT_EQ(std::wstring(small), std::wstring(buffer, 7));
}

TEST_F(FileTest, ModuleOfAnAddress) {
  env_.Set("TELVANE_PROGRAM_DIR", std::nullopt);
  wchar_t buffer[1024];
  HMODULE module = nullptr;
  // An address inside this program is the program.
  static int insideProgram = 0;
  // With the address flag the name parameter carries an address and not a string, hence the cast.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&insideProgram), &module));
  EXPECT_EQ(module, GetModuleHandleW(nullptr));
  DWORD length = GetModuleFileNameW(module, buffer, 1024);
  EXPECT_EQ(win::ToNativePath(std::wstring(buffer, length)), std::filesystem::canonical("/proc/self/exe").string());

  // An address inside a shared library is that library (the C++ runtime, which no sanitizer replaces).
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&std::terminate)), &module));
  length = GetModuleFileNameW(module, buffer, 1024);
  ASSERT_GT(length, 0u);
  EXPECT_NE(std::wstring(buffer, length).find(L"libstdc++"), std::wstring::npos);

  // The address lies inside the program but is not a module handle; it has to go through
  // GetModuleHandleExW first, so using it directly fails.
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&insideProgram), buffer, 1024), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(FileTest, OpenFileTakesWindowsPathsAndModes) {
  // Append mode creates the log when it does not exist yet, which is the case here.
  FILE* f = _wfopen(L"T:\\jslog.log", L"ab+");
  ASSERT_NE(f, nullptr);
  fputs("{\"a\":1}\n\n", f);
  fclose(f);
  f = _wfopen(L"T:/jslog.log", L"rt");
  ASSERT_NE(f, nullptr);
  char line[32] = {};
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "{\"a\":1}\n");  // no newline translation
  EXPECT_EQ(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);  // never inherited by children
  fclose(f);

  // An encoding request is refused and not silently ignored, as is the unknown mode below. Both
  // set errno and not the last error.
  EXPECT_EQ(_wfopen(L"T:\\jslog.log", L"r, ccs=UTF-8"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(win_fopen("T:\\jslog.log", "q"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(_wfopen(L"T:\\jslog.log", L"wx"), nullptr);  // exclusive create of an existing file
  EXPECT_EQ(errno, EEXIST);

  // The pointer starts with a non-null dummy value to prove that a failed open resets it. The
  // error comes back as the return value, and 0 means success.
  FILE* out = reinterpret_cast<FILE*>(1);
  EXPECT_EQ(_wfopen_s(&out, L"T:\\missing\\x.txt", L"rb"), ENOENT);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(_wfopen_s(&out, L"T:\\jslog.log", L"rb"), 0);
  ASSERT_NE(out, nullptr);
  fclose(out);
}

}  // namespace
