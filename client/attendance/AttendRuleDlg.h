// CAttendRuleDlg: the attendance rules page of the attendance tab as the tab shows it: its list (attend_rule_v); the page's
// commands belong to the page proper.
#pragma once

#include "BaseClass/AttendRecordBaseDlg.h"

class CAttendRuleDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CAttendRuleDlg)

 public:
  CAttendRuleDlg(CWnd* parent, const wchar_t* lang);
  ~CAttendRuleDlg() override;

  BOOL OnInitDialog() override;
  CString BuildQuery(int page) override;
  int LoadText() override;
};
