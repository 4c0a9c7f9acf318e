/*
 * Reads and writes INI files behind the Win32 profile calls. The exported calls check their
 * arguments, the A forms turn them into wide text, and the work is done by ReadProfile and
 * WriteProfile. Both load the whole file into a list of lines and find sections and keys by
 * scanning it; nothing is cached, so a change on disk shows at the next call. A write edits the
 * lines in memory, encodes them with the encoding and line end found on loading, and replaces the
 * file. One mutex covers loading for a read, and the full load, edit and replace cycle for a
 * write.
 */
#include "platform/win/profile.h"

#include <wctype.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/error.h"
#include "platform/win/fsutil.h"
#include "platform/win/path.h"

namespace {

// Not recursive: ReadProfile and WriteProfile take it, so the helpers they call must not.
std::mutex g_profileLock;

enum class Encoding { Ansi, Utf8WithMark, Utf16WithMark };

// The lines are stored without their line ends; the other fields hold what EncodeIni needs to put
// the text back together. The defaults describe an empty or missing file.
struct IniText {
  Encoding encoding = Encoding::Ansi;
  std::wstring newline = L"\r\n";
  bool endsWithNewline = true;
  std::vector<std::wstring> lines;
};

// Lines [first, end) of one section; `header` is the line of its "[name]".
struct SectionSpan {
  // Kept apart from `first` because removing a section erases from the header on, while a key
  // search starts below it. All three are indexes into IniText::lines and go stale once lines are
  // inserted or erased.
  size_t header;
  size_t first;
  size_t end;
};

// ---- encoding ---------------------------------------------------------------------------------------------

std::wstring DecodeUtf16Le(std::string_view bytes) {
  std::wstring out;
  // An odd last byte is dropped, since a unit needs two.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    // A high surrogate followed by a low one becomes a single character: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      char32_t low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        out += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        // Skips the low half; the loop's own step skips the high one.
        i += 2;
        continue;
      }
    }
    // A surrogate without its partner is kept as it is, and EncodeUtf16Le writes the same unit
    // back.
    out += static_cast<wchar_t>(unit);
  }
  return out;
}

std::string EncodeUtf16Le(std::wstring_view text) {
  std::string out;
  auto put = [&out](char32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
  };
  for (wchar_t c : text) {
    char32_t cp = static_cast<char32_t>(c);
    if (cp >= 0x10000) {
      // Undoes the joining in DecodeUtf16Le: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
      // give D83D and whose low ten bits 0x200 give DE00.
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

IniText ParseIni(std::string_view bytes) {
  IniText ini;
  std::wstring text;
  // The mark is cut off before decoding, or it would become part of the first line and hide a
  // header there. EncodeIni puts it back.
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    ini.encoding = Encoding::Utf16WithMark;
    text = DecodeUtf16Le(bytes.substr(2));
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    ini.encoding = Encoding::Utf8WithMark;
    text = win::Utf8ToWide(bytes.substr(3));
  } else {
    text = win::AnsiToWide(bytes);
  }
  // A single "\r\n" anywhere selects "\r\n" for the whole file; "\n" is chosen only when no "\r\n"
  // occurs. Text without any line end keeps the default.
  if (!text.empty() && text.find(L"\r\n") == std::wstring::npos && text.find(L'\n') != std::wstring::npos)
    ini.newline = L"\n";
  ini.endsWithNewline = text.empty() || text.back() == L'\n';
  size_t start = 0;
  // A final line end adds no empty line: "a\nb\n" and "a\nb" both give two lines and differ only
  // in endsWithNewline.
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    ini.lines.push_back(std::move(line));
    start = end + 1;
  }
  return ini;
}

std::string EncodeIni(const IniText& ini) {
  std::wstring text;
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    text += ini.lines[i];
    // The last line gets a line end only if endsWithNewline says so, which keeps an unterminated
    // file unterminated after a change to an inner line.
    if (i + 1 < ini.lines.size() || ini.endsWithNewline) text += ini.newline;
  }
  switch (ini.encoding) {
    case Encoding::Utf16WithMark: return "\xFF\xFE" + EncodeUtf16Le(text);
    case Encoding::Utf8WithMark: return "\xEF\xBB\xBF" + win::WideToUtf8(text);
    case Encoding::Ansi: break;
  }
  return win::WideToAnsi(text);
}

// ---- lines ------------------------------------------------------------------------------------------------

std::wstring Trim(std::wstring_view text) {
  size_t first = 0, last = text.size();
  while (first < last && iswspace(static_cast<wint_t>(text[first]))) ++first;
  while (last > first && iswspace(static_cast<wint_t>(text[last - 1]))) --last;
  return std::wstring(text.substr(first, last - first));
}

wchar_t FoldCase(wchar_t c) {
  // ASCII letters are folded by hand so that their result does not depend on the C locale, as that
  // of towlower does.
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  return static_cast<wchar_t>(towlower(static_cast<wint_t>(c)));
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  // The sizes are compared first because std::equal reads as many characters from `b` as `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return FoldCase(x) == FoldCase(y); });
}

bool ParseSectionHeader(const std::wstring& line, std::wstring* name) {
  std::wstring trimmed = Trim(line);
  if (trimmed.empty() || trimmed[0] != L'[') return false;
  // Text after the bracket is ignored and a missing bracket is tolerated: "[ Config ] x" and
  // "[Config" both give "Config".
  size_t close = trimmed.find(L']');
  *name = Trim(trimmed.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
  return true;
}

// A key line: "key=value", or a bare word (a key without a value). Blank lines, comments and headers are not.
bool ParseEntry(const std::wstring& line, std::wstring* key, std::wstring* value) {
  std::wstring trimmed = Trim(line);
  if (trimmed.empty() || trimmed[0] == L';' || trimmed[0] == L'[') return false;
  // Only the first '=' separates, so "a=b=c" is key "a" with value "b=c". Quotes stay in the value
  // here; ReadProfile removes them.
  size_t eq = trimmed.find(L'=');
  *key = Trim(trimmed.substr(0, eq));
  *value = eq == std::wstring::npos ? std::wstring() : Trim(trimmed.substr(eq + 1));
  return true;
}

// The section ends at the next header of whatever name, so keys under a repeated header of the
// same name are not found.
std::optional<SectionSpan> FindSection(const IniText& ini, std::wstring_view section) {
  std::wstring name;
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    if (!ParseSectionHeader(ini.lines[i], &name) || !SameName(name, section)) continue;
    size_t end = i + 1;
    while (end < ini.lines.size() && !ParseSectionHeader(ini.lines[end], &name)) ++end;
    return SectionSpan{i, i + 1, end};
  }
  return std::nullopt;
}

// Returns an index into ini.lines, not an offset within the span.
std::optional<size_t> FindKey(const IniText& ini, const SectionSpan& span, std::wstring_view key) {
  std::wstring k, v;
  for (size_t i = span.first; i < span.end; ++i)
    if (ParseEntry(ini.lines[i], &k, &v) && SameName(k, key)) return i;
  return std::nullopt;
}

std::wstring Unquote(std::wstring value) {
  // A lone quote character is too short to be a pair and stays. Values arrive trimmed, so quotes
  // are the way to keep outer blanks: "' a '" yields " a ".
  if (value.size() >= 2 && (value[0] == L'"' || value[0] == L'\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

// ---- files ------------------------------------------------------------------------------------------------

// Names without a drive or a leading separator live in the program folder.
std::string IniPath(std::wstring_view fileName) {
  // "C:\x.ini" and "\x.ini" count as rooted, "data\x.ini" does not.
  bool rooted = win::HasDrivePrefix(fileName) || (!fileName.empty() && (fileName[0] == L'\\' || fileName[0] == L'/'));
  if (rooted) return win::ToNativePath(fileName);
  return win::ProgramFolderNative() + win::Utf8PathToNative(win::WideToUtf8(fileName));
}

// A missing file reads as empty (with the last error telling so); false only when it exists and cannot be read.
bool LoadIni(const std::string& path, IniText* ini) {
  std::string bytes;
  if (!win::ReadWholeFile(path, &bytes)) {
    // Fetched at once, before another call can change the last error.
    DWORD error = GetLastError();
    *ini = IniText();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  *ini = ParseIni(bytes);
  return true;
}

// ---- reading ----------------------------------------------------------------------------------------------

struct ProfileAnswer {
  bool isList = false;
  std::vector<std::wstring> items;  // names, for lists
  std::wstring value;
};

ProfileAnswer ReadProfile(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                          std::wstring_view fileName) {
  ProfileAnswer answer;
  IniText ini;
  {
    // Held only while loading; the search below works on this call's own copy. The result of
    // LoadIni is not looked at, so an unreadable file answers like an empty one.
    std::lock_guard<std::mutex> lock(g_profileLock);
    LoadIni(IniPath(fileName), &ini);
  }
  std::wstring name, value;
  // Tested before the key, so a null section lists the sections whatever the key is. Repeated
  // sections are listed each time they occur.
  if (!section) {
    answer.isList = true;
    for (const std::wstring& line : ini.lines)
      if (ParseSectionHeader(line, &name)) answer.items.push_back(name);
    return answer;
  }
  std::optional<SectionSpan> span = FindSection(ini, section);
  if (!key) {
    answer.isList = true;
    // A section that does not exist gives an empty list, not the default value.
    if (span)
      for (size_t i = span->first; i < span->end; ++i)
        if (ParseEntry(ini.lines[i], &name, &value)) answer.items.push_back(name);
    return answer;
  }
  std::optional<size_t> line = span ? FindKey(ini, *span, key) : std::nullopt;
  if (line) {
    // FindKey returns only the line number, so the line is parsed again to get its value.
    ParseEntry(ini.lines[*line], &name, &value);
    answer.value = Unquote(value);
  } else {
    // The default loses trailing spaces only; leading spaces and quotes stay, unlike in a value
    // from the file.
    answer.value = defaultValue ? std::wstring(defaultValue) : std::wstring();
    while (!answer.value.empty() && answer.value.back() == L' ') answer.value.pop_back();
  }
  return answer;
}

template <typename Char>
DWORD PutValue(const std::basic_string<Char>& value, Char* buffer, DWORD size) {
  // Without this, size - 1 would wrap around for a size of 0. Otherwise "Config" into a size of 4
  // stores "Con" and a NUL and returns 3.
  if (!buffer || size == 0) return 0;
  size_t n = std::min<size_t>(value.size(), size - 1);
  std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(n), buffer);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

template <typename Char>
DWORD PutList(const std::vector<std::basic_string<Char>>& items, Char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  // There is room for the NUL alone, and size - 2 further down would wrap around.
  if (size == 1) {
    buffer[0] = 0;
    return 0;
  }
  std::basic_string<Char> joined;
  for (const auto& item : items) {
    joined += item;
    joined += Char(0);
  }
  // The names "ab" and "c" join to 5 characters, each with its NUL, and need a size of 6. With a
  // size of 5, three characters are copied, two NULs follow and 3 is returned.
  if (joined.size() + 1 <= size) {
    std::copy(joined.begin(), joined.end(), buffer);
    buffer[joined.size()] = 0;
    return static_cast<DWORD>(joined.size());
  }
  std::copy(joined.begin(), joined.begin() + (size - 2), buffer);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

UINT ParseProfileInt(const std::wstring& text, INT defaultValue) {
  size_t i = 0;
  while (i < text.size() && iswspace(static_cast<wint_t>(text[i]))) ++i;
  // Reached by a value of quoted blanks, which is not empty but holds no number.
  if (i == text.size()) return static_cast<UINT>(defaultValue);
  bool negative = false;
  // Steps over either sign; only '-' sets the flag.
  if (text[i] == L'-' || text[i] == L'+') negative = text[i++] == L'-';
  uint32_t result = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
    result = result * 10u + static_cast<uint32_t>(text[i] - L'0');  // wraps on overflow, as Windows does
  // Unsigned subtraction yields the two's complement bits: "-12abc" gives 4294967284.
  return negative ? 0u - result : result;
}

// ---- writing ----------------------------------------------------------------------------------------------

void InsertEntry(IniText* ini, const SectionSpan& span, const std::wstring& entry) {
  // In a section holding "a=1" and a blank line, the entry goes between the two. With blank lines
  // alone it goes right below the header.
  size_t at = span.end;
  while (at > span.first && Trim(ini->lines[at - 1]).empty()) --at;  // before the blank lines that end it
  ini->lines.insert(ini->lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
}

BOOL WriteProfile(const wchar_t* section, const wchar_t* key, const wchar_t* value, std::wstring_view fileName) {
  if (!section) {
    if (!key && !value) return TRUE;  // "flush the cache": there is none
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_profileLock);
  std::string path = IniPath(fileName);
  IniText ini;
  // Stops at a file that exists but cannot be read; going on would replace its content with just
  // the new entry.
  if (!LoadIni(path, &ini)) return FALSE;
  std::optional<SectionSpan> span = FindSection(ini, section);
  if (!key) {
    // Removing what is not there succeeds and leaves the file untouched.
    if (!span) return TRUE;
    // Takes the header and everything up to the next header, comments and blank lines included.
    ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(span->header),
                    ini.lines.begin() + static_cast<std::ptrdiff_t>(span->end));
  } else if (!span) {
    if (!value) return TRUE;
    ini.lines.push_back(L"[" + std::wstring(section) + L"]");
    ini.lines.push_back(std::wstring(key) + L"=" + value);
    // The new last line gets a line end even if the old one had none.
    ini.endsWithNewline = true;
  } else {
    std::optional<size_t> line = FindKey(ini, *span, key);
    if (!value) {
      if (!line) return TRUE;
      ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(*line));
    } else if (line) {
      std::wstring oldKey, oldValue;
      ParseEntry(ini.lines[*line], &oldKey, &oldValue);
      // The key keeps its spelling from the file, but blanks around it and the '=' go: "Key = 1"
      // set to 2 becomes "Key=2".
      ini.lines[*line] = oldKey + L"=" + value;
    } else {
      InsertEntry(&ini, *span, std::wstring(key) + L"=" + value);
    }
  }
  return win::ReplaceFileContent(path, EncodeIni(ini)) ? TRUE : FALSE;
}

// Null must stay distinct from empty text, because a null section, key or value asks for a list or
// a removal.
std::optional<std::wstring> WideArg(LPCSTR text) {
  if (!text) return std::nullopt;
  return win::AnsiToWide(text);
}

// The pointer is valid only as long as the optional lives, so callers keep the optionals in named
// variables.
const wchar_t* Ptr(const std::optional<std::wstring>& text) { return text ? text->c_str() : nullptr; }

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ProfileAnswer answer = ReadProfile(section, key, defaultValue, fileName);
  return answer.isList ? PutList(answer.items, buffer, size) : PutValue(answer.value, buffer, size);
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto s = WideArg(section), k = WideArg(key), d = WideArg(defaultValue);
  ProfileAnswer answer = ReadProfile(Ptr(s), Ptr(k), Ptr(d), win::AnsiToWide(fileName));
  if (!answer.isList) return PutValue(win::WideToAnsi(answer.value), buffer, size);
  std::vector<std::string> items;
  // Names are converted before they are cut to size, so that `size` and the result count ANSI
  // bytes.
  for (const std::wstring& item : answer.items) items.push_back(win::WideToAnsi(item));
  return PutList(items, buffer, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
  // A null section or key would make ReadProfile return a list instead of a value.
  if (!section || !key || !fileName) return static_cast<UINT>(defaultValue);
  // With a null default, a missing key comes back as an empty value, which selects defaultValue
  // below.
  ProfileAnswer answer = ReadProfile(section, key, nullptr, fileName);
  return answer.value.empty() ? static_cast<UINT>(defaultValue) : ParseProfileInt(answer.value, defaultValue);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
  if (!section || !key || !fileName) return static_cast<UINT>(defaultValue);
  // The temporary strings live until the end of this statement, so their pointers hold for the
  // whole call.
  return GetPrivateProfileIntW(win::AnsiToWide(section).c_str(), win::AnsiToWide(key).c_str(), defaultValue,
                               win::AnsiToWide(fileName).c_str());
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WriteProfile(section, key, value, fileName);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto s = WideArg(section), k = WideArg(key), v = WideArg(value);
  return WriteProfile(Ptr(s), Ptr(k), Ptr(v), win::AnsiToWide(fileName));
}
