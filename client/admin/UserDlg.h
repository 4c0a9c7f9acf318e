// CUserDlg: the program users page of the users tab. It lists the project's users (never the user with id
// 1), shows the details of the user last clicked, and adds, edits and deletes users as the rights allow; the
// buttons are shown by the rights each time the page is shown, and each action checks its right again.
// Adding and editing run the user editor; deleting goes through DeleteUser (AdminModel.h).
#pragma once

#include <cstdint>

#include "BaseClass/TBaseDialog.h"
#include "platform/ui/listctrl.h"

class CUserDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CUserDlg)

 public:
  CUserDlg(CWnd* parent, const wchar_t* lang);

  BOOL OnInitDialog() override;
  int InitLayout() override;
  int LoadText() override;
  void OnSize(UINT type, int cx, int cy) override;

  afx_msg void OnBnClickedAdd();
  afx_msg void OnBnClickedEdit();
  afx_msg void OnBnClickedDel();
  afx_msg void OnListClick(NMHDR* header, LRESULT* result);

  // Selects the row as a click on it does (-1: a click outside every row).
  void SelectRow(int row);
  void FillList();

  CListCtrl m_list;
  CPngButton m_btnAdd;
  CPngButton m_btnEdit;
  CPngButton m_btnDel;
  int64_t m_nSelectedId = -1;
  int m_nSelectedRow = -1;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void ShowDetails(const CString& name, const CString& qq, const CString& weixin, const CString& mobile,
                   int64_t roleId);
};
