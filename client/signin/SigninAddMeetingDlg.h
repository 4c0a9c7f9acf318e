// CSigninAddMeetingDlg: the meeting editor the meetings page opens with Add. The operator names the meeting,
// picks its room, host, times and participants; the list shows the picked people, "删除人员" drops the ticked
// ones, and Save stores the meeting with its participants (who are registered as visitors too) in one
// transaction and closes the dialog with IDOK.
//
// The staff picker belongs to the staff pages; the editor reaches it through StaffPicker, which the program
// sets once it has one (without it the pick buttons say so).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "platform/ui/combobox.h"
#include "platform/ui/datetime.h"

// One picked staff member.
struct PickedStaff {
  std::string userId;  // UserID text (UTF-8)
  CString userName;
};
// Runs the staff picker over parent; single: exactly one person. Returns IDOK with the picks.
typedef std::function<INT_PTR(CWnd* parent, bool single, std::vector<PickedStaff>& picked)> StaffPicker;

class CSigninAddMeetingDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CSigninAddMeetingDlg)

 public:
  static constexpr int kPageSize = 1000;

  CSigninAddMeetingDlg(CWnd* parent, const wchar_t* lang);
  ~CSigninAddMeetingDlg() override;

  BOOL OnInitDialog() override;
  int InitLayout() override;
  int CalcPageSize() override;
  int LayoutPage() override;
  CString BuildQuery(int page) override;
  int LoadText() override;
  // The caption's close button and Esc close the editor without storing anything (the running list job stops
  // with the window).
  void OnCancel() override;

  afx_msg void OnSelectHost();
  afx_msg void OnAddParticipants();
  afx_msg void OnRemoveParticipants();
  afx_msg void OnSaveMeeting();

  static StaffPicker& Picker();

  CComboBox m_comboRoom;
  CComboBox m_comboState;
  CDateTimeCtrl m_pickStart;
  CDateTimeCtrl m_pickEnd;
  CString m_strHostName;
  std::vector<std::string> m_vecParticipants;  // UserID texts, in pick order, no repeats

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  bool RefuseWhileBusy();
};
