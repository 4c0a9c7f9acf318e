// CSigninAddMeetingDlg: the meeting editor the meetings page opens with Add. The operator names the meeting,
// picks its room, host, times and participants; the list shows the picked people, "删除人员" drops the ticked
// ones, and Save stores the meeting with its participants (who are registered as visitors too) in one
// transaction and closes the dialog with IDOK.
//
// Threads: the list of picked people and the save are jobs of the page's job thread; the save runs on a
// connection of its own, so a table locked elsewhere or a server that does not answer keeps only the job
// waiting. While it saves, the busy animation shows and the editor refuses its other commands and closing; the
// save's input (m_saving) belongs to the job until its result came.
//
// The staff picker belongs to the staff pages; the editor reaches it through StaffPicker, which the program
// sets once it has one (without it the pick buttons say so).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "client/StaffPick.h"
#include "client/signin/SignInModel.h"
#include "platform/ui/combobox.h"
#include "platform/ui/datetime.h"

class CSigninAddMeetingDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CSigninAddMeetingDlg)

 public:
  static constexpr int kPageSize = 1000;
  static constexpr int kSaveJob = 300;
  // Longer than any statement may take on the connection, so the result always comes before the time-out.
  static constexpr int kSaveTimeoutSec = 600;

  CSigninAddMeetingDlg(CWnd* parent, const wchar_t* lang);
  ~CSigninAddMeetingDlg() override;

  BOOL OnInitDialog() override;
  int InitLayout() override;
  int CalcPageSize() override;
  int LayoutPage() override;
  CString BuildQuery(int page) override;
  int LoadText() override;
  int Thread() override;
  int OnJobResult(const std::string& text, int flag) override;
  // The list's posted texts (its drawing progress and its count) go to the page counter: the editor has no
  // status line, and its one list query is never counted, so the counter would otherwise say 0 pages.
  int OnText(int id, const wchar_t* text) override;
  // The caption's close button and Esc close the editor without storing anything (the running list job stops
  // with the window); refused while a save runs.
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
  bool m_bSaving = false;  // a save job was started and its result has not come
  MeetingInput m_saving;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  bool RefuseWhileBusy();
  void PlaceFields();
};
