/*
 * Builds the result in one left-to-right pass over the source, so a "%" inside an inserted value
 * is never read as a conversion. ReadConversion measures what starts at a "%", and FillText then
 * takes the next value and pads it. The conversion letter is not checked against the value.
 */
#include "core/TextFill.h"

#include <cwchar>
#include <string>
#include <vector>

namespace {

bool IsFlag(wchar_t c) { return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
// wcschr also finds the terminating null of its list, so L'\0' has to be ruled out first.
bool IsConversion(wchar_t c) { return c != L'\0' && std::wcschr(L"diouxXeEfFgGaAcCsSpn", c) != nullptr; }

// The conversion that starts at text[at] (a "%"): its length, flags and width; 0 when none starts there.
size_t ReadConversion(const std::wstring& text, size_t at, bool* left, bool* zero, size_t* width) {
  size_t i = at + 1;
  *left = *zero = false;
  *width = 0;
  for (; i < text.size() && IsFlag(text[i]); ++i) {
    if (text[i] == L'-') *left = true;
    if (text[i] == L'0') *zero = true;
  }
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // Further digits are consumed but not added, which keeps the width below 10000: "%12345d"
    // gives 1234.
    if (*width < 1000) *width = *width * 10 + static_cast<size_t>(text[i] - L'0');
  }
  // The precision is skipped, not applied: "%.1f" leaves the value's decimals as the caller wrote
  // them.
  if (i < text.size() && text[i] == L'.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
    }
  }
  if (text.compare(i, 3, L"I64") == 0 || text.compare(i, 3, L"I32") == 0) {
    i += 3;
  } else {
    while (i < text.size() && text[i] != L'\0' && std::wcschr(L"hlLwIzjt", text[i]) != nullptr) ++i;
  }
  if (i >= text.size() || !IsConversion(text[i])) return 0;
  return i + 1 - at;
}

}  // namespace

CString FillText(const CString& text, const std::vector<CString>& values) {
  const std::wstring source(text.GetString());
  const std::vector<CString>& queue = values;
  std::wstring out;
  size_t next = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    if (source[i] != L'%') {
      out += source[i];
      continue;
    }
    if (i + 1 < source.size() && source[i + 1] == L'%') {
      out += L'%';
      ++i;
      continue;
    }
    bool left = false, zero = false;
    size_t width = 0;
    const size_t length = ReadConversion(source, i, &left, &zero, &width);
    // Only the "%" is copied and no value is used up; scanning resumes at the character after it.
    if (length == 0 || next >= queue.size()) {
      out += source[i];
      continue;
    }
    const std::wstring value(queue[next++].GetString());
    const size_t pad = width > value.size() ? width - value.size() : 0;
    // The sign goes before the zeros: "-42" in "%05d" gives "-0042".
    if (!left && zero && !value.empty() && value[0] == L'-') {
      out += L'-';
      out.append(pad, L'0');
      out += value.substr(1);
    } else {
      if (!left) out.append(pad, zero ? L'0' : L' ');
      out += value;
    }
    if (left) out.append(pad, L' ');
    // The loop's own ++i steps over the conversion's last character.
    i += length - 1;
  }
  return CString(out.c_str());
}

CString NumberText(long long value) { return CString(std::to_wstring(value).c_str()); }
