// Conversions between the program's three text forms: wide window text (CString, std::wstring), UTF-8 for the
// database, JSON and XML (std::string), and the ANSI code page (936) for a few device texts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/cstring.h"

// Quiet pair: an unconvertible text gives an empty result.
std::wstring Utf8ToWstring(const std::string& utf8);
std::string WstringToUtf8(const std::wstring& wide);

// Checking pair: failures throw std::exception ("Invalid UTF-8 sequence.", "Error in conversion.", "La falla!").
std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const std::wstring& wide);

std::string CStringToUtf8(const CString& text);
CString Utf8ToCString(const char* utf8);  // null gives an empty text

// Text from outside the program (cameras, files, folder listings), which may be any bytes: each ill-formed UTF-8
// sequence becomes U+FFFD; it never throws. Null gives an empty text. (win::ValidUtf8 keeps such text as UTF-8.)
CString Utf8ToCStringLenient(const char* utf8);

// Decodes UTF-8 one sequence at a time into ANSI (code page 936) bytes; returns the byte count written to out.
int Utf8ToAnsi(std::string& out, const char* utf8, int byteCount);

// The text in code page 936, each byte as two lower-case hex digits ("A中" -> "41d6d0").
CString GbkToHex(const CString& text);

// The text in the ANSI code page (936), the code page of every text the cameras store. False, with *out left
// alone, when a character has no code there: a "?" in its place would give the camera another text than the one
// typed (a password nobody knows), and a path the camera SDK would not find. Callers refuse such a text with a
// message before anything is sent.
bool WideToAnsiExact(const CString& text, std::string* out);

CString FormatInt64(int64_t value);

// Removes " \t\r\n" from both ends, in place.
std::string& TrimText(std::string& text);

// A trimmed decimal number with an optional sign; 0 when empty, when anything else remains, or out of range.
int TextToInt(const std::string& text);
