// CFaceVieoDlg: the capture pane of the face view. Its display thread puts the newest face captures into the
// view's strip and the newest recognitions into its cards, within the display limits the view's layout hands
// it, then has the view redraw both lists. Its window, a video pane from dialog 133 made by the view, plays a
// device's live video.
#pragma once

#include <atomic>

#include "client/capture/CapturePane.h"
#include "client/video/VideoDlg.h"

class CAIFaceMainDlg;

class CFaceVieoDlg : public CVideoDlg, public CCapturePane {
 public:
  static constexpr UINT kTemplateId = 133;

  explicit CFaceVieoDlg(CAIFaceMainDlg* owner);
  ~CFaceVieoDlg() override;

  CAIFaceMainDlg* m_pOwner;
  // Written by the view's layout, read by the display thread.
  std::atomic<int> m_nCaptureCount{0};
  std::atomic<int> m_nCardCount{0};
  std::atomic<int> m_nDisplayFlags{3};

 protected:
  int ShowBatch(std::vector<_CAPTURE_RECORD*>& batch, size_t queuedAfter, size_t recognisedAfter) override;
  void DrawView() override;
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()
};
