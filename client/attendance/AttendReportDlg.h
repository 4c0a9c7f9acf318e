// CAttendReportDlg: the monthly reports page of the attendance tab as the tab shows it: its list (attend_report_v); the page's
// commands belong to the page proper.
#pragma once

#include "BaseClass/AttendRecordBaseDlg.h"

class CAttendReportDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CAttendReportDlg)

 public:
  CAttendReportDlg(CWnd* parent, const wchar_t* lang);
  ~CAttendReportDlg() override;

  BOOL OnInitDialog() override;
  CString BuildQuery(int page) override;
  int LoadText() override;
};
