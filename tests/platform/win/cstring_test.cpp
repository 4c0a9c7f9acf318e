// CString: Windows printf rules in Format, conversions between widths through code page 936, and the clamping
// behaviour of the editing and search operations.
#include "platform/win/cstring.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Formats, converts, edits and searches CString and CStringA values and compares the results with
// literal text. F and FA run Format on a fresh string and copy the result by its reported length,
// so a wrong length shows up as well as wrong text. TokensOf drives Tokenize through its position
// argument until that becomes -1. The tests stand alone except for the string resource loader,
// which one test installs and must clear again.
template <class... Args>
std::wstring F(const wchar_t* format, Args... args) {
  CString s;
  s.Format(format, args...);
  return std::wstring(s.GetString(), static_cast<size_t>(s.GetLength()));
}

// Byte-string counterpart of F. GetLength counts bytes here, so 中 adds two to the length.
template <class... Args>
std::string FA(const char* format, Args... args) {
  CStringA s;
  s.Format(format, args...);
  return std::string(s.GetString(), static_cast<size_t>(s.GetLength()));
}

TEST(CStringFormat, StringArgumentsFollowWindowsWidthRules) {
  const char* gbk = "\xd6\xd0";  // 中 in code page 936
  // %s takes the width of the format string and %S the opposite one, so the same %S reads bytes in
  // F and wide text in FA. Standard C instead makes %s narrow in wide formats as well.
  EXPECT_EQ(F(L"%s|%S", L"宽", gbk), L"宽|中");
  EXPECT_EQ(F(L"%ls|%ws|%hs", L"a", L"b", gbk), L"a|b|中");
  EXPECT_EQ(F(L"%c%C%hc%lc", L'中', 'A', 'B', L'文'), L"中AB文");
  EXPECT_EQ(FA("%s|%S", gbk, L"中"), "\xd6\xd0|\xd6\xd0");
  EXPECT_EQ(FA("%hs|%ls|%ws|%C", "n", L"w", L"x", L'中'), "n|w|x|\xd6\xd0");
  // The casts matter: a bare nullptr would reach the template as std::nullptr_t and not as a
  // string pointer of the intended width.
  EXPECT_EQ(F(L"[%s][%S]", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr)),
            L"[(null)][(null)]");
  // The precision in %.2s cuts abcd to ab, and the 0 flag pads strings too, so ab in %05s becomes
  // 000ab.
  EXPECT_EQ(F(L"[%5s][%-5s][%.2s][%05s]", L"ab", L"ab", L"abcd", L"ab"), L"[   ab][ab   ][ab][000ab]");
  // CString objects may be passed directly, of either width.
  EXPECT_EQ(F(L"%s-%S-%d", CString(L"宽"), CStringA("\xd6\xd0"), 3), L"宽-中-3");
}

TEST(CStringFormat, IntegerSizesAreThoseOfWindows) {
  EXPECT_EQ(F(L"%I64d|%I64u|%I64x", LLONG_MIN, ULLONG_MAX, 0x123456789abcULL),
            L"-9223372036854775808|18446744073709551615|123456789abc");
  EXPECT_EQ(F(L"%lld|%llu|%zu|%Iu", -5LL, 5ULL, size_t{7}, size_t{8}), L"-5|5|7|8");
  // LONG is 32-bit: "%lx" of -1 has eight digits, and "%ld" reads only 32 bits.
  EXPECT_EQ(F(L"%lx|%ld|%lu|%I32d", static_cast<LONG>(-1), static_cast<LONG>(-7), static_cast<DWORD>(0xFFFFFFFF), -3),
            L"ffffffff|-7|4294967295|-3");
  EXPECT_EQ(F(L"%d|%u|%x|%X|%#x|%o", -42, -1, 255, 255, 255, 8), L"-42|4294967295|ff|FF|0xff|10");
  // The size prefix cuts the value before printing: 65537 is 0x10001 and its low 16 bits are 1,
  // and 257 is 0x101 and its low 8 bits are 1.
  EXPECT_EQ(F(L"%hd|%hu|%hhd", 65537, 65535 + 2, 257), L"1|1|1");
  // A star takes its width from the argument before the value: 4, 7 prints 7 in four columns, and
  // 3, 7 with a minus sign pads on the right.
  EXPECT_EQ(F(L"[%5d][%-5d][%05d][%+d][% d][%*d][%-*d]", 42, 42, 42, 42, 42, 4, 7, 3, 7),
            L"[   42][42   ][00042][+42][ 42][   7][7  ]");
}

TEST(CStringFormat, FloatsPointersAndPercent) {
  EXPECT_EQ(F(L"%05.2f|%.3f|%e|%g|%.2f", 3.14159, 2.0, 1500.0, 0.5, 2.5f), L"03.14|2.000|1.500000e+03|0.5|2.50");
  EXPECT_EQ(F(L"%Lf", 1.5L), L"1.500000");
  // Pointers print as 16 hex digits with leading zeros and no 0x prefix.
  EXPECT_EQ(F(L"%p", reinterpret_cast<void*>(0x1234)), L"0000000000001234");
  EXPECT_EQ(F(L"100%% %d%%", 5), L"100% 5%");
  int written = 0;
  EXPECT_EQ(F(L"a%nb", &written), L"ab");  // %n is disabled
  EXPECT_EQ(written, 0);
}

TEST(CStringFormat, LongResultsAreNeverCut) {
  const std::wstring big(20000, L'x');
  // Expected sizes follow from the parts: 20000 plus two brackets is 20002, and 1.0 with 300
  // decimals is one digit, a point and 300 digits, 302. A fixed-size work buffer would cut such
  // results.
  EXPECT_EQ(F(L"<%s>", big.c_str()).size(), 20002u);
  EXPECT_EQ(F(L"%0*d", 5000, 1).size(), 5000u);
  EXPECT_EQ(F(L"%.300f", 1.0).size(), 302u);
  const std::string bigA(70000, 'y');
  EXPECT_EQ(FA("%s%s", bigA.c_str(), bigA.c_str()).size(), 140000u);
}

TEST(CStringFormat, FormatAndAppendMayUseTheStringItself) {
  CString s(L"ab");
  // The arguments point into the buffer of s itself, so the result must be complete before that
  // buffer is changed or freed. The same holds below, where fmt is both the format and the target.
  s.Format(L"%s-%s", s.GetString(), s.GetString());
  EXPECT_STREQ(s, L"ab-ab");
  s.AppendFormat(L"|%s|%d", s.GetString(), 1);
  EXPECT_STREQ(s, L"ab-ab|ab-ab|1");
  s.Format(L"%s/%S", L"literal", "narrow");
  EXPECT_STREQ(s, L"literal/narrow");
  CString fmt(L"%d+%d");
  fmt.Format(fmt, 1, 2);
  EXPECT_STREQ(fmt, L"1+2");
}

TEST(CStringConvert, WidthsMeetThroughCodePage936) {
  const CStringA narrow(L"A中");
  EXPECT_EQ(std::string(narrow.GetString()), "A\xd6\xd0");
  EXPECT_EQ(narrow.GetLength(), 3);
  const CString wide("A\xd6\xd0");
  EXPECT_STREQ(wide, L"A中");
  EXPECT_STREQ(CString(narrow), L"A中");
  CString assigned;
  // The two narrow pieces are converted one at a time, on assignment and on append, so a
  // double-byte character must be whole within its piece.
  assigned = "\xce\xc4";
  assigned += "\xd6\xd0";
  EXPECT_STREQ(assigned, L"文中");
  EXPECT_TRUE(CString(static_cast<const wchar_t*>(nullptr)).IsEmpty());
  EXPECT_STREQ(CString(L"abcdef", 3), L"abc");
  EXPECT_STREQ(CString(L'x', 3), L"xxx");
}

TEST(CStringConvert, ResourceIdsLoadThroughTheInstalledLoader) {
  CString s;
  EXPECT_FALSE(s.LoadString(101));
  // A pointer whose value is a small integer stands for a resource id. The constructor must look
  // it up and not read memory at that address; with no loader installed the string is empty.
  EXPECT_TRUE(CString(reinterpret_cast<LPCTSTR>(101)).IsEmpty());  // MAKEINTRESOURCE without a table
  win::SetStringResourceLoader([](UINT id, std::wstring& text) {
    if (id != 101) return false;
    text = L"设备";
    return true;
  });
  EXPECT_TRUE(s.LoadString(101));
  EXPECT_STREQ(s, L"设备");
  EXPECT_STREQ(CString(reinterpret_cast<LPCTSTR>(101)), L"设备");
  EXPECT_EQ(std::string(CStringA(reinterpret_cast<LPCSTR>(101)).GetString()), "\xc9\xe8\xb1\xb8");
  EXPECT_FALSE(s.LoadString(102));
  // A failed load leaves the earlier text in place, so callers have to check the result and not
  // the content.
  EXPECT_STREQ(s, L"设备");
  // The loader is reached without being passed to the strings, so it would outlive this test. The
  // first checks above rely on none being installed.
  win::SetStringResourceLoader(nullptr);
}

TEST(CStringBuffer, GetBufferAndReleaseBuffer) {
  CString s(L"old");
  wchar_t* p = s.GetBuffer(10);
  std::wcscpy(p, L"new text");
  // With no argument the length is found again from the NUL that wcscpy wrote, giving 8. Until
  // then the string does not know about text written through the pointer.
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 8);
  EXPECT_STREQ(s, L"new text");

  p = s.GetBufferSetLength(3);
  EXPECT_EQ(s.GetLength(), 3);
  p[2] = L'W';
  // The buffer holds neW at this point, and the explicit length 2 cuts it to ne without looking
  // for a NUL.
  s.ReleaseBuffer(2);
  EXPECT_STREQ(s, L"ne");

  // Taking the buffer without a minimum keeps the length, released or not.
  CString t(L"keep");
  t.GetBuffer();
  EXPECT_EQ(t.GetLength(), 4);
  // A minimum of 2 is less than the current length 4 and must not shorten the text.
  t.GetBuffer(2);
  t.ReleaseBuffer();
  EXPECT_STREQ(t, L"keep");

  CString empty;
  std::wcscpy(empty.GetBuffer(MAX_PATH), L"path");
  empty.ReleaseBuffer(-1);
  EXPECT_STREQ(empty, L"path");
}

TEST(CStringAccess, OutOfRangeIndexesAreHarmless) {
  CString s(L"abc");
  EXPECT_EQ(s.GetAt(1), L'b');
  EXPECT_EQ(s[2], L'c');
  EXPECT_EQ(s[size_t{1}], L'b');
  // Index 3 equals the length and reads as NUL, as do indexes outside the string; the SetAt at 5
  // below changes nothing and does not grow the string.
  EXPECT_EQ(s.GetAt(3), L'\0');
  EXPECT_EQ(s.GetAt(-1), L'\0');
  s.SetAt(0, L'X');
  s.SetAt(5, L'Y');
  EXPECT_STREQ(s, L"Xbc");
  s.Empty();
  EXPECT_TRUE(s.IsEmpty());
}

struct FindCase {
  const wchar_t* text;
  const wchar_t* sub;
  int start;
  int expected;
};

TEST(CStringSearch, FindReverseFindFindOneOf) {
  // A start beyond the text or below 0 finds nothing; -1 is not moved up to 0, so a is not found
  // in abc from there. Positions count characters, so the second 中 is at 2.
  const std::vector<FindCase> cases = {
      {L"abcabc", L"bc", 0, 1},  {L"abcabc", L"bc", 2, 4},  {L"abcabc", L"x", 0, -1},
      {L"abc", L"", 0, 0},       {L"abc", L"c", 3, -1},     {L"abc", L"c", 4, -1},
      {L"abc", L"a", -1, -1},    {L"", L"a", 0, -1},        {L"中文中", L"中", 1, 2},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(CString(c.text).Find(c.sub, c.start), c.expected) << testing::PrintToString(std::wstring(c.text))
                                                                  << " " << c.start;
  }
  const CString s(L"a\\b\\c");
  EXPECT_EQ(s.Find(L'\\'), 1);
  EXPECT_EQ(s.Find(L'\\', 2), 3);
  EXPECT_EQ(s.Find(L'c', 5), -1);
  EXPECT_EQ(s.ReverseFind(L'\\'), 3);
  EXPECT_EQ(s.ReverseFind(L'x'), -1);
  // The result is the earliest position in the text that holds a listed character, whatever the
  // order of the list: b at 2 comes before c at 4.
  EXPECT_EQ(s.FindOneOf(L"cb"), 2);
  EXPECT_EQ(s.FindOneOf(L"xyz"), -1);
  EXPECT_EQ(s.FindOneOf(L""), -1);
}

// Lambdas without captures convert to this plain function pointer, which lets one table hold calls
// with different arguments.
struct SliceCase {
  CString (*slice)(const CString&);
  const wchar_t* expected;
};

TEST(CStringExtract, LeftRightMidClamp) {
  const CString s(L"abcdef");
  // Mid moves a negative start to 0 but keeps the count, so Mid(-1, 2) is ab. A negative count
  // gives an empty string, not the rest of the text.
  const std::vector<SliceCase> cases = {
      {[](const CString& t) { return t.Left(2); }, L"ab"},
      {[](const CString& t) { return t.Left(-1); }, L""},
      {[](const CString& t) { return t.Left(100); }, L"abcdef"},
      {[](const CString& t) { return t.Right(2); }, L"ef"},
      {[](const CString& t) { return t.Right(-3); }, L""},
      {[](const CString& t) { return t.Right(100); }, L"abcdef"},
      {[](const CString& t) { return t.Mid(2); }, L"cdef"},
      {[](const CString& t) { return t.Mid(-1, 2); }, L"ab"},
      {[](const CString& t) { return t.Mid(1, 100); }, L"bcdef"},
      {[](const CString& t) { return t.Mid(6); }, L""},
      {[](const CString& t) { return t.Mid(10, 2); }, L""},
      {[](const CString& t) { return t.Mid(2, -1); }, L""},
      {[](const CString& t) { return t.SpanIncluding(L"cba"); }, L"abc"},
      {[](const CString& t) { return t.SpanIncluding(L""); }, L""},
      {[](const CString& t) { return t.SpanExcluding(L"dx"); }, L"abc"},
      {[](const CString& t) { return t.SpanExcluding(L""); }, L"abcdef"},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_STREQ(cases[i].slice(s), cases[i].expected) << "case " << i;
}

std::vector<std::wstring> TokensOf(const CString& text, const wchar_t* delimiters) {
  std::vector<std::wstring> tokens;
  int pos = 0;
  // The limit turns a Tokenize that never reports its end into a test failure instead of a hang.
  for (int guard = 0; guard < 100; ++guard) {
    const CString token = text.Tokenize(delimiters, pos);
    // The end shows in pos and not in the token, and it must be tested before storing, or an extra
    // empty token would be added.
    if (pos == -1) {
      EXPECT_TRUE(token.IsEmpty());
      return tokens;
    }
    tokens.emplace_back(token.GetString());
  }
  ADD_FAILURE() << "tokenizing did not end";
  return tokens;
}

TEST(CStringExtract, TokenizeSkipsRunsOfDelimitersAndEnds) {
  using V = std::vector<std::wstring>;
  EXPECT_EQ(TokensOf(L"  a, b,,c  ", L", "), (V{L"a", L"b", L"c"}));
  EXPECT_EQ(TokensOf(L"1;2;3", L";"), (V{L"1", L"2", L"3"}));
  EXPECT_EQ(TokensOf(L"", L";"), V{});
  EXPECT_EQ(TokensOf(L";;;", L";"), V{});
  EXPECT_EQ(TokensOf(L"one token", L""), V{L"one token"});
  int pos = 50;
  EXPECT_TRUE(CString(L"abc").Tokenize(L",", pos).IsEmpty());
  EXPECT_EQ(pos, -1);
  pos = -3;
  CString(L"abc").Tokenize(L",", pos);
  EXPECT_EQ(pos, -1);
}

TEST(CStringEdit, TrimInAllThreeForms) {
  EXPECT_STREQ(CString(L" \t\r\n x y \n").Trim(), L"x y");
  EXPECT_STREQ(CString(L"   ").Trim(), L"");
  EXPECT_STREQ(CString(L"\x3000名称\x3000").Trim(), L"名称");  // ideographic space
  EXPECT_STREQ(CString(L"xxaxx").Trim(L'x'), L"a");
  // The argument is a set of characters, not a prefix or suffix. For the same reason TrimRight
  // with 0 and a point turns 1.500 into 1.5, but would turn 10.00 into 1.
  EXPECT_STREQ(CString(L"abcba").Trim(L"ab"), L"c");
  EXPECT_STREQ(CString(L"  a  ").TrimLeft(), L"a  ");
  EXPECT_STREQ(CString(L"  a  ").TrimRight(), L"  a");
  EXPECT_STREQ(CString(L"00120").TrimLeft(L'0'), L"120");
  EXPECT_STREQ(CString(L"1.500").TrimRight(L"0."), L"1.5");
  EXPECT_STREQ(CString(L"path\\/").TrimRight(L"\\/"), L"path");
  EXPECT_EQ(std::string(CStringA(" a\r\n").Trim().GetString()), "a");
}

TEST(CStringEdit, ReplaceRemoveInsertDelete) {
  CString s(L"aaa");
  // Matches are taken from the left and do not overlap: the first two letters become b and the
  // third stays, giving ba.
  EXPECT_EQ(s.Replace(L"aa", L"b"), 1);
  EXPECT_STREQ(s, L"ba");
  s = L"a,b,,c";
  EXPECT_EQ(s.Replace(L",", L", "), 3);
  EXPECT_STREQ(s, L"a, b, , c");
  EXPECT_EQ(s.Replace(L"", L"x"), 0);
  EXPECT_EQ(s.Replace(L" ", nullptr), 3);
  EXPECT_STREQ(s, L"a,b,,c");
  EXPECT_EQ(s.Replace(L',', L';'), 3);
  EXPECT_STREQ(s, L"a;b;;c");
  EXPECT_EQ(s.Remove(L';'), 3);
  EXPECT_STREQ(s, L"abc");

  // Positions outside the text are moved to the nearest end. The inserts give aXbc, then <aXbc,
  // then <aXbc>. The deletes leave <abc>, then <ab, then the same since 10 is past the end, and
  // finally ab, because -1 counts as 0.
  EXPECT_EQ(s.Insert(1, L'X'), 4);
  EXPECT_EQ(s.Insert(-5, L"<"), 5);
  EXPECT_EQ(s.Insert(99, L">"), 6);
  EXPECT_STREQ(s, L"<aXbc>");
  EXPECT_EQ(s.Delete(2), 5);
  EXPECT_EQ(s.Delete(3, 100), 3);
  EXPECT_EQ(s.Delete(10, 1), 3);
  EXPECT_EQ(s.Delete(-1, 1), 2);
  EXPECT_STREQ(s, L"ab");
}

TEST(CStringEdit, CaseMappingAndComparison) {
  EXPECT_STREQ(CString(L"AbÇ中").MakeLower(), L"abç中");
  EXPECT_STREQ(CString(L"AbÇ中").MakeUpper(), L"ABÇ中");
  EXPECT_EQ(CString(L"Камера").CompareNoCase(L"КАМЕРА"), 0);
  // 0x81 0x61 is one double-byte character whose trail byte is an ASCII letter: it must stay as it is.
  EXPECT_EQ(std::string(CStringA("a\x81\x61Z").MakeUpper().GetString()), "A\x81\x61Z");
  EXPECT_EQ(std::string(CStringA("A\x81\x41z").MakeLower().GetString()), "a\x81\x41z");

  // Results are compared exactly, so both comparisons must return -1, 0 or 1 and not some
  // difference of character codes.
  struct Cmp {
    const wchar_t* a;
    const wchar_t* b;
    int exact;
    int noCase;
  };
  const std::vector<Cmp> cases = {
      {L"abc", L"abc", 0, 0}, {L"abc", L"ABC", 1, 0}, {L"abc", L"ABD", 1, -1},
      {L"a", L"ab", -1, -1},  {L"b", L"a", 1, 1},     {L"", L"", 0, 0},
  };
  for (const Cmp& c : cases) {
    EXPECT_EQ(CString(c.a).Compare(c.b), c.exact) << testing::PrintToString(std::wstring(c.a));
    EXPECT_EQ(CString(c.a).CompareNoCase(c.b), c.noCase) << testing::PrintToString(std::wstring(c.a));
  }
  EXPECT_TRUE(CString(L"x") == L"x");
  EXPECT_TRUE(L"x" == CString(L"x"));
  EXPECT_TRUE(CString(L"a") != CString(L"b"));
  EXPECT_TRUE(CString(L"a") < CString(L"b"));
  EXPECT_TRUE(CString(L"b") > L"a");
}

TEST(CStringEdit, Concatenation) {
  const CString a(L"ab");
  EXPECT_STREQ(a + L"cd", L"abcd");
  EXPECT_STREQ(L"<" + a, L"<ab");
  EXPECT_STREQ(a + L'!', L"ab!");
  EXPECT_STREQ(L'!' + a, L"!ab");
  EXPECT_STREQ(a + a, L"abab");
  CString b;
  b += a;
  b += L"c";
  b += L'd';
  EXPECT_STREQ(b, L"abcd");
}

TEST(CStringKey, WorksInOrderedAndHashedMaps) {
  std::map<CString, int> ordered;
  ordered[L"b"] = 2;
  ordered[L"a"] = 1;
  // A key made from a CString must meet the one made from a literal, so this overwrites the 2 and
  // the map keeps two entries.
  ordered[CString(L"b")] = 3;
  ASSERT_EQ(ordered.size(), 2u);
  EXPECT_STREQ(ordered.begin()->first, L"a");
  EXPECT_EQ(ordered[L"b"], 3);

  std::unordered_map<CString, int> hashed;
  hashed[L"设备1"] = 1;
  // The key is put together in another buffer, yet it must hash and compare by content: 1 plus 1
  // gives 2 in a single entry.
  hashed[CString(L"设备") + L"1"] += 1;
  EXPECT_EQ(hashed.size(), 1u);
  EXPECT_EQ(hashed[L"设备1"], 2);
  std::unordered_map<CStringA, int> hashedA;
  hashedA["k"] = 1;
  EXPECT_EQ(hashedA.count("k"), 1u);
}

}  // namespace
