// The formatter walks the format itself: strings and characters are converted here, numbers are handed one by
// one to the C library's snprintf with a conversion rewritten for its argument sizes.
#include "platform/win/format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "platform/win/codepage.h"

namespace win {
namespace {

// The size prefix of a conversion. Short and Long32 serve twice: they set the integer size for
// numbers, and narrow or wide text for strings and characters.
enum class Size { Default, Char, Short, Long32, Long64, LongDouble, Wide, Narrow };

// One parsed conversion. A width or precision of -1 means "not given", which differs from 0:
// "%.0f" prints no decimals while "%f" prints six. With both "-" and "0" present, "-" wins and
// zero padding is off.
struct Spec {
  std::string flags;  // any of "-+ #0"
  int width = -1;
  int precision = -1;
  Size size = Size::Default;
  bool leftAlign() const { return flags.find('-') != std::string::npos; }
  bool zeroPad() const { return flags.find('0') != std::string::npos && !leftAlign(); }
};

// Moves p past all the digits, even once the value has stopped growing. The limit keeps the result
// at 999999999 or less, so the int cannot overflow. With no digits the result is 0.
template <class Char>
int ReadNumber(const Char*& p) {
  int value = 0;
  while (*p >= '0' && *p <= '9') {
    if (value < 100000000) value = value * 10 + static_cast<int>(*p - '0');
    ++p;
  }
  return value;
}

// Stops at the first difference, so a format that ends early is never read beyond its NUL.
template <class Char>
bool Starts(const Char* p, const char* text) {
  for (; *text; ++p, ++text) {
    if (*p != static_cast<Char>(*text)) return false;
  }
  return true;
}

// Longer prefixes are tested first. If "l" came before "ll", the second "l" of "%lld" would be
// taken for the conversion letter. p is left on the conversion letter, or where it was when there
// is no prefix.
template <class Char>
Size ReadSize(const Char*& p) {
  if (Starts(p, "I64")) return p += 3, Size::Long64;
  if (Starts(p, "I32")) return p += 3, Size::Long32;
  if (Starts(p, "ll")) return p += 2, Size::Long64;
  if (Starts(p, "hh")) return p += 2, Size::Char;
  switch (static_cast<char>(*p)) {
    case 'I':
    case 'z':
    case 't':
    case 'j': return ++p, Size::Long64;
    case 'l': return ++p, Size::Long32;  // LONG is 32-bit on Windows; for strings it means wide
    case 'h': return ++p, Size::Short;   // for strings it means narrow
    case 'w': return ++p, Size::Wide;
    case 'L': return ++p, Size::LongDouble;
    default: return Size::Default;
  }
}

// The narrow conversion for snprintf: flags, width, precision, then the length and conversion given.
std::string NumberSpec(const Spec& spec, const char* length, char conversion) {
  // "%-8.3I64d" arrives as flags "-", width 8 and precision 3, and with length "ll" becomes
  // "%-8.3lld".
  std::string f = "%" + spec.flags;
  if (spec.width >= 0) f += std::to_string(spec.width);
  if (spec.precision >= 0) f += "." + std::to_string(spec.precision);
  f += length;
  f += conversion;
  return f;
}

// Formats into a stack buffer first. snprintf returns the full length even when it had to cut the
// text, so up to 127 characters are taken from the buffer and longer results are formatted again
// straight into `out`. On an error `out` stays as it was.
template <class... Args>
void AppendPrintf(std::string& out, const std::string& spec, Args... args) {
  char local[128];
  const int n = std::snprintf(local, sizeof local, spec.c_str(), args...);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof local) {
    out.append(local, static_cast<size_t>(n));
    return;
  }
  const size_t base = out.size();
  // The extra character is room for the NUL that snprintf writes; the last resize removes it
  // again.
  out.resize(base + static_cast<size_t>(n) + 1);
  std::snprintf(out.data() + base, static_cast<size_t>(n) + 1, spec.c_str(), args...);
  out.resize(base + static_cast<size_t>(n));
}

// Text in the output's width, converting through the ANSI code page where the widths differ.
std::wstring ToOutput(std::wstring_view text, std::wstring*) { return std::wstring(text); }
// The unnamed pointer only selects the overload by output type, since overloads cannot differ in
// return type alone.
std::wstring ToOutput(std::string_view text, std::wstring*) { return ToWide(text, CP_ACP); }
std::string ToOutput(std::string_view text, std::string*) { return std::string(text); }
std::string ToOutput(std::wstring_view text, std::string*) { return FromWide(text, CP_ACP); }

// Width counts units of the output string, after any conversion. Text longer than the width is
// never cut here. Padding on the right is spaces, because left alignment switches zero padding
// off.
template <class Char>
void AppendPadded(std::basic_string<Char>& out, std::basic_string_view<Char> text, const Spec& spec) {
  const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
  const size_t pad = width > text.size() ? width - text.size() : 0;
  if (!spec.leftAlign()) out.append(pad, static_cast<Char>(spec.zeroPad() ? '0' : ' '));
  out.append(text);
  if (spec.leftAlign()) out.append(pad, static_cast<Char>(' '));
}

// For text known to be ASCII, where each byte equals its wide character, so no code page
// conversion is needed.
template <class Char>
void AppendAscii(std::basic_string<Char>& out, const std::string& ascii) {
  if constexpr (sizeof(Char) == 1) {
    out.append(ascii);
  } else {
    out.reserve(out.size() + ascii.size());
    for (unsigned char c : ascii) out.push_back(static_cast<Char>(c));
  }
}

// Appends a string argument of either width, honouring precision (characters taken) and width.
template <class Char, class ArgChar>
void AppendString(std::basic_string<Char>& out, const ArgChar* arg, const Spec& spec) {
  std::basic_string<Char> text;
  if (arg == nullptr) {
    AppendAscii(text, "(null)");
  } else {
    std::basic_string_view<ArgChar> view(arg);
    text = ToOutput(view, static_cast<std::basic_string<Char>*>(nullptr));
  }
  if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision)) {
    text.resize(static_cast<size_t>(spec.precision));
  }
  AppendPadded<Char>(out, text, spec);
}

// The converted text is a string because one wide character may need several ANSI bytes. Character
// 0 is appended as a real unit, so the output can hold a NUL in its middle.
template <class Char, class ArgChar>
void AppendChar(std::basic_string<Char>& out, ArgChar ch, const Spec& spec) {
  std::basic_string<Char> text;
  if (ch == 0) {
    text.push_back(0);
  } else {
    const ArgChar one[2] = {ch, 0};
    text = ToOutput(std::basic_string_view<ArgChar>(one, 1), static_cast<std::basic_string<Char>*>(nullptr));
  }
  AppendPadded<Char>(out, text, spec);
}

template <class Char>
bool IsNarrowOutput() {
  return sizeof(Char) == 1;
}

// Whether a string or character conversion takes a wide argument.
template <class Char>
bool TakesWide(char conversion, Size size) {
  // An explicit prefix decides first: "%hs" is narrow and "%ls" wide in both kinds of format.
  // Without one, lower case takes the format's own width and upper case the other, so in a wide
  // format "%s" reads wchar_t and "%S" reads char.
  if (size == Size::Short) return false;
  if (size == Size::Long32 || size == Size::Wide) return true;
  const bool upper = conversion == 'S' || conversion == 'C';
  return IsNarrowOutput<Char>() ? upper : !upper;
}

// Each conversion must take its argument with the right type and in format order, or the ones
// after it are misread. The list is copied first, so the caller's va_list is not advanced. A null
// format appends nothing.
template <class Char>
void AppendFormatImpl(std::basic_string<Char>& out, const Char* format, va_list argsIn) {
  if (format == nullptr) return;
  va_list args;
  va_copy(args, argsIn);
  std::string number;
  const Char* p = format;
  while (*p) {
    if (*p != '%') {
      const Char* run = p;
      while (*p && *p != '%') ++p;
      out.append(run, static_cast<size_t>(p - run));
      continue;
    }
    // Kept so that an unknown conversion can be copied out from its "%".
    const Char* start = p++;
    if (*p == '%') {
      out.push_back(static_cast<Char>('%'));
      ++p;
      continue;
    }
    Spec spec;
    // A leading 0 is taken here as a flag, so "%08d" gives flag "0" and width 8.
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') {
      if (spec.flags.find(static_cast<char>(*p)) == std::string::npos) spec.flags += static_cast<char>(*p);
      ++p;
    }
    if (*p == '*') {
      const int w = va_arg(args, int);
      // A negative "*" width means left alignment: -6 acts like "%-6".
      if (w < 0 && spec.flags.find('-') == std::string::npos) spec.flags += '-';
      spec.width = w < 0 ? -w : w;
      ++p;
    } else if (*p >= '0' && *p <= '9') {
      spec.width = ReadNumber(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        const int prec = va_arg(args, int);
        // A negative "*" precision counts as not given.
        spec.precision = prec < 0 ? -1 : prec;
        ++p;
      } else {
        spec.precision = ReadNumber(p);
      }
    }
    spec.size = ReadSize(p);
    const char conversion = static_cast<char>(*p);
    // Leaving the loop here also keeps p from stepping past the NUL.
    if (*p == 0) break;  // a lone "%" at the end prints nothing
    ++p;
    number.clear();
    switch (conversion) {
      case 'd':
      case 'i': {
        long long v;
        switch (spec.size) {
          case Size::Long64: v = va_arg(args, long long); break;
          // Small integers arrive promoted to int, so the cast brings back the stated size: "%hd"
          // with 65537 prints 1.
          case Size::Short: v = static_cast<short>(va_arg(args, int)); break;
          case Size::Char: v = static_cast<signed char>(va_arg(args, int)); break;
          default: v = va_arg(args, int); break;
        }
        // The value is already widened to long long, so "ll" fits whatever size was read.
        AppendPrintf(number, NumberSpec(spec, "ll", conversion), v);
        AppendAscii(out, number);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        unsigned long long v;
        switch (spec.size) {
          case Size::Long64: v = va_arg(args, unsigned long long); break;
          // The unsigned casts drop the upper bits before widening: "%hhx" with -1 prints ff.
          case Size::Short: v = static_cast<unsigned short>(va_arg(args, unsigned int)); break;
          case Size::Char: v = static_cast<unsigned char>(va_arg(args, unsigned int)); break;
          default: v = va_arg(args, unsigned int); break;
        }
        AppendPrintf(number, NumberSpec(spec, "ll", conversion), v);
        AppendAscii(out, number);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        // A float arrives as double, and "%lf" also ends in the double branch; only "L" reads a
        // long double.
        if (spec.size == Size::LongDouble) {
          AppendPrintf(number, NumberSpec(spec, "L", conversion), va_arg(args, long double));
        } else {
          AppendPrintf(number, NumberSpec(spec, "", conversion), va_arg(args, double));
        }
        AppendAscii(out, number);
        break;
      case 'p': {
        Spec hex = spec;
        hex.flags.erase(std::remove(hex.flags.begin(), hex.flags.end(), '#'), hex.flags.end());
        std::string digits;
        // Pointers print as 16 upper-case digits without a prefix: 0x1234 becomes
        // 0000000000001234. A width matters only above 16.
        AppendPrintf(digits, "%016llX",
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(args, void*))));
        hex.precision = -1;
        AppendPadded<Char>(out, std::basic_string<Char>(digits.begin(), digits.end()), hex);
        break;
      }
      case 's':
      case 'S':
        if (TakesWide<Char>(conversion, spec.size)) {
          AppendString(out, va_arg(args, const wchar_t*), spec);
        } else {
          AppendString(out, va_arg(args, const char*), spec);
        }
        break;
      case 'c':
      case 'C':
        if (TakesWide<Char>(conversion, spec.size)) {
          AppendChar(out, static_cast<wchar_t>(va_arg(args, int)), spec);
        } else {
          AppendChar(out, static_cast<char>(va_arg(args, int)), spec);
        }
        break;
      // The pointer is still taken from the list so that later arguments keep their places;
      // nothing is written through it.
      case 'n':
        (void)va_arg(args, void*);  // disabled, as in the current Windows C library
        break;
      default:
        // No argument is consumed, and p already stands after the letter, so "%5y" appears whole.
        out.append(start, static_cast<size_t>(p - start));  // unknown: shown as written
        break;
    }
  }
  va_end(args);
}

}  // namespace

// These add to what `out` already holds, while FormatV starts from an empty string.
void AppendFormatV(std::wstring& out, const wchar_t* format, va_list args) { AppendFormatImpl(out, format, args); }
void AppendFormatV(std::string& out, const char* format, va_list args) { AppendFormatImpl(out, format, args); }

std::wstring FormatV(const wchar_t* format, va_list args) {
  std::wstring out;
  AppendFormatImpl(out, format, args);
  return out;
}

std::string FormatV(const char* format, va_list args) {
  std::string out;
  AppendFormatImpl(out, format, args);
  return out;
}

}  // namespace win
