// CRoleManagerDlg: the roles page of the users tab. It lists the project's roles, shows the clicked role's
// name, description, rights (a display-only tree built from the rights catalogue), organisations and devices,
// and creates, modifies, deletes and allocates devices to roles through CRoleAddDlg, DeleteRole and
// CRoleAllocateDeviceDlg. The buttons follow the rights each time the page is shown; each action checks its
// right again. Built-in roles are shown with every right and cannot be changed here.
//
// The role list is filled once when the page is created and kept in step by the page's own actions. The page
// builds the process-wide rights catalogue when it is created. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "BaseClass/TBaseDialog.h"
#include "client/admin/RightsTree.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/listctrl.h"
#include "platform/ui/treectrl.h"

struct _DEVICE_INFO;

class CRoleManagerDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CRoleManagerDlg)

 public:
  CRoleManagerDlg(CWnd* parent, const wchar_t* lang);

  BOOL OnInitDialog() override;
  int LoadText() override;
  int InitLayout() override;
  void OnSize(UINT type, int cx, int cy) override;

  afx_msg void OnAddRole();
  afx_msg void OnEditRole();
  afx_msg void OnDeleteRole();
  afx_msg void OnAuthoriseDevices();
  afx_msg void OnRoleListClick(NMHDR* header, LRESULT* result);
  afx_msg void OnOrganTreeClick(NMHDR* header, LRESULT* result);

  // Makes the row the current role as a click on it does (-1: a click below the last row).
  void SelectRole(int row);
  // Lists the devices of one organisation as a click on its item does.
  void ShowOrganDevices(HTREEITEM item);
  void LoadRoleList();
  // The devices of the role into list 331; returns the number of rows.
  int ShowRoleDevices(int64_t roleId);
  void AddRoleOrganItems(HTREEITEM parent, int64_t parentOrganId);
  void ExpandAll(HTREEITEM item);
  void BuildRightsCatalogue();

  CListCtrl m_roleList;
  CListCtrl m_deviceList;
  CTreeCtrl m_rightsTree;
  CTreeCtrl m_organTree;
  CPngButton m_btnAdd;
  CPngButton m_btnEdit;
  CPngButton m_btnDel;
  CPngButton m_btnAuth;
  CImageList m_organImages;

  int64_t m_nRoleId = -1;
  int m_nRow = -1;
  int m_nRegistered = 0;
  CString m_strName;
  CString m_strRemark;
  std::string m_strRights;
  RightKeyItemMap m_keyToItem;
  RightItemKeyMap m_itemToKey;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void ShowCurrentRole();
  void EnableRoleButtons(BOOL enable);
  void AddDeviceRow(const _DEVICE_INFO& device);
  void Message(int result);
};
