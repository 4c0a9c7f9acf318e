// CSYSTimeSet: the camera tools' "修改系统时间" dialog. It edits one time configuration (network or manual time,
// zone, time server, daylight saving) and on Save sends it to every checked camera of the page (command 222), in
// manual mode followed by the time itself (command 1005). It never reads a camera: it opens with fixed defaults.
#pragma once

#include "BaseClass/TBaseDialog.h"
#include "client/cameratools/TimeConfigBody.h"

class CPellanVisionToolsDlg;

class CSYSTimeSet : public TBaseDialog {
  DECLARE_DYNAMIC(CSYSTimeSet)

 public:
  static constexpr UINT_PTR kSyncTimer = 11032;

  CSYSTimeSet(CPellanVisionToolsDlg* parent, const wchar_t* lang);
  ~CSYSTimeSet() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnDestroy() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  // Fixed-pixel rows of the chosen mode; the content scrolls when the window is smaller.
  int LayoutScrolled(int x, int y, int width, int height) override;

  void OnSave();
  void OnAutoSync();
  void OnModeChange();
  void OnDstChange();
  afx_msg void OnTimer(UINT_PTR id);

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void Fill(int id, const std::vector<CString>& entries, int selected);
  int Selected(int id);
  CString Text(int id);

  CPellanVisionToolsDlg* m_pPage;
};
