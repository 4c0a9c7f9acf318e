// CUserLogDlg: the operation-log page of the system tab. The operator filters by type, user name and address
// and pages through the log; the query runs on the page's job thread through CDataCache::getUserLog and the
// JSON reply is shown on the window thread (OnJobResult).
//
// Ownership: m_request is written by the window thread only while no job runs, and read by the job thread.
#pragma once

#include <json/json.h>

#include <map>

#include "BaseClass/HttpRecordTBaseDialog.h"
#include "BaseClass/controls/ListCtrlCl.h"
#include "platform/ui/combobox.h"

class CUserLogDlg : public CHttpRecordTBaseDialog {
  DECLARE_DYNAMIC(CUserLogDlg)

 public:
  static constexpr int kQueryTimeoutSec = 60;

  CUserLogDlg(CWnd* parent, const wchar_t* lang);
  ~CUserLogDlg() override;

  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  int OnJobResult(const std::string& text, int flag) override;
  int LoadText() override;
  int Thread() override;

  afx_msg void OnPrevPage();
  afx_msg void OnNextPage();
  afx_msg void OnGoToPage();
  afx_msg void OnQuery();

  CListCtrlCl m_list;
  CComboBox m_typeBox;
  std::map<CString, int> m_typeMap;
  int m_nPageCount = 0;
  int m_nPageIndex = -1;
  Json::Value m_request;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  int ListHeight();
};
