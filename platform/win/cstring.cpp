// CStringT members that are more than one line, instantiated here for both widths.
#include "platform/win/cstring.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <atomic>
#include <cwctype>

#include "platform/win/codepage.h"

namespace win {
namespace {
// Null until a loader is installed. Being atomic, it can be replaced by one thread while others
// are loading strings.
std::atomic<StringResourceLoader> g_stringLoader{nullptr};
}  // namespace

void SetStringResourceLoader(StringResourceLoader loader) { g_stringLoader.store(loader); }

bool LoadStringResource(UINT id, std::wstring& text) {
  // The pointer is read once, so the null test and the call see the same loader even if another
  // thread swaps it in between. On FALSE the callers here do not look at text.
  const StringResourceLoader loader = g_stringLoader.load();
  return loader != nullptr && loader(id, text);
}
}  // namespace win

namespace {

// Wide text uses Unicode character classes whatever the process locale is (the "C" locale knows only ASCII);
// in narrow (code page 936) text only ASCII has a case or counts as blank.
locale_t UnicodeCType() {
  // Created once, on first use, and kept for the life of the process; initialization of a
  // function-local static is thread-safe. newlocale returns null when the system lacks this
  // locale, and the wide helpers below then fall back to the functions that follow the process
  // locale.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}
bool IsBlank(wchar_t c) {
  const locale_t l = UnicodeCType();
  return (l != nullptr ? iswspace_l(static_cast<wint_t>(c), l) : std::iswspace(static_cast<wint_t>(c))) != 0;
}
wchar_t ToLower(wchar_t c) {
  const locale_t l = UnicodeCType();
  return static_cast<wchar_t>(l != nullptr ? towlower_l(static_cast<wint_t>(c), l) : std::towlower(c));
}
wchar_t ToUpper(wchar_t c) {
  const locale_t l = UnicodeCType();
  return static_cast<wchar_t>(l != nullptr ? towupper_l(static_cast<wint_t>(c), l) : std::towupper(c));
}
// The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return. Bytes
// from 0x80 up match neither test, so no half of a double-byte character with a high byte counts
// as blank.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Maps the case of every character; in narrow text a lead byte and its trail byte are skipped together, so a
// trail byte that looks like an ASCII letter is never changed.
template <class Char>
void MapCase(std::basic_string<Char>& text, Char (*map)(Char)) {
  for (size_t i = 0; i < text.size(); ++i) {
    if constexpr (sizeof(Char) == 1) {
      const auto b = static_cast<unsigned char>(text[i]);
      // The increment here plus the one in the loop header step over both bytes. In the pair 0x81
      // 0x41 the second byte equals 'A', and lowering it would turn the pair into another
      // character. A lead byte that ends the text goes to map, which leaves non-ASCII bytes alone.
      if (b >= 0x81 && b <= 0xFE && i + 1 < text.size()) {
        ++i;
        continue;
      }
    }
    text[i] = map(text[i]);
  }
}

// The terminator ends the scan before it is compared, so a NUL character in the text belongs to no
// set. A null set is an empty one: trimming with it removes nothing.
template <class Char>
bool InSet(const Char* set, Char c) {
  if (set == nullptr) return false;
  for (; *set; ++set) {
    if (*set == c) return true;
  }
  return false;
}

// Length of the leading run whose characters are all in the set (including true) or all outside it
// (including false). With a null set the first form gives 0 and the second the whole length.
template <class Char>
size_t SpanOf(std::basic_string_view<Char> text, const Char* set, bool including) {
  size_t n = 0;
  while (n < text.size() && InSet(set, text[n]) == including) ++n;
  return n;
}

}  // namespace

// The one place where the two widths meet; the direction is chosen at compile time. Going to
// narrow text, a character that code page 936 lacks becomes '?', so a round trip can lose text.
template <class Char>
typename CStringT<Char>::StringType CStringT<Char>::Convert(std::basic_string_view<YCHAR> text) {
  if constexpr (std::is_same_v<Char, wchar_t>) {
    return win::AnsiToWide(text);
  } else {
    return win::WideToAnsi(text);
  }
}

template <class Char>
void CStringT<Char>::Assign(PCXSTR text) {
  if (text == nullptr) {
    m_str.clear();
  } else if (IsResourceId(text)) {
    // LoadString leaves the string as it was when the id is not found, so clearing first makes an
    // unknown id give an empty string instead of the previous text.
    m_str.clear();
    LoadString(static_cast<UINT>(reinterpret_cast<uintptr_t>(text)));
  } else {
    m_str.assign(text);
  }
}

template <class Char>
void CStringT<Char>::Assign(PCYSTR text) {
  if (text == nullptr) {
    m_str.clear();
  } else if (IsResourceId(text)) {
    m_str.clear();
    LoadString(static_cast<UINT>(reinterpret_cast<uintptr_t>(text)));
  } else {
    m_str = Convert(std::basic_string_view<YCHAR>(text));
  }
}

// Table entries arrive as wide text and are converted for the narrow class. The entry goes into a
// local first, which keeps m_str intact on failure.
template <class Char>
BOOL CStringT<Char>::LoadString(UINT id) {
  std::wstring text;
  if (!win::LoadStringResource(id, text)) return FALSE;
  if constexpr (std::is_same_v<Char, wchar_t>) {
    m_str = std::move(text);
  } else {
    m_str = win::WideToAnsi(text);
  }
  return TRUE;
}

// ---- Buffer ----

template <class Char>
typename CStringT<Char>::PXSTR CStringT<Char>::GetBuffer(int minLength) {
  // Growing only: callers that take the buffer without releasing it keep their length.
  if (minLength > GetLength()) m_str.resize(static_cast<size_t>(minLength));
  return m_str.data();
}

// Cuts or extends to exactly this length; added characters are NUL, and a negative length counts
// as 0.
template <class Char>
typename CStringT<Char>::PXSTR CStringT<Char>::GetBufferSetLength(int length) {
  m_str.resize(static_cast<size_t>(std::max(length, 0)));
  return m_str.data();
}

template <class Char>
void CStringT<Char>::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    // Building a view from the bare pointer measures up to the first NUL, whereas m_str.size()
    // still includes the padding. After GetBuffer(260) and writing "abc", the size is 260 and this
    // cuts it to 3.
    m_str.resize(std::basic_string_view<Char>(m_str.c_str()).size());
  } else if (newLength < GetLength()) {
    m_str.resize(static_cast<size_t>(newLength));
  }
}

// ---- Formatting ----

template <class Char>
void CStringT<Char>::FormatCore(bool append, PCXSTR format, ...) {
  va_list args;
  va_start(args, format);
  if (append) {
    AppendFormatV(format, args);
  } else {
    FormatV(format, args);
  }
  va_end(args);
}

template <class Char>
void CStringT<Char>::FormatV(PCXSTR format, va_list args) {
  m_str = win::FormatV(format, args);  // the format or an argument may be this string's own text
}

template <class Char>
void CStringT<Char>::AppendFormatV(PCXSTR format, va_list args) {
  m_str += win::FormatV(format, args);  // the format or an argument may be this string's own text
}

// ---- Comparison and search ----

template <class Char>
int CStringT<Char>::CompareNoCase(PCXSTR text) const {
  StringType a = m_str;
  StringType b(SafeView(text));
  // Naming Char explicitly picks the matching overload of ToLower. Both copies are lowered, so the
  // order is that of lower-case values: "_" (0x5F) sorts before "A", which is compared as 0x61.
  MapCase<Char>(a, ToLower);
  MapCase<Char>(b, ToLower);
  return Sign(a.compare(b));
}

template <class Char>
int CStringT<Char>::Find(Char ch, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  const size_t pos = m_str.find(ch, static_cast<size_t>(start));
  return pos == StringType::npos ? -1 : static_cast<int>(pos);
}

template <class Char>
int CStringT<Char>::Find(PCXSTR sub, int start) const {
  // Unlike the character form, start may equal the length, so an empty sub is found there:
  // Find("", 3) on "abc" gives 3.
  if (sub == nullptr || start < 0 || start > GetLength()) return -1;
  const size_t pos = m_str.find(sub, static_cast<size_t>(start));
  return pos == StringType::npos ? -1 : static_cast<int>(pos);
}

template <class Char>
int CStringT<Char>::ReverseFind(Char ch) const {
  const size_t pos = m_str.rfind(ch);
  return pos == StringType::npos ? -1 : static_cast<int>(pos);
}

template <class Char>
int CStringT<Char>::FindOneOf(PCXSTR charSet) const {
  if (charSet == nullptr || *charSet == 0) return -1;
  const size_t pos = m_str.find_first_of(charSet);
  return pos == StringType::npos ? -1 : static_cast<int>(pos);
}

// ---- Extraction ----

template <class Char>
CStringT<Char> CStringT<Char>::Substr(size_t first, size_t count) const {
  CStringT r;
  // assign throws when first lies past the end, hence the test; it clips count itself, so callers
  // may pass npos or more than is left.
  if (first < m_str.size()) r.m_str.assign(m_str, first, count);
  return r;
}

template <class Char>
CStringT<Char> CStringT<Char>::Left(int count) const {
  return Substr(0, static_cast<size_t>(std::max(count, 0)));
}

template <class Char>
CStringT<Char> CStringT<Char>::Right(int count) const {
  // Limiting n to the size keeps the subtraction below from wrapping around.
  const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), m_str.size());
  return Substr(m_str.size() - n, n);
}

template <class Char>
CStringT<Char> CStringT<Char>::Mid(int first) const {
  return Substr(static_cast<size_t>(std::max(first, 0)), StringType::npos);
}

template <class Char>
CStringT<Char> CStringT<Char>::Mid(int first, int count) const {
  // A negative first becomes 0 without shortening count: Mid(-2, 3) on "abcdef" gives "abc".
  return Substr(static_cast<size_t>(std::max(first, 0)), static_cast<size_t>(std::max(count, 0)));
}

template <class Char>
CStringT<Char> CStringT<Char>::SpanIncluding(PCXSTR charSet) const {
  return Substr(0, SpanOf<Char>(m_str, charSet, true));
}

template <class Char>
CStringT<Char> CStringT<Char>::SpanExcluding(PCXSTR charSet) const {
  return Substr(0, SpanOf<Char>(m_str, charSet, false));
}

// With "a,,b" and ",": start 0 returns "a" and sets start to 2; start 2 skips the second comma,
// returns "b" and sets start to 5; the next call finds start past the length 4, returns empty and
// sets -1. Loops should test start for the end.
template <class Char>
CStringT<Char> CStringT<Char>::Tokenize(PCXSTR tokens, int& start) const {
  const size_t length = m_str.size();
  if (start >= 0 && static_cast<size_t>(start) < length) {
    if (tokens == nullptr || *tokens == 0) {
      // No delimiters: the rest is the one token. Moving start to the end lets a tokenizing loop finish.
      CStringT rest = Mid(start);
      start = GetLength();
      return rest;
    }
    const std::basic_string_view<Char> tail = View().substr(static_cast<size_t>(start));
    const size_t skip = SpanOf<Char>(tail, tokens, true);
    // False when only delimiters remain, which counts as the end and not as an empty token.
    if (skip < tail.size()) {
      const size_t len = SpanOf<Char>(tail.substr(skip), tokens, false);
      const size_t from = static_cast<size_t>(start) + skip;
      // The extra 1 steps over the delimiter that ended the token. After the last token this may
      // be length + 1, which the range test above accepts as the end.
      start = static_cast<int>(from + len + 1);
      return Substr(from, len);
    }
  }
  start = -1;
  return CStringT();
}

// ---- Editing ----

template <class Char>
int CStringT<Char>::Replace(Char oldCh, Char newCh) {
  int count = 0;
  for (Char& c : m_str) {
    if (c == oldCh) {
      c = newCh;
      ++count;
    }
  }
  return count;
}

template <class Char>
int CStringT<Char>::Replace(PCXSTR oldText, PCXSTR newText) {
  const std::basic_string_view<Char> from = SafeView(oldText);
  const std::basic_string_view<Char> to = SafeView(newText);
  // An empty search text matches at every position without moving pos on, so the loop below would
  // never finish.
  if (from.empty()) return 0;
  StringType result;
  int count = 0;
  size_t pos = 0;
  // The search goes on behind each match in the old text, so inserted text is not searched again:
  // "aa" to "b" in "aaa" gives "ba" and count 1. Because m_str stays unchanged until the swap,
  // oldText and newText may point into it.
  for (size_t hit; (hit = m_str.find(from.data(), pos, from.size())) != StringType::npos; pos = hit + from.size()) {
    result.append(m_str, pos, hit - pos).append(to);
    ++count;
  }
  if (count > 0) {
    result.append(m_str, pos, StringType::npos);
    m_str.swap(result);
  }
  return count;
}

template <class Char>
int CStringT<Char>::Remove(Char ch) {
  const size_t before = m_str.size();
  m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
  return static_cast<int>(before - m_str.size());
}

template <class Char>
int CStringT<Char>::Insert(int index, Char ch) {
  // Clamped to 0 and the length, since insert throws for a position past the end; a large index
  // therefore appends.
  const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), m_str.size());
  m_str.insert(at, 1, ch);
  return GetLength();
}

template <class Char>
int CStringT<Char>::Insert(int index, PCXSTR text) {
  const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), m_str.size());
  m_str.insert(at, SafeView(text));
  return GetLength();
}

template <class Char>
int CStringT<Char>::Delete(int index, int count) {
  const size_t at = static_cast<size_t>(std::max(index, 0));
  // erase throws when at is past the end but clips a count that reaches too far.
  if (count > 0 && at < m_str.size()) m_str.erase(at, static_cast<size_t>(count));
  return GetLength();
}

template <class Char>
template <class Pred>
CStringT<Char>& CStringT<Char>::TrimLeftWhere(Pred drop) {
  size_t n = 0;
  while (n < m_str.size() && drop(m_str[n])) ++n;
  m_str.erase(0, n);
  return *this;
}

template <class Char>
template <class Pred>
CStringT<Char>& CStringT<Char>::TrimRightWhere(Pred drop) {
  size_t n = m_str.size();
  while (n > 0 && drop(m_str[n - 1])) --n;
  m_str.resize(n);
  return *this;
}

template <class Char>
CStringT<Char>& CStringT<Char>::TrimLeft() {
  return TrimLeftWhere([](Char c) { return IsBlank(c); });
}
template <class Char>
CStringT<Char>& CStringT<Char>::TrimLeft(Char ch) {
  return TrimLeftWhere([ch](Char c) { return c == ch; });
}
template <class Char>
CStringT<Char>& CStringT<Char>::TrimLeft(PCXSTR charSet) {
  return TrimLeftWhere([charSet](Char c) { return InSet(charSet, c); });
}
template <class Char>
CStringT<Char>& CStringT<Char>::TrimRight() {
  return TrimRightWhere([](Char c) { return IsBlank(c); });
}
template <class Char>
CStringT<Char>& CStringT<Char>::TrimRight(Char ch) {
  return TrimRightWhere([ch](Char c) { return c == ch; });
}
template <class Char>
CStringT<Char>& CStringT<Char>::TrimRight(PCXSTR charSet) {
  return TrimRightWhere([charSet](Char c) { return InSet(charSet, c); });
}
template <class Char>
CStringT<Char>& CStringT<Char>::Trim() {
  // Trimming the right end first leaves fewer characters to shift when the front is erased.
  return TrimRight().TrimLeft();
}
template <class Char>
CStringT<Char>& CStringT<Char>::Trim(Char ch) {
  return TrimRight(ch).TrimLeft(ch);
}
template <class Char>
CStringT<Char>& CStringT<Char>::Trim(PCXSTR charSet) {
  return TrimRight(charSet).TrimLeft(charSet);
}

template <class Char>
CStringT<Char>& CStringT<Char>::MakeLower() {
  MapCase<Char>(m_str, ToLower);
  return *this;
}

template <class Char>
CStringT<Char>& CStringT<Char>::MakeUpper() {
  MapCase<Char>(m_str, ToUpper);
  return *this;
}

// The header declares both instantiations extern, and the member bodies above exist only here, so
// these two lines give other source files the code they link to.
template class CStringT<wchar_t>;
template class CStringT<char>;
