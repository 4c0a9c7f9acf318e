// CSendUserFaceDlg: the face library page as a pop-up for one camera, opened modally by the staff page and the
// visitor page after SetSendTarget; the send starts as the window opens. Title "导入人脸", a close box, Esc
// closes it. While its window exists it is listed for the face-library replies (each as its own posted copy).
#pragma once

#include "client/faces/FaceImportSheetDlg.h"

class CSendUserFaceDlg : public CFaceImportSheetDlg {
  DECLARE_DYNAMIC(CSendUserFaceDlg)

 public:
  CSendUserFaceDlg(CWnd* parent, const wchar_t* language);
  ~CSendUserFaceDlg() override;

  void PreSubclassWindow() override;
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnPaint() override;
  void OnDestroy() override;
  int OnEscapeKey() override;
};

// Opens a send dialog for the users (or, with a staff query, every staff member it finds) on the device, runs it
// modally and deletes it: what the staff page's and the visitor page's send commands do.
INT_PTR RunSendUserFaceDlg(CWnd* parent, const wchar_t* language, const UserRowMap& users, _DEVICE_INFO* device,
                           const std::wstring& staffQuery);
