// The device tree panel over a project read from the test server: organisations with the number of cameras in
// and below them (devices that are no cameras left out, cameras in name order), and a role's view (its
// organisations with their ancestors, its granted cameras only; an organisation the role lacks hides all below).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/DataCache.h"
#include "client/devices/DevDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/app.h"
#include "resources/resource.h"
#include "tests/support/TestDb.h"

using telvane::test::SeededDbTestGroup;

namespace {

// Fills the test server with a small project, loads it into a real data cache and compares the
// device tree panel's rows as plain text. SetUp builds in order of dependence: rows, the program's
// connection, the cache, the host window, then the panel inside it; TearDown undoes this in
// reverse. The test sets the user through theApp's admin flag and role id, so each change of user
// needs a RefreshDeviceTree before Texts is read.
class DeviceTreeDbTest : public SeededDbTestGroup {
 protected:
  void SetUp() override {
    SeededDbTestGroup::SetUp();
    // A skip or fatal failure in the base SetUp only leaves that function, so it has to be checked
    // again here before Db() is used.
    if (IsSkipped() || HasFatalFailure()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::EnsureApplication();
    // Organisation 1 stays as the root: 1 > Site > Yard and 1 > Annex. Gate west gets the lower
    // id, so id order and name order differ and the test can tell them apart.
    ASSERT_TRUE(Db().Execute(
        "DELETE FROM sys_device; DELETE FROM sys_organ WHERE id<>1; DELETE FROM sys_role WHERE id<>1;"
        "DELETE FROM sys_role_organ; DELETE FROM sys_role_device;"
        "INSERT INTO sys_organ (id, proj_id, name, parent_id) VALUES (2, 1, 'Site', 1), (3, 1, 'Yard', 2),"
        " (4, 1, 'Annex', 1);"
        "INSERT INTO sys_device (id, proj_id, organ_id, name, device_type, ip, ptzport) VALUES"
        " (11, 1, 2, 'Gate west', 1, '10.0.0.11', 80), (12, 1, 2, 'Gate east', 1, '10.0.0.12', 80),"
        " (13, 1, 2, 'Door panel', 5, '10.0.0.13', 80), (14, 1, 3, 'Yard north', 18, '10.0.0.14', 80),"
        " (15, 1, 3, 'Yard south', 1, '10.0.0.15', 80), (16, 1, 4, 'Annex hall', 101, '10.0.0.16', 80);"
        "INSERT INTO sys_role (id, proj_id, name, level, roleRight, registered_role, remark, rolejson)"
        " VALUES (2, 1, 'guards', 1, 0, 1, '', '{}');"
        "INSERT INTO sys_role_organ (proj_id, role_id, organ_id) VALUES (1, 2, 1), (1, 2, 2), (1, 2, 4);"
        "INSERT INTO sys_role_device (proj_id, role_id, device_din) VALUES (1, 2, 11), (1, 2, 14), (1, 2, 16);"));
    ASSERT_TRUE(theApp.m_mysql.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(),
                                    Db().password().c_str(), static_cast<int>(Db().port())));
    theApp.m_projectInfo = _PROJECT_INFO();
    theApp.m_projectInfo.id = 1;
    m_cache = std::make_unique<CDataCache>();
    g_pDataCache = m_cache.get();
    ASSERT_TRUE(m_cache->reloadAll());
    m_host = std::make_unique<CDialog>(IDD_FULLSCREEN_DLG);
    ASSERT_TRUE(m_host->Create(IDD_FULLSCREEN_DLG, nullptr));
    m_panel = std::make_unique<CDevDlg>(m_host.get(), L"zh-cn");
    ASSERT_TRUE(m_panel->Create(IDD_DEVDLG, m_host.get()));
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that stopped early, when these pointers may still be null.
    if (m_panel) m_panel->DestroyWindow();
    m_panel.reset();
    if (m_host) m_host->DestroyWindow();
    g_pDataCache = nullptr;
    m_cache.reset();
    theApp.m_mysql.Close();
    theApp.m_nAdminFlag = 0;
    theApp.m_nRoleId = 0;
  }
  // Every item's text in tree order.
  std::vector<CString> Texts() {
    std::vector<CString> texts;
    CTreeCtrl& tree = m_panel->m_tree;
    // Steps over visible rows, so a folded branch would be missing from the result.
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextVisibleItem(item)) {
      texts.push_back(tree.GetItemText(item));
    }
    return texts;
  }

  std::unique_ptr<CDataCache> m_cache;
  std::unique_ptr<CDialog> m_host;
  std::unique_ptr<CDevDlg> m_panel;
};

TEST_F(DeviceTreeDbTest, OrganisationsCountTheirCamerasAndRolesSeeTheirShare) {
  theApp.m_nAdminFlag = 1;
  m_panel->RefreshDeviceTree();
  // Site's 4 is its two gates plus Yard's two; Annex adds one for the root's 5. Door panel, type
  // 5, is neither counted nor shown.
  EXPECT_EQ(Texts(), (std::vector<CString>{L"默认分组(5)", L"Site(4)", L"Gate east", L"Gate west", L"Yard(2)",
                                           L"Yard north", L"Yard south", L"Annex(1)", L"Annex hall"}));

  theApp.m_nAdminFlag = 0;
  theApp.m_nRoleId = 2;
  m_panel->RefreshDeviceTree();
  // Of the granted cameras 11, 14 and 16, number 14 lies in Yard, so the root counts 2.
  EXPECT_EQ(Texts(), (std::vector<CString>{L"默认分组(2)", L"Site(1)", L"Gate west", L"Annex(1)", L"Annex hall"}))
      << "Yard is not the role's, so Yard north stays hidden though granted";

  // The row is deleted behind the cache's back, hence the reload before the refresh. Gate west is
  // still granted but goes with Site, leaving 1.
  ASSERT_TRUE(Db().Execute("DELETE FROM sys_role_organ WHERE organ_id=2"));
  m_cache->reloadAll();
  m_panel->RefreshDeviceTree();
  EXPECT_EQ(Texts(), (std::vector<CString>{L"默认分组(1)", L"Annex(1)", L"Annex hall"}));
}

}  // namespace
