/*
 * Queries the operation log one page at a time and shows the reply in a list. The query, previous
 * and next buttons only write a page number into the page field; OnGoToPage then checks it,
 * gathers the filters into m_request and starts the job. Thread fetches the reply on the job
 * thread and posts it, and OnJobResult parses it, fills the list and sets the page count that
 * limits the next jump. The handlers start nothing while a job runs, which keeps m_request
 * unchanged under the thread that reads it.
 */
#include "client/admin/UserLogDlg.h"

#include "BaseClass/LangWindowHost.h"
#include "core/TextConvert.h"
#include "core/TextFill.h"
#include "BaseClass/controls/ListColumns.h"
#include "client/DataCache.h"
#include "client/UserLogTypes.h"
#include "resources/resource.h"

namespace {

// One list column: the language key and default text of its title, its width, and the name of the
// member in a reply row that fills it.
struct Column {
  const char* key;
  const wchar_t* text;
  int width;
  const char* member;
};
const Column kColumns[] = {
    {"USERLOG_TIP_INDEX", L"编号", 80, "id"},          {"USERLOG_TIP_TIME", L"时间", 150, "AddTM"},
    {"USERLOG_TIP_USER", L"操作用户", 200, "username"}, {"USERLOG_TIP_IP", L"操作IP", 120, "IP"},
    {"USERLOG_TIP_LOGTYPE", L"日志类型", 130, "typename"}, {"USERLOG_TIP_INFO", L"描述信息", 140, "Info"},
};

// Accepts a number sent either as a JSON number or as text: 12 and "12" both give 12. Null, a
// missing member, a fraction such as 2.5 or text without leading digits gives 0.
long long ReplyInt(const Json::Value& value) {
  if (value.isIntegral() || value.isBool()) return value.asInt64();
  if (value.isString()) return std::atoll(value.asCString());
  return 0;
}

// Integers are tested before doubles because JsonCpp's isDouble accepts integers too. Null,
// booleans, arrays and objects give an empty cell.
CString Cell(const Json::Value& value) {
  if (value.isString()) return CString(Utf8ToWstring(value.asString()).c_str());
  if (value.isIntegral()) return CString(std::to_wstring(value.asInt64()).c_str());
  if (value.isDouble()) return CString(Utf8ToWstring(value.asString()).c_str());
  return CString();
}

}  // namespace

IMPLEMENT_DYNAMIC(CUserLogDlg, CHttpRecordTBaseDialog)

BEGIN_MESSAGE_MAP(CUserLogDlg, CHttpRecordTBaseDialog)
ON_BN_CLICKED(IDC_BNT_PREPAGE, OnPrevPage)
ON_BN_CLICKED(IDC_BNT_NEXTPAGE, OnNextPage)
ON_BN_CLICKED(IDC_BNT_GOTO, OnGoToPage)
ON_BN_CLICKED(IDC_BNT_FINDLOG, OnQuery)
END_MESSAGE_MAP()

CUserLogDlg::CUserLogDlg(CWnd* parent, const wchar_t* lang)
    : CHttpRecordTBaseDialog(IDD_USERLOG_DLG, parent, L"", (InstallLangWindowHost(), lang)) {}

// The job must end while this class's members still exist, since Thread reads m_request. By the
// time a base destructor runs, that member is gone and the override no longer applies.
CUserLogDlg::~CUserLogDlg() { Kill(-1); }

void CUserLogDlg::DoDataExchange(CDataExchange* dx) {
  CHttpRecordTBaseDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_LIST_RECORD, m_list);
  DDX_Control(dx, IDC_COMBO_LOGTYPE, m_typeBox);
}

BOOL CUserLogDlg::OnInitDialog() {
  CHttpRecordTBaseDialog::OnInitDialog();
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  m_list.SetRowHeight();
  // A plain light header, as the other lists of the program: its dark titles stay readable.
  m_list.m_Header.m_R = m_list.m_Header.m_G = m_list.m_Header.m_B = 230;
  m_list.m_Header.m_Gradient = 0;
  LoadText();
  CRect client;
  GetClientRect(&client);
  // Lays the page out once by hand, because a size message that came before the list had its
  // window was ignored by OnSize.
  OnSize(0, client.Width(), client.Height());
  return TRUE;
}

int CUserLogDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  SetItemText(IDC_BNT_NEXTPAGE, "IDC_BNT_NEXTPAGE", L"下一页");
  SetItemText(IDC_BNT_GOTO, "IDC_BNT_GOTO", L"跳转");
  SetItemText(IDC_BNT_PREPAGE, "IDC_BNT_PREPAGE", L"上一页");
  SetItemText(IDC_BNT_FINDLOG, "IDC_BNT_FINDLOG", L"查询");
  SetItemText(IDC_PAGE_ALLCOUNT, "IDC_PAGE_ALLCOUNT", L"共0页，当前第0页");
  SetItemText(IDC_USERLOGTYPE, "IDC_USERLOGTYPE", L"日志类型");
  SetItemText(IDC_USERLOGNAME, "IDC_USERLOGNAME", L"用户名");
  SetItemText(IDC_IPADDR, "IDC_IPADDR", L"IP地址");
  SetItemText(IDC_SKIPTOTIP, "IDC_SKIPTOTIP", L"跳转至");

  SetColumnTitles(m_list, *this, ListColumnsOf(kColumns));
  // The box is emptied and refilled in the current language, so the choice is kept by position; on
  // the first fill the second entry is chosen.
  const int selected = m_typeBox.GetCurSel();
  m_typeBox.ResetContent();
  for (const UserLogType& type : UserLogTypeTable()) {
    const CString text = UserLogTypeText(*this, type.code);
    m_typeBox.AddString(text);
    // OnGoToPage gets the type code back from the visible caption through this map, so each
    // caption added to the box needs its entry here.
    m_typeMap[text] = type.code;
  }
  m_typeBox.SetCurSel(selected >= 0 ? selected : 1);
  return 0;
}

int CUserLogDlg::ListHeight() {
  if (m_list.GetSafeHwnd() == nullptr) return 0;
  CRect client;
  m_list.GetClientRect(&client);
  return client.Height();
}

void CUserLogDlg::OnQuery() {
  if (IsRunning() == 0) AddUserLog(USERLOG_QUERYLOG, "USERLOG_INFO_QUERY", L"查询操作日志", {});
  // Page 0 passes the upper limit in OnGoToPage, which applies to positive pages only, and then
  // becomes page 1. A query can thus start while m_nPageCount is still 0.
  SetDlgItemText(IDC_EDIT_PAGE, L"0");
  OnGoToPage();
}

void CUserLogDlg::OnPrevPage() {
  if (IsRunning() != 0) return;
  const int page = static_cast<int>(GetDlgItemInt(IDC_EDIT_PAGE, nullptr, TRUE));
  if (page < 2) return;
  SetDlgItemInt(IDC_EDIT_PAGE, page - 1, TRUE);
  OnGoToPage();
}

void CUserLogDlg::OnNextPage() {
  if (IsRunning() != 0) return;
  const int page = static_cast<int>(GetDlgItemInt(IDC_EDIT_PAGE, nullptr, TRUE));
  // An empty list has no next page. The upper end is left to OnGoToPage: on page 5 of 5 this
  // writes 6, which is put back to 5 with a message and no query.
  if (page < 0 || m_list.GetItemCount() == 0) return;
  SetDlgItemInt(IDC_EDIT_PAGE, page + 1, TRUE);
  OnGoToPage();
}

void CUserLogDlg::OnGoToPage() {
  if (IsRunning() != 0) return;
  int page = static_cast<int>(GetDlgItemInt(IDC_EDIT_PAGE, nullptr, TRUE));
  if (page > 0 && page > m_nPageCount) {
    SetDlgItemInt(IDC_EDIT_PAGE, m_nPageCount, TRUE);
    ShowMessage(GetText("ATTENDBASEDLG_MAX_PAGES", L"输入页数超过最大页数"), L"Telvane");
    return;
  }
  if (page <= 0) page = 1;
  SetDlgItemInt(IDC_EDIT_PAGE, page, TRUE);
  CString user, ip, typeText;
  GetDlgItemText(IDC_EDIT_LOGUSER, user);
  GetDlgItemText(IDC_EDIT_LOGIP, ip);
  user.Trim();
  ip.Trim();
  m_typeBox.GetWindowText(typeText);
  // A caption missing from the map is entered with code 0, so the request always has a type.
  const auto type = m_typeMap.emplace(typeText, 0).first;
  Json::Value request(Json::objectValue);
  request["type"] = type->second;
  request["page"] = page;
  request["cnt"] = UserLogPageSize(ListHeight());
  request["ip"] = WstringToUtf8(std::wstring(ip.View()));
  request["user"] = WstringToUtf8(std::wstring(user.View()));
  // The old paging no longer holds once a new query starts. If the reply cannot be used, the
  // values stay at -1 and 0.
  m_nPageIndex = -1;
  m_nPageCount = 0;
  m_request = request;
  CRect client;
  GetClientRect(&client);
  StartJob(kQueryTimeoutSec, client.Height() / 2, client.Width() / 2);
}

int CUserLogDlg::Thread() {
  std::string reply;
  if (g_pDataCache != nullptr) g_pDataCache->getUserLog("/dc/GetUserLog.php", "", m_request, reply, 30);
  // Without a cache the reply is empty, and it is posted all the same, so OnJobResult still clears
  // the list.
  return PostJobResult(reply, 0);
}

int CUserLogDlg::OnJobResult(const std::string& text, int) {
  m_list.SetRedraw(FALSE);
  m_list.DeleteAllItems();
  Json::Value reply;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // The object test has to precede the lookups by name below, because JsonCpp does not allow them
  // on an array or a plain value. This early return must switch redrawing on again, as the normal
  // end does.
  if (text.empty() || !reader->parse(text.data(), text.data() + text.size(), &reply, &errors) ||
      !reply.isObject() || reply.empty()) {
    m_list.SetRedraw(TRUE);
    return 0;
  }
  // The page size has to match the cnt sent with the request, or the page count would not fit the
  // pages asked for; both come from the list height through UserLogPageSize.
  m_nPageCount = UserLogPageCount(ReplyInt(reply["allcount"]), UserLogPageSize(ListHeight()));
  m_nPageIndex = static_cast<int>(ReplyInt(reply["pageidx"]));
  const Json::Value& rows = reply["ls"];
  if (rows.isArray()) {
    for (const Json::Value& row : rows) {
      const int index = m_list.InsertItem(m_list.GetItemCount(), L"");
      // The 6 is the length of kColumns and column 4 is its typename entry, so a change to that
      // table has to be carried over here.
      for (int column = 0; column < 6; ++column) {
        CString cell = row.isObject() ? Cell(row[kColumns[column].member]) : CString();
        // The type's name in the page's own language when the reply carries the code.
        if (column == 4 && row.isObject() && row["type"].isString() && !row["type"].asString().empty()) {
          cell = UserLogTypeText(*this, std::atoi(row["type"].asCString()));
        }
        m_list.SetItemText(index, column, cell);
      }
    }
  }
  SetDlgItemText(IDC_PAGE_ALLCOUNT, FillText(GetText("PAGE_INFO_DATA", L"共%d页,当前第%d页"),
                                            {NumberText(m_nPageCount), NumberText(m_nPageIndex)}));
  m_list.SetRedraw(TRUE);
  return 0;
}

void CUserLogDlg::OnSize(UINT type, int cx, int cy) {
  CHttpRecordTBaseDialog::OnSize(type, cx, cy);
  if (m_list.GetSafeHwnd() == nullptr) return;
  m_list.MoveWindow(0, 50, cx, cy - 95);
  const int ids[] = {IDC_BNT_PREPAGE, IDC_BNT_NEXTPAGE, IDC_SKIPTOTIP, IDC_EDIT_PAGE, IDC_BNT_GOTO, IDC_PAGE_ALLCOUNT};
  int x = cx - 600;
  int middle = -1;
  for (int id : ids) {
    CWnd* control = GetDlgItem(id);
    if (control == nullptr) continue;
    const CRect box = ChildRectOf(this, id);
    const int top = middle < 0 ? cy - 40 : middle - box.Height() / 2;
    if (middle < 0) middle = top + box.Height() / 2;
    control->MoveWindow(x, top, box.Width(), box.Height());
    x += box.Width() + 5;
  }
}
