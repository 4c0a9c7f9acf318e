// The device pages against the private test server: a fresh project (organisation 1, no devices, no plans),
// the shared connection and the data cache on it, a device registry without a window, a top-level host
// window for the pages and a receive folder of the test's own. Helpers click for a message box and save
// gallery pictures.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QDir>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/devices/DevDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/client/PageDbTest.h"
#include "tests/support/ProgramEnv.h"

namespace devtest {

class DevicePagesTest : public telvane::test::PageDbTest {
 protected:
  void SetUp() override {
    PageDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Db().Execute(
        "DROP TRIGGER IF EXISTS t_devpages_fail; DELETE FROM sys_device; DELETE FROM sys_role_device;"
        "DELETE FROM sys_role_organ; DELETE FROM sys_record_project; DELETE FROM sys_organ WHERE id<>1;"));
    ASSERT_TRUE(theApp.m_mysql.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(),
                                    Db().password().c_str(), static_cast<int>(Db().port())));
    theApp.m_projectInfo = _PROJECT_INFO();
    theApp.m_projectInfo.id = 1;
    theApp.m_nVirtualRootOrganId = 1;
    telvane::test::ResetRights();
    theApp.m_nRoleId = 1;
    m_recv = std::filesystem::path(::testing::TempDir()) / ("devpages_recv_" + std::to_string(getpid()));
    std::filesystem::remove_all(m_recv);
    std::wcsncpy(GetSystemSettings().RecvPath, CString(m_recv.string().c_str()).GetString(), SystemSettings::kTextChars - 1);
    m_cache = std::make_unique<CDataCache>();
    g_pDataCache = m_cache.get();
    ASSERT_TRUE(m_cache->reloadAll());
    m_devices = std::make_unique<CDevDlg>();
    m_host = std::make_unique<CDialog>(IDD_FULLSCREEN_DLG);
    ASSERT_TRUE(m_host->Create(IDD_FULLSCREEN_DLG, nullptr));
    m_host->MoveWindow(0, 0, 1300, 800);
    m_host->ShowWindow(SW_SHOW);
  }

  void TearDown() override {
    if (m_cache == nullptr) return;  // skipped without a test server, or SetUp stopped early
    Db().Execute("DROP TRIGGER IF EXISTS t_devpages_fail");
    if (m_host != nullptr) m_host->DestroyWindow();
    m_host.reset();
    m_devices.reset();
    DisconnectProgram();
    telvane::test::ResetRights();
    std::filesystem::remove_all(m_recv);
  }

  static void Exec(const std::string& sql) { ASSERT_TRUE(Db().Execute(sql)) << sql; }
  // Every statement of the kind on the table is refused from now on.
  static void RefuseOn(const std::string& table, const std::string& when) {
    Exec("CREATE TRIGGER t_devpages_fail " + when + " ON " + table +
         " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused by test'");
  }
  // An ordinary user of role 2 with exactly these device rights.
  static void LoginWith(std::initializer_list<std::string> rights) {
    telvane::test::GrantModuleRights("device", rights);
    theApp.m_nRoleId = 2;
  }

  // Clicks the control and gives back the text of the message box it raised (empty: none).
  static std::wstring ClickForMessage(CWnd& page, int id) {
    std::wstring text;
    ui::testing::AnswerNextMessageBox(IDOK, &text);
    ui::testing::Click(page.GetDlgItem(id)->GetSafeHwnd());
    ui::testing::PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 1000);
    EXPECT_EQ(ui::testing::PendingAnswers(), 0) << "no message box came";
    return text;
  }

  static void SaveGallery(CWnd& window, const std::string& name, const wchar_t* lang) {
    PageDbTest::SaveGallery(window, "devices_" + name, lang);
  }

  std::filesystem::path m_recv;
  std::unique_ptr<CDevDlg> m_devices;
  std::unique_ptr<CDialog> m_host;
};

}  // namespace devtest
