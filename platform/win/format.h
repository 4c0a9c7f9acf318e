// printf-style formatting with the rules of the Windows C library, which the program's format strings are
// written for:
//   - in a wide format "%s"/"%c" take wide arguments and "%S"/"%C" narrow ones; in a narrow format "%s"/"%c" are
//     narrow and "%S"/"%C" wide; "%hs"/"%hc" are always narrow, "%ls"/"%lc"/"%ws"/"%wc" always wide; narrow text
//     meets wide text through the ANSI code page (936); a null string prints "(null)";
//   - "%ld"/"%lu"/"%lx" are 32-bit (LONG); "%I64d", "%lld", "%I", "%z", "%t", "%j" are 64-bit; "%I32d" is 32-bit;
//   - "%p" prints the pointer as 16 upper-case hex digits; "%n" writes nothing;
//   - the result is never cut: the text grows as needed.
#pragma once

#include <cstdarg>
#include <string>

namespace win {

void AppendFormatV(std::wstring& out, const wchar_t* format, va_list args);
void AppendFormatV(std::string& out, const char* format, va_list args);

std::wstring FormatV(const wchar_t* format, va_list args);
std::string FormatV(const char* format, va_list args);

}  // namespace win
