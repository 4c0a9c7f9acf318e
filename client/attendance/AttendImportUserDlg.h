// CAttendImportUserDlg: the import source dialog of bulk staff imports. The operator chooses a workbook (.xlsx,
// row 1 names the columns, pictures in "faceData" beside it) or, with "仅使用图片文件", a folder of .jpg pictures
// whose names carry the fields separated by "_" at the positions the six edits give. "开始导入" checks the
// inputs and reads the source on the dialog's job thread into the owner staff page's ImportRows (with its
// ImportFolder and ImportCheckFaces); with at least one row the dialog closes with IDOK. "打开模版" copies the
// program's template workbook into "import\" once and opens that folder.
//
// Threads: window thread; the reading runs on the job thread, which writes only the owner's import members
// (the owner waits in DoModal) and reaches the window through PostText. Closing the dialog stops the reading
// and waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "BaseClass/HttpRecordTBaseDialog.h"
#include "BaseClass/PngButton.h"
#include "BaseClass/SkinCheckBox.h"
#include "client/attendance/AttendQueries.h"

class CAttendUserDlg;

class CAttendImportUserDlg : public CHttpRecordTBaseDialog {
  DECLARE_DYNAMIC(CAttendImportUserDlg)

 public:
  static constexpr int kDoneTextId = 800;
  static constexpr int kMessageTextId = 1;

  CAttendImportUserDlg(CAttendUserDlg* owner, const wchar_t* lang);
  ~CAttendImportUserDlg() override;

  BOOL OnInitDialog() override;
  void PlaceTexts();
  int OnText(int id, const wchar_t* text) override;
  int Thread() override;
  void OnCancel() override;
  void OnDestroy() override;

  afx_msg void OnOnlyPicturesClicked();
  afx_msg void OnStartImport();
  afx_msg void OnChooseWorkbook();
  afx_msg void OnChooseFolder();
  afx_msg void OnOpenTemplate();

  // The workbook choice (what the file dialog's answer does).
  void SetWorkbook(const CString& path);
  // Reads the source as the job does; the rows go to the owner. 0 with rows, else the message was posted.
  int ReadSource();

  CAttendUserDlg* Owner;
  int PicturesOnly = 0;
  int CheckFaces = 0;
  CString PictureFolder;
  CString WorkbookPath;
  attend::NAME_FIELD_POSITIONS Positions;
  CPngButton StartButton;
  CPngButton TemplateButton;
  CPngButton WorkbookButton;
  CPngButton FolderButton;
  CSkinCheckBox OnlyPicturesBox;
  CSkinCheckBox CheckFaceBox;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void StopReading();
  std::atomic<uint8_t> m_cancel{0};
};
