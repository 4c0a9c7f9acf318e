// The fixture of the administration page tests: the seeded test database as the shared connection, a fresh
// data cache, the skin folder and language table of the build, a top-level window to hold the child pages, and
// gallery pictures of a page in its language.
#pragma once

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "BaseClass/Globals.h"
#include "BaseClass/Lang.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "BaseClass/UiConfigDoc.h"
#include "client/admin/RightsCatalogue.h"
#include "client/admin/RightsTree.h"
#include "client/admin/SystemBackupDlg.h"
#include "client/admin/UserAddDlg.h"
#include "client/admin/UserDlg.h"
#include "client/admin/UserLogDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/support/TestDb.h"

namespace admin_test {

namespace fs = std::filesystem;

class AdminPagesTest : public telvane::test::SeededDbTestGroup {
 protected:
  static void SetUpTestSuite() {
    SeededDbTestGroup::SetUpTestSuite();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::EnsureApplication();
    g_strSkinDir = CString(TELVANE_TEST_SKIN_DIR) + L"/";
    CLang::LoadLangXml(CStringA(CString(TELVANE_TEST_SKIN_DIR) + L"/lang.xml"));
  }

  void SetUp() override {
    SeededDbTestGroup::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_folder = fs::temp_directory_path() / ("telvane_admin_pages_" + std::to_string(::getpid()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    theApp.m_strProgramDir = CString(m_folder.wstring().c_str()) + L"/";
    DbSettings& db = GetSystemSettings().DbCfg;
    db.DbHost = Db().host();
    db.DbScheme = Db().database();
    db.DbUser = Db().user();
    db.DbPass = Db().password();
    db.DbPort = static_cast<int>(Db().port());
    ASSERT_TRUE(theApp.m_mysql.Open(db.DbHost.c_str(), db.DbScheme.c_str(), db.DbUser.c_str(), db.DbPass.c_str(),
                                    db.DbPort));
    theApp.m_projectInfo.id = 1;
    theApp.m_nAdminFlag = 1;
    theApp.m_nUserId = 1;
    theApp.m_mapRights.clear();
    ASSERT_TRUE(Db().Execute("DELETE FROM sys_user WHERE id<>1; DELETE FROM sys_role WHERE id<>1;"
                             "DELETE FROM sys_cameraGroup;"));
    m_cache = std::make_unique<CDataCache>();
    g_pDataCache = m_cache.get();
    ASSERT_TRUE(m_cache->reloadAll());
  }
  void TearDown() override {
    if (m_host != nullptr) m_host->DestroyWindow();
    m_host.reset();
    theApp.m_nAdminFlag = 1;
    theApp.m_mapRights.clear();
    g_pDataCache = nullptr;
    m_cache.reset();
    theApp.m_mysql.Close();
    fs::remove_all(m_folder);
  }

  static void Save(CWnd& page, const std::string& name, const wchar_t* lang) {
    page.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(50);
    QDir().mkpath(TELVANE_GALLERY_DIR);
    const std::string path = std::string(TELVANE_GALLERY_DIR) + "/admin_" + name + "_" +
                             (std::wstring(lang) == L"en-us" ? "en-us" : "zh-cn") + ".png";
    EXPECT_TRUE(ui::testing::SaveWindowPng(page.GetSafeHwnd(), path)) << path;
  }

  static CString Text(CWnd& page, int id) {
    CString text;
    page.GetDlgItemText(id, text);
    return text;
  }

  // The pages are child windows: a top-level window holds them, as the tabs do in the program.
  CWnd* Host() {
    if (m_host == nullptr) {
      m_host = std::make_unique<CDialog>(IDD_USERADD_DLG);
      EXPECT_TRUE(m_host->Create(IDD_USERADD_DLG, nullptr));
      m_host->MoveWindow(0, 0, 1200, 700);
    }
    return m_host.get();
  }

  fs::path m_folder;
  std::unique_ptr<CDataCache> m_cache;
  std::unique_ptr<CDialog> m_host;
};

// The window's own visible style (the host window of the pages is never shown).
inline bool Shown(const CWnd* window) { return (window->GetStyle() & WS_VISIBLE) != 0; }

// Types into a control of a modal dialog.
inline void TypeInto(HWND dialog, int id, const std::wstring& text) {
  ::SetWindowText(GetDlgItem(dialog, id), text.c_str());
}

}  // namespace admin_test
