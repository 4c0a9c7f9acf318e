// CRoleAllocateDeviceDlg: the modal choice of the organisations and devices a role may see: every
// organisation of the project with its devices in a tree with check boxes, the role's current ones ticked
// (for a user who is not the administrator, only the devices their own role holds).
// OK replaces the role's lists through AllocateRoleDevices (AdminModel.h), database first, in one
// transaction; a refusal shows its message and leaves the dialog open with nothing changed.
#pragma once

#include <cstdint>

#include "BaseClass/TBaseDialog.h"
#include "client/CheckBoxTree.h"

class CRoleAllocateDeviceDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CRoleAllocateDeviceDlg)

 public:
  CRoleAllocateDeviceDlg(CWnd* parent, const wchar_t* lang);

  BOOL OnInitDialog() override;
  int LoadText() override;
  afx_msg void OnBnClickedOk();

  int64_t m_nRoleId = -1;
  CCheckBoxTree m_tree;

 protected:
  DECLARE_MESSAGE_MAP()
};
