// CAlarmFeedBackDlg: the small modal dialog "报警处理" that records how one stored alarm was handled: it shows the
// alarm, takes a handling text and writes the text, the logged-in user and the time into the alarm's
// device_alarm row on its job thread. Only an alarm still unhandled is written; one that another operator
// handled meanwhile is reported and counts as handled. The run ends with IDOK when the alarm is handled, with
// IDCANCEL when the dialog was closed without writing.
//
// Threads: the window thread sets the record id and the text before the job starts; the job reads them and
// runs one statement (and a look-up) on the application's shared connection under that connection's lock.
#pragma once

#include <cstdint>

#include "BaseClass/HttpRecordTBaseDialog.h"

class CAlarmFeedBackDlg : public CHttpRecordTBaseDialog {
  DECLARE_DYNAMIC(CAlarmFeedBackDlg)

 public:
  static constexpr int kJobTimeoutSec = 60;

  CAlarmFeedBackDlg(CWnd* parent, const wchar_t* lang);
  ~CAlarmFeedBackDlg() override;

  BOOL OnInitDialog() override;
  int Thread() override;
  int OnJobResult(const std::string& text, int flag) override;
  afx_msg void OnHandleAlarm();

  int64_t m_nRecordID;         // the alarm's RecordID; set by the caller
  CString m_strAlarmText;      // device name and alarm type, shown in 680
  CString m_strOldCheckInfo;   // the handling already recorded; empty for an alarm to handle
  CString m_strCheckInfo;      // the text of 386 when the button was clicked; read by the job

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()
};
