// The SQL escapes that need no connection, one name per job:
//   EscapeSqlText   a value for a string literal: the result goes between single quotes;
//   EscapeSqlLike   a value for a LIKE pattern between single quotes (its own wild cards match themselves);
//   IsSqlTimeText   the one shape of time text that may enter a statement unescaped.
// A statement built on an open connection escapes there instead: XMysql::EscapeText / QuoteText (and
// EscapeTextNow on the window thread, QuoteSecret for secrets). Both give the same text for utf8mb4, the
// character set of every connection, since every connection keeps backslash escapes on. Ids never go through
// an escape: they are formatted from integers. Results are UTF-8; no identifier is ever taken from input.
#pragma once

#include <string>

#include "platform/win/cstring.h"

// The checked EscapeSqlText refuses inputs longer than this (their escaped form would not fit its 1 MiB buffer).
constexpr size_t kMaxEscapeInputBytes = 524287;

// Results of the checked EscapeSqlText.
constexpr int kEscapeOk = 0;
constexpr int kEscapeTooLong = -1;  // refused and logged; a caller builds no statement from it

// A string literal's body from UTF-8 (null gives an empty text) or from a wide text.
std::string EscapeSqlText(const char* utf8);
std::string EscapeSqlText(const std::string& utf8);
std::string EscapeSqlText(const CString& text);
// The checked form, for values that may be very long: empty input gives an empty text; an over-long input is
// refused (escaped is left empty), and the statement that was to carry it must not be sent, since an empty
// value would be stored in its place.
int EscapeSqlText(const std::string& utf8, std::string& escaped);
// A UTF-8 text for a LIKE pattern between single quotes: its "%", "_" and "\" match themselves (LIKE's escape
// character is the backslash), and the result is escaped for the literal. The caller adds its own wild cards.
std::string EscapeSqlLike(const std::string& utf8);
// True for "YYYY-MM-DD hh:mm:ss" made of digits, the only time text that enters a statement unquoted by an
// escape.
bool IsSqlTimeText(const std::wstring& text);

// The client library's global state, set up once from whichever thread comes first; the escapes and every
// connection need it.
void InitMysqlClientLibrary();
// The literal escape of any bytes, zeros included (a buffer of twice the length plus one); the connection's
// fallback when it has no connection of its own.
std::string EscapeSqlBytes(const char* bytes, size_t length);
