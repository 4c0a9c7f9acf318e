/*
 * Turns POSIX file results into their Win32 counterparts (error codes, file times, attribute bits)
 * and reads or replaces whole files. Failures of the read and replace functions go through
 * SetLastErrorForPath, which looks at the parent folder to choose between the two "not found"
 * codes. Both replace functions share ReplaceWithMode, which writes a temporary file, flushes it
 * and renames it over the target, so a failure before the rename leaves the old file as it was.
 */
#include "platform/win/fsutil.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "platform/win/error.h"
#include "platform/win/file.h"

namespace win {
namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochIn1601Seconds = 11644473600LL;

// Works on the text alone, after dropping trailing slashes: "/a/b/" gives "/a", "/a" gives "/",
// and a bare "a" gives ".", the current folder.
std::string ParentOf(const std::string& nativePath) {
  std::string path = nativePath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// write may take only part of the bytes, so the loop drops what was written and goes on with the
// rest. On false, errno still holds the cause, which the caller reads.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

DWORD SetLastErrorForPath(int err, const std::string& nativePath) {
  DWORD code;
  if (err == ENOENT) {
    struct stat st;
    // The parent must be a folder, not merely exist. This stat may change errno, which does no
    // harm because the caller's value came in as `err`.
    bool folderThere = stat(ParentOf(nativePath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    code = folderThere ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  } else if (err == ENOTDIR) {
    code = ERROR_PATH_NOT_FOUND;
  } else if (err == ENOTEMPTY) {
    code = ERROR_DIR_NOT_EMPTY;
  } else if (err == EXDEV) {
    code = ERROR_NOT_SAME_DEVICE;
  } else if (err == ENOSPC) {
    code = ERROR_DISK_FULL;
  } else {
    code = ErrnoToWin32(err);
  }
  SetLastError(code);
  return code;
}

FILETIME FileTimeFromTimespec(const struct timespec& ts) {
  // The shift to 1601 is added while the value is still signed, so times before 1970 also come out
  // right. For second 0 and 250 ns the result is 116444736000000000 + 2 ticks; the remaining 50 ns
  // are dropped.
  uint64_t ticks = static_cast<uint64_t>(ts.tv_sec + kUnixEpochIn1601Seconds) * 10000000ULL +
                   static_cast<uint64_t>(ts.tv_nsec) / 100;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

DWORD AttributesFromStat(const struct stat& st) {
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool ReadWholeFile(const std::string& nativePath, std::string* bytes) {
  int fd = open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorForPath(errno, nativePath);
    return false;
  }
  // Cleared only once the file is open: a failed open leaves the caller's string alone, while a
  // failed read leaves the part read so far.
  bytes->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastErrorForPath(errno, nativePath);
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

namespace {

// mode < 0: a new file gets the usual 0666 less the umask and a replaced one keeps its permissions; otherwise the
// file gets exactly `mode`, from its creation on.
bool ReplaceWithMode(const std::string& nativePath, std::string_view bytes, int mode) {
  static std::atomic<unsigned> sequence{0};
  struct stat old;
  const bool keepMode = mode < 0 && stat(nativePath.c_str(), &old) == 0;

  // The process id and the counter keep concurrent writers, in other processes or threads, on
  // different names. Staying in the target's folder keeps the rename within one file system.
  std::string temp = nativePath + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(sequence++);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode < 0 ? 0666 : mode);
  if (fd < 0) {
    SetLastErrorForPath(errno, nativePath);
    return false;
  }
  // The order matters: fchmod sets the exact bits that open had reduced by the umask, and fsync
  // puts the content on disk before the rename can expose it. The first failing step stops the
  // chain, leaving its errno for the next line.
  bool ok = WriteAll(fd, bytes) && (!keepMode || fchmod(fd, old.st_mode & 07777) == 0) &&
            (mode < 0 || fchmod(fd, static_cast<mode_t>(mode)) == 0) && fsync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(temp.c_str(), nativePath.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    SetLastErrorForPath(err, nativePath);
  }
  return ok;
}

}  // namespace

bool ReplaceFileContent(const std::string& nativePath, std::string_view bytes) {
  return ReplaceWithMode(nativePath, bytes, -1);
}

bool ReplaceOwnerOnlyFile(const std::string& nativePath, std::string_view bytes) {
  return ReplaceWithMode(nativePath, bytes, 0600);
}

}  // namespace win
