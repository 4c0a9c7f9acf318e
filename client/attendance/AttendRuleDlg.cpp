#include "client/attendance/AttendRuleDlg.h"

#include <utility>

#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CAttendRuleDlg, CAttendRecordBaseDlg)

CAttendRuleDlg::CAttendRuleDlg(CWnd* parent, const wchar_t* lang)
    : CAttendRecordBaseDlg(IDD_ATTENDRULE_DLG, parent, nullptr, lang) {
  m_bCheckBoxes = 0;
}

CAttendRuleDlg::~CAttendRuleDlg() { Kill(-1); }

BOOL CAttendRuleDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  m_vecColumns = {L"RuleID", L"RuleName", L"WorkDate", L"BeginTM", L"EndTM"};
  LoadText();
  return TRUE;
}

CString CAttendRuleDlg::BuildQuery(int page) {
  const int size = m_nPageSize > 0 ? m_nPageSize : kDefaultPageSize;
  CString sql;
  sql.Format(L"select * from attend_rule_v limit %d,%d", size * (page > 0 ? page - 1 : 0), size);
  return sql;
}

int CAttendRuleDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return -1;
  static const std::pair<const char*, const wchar_t*> kColumns[] = {{"ATTENDRULEDLG_ID", L"规则ID"},
                                                                    {"ATTENDRULEDLG_NAME", L"规则名称"},
                                                                    {"ATTENDRULEDLG_WORKDATE", L"工作日"},
                                                                    {"ATTENDRULEDLG_BEGINTM", L"上班时间"},
                                                                    {"ATTENDRULEDLG_ENDTM", L"下班时间"}};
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
