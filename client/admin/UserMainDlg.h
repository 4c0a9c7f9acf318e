// CUserMainDlg: the users tab of the main window: the device group page, the program users page and the roles
// page behind a strip of tabs along the top. A page exists when "ui.xml" switches it on under "CUserMainDlg";
// it gets a tab item when, in addition, the user logged in at the tab's first layout holds its right. Items
// are built once. Switching, layout and language are the base's. The tab owns its pages. Window thread only.
#pragma once

#include <memory>

#include "client/MainTabBaseDlg.h"

class COrganMngDlg;
class CRoleManagerDlg;
class CUserDlg;

class CUserMainDlg : public CMainTabBaseDlg {
 public:
  CUserMainDlg(CWnd* parent, const wchar_t* language);
  ~CUserMainDlg() override;

  // Creates the windows of the switched-on pages, hidden; -1 when the pump reported a stop request.
  int CreateSubPages() override;
  // Builds the tab items the switches and the user's rights allow; returns 1.
  int CreatePages() override;

  std::unique_ptr<CRoleManagerDlg> m_pRoleDlg;
  std::unique_ptr<CUserDlg> m_pUserDlg;
  std::unique_ptr<COrganMngDlg> m_pOrganDlg;

  // Another workstation changed the project model (modelchange::Table bits): the pages that show the changed
  // tables show the cache anew, each keeping its selection where that row still exists.
  void ShowModelChange(unsigned tables);

  // The rights condition of each item, in item order (device groups, users, roles).
  static bool OrganItemAllowed();
  static bool UserItemAllowed();
  static bool RoleItemAllowed();
};
