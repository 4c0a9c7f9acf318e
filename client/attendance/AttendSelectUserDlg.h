// CAttendSelectUserDlg: the staff picker in the form the attendance pages call it. Mode 1: a double click on
// a staff row stores its UserID in PickedUserId and closes with IDOK. Mode 1000: check boxes; "确认" returns
// the ticked rows in PickedRows (empty when none). Run modally by the calling page as a local object.
#pragma once

#include <string>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "client/attendance/AttendUserDlg.h"

class CAttendSelectUserDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CAttendSelectUserDlg)

 public:
  static constexpr int kPickOne = 1;
  static constexpr int kPickMany = 1000;

  CAttendSelectUserDlg(CWnd* parent, const wchar_t* lang, int mode, void* unused1, void* unused2,
                       const wchar_t* okText);
  ~CAttendSelectUserDlg() override;

  BOOL OnInitDialog() override;
  CString BuildQuery(int page) override;
  int LoadText() override;
  void OnListDblClick(NMHDR* notify, LRESULT* result) override;
  void OnConfirm() override;

  int Mode;
  CString OkText;
  std::wstring PickedUserId;
  UserRowMap PickedRows;
};
