// CVideoTestParamDlg: the four parameters of the video play test's timed snapshot-and-recording test (whether it
// runs, snapshot interval, record interval and record duration, in seconds). The play test opens it modally and
// reads the members after OK; every opening shows the factory values.
#pragma once

#include <string>

#include "BaseClass/PngButton.h"
#include "BaseClass/SkinCheckBox.h"
#include "BaseClass/TBaseDialog.h"

class CVideoTestParamDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CVideoTestParamDlg)

 public:
  CVideoTestParamDlg(CWnd* parent, const wchar_t* lang);
  ~CVideoTestParamDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override;
  // "立即生效" (and Enter): checks the values and ends the dialog with OK.
  void OnApply();

  int m_nEnable = 0;
  int m_nCaptureInterval = 600;
  int m_nRecordInterval = 600;
  int m_nRecordDuration = 180;
  // Prepared beside the recordings; the parameters are not kept in a file.
  std::string m_strConfigPath;
  CSkinCheckBox m_chkEnable;
  CPngButton m_btnApply;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()
};
