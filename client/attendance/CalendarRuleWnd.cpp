/*
 * Passes the calendar's scan and double-click hooks on to the rules page; with a null Page both do
 * nothing, and a month change goes to the base class.
 */
#include "client/attendance/CalendarRuleWnd.h"

#include "client/attendance/AttendRuleDlg.h"

IMPLEMENT_DYNAMIC(CCalendarRuleWnd, CCalendarWnd)

CCalendarRuleWnd::CCalendarRuleWnd(CAttendRuleDlg* page, const wchar_t* lang) : CCalendarWnd(lang), Page(page) {}

CCalendarRuleWnd::~CCalendarRuleWnd() = default;

void CCalendarRuleWnd::StartScan() {
  if (Page != nullptr) Page->LoadMonth();
}

void CCalendarRuleWnd::OnMonthChanged(const COleDateTime& previous) { CCalendarWnd::OnMonthChanged(previous); }

void CCalendarRuleWnd::NotifyParent() {
  if (Page != nullptr) Page->OnCalendarDayDblClick();
}
