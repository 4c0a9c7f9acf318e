// Code-page conversions. The "ANSI" code page of the program is 936 (GBK), as on the systems it was made for;
// wide text is wchar_t (UTF-32 here) and stands for the UTF-16 of the original.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/types.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u
#define CP_GBK 936u

#define MB_PRECOMPOSED 0x01u
#define MB_ERR_INVALID_CHARS 0x08u
#define WC_NO_BEST_FIT_CHARS 0x400u
#define WC_ERR_INVALID_CHARS 0x80u
#define WC_DEFAULTCHAR 0x40u
#define WC_COMPOSITECHECK 0x200u

// Win32 contract: with cchWideChar/cbMultiByte 0 they return the size needed; a cbMultiByte/cchWideChar of -1
// converts up to and including the terminating NUL. Returns 0 on failure (SetLastError):
// ERROR_INVALID_PARAMETER for bad arguments or an unknown code page, ERROR_INSUFFICIENT_BUFFER when the output
// is too small (nothing is written then), ERROR_NO_UNICODE_TRANSLATION for invalid input under
// MB_ERR_INVALID_CHARS (or WC_ERR_INVALID_CHARS for UTF-8). Without those flags invalid bytes become U+FFFD and
// characters that code page 936 lacks become the default character ('?' unless given; no best-fit mapping).
// Code pages: CP_ACP, CP_OEMCP, CP_THREAD_ACP and 936 are GBK; CP_UTF8. Wide characters are UTF-32, so a
// character outside the BMP counts as one wide character, not two. Thread-safe.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcChars, LPSTR dst, int dstBytes,
                        LPCSTR defaultChar, BOOL* usedDefault);

namespace win {
// Convenience forms used by the layer itself and by the program's helpers. They never fail: invalid input
// is replaced as above, and an unknown code page gives an empty result.
std::wstring ToWide(std::string_view text, UINT codePage);
std::string FromWide(std::wstring_view text, UINT codePage);
inline std::wstring Utf8ToWide(std::string_view t) { return ToWide(t, CP_UTF8); }
inline std::string WideToUtf8(std::wstring_view t) { return FromWide(t, CP_UTF8); }
inline std::wstring AnsiToWide(std::string_view t) { return ToWide(t, CP_ACP); }
inline std::string WideToAnsi(std::wstring_view t) { return FromWide(t, CP_ACP); }
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(std::string_view text);
// The text as well-formed UTF-8: each ill-formed sequence becomes U+FFFD (as ToWide decodes it).
std::string ValidUtf8(std::string_view text);
// ANSI (code page 936) bytes <-> UTF-8 bytes, as used at the file-system boundary.
std::string AnsiToUtf8(std::string_view t);
std::string Utf8ToAnsi(std::string_view t);
}  // namespace win
