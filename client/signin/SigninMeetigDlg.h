// CSigninMeetigDlg: the meetings page of the sign-in tab. The list pages through signin_meeting filtered by room
// name (contains), earliest start and latest end (a date filters only once the operator picked it: the pickers
// have no empty state of their own, so the page remembers which ones were picked); a double click
// selects a meeting, Add opens the meeting editor (the list is queried again when it saved), Delete removes the
// selected meeting with its participants.
#pragma once

#include "BaseClass/AttendRecordBaseDlg.h"
#include "client/signin/SignInModel.h"
#include "platform/ui/datetime.h"

class CSigninAddMeetingDlg;

class CSigninMeetigDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CSigninMeetigDlg)

 public:
  CSigninMeetigDlg(CWnd* parent, const wchar_t* lang);
  ~CSigninMeetigDlg() override;

  BOOL OnInitDialog() override;
  int InitLayout() override;
  CString BuildQuery(int page) override;
  void OnListDblClick(NMHDR* notify, LRESULT* result) override;
  int LoadText() override;

  // Selects the meeting in list row `item`; false while a query runs or outside the rows.
  bool SelectRow(int item);
  MeetingFilter CurrentFilter();
  // Runs the editor modally; tests replace it.
  virtual INT_PTR RunEditor(CSigninAddMeetingDlg& editor);

  afx_msg void OnAddMeeting();
  afx_msg void OnDeleteMeeting();
  // A picker filters while its box is ticked (it starts cleared; the operator ticks it or picks a date, and clears
  // it again to drop that filter).
  CDateTimeCtrl m_pickStart;
  CDateTimeCtrl m_pickEnd;
  CString m_strSelectedMeeting;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()
};
