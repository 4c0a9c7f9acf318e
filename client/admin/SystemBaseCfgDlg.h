// CSystemBaseCfgDlg: the base settings page of the system tab. It shows the part of the settings record an
// operator may change while the program runs (title, storage folders, time synchronisation, playback and
// decoding, alarm sounds and pop-ups) and the login window's two options. The save button takes the values
// over (BaseSettingsModel.h), writes "config\setting.xml" and applies them to the player layer, the tab bar,
// the devices' time synchronisation and the main window; the folder and sound choosers and the login options
// store at once. A failed write of the settings file shows a message and applies nothing.
//
// Each showing reads the stored values again and applies the rights: "syscfg"/"basecfg" edits, otherwise the
// values are shown with the editing controls disabled and no save button. Window thread only.
#pragma once

#include "BaseClass/TBaseDialog.h"
#include "platform/ui/combobox.h"

class CSystemBaseCfgDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CSystemBaseCfgDlg)

 public:
  CSystemBaseCfgDlg(CWnd* parent, const wchar_t* lang);

  BOOL OnInitDialog() override;
  int InitLayout() override;
  int LoadText() override;

  afx_msg void OnAutoLogin();
  afx_msg void OnExitNoPass();
  afx_msg void OnSelectDir1();
  afx_msg void OnSelectDir2();
  afx_msg void OnSelectDir3();
  afx_msg void OnSaveCfg();
  afx_msg void OnSelectBlackSound();
  afx_msg void OnPlayBlackSound();
  afx_msg void OnSelectUnknowUserSound();
  afx_msg void OnPlayUnknowUserSound();
  afx_msg void OnSelectOtherAlarmSound();
  afx_msg void OnPlayOtherAlarmSound();

  // Runs the open-file dialog with the filter; the chosen path goes into the edit and is returned (empty when
  // cancelled, the edit unchanged).
  CString SelectWavFile(UINT editId, const wchar_t* filter);

  CComboBox m_bufferTick;
  CComboBox m_hwMaxCnt;
  CComboBox m_hwMinRes;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void ShowForm();
  void ApplySwitchesAndRights();
  void SelectFolder(UINT editId, int which);
  void SelectSound(UINT editId, int which);
  void PlaySoundOf(UINT editId);
  void ApplyToProgram();
  void WriteFailed();
};
