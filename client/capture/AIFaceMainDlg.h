// CAIFaceMainDlg: the face sub-page of the AI module page: one camera's live video in the face capture pane,
// below it the strip of the latest face captures and on the right the column of recognition cards, both held
// and drawn by CAIFaceImgDlg. A button at the pane's right edge hides and shows the card column; a double click
// on a thumbnail opens its picture, any other double click toggles full screen.
//
// Threads: the pane's display thread fills the lists and calls DrawFaceLists; the rest runs on the UI thread.
// Locking: the draw lock serialises all drawing and the full-screen change; the layout values drawing reads
// are written under it. The strip's list locks are taken inside it, one at a time.
#pragma once

#include <memory>

#include "BaseClass/PngButton.h"
#include "BaseClass/TBaseDialog.h"
#include "BaseClass/TMemDC.h"
#include "client/capture/AIFaceImgDlg.h"
#include "client/video/FullScreenDlg.h"

class CFaceVieoDlg;

class CAIFaceMainDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CAIFaceMainDlg)

 public:
  CAIFaceMainDlg(CWnd* parent, const wchar_t* lang);
  ~CAIFaceMainDlg() override;

  BOOL OnInitDialog() override;
  // The strip's titles and the cards' captions follow the page's language.
  int LoadText() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint() override;
  int DrawExtra(CDC* memDc, CDC* targetDc, const CRect& client, bool freshlyRendered) override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnDestroy() override;
  int OnEscapeKey() override;
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnToggleCards();

  int LayoutPage(const CRect& area);
  int DrawFaceLists(CDC* dc);
  // Lets go of the lists' canvas, the size of the page, while it is not seen (when another page takes its place, or the
  // pane's display thread finds it hidden, or it was laid out unseen); the next DrawFaceLists builds it again. Any
  // thread.
  void DropCanvases();
  int OnTabNotify(WPARAM next, LPARAM b, LPARAM c) override;
  void SetFullScreen(bool on);
  void PlayDeviceVideo(int64_t deviceId, const CString& name);
  CAIFaceImgDlg& Strip() { return *m_pStrip; }
  CFaceVieoDlg* Pane() { return m_pPane; }

  int m_bFullScreen = 0;
  CFullScreenDlg m_fullScreen;
  CFaceVieoDlg* m_pPane;
  std::unique_ptr<CAIFaceImgDlg> m_pStrip;
  std::unique_ptr<TMemDC> m_pAreaDC;
  CWnd* m_pOldParent = nullptr;
  WINDOWPLACEMENT m_placement{};
  CRect m_rcArea;
  CRITICAL_SECTION m_drawLock;
  int m_nCaptureCount = 0;
  int m_nCardCount = 0;
  int m_nMargin = 6;
  int m_nThumbSize = 120;
  int m_nReserve = 22;
  int m_nCardWidth = 320;
  int m_nCardHeight = 100;
  int m_nTitleSize = 13;
  int m_nStripHeight = 160;
  CRect m_rcStrip;
  CRect m_rcCards;
  int m_nDisplayFlags = 3;
  CPngButton m_btnCollapse;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()
};
