// CTempFilterVieoDlg: the capture pane of the body-temperature screening page. It takes only measured captures
// (a temperature above 0 and a check result) and has the page count each one it takes, also those its display
// limits skip later; it shows them as the page's record cards through its display thread
// (CTemperatureFilterDlg::AddTempRecord, then DrawPage once a pass) and plays the camera's sub stream in its
// video window, whose stand-alone player hands double clicks to the pane and the pane to the page. Its writer
// (CTempFilterDbSaveThread) takes the records and stores nothing: these captures reach the database through the
// face and person/vehicle/face panes.
#pragma once

#include "client/capture/CapturePane.h"
#include "client/video/VideoDlg.h"
#include "resources/resource.h"

class CTemperatureFilterDlg;

class CTempFilterDbSaveThread : public CCaptureDbSaveThread {
 public:
  using CCaptureDbSaveThread::CCaptureDbSaveThread;
};

class CTempFilterVieoDlg : public CVideoDlg, public CCapturePane {
 public:
  static constexpr UINT kTemplateId = IDD_VIDEO_DLG;
  static constexpr int kTemperatureLimitCaptures = 16;
  static constexpr int kTemperatureLimitFaces = 10;

  explicit CTempFilterVieoDlg(CTemperatureFilterDlg* owner);
  ~CTempFilterVieoDlg() override;

  // Queues the capture as every pane does, then has the page count it (on the caller's thread).
  int AddCaptureRecord(LONGLONG loginHandle, _CAPTURE_RECORD* record) override;
  BOOL DrawFrame(CDC*) override { return TRUE; }
  void SetPlayState(int state) override;
  // Stores nothing.
  std::string BuildStatement(XMysql&, const _CAPTURE_RECORD&) override { return std::string(); }

  CTemperatureFilterDlg* m_pOwner;
  int m_nLastPlayState = 0;

 protected:
  BOOL OnInitDialog() override;
  bool Accepts(const _CAPTURE_RECORD& record) override;
  bool HasOwner() const override { return m_pOwner != nullptr; }
  bool ShowRecord(_CAPTURE_RECORD* record, int displayLeft, int facesLeft) override;
  void DrawView() override;
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()
};
