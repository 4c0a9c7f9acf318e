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
