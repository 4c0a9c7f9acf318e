// CScrollBar: the scroll-bar control ("ScrollBar" class). The user's clicks and drags are told to the parent as
// WM_HSCROLL / WM_VSCROLL (SBS_VERT) with SB_LINE*, SB_PAGE*, SB_THUMBTRACK and SB_THUMBPOSITION, then
// SB_ENDSCROLL; as on the platform, the bar does not move by itself: the parent sets the new position.
#pragma once

#include "platform/ui/wnd.h"

class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)

 public:
  CScrollBar() = default;
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetScrollPos() const { return static_cast<int>(SendMessage(SBM_GETPOS)); }
  int SetScrollPos(int pos, BOOL redraw = TRUE) { return static_cast<int>(SendMessage(SBM_SETPOS, static_cast<WPARAM>(pos), redraw)); }
  void GetScrollRange(LPINT minPos, LPINT maxPos) const {
    SendMessage(SBM_GETRANGE, reinterpret_cast<WPARAM>(minPos), reinterpret_cast<LPARAM>(maxPos));
  }
  void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
  BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE) {
    SendMessage(SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info));
    return TRUE;
  }
  BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL) const;
  int GetScrollLimit() const;
  void ShowScrollBar(BOOL show = TRUE) { ShowWindow(show ? SW_SHOW : SW_HIDE); }
  BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH) { return EnableWindow(arrows != ESB_DISABLE_BOTH); }
};
