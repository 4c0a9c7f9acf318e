// CSystemBackupDlg: the database backup page of the system tab. The operator ticks tables of the fixed list,
// picks a folder and starts the backup; the same button cancels a running one. The work runs on the page's
// job thread (RunBackup, BackupModel.h) with its own connection and a copy of the database settings, and
// reaches the page only through PostText; level 88 ends the job. A run lives from the start until the window has
// handled its level-88 text: meanwhile the button is the cancel button (also after a language change) and the
// run's texts never start another one.
//
// Ownership: the page owns its table list (fixed after OnInitDialog) and the chosen positions and folder,
// which the window thread writes only while no backup runs and the job thread reads.
#pragma once

#include <vector>

#include "BaseClass/HttpRecordTBaseDialog.h"
#include "client/admin/BackupModel.h"
#include "platform/ui/treectrl.h"

class CSystemBackupDlg : public CHttpRecordTBaseDialog {
  DECLARE_DYNAMIC(CSystemBackupDlg)

 public:
  static constexpr int kBackupTimeoutSec = 36000;

  CSystemBackupDlg(CWnd* parent, const wchar_t* lang);
  ~CSystemBackupDlg() override;

  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  int OnText(int id, const wchar_t* text) override;
  int LoadText() override;
  int Thread() override;

  afx_msg void OnBrowseFolder();
  afx_msg void OnStartBackup();

  CTreeCtrl m_tree;
  std::vector<_BACKUP_TABLE> m_tables;
  std::vector<int> m_positions;
  CString m_strFolder;
  bool m_bWithPasswords = true;  // the run writes the password columns (the administrator's runs only)

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  BackupTexts Texts();
  void ShowButtonText();

  bool m_bRunLives = false;
};
