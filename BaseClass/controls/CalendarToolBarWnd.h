// CCalendarToolBarWnd: the bottom bar of CCalendarWnd: previous year, previous month, a one-line hint (a click
// there shows today), next month and next year. Holding a button repeats it: every 300 ms for the first 11
// steps, then every 100 ms; sliding off pauses the stepping. UI thread only.
#pragma once

#include "core/Lang.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/wnd.h"

class CCalendarWnd;

class CCalendarToolBarWnd : public CWnd, public CLang {
  DECLARE_DYNAMIC(CCalendarToolBarWnd)

 public:
  static constexpr UINT_PTR kRepeatTimer = 1;
  enum { kPrevYear = 0, kPrevMonth = 1, kHint = 2, kNextMonth = 3, kNextYear = 4 };

  explicit CCalendarToolBarWnd(const wchar_t* lang);

  virtual BOOL Create(const RECT& rect, CCalendarWnd* owner, UINT id);
  // 1: the holiday hint; otherwise the recording hint.
  void SetTipMode(int mode);
  // Reads the hint and the buttons' tips again in the bar's language (after SetLanguage).
  int LoadText() override;
  // The button (0 to 4) at a client point, -1 for none.
  int HitTest(CPoint point) const;
  // The repeat interval armed now (300 or 100 ms), 0 when no repeat runs.
  UINT GetRepeatInterval() const { return m_nRepeatInterval; }

  COLORREF m_crBack;
  COLORREF m_crHighlight;
  COLORREF m_crShadow;
  COLORREF m_crText = 0;
  CString m_strHint;
  CImageList m_images;
  int m_nImageWidth = 10;
  int m_nImageHeight = 9;
  CCalendarWnd* m_pCalendar = nullptr;
  CRect m_rcButtons[5];
  int m_nHot = -1;
  int m_nPressed = -1;
  int m_nRowHeight = 0;
  int m_nHeight = 0;  // the toolbar's height
  CToolTipCtrl m_tooltip;
  int m_bAutoRepeat = 0;
  int m_nTicks = 0;
  int m_nTipMode = 0;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void Relay(UINT message, CPoint point);
  void Arm(UINT interval);
  void RedrawButton(int index);

  UINT m_nRepeatInterval = 0;
};
