// Code-page conversions: UTF-8 by hand, code page 936 through iconv's GBK converter (one pair of descriptors per
// thread). ASCII is handled without iconv in both directions, which keeps the common case fast.
#include "platform/win/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>

#include "platform/win/error.h"

namespace {

constexpr wchar_t kReplacementChar = 0xFFFD;
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

enum class Codec { Utf8, Gbk, Unknown };

Codec CodecFor(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case CP_GBK: return Codec::Gbk;
    case CP_UTF8: return Codec::Utf8;
    default: return Codec::Unknown;
  }
}

// ---- UTF-8 ----

// Decodes UTF-8 into *out, or only checks it (out null); an ill-formed sequence becomes one U+FFFD per maximal
// subpart (the Unicode recommendation), or fails when strict.
bool DecodeUtf8(const unsigned char* s, size_t n, bool strict, std::wstring* out) {
  size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      if (out != nullptr) out->push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    }
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0Fu;
      if (b == 0xE0) lo = 0xA0;        // no overlong forms
      if (b == 0xED) hi = 0x9F;        // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07u;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;        // nothing above U+10FFFF
    }
    size_t j = i + 1;
    bool ok = need > 0;
    for (int k = 0; ok && k < need; ++k, ++j) {
      if (j >= n || s[j] < lo || s[j] > hi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (s[j] & 0x3Fu);
      lo = 0x80;
      hi = 0xBF;
    }
    if (!ok) {
      if (strict) return false;
      out->push_back(kReplacementChar);
      i = (j > i + 1) ? j : i + 1;
      continue;
    }
    if (out != nullptr) out->push_back(static_cast<wchar_t>(cp));
    i = j;
  }
  return true;
}

bool IsScalarValue(wchar_t c) {
  const auto u = static_cast<uint32_t>(c);
  return u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF);
}

void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Encodes to UTF-8; a value that is no Unicode scalar (a lone surrogate, beyond U+10FFFF) becomes U+FFFD, or fails
// when strict.
bool EncodeUtf8(const wchar_t* s, size_t n, bool strict, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    if (IsScalarValue(s[i])) {
      AppendUtf8(static_cast<char32_t>(s[i]), out);
    } else {
      if (strict) return false;
      AppendUtf8(kReplacementChar, out);
    }
  }
  return true;
}

// ---- Code page 936 ----

// iconv descriptors are not thread-safe; each thread keeps its own pair, closed when the thread ends.
struct GbkDescriptors {
  iconv_t decoder = kNoIconv;  // GBK -> wchar_t
  iconv_t encoder = kNoIconv;  // wchar_t -> GBK
  ~GbkDescriptors() {
    if (decoder != kNoIconv) iconv_close(decoder);
    if (encoder != kNoIconv) iconv_close(encoder);
  }
};
thread_local GbkDescriptors t_gbk;

iconv_t GbkDecoder() {
  if (t_gbk.decoder == kNoIconv) t_gbk.decoder = iconv_open("WCHAR_T", "GBK");
  return t_gbk.decoder;
}

iconv_t GbkEncoder() {
  if (t_gbk.encoder == kNoIconv) t_gbk.encoder = iconv_open("GBK", "WCHAR_T");
  return t_gbk.encoder;
}

bool IsGbkLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsGbkTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Converts a run of well-formed double-byte pairs; a pair without a mapping becomes U+FFFD (or fails when strict).
bool DecodeGbkPairs(const unsigned char* s, size_t n, bool strict, std::wstring& out) {
  iconv_t cd = GbkDecoder();
  if (cd == kNoIconv) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const size_t base = out.size();
  out.resize(base + n / 2);  // one wide character per pair at most
  char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(s));
  size_t inLeft = n;
  char* dst = reinterpret_cast<char*>(out.data() + base);
  size_t dstLeft = (n / 2) * sizeof(wchar_t);
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno != EILSEQ || strict || inLeft < 2) {
      out.resize(base);
      return false;
    }
    *reinterpret_cast<wchar_t*>(dst) = kReplacementChar;
    dst += sizeof(wchar_t);
    dstLeft -= sizeof(wchar_t);
    in += 2;
    inLeft -= 2;
  }
  out.resize(static_cast<size_t>(reinterpret_cast<wchar_t*>(dst) - out.data()));
  return true;
}

// Decodes code page 936: ASCII bytes as they are, 0x80 as the euro sign, lead and trail byte pairs through iconv.
// A lead byte without a valid trail byte (or at the end) and the byte 0xFF become U+FFFD, consuming one byte, so
// an ASCII byte after a broken lead byte survives.
bool DecodeGbk(const unsigned char* s, size_t n, bool strict, std::wstring& out) {
  size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      ++i;
    } else if (b == 0x80) {
      out.push_back(static_cast<wchar_t>(0x20AC));
      ++i;
    } else if (IsGbkLeadByte(b) && i + 1 < n && IsGbkTrailByte(s[i + 1])) {
      size_t end = i + 2;
      while (end + 1 < n && IsGbkLeadByte(s[end]) && IsGbkTrailByte(s[end + 1])) end += 2;
      if (!DecodeGbkPairs(s + i, end - i, strict, out)) return false;
      i = end;
    } else {
      if (strict) return false;
      out.push_back(kReplacementChar);
      ++i;
    }
  }
  return true;
}

// Encodes a run of non-ASCII characters; characters without a mapping become the default character.
bool EncodeGbkRun(const wchar_t* s, size_t n, std::string_view defaultChar, bool& usedDefault, std::string& out) {
  iconv_t cd = GbkEncoder();
  if (cd == kNoIconv) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const size_t base = out.size();
  const size_t room = n * 2;  // two bytes per character at most, the default character included
  out.resize(base + room);
  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(s));
  size_t inLeft = n * sizeof(wchar_t);
  char* dst = out.data() + base;
  size_t dstLeft = room;
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno != EILSEQ) {
      out.resize(base);
      return false;
    }
    usedDefault = true;
    std::memcpy(dst, defaultChar.data(), defaultChar.size());
    dst += defaultChar.size();
    dstLeft -= defaultChar.size();
    in += sizeof(wchar_t);
    inLeft -= sizeof(wchar_t);
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  return true;
}

bool EncodeGbk(const wchar_t* s, size_t n, std::string_view defaultChar, bool& usedDefault, std::string& out) {
  size_t i = 0;
  while (i < n) {
    if (static_cast<uint32_t>(s[i]) < 0x80) {
      out.push_back(static_cast<char>(s[i]));
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < n && static_cast<uint32_t>(s[end]) >= 0x80) ++end;
    if (!EncodeGbkRun(s + i, end - i, defaultChar, usedDefault, out)) return false;
    i = end;
  }
  return true;
}

// The default character for code page 936: the caller's (one byte, or a lead and trail byte pair) or "?".
std::string_view GbkDefaultChar(LPCSTR given) {
  if (given == nullptr || given[0] == '\0') return "?";
  const auto* b = reinterpret_cast<const unsigned char*>(given);
  if (IsGbkLeadByte(b[0]) && IsGbkTrailByte(b[1])) return std::string_view(given, 2);
  return std::string_view(given, 1);
}

bool Decode(Codec codec, const char* src, size_t n, bool strict, std::wstring& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  return codec == Codec::Utf8 ? DecodeUtf8(s, n, strict, &out) : DecodeGbk(s, n, strict, out);
}

int Fail(DWORD code) {
  SetLastError(code);
  return 0;
}

// Scratch buffers reused by the Win32 entry points, so that the usual size query followed by the conversion
// does not allocate twice; a buffer grown by a very long text is released afterwards.
thread_local std::wstring t_wideScratch;
thread_local std::string t_narrowScratch;
constexpr size_t kScratchKeep = 64 * 1024;

template <class S>
struct ScratchGuard {
  S& buffer;
  ~ScratchGuard() {
    if (buffer.capacity() > kScratchKeep) S().swap(buffer);
  }
};

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars) {
  const Codec codec = CodecFor(codePage);
  if (src == nullptr || srcBytes == 0 || srcBytes < -1 || dstChars < 0 || (dst == nullptr && dstChars > 0) ||
      codec == Codec::Unknown) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const size_t n = srcBytes == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcBytes);
  std::wstring& wide = t_wideScratch;
  wide.clear();
  ScratchGuard<std::wstring> release{wide};
  if (!Decode(codec, src, n, (flags & MB_ERR_INVALID_CHARS) != 0, wide)) {
    return Fail(ERROR_NO_UNICODE_TRANSLATION);
  }
  const int needed = static_cast<int>(wide.size());  // never more characters than input bytes
  if (dstChars == 0) return needed;
  if (needed > dstChars) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::wmemcpy(dst, wide.data(), wide.size());
  return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcChars, LPSTR dst, int dstBytes,
                        LPCSTR defaultChar, BOOL* usedDefault) {
  const Codec codec = CodecFor(codePage);
  if (src == nullptr || srcChars == 0 || srcChars < -1 || dstBytes < 0 || (dst == nullptr && dstBytes > 0) ||
      codec == Codec::Unknown) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // UTF-8 has no default character; Windows refuses both arguments for it.
  if (codec == Codec::Utf8 && (defaultChar != nullptr || usedDefault != nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const size_t n = srcChars == -1 ? std::wcslen(src) + 1 : static_cast<size_t>(srcChars);
  std::string& narrow = t_narrowScratch;
  narrow.clear();
  ScratchGuard<std::string> release{narrow};
  bool defaulted = false;
  bool ok = codec == Codec::Utf8 ? EncodeUtf8(src, n, (flags & WC_ERR_INVALID_CHARS) != 0, narrow)
                                 : EncodeGbk(src, n, GbkDefaultChar(defaultChar), defaulted, narrow);
  if (!ok) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (narrow.size() > static_cast<size_t>(INT_MAX)) return Fail(ERROR_INVALID_PARAMETER);
  if (usedDefault != nullptr) *usedDefault = defaulted ? TRUE : FALSE;
  const int needed = static_cast<int>(narrow.size());
  if (dstBytes == 0) return needed;
  if (needed > dstBytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(dst, narrow.data(), narrow.size());
  return needed;
}

namespace win {

std::wstring ToWide(std::string_view text, UINT codePage) {
  std::wstring out;
  const Codec codec = CodecFor(codePage);
  if (codec == Codec::Unknown) return out;
  out.reserve(text.size());
  if (!Decode(codec, text.data(), text.size(), false, out)) out.clear();
  return out;
}

std::string FromWide(std::wstring_view text, UINT codePage) {
  std::string out;
  const Codec codec = CodecFor(codePage);
  if (codec == Codec::Unknown) return out;
  out.reserve(text.size());
  bool defaulted = false;
  const bool ok = codec == Codec::Utf8 ? EncodeUtf8(text.data(), text.size(), false, out)
                                       : EncodeGbk(text.data(), text.size(), "?", defaulted, out);
  if (!ok) out.clear();
  return out;
}

namespace {
bool IsAscii(std::string_view t) {
  for (char c : t) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}
}  // namespace

bool IsUtf8(std::string_view text) {
  return DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), true, nullptr);
}

std::string ValidUtf8(std::string_view text) {
  if (IsUtf8(text)) return std::string(text);
  return FromWide(ToWide(text, CP_UTF8), CP_UTF8);
}

std::string AnsiToUtf8(std::string_view t) {
  if (IsAscii(t)) return std::string(t);
  return FromWide(ToWide(t, CP_ACP), CP_UTF8);
}

std::string Utf8ToAnsi(std::string_view t) {
  if (IsAscii(t)) return std::string(t);
  return FromWide(ToWide(t, CP_UTF8), CP_ACP);
}

}  // namespace win
