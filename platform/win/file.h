// Files and folders: the Win32 file functions the program calls, on the Linux file system. Every path goes
// through win::ToNativePath (path.h): "\" and "/" both work, drive letters map to drive folders, narrow paths
// are ANSI (code page 936). Failures set the last error (error.h) the way Windows reports them.
//
// Departures from Windows worth knowing:
// - Names are case-sensitive on disk; FindFirstFile patterns match case-insensitively, and without 8.3 short
//   names ("*.htm" does not find "page.html").
// - FindFirstFile lists a folder in case-insensitive name order (as NTFS does), "." and ".." first, except at a
//   drive root. The listing is taken when FindFirstFile runs.
// - FILE_ATTRIBUTE_READONLY stands for "the owner may not write"; no other attribute bits exist here.
// - Files opened through OpenFile/_wfopen are never inherited by child processes, and there is no text-mode
//   newline translation ("t" is accepted and ignored; "ccs=" encodings are refused).
// - GetModuleFileName(NULL) gives the real path of the running executable in Windows form (no ".exe" is
//   added); with TELVANE_PROGRAM_DIR set it gives the executable's name inside that folder instead, so that
//   the program folder derived from it is the overridden one.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/win/error.h"
#include "platform/win/path.h"
#include "platform/win/types.h"

#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

// Error numbers the file functions report beyond those of error.h.
#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126u
#endif

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATA;

// The security-attributes arguments are accepted and ignored (pass NULL).
BOOL CreateDirectoryW(LPCWSTR path, void* securityAttributes);
BOOL CreateDirectoryA(LPCSTR path, void* securityAttributes);
BOOL RemoveDirectoryW(LPCWSTR path);
BOOL RemoveDirectoryA(LPCSTR path);
// Fails with ERROR_ACCESS_DENIED for a folder or a read-only file, as Windows does.
BOOL DeleteFileW(LPCWSTR path);
BOOL DeleteFileA(LPCSTR path);
// Copies content, permissions and last-write time. A copy onto the source itself fails
// (ERROR_SHARING_VIOLATION); a failed copy leaves no partial target behind.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists);
// MoveFile never replaces (ERROR_ALREADY_EXISTS) and copies across file systems for files.
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
BOOL MoveFileA(LPCSTR from, LPCSTR to);
// MOVEFILE_REPLACE_EXISTING, MOVEFILE_COPY_ALLOWED and MOVEFILE_WRITE_THROUGH; a move at reboot or a null
// target fails with ERROR_INVALID_PARAMETER.
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
DWORD GetFileAttributesW(LPCWSTR path);
DWORD GetFileAttributesA(LPCSTR path);
// Only FILE_ATTRIBUTE_READONLY has an effect: set, it takes write permission away; absent, the owner gets it.
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);
BOOL PathFileExistsW(LPCWSTR path);
BOOL PathFileExistsA(LPCSTR path);
// FILE_ATTRIBUTE_DIRECTORY (non-zero) for a folder, FALSE otherwise.
BOOL PathIsDirectoryW(LPCWSTR path);
BOOL PathIsDirectoryA(LPCSTR path);

// Patterns use the Windows rules: "*" any run, "?" one character (none at the end of a name or before its
// dot), "*.*" everything, "*." names without an extension, case-insensitive. INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND when the folder is missing. The handle is
// released with FindClose (not CloseHandle).
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

// Buffer contract of Windows: the length without the NUL when it fits, otherwise the size needed with the NUL.
DWORD GetCurrentDirectoryW(DWORD bufferChars, LPWSTR buffer);
DWORD GetCurrentDirectoryA(DWORD bufferBytes, LPSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);
BOOL SetCurrentDirectoryA(LPCSTR path);
// TMPDIR or "/tmp", in Windows form with a trailing "\".
DWORD GetTempPathW(DWORD bufferChars, LPWSTR buffer);
DWORD GetTempPathA(DWORD bufferBytes, LPSTR buffer);

// Module paths. A null module is the program. Windows contract: the length without the NUL, or `size` with
// the text cut to size-1 characters and ERROR_INSUFFICIENT_BUFFER when it does not fit; 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// Only a null name (the program) is known; other names fail with ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, `moduleName` is an address inside the program or a shared
// library, and the handle is that module's.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);

// statvfs of the folder (the current folder when null). Any of the outputs may be null.
BOOL GetDiskFreeSpaceExW(LPCWSTR folder, ULARGE_INTEGER* freeBytesAvailableToCaller, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes);
BOOL GetDiskFreeSpaceExA(LPCSTR folder, ULARGE_INTEGER* freeBytesAvailableToCaller, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes);
// "C:\" NUL "E:\" NUL NUL for the drives whose folder exists. Returns the length without the final NUL, or
// the size needed (with it) when the buffer is too small.
DWORD GetLogicalDriveStringsW(DWORD bufferChars, LPWSTR buffer);

// The C runtime's file opening, for Windows paths. Mode letters "r w a + b x" as in C; "t" and the Windows-only
// letters "c n N S R T D" are accepted and ignored; ", ccs=" encodings fail with EINVAL.
FILE* _wfopen(const wchar_t* path, const wchar_t* mode);
FILE* win_fopen(const char* ansiPath, const char* mode);
// 0 and the file in *file, or the errno value with *file null.
int _wfopen_s(FILE** file, const wchar_t* path, const wchar_t* mode);

// The program is a Unicode build: the names without a suffix are the wide ones.
inline BOOL CreateDirectory(LPCWSTR p, void* sa) { return CreateDirectoryW(p, sa); }
inline BOOL RemoveDirectory(LPCWSTR p) { return RemoveDirectoryW(p); }
inline BOOL DeleteFile(LPCWSTR p) { return DeleteFileW(p); }
inline BOOL CopyFile(LPCWSTR f, LPCWSTR t, BOOL failIfExists) { return CopyFileW(f, t, failIfExists); }
inline BOOL MoveFile(LPCWSTR f, LPCWSTR t) { return MoveFileW(f, t); }
inline BOOL MoveFileEx(LPCWSTR f, LPCWSTR t, DWORD flags) { return MoveFileExW(f, t, flags); }
inline DWORD GetFileAttributes(LPCWSTR p) { return GetFileAttributesW(p); }
inline BOOL SetFileAttributes(LPCWSTR p, DWORD a) { return SetFileAttributesW(p, a); }
inline BOOL PathFileExists(LPCWSTR p) { return PathFileExistsW(p); }
inline BOOL PathIsDirectory(LPCWSTR p) { return PathIsDirectoryW(p); }
inline HANDLE FindFirstFile(LPCWSTR p, WIN32_FIND_DATAW* d) { return FindFirstFileW(p, d); }
inline BOOL FindNextFile(HANDLE h, WIN32_FIND_DATAW* d) { return FindNextFileW(h, d); }
inline DWORD GetCurrentDirectory(DWORD n, LPWSTR b) { return GetCurrentDirectoryW(n, b); }
inline BOOL SetCurrentDirectory(LPCWSTR p) { return SetCurrentDirectoryW(p); }
inline DWORD GetTempPath(DWORD n, LPWSTR b) { return GetTempPathW(n, b); }
inline DWORD GetModuleFileName(HMODULE m, LPWSTR b, DWORD n) { return GetModuleFileNameW(m, b, n); }
inline HMODULE GetModuleHandle(LPCWSTR name) { return GetModuleHandleW(name); }
inline BOOL GetModuleHandleEx(DWORD f, LPCWSTR name, HMODULE* m) { return GetModuleHandleExW(f, name, m); }
inline BOOL GetDiskFreeSpaceEx(LPCWSTR f, ULARGE_INTEGER* a, ULARGE_INTEGER* t, ULARGE_INTEGER* tf) {
  return GetDiskFreeSpaceExW(f, a, t, tf);
}
inline DWORD GetLogicalDriveStrings(DWORD n, LPWSTR b) { return GetLogicalDriveStringsW(n, b); }

namespace win {
// fopen for a Windows path, wide or ANSI; null with errno set on failure.
FILE* OpenFile(std::wstring_view path, std::wstring_view mode);
FILE* OpenFile(std::string_view ansiPath, std::string_view mode);

// The size of the file at `path`; FALSE with the last error set when it cannot be read (a folder included).
BOOL GetPathFileSize(LPCWSTR path, ULONGLONG* size);
BOOL GetPathFileSize(LPCSTR ansiPath, ULONGLONG* size);

// True when `name` matches the FindFirstFile pattern `pattern` by the Windows rules above.
bool MatchFilePattern(std::wstring_view pattern, std::wstring_view name);
}  // namespace win
