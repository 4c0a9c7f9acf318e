#include "core/Globals.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Lang.h"

namespace {

// Made as the application object is made: a static of another file, without a priority, whose constructor
// logs and reads texts. The program-wide objects must exist by then.
struct LikeTheApplication {
  LikeTheApplication() {
    langLockMade = g_csLang != nullptr;
    if (!langLockMade) return;  // a language object without its lock would crash here
    language = g_Lang.GetLanguage();
    text = g_Lang.GetText("GLOBALS_TEST_KEY", L"默认");
    Json::Value entry;
    entry["ac"] = "globals_test";
    entry["msg"] = "logged before main " + std::to_string(::getpid());
    entry["func"] = "LikeTheApplication";
    g_WriteLog.Write(entry, 1);
  }
  bool langLockMade = false;
  CString language;
  CString text;
};
LikeTheApplication g_likeTheApplication;

TEST(Globals, AStaticOfAnotherFileFindsTheLogAndTheLanguageTableMade) {
  ASSERT_TRUE(g_likeTheApplication.langLockMade);
  EXPECT_EQ(g_likeTheApplication.language, CString(L"zh-cn"));
  EXPECT_EQ(g_likeTheApplication.text, CString(L"默认"));
  g_WriteLog.Flush();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  std::strftime(name, sizeof name, "jslog/telvane_%Y-%m-%d.log", &local);
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("logged before main " + std::to_string(::getpid())), std::string::npos)
      << "the entry written before main was lost";
}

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
