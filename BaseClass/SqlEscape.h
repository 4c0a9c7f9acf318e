// Escaping of values for SQL text built with format strings. The result is UTF-8, without quotes: callers
// put it between single quotes.
#pragma once

#include <string>

#include "platform/win/cstring.h"

// EscapeSqlValue refuses inputs longer than this (their escaped form would not fit its 1 MiB buffer).
constexpr size_t kMaxEscapeInputBytes = 524287;

// Results of EscapeSqlValue.
constexpr int kEscapeOk = 0;
constexpr int kEscapeTooLong = -1;  // refused and logged; a caller builds no statement from it

std::string EscapeSqlTextA(const CString& text);
std::string EscapeSqlUtf8(const char* utf8);  // null gives an empty text
// Empty input gives an empty text. An over-long input is refused (escaped is left empty): the statement
// that was to carry it must not be sent, since an empty value would be stored in its place.
int EscapeSqlValue(const std::string& utf8, std::string& escaped);
// The client library's global state, set up once from whichever thread comes first; the escapes and every
// connection need it.
void InitMysqlClientLibrary();
// Escapes any length (a buffer of twice the length plus one), for callers that hold bytes with zeros.
std::string EscapeSqlBytes(const char* bytes, size_t length);
// A UTF-8 text for a LIKE pattern between single quotes: its "%", "_" and "\" match themselves (LIKE's escape
// character is the backslash), and the result is escaped for the literal. The caller adds its own wild cards.
std::string EscapeSqlLikeUtf8(const std::string& utf8);
// True for "YYYY-MM-DD hh:mm:ss" made of digits, the only time text that enters a statement unquoted by an
// escape.
bool IsSqlTimeText(const std::wstring& text);
