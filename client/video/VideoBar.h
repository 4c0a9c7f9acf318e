// CVideoBar: a video pane's own small toolbar (template 223: snapshot, record, stop), made hidden with the pane.
// Its buttons follow the pane's play state; its commands act on its target pane, the pane that made it unless a
// page sets another (the capture views point it at their capture pane).
//
// Ownership: owned by its pane. UI thread only.
#pragma once

#include "platform/ui/button.h"
#include "platform/ui/dialog.h"

class CVideoDlg;

class CVideoBar : public CDialogEx {
 public:
  explicit CVideoBar(CVideoDlg* target);
  ~CVideoBar() override = default;

  void SetTargetPane(CVideoDlg* target) { m_pTarget = target; }
  CVideoDlg* TargetPane() const { return m_pTarget; }
  // 0: all disabled and the record button idle; 1: only stop; 2: unchanged; 3: all enabled.
  void SetPlayState(int state);
  bool IsRecordingLook() const { return m_bRecordingLook; }

  afx_msg void OnBnClickedCapture();
  // Stops a running recording and tells the user its file, else starts one.
  afx_msg void OnBnClickedRecord();
  afx_msg void OnBnClickedStop();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg LRESULT OnRecordingLook(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnIdleLook(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  void SetRecordLook(bool recording);

  CVideoDlg* m_pTarget;
  bool m_bRecordingLook = false;
};
