// Small helpers of the project model for building SQL text and reading row values.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cwctype>
#include <string>

#include "platform/win/format.h"

// printf-style formatting of a narrow (UTF-8) statement, with the Windows C library's rules ("%lld" 64-bit).
inline std::string SqlFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = win::FormatV(format, args);
  va_end(args);
  return text;
}

// A signed decimal number from the start of a text: leading white space and a sign allowed, parsing stops at
// the first other character, 0 without digits. Saturates instead of overflowing.
inline int64_t ParseLeadingInt64(const std::wstring& text) {
  size_t pos = 0;
  while (pos < text.size() && std::iswspace(static_cast<wint_t>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == L'-' || text[pos] == L'+')) negative = text[pos++] == L'-';
  uint64_t value = 0;
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9'; ++pos) {
    const uint64_t digit = static_cast<uint64_t>(text[pos] - L'0');
    if (value > (limit - digit) / 10) {
      value = limit;
      break;
    }
    value = value * 10 + digit;
  }
  return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

// A whole decimal number and nothing else (an optional sign, digits); false for anything else.
inline bool ParseWholeInt64(const std::string& text, int64_t& value) {
  if (text.empty()) return false;
  size_t pos = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (pos == text.size() || text.size() - pos > 18) return false;
  for (size_t i = pos; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  value = std::stoll(text);
  return true;
}
