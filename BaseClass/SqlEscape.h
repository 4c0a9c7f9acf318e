// Escaping of values for SQL text built with format strings. The result is UTF-8, without quotes: callers
// put it between single quotes.
#pragma once

#include <string>

#include "platform/win/cstring.h"

// Inputs longer than this are refused (empty result and an event-log entry): their escaped form would not fit
// the 1 MiB escape buffer.
constexpr size_t kMaxEscapeInputBytes = 524287;

std::string EscapeSqlTextA(const CString& text);
std::string EscapeSqlUtf8(const char* utf8);  // null gives an empty text
std::string EscapeSqlValue(const std::string& utf8);
