// CString, the program's string class: CStringT<wchar_t> (CString, CStringW) for window text and CStringT<char>
// (CStringA) for narrow text. Text of the other width is converted through the ANSI code page (936), as on
// the systems the program was written for. Format follows the Windows printf rules (see format.h); CString arguments may be passed
// to it directly. Indexes and lengths are int and out-of-range arguments are clamped, never undefined.
//
// Narrow strings hold ANSI (code page 936) text: case changes touch ASCII letters only, never the trail byte of a
// double-byte character; searches, trimming and indexes work on bytes.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/win/format.h"
#include "platform/win/types.h"

namespace win {
// The string table comes from the resource layer above; until one is installed LoadString finds nothing.
using StringResourceLoader = bool (*)(UINT id, std::wstring& text);
void SetStringResourceLoader(StringResourceLoader loader);
bool LoadStringResource(UINT id, std::wstring& text);
}  // namespace win

template <class Char>
class CStringT {
  static_assert(std::is_same_v<Char, wchar_t> || std::is_same_v<Char, char>);

 public:
  using XCHAR = Char;
  using YCHAR = std::conditional_t<std::is_same_v<Char, wchar_t>, char, wchar_t>;
  using PXSTR = Char*;
  using PCXSTR = const Char*;
  using PCYSTR = const YCHAR*;
  using StringType = std::basic_string<Char>;

  CStringT() = default;
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) noexcept = default;
  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) noexcept = default;

  // A null pointer gives an empty string; a value below 0x10000 is a string resource id (MAKEINTRESOURCE).
  CStringT(PCXSTR text) { Assign(text); }
  CStringT(PCYSTR text) { Assign(text); }
  CStringT(PCXSTR text, int length) {
    if (text != nullptr && length > 0) m_str.assign(text, static_cast<size_t>(length));
  }
  CStringT(PCYSTR text, int length) {
    if (text != nullptr && length > 0) m_str = Convert(std::basic_string_view<YCHAR>(text, length));
  }
  explicit CStringT(Char ch, int repeat = 1) {
    if (repeat > 0) m_str.assign(static_cast<size_t>(repeat), ch);
  }
  CStringT(const CStringT<YCHAR>& other) : m_str(Convert(other.View())) {}

  CStringT& operator=(PCXSTR text) {
    Assign(text);
    return *this;
  }
  CStringT& operator=(PCYSTR text) {
    Assign(text);
    return *this;
  }
  CStringT& operator=(Char ch) {
    m_str.assign(1, ch);
    return *this;
  }
  CStringT& operator=(const CStringT<YCHAR>& other) {
    m_str = Convert(other.View());
    return *this;
  }

  // Length and access.
  int GetLength() const { return static_cast<int>(m_str.size()); }
  bool IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }
  PCXSTR GetString() const { return m_str.c_str(); }
  operator PCXSTR() const { return m_str.c_str(); }
  Char GetAt(int index) const { return InRange(index) ? m_str[static_cast<size_t>(index)] : Char(0); }
  void SetAt(int index, Char ch) {
    if (InRange(index)) m_str[static_cast<size_t>(index)] = ch;
  }
  Char operator[](int index) const { return GetAt(index); }
  std::basic_string_view<Char> View() const { return m_str; }

  // Direct buffer access. GetBuffer(n) guarantees room for n characters and a terminating NUL; the length is
  // settled by ReleaseBuffer (-1: up to the first NUL).
  PXSTR GetBuffer() { return m_str.data(); }
  PXSTR GetBuffer(int minLength);
  PXSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }

  // Formatting (Windows printf rules; the string is replaced or appended to).
  template <class... Args>
  void Format(PCXSTR format, Args&&... args) {
    FormatCore(false, format, FormatArg(std::forward<Args>(args))...);
  }
  template <class... Args>
  void AppendFormat(PCXSTR format, Args&&... args) {
    FormatCore(true, format, FormatArg(std::forward<Args>(args))...);
  }
  void FormatV(PCXSTR format, va_list args);
  void AppendFormatV(PCXSTR format, va_list args);

  // Concatenation.
  CStringT& operator+=(const CStringT& other) {
    m_str += other.m_str;
    return *this;
  }
  CStringT& operator+=(PCXSTR text) {
    if (text != nullptr) m_str += text;
    return *this;
  }
  CStringT& operator+=(PCYSTR text) {
    if (text != nullptr) m_str += Convert(std::basic_string_view<YCHAR>(text));
    return *this;
  }
  CStringT& operator+=(Char ch) {
    m_str.push_back(ch);
    return *this;
  }

  friend CStringT operator+(const CStringT& a, const CStringT& b) { return Concat(a.View(), b.View()); }
  friend CStringT operator+(const CStringT& a, PCXSTR b) { return Concat(a.View(), SafeView(b)); }
  friend CStringT operator+(PCXSTR a, const CStringT& b) { return Concat(SafeView(a), b.View()); }
  friend CStringT operator+(const CStringT& a, Char b) { return Concat(a.View(), std::basic_string_view<Char>(&b, 1)); }
  friend CStringT operator+(Char a, const CStringT& b) { return Concat(std::basic_string_view<Char>(&a, 1), b.View()); }

  // Comparison: ordinal on character values, as the C library's string compare.
  int Compare(PCXSTR text) const { return Sign(View().compare(SafeView(text))); }
  int CompareNoCase(PCXSTR text) const;
  friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_str == b.m_str; }
  friend bool operator==(const CStringT& a, PCXSTR b) { return a.View() == SafeView(b); }
  friend auto operator<=>(const CStringT& a, const CStringT& b) { return a.View() <=> b.View(); }
  friend auto operator<=>(const CStringT& a, PCXSTR b) { return a.View() <=> SafeView(b); }

  // Searching; every function returns -1 when nothing is found.
  int Find(Char ch, int start = 0) const;
  int Find(PCXSTR sub, int start = 0) const;
  int ReverseFind(Char ch) const;
  int FindOneOf(PCXSTR charSet) const;

  // Extraction.
  CStringT Left(int count) const;
  CStringT Right(int count) const;
  CStringT Mid(int first) const;
  CStringT Mid(int first, int count) const;
  CStringT SpanIncluding(PCXSTR charSet) const;
  CStringT SpanExcluding(PCXSTR charSet) const;
  // Returns the next token after skipping leading delimiters and moves start past it; at the end returns an
  // empty string and sets start to -1.
  CStringT Tokenize(PCXSTR tokens, int& start) const;

  // Editing; the counting forms return the number of replacements/removals or the new length.
  int Replace(Char oldCh, Char newCh);
  int Replace(PCXSTR oldText, PCXSTR newText);
  int Remove(Char ch);
  int Insert(int index, Char ch);
  int Insert(int index, PCXSTR text);
  int Delete(int index, int count = 1);
  CStringT& Trim();
  CStringT& Trim(Char ch);
  CStringT& Trim(PCXSTR charSet);
  CStringT& TrimLeft();
  CStringT& TrimLeft(Char ch);
  CStringT& TrimLeft(PCXSTR charSet);
  CStringT& TrimRight();
  CStringT& TrimRight(Char ch);
  CStringT& TrimRight(PCXSTR charSet);
  CStringT& MakeLower();
  CStringT& MakeUpper();

  // Loads a string from the string table; FALSE (and the string unchanged) when there is none.
  BOOL LoadString(UINT id);

 private:
  // Passed to the C-style formatter: a CString goes as its text pointer; anything that cannot travel through
  // "..." is refused at compile time.
  template <class T>
  static auto FormatArg(T&& value) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, CStringT<wchar_t>> || std::is_same_v<D, CStringT<char>>) {
      return value.GetString();
    } else {
      static_assert(std::is_arithmetic_v<D> || std::is_enum_v<D> || std::is_pointer_v<std::decay_t<T>> ||
                        std::is_null_pointer_v<D>,
                    "Format takes numbers, pointers and CStrings only");
      return std::decay_t<T>(value);
    }
  }
  void FormatCore(bool append, PCXSTR format, ...);

  static std::basic_string_view<Char> SafeView(PCXSTR text) {
    return text != nullptr ? std::basic_string_view<Char>(text) : std::basic_string_view<Char>();
  }
  static StringType Convert(std::basic_string_view<YCHAR> text);
  static CStringT Concat(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    CStringT r;
    r.m_str.reserve(a.size() + b.size());
    r.m_str.append(a).append(b);
    return r;
  }
  static int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
  static bool IsResourceId(const void* p) {
    const auto v = reinterpret_cast<uintptr_t>(p);
    return v != 0 && (v >> 16) == 0;
  }
  void Assign(PCXSTR text);
  void Assign(PCYSTR text);
  bool InRange(int index) const { return index >= 0 && index < GetLength(); }
  CStringT Substr(size_t first, size_t count) const;
  template <class Pred>
  CStringT& TrimLeftWhere(Pred drop);
  template <class Pred>
  CStringT& TrimRightWhere(Pred drop);

  StringType m_str;
};

extern template class CStringT<wchar_t>;
extern template class CStringT<char>;

using CStringW = CStringT<wchar_t>;
using CStringA = CStringT<char>;
using CString = CStringW;

template <class Char>
struct std::hash<CStringT<Char>> {
  size_t operator()(const CStringT<Char>& s) const noexcept { return std::hash<std::basic_string_view<Char>>()(s.View()); }
};
