// The base of the page tests against the private test server: the offscreen UI with the skin and its language
// table, the program's database settings and shared connection on the group's seeded database, the data cache
// loaded from it, and the helpers most page tests use (a value of the database, a click that raises a message
// box, the edits' limits against the schema, a gallery picture).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include <QDir>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "platform/win/time.h"
#include "tests/client/shell/TextFitWalk.h"
#include "tests/support/TestDb.h"
#include "tests/support/ProgramEnv.h"

namespace telvane::test {

// Today's date with the given time of day ("hh:mm:ss"), as the database reads a time.
inline std::string Today(const char* time) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %s", now.wYear, now.wMonth, now.wDay, time);
  return text;
}

class PageDbTest : public SeededDbTestGroup {
 protected:
  static void SetUpTestSuite() {
    SeededDbTestGroup::SetUpTestSuite();
    telvane::test::UseTestSkin();
  }

  // The program on the group's database: its settings and shared connection, the administrator of project 1, and
  // the data cache loaded.
  void ConnectProgram() {
    DbSettings& db = GetSystemSettings().DbCfg;
    telvane::test::PointAccountAt(db, Db());
    ASSERT_TRUE(theApp.m_mysql.Open(db.DbHost.c_str(), db.DbScheme.c_str(), db.DbUser.c_str(), db.DbPass.c_str(),
                                    db.DbPort));
    theApp.m_projectInfo.id = 1;
    ResetRights();
    m_cache = std::make_unique<CDataCache>();
    g_pDataCache = m_cache.get();
    ASSERT_TRUE(m_cache->reloadAll());
  }

  // The cache and the shared connection go.
  void DisconnectProgram() {
    g_pDataCache = nullptr;
    m_cache.reset();
    theApp.m_mysql.Close();
  }

  static std::string Value(const std::string& sql) { return Db().QueryValue(sql).value_or("<none>"); }

  // Clicks the control and gives back the text of the message box it raised (empty: none).
  static std::wstring ClickForMessage(CWnd& page, int id) {
    std::wstring text;
    ui::testing::AnswerNextMessageBox(IDOK, &text);
    ui::testing::Click(page.GetDlgItem(id)->GetSafeHwnd());
    ui::testing::PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 2000);
    return text;
  }

  // The width of a text column of the schema ("table.column"), in characters.
  static int ColumnChars(const std::string& column) {
    const size_t dot = column.find('.');
    return std::stoi(
        Value("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE "
              "TABLE_SCHEMA=DATABASE() AND TABLE_NAME='" +
              column.substr(0, dot) + "' AND COLUMN_NAME='" + column.substr(dot + 1) + "'"));
  }

  // Each edit of the window ({control id, "table.column"}) takes no more characters than its column holds.
  static void ExpectEditsLimitedToColumns(CWnd& window, std::initializer_list<std::pair<int, const char*>> edits) {
    for (const auto& [id, column] : edits) {
      SCOPED_TRACE(column);
      ASSERT_NE(window.GetDlgItem(id), nullptr);
      EXPECT_EQ(static_cast<int>(window.SendDlgItemMessage(id, EM_GETLIMITTEXT)), ColumnChars(column));
    }
  }

  // The window as the gallery picture "<name>_<language code>.png". A window of its own (a dialog, not a page
  // inside another) also has every text fit its control; pages are judged at the main window's size by the
  // text-fit walk of the main window.
  static void SaveGallery(CWnd& window, const std::string& name, const wchar_t* lang) {
    window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(80);
    QDir().mkpath(TELVANE_GALLERY_DIR);
    const std::string path = std::string(TELVANE_GALLERY_DIR) + "/" + name + "_" + CStringA(lang).GetString() + ".png";
    EXPECT_TRUE(ui::testing::SaveWindowPng(window.GetSafeHwnd(), path)) << path;
    if ((window.GetStyle() & WS_CHILD) == 0) ExpectTextsFit(window, lang, name);
  }

  std::unique_ptr<CDataCache> m_cache;
};

}  // namespace telvane::test
