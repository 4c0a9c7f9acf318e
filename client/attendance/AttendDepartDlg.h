// CAttendDepartDlg: the departments page of the attendance tab. The list shows every department of
// attend_depart on one page; a double click puts a department's id and name into the edits, where add, modify
// and delete take them (AttendQueries.cpp holds the checks and the statements). Ids up to 10 are the built-in
// groups: they are neither renamed nor deleted here. Each command tests its right again before it runs.
// Window thread; the statements run on the shared connection.
#pragma once

#include "BaseClass/AttendRecordBaseDlg.h"

class CAttendDepartDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CAttendDepartDlg)

 public:
  CAttendDepartDlg(CWnd* parent, const wchar_t* lang);
  ~CAttendDepartDlg() override;

  BOOL OnInitDialog() override;
  int InitLayout() override;
  CString BuildQuery(int page) override;
  void OnListDblClick(NMHDR* notify, LRESULT* result) override;
  int LoadText() override;

  // Puts list row `item` into the edits (what a double click does); false while the list loads.
  bool SelectRow(int item);

  afx_msg void OnAddDepart();
  afx_msg void OnModifyDepart();
  afx_msg void OnDeleteDepart();
  afx_msg void OnQueryDepart();

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void Report(int command, int result);
};
