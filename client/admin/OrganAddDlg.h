// COrganAddDlg: the modal editor of a device group (organisation): mode 0 creates a group under the parent
// the caller set, mode 1 changes the name and description of the group the caller set. OK saves through
// AddOrgan or EditOrgan (AdminModel.h), database first: a refused write shows a message, keeps the dialog
// open and changes nothing in the cache; a group changed at another workstation meanwhile is shown as now stored.
#pragma once

#include <cstdint>

#include "BaseClass/TBaseDialog.h"

class COrganAddDlg : public TBaseDialog {
  DECLARE_DYNAMIC(COrganAddDlg)

 public:
  enum Mode { MODE_ADD = 0, MODE_EDIT = 1 };

  COrganAddDlg(CWnd* parent, const wchar_t* lang);

  BOOL OnInitDialog() override;
  int LoadText() override;
  afx_msg void OnBnClickedOk();

  int m_nMode = MODE_ADD;
  int64_t m_nParentId = 0;
  int64_t m_nOrganId = -1;  // in add mode, the new group's id after OK
  CString m_strName;
  CString m_strRemark;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void ShowStoredOrgan();
  DECLARE_MESSAGE_MAP()
};
