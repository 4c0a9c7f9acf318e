// CAttendMainDlg: the attendance tab of the main window. It creates its pages hidden at start-up, each under its
// own "ui.xml" switch (CAttendMainDlg_<page class>), and on its first layout gives tab items, in the order
// departments, staff, rules, recognition records, daily records, reports, to the pages whose rights under
// "attend" the user holds. The holidays page has no window here: nothing shows it. The main window reaches the
// recognition record page through it to route the camera record replies (760, 761).
//
// Threads: window thread, except RecordPage, which the reply routing reads on the camera SDK's thread: the page
// pointers are set before the main window's worker starts and cleared only after it stopped.
#pragma once

#include "client/MainTabBaseDlg.h"

class CAttendDepartDlg;
class CAttendUserDlg;
class CAttendReportDlg;
class CAttendRecordDlg;
class CAttendRuleDlg;
class CAttendAbsentDlg;

class CAttendMainDlg : public CMainTabBaseDlg {
 public:
  CAttendMainDlg(CWnd* parent, const wchar_t* language);
  ~CAttendMainDlg() override;

  // 0, or -1 when the program asked to stop while the pages were made.
  int CreateSubPages() override;
  int CreatePages() override;
  void OnDestroy() override;

  CAttendRecordDlg* RecordPage() const { return m_pRecordDlg; }

  CAttendDepartDlg* m_pDepartDlg = nullptr;
  CAttendUserDlg* m_pUserDlg = nullptr;
  CAttendReportDlg* m_pReportDlg = nullptr;
  CAttendRecordDlg* m_pRecordDlg = nullptr;
  CAttendRuleDlg* m_pRuleDlg = nullptr;
  CAttendAbsentDlg* m_pAbsentDlg = nullptr;

 private:
  void DestroyPages();
};
