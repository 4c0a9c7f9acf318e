// Initialisation files ("config.ini", section "Config") read and written the Win32 way.
//
// - Section and key names match case-insensitively; the first section and the first key of a name count.
// - Values are trimmed, and one pair of enclosing quotes ('...' or "...") is removed when reading.
// - A file starting with a UTF-16LE or UTF-8 byte-order mark keeps that encoding; any other file is ANSI
//   (code page 936), and new files are written as ANSI with "\r\n" line ends.
// - A file name without a drive or a leading separator is taken relative to the program folder (where
//   Windows would use its Windows folder).
// - Writes replace the file whole (a temporary file takes its place), keeping every other line as it was.
// - All profile calls of the process are serialised.
#pragma once

#include "platform/win/types.h"

// The value of `key` in `section`, or `defaultValue` (trailing blanks removed; empty when null). A null
// section lists the section names, a null key the keys of the section, each ending in NUL and the list in one
// more NUL. Returns the characters copied without the final NUL; a value that does not fit is cut and
// size-1 returned, a list that does not fit is cut and size-2 returned.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
// The value read as a decimal integer with an optional sign (digits up to the first other character; no
// digits give 0); `defaultValue` when the key is missing or empty. A negative value comes back as its UINT bits.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// Sets `key` to `value`, creating the file and the section when needed. A null value removes the key, a null
// key removes the whole section.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

inline DWORD GetPrivateProfileString(LPCWSTR s, LPCWSTR k, LPCWSTR d, LPWSTR b, DWORD n, LPCWSTR f) {
  return GetPrivateProfileStringW(s, k, d, b, n, f);
}
inline UINT GetPrivateProfileInt(LPCWSTR s, LPCWSTR k, INT d, LPCWSTR f) {
  return GetPrivateProfileIntW(s, k, d, f);
}
inline BOOL WritePrivateProfileString(LPCWSTR s, LPCWSTR k, LPCWSTR v, LPCWSTR f) {
  return WritePrivateProfileStringW(s, k, v, f);
}
