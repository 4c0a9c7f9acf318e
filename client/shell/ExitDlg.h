// CExitDlg: the exit dialog. The close flow opens it to confirm a close with the logged-in user's password
// (mode 1, with the "不再显示" box that lets the user close without it from then on), the settings menu's
// administrator exit asks an administrator's name and password in it (mode 1000), and the base settings page
// uses it as a plain password confirmation (mode 0). In modes 1 and 1000 an accepted dialog has already ended
// the program folder's watchdog. UI thread only; one DoModal per object, made on the caller's stack.
#pragma once

#include <memory>

#include "BaseClass/ColorStatic.h"
#include "BaseClass/ImageEx.h"
#include "core/Lang.h"
#include "BaseClass/PngButton.h"
#include "BaseClass/SkinCheckBox.h"
#include "BaseClass/TMemDC.h"
#include "BaseClass/TransparentStatic.h"
#include "platform/ui/dialog.h"
#include "resources/resource.h"

class CExitDlg : public CDialogEx, public CLang {
 public:
  static constexpr int kModeConfirm = 0;
  static constexpr int kModeClose = 1;
  static constexpr int kModeAdmin = 1000;

  CExitDlg(CWnd* parent, const wchar_t* language, int mode);
  ~CExitDlg() override;

  int LoadText() override;

  // The check of the OK button: 0 accepted (the dialog may end), else the message shown: -1 empty password,
  // -2 wrong password, -3 no administrator. Modes 0 and 1 check the logged-in user's stored password, mode
  // 1000 the login of the name typed. Tests call it with the texts filled in.
  int CheckPassword();

  CString m_strUser;
  CString m_strPassword;
  int m_nMode;
  CSkinCheckBox m_chkNoShow;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  CImageEx m_background;
  bool m_bBackground = false;
  std::unique_ptr<TMemDC> m_pMemDC;
  CColorStatic m_title;
  CTransparentStatic m_lblUser;
  CTransparentStatic m_lblPwd;
  CPngButton m_btnOk;
  CPngButton m_btnCancel;
};
