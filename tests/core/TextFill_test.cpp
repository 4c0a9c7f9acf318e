// FillText: the places of a translated text filled in order without ever using it as a format, whatever
// conversions a translation holds.
#include "core/TextFill.h"

#include <gtest/gtest.h>

namespace {

TEST(FillText, PlacesAreFilledInOrderWithTheirWidths) {
  struct Case {
    const wchar_t* text;
    std::initializer_list<CString> values;
    const wchar_t* filled;
  } cases[] = {
      {L"共%d页，%d条记录", {L"3", L"45"}, L"共3页，45条记录"},
      {L"%04d年%d月", {L"21", L"3"}, L"0021年3月"},
      {L"%-4d|%5s|%04d", {L"7", L"ab", L"-5"}, L"7   |   ab|-005"},
      {L"%ls %S %lld %I64d %.1f", {L"a", L"b", L"1", L"2", L"3"}, L"a b 1 2 3"},
      {L"%s%s%s%n", {L"1", L"2"}, L"12%s%n"},
      {L"100%% %d", {L"5"}, L"100% 5"},
      {L"no places", {L"5"}, L"no places"},
      {L"a lone %, %q and %", {L"5"}, L"a lone %, %q and %"},
      {L"%", {}, L"%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.text).GetString());
    EXPECT_EQ(FillText(c.text, c.values), CString(c.filled));
  }
  EXPECT_EQ(NumberText(-4294967296LL), CString(L"-4294967296"));
}

}  // namespace
