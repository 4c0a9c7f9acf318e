/*
 * Converts text between UTF-8, wide, ANSI and GBK forms, and trims, parses and formats small
 * values. The two shared converters call the system twice, once for the size and once for the
 * text, and serve both lenient callers, which get an empty text on failure, and throwing ones,
 * which must notice it. Utf8ToAnsi works differently: it decodes by its own length table, one
 * character at a time, and drops a sequence that the input does not finish.
 */
#include "core/TextConvert.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "platform/win/codepage.h"
#include "platform/win/error.h"

namespace {

std::wstring ConvertUtf8(const std::string& utf8, DWORD flags, bool throwing) {
  // The system call reports a length of 0 as an error, so without this line the throwing form
  // would throw on an empty text.
  if (utf8.empty()) return std::wstring();
  const int len = static_cast<int>(utf8.size());
  const int need = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), len, nullptr, 0);
  if (need <= 0) {
    if (!throwing) return std::wstring();
    if (GetLastError() == ERROR_NO_UNICODE_TRANSLATION) throw std::runtime_error("Invalid UTF-8 sequence.");
    throw std::runtime_error("Error in conversion.");
  }
  std::wstring wide(static_cast<size_t>(need), L'\0');
  const int got = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), len, wide.data(), need);
  if (got != need) {
    if (!throwing) return std::wstring();
    throw std::runtime_error("La falla!");
  }
  return wide;
}

std::string ConvertWide(const std::wstring& wide, UINT codePage, bool throwing) {
  if (wide.empty()) return std::string();
  const int len = static_cast<int>(wide.size());
  const int need = WideCharToMultiByte(codePage, 0, wide.data(), len, nullptr, 0, nullptr, nullptr);
  if (need <= 0) {
    if (!throwing) return std::string();
    throw std::runtime_error("Error in conversion.");
  }
  std::string narrow(static_cast<size_t>(need), '\0');
  const int got = WideCharToMultiByte(codePage, 0, wide.data(), len, narrow.data(), need, nullptr, nullptr);
  if (got != need) {
    if (!throwing) return std::string();
    throw std::runtime_error("La falla!");
  }
  return narrow;
}

// Length of the UTF-8 sequence that starts with this lead byte, by the program's table.
int SequenceLength(unsigned char lead) {
  // Stray continuation bytes and 0xFD to 0xFF get length 1, as ASCII does, so that the caller's
  // loop still moves on.
  if (lead <= 0xC1 || lead >= 0xFD) return 1;
  if (lead <= 0xDF) return 2;
  if (lead <= 0xEF) return 3;
  if (lead <= 0xF6) return 4;
  if (lead <= 0xFA) return 5;
  return 6;
}

wchar_t DecodeThreeBytes(const unsigned char* s) {
  // E4 B8 AD gives 0x4000 | 0x0E00 | 0x2D = 0x4E2D. From the last three bytes of a longer sequence
  // the result is the low 16 bits of its code point.
  return static_cast<wchar_t>((((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu)) & 0xFFFFu);
}

}  // namespace

std::wstring Utf8ToWstring(const std::string& utf8) { return ConvertUtf8(utf8, 0, false); }

std::string WstringToUtf8(const std::wstring& wide) { return ConvertWide(wide, CP_UTF8, false); }

// Takes the same route as Utf8ToWstring, but an invalid sequence counts as an error and a failure
// throws.
std::wstring Utf8ToWide(const std::string& utf8) { return ConvertUtf8(utf8, MB_ERR_INVALID_CHARS, true); }

std::string WideToUtf8(const std::wstring& wide) { return ConvertWide(wide, CP_UTF8, true); }

std::string CStringToUtf8(const CString& text) {
  // The length is passed along so that zeros inside the text survive; Utf8ToCString, by contrast,
  // ends at the first zero.
  return WideToUtf8(std::wstring(text.GetString(), static_cast<size_t>(text.GetLength())));
}

CString Utf8ToCString(const char* utf8) {
  if (utf8 == nullptr) return CString();
  const std::wstring wide = Utf8ToWide(utf8);
  return CString(wide.c_str());
}

CString Utf8ToCStringLenient(const char* utf8) {
  if (utf8 == nullptr) return CString();
  return CString(win::Utf8ToWide(utf8).c_str());
}

int Utf8ToAnsi(std::string& out, const char* utf8, int byteCount) {
  out.clear();
  if (utf8 == nullptr || byteCount <= 0) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  int i = 0;
  while (i < byteCount) {
    const unsigned char lead = s[i];
    const int len = SequenceLength(lead);
    // This test also keeps the reads of the bytes after the lead inside the input. Continuation
    // bytes are not checked for their form.
    if (i + len > byteCount) break;  // a sequence cut off by the end of the input is dropped
    if (len == 1 && lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      i += 1;
      continue;
    }
    wchar_t ch;
    if (len == 1) {
      ch = static_cast<wchar_t>(lead);
    } else if (len == 2) {
      ch = static_cast<wchar_t>(((lead & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu));
    } else {
      ch = DecodeThreeBytes(s + i + len - 3);  // longer sequences: their last three bytes
    }
    char bytes[8];
    const int n = WideCharToMultiByte(CP_ACP, 0, &ch, 1, bytes, sizeof bytes, nullptr, nullptr);
    out.append(bytes, static_cast<size_t>(n > 0 ? n : 0));  // only this character's bytes
    i += len;
  }
  return static_cast<int>(out.size());
}

CString GbkToHex(const CString& text) {
  const std::string gbk =
      ConvertWide(std::wstring(text.GetString(), static_cast<size_t>(text.GetLength())), CP_GBK, false);
  static const char kDigits[] = "0123456789abcdef";
  std::wstring hex;
  hex.reserve(gbk.size() * 2);
  // The unsigned type matters: a negative char shifted right would index before kDigits. U+4E2D,
  // which is D6 D0 in GBK, becomes "d6d0".
  for (unsigned char b : gbk) {
    hex.push_back(static_cast<wchar_t>(kDigits[b >> 4]));
    hex.push_back(static_cast<wchar_t>(kDigits[b & 0x0F]));
  }
  return CString(hex.c_str());
}

// Succeeds only when the ANSI code page holds every character: best-fit look-alikes are turned
// off, and defaulted reports a replacement. On failure out keeps its old content.
bool WideToAnsiExact(const CString& text, std::string* out) {
  const int length = text.GetLength();
  if (length == 0) {
    out->clear();
    return true;
  }
  BOOL defaulted = FALSE;
  const int need =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.GetString(), length, nullptr, 0, nullptr, &defaulted);
  if (need <= 0 || defaulted) return false;
  std::string narrow(static_cast<size_t>(need), '\0');
  const int got =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.GetString(), length, narrow.data(), need, nullptr, &defaulted);
  if (got != need || defaulted) return false;
  *out = std::move(narrow);
  return true;
}

CString FormatInt64(int64_t value) {
  CString text;
  text.Format(L"%lld", static_cast<long long>(value));
  return text;
}

std::string& TrimText(std::string& text) {
  static const char kBlank[] = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlank);
  if (first == std::string::npos) {
    text.clear();
    return text;
  }
  const size_t last = text.find_last_not_of(kBlank);
  // For "  a b\r\n" first is 2 and last is 4, so 3 characters stay; inner blanks are kept.
  text = text.substr(first, last - first + 1);
  return text;
}

// Returns 0 for bad text such as "12abc" as well as for "0", so the caller cannot tell them apart.
int TextToInt(const std::string& text) {
  std::string copy = text;
  TrimText(copy);
  if (copy.empty()) return 0;
  // strtoll would skip any leading blank ("\v", "\f"); only the trimmed ones may surround the number.
  const char first = copy[0];
  if (first != '+' && first != '-' && (first < '0' || first > '9')) return 0;
  // strtoll sets errno on overflow but does not clear it, so a value left by an earlier call would
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(copy.c_str(), &end, 10);
  if (errno != 0 || end == copy.c_str() || *end != '\0') return 0;
  // "2147483648" fits long long and is stopped here; a number too large even for long long was
  // caught through errno above.
  if (value < INT_MIN || value > INT_MAX) return 0;
  return static_cast<int>(value);
}
