// CVideoDlg: one video pane, a borderless dialog (template 133) around its video window (CPlayBase, one pixel
// inset) with a one-pixel frame, red for the current pane (g_pCurVideoDlg). The live-view grid holds 64 of them;
// the capture views and other pages derive from it or embed it. A click makes the pane current and, unless the
// grid shows one pane enlarged or digital zoom is on, selects its camera in the device tree and starts a drag;
// dropping a grid pane on another swaps the two. Every message the pane pre-translates goes to the grid and then
// to a registered mouse handler. Each pane also owns a hidden toolbar (CVideoBar) whose buttons follow the play
// state.
//
// Ownership: made by its host before its window; owns its video window (unless a derived pane made its own, which
// it then owns the same way) and its toolbar. UI thread only: the video window's stream thread reaches the pane
// by posted WM_PLAY_STATE and invalidation.
#pragma once

#include <cstdint>
#include <memory>

#include "BaseClass/AutoMoveDialg.h"

class CPlayBase;
class CVideoBar;
class CVideoManagerDlg;

// Told of every message a pane pre-translates (after the grid).
class IMouseEventHandle {
 public:
  virtual void OnMouseEvent(MSG* msg, int paneIndex) = 0;

 protected:
  ~IMouseEventHandle() = default;
};

struct VideoRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class CVideoDlg : public CAutoMoveDialg {
  DECLARE_DYNAMIC(CVideoDlg)

 public:
  static constexpr UINT kPlayerControlId = 300;  // a derived pane's own video child, placed like the video window

  // kind 0: grid, capture and preview panes; 1: a pane that ignores clicks (visitor screen).
  CVideoDlg(int kind, CVideoManagerDlg* grid);
  ~CVideoDlg() override;
  CVideoDlg(const CVideoDlg&) = delete;
  CVideoDlg& operator=(const CVideoDlg&) = delete;

  virtual BOOL DrawFrame(CDC* dc);
  virtual void SetPlayState(int state);
  virtual void SetBarEnable(int flag) { m_bShowBar = flag; }
  virtual void OnPaint();
  virtual HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  virtual BOOL OnEraseBkgnd(CDC* dc);
  virtual void ShowPane(BOOL show);
  virtual void ReleaseVideo();
  virtual void SetCurrent();

  // Moves the pane to the rectangle (parent client coordinates) and its video window to (1, 1, w - 2, h - 2).
  void SetWndRect(const VideoRect& rect);
  // A pane-client coordinate in video pixels; the argument itself without a video window, a window, a client
  // size or a video size.
  int ClientXToVideo(int x);
  int ClientYToVideo(int y);
  void InvalidateFrame();
  // Makes the pane current without telling the grid.
  void SelectPane();
  void SetMouseHandler(IMouseEventHandle* handler) { m_pMouseHandler = handler; }

  CPlayBase* Player() const { return m_pPlayer; }
  CVideoBar* Bar() const { return m_pBar.get(); }
  CVideoManagerDlg* Grid() const { return m_pGrid; }
  const VideoRect& Placement() const { return m_rect; }
  int Kind() const { return m_nKind; }
  bool IsDragging() const { return m_bDragging != 0; }

  int m_nIndex = 0;      // place in the grid
  int m_bShown = 0;      // the grid's layout shows the pane
  int m_bShowBar = 1;    // set by SetBarEnable; nothing reads it

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnPaintMessage();
  afx_msg HBRUSH OnCtlColorMessage(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg BOOL OnEraseBkgndMessage(CDC* dc);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  // Made by a derived pane's constructor, or by OnInitDialog when none was.
  CPlayBase* m_pPlayer = nullptr;

 private:
  void EnsurePlayerWindow();
  void OnButtonDown();
  void OnButtonUp();

  int m_nKind;
  CVideoManagerDlg* m_pGrid;
  VideoRect m_rect;
  int m_bDragging = 0;
  std::unique_ptr<CVideoBar> m_pBar;
  IMouseEventHandle* m_pMouseHandler = nullptr;
};

// The current pane (red frame), or null.
extern CVideoDlg* g_pCurVideoDlg;
