// The fixture of the administration page tests: the seeded test database as the shared connection, a fresh
// data cache, the skin folder and language table of the build, a top-level window to hold the child pages, and
// gallery pictures of a page in its language.
#pragma once

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "core/UiConfigDoc.h"
#include "client/MainTabBaseDlg.h"
#include "client/RightsCatalogue.h"
#include "client/admin/RightsTree.h"
#include "client/admin/SystemBackupDlg.h"
#include "client/admin/UserAddDlg.h"
#include "client/admin/UserDlg.h"
#include "client/admin/UserLogDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/client/PageDbTest.h"
#include "tests/support/ProgramEnv.h"

namespace admin_test {

namespace fs = std::filesystem;
using telvane::test::ClearUiSwitches;
using telvane::test::GrantRights;
using telvane::test::ResetRights;
using telvane::test::WriteUiSwitches;

class AdminPagesTest : public telvane::test::PageDbTest {
 protected:
  void SetUp() override {
    PageDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_folder = fs::temp_directory_path() / ("telvane_admin_pages_" + std::to_string(::getpid()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    theApp.m_strProgramDir = CString(m_folder.wstring().c_str()) + L"/";
    ASSERT_TRUE(Db().Execute("DELETE FROM sys_user WHERE id<>1; DELETE FROM sys_role WHERE id<>1;"
                             "DELETE FROM sys_cameraGroup;"));
    theApp.m_nUserId = 1;
    ConnectProgram();
  }
  void TearDown() override {
    if (m_host != nullptr) m_host->DestroyWindow();
    m_host.reset();
    ResetRights();
    DisconnectProgram();
    fs::remove_all(m_folder);
  }

  static void Save(CWnd& page, const std::string& name, const wchar_t* lang) {
    SaveGallery(page, "admin_" + name, lang);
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

  // Makes the tab in the host, width by height, shown and with its items built as when the main window shows it;
  // false when the window was not made.
  bool OpenTab(CMainTabBaseDlg& tab, int width = 1100, int height = 600) {
    if (!tab.Create(IDD_MAINTAB_DLG, Host())) return false;
    tab.MoveWindow(0, 0, width, height);
    tab.ShowWindow(SW_SHOW);
    tab.InitLayout();
    return true;
  }

  fs::path m_folder;
  std::unique_ptr<CDialog> m_host;
};

// The window's own visible style (the host window of the pages is never shown).
inline bool Shown(const CWnd* window) { return (window->GetStyle() & WS_VISIBLE) != 0; }

// Types into a control of a modal dialog.
inline void TypeInto(HWND dialog, int id, const std::wstring& text) {
  ::SetWindowText(GetDlgItem(dialog, id), text.c_str());
}

}  // namespace admin_test
