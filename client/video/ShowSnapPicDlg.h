// CShowSnapPicDlg: the snapshot viewer. A modal window that shows one picture file (a snapshot or a capture
// picture) as large as the screen allows, its path under the title strip and a button that opens the folder
// holding it. Opened by the video and playback windows once a snapshot is written, and by ShowPictureFile for
// ".jpg" files (InstallSnapshotViewer registers it). UI thread only; made on the caller's stack.
#pragma once

#include "BaseClass/ImageEx.h"
#include "BaseClass/TBaseDialog.h"
#include "platform/ui/button.h"
#include "platform/ui/edit.h"
#include "resources/resource.h"

class CShowSnapPicDlg : public TBaseDialog {
 public:
  static constexpr int kTitleHeight = 40;

  CShowSnapPicDlg(const CString& path, CWnd* parent, const wchar_t* language);
  ~CShowSnapPicDlg() override;

  int LoadText() override;
  void OnSize(UINT type, int cx, int cy) override;
  int DrawExtra(CDC* memDc, CDC* targetDc, const CRect& client, bool freshlyRendered) override;

  // The window's size for a picture of width x height (no picture: 1280 x 720) on a full-screen area of
  // screenWidth x screenHeight: the picture's aspect at the full width, or at the full height when that is too
  // high (small pictures are enlarged).
  static CSize WindowSize(int width, int height, int screenWidth, int screenHeight);
  // The folder part of a path, with its last backslash; empty without one.
  static CString FolderOf(const CString& path);
  // The viewer of ShowPictureFile: runs the dialog modally over the parent.
  static int ShowModal(const wchar_t* path, CWnd* parent, const wchar_t* language);

  CString m_strPath;
  CEdit m_editPath;
  CButton m_btnOpenDir;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnOpenDir();
  DECLARE_MESSAGE_MAP()

 private:
  CImageEx m_picture;
  bool m_bPicture = false;
};

// Registers the snapshot viewer and the recording folder with ShowPictureFile (BaseClass/ShellHelpers.h).
void InstallSnapshotViewer();
