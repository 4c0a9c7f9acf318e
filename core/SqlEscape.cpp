/*
 * Turns text into the bodies of SQL literals and LIKE patterns without an open connection. The
 * escapes end in EscapeSqlBytes, which sets up the client library first and returns the text
 * without surrounding quotes. The overloads differ in how they find the length and in whether an
 * over-long value is refused.
 */
#include "core/SqlEscape.h"

#include <mysql.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "core/TextConvert.h"
#include "core/WriteLog.h"

void InitMysqlClientLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

std::string EscapeSqlBytes(const char* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return std::string();
  InitMysqlClientLibrary();  // the escape reads the library's default character set
  // The worst case is two output bytes for one input byte, plus the closing zero.
  std::vector<char> buffer(length * 2 + 1);
  const unsigned long n = mysql_escape_string(buffer.data(), bytes, static_cast<unsigned long>(length));
  return std::string(buffer.data(), n);
}

std::string EscapeSqlLike(const std::string& utf8) {
  std::string pattern;
  pattern.reserve(utf8.size() + 8);
  for (const char c : utf8) {
    // LIKE escaping comes before literal escaping because the server undoes them in the opposite
    // order: "50%" becomes "50\%", then "50\\%" in the statement.
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return EscapeSqlBytes(pattern.data(), pattern.size());
}

// Checks the shape only, not the calendar: "9999-99-99 99:99:99" passes.
bool IsSqlTimeText(const std::wstring& text) {
  static const wchar_t kShape[] = L"0000-00-00 00:00:00";
  if (text.size() != 19) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= L'0' && text[i] <= L'9';
    if (kShape[i] == L'0' ? !digit : text[i] != kShape[i]) return false;
  }
  return true;
}

std::string EscapeSqlText(const CString& text) {
  const std::string utf8 = WstringToUtf8(std::wstring(text.GetString(), static_cast<size_t>(text.GetLength())));
  return EscapeSqlBytes(utf8.data(), utf8.size());
}

std::string EscapeSqlText(const char* utf8) {
  if (utf8 == nullptr) return std::string();
  return EscapeSqlBytes(utf8, std::strlen(utf8));
}

std::string EscapeSqlText(const std::string& utf8) { return EscapeSqlBytes(utf8.data(), utf8.size()); }

int EscapeSqlText(const std::string& utf8, std::string& escaped) {
  // Cleared before the input is read, so escaped must not be the same string as utf8.
  escaped.clear();
  if (utf8.size() > kMaxEscapeInputBytes) {
    Json::Value entry;
    entry["ac"] = "db";
    entry["msg"] = "escape input too long; statement refused";
    entry["cnt"] = static_cast<Json::UInt64>(utf8.size());
    entry["func"] = "EscapeSqlText";
    WRITE_LOG(entry, 1);
    return kEscapeTooLong;
  }
  escaped = EscapeSqlBytes(utf8.data(), utf8.size());
  return kEscapeOk;
}
