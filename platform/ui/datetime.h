// CDateTimeCtrl: the date and time picker ("SysDateTimePick32" class): a drop-down calendar, or up-down buttons
// with DTS_UPDOWN; a display format in the platform's letters ("yyyy-MM-dd HH:mm:ss", "tt" for AM/PM); a range.
// The parent hears DTN_DATETIMECHANGE when the user changes the value, not when the program sets it.
// DTS_SHOWNONE puts a check box before the date: cleared, the picker holds no date (GetTime gives GDT_NONE, the
// notification carries GDT_NONE) and shows the date greyed; SetTime(nullptr) clears it, setting a time or the
// user picking a date ticks it again.
#pragma once

#include "platform/ui/commctrl.h"
#include "platform/ui/wnd.h"
#include "platform/win/time.h"

class CDateTimeCtrl : public CWnd {
  DECLARE_DYNAMIC(CDateTimeCtrl)

 public:
  CDateTimeCtrl() = default;
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  BOOL SetFormat(LPCTSTR format) { return static_cast<BOOL>(SendMessage(DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(format))); }
  BOOL SetTime(const SYSTEMTIME* time) {
    return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, time ? GDT_VALID : GDT_NONE, reinterpret_cast<LPARAM>(time)));
  }
  BOOL SetTime(const COleDateTime& time);
  DWORD GetTime(LPSYSTEMTIME time) const {
    return static_cast<DWORD>(SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(time)));
  }
  BOOL GetTime(COleDateTime& time) const;
  // Either bound may be null (no limit on that side).
  BOOL SetRange(const COleDateTime* minimum, const COleDateTime* maximum);
  DWORD GetRange(COleDateTime* minimum, COleDateTime* maximum) const;
};
