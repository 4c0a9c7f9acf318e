// Code-page conversions: the Win32 size/buffer contract, code page 936 and UTF-8 bytes, invalid input.
#include "platform/win/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win/error.h"

namespace {

// Converts text between wide characters and bytes through the Win32 calls and the win:: helpers,
// and compares exact lengths, bytes and error codes. Decode and Encode follow the two-call
// pattern: a query with no output buffer gives the size, then a second call fills a string of that
// size and must report the same count. A query that returns 0, for empty input or a failure,
// yields an empty string. Where an error code matters, the tests set the last error to 0 first, so
// that a stale value cannot pass the check.
std::wstring Decode(UINT cp, const std::string& bytes, DWORD flags = 0) {
  const int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  if (n > 0) {
    EXPECT_EQ(n, MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n));
  }
  return out;
}

// The length is passed explicitly, so an embedded NUL is converted like other characters and no
// terminator is counted. The default-character arguments stay null because CP_UTF8 calls refuse
// one.
std::string Encode(UINT cp, const std::wstring& text, DWORD flags = 0) {
  const int n =
      WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0) {
    EXPECT_EQ(n, WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(), n,
                                     nullptr, nullptr));
  }
  return out;
}

// A row is checked in both directions, so its text must survive conversion without a replacement
// character.
struct RoundTrip {
  UINT codePage;
  std::wstring text;
  std::string bytes;
};

TEST(CodePage, ConvertsBothWaysExactly) {
  // Some byte literals are split because a hex escape takes every hex digit that follows: the
  // "abc" after \xc4 would otherwise join the escape. The last row gives its length, 3, since a
  // string built from the bare literal would stop at the NUL.
  const std::vector<RoundTrip> cases = {
      {CP_ACP, L"A中", "\x41\xd6\xd0"},
      {CP_GBK, L"中文abc测试", "\xd6\xd0\xce\xc4" "abc" "\xb2\xe2\xca\xd4"},
      {CP_OEMCP, L"€Ａé", "\x80\xa3\xc1\xa8\xa6"},
      {CP_THREAD_ACP, L"plain ascii\r\n", "plain ascii\r\n"},
      {CP_UTF8, L"A中", "A\xe4\xb8\xad"},
      {CP_UTF8, L"\x00e9\x20ac", "\xc3\xa9\xe2\x82\xac"},
      {CP_UTF8, L"\U0001F600", "\xf0\x9f\x98\x80"},  // one wide character outside the BMP
      {CP_UTF8, std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage << " bytes " << testing::PrintToString(c.bytes));
    EXPECT_EQ(Encode(c.codePage, c.text), c.bytes);
    EXPECT_EQ(Decode(c.codePage, c.bytes), c.text);
    EXPECT_EQ(win::FromWide(c.text, c.codePage), c.bytes);
    EXPECT_EQ(win::ToWide(c.bytes, c.codePage), c.text);
  }
}

TEST(CodePage, SizeQueriesAndTerminatorFollowTheWin32Contract) {
  // -1 converts through the NUL and counts it.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "A\xd6\xd0", -1, nullptr, 0), 3);
  // The count is A 1 byte, 中 2 bytes and the NUL 1, so 4 in code page 936. In UTF-8 中 takes 3
  // bytes, which makes 5.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"A中", -1, nullptr, 0, nullptr, nullptr), 4);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"A中", -1, nullptr, 0, nullptr, nullptr), 5);

  wchar_t wide[3] = {L'x', L'x', L'x'};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "A\xd6\xd0", -1, wide, 3), 3);
  EXPECT_EQ(std::wstring(wide), L"A中");

  // Too small: 0, ERROR_INSUFFICIENT_BUFFER, and nothing written.
  wchar_t small[2] = {L'x', L'x'};
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "A\xd6\xd0", -1, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(small[0], L'x');

  char narrow[3] = {'x', 'x', 'x'};
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"A中", -1, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"A中", 2, narrow, 3, nullptr, nullptr), 3);  // exact fit, no NUL
  // The explicit length is required here: the converted bytes fill the array and no NUL follows
  // them.
  EXPECT_EQ(std::string(narrow, 3), "A\xd6\xd0");
}

TEST(CodePage, RefusesBadArguments) {
  wchar_t wide[8];
  char narrow[8];
  struct Case {
    const char* what;
    int result;
  };
  // The calls run while this table is being built, so the loop can test only their return values;
  // the last error would be that of the final row.
  const std::vector<Case> cases = {
      {"null source", MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 8)},
      {"zero length", MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 8)},
      {"length below -1", MultiByteToWideChar(CP_UTF8, 0, "abc", -2, wide, 8)},
      {"negative output size", MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, -1)},
      {"null output with a size", MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 8)},
      {"unknown code page", MultiByteToWideChar(1252, 0, "abc", 3, wide, 8)},
      {"wide null source", WideCharToMultiByte(CP_ACP, 0, nullptr, 3, narrow, 8, nullptr, nullptr)},
      {"wide unknown code page", WideCharToMultiByte(437, 0, L"abc", 3, narrow, 8, nullptr, nullptr)},
      {"UTF-8 with default char", WideCharToMultiByte(CP_UTF8, 0, L"abc", 3, narrow, 8, "?", nullptr)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, 0);
  }
  // One bad call is repeated on its own so that its error code can be read right after it.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The replaced text is what flags 0 must give; the same bytes must fail outright with
// MB_ERR_INVALID_CHARS.
struct Invalid {
  UINT codePage;
  std::string bytes;
  std::wstring replaced;
};

TEST(CodePage, ReplacesInvalidBytesUnlessAskedToFail) {
  // The number of U+FFFD depends on how far a sequence was valid. E4 B8 is a correct start that
  // was cut, so it gives one. After ED the byte A0 is not allowed, so ED, A0 and 80 are replaced
  // one by one, giving three.
  const std::vector<Invalid> cases = {
      {CP_UTF8, "\xff", L"\xfffd"},
      {CP_UTF8, "A\xe4\xb8", L"A\xfffd"},          // cut sequence: one replacement
      {CP_UTF8, "\xe4\xb8" "A", L"\xfffd" L"A"},   // the ASCII byte after it survives
      {CP_UTF8, "\xc0\xaf", L"\xfffd\xfffd"},      // overlong
      {CP_UTF8, "\xed\xa0\x80", L"\xfffd\xfffd\xfffd"},  // encoded surrogate
      {CP_UTF8, "\xf4\x90\x80\x80", L"\xfffd\xfffd\xfffd\xfffd"},  // beyond U+10FFFF
      {CP_ACP, "\xd6", L"\xfffd"},                 // lead byte at the end
      {CP_ACP, "\xd6 x", L"\xfffd x"},             // lead byte without a trail byte
      {CP_ACP, "a\xff" "b", L"a\xfffd" L"b"},
  };
  for (const Invalid& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(Decode(c.codePage, c.bytes), c.replaced);
    SetLastError(0);
    // A size query is enough to detect bad input, so strict callers learn of it before they
    // allocate anything.
    EXPECT_EQ(MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, c.bytes.data(),
                                  static_cast<int>(c.bytes.size()), nullptr, 0),
              0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  }
}

TEST(CodePage, UnmappableCharactersUseTheDefaultCharacter) {
  const std::wstring text = L"x\x0e01y中";  // a Thai letter has no code page 936 form
  char out[16] = {};
  BOOL used = FALSE;
  // The result is five bytes: x, the default ?, y and two for 中. The flag reports that a
  // substitution took place.
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out, 16, nullptr, &used);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "x?y\xd6\xd0");
  EXPECT_TRUE(used);

  n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out, 16, "#", &used);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "x#y\xd6\xd0");

  // Starting from TRUE proves that the call itself writes FALSE when nothing was substituted.
  used = TRUE;
  WideCharToMultiByte(CP_ACP, 0, L"中", 1, out, 16, nullptr, &used);
  EXPECT_FALSE(used);

  // UTF-8 has no default: a lone surrogate becomes U+FFFD, or fails when asked to.
  const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), L'b'};
  EXPECT_EQ(Encode(CP_UTF8, std::wstring(lone, 3)), "a\xef\xbf\xbd" "b");
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST(CodePage, AnsiAndUtf8BytesConvertBothWays) {
  EXPECT_EQ(win::AnsiToUtf8("A\xd6\xd0"), "A\xe4\xb8\xad");
  EXPECT_EQ(win::Utf8ToAnsi("A\xe4\xb8\xad"), "A\xd6\xd0");
  EXPECT_EQ(win::Utf8ToAnsi("config\\setting.xml"), "config\\setting.xml");
  // The 5000 characters take 10000 bytes in code page 936 and 15000 in UTF-8, so the helpers must
  // size their results from the input.
  std::string pairs;
  for (int i = 0; i < 5000; ++i) pairs += "\xd6\xd0";
  EXPECT_EQ(win::Utf8ToAnsi(win::AnsiToUtf8(pairs)), pairs);
}

TEST(CodePage, ThreadsConvertIndependently) {
  std::vector<std::thread> threads;
  // Each thread increments just its own element, so the counters need no lock. They are read after
  // the joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 500; ++i) {
        // Thread numbers start at t * 1000 and i stays below 500, so no two threads share a text:
        // thread 3 uses 3000 to 3499. A result leaking from one thread to another would show up as
        // a mismatch.
        const std::wstring text = L"线程" + std::to_wstring(t * 1000 + i) + L"测试";
        const std::string gbk = win::WideToAnsi(text);
        if (win::AnsiToWide(gbk) != text || win::Utf8ToWide(win::WideToUtf8(text)) != text) ++failures[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
