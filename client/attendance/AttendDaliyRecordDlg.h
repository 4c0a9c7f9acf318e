// CAttendDaliyRecordDlg: the daily details window of the monthly report: one person's recognition records of
// a month or a day, in the records page's list and query run as a pop-up with its own nine columns and the
// plain cell form. The opener writes UserIdText and PeriodText ("YYYY-MM" or "YYYY-MM-DD") before DoModal;
// choosing a user, the device reader and the export stay hidden. Window thread.
#pragma once

#include <string>

#include "client/attendance/AttendRecordDlg.h"

class CAttendDaliyRecordDlg : public CAttendRecordDlg {
  DECLARE_DYNAMIC(CAttendDaliyRecordDlg)

 public:
  CAttendDaliyRecordDlg(CWnd* parent, const wchar_t* lang);
  ~CAttendDaliyRecordDlg() override;

  void PreSubclassWindow() override;
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnListDblClick(NMHDR* notify, LRESULT* result) override;
  int LoadText() override;

  std::wstring UserIdText;
  std::wstring PeriodText;
};
