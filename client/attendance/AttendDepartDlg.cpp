/*
 * Lists the departments and edits them through two edit fields. A double click copies a row into
 * the fields; the add, modify and delete handlers read the fields, pass them to the attend
 * functions on the shared database, reload the list on success and report the result. Rights are
 * applied twice: InitLayout hides buttons, and each handler tests its right before it acts.
 */
#include "client/attendance/AttendDepartDlg.h"

#include "BaseClass/EditLimits.h"
#include "BaseClass/RecordQueries.h"
#include "client/ColumnWidths.h"
#include "client/RecordPageSources.h"
#include "client/RightsCatalogue.h"
#include "client/attendance/AttendQueries.h"
#include "client/AppServices.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CAttendDepartDlg, CAttendRecordBaseDlg)

BEGIN_MESSAGE_MAP(CAttendDepartDlg, CAttendRecordBaseDlg)
ON_BN_CLICKED(IDC_BTNADD, OnAddDepart)
ON_BN_CLICKED(IDC_BTNMODIFY, OnModifyDepart)
ON_BN_CLICKED(IDC_BTNDEL, OnDeleteDepart)
ON_BN_CLICKED(IDC_BNT_FINDLOG, OnQueryDepart)
END_MESSAGE_MAP()

namespace {
struct ButtonRight {
  int id;
  const char* right;
};
// The right names here are repeated in the handlers' own tests; a renamed right has to change in
// both places, or a button shows that then refuses to work.
const ButtonRight kButtonRights[] = {
    {IDC_BNT_FINDLOG, "listdept"}, {IDC_BTNADD, "adddept"}, {IDC_BTNMODIFY, "modifydept"}, {IDC_BTNDEL, "deldept"}};
const RecordColumn kColumns[] = {{L"DeptID", "ATTENDEPTDLG_ID", L"部门ID", 120},
                                 {L"DeptName", "ATTENDEPTDLG_NAME", L"部门名称", 320},
                                 {L"DeptInfo", "ATTENDEPTDLG_INFO", L"描述信息", 240}};
}  // namespace

CAttendDepartDlg::CAttendDepartDlg(CWnd* parent, const wchar_t* lang)
    : CAttendRecordBaseDlg(IDD_ATTENDDEPART_DLG, parent, nullptr, lang, ProgramRecordSources()) {
  m_bCheckBoxes = 0;
  // BuildQuery ignores its page number and returns one fixed query, so there are no pages to turn.
  m_bShowPaging = 0;
}

CAttendDepartDlg::~CAttendDepartDlg() { Kill(-1); }

void CAttendDepartDlg::DoDataExchange(CDataExchange* dx) { CAttendRecordBaseDlg::DoDataExchange(dx); }

BOOL CAttendDepartDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  // Keeps a typed name within the width of the department name column.
  LimitEditTexts(*this, {{IDC_EDIT_DEPTNAME, column_width::kDeptName}});
  SetColumnFields(kColumns);
  LoadText();
  // The closing 0 ends the list for PlaceFilterRow; new controls go before it.
  static const int kFilterRow[] = {IDC_ATTEND_DEPIDNAME, IDC_EDIT_DEPTID, IDC_ATTEND_DEPNAME,
                                   IDC_EDIT_DEPTNAME,    IDC_BTNADD,      IDC_BTNMODIFY,
                                   IDC_BTNDEL,           IDC_BNT_FINDLOG, 0};
  PlaceFilterRow(kFilterRow);
  return TRUE;
}

int CAttendDepartDlg::InitLayout() {
  CHttpRecordTBaseDialog::InitLayout();
  for (const ButtonRight& button : kButtonRights) {
    if (CWnd* control = GetDlgItem(button.id)) {
      // A button without its right is hidden rather than greyed, and shown again when a later
      // layout finds the right held.
      control->ShowWindow(AppServices().HasRight("attend", button.right) ? SW_SHOW : SW_HIDE);
    }
  }
  return 0;
}

CString CAttendDepartDlg::BuildQuery(int) { return CString(kDepartRowsQuery); }

bool CAttendDepartDlg::SelectRow(int item) {
  // While a job runs the rows may be replaced, so none is taken. The range test also covers a
  // double click beside the rows, which arrives as item -1.
  if (IsRunning() || JobBusy() || item < 0 || item >= m_list.GetItemCount()) return false;
  // Columns 0 and 1 are DeptID and DeptName by their place in kColumns; moving them there would
  // put the wrong text into the edits.
  SetDlgItemText(IDC_EDIT_DEPTID, m_list.GetItemText(item, 0));
  SetDlgItemText(IDC_EDIT_DEPTNAME, m_list.GetItemText(item, 1));
  return true;
}

void CAttendDepartDlg::OnListDblClick(NMHDR* notify, LRESULT* result) {
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(notify);
  // The result is written only when a row was really taken.
  if (activate != nullptr && SelectRow(activate->iItem) && result != nullptr) *result = 0;
}

// The command number picks the message set: 0 for add, 1 for modify, 2 for delete. The result
// arrives as int and is cast back to DepartResult, so callers must pass a value of that enum.
void CAttendDepartDlg::Report(int command, int result) {
  const attend::MESSAGE_TEXT message = attend::DepartMessage(command, static_cast<attend::DepartResult>(result));
  ShowMessage(GetText(message.key, message.text), L"Telvane");
}

void CAttendDepartDlg::OnQueryDepart() {
  if (HandlerRightHeld("attend", "listdept", "CAttendDepartDlg::OnQueryDepart")) Query();
}

void CAttendDepartDlg::OnAddDepart() {
  if (!HandlerRightHeld("attend", "adddept", "CAttendDepartDlg::OnAddDepart")) return;
  CString id;
  CString name;
  GetDlgItemText(IDC_EDIT_DEPTID, id);
  GetDlgItemText(IDC_EDIT_DEPTNAME, name);
  const attend::DepartResult result = attend::AddDepart(AppServices().Database(), id, name);
  // A refused add leaves the list as it is; the message below is shown for success and refusal
  // alike.
  if (result == attend::kDepartOk) Query();
  Report(0, result);
}

void CAttendDepartDlg::OnModifyDepart() {
  if (!HandlerRightHeld("attend", "modifydept", "CAttendDepartDlg::OnModifyDepart")) return;
  CString id;
  CString name;
  GetDlgItemText(IDC_EDIT_DEPTID, id);
  GetDlgItemText(IDC_EDIT_DEPTNAME, name);
  const attend::DepartResult result = attend::ModifyDepart(AppServices().Database(), id, name);
  // The reload makes the row show the new name, as the edits are not copied back into the list.
  if (result == attend::kDepartOk) Query();
  Report(1, result);
}

void CAttendDepartDlg::OnDeleteDepart() {
  if (!HandlerRightHeld("attend", "deldept", "CAttendDepartDlg::OnDeleteDepart")) return;
  CString id;
  GetDlgItemText(IDC_EDIT_DEPTID, id);
  // Only the id decides what is deleted; the name field is not read.
  const attend::DepartResult result = attend::DeleteDepart(AppServices().Database(), id);
  if (result == attend::kDepartOk) Query();
  Report(2, result);
}

int CAttendDepartDlg::LoadText() {
  // Texts can be set only once the window exists; before that the call does nothing and returns
  // -1.
  if (!::IsWindow(GetSafeHwnd())) return -1;
  SetListColumns(kColumns);
  SetItemText(IDC_BTNADD, "IDC_BTNADD", L"增加");
  SetItemText(IDC_BTNDEL, "IDC_BTNDEL", L"删除");
  SetItemText(IDC_BTNMODIFY, "IDC_BTNMODIFY", L"修改");
  SetPagingTexts();
  SetItemText(IDC_ATTEND_DEPIDNAME, "IDC_ATTEND_DEPIDNAME", L"部门ID");
  SetItemText(IDC_ATTEND_DEPNAME, "IDC_ATTEND_DEPNAME", L"部门名称");
  return 0;
}
