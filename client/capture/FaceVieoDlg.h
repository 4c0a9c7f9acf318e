// CFaceVieoDlg: the capture pane of the face view. Its display thread puts the newest face captures into the
// view's strip and the newest recognitions into its cards, within the display limits the view's layout hands
// it, then has the view redraw both lists. Its window, a video pane from dialog 133 made by the view, plays a
// device's live video.
#pragma once

#include <atomic>

#include "client/capture/CapturePane.h"
#include "client/video/VideoDlg.h"

class CAIFaceMainDlg;

class CDbSaveThread : public CCaptureDbSaveThread {
 public:
  using CCaptureDbSaveThread::CCaptureDbSaveThread;
};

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

  std::string BuildStatement(XMysql& db, const _CAPTURE_RECORD& record) override;
  // Whether every capture carries its user ids into the database; read for every record.
  virtual bool WriteAllUserIds();

 protected:
  // The video pane's own, then the pane becomes its toolbar's target and its display thread starts.
  BOOL OnInitDialog() override;
  bool HasOwner() const override { return m_pOwner != nullptr; }
  bool ShowRecord(_CAPTURE_RECORD* record, int displayLeft, int facesLeft) override;
  void DrawView() override;
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()
};
