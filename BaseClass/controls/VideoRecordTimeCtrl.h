// CVideoRecordTimeCtrl: the 24-hour time bar under the playback windows. One row (channel) per playback
// window shows that window's recording segments as coloured bars over a 00:00-24:00 scale and a white cursor
// at the playback position. A click or drag in a playing row picks a time: the bar posts WM_TIMEBAR_PICK and
// the parent reads m_stPicked. A label above the mouse shows the time under it.
//
// The static picture (scale, rows, names, segments) is drawn into a cached bitmap and rebuilt only when
// segments change (batched: the first addition arms one 3-second rebuild) or the window is resized; a paint
// copies it and draws cursors, the drag line and the label on top.
//
// Ownership: the control owns its channels and their segment arrays.
// Locking: the playback workers call AddSegment and SetTimePos from their own threads; everything else runs on
// the UI thread. m_pLock guards each channel's segments and changed mark and the rebuild-pending flag; cursor
// positions, active flags and the pixels per two hours (read by SetTimePos) are atomics, used without the lock.
#pragma once

#include <atomic>
#include <vector>

#include "core/AppMessages.h"
#include "platform/ui/wnd.h"
#include "platform/win/sync.h"
#include "platform/win/time.h"

// WM_TIMEBAR_PICK (core/AppMessages.h) is posted to the parent; the time is in m_stPicked.

// One end of a recording segment; the bar reads the time of day.
struct _rectime_t {
  int year, month, day, hour, minute, second, extra;
};

// One recording segment.
struct _recfile_info_t {
  COLORREF color;  // the bar's top colour
  int reserved;
  _rectime_t start;
  _rectime_t end;
};

struct _timebar_channel_t {
  wchar_t szName[15] = {};         // at most 14 characters
  std::atomic<int> nCursorPos{0};  // x of the playback position, from the left margin
  std::atomic<int> bActive{0};     // shows its cursor and accepts picks
  std::vector<_recfile_info_t> segments;
  int bChanged = 1;  // a rebuild is due
};

class CVideoRecordTimeCtrl : public CWnd {
  DECLARE_DYNAMIC(CVideoRecordTimeCtrl)

 public:
  static constexpr int kChannels = 4;
  static constexpr COLORREF kSegmentColor = RGB(70, 163, 255);

  CVideoRecordTimeCtrl();
  ~CVideoRecordTimeCtrl() override;

  virtual BOOL Create(const RECT& rect, CWnd* parent, UINT id);

  // Any thread. Channels at or above the count are ignored.
  void AddSegment(int channel, const _rectime_t& start, const _rectime_t& end);
  void SetTimePos(int channel, int hour, int minute, int second);
  // UI thread.
  void MergeSegments(int channel);
  void ClearSegments(int channel);
  void RebuildBackground();
  // The time at client x: FALSE when no tick cell holds it (or the scale has no width yet).
  BOOL TimeFromX(int x, int& hour, int& minute, int& second) const;
  void SetChannelName(int channel, const wchar_t* name);
  void SetActive(int channel, BOOL active);

  int GetPixelsPerTwoHours() const { return m_nPixelsPer2h; }
  int GetCursorPos(int channel) const { return m_channels[channel].nCursorPos; }
  BOOL IsActive(int channel) const { return m_channels[channel].bActive; }
  std::vector<_recfile_info_t> GetSegments(int channel) const;
  // The bars a channel's segments make after joining: client x from and to.
  std::vector<std::pair<int, int>> GetBars(int channel) const;

  SYSTEMTIME m_stPicked{};
  CString m_strHover;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnKillFocus(CWnd* next);
  DECLARE_MESSAGE_MAP()

 private:
  int RowAt(int y) const;
  bool InBarArea(CPoint point, const CRect& client) const;
  int XOfTime(int hour, int minute, int second) const;
  void DrawStatic(CDC& dc, const CRect& client);
  void DrawSegments(CDC& dc, const CRect& client, int channel);
  void DrawMark(CDC& dc, int x, int channel, COLORREF color);

  _timebar_channel_t m_channels[kChannels];
  int m_nDragPos = 0;
  int m_bButtonDown = 0;
  int m_nPressedRow = -1;
  int m_nLeft = 80, m_nRight = 10, m_nHeader = 36, m_nRowHeight = 25;
  std::atomic<int> m_nPixelsPer2h{0};  // the geometry the playback workers read in SetTimePos
  DWORD m_dwPressTime = 0;
  CPoint m_ptPress;
  CPoint m_ptMouse;
  static constexpr int kTicks = 13;
  int m_tickLeft[kTicks] = {};
  int m_tickRight[kTicks] = {};
  int m_bDragging = 0;
  int m_bTracking = 0;
  CRITICAL_SECTION* m_pLock = nullptr;
  int m_bRebuildPending = 0;
  CBitmap m_background;
  CSize m_backgroundSize;
};
