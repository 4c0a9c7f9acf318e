// CAttendAbsentDlg: the daily results page of the attendance tab (attend_dailyreport_v): one row per person and
// day, filtered by state, department, person and a range of days, a page at a time. A double click opens the
// leave form for the row; its values go to p_Attend_AddAbsent in the order UserID, RuleDate, BeginTM, EndTM,
// OverTM, Info, State, and the page is loaded again. Without a person and a department the range is at most 31
// days. Window thread; the list query runs on the page's job thread.
#pragma once

#include <map>
#include <string>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "platform/ui/combobox.h"
#include "platform/ui/datetime.h"

class CAttendAbsentDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CAttendAbsentDlg)

 public:
  static constexpr const char* kCallColumns = "UserID,RuleDate,BeginTM,EndTM,OverTM,Info,State";

  CAttendAbsentDlg(CWnd* parent, const wchar_t* lang);
  ~CAttendAbsentDlg() override;

  BOOL OnInitDialog() override;
  int InitLayout() override;
  int LoadText() override;
  CString BuildQuery(int page) override;
  int CalcPageSize() override;
  CString GetCellText(int jobKind, int column, const XMysqlRecord* row, const std::wstring& columnName) override;
  void OnListDblClick(NMHDR* notify, LRESULT* result) override;
  int OnFormSelChange(CDataBaseDlg* form, int ctrlId, _FORM_FIELD* field) override;
  int OnFormSave(CDataBaseDlg* form, FormValueMap& values, FormValueMap& record, CString& error) override;
  int OnJobResult(const std::string& text, int flag) override;

  // The leave entry of list row `item` (what a double click does); true when an entry was stored.
  bool EnterLeave(int item);
  afx_msg void OnSelectUser();

  CComboBox TypeCombo;
  CComboBox DepartCombo;
  CDateTimeCtrl StartPicker;
  CDateTimeCtrl EndPicker;
  std::map<std::string, CString> StateTexts;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()
};
