// The last-error slot of each thread and the translation of C library error numbers.
#include "platform/win/error.h"

#include <cerrno>

namespace {
// Each thread starts with ERROR_SUCCESS and sees only the codes set on that thread.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// Errno values outside the table keep their number, marked with the customer bit.
constexpr DWORD kCustomerBit = 0x20000000u;
}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

namespace win {

// Several numbers share one code, EACCES, EPERM and EROFS for example, so a result cannot be
// turned back into errno.
DWORD ErrnoToWin32(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL:
    case ESRCH: return ERROR_INVALID_PARAMETER;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBUSY: return ERROR_BUSY;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ENXIO:
    case ENODEV: return ERROR_NOT_READY;
    case EIO: return ERROR_GEN_FAILURE;
    case EILSEQ: return ERROR_NO_UNICODE_TRANSLATION;
    // The number stays readable in the low bits: 71 becomes 0x20000047.
    default: return kCustomerBit | static_cast<DWORD>(err);
  }
}

DWORD SetLastErrorFromErrno() {
  // errno is read first, so call this directly after the failing call, before anything else can
  // change it. With errno at 0 the last error becomes ERROR_SUCCESS.
  const DWORD code = ErrnoToWin32(errno);
  SetLastError(code);
  return code;
}

}  // namespace win
