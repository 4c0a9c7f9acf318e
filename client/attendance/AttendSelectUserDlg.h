// CAttendSelectUserDlg: the staff picker, the staff page run as a modal pop-up (880 x 580) with the columns
// UserID, UserName, RuleName, DeptName. Mode 1: a double click picks that person (PickedUserId) and closes
// with IDOK. Mode 100 or more: the operator ticks rows and confirms; the ticked rows of the page on display
// come back in CheckedKeys (m_vecChecked, the UserIDs) and PickedRows. The page's add and batch-import
// commands stay (under attend/adduser); every other command of the staff page is hidden. No query runs until
// the operator asks for one. Constructed by the calling page as a local object.
#pragma once

#include <string>

#include "client/attendance/AttendUserDlg.h"

class CAttendSelectUserDlg : public CAttendUserDlg {
  DECLARE_DYNAMIC(CAttendSelectUserDlg)

 public:
  static constexpr int kPickOne = 1;
  static constexpr int kPickSome = 100;
  static constexpr int kPickMany = 1000;
  static constexpr int kWidth = 880;
  static constexpr int kHeight = 580;

  CAttendSelectUserDlg(CWnd* parent, const wchar_t* lang, int mode, void* unused1, void* unused2,
                       const wchar_t* caption);
  ~CAttendSelectUserDlg() override;

  void PreSubclassWindow() override;
  BOOL OnInitDialog() override;
  int InitLayout() override;
  int LayoutPage() override;
  int LoadText() override;
  int CalcPageSize() override;
  void OnListDblClick(NMHDR* notify, LRESULT* result) override;
  void OnConfirm() override;
  void OnOK() override;
  void OnCancel() override;

  // Runs a single picker over page and writes the picked person's UserID into the page's control editId; true
  // when one was picked.
  static bool PickUserId(CWnd* page, const wchar_t* lang, int editId);
  // Runs a picker over parent in the caller's language for the meeting and visitor pages: single (mode 1) or
  // several (mode 100).
  static INT_PTR PickStaff(CWnd* parent, const wchar_t* lang, bool single, std::vector<struct PickedStaff>& picked);

  int Mode;
  CString Caption;
  std::wstring PickedUserId;
  std::wstring PickedUserName;
};
