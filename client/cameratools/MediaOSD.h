// CMediaOSD: sets the on-screen overlay (time stamp and title) of every camera checked in the camera tools page:
// "保存" builds one body (OsdBody.h) and hands it to the page's batch sender as command 525. The choices last sent
// are kept in "defosd.xml" in the program folder and shown again at the next opening.
#pragma once

#include "BaseClass/TBaseDialog.h"
#include "client/cameratools/OsdBody.h"

class CPellanVisionToolsDlg;

class CMediaOSD : public TBaseDialog {
  DECLARE_DYNAMIC(CMediaOSD)

 public:
  CMediaOSD(CPellanVisionToolsDlg* parent, const wchar_t* lang);
  ~CMediaOSD() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnDestroy() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  // Fixed pixels below the title bar; the content (630 by 230) scrolls when the window is smaller.
  int LayoutScrolled(int x, int y, int width, int height) override;

  void OnDefaultParams();
  void OnSelchangeOsdShow();
  void OnSelchangeTimePos();
  void OnSelchangeTitlePos();
  void OnSave();

  // The choices the controls show now.
  OsdChoice Choice();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void Fill(int id, const std::vector<CString>& entries, int selected);
  int Selected(int id);
  void Select(int id, int entry);

  CPellanVisionToolsDlg* m_pPage;
  std::string m_strStateFile;
};
