#include "client/attendance/AttendReportDlg.h"

#include <utility>

#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CAttendReportDlg, CAttendRecordBaseDlg)

CAttendReportDlg::CAttendReportDlg(CWnd* parent, const wchar_t* lang)
    : CAttendRecordBaseDlg(IDD_ATTENDREPORT_DLG, parent, nullptr, lang) {
  m_bCheckBoxes = 0;
}

CAttendReportDlg::~CAttendReportDlg() { Kill(-1); }

BOOL CAttendReportDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  m_vecColumns = {L"UserID", L"UserName", L"ReportMonth", L"DeptName", L"WorkDays"};
  LoadText();
  return TRUE;
}

CString CAttendReportDlg::BuildQuery(int page) {
  const int size = m_nPageSize > 0 ? m_nPageSize : kDefaultPageSize;
  CString sql;
  sql.Format(L"select * from attend_report_v limit %d,%d", size * (page > 0 ? page - 1 : 0), size);
  return sql;
}

int CAttendReportDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return -1;
  static const std::pair<const char*, const wchar_t*> kColumns[] = {{"ATTENDABSDLG_ID", L"用户ID"},
                                                                    {"ATTENDABSDLG_NAME", L"用户名称"},
                                                                    {"ATTENDREPORTDLG_MONTH", L"月份"},
                                                                    {"ATTENDABSDLG_DEPT", L"部门"},
                                                                    {"ATTENDREPORTDLG_WORKDAYS", L"工作天数"}};
  CHeaderCtrl* header = m_list.GetHeaderCtrl();
  const bool fresh = header == nullptr || header->GetItemCount() == 0;
  for (int i = 0; i < 5; ++i) {
    const CString text = GetText(kColumns[i].first, kColumns[i].second);
    if (fresh) {
      m_list.InsertColumn(i, text, LVCFMT_CENTER, 140);
    } else {
      LVCOLUMN column = {};
      column.mask = LVCF_TEXT;
      column.pszText = const_cast<wchar_t*>(text.GetString());
      m_list.SetColumn(i, &column);
    }
  }
  SetItemText(IDC_BNT_FINDLOG, "IDC_BNT_FINDLOG", L"查询");
  return 0;
}
