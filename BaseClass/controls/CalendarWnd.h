// CCalendarWnd: a month calendar for picking one day and showing which days of the month are marked. The
// caption (year, month, weekday names) is CCalendarCaptionWnd, the day grid is drawn here, the toolbar
// (previous/next year and month, a hint, today) is CCalendarToolBarWnd. The playback calendar marks the days
// for which a camera has recording folders (the scan below) and closes with the chosen day on a double-click;
// the attendance rule page derives from it to mark days off. The calendar tells its parent what happened only
// by posting WM_CALENDAR_* messages (wParam and lParam 0).
//
// Ownership: the calendar owns its caption and toolbar objects, the marked-day font and the lists.
// Locking: the marked and selected days and every window belong to the UI thread. The scan runs on the
// worker of the CThreadClass base over a request (month, device id, scan number) that StartScan leaves under
// m_scanLock; it asks the owner's look-up (m_fnFindCamera) for a copy of the camera's folders, gathers the
// month's days in its own set and posts them to the calendar with the scan number. The UI thread marks them only
// when that number is still the current scan's, so a scan overtaken by a navigation never touches the marks.
// StartScan never waits for a scan (a folder scan cannot be interrupted): a worker that runs takes the newest
// request when the scan it is in ends (an overtaken scan stops between folders), and a new worker starts only when
// none runs.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <set>

#include "core/AppMessages.h"
#include "core/ThreadClass.h"
#include "BaseClass/controls/CalendarCaptionWnd.h"
#include "BaseClass/controls/CalendarToolBarWnd.h"
#include "platform/ui/wnd.h"
#include "platform/win/time.h"

// WM_CALENDAR_SELECT, WM_CALENDAR_SCAN_BEGIN, WM_CALENDAR_SCAN_END, WM_CALENDAR_SCAN_FAIL and
// WM_CALENDAR_SCAN_DAYS are in core/AppMessages.h.

struct CalendarScanDays {
  unsigned number;  // the scan that found them
  std::set<int> days;
};

// What the recording-day scan needs of a camera: the names its folder may take (its address, else its name, else
// its id: the first that is one valid file name) and the storage directories of its recording plan.
struct CalendarCamera {
  CString ip;
  CString name;
  CString idText;
  bool planned = false;  // in a recording plan; a camera in none has no recordings
  CString dirs[3];
};

class CCalendarWnd : public CWnd, public CThreadClass {
  DECLARE_DYNAMIC(CCalendarWnd)

 public:
  explicit CCalendarWnd(const wchar_t* lang = L"zh-cn");
  ~CCalendarWnd() override;

  virtual void StartScan();
  virtual void OnMonthChanged(const COleDateTime& previous);
  virtual BOOL Create(DWORD style, int x, int y, CWnd* parent);
  virtual void NotifyParent();
  int Thread() override;

  void ApplyColors();
  // Shows the caption's and the toolbar's texts in that language.
  void SetLanguage(const wchar_t* lang);
  // 1 when the date was taken, 0 when it lies outside the allowed range.
  int SetDate(const COleDateTime& date);
  void SetRange(const COleDateTime& minimum, const COleDateTime& maximum);
  bool InRange(const COleDateTime& date) const;
  void MarkDay(int day);
  void ClearMarks();
  int GetMarkedDayCount() const { return static_cast<int>(m_marked.size()); }
  bool IsMarked(int day) const;
  // A toolbar button's command: 0 previous year, 1 previous month, 2 today, 3 next month, 4 next year.
  void RunCommand(int command);
  // Multi-selection: toggles every day of the month on that weekday (0 Sunday); without add, clears first.
  void ToggleWeekday(int weekday, bool add);

  static int DaysInMonth(int year, int month);
  int GetDayCount() const { return m_nDays; }
  // The day (1 to 31) whose cell holds the client point, 0 for none.
  int HitDay(CPoint point) const;
  const CRect& DayRect(int day) const { return m_rcDays[day - 1]; }
  unsigned GetScanNumber() const { return m_nScanNumber; }

  CCalendarToolBarWnd m_toolbar;
  CCalendarCaptionWnd m_caption;
  COLORREF m_crBack;
  COLORREF m_crHighlight;
  COLORREF m_crShadow;
  COLORREF m_crText;
  COLORREF m_crMarkText;
  COLORREF m_crSelFill;
  COLORREF m_crSelText;
  DWORD m_dwPopup = 0;
  COleDateTime m_dtDate;
  int m_nHot = 0;
  int m_nPressed = 0;
  int m_nCaptionHeight = 32;
  CRect m_rcGrid;
  CRect m_rcDays[31];
  int m_nDays = 0;
  int m_nFirstDay = 0;  // 0 Sunday ... 6 Saturday
  COleDateTime m_dtMin;
  COleDateTime m_dtMax;
  DWORD m_bMultiSelect = 0;
  DWORD m_bCarrySelect = 0;
  std::list<int> m_selected;  // ascending, multi-selection only
  std::list<int> m_marked;    // in the order marked
  int m_nAnchor = -1;
  int m_nRangeEnd = -1;
  CFont m_markFont;
  int64_t m_nDeviceId = 0;
  // The camera of a device id, asked on the scan worker; false when it is not known, and the scan fails. Set by
  // the owner before the window is created (without it every scan fails).
  std::function<bool(int64_t deviceId, CalendarCamera& camera)> m_fnFindCamera;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg LRESULT OnScanDays(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  struct ScanRequest {
    int year = 0;
    int month = 0;
    int64_t deviceId = 0;
    unsigned number = 0;
    HWND calendar = nullptr;
    HWND parent = nullptr;
  };

  void LayoutDays();
  void RedrawDay(int day, int grow = 0);
  void DrawGrid(CDC& dc, const CRect& client);
  void DrawDay(CDC& dc, int day, const COleDateTime& now);
  bool IsSelected(int day) const;
  void SelectDay(int day, bool on);
  void ExtendRange(int hot);
  void PostToParent(UINT message) const;
  static bool SameDate(const COleDateTime& a, const COleDateTime& b);
  // One month's scan on the worker.
  void ScanMonth(const ScanRequest& request);

  std::mutex m_scanLock;
  ScanRequest m_request;     // the newest request (m_scanLock)
  bool m_bRequested = false;  // m_request waits for the worker (m_scanLock)
  bool m_bScanning = false;   // a worker runs or is being started (m_scanLock)
  std::atomic<unsigned> m_nScanNumber{0};
};
