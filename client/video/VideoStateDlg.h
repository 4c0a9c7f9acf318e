// CVideoStateDlg: the status strip at the right end of the preview toolbar: devices online, records queued,
// devices offline, faces, recognised faces and alarms, two rows of three counts. The main window writes the
// counters from its capture statistics and invalidates the strip; the strip only draws them.
//
// Ownership: a member of the preview toolbar. UI thread only.
#pragma once

#include <memory>

#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdiplus.h"

class CVideoStateDlg : public CDialogEx {
 public:
  CVideoStateDlg();
  ~CVideoStateDlg() override;

  // One row of the strip's texts: the counter's text with "{cnt}" replaced.
  CString CounterText(int row, int column) const;

  int m_nNormal = 0;
  int m_nAlarm = 0;
  int m_nOffline = 0;
  int m_nFace = 0;
  int m_nQueue = 0;
  int m_nRecognised = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  std::unique_ptr<Gdiplus::Image> m_pBackground;
  CFont m_font;
};
