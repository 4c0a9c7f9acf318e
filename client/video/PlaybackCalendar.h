// CPlaybackCalendar: the small modal dialog in which the operator picks the day to play back. Its month calendar
// marks the days for which the device has a day folder in its plan's storage folders (the calendar's own scan)
// and the title tells how that search went; a double click on a day ends the dialog with OK.
//
// Ownership: the caller runs it modally and reads SelectedDay after OK. Threads: the calendar's scan worker only
// posts WM_CALENDAR_* messages; everything here runs on the UI thread.
#pragma once

#include <cstdint>

#include "BaseClass/PngButton.h"
#include "BaseClass/TBaseDialog.h"
#include "BaseClass/controls/CalendarWnd.h"
#include "platform/ui/static.h"

class CPlaybackCalendar : public TBaseDialog {
  DECLARE_DYNAMIC(CPlaybackCalendar)

 public:
  static constexpr COLORREF kTitleColor = 1315860;  // RGB(20, 20, 20)

  explicit CPlaybackCalendar(const wchar_t* lang = L"zh-cn");
  ~CPlaybackCalendar() override;

  COleDateTime SelectedDay() const { return m_calendar.m_dtDate; }

  CCalendarWnd m_calendar;
  int64_t m_nDeviceId = 0;
  CPngButton m_btnClose;
  CStatic m_static;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()
};
