/*
 * Hosts the device group, user and role pages as tabs and keeps them in step with changes to the
 * project model. The pages are created first, then a tab item is added for each one that exists,
 * is switched on and is covered by the user's rights. When the model changes, only pages that
 * already have a window are refreshed, and selections in the user and role lists are carried
 * across by id.
 */
#include "client/admin/UserMainDlg.h"

#include "client/admin/AdminTabPages.h"
#include "client/admin/OrganMngDlg.h"
#include "client/admin/RoleManagerDlg.h"
#include "client/admin/UserDlg.h"
#include "client/ModelChanges.h"
#include "resources/resource.h"

using namespace admin_tabs;

namespace {

constexpr const char* kTabName = "CUserMainDlg";

}  // namespace

CUserMainDlg::CUserMainDlg(CWnd* parent, const wchar_t* language) : CMainTabBaseDlg(parent, language, kTabsOnTop) {}

// Defined here, where the page classes are complete: the unique_ptr members cannot delete types
// that are only declared, as they are in the header.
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

// Stops at the first page that reports a failure, leaving the later pointers unset. CreatePages
// ignores the result and tests each pointer instead.
int CUserMainDlg::CreateSubPages() {
  if (MakePage(*this, kTabName, m_pRoleDlg, "CRoleManagerDlg", IDD_ROLEMANAGER_DLG) < 0) return -1;
  if (MakePage(*this, kTabName, m_pUserDlg, "CUserDlg", IDD_USER_DLG) < 0) return -1;
  if (MakePage(*this, kTabName, m_pOrganDlg, "COrganMngDlg", IDD_ORGANMNG_DLG) < 0) return -1;
  return 0;
}

int CUserMainDlg::CreatePages() {
  CreateSubPages();
  // The order of these blocks is the order of the tabs.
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

namespace {

// The row whose item data is the id, -1 when none is.
int RowOfId(CListCtrl& list, int64_t id) {
  if (id < 0) return -1;
  for (int row = 0; row < list.GetItemCount(); ++row) {
    if (static_cast<int64_t>(list.GetItemData(row)) == id) return row;
  }
  return -1;
}

}  // namespace

void CUserMainDlg::ShowModelChange(unsigned tables) {
  using namespace modelchange;
  if ((tables & (kOrgans | kDevices)) != 0 && m_pOrganDlg && m_pOrganDlg->GetSafeHwnd() != nullptr) {
    m_pOrganDlg->InitLayout();
  }
  // Roles matter here too, because the user details show the role's name.
  if ((tables & (kUsers | kRoles)) != 0 && m_pUserDlg && m_pUserDlg->GetSafeHwnd() != nullptr) {
    // The id is kept because a rebuild can shift rows: a user on row 3 moves to row 2 when one
    // above it is gone. If the user itself is gone, RowOfId gives -1 and the selection is dropped.
    const int64_t selected = m_pUserDlg->m_nSelectedId;
    m_pUserDlg->FillList();
    m_pUserDlg->SelectRow(RowOfId(m_pUserDlg->m_list, selected));
  }
  if ((tables & (kRoles | kOrgans | kDevices | kRoleDevices | kRoleOrgans)) != 0 && m_pRoleDlg &&
      m_pRoleDlg->GetSafeHwnd() != nullptr) {
    const int64_t selected = m_pRoleDlg->m_nRoleId;
    m_pRoleDlg->LoadRoleList();
    m_pRoleDlg->SelectRole(RowOfId(m_pRoleDlg->m_roleList, selected));
  }
}
