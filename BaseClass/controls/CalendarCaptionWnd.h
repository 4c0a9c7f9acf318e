// CCalendarCaptionWnd: the caption of CCalendarWnd: the shown year and month over the seven weekday names,
// starting with the first day of the week. Its header cells are buttons only in the calendar's
// multi-selection mode. UI thread only.
#pragma once

#include "platform/ui/wnd.h"
#include "platform/win/time.h"

class CCalendarWnd;
class CLang;

class CCalendarCaptionWnd : public CWnd {
  DECLARE_DYNAMIC(CCalendarCaptionWnd)

 public:
  CCalendarCaptionWnd() = default;

  virtual BOOL Create(const RECT& rect, CCalendarWnd* owner, UINT id);
  // Reads the weekday names and the title's form in the language's texts, and redraws.
  void LoadNames(CLang& lang);
  // The month shown in the title.
  void SetDate(const COleDateTime& date);
  // The title: year and month of the date in the language's form (-1 for both while the date is not valid).
  CString TitleText() const;
  // The header cell's text: the weekday name cut from its end until it fits the cell less 4 pixels.
  const CString& GetHeaderText(int cell) const { return m_strFitted[cell]; }
  // The header cell (0 to 6) at a client point, -1 for none.
  int HeaderAt(CPoint point) const;

  int m_bHeaderButtons = 0;
  int m_nFirstDay = 0;  // 0 Sunday ... 6 Saturday
  CCalendarWnd* m_pCalendar = nullptr;
  int m_nHot = 0;  // 1 to 7, 0 none
  int m_nPressed = 0;
  CRect m_rcHeader[7];
  CString m_strFitted[7];
  CString m_strWeek[7];  // 0 Sunday ... 6 Saturday
  CString m_strMonthFormat = L"%04d年%d月";  // year, month
  COleDateTime m_dtDate;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  void Layout();
};
