// CSplashDlg: the loading window of the start-up. The main window creates it before it starts the camera SDK and
// keeps it on screen with the start-up picture, the application title and a progress line while the staged
// initialisation runs; its close button asks the program to stop starting. A member of the main window; its
// window is destroyed right before the login window opens. UI thread only.
#pragma once

#include <memory>

#include "BaseClass/ImageEx.h"
#include "BaseClass/PngButton.h"
#include "BaseClass/TMemDC.h"
#include "platform/ui/dialog.h"
#include "resources/resource.h"

class CRanvikClientDlg;

class CSplashDlg : public CDialogEx {
 public:
  explicit CSplashDlg(CRanvikClientDlg* owner);
  ~CSplashDlg() override;

  BOOL Create(CWnd* parent = nullptr);
  // Shows the text in the progress line (when the window exists).
  void SetProgressText(const CString& text);

  // How many times the picture and title were rendered into the cached context (once per client size).
  int RenderCount() const { return m_nRenderCount; }
  const CString& TitleText() const { return m_strTitle; }

  static constexpr int kWidth = 700;
  static constexpr int kHeight = 468;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnBnClickedClose();
  DECLARE_MESSAGE_MAP()

 private:
  void Render(const CRect& client);

  CRanvikClientDlg* m_pOwner;
  CImageEx m_picture;
  bool m_bPictureLoaded = false;
  CString m_strProgress;
  CString m_strTitle;
  std::unique_ptr<TMemDC> m_pMemDC;
  CPngButton m_btnClose;
  CBrush m_brProgress;
  int m_bDragging = 0;
  int m_nRenderCount = 0;
};
