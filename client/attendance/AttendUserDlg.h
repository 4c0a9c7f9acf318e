// CAttendUserDlg: the staff page of the attendance tab, in the form the other attendance pages rely on: the
// staff list (attend_user_v) and the members a bulk import source fills (ImportRows, ImportFolder,
// ImportCheckFaces). Its batch import button runs the import source dialog; the import of the rows, the forms,
// the send and the export commands belong to the staff page proper. The face library makes one without a
// window as the owner of the import source dialog.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "client/attendance/AttendQueries.h"

// The selected staff rows: UserID to the row's columns of attend_user_v.
typedef std::map<std::wstring, RowFieldMap> UserRowMap;

class CAttendUserDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CAttendUserDlg)

 public:
  CAttendUserDlg(CWnd* parent, const wchar_t* lang);
  ~CAttendUserDlg() override;

  BOOL OnInitDialog() override;
  CString BuildQuery(int page) override;
  int LoadText() override;
  afx_msg void OnBatchImport();

  attend::ImportRowList ImportRows;
  std::wstring ImportFolder;
  int32_t ImportCheckFaces = 0;

 protected:
  DECLARE_MESSAGE_MAP()
};
