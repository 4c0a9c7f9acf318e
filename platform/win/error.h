// The calling thread's last-error code (GetLastError/SetLastError) and the error numbers the layer reports.
#pragma once

#include "platform/win/types.h"

DWORD GetLastError();
void SetLastError(DWORD code);

#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NO_MORE_FILES 18u
#define ERROR_NOT_READY 21u
#define ERROR_WRITE_FAULT 29u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_NO_UNICODE_TRANSLATION 1113u
#define ERROR_INVALID_WINDOW_HANDLE 1400u
#define ERROR_TIMEOUT 1460u

namespace win {
// Maps an errno value to the nearest Win32 error code (unknown values are passed through offset by 0x20000000,
// the customer bit, so that they stay distinct).
DWORD ErrnoToWin32(int err);
// Sets the last error from errno and returns it.
DWORD SetLastErrorFromErrno();
}  // namespace win
