// CUpdateDlg: the add/edit dialog. A page hands it a record and a form description (SetForm), runs it modally,
// and after IDOK reads the collected values (m_mapValues) or builds SQL from them. The form is built inside the
// frame 859 under the title strip; the save button (861) and Enter check every field, ask the owner's save
// callback, and end the dialog only when both accept. Notifications of the generated ids 55000 to 65000 go to the
// form's handlers and the owner's callbacks.
//
// Ownership: the page owns the dialog and may run it many times; the generated controls live until the next
// SetForm or the destructor. Everything runs on the page's window thread.
#pragma once

#include <string>

#include "BaseClass/GroupBoxSkin.h"
#include "BaseClass/PngButton.h"
#include "BaseClass/TBaseDialog.h"
#include "BaseClass/forms/DataBaseDlg.h"

class CUpdateDlg : public TBaseDialog, public CDataBaseDlg {
  DECLARE_DYNAMIC(CUpdateDlg)

 public:
  static constexpr int kSaveButtonId = 861;

  CUpdateDlg(CWnd* parent, const wchar_t* lang);
  ~CUpdateDlg() override;

  // Empties the form, keeps the record, description and save-button text, and builds at once when the dialog
  // is open (else OnInitDialog builds). An empty save text gives the default caption.
  int SetForm(const FormValueMap& record, const CString& description, const CString& saveText);
  int BuildForm();
  void OnSave();

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;

  CString m_strDescription;
  CString m_strSaveText;
  CString m_strError;  // non-empty: the save is refused
  CPngButton m_btnSave;
  CGroupBoxSkin m_frame;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnFormCtrlClicked(UINT id);
  afx_msg void OnFormSelChange(UINT id);
  afx_msg void OnFormRButton(UINT id);
  DECLARE_MESSAGE_MAP()
};
