/*
 * Checks entered texts against a field's format and turns collected values into MySQL call, insert
 * and update statements. Names and values are handled differently: a name stands unquoted in the
 * statement, so it must pass IsSqlName, while a value goes through the caller's escaper and into
 * single quotes. The builders only produce text and leave running it to the caller. They report a
 * refusal by -1 and an error text, but do not touch the error on success, so the result has to be
 * read first. No state is kept between calls.
 */
#include "BaseClass/forms/FormSql.h"

#include <cstdlib>
#include <initializer_list>
#include <set>
#include <vector>

#include "core/Lang.h"
#include "core/TextConvert.h"
#include "core/TextFill.h"

namespace {

// Without a language table the built-in Chinese text is used, so the checks also work where none
// is loaded.
CString Text(CLang* lang, const char* key, const wchar_t* defaultText) {
  return lang != nullptr ? lang->GetText(key, defaultText) : CString(defaultText);
}

// Only the numbers the message has: a translation with a further place keeps it as written.
CString Formatted(CLang* lang, const char* key, const wchar_t* defaultText, std::initializer_list<int> numbers) {
  std::vector<CString> values;
  for (int number : numbers) values.push_back(NumberText(number));
  return FillText(Text(lang, key, defaultText), values);
}

// True when nothing is left to look at, so callers test for empty text themselves. Only ASCII
// digits count; full-width digits are refused.
bool OnlyDigits(const CString& text, int from) {
  for (int i = from; i < text.GetLength(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
  }
  return true;
}

// The rule's message, or empty when the text passes.
CString IntRule(int minValue, int maxValue, const CString& text, CLang* lang) {
  if (text.IsEmpty()) return Text(lang, "DATABASEDLG_CHECK_EMPTY", L"不能为空!");
  // A leading minus is skipped before the digit test. A lone "-" has length 1, equal to start, and
  // is refused; "+5" and " 5" fail on their first character.
  const int start = text[0] == L'-' ? 1 : 0;
  if (text.GetLength() == start || !OnlyDigits(text, start)) {
    return Text(lang, "DATABASEDLG_CHECK_INT", L"只能为整数!");
  }
  // Digits beyond the range of long long saturate, which lies outside every int range.
  const long long value = std::wcstoll(text.GetString(), nullptr, 10);
  if (value < minValue || value > maxValue) {
    return Formatted(lang, "DATABASEDLG_CHECK_INT_RANGE", L"只能是%d至%d之间的整数!", {minValue, maxValue});
  }
  return CString();
}

// Here the bounds limit the number of digits, not the value, and a bound of 0 or less is not
// applied. With 6 and 20, "12345" is refused because it has 5 digits. Empty text is refused even
// without a minimum, then with the digits message.
CString NumRule(int minValue, int maxValue, const CString& text, CLang* lang) {
  if (text.IsEmpty() && minValue > 0) return Text(lang, "DATABASEDLG_CHECK_EMPTY", L"不能为空!");
  if (text.IsEmpty() || !OnlyDigits(text, 0)) return Text(lang, "DATABASEDLG_CHECK_DIGITS", L"只能为数字!");
  const int length = text.GetLength();
  if (minValue > 0 && maxValue > 0) {
    // Equal bounds (or crossed ones) read naturally with the range message too.
    if (length < minValue || length > maxValue) {
      return Formatted(lang, "DATABASEDLG_CHECK_LEN_RANGE", L"长度只能是%d至%d字节之间!", {minValue, maxValue});
    }
  } else if (maxValue > 0 && length > maxValue) {
    return Formatted(lang, "DATABASEDLG_CHECK_LEN_MAX", L"长度只能小于%d字节!", {maxValue});
  } else if (minValue > 0 && length < minValue) {
    return Formatted(lang, "DATABASEDLG_CHECK_LEN_MIN", L"长度只能大于%d字节!", {minValue});
  }
  return CString();
}

// Writes the comma before every value but the first, giving 'a' ,'b' over two calls. The text must
// already be escaped, as it is put between the quotes unchanged.
void AppendValue(std::string& sql, bool first, const std::string& escaped) {
  sql += first ? "'" : ",'";
  sql += escaped;
  sql += "' ";
}

// Empties the statement so that a refused call leaves nothing to run, and returns -1 for the
// builders to pass straight on.
int RefuseName(const std::string& name, std::string& sql, CString& error, CLang* lang) {
  sql.clear();
  error = Text(lang, "DATABASEDLG_SQL_BAD_NAME", L"名称无效：") + Utf8ToCString(name.c_str());
  return -1;
}

// Empty entries are dropped: "a,,b" gives two names and an empty list none. Spaces are kept, so
// "a, b" yields " b", which IsSqlName then refuses.
std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound includes size() because a trailing comma puts start there; that last round finds no
  // comma, adds nothing and breaks.
  while (start <= names.size()) {
    const size_t comma = names.find(',', start);
    const size_t end = comma == std::string::npos ? names.size() : comma;
    if (end > start) parts.push_back(names.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

}  // namespace

// The bounds mean values for "int" and digit counts for "num"; other formats ignore them. For
// "int" with 1 to 65534 and the caption 服务端口, the text "0" gives 输入[服务端口]只能是1至65534之间的整数!
CString CheckFormText(const std::string& format, int minValue, int maxValue, const CString& caption,
                      const CString& text, CLang* lang) {
  CString rule;
  if (format == "int") {
    rule = IntRule(minValue, maxValue, text, lang);
  } else if (format == "num") {
    rule = NumRule(minValue, maxValue, text, lang);
  } else if (format == "noempty" && text.IsEmpty()) {
    rule = Text(lang, "DATABASEDLG_CHECK_NOEMPTY", L"内容不能为空!");
  }
  if (rule.IsEmpty()) return rule;
  return FillText(Text(lang, "DATABASEDLG_CHECK_INPUT", L"输入[%ls]%ls"), {caption, rule});
}

// Dots, spaces and backquotes are refused, so a qualified name such as db.table does not pass. A
// leading digit or a reserved word does.
bool IsSqlName(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

int BuildCallStatement(const std::string& procedure, const std::string& names, const FormValueMap& values,
                       const SqlValueEscaper& escape, std::string& sql, CString& error, CLang* lang) {
  if (!IsSqlName(procedure)) return RefuseName(procedure, sql, error, lang);
  const std::vector<std::string> parts = SplitNames(names);
  // All names are checked before the statement is begun, so a bad one late in the list cannot
  // leave a partly built call.
  for (const std::string& name : parts) {
    if (!IsSqlName(name)) return RefuseName(name, sql, error, lang);
  }
  // For the names a,b,c with values for a and c only, this builds call  p('1' ,NULL ,'3' ); and
  // returns 3, as the NULL counts too. An empty list gives call  p(); and 0, which is not a
  // failure.
  sql = "call  " + procedure + "(";
  bool first = true;
  for (const std::string& name : parts) {
    const auto found = values.find(name);
    if (found == values.end()) {
      // Leaving the argument out would shift every later one into the wrong parameter.
      sql += first ? "NULL " : ",NULL ";
    } else {
      AppendValue(sql, first, escape(found->second));
    }
    first = false;
  }
  sql += ");";
  return static_cast<int>(parts.size());
}

int BuildInsertStatement(const std::string& table, const FormValueMap& values, const SqlValueEscaper& escape,
                         std::string& sql, CString& error, CLang* lang) {
  if (!IsSqlName(table)) return RefuseName(table, sql, error, lang);
  for (const auto& value : values) {
    if (!IsSqlName(value.first)) return RefuseName(value.first, sql, error, lang);
  }
  std::string columns, list;
  bool first = true;
  // Columns and values grow in the same pass, which keeps them paired.
  for (const auto& value : values) {
    if (!first) columns += ",";
    columns += value.first;
    AppendValue(list, first, escape(value.second));
    first = false;
  }
  sql = "insert into  " + table + " (" + columns + ") value (" + list + ");";
  return static_cast<int>(values.size());
}

int BuildUpdateStatement(const std::string& table, const std::vector<std::string>& keys, const FormValueMap& values,
                         const FormValueMap& record, const SqlValueEscaper& escape, std::string& sql,
                         CString& error, CLang* lang) {
  sql.clear();
  if (!IsSqlName(table)) return RefuseName(table, sql, error, lang);
  for (const auto& value : values) {
    if (!IsSqlName(value.first)) return RefuseName(value.first, sql, error, lang);
  }
  if (keys.empty()) {
    error = Text(lang, "DATABASEDLG_SQL_NO_KEY", L"缺少主键值：");
    return -1;
  }
  // Works on a copy, from which each key is moved into the WHERE; what remains are the candidates
  // for SET. The key's value is taken from values, not from record.
  FormValueMap rest = values;
  std::string where;
  for (const std::string& key : keys) {
    const auto found = rest.find(key);
    if (!IsSqlName(key)) return RefuseName(key, sql, error, lang);
    if (found == rest.end()) {
      error = Text(lang, "DATABASEDLG_SQL_NO_KEY", L"缺少主键值：") + Utf8ToCString(key.c_str());
      return -1;
    }
    where += where.empty() ? " where " : "  and  ";
    where += key + "='" + escape(found->second) + "' ";
    // Keeps the key out of the assignments. A key listed twice is no longer found the second time
    // and ends in the missing-key error.
    rest.erase(found);
  }
  std::string assignments;
  for (const auto& value : rest) {
    const auto old = record.find(value.first);
    // Compares the raw texts before escaping, so "1" and "01" count as different. A value the
    // record lacks is always assigned.
    if (old != record.end() && old->second == value.second) continue;
    if (!assignments.empty()) assignments += ",";
    assignments += value.first + "='" + escape(value.second) + "' ";
  }
  // With key UserID=7 and UserName changed from A to B, the text is update t set UserName='B'
  // where UserID='7'. If nothing changed, sql is still filled, which tells that -1 from an error.
  sql = "update " + table + " set " + assignments + where;
  return assignments.empty() ? -1 : 1;
}
