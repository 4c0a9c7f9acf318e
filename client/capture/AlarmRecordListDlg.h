// CAlarmRecordListDlg: the pop-up "未处理告警列表", every alarm of the database not yet handled, newest first, a
// page of kPageSize at a time (those of earlier runs too; only when the database cannot be read, the tab bar's
// pending alarms of this run). From it the operator handles the selected alarm (CAlarmFeedBackDlg), clears the
// list (the rows stay unhandled in the database, the list shows only later alarms for the rest of the run),
// opens the alarm history, or double-clicks a camera's alarm to open that camera's alarm video window. While
// open it takes the alarms saved meanwhile (RefreshSoon: one refresh for a burst), keeping the selected alarm
// selected. Closing asks nothing: the alarms simply stay unhandled.
//
// Ownership: the main window owns the one instance for the whole run; closing only hides it. Window thread
// only; the pending alarms are touched under their lock only to copy or clear them.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <vector>

#include "BaseClass/TBaseDialog.h"
#include "BaseClass/controls/ListCtrlCl.h"

class CAlarmWindows;

class CAlarmRecordListDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CAlarmRecordListDlg)

 public:
  static constexpr UINT kTemplateId = 277;
  static constexpr int kHandleKind = 14;
  static constexpr int kPageSize = 100;

  CAlarmRecordListDlg(CWnd* parent, const wchar_t* lang, CAlarmWindows* windows);
  ~CAlarmRecordListDlg() override;

  BOOL OnInitDialog() override;
  int LoadText() override;
  // Rebuilds the list from the current page of the unhandled alarms; the number of rows.
  int RefreshList();
  // A refresh shortly, once for all the alarms that arrive until then (an open list, as alarms are saved).
  void RefreshSoon();
  afx_msg void OnHandleAlarm();
  afx_msg void OnClearAlarms();
  afx_msg void OnAlarmHistory();
  afx_msg void OnPrevPage();
  afx_msg void OnNextPage();
  void OnListDblClick(NMHDR* header, LRESULT* result);
  void OnListItemChanged(NMHDR*, LRESULT* result) { *result = 0; }
  // Opens the camera window of the alarm in that row (the list's double click).
  void OpenRow(int row);

  // The handling dialog (IDOK: handled and stored), the questions and messages; tests replace them.
  virtual INT_PTR RunFeedback(int64_t alarmId, const CString& description, int kind);
  virtual void Tell(const CString& text, const CString& caption);
  virtual void RunHistory();

  CListCtrlCl m_list;
  CAlarmWindows* m_pWindows;
  std::map<int64_t, Json::Value> m_pending;
  std::map<int64_t, Json::Value> m_rows;  // row index to the message shown in it
  int m_nPage = 0;                          // from 0
  int m_nPageCount = 0;
  int64_t m_nTotal = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnCancel() override;
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  // The messages to show: a page of the database's unhandled alarms, else the pending ones (newest first).
  std::vector<Json::Value> ListedAlarms();
  void ShowPageInfo();
  void LayoutBottomRow();
};
