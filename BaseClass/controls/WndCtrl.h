// CWndCtrl: a black video window with an inner static (one pixel inset) that the player draws into. A
// double-click makes it fill the screen as a top-most window of its own and a second double-click or Esc puts
// it back; a click while it is in its place tells the parent WM_WNDCTRL_CLICK. The camera tools use it for
// their test video windows. UI thread only, except WM_WNDCTRL_CLEAR, which any thread may post.
#pragma once

#include "core/AppMessages.h"
#include "platform/ui/static.h"
#include "platform/ui/wnd.h"

// wParam the window to clear (null: the control).
#define WM_WNDCTRL_CLEAR 11137

class CWndCtrl : public CWnd {
  DECLARE_DYNAMIC(CWndCtrl)

 public:
  static constexpr UINT kInnerId = 0xFFFF;
  static constexpr UINT_PTR kClearTimer = 11137;

  explicit CWndCtrl(void* owner = nullptr);
  ~CWndCtrl() override;

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // Creates the inner static over the client area less one pixel each side, once.
  void CreateInner();
  virtual void ClearToBlack(HWND hwnd);

  BOOL IsFullScreen() const { return m_bFullScreen; }
  // Puts a full-screen control back in its place (the owner's Esc, wherever the focus is); nothing otherwise.
  void LeaveFullScreen() {
    if (m_bFullScreen) ToggleFullScreen();
  }
  CStatic& Inner() { return m_inner; }

  int m_bHighlight = 0;  // red frame
  void* m_pOwnerData = nullptr;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnClear(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  void ToggleFullScreen();

  BOOL m_bFullScreen = FALSE;
  CWnd* m_pSavedParent = nullptr;
  WINDOWPLACEMENT m_placement{};
  CStatic m_inner;
  HBRUSH m_hBlack = nullptr;
};
