#include "client/admin/UserMainDlg.h"

#include "client/admin/AdminTabPages.h"
#include "client/admin/OrganMngDlg.h"
#include "client/admin/RoleManagerDlg.h"
#include "client/admin/UserDlg.h"
#include "resources/resource.h"

using namespace admin_tabs;

namespace {

constexpr const char* kTabName = "CUserMainDlg";

}  // namespace

CUserMainDlg::CUserMainDlg(CWnd* parent, const wchar_t* language) : CMainTabBaseDlg(parent, language, kTabsOnTop) {}

CUserMainDlg::~CUserMainDlg() { DestroyPages(m_pUserDlg, m_pOrganDlg, m_pRoleDlg); }

bool CUserMainDlg::OrganItemAllowed() { return AppServices().HasRight("device", "devicegroup"); }

bool CUserMainDlg::UserItemAllowed() {
  return AppServices().HasRight("usercfg", "adduser") || AppServices().HasRight("usercfg", "edituser") ||
         AppServices().HasRight("usercfg", "deluser");
}

bool CUserMainDlg::RoleItemAllowed() {
  return AppServices().HasRight("usercfg", "addrole") || AppServices().HasRight("usercfg", "editrole") ||
         AppServices().HasRight("usercfg", "changeroledev") || AppServices().HasRight("usercfg", "delrole");
}

int CUserMainDlg::CreateSubPages() {
  if (MakePage(*this, kTabName, m_pRoleDlg, "CRoleManagerDlg", IDD_ROLEMANAGER_DLG) < 0) return -1;
  if (MakePage(*this, kTabName, m_pUserDlg, "CUserDlg", IDD_USER_DLG) < 0) return -1;
  if (MakePage(*this, kTabName, m_pOrganDlg, "COrganMngDlg", IDD_ORGANMNG_DLG) < 0) return -1;
  return 0;
}

int CUserMainDlg::CreatePages() {
  CreateSubPages();
  if (m_pOrganDlg != nullptr && Enabled(kTabName, "COrganMngDlg") && OrganItemAllowed()) {
    AddItem(*this, *m_pOrganDlg, IDD_ORGANMNG_DLG, "USERMAING_DEVGRP_TITLE", L"设备分组", kTabIconGroup);
  }
  if (m_pUserDlg != nullptr && Enabled(kTabName, "CUserDlg") && UserItemAllowed()) {
    AddItem(*this, *m_pUserDlg, IDD_USER_DLG, "USERMAING_USERMANG_TITLE", L"用户管理", kTabIconFace);
  }
  if (m_pRoleDlg != nullptr && Enabled(kTabName, "CRoleManagerDlg") && RoleItemAllowed()) {
    AddItem(*this, *m_pRoleDlg, IDD_ROLEMANAGER_DLG, "USERMAING_USERROLE_TITLE", L"角色管理", kTabIconSettings);
  }
  return 1;
}
