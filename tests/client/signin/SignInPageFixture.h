// The fixture of the sign-in page tests: the private test server seeded with three cameras and three staff,
// the shared connection and the data cache on it, a host window, and the helpers the tests click with.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QDir>

#include "BaseClass/Globals.h"
#include "BaseClass/Lang.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/shell/RanvikClientApp.h"
#include "client/signin/SigninAddMeetingDlg.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "platform/ui/treectrl.h"
#include "resources/resource.h"
#include "tests/support/TestDb.h"

namespace signin_test {

using ui::testing::PumpUntil;

class SignInPageFixture : public telvane::test::SeededDbTestGroup {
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
    ASSERT_TRUE(Db().Execute("DELETE FROM sys_device; DELETE FROM signin_room; DELETE FROM signin_meeting;"
                             "DELETE FROM signin_meetinguser; DELETE FROM signin_visitors; DELETE FROM attend_user;"
                             "INSERT INTO sys_device(id,proj_id,name) VALUES(1,1,'Gate'),(2,1,'Lobby'),(3,1,'Hall');"
                             "INSERT INTO attend_user(UserID,UserName) VALUES(11,'Ann'),(12,'Bo'),(13,'Cy');"));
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
    theApp.m_mapRights.clear();
    m_cache = std::make_unique<CDataCache>();
    g_pDataCache = m_cache.get();
    ASSERT_TRUE(m_cache->reloadAll());
    m_host = std::make_unique<CDialog>(IDD_USERADD_DLG);
    ASSERT_TRUE(m_host->Create(IDD_USERADD_DLG, nullptr));
    m_host->MoveWindow(0, 0, 1200, 700);
  }
  void TearDown() override {
    CSigninAddMeetingDlg::Picker() = nullptr;
    if (m_host != nullptr) m_host->DestroyWindow();
    m_host.reset();
    g_pDataCache = nullptr;
    m_cache.reset();
    theApp.m_mysql.Close();
  }

  static std::string Value(const std::string& sql) { return Db().QueryValue(sql).value_or("<none>"); }

  // Clicks the button and gives back the message box it raised.
  static std::wstring ClickForMessage(CWnd& page, int id) {
    std::wstring text;
    ui::testing::AnswerNextMessageBox(IDOK, &text);
    ui::testing::Click(page.GetDlgItem(id)->GetSafeHwnd());
    PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 2000);
    return text;
  }

  static std::vector<std::wstring> TreeTexts(CTreeCtrl& tree) {
    std::vector<std::wstring> texts;
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item)) {
      texts.emplace_back(tree.GetItemText(item).GetString());
    }
    return texts;
  }
  static void Tick(CTreeCtrl& tree, const wchar_t* text) {
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item)) {
      if (tree.GetItemText(item) == text) tree.SetCheck(item, TRUE);
    }
  }
  static void Save(CWnd& window, const std::string& name, const wchar_t* lang) {
    window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(50);
    QDir().mkpath(TELVANE_GALLERY_DIR);
    const std::string path = std::string(TELVANE_GALLERY_DIR) + "/signin_" + name + "_" +
                             (std::wstring(lang) == L"en-us" ? "en-us" : "zh-cn") + ".png";
    EXPECT_TRUE(ui::testing::SaveWindowPng(window.GetSafeHwnd(), path)) << path;
  }

  std::unique_ptr<CDataCache> m_cache;
  std::unique_ptr<CDialog> m_host;
};

}  // namespace signin_test
