/*
 * Builds the pages of a tabbed window in two passes. CreateSubPages makes the windows of the
 * switched-on pages and can be repeated; CreatePages runs it first and then adds a tab item for a
 * page that exists, is switched on and whose right the user holds. The static Allowed methods keep
 * these rights conditions apart from the building.
 */
#include "client/admin/SystemMainCfgDlg.h"

#include "client/admin/AdminTabPages.h"
#include "client/admin/CameraToolsPage.h"
#include "client/admin/SystemBackupDlg.h"
#include "client/admin/SystemBaseCfgDlg.h"
#include "client/admin/UserLogDlg.h"
#include "resources/resource.h"

using namespace admin_tabs;

namespace {

constexpr const char* kTabName = "CSystemMainCfgDlg";

}  // namespace

CSystemMainCfgDlg::CSystemMainCfgDlg(CWnd* parent, const wchar_t* language)
    : CMainTabBaseDlg(parent, language, kTabsOnTop) {}

// Defined here, where the page classes are complete: the header only forward-declares three of
// them, and a unique_ptr needs the full type to delete its object.
CSystemMainCfgDlg::~CSystemMainCfgDlg() { DestroyPages(m_pBaseCfgDlg, m_pUserLogDlg, m_pBackupDlg, m_pToolsDlg); }

bool CSystemMainCfgDlg::BaseCfgItemAllowed() {
  // Either right opens the page; CSystemBaseCfgDlg itself then asks for "basecfg" before it allows
  // editing.
  return AppServices().HasRight("syscfg", "basecfg") || AppServices().HasRight("syscfg", "listbasecfg");
}
bool CSystemMainCfgDlg::ToolsItemAllowed() { return AppServices().HasRight("syscfg", "devupgrade"); }
// No role can be given this key from the rights tree, so only the administrator reaches the log page.
bool CSystemMainCfgDlg::UserLogItemAllowed() { return AppServices().HasRight("syscfg", "userlog"); }
bool CSystemMainCfgDlg::BackupItemAllowed() { return AppServices().HasRight("syscfg", "backup"); }

int CSystemMainCfgDlg::CreateSubPages() {
  if (Enabled(kTabName, "CPellanVisionToolsDlg")) {
    // Object and window are tested separately, so a repeated call creates only what is still
    // missing.
    if (m_pToolsDlg == nullptr) m_pToolsDlg = NewCameraToolsPage(this, GetLanguage());
    if (m_pToolsDlg->GetSafeHwnd() == nullptr) {
      CreatePageWindow(*this, *m_pToolsDlg, CameraToolsPageTemplate());
      m_pToolsDlg->ShowWindow(SW_HIDE);
      // Handles waiting messages between the creation of pages; a negative result ends the pass
      // before the remaining pages are made.
      if (PumpMessages() < 0) return -1;
    }
  }
  if (MakePage(*this, kTabName, m_pUserLogDlg, "CUserLogDlg", IDD_USERLOG_DLG) < 0) return -1;
  if (MakePage(*this, kTabName, m_pBaseCfgDlg, "CSystemBaseCfgDlg", IDD_SYSTEMBASECFG_DLG) < 0) return -1;
  if (MakePage(*this, kTabName, m_pBackupDlg, "CSystemBackupDlg", IDD_SYSTEMBACKUP_DLG) < 0) return -1;
  return 0;
}

int CSystemMainCfgDlg::CreatePages() {
  // Pages that were not created stay null, and the tests below pass over them.
  CreateSubPages();
  if (m_pBaseCfgDlg != nullptr && Enabled(kTabName, "CSystemBaseCfgDlg") && BaseCfgItemAllowed()) {
    AddItem(*this, *m_pBaseCfgDlg, IDD_SYSTEMBASECFG_DLG, "SYSMAINDLG_ITEM_SYSCFG", L"系统配置", kTabIconSettings);
  }
  if (m_pToolsDlg != nullptr && Enabled(kTabName, "CPellanVisionToolsDlg") && ToolsItemAllowed()) {
    AddItem(*this, *m_pToolsDlg, CameraToolsPageTemplate(), "SYSMAINDLG_ITEM_DEVUPGRAD", L"设备升级",
            kTabIconCamera);
  }
  if (m_pUserLogDlg != nullptr && Enabled(kTabName, "CUserLogDlg") && UserLogItemAllowed()) {
    AddItem(*this, *m_pUserLogDlg, IDD_USERLOG_DLG, "SYSMAINDLG_ITEM_USERLOG", L"操作日志", kTabIconRecords);
  }
  if (m_pBackupDlg != nullptr && Enabled(kTabName, "CSystemBackupDlg") && BackupItemAllowed()) {
    AddItem(*this, *m_pBackupDlg, IDD_SYSTEMBACKUP_DLG, "SYSMAINDLG_ITEM_DBBACKUP", L"数据备份", kTabIconRecords);
    if (m_pCurrentPage != m_pBackupDlg.get()) m_pBackupDlg->ShowWindow(SW_HIDE);
  }
  return 1;
}
