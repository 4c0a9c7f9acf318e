// The last error is per thread; errno values map to the Win32 codes the program tests for.
#include "platform/win/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(LastError, IsKeptPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seenByOther = 1;
  std::thread other([&seenByOther] {
    seenByOther = GetLastError();
    SetLastError(ERROR_TIMEOUT);
  });
  other.join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(LastError, MapsErrnoValues) {
  const std::vector<std::pair<int, DWORD>> cases = {
      {0, ERROR_SUCCESS},
      {ENOENT, ERROR_FILE_NOT_FOUND},
      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED},
      {EEXIST, ERROR_ALREADY_EXISTS},
      {ENOSPC, ERROR_DISK_FULL},
      {EINVAL, ERROR_INVALID_PARAMETER},
      {ETIMEDOUT, ERROR_TIMEOUT},
      {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
      {EBADF, ERROR_INVALID_HANDLE},
  };
  for (const auto& [err, code] : cases) EXPECT_EQ(win::ErrnoToWin32(err), code) << "errno " << err;
  // Unlisted values stay distinct, marked with the customer bit.
  EXPECT_EQ(win::ErrnoToWin32(EDOM), 0x20000000u | static_cast<DWORD>(EDOM));

  errno = ENOENT;
  EXPECT_EQ(win::SetLastErrorFromErrno(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
