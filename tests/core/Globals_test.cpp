#include "core/Globals.h"

#include <gtest/gtest.h>

namespace {

TEST(Globals, TimeZoneTablesHoldThirtyFourRowsAndTheEndRow) {
  int rows = 0;
  while (g_TimeZoneTable[rows].nMinutes != -1) ++rows;
  EXPECT_EQ(rows, 34);
  EXPECT_EQ(g_TimeZoneTable[14].nMinutes, 720);
  EXPECT_EQ(g_TimeZoneTable[14].strText, CString(L"(GMT)格林威治平时；都柏林，爱丁堡，伦敦，里斯本"));
  EXPECT_EQ(g_TimeZoneTable[8].strText, CString(L"(GMT-04:30)"));
  EXPECT_EQ(g_TimeZoneTable[33].nMinutes, 1500);
  for (int i = 0; i <= rows; ++i) {
    EXPECT_EQ(g_TimeZoneLabels[i].nMinutes, g_TimeZoneTable[i].nMinutes);
    // Each label is the start of its display text, up to the closing parenthesis.
    const CString label = g_TimeZoneLabels[i].strText;
    EXPECT_EQ(g_TimeZoneTable[i].strText.Left(label.GetLength()), label);
    if (i < rows) {
      EXPECT_EQ(label.Right(1), CString(L")"));
    }
  }
  EXPECT_TRUE(g_TimeZoneTable[rows].strText.IsEmpty());
}

TEST(Globals, StartValues) {
  EXPECT_EQ(g_strLanguage, CString(L"zh-cn"));
  EXPECT_EQ(g_strMsgTitle, CString(L"Telvane"));
  EXPECT_TRUE(g_strApiHost.empty());
  EXPECT_TRUE(g_strMsgHost.empty());
}

}  // namespace
