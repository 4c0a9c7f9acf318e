// CAttendRuleDlg: the attendance rules page of the attendance tab (template 867). The rule list
// (attend_rule_v, filtered by id and exact name) with add, edit and delete through generated forms; beside it
// the current rule's calendar: the shown month's days off marked red and its days listed, each day editable by
// a double click. "初始化" builds the current rule's days for the year in the year box (p_Attend_InitRule);
// "配置设备" chooses the attendance cameras. A month without days asks whether to build the year.
//
// Threads: commands on the window thread on the shared connection; the list query and the month loads run on
// the page's job thread, one at a time, on the page's own connection. The window never waits for a job: a month
// asked for while a job runs is loaded once that job has ended (the newest ask wins; the rows of an older load
// are dropped). Month rows reach the window only through WM_RULE_MONTH_READY, which carries the load's number:
// only the newest load's rows are shown, and an earlier load's message finds nothing of its own and changes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "BaseClass/controls/ListCtrlCl.h"
#include "client/attendance/CalendarRuleWnd.h"

class CAttendRuleDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CAttendRuleDlg)

 public:
  static constexpr int kMonthJob = 2;

  CAttendRuleDlg(CWnd* parent, const wchar_t* lang);
  ~CAttendRuleDlg() override;

  BOOL OnInitDialog() override;
  int LayoutPage() override;
  int InitLayout() override;
  int LoadText() override;
  CString BuildQuery(int page) override;
  void OnListDblClick(NMHDR* notify, LRESULT* result) override;
  int Thread() override;
  // Refuses a rule whose start and end are the same time of day.
  int OnFormSave(CDataBaseDlg* form, FormValueMap& values, FormValueMap& record, CString& error) override;
  virtual void OnDayListDblClick(NMHDR* notify, LRESULT* result);

  afx_msg void OnAddRule();
  afx_msg void OnEditRule();
  afx_msg void OnDeleteRule();
  afx_msg void OnInitRule();
  afx_msg void OnSetAttendDevices();
  afx_msg void OnDayListDblClickMsg(NMHDR* notify, LRESULT* result);
  afx_msg LRESULT OnMonthReady(WPARAM wParam, LPARAM lParam);
  afx_msg void OnTimer(UINT_PTR id);

  // Makes the rule of list row `item` current and loads its month (what a double click does).
  bool ChooseRule(int item);
  // Starts the month load of the calendar's shown month for the current rule; false when it did not start.
  bool LoadMonth();
  void OnCalendarDayDblClick();
  // The day form for a day row; true when a change was stored.
  bool EditDay(const XMysqlRecord* day);
  // The year box as a number (0 when it holds none).
  int YearBoxValue();

  CListCtrlCl DayList;
  CCalendarRuleWnd Calendar;
  std::map<std::string, const XMysqlRecord*> DayRows;
  int64_t CurrentRule = 0;
  std::vector<std::wstring> DayColumns;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void RefreshRules();
  const XMysqlRecord* SelectedRule();
  bool RunInitRule(int64_t rule, int year);
  // What a month load asks for and what it hands over: its number, the month and its rows.
  struct MonthLoad {
    int number = 0;
    std::wstring query;
    int year = 0;
    int month = 0;
    std::unique_ptr<XMysqlRecordList> rows;
  };
  MonthLoad m_monthLoad;  // the newest load asked for (set on the window thread before the job starts)
  int m_nMonthLoads = 0;  // window thread
  int m_monthYear = 0;    // the month on display
  int m_monthNumber = 0;
  // The rows of the month on display (owned here; the day list and DayRows point into them) and the load that
  // finished last (m_pMonthLock).
  std::unique_ptr<XMysqlRecordList> m_monthRows;
  MonthLoad m_loaded;
  // A month load was asked for while a job ran: it starts when the job has ended (kMonthRetryTimer).
  bool m_bMonthWanted = false;
  CRITICAL_SECTION* m_pMonthLock;
};
