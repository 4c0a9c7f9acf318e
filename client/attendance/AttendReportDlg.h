// CAttendReportDlg: the monthly report page of the attendance tab (template 864). Lists attend_report_v for one
// month, filtered by a person (typed or picked) or a department, a page at a time in UserID order. "创建报表"
// has p_Attend_CreateReport compute the month of every active person with a rule (of the department chosen)
// on the page's job thread, posting progress every five persons and stoppable by the same button; "导出报表"
// exports the listed month into a dated folder. A double click opens the person's records of that month.
//
// Threads: commands on the window thread; the list query, the creation (job 100) and the export (200) run one
// at a time on the page's job thread and reach the window through PostText.
#pragma once

#include <cstdint>
#include <string>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "client/attendance/RecordExportCommand.h"
#include "platform/ui/combobox.h"
#include "platform/ui/datetime.h"

class CAttendReportDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CAttendReportDlg)

 public:
  static constexpr int kCreateJob = 100;
  static constexpr int kExportJob = 200;
  static constexpr int kDetailJob = 300;
  static constexpr int kDetailEndId = 308;
  // A query of the detail workbook is tried this often, 500 ms apart, before the job gives up.
  static constexpr int kDetailQueryTries = 11;
  static constexpr int kProgressId = 100;
  static constexpr int kCreateEndId = 108;
  static constexpr int kProgressEvery = 5;
  static const EXPORT_COMMAND kExport;
  static const EXPORT_COMMAND kDetail;

  CAttendReportDlg(CWnd* parent, const wchar_t* lang);
  ~CAttendReportDlg() override;

  BOOL OnInitDialog() override;
  int InitLayout() override;
  int LoadText() override;
  int CalcPageSize() override;
  CString BuildQuery(int page) override;
  void OnListDblClick(NMHDR* notify, LRESULT* result) override;
  void OnListItemChanged(NMHDR* notify, LRESULT* result) override;
  int OnText(int id, const wchar_t* text) override;
  int Thread() override;

  afx_msg void OnSelectUser();
  afx_msg void OnCreateReport();
  afx_msg void OnExportReport();
  afx_msg void OnDetailReport();
  // The detail workbook job (300): the report rows of DetailQuery and each person's days into
  // "detail_report.xlsx" in ExportDir. -1 when there are no report rows.
  int ExportDetailReport();

  // The creation job: every active person with a rule of CreateDepartId (below 1: all), for the month of
  // ReportTime. Counts what it did in CreatedCount / CreateTotal. 0 when the staff could be read (the end text
  // tells whether every report was made), -1 when the staff query failed (nothing made, an error text).
  int CreateReports();
  int ExportReport();
  // The picker's month, first day.
  void ReadReportTime();

  CDateTimeCtrl MonthPicker;
  CComboBox DepartCombo;
  SYSTEMTIME ReportTime{};
  int64_t CreateDepartId = -1;
  int CreatedCount = 0;
  int CreateTotal = 0;
  CString ExportDir;
  std::string ExportQuery;
  std::string ReportMonthText;
  std::string DetailQuery;
  // The saved workbook; empty until a complete (or stopped and saved) workbook exists.
  CString DetailFilePath;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()
};
