/*
 * Escapes text for SQL literals with mysql_escape_string, which needs no connection: the public
 * calls reduce their input to UTF-8 bytes and a length, and one shared helper refuses and logs
 * over-long input, returning an empty text.
 */
#include "BaseClass/SqlEscape.h"

#include <mysql.h>

#include <cstring>
#include <vector>

#include "BaseClass/TextConvert.h"
#include "BaseClass/WriteLog.h"

namespace {

std::string Escape(const char* text, size_t length, const char* func, int line) {
  if (length > kMaxEscapeInputBytes) {
    Json::Value entry;
    entry["ac"] = "db";
    entry["msg"] = "escape input too long";
    entry["cnt"] = static_cast<Json::UInt64>(length);
    entry["f"] = __FILE__;
    entry["ln"] = line;
    entry["func"] = func;
    g_WriteLog.Write(entry, 1);
    return std::string();
  }
  // In the worst case every byte gains a backslash, and the library adds a terminating zero: 3
  // bytes need 7.
  std::vector<char> buffer(length * 2 + 1);
  const unsigned long n = mysql_escape_string(buffer.data(), text, static_cast<unsigned long>(length));
  return std::string(buffer.data(), n);
}

}  // namespace

std::string EscapeSqlTextA(const CString& text) {
  const std::string utf8 = WstringToUtf8(std::wstring(text.GetString(), static_cast<size_t>(text.GetLength())));
  return Escape(utf8.data(), utf8.size(), "EscapeSqlTextA", __LINE__);
}

std::string EscapeSqlUtf8(const char* utf8) {
  // Must come before strlen, which cannot take null.
  if (utf8 == nullptr) return std::string();
  return Escape(utf8, std::strlen(utf8), "EscapeSqlUtf8", __LINE__);
}

std::string EscapeSqlValue(const std::string& utf8) {
  if (utf8.empty()) return std::string();
  return Escape(utf8.data(), utf8.size(), "EscapeSqlValue", __LINE__);
}
