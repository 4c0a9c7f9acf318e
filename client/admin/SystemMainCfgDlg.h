// CSystemMainCfgDlg: the system tab of the main window: the base settings page, the camera tools page, the
// operation-log page and the database backup page behind a strip of tabs along the top. A page exists when
// "ui.xml" switches it on under "CSystemMainCfgDlg"; it gets a tab item when, in addition, the user logged in
// at the tab's first layout holds its right. Items are built once. Switching, layout and language are the
// base's. The tab owns its pages. Window thread only.
#pragma once

#include <memory>

#include "client/MainTabBaseDlg.h"

class CSystemBackupDlg;
class CSystemBaseCfgDlg;
class CUserLogDlg;

class CSystemMainCfgDlg : public CMainTabBaseDlg {
 public:
  CSystemMainCfgDlg(CWnd* parent, const wchar_t* language);
  ~CSystemMainCfgDlg() override;

  // Creates the windows of the switched-on pages, hidden; -1 when the pump reported a stop request.
  int CreateSubPages() override;
  // Builds the tab items the switches and the user's rights allow; returns 1.
  int CreatePages() override;

  std::unique_ptr<CSystemBaseCfgDlg> m_pBaseCfgDlg;
  std::unique_ptr<CUserLogDlg> m_pUserLogDlg;
  std::unique_ptr<CSystemBackupDlg> m_pBackupDlg;
  std::unique_ptr<TBaseDialog> m_pToolsDlg;  // the camera tools page (CameraToolsPage.h)

  // The rights condition of each item, in item order.
  static bool BaseCfgItemAllowed();
  static bool ToolsItemAllowed();
  static bool UserLogItemAllowed();
  static bool BackupItemAllowed();
};
