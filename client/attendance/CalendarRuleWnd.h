// CCalendarRuleWnd: the month calendar of the attendance rules page. It marks the current rule's days off of
// the shown month in red; moving to another month asks the page to load that month (on the page's job thread,
// never the calendar's own), and a double click on a day asks the page to edit that day. UI thread only.
#pragma once

#include "BaseClass/controls/CalendarWnd.h"

class CAttendRuleDlg;

class CCalendarRuleWnd : public CCalendarWnd {
  DECLARE_DYNAMIC(CCalendarRuleWnd)

 public:
  CCalendarRuleWnd(CAttendRuleDlg* page, const wchar_t* lang);
  ~CCalendarRuleWnd() override;

  void StartScan() override;
  void OnMonthChanged(const COleDateTime& previous) override;
  void NotifyParent() override;

  CAttendRuleDlg* Page;
};
