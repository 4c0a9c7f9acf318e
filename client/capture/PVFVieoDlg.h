// CPVFVieoDlg: the capture pane of the person/vehicle/face view. It takes the captures of every device from the
// receive path, queues pooled copies for its display thread, and that thread hands each to the view's strip
// (CAIPVFMainDlg::PushCapture), releases what the view gives back and draws the view after each pass. Its
// writer (CPVFDbSaveThread) stores every capture as one device_pvfrec row chosen by kind. Its window, a video
// pane from dialog 133 made by the view, plays a device's live video.
#pragma once

#include "client/capture/CapturePane.h"
#include "client/video/VideoDlg.h"

class CAIPVFMainDlg;

class CPVFDbSaveThread : public CCaptureDbSaveThread {
 public:
  using CCaptureDbSaveThread::CCaptureDbSaveThread;
};

class CPVFVieoDlg : public CVideoDlg, public CCapturePane {
 public:
  static constexpr UINT kTemplateId = 133;

  explicit CPVFVieoDlg(CAIPVFMainDlg* owner);
  ~CPVFVieoDlg() override;

  CAIPVFMainDlg* m_pOwner;
  int m_bAllDevice = 1;  // takes the captures of every device

  // One device_pvfrec insert by kind % 10 (FileType): faces, vehicles, plates, and the plain form otherwise.
  std::string BuildStatement(XMysql& db, const _CAPTURE_RECORD& record) override;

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
