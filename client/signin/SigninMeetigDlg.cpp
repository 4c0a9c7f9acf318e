/*
 * Lists meetings page by page and lets the operator add or delete them. BuildQuery turns the
 * filter controls into the query each time, so a changed filter takes effect with the next Query.
 * A double click goes through SelectRow, which remembers the meeting's ID in m_strSelectedMeeting;
 * deleting works from that ID and not from the highlighted row. Both adding and deleting query the
 * list again after success.
 */
#include "client/signin/SigninMeetigDlg.h"

#include "client/AppServices.h"
#include "client/RecordPageSources.h"
#include "client/signin/SigninAddMeetingDlg.h"
#include "platform/ui/dc.h"
#include "resources/resource.h"

namespace {

// SelectRow depends on the order of the first two columns: it takes column 0 as the meeting's ID
// and column 1 as the room name for the filter box.
const RecordColumn kColumns[] = {{L"MeetID", "SIGNIN_MEETNG_ID", L"会议ID", 120},
                                 {L"RoomName", "SIGNIN_MEETNG_NAME", L"会议名称", 160},
                                 {L"StartTM", "SIGNIN_MEETNG_START", L"会议开始", 160},
                                 {L"EndTM", "SIGNIN_MEETNG_END", L"会议结束", 160},
                                 {L"MeetUserName", "SIGNIN_MEETNG_MAINPER", L"主持人", 160},
                                 {L"AddTM", "SIGNIN_MEETNG_CREATETIME", L"创建时间", 160},
                                 {L"MeetInfo", "SIGNIN_MEETNG_INFO", L"描述信息", 160}};

// A date picker's check box, drop button and margins beside its text.
constexpr int kPickerFrame = 60;

}  // namespace

IMPLEMENT_DYNAMIC(CSigninMeetigDlg, CAttendRecordBaseDlg)

BEGIN_MESSAGE_MAP(CSigninMeetigDlg, CAttendRecordBaseDlg)
  ON_BN_CLICKED(IDC_BTNADD, OnAddMeeting)
  ON_BN_CLICKED(IDC_BTNDEL, OnDeleteMeeting)
END_MESSAGE_MAP()

CSigninMeetigDlg::CSigninMeetigDlg(CWnd* parent, const wchar_t* lang)
    : CAttendRecordBaseDlg(IDD_SIGNINMEETING_DLG, parent, nullptr, lang, ProgramRecordSources()) {}

CSigninMeetigDlg::~CSigninMeetigDlg() = default;

void CSigninMeetigDlg::DoDataExchange(CDataExchange* dx) {
  CAttendRecordBaseDlg::DoDataExchange(dx);
  if (m_pickStart.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_DATETIME_START, m_pickStart);
  if (m_pickEnd.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_DATETIME_END, m_pickEnd);
}

BOOL CSigninMeetigDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  SetColumnFields(kColumns);
  static const int kFilterRow[] = {IDC_SIGIN_ROOMNAME, IDC_EDIT_ROOMNAME, IDC_SIGIN_STARTTM, IDC_DATETIME_START,
                                   IDC_SIGIN_ENDTM, IDC_DATETIME_END, IDC_BNT_FINDLOG, IDC_BTNADD, IDC_BTNDEL, 0};
  for (CDateTimeCtrl* picker : {&m_pickStart, &m_pickEnd}) {
    picker->SetFormat(L"yyyy-MM-dd HH:mm:ss");
    picker->SetTime(static_cast<SYSTEMTIME*>(nullptr));  // cleared: no filter until the operator ticks it
    // Wide enough for a whole date and time beside its check box and drop button.
    CClientDC dc(picker);
    // The text must be measured in the picker's own font, as a new device context starts with the
    // system font. The old font is put back before the context is released.
    CFont* old = dc.SelectObject(picker->GetFont());
    const int need = dc.GetTextExtent(L"0000-00-00 00:00:00").cx + kPickerFrame;
    dc.SelectObject(old);
    CRect rect;
    picker->GetWindowRect(&rect);
    if (rect.Width() < need) picker->SetWindowPos(nullptr, 0, 0, need, rect.Height(), SWP_NOMOVE | SWP_NOZORDER);
  }
  // The row is placed after the pickers were widened, since their new widths decide where the
  // following controls go.
  PlaceFilterRow(kFilterRow);
  if (CWnd* monitor = GetDlgItem(IDC_BTN_SIGNMONITOR)) monitor->ShowWindow(SW_HIDE);
  LoadText();
  return TRUE;
}

// The page's texts are its own loader's; the base's common layout texts would overwrite them.
int CSigninMeetigDlg::InitLayout() { return 0; }

MeetingFilter CSigninMeetigDlg::CurrentFilter() {
  MeetingFilter filter;
  GetDlgItemText(IDC_EDIT_ROOMNAME, filter.roomName);
  SYSTEMTIME time{};
  // Only the return value matters here: an unticked picker does not return GDT_VALID, so its
  // filter text stays empty. The time itself is read again as text by GetDateTimeText.
  if (m_pickStart.GetTime(&time) == GDT_VALID) filter.startFrom = GetDateTimeText(&m_pickStart);
  if (m_pickEnd.GetTime(&time) == GDT_VALID) filter.endUntil = GetDateTimeText(&m_pickEnd);
  return filter;
}

CString CSigninMeetigDlg::BuildQuery(int page) {
  const int size = m_nPageSize > 0 ? m_nPageSize : kDefaultPageSize;
  // Pages count from 1 here and from 0 in MeetingPageQuery: page 3 is passed as 2, and 0 or a
  // negative page becomes the first one.
  return MeetingPageQuery(CurrentFilter(), page > 0 ? page - 1 : 0, size);
}

bool CSigninMeetigDlg::SelectRow(int item) {
  // A running job may be replacing the rows, so nothing is selected until it has finished.
  if (JobBusy() || item < 0 || item >= m_list.GetItemCount()) return false;
  m_strSelectedMeeting = m_list.GetItemText(item, 0);
  // The room name lands in the filter box that CurrentFilter reads, so the next query is narrowed
  // to that room.
  SetDlgItemText(IDC_EDIT_ROOMNAME, m_list.GetItemText(item, 1));
  return true;
}

void CSigninMeetigDlg::OnListDblClick(NMHDR* notify, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(notify);
  // A double click beside the rows carries the item -1, which SelectRow rejects, so the earlier
  // selection stays.
  if (activate != nullptr) SelectRow(activate->iItem);
}

INT_PTR CSigninMeetigDlg::RunEditor(CSigninAddMeetingDlg& editor) { return editor.DoModal(); }

void CSigninMeetigDlg::OnAddMeeting() {
  // The right is checked before the editor is constructed, so a refused operator sees just the
  // message.
  if (!AppServices().HasRight("signin")) {
    ShowMessage(GetText("SIGNIN_NO_RIGHT", L"没有会议签到的权限"), L"Telvane");
    return;
  }
  CSigninAddMeetingDlg editor(this, GetLanguage().GetString());
  if (RunEditor(editor) == IDOK) Query();
}

void CSigninMeetigDlg::OnDeleteMeeting() {
  const int result = DeleteMeeting(m_strSelectedMeeting);
  // The new query is started before the message is shown, so the list need not wait for the
  // operator to dismiss it.
  if (result == SIGNIN_OK) Query();
  const SignInMessage message = MeetingDeleteMessage(result);
  ShowMessage(GetText(message.key, message.defaultText), L"Telvane");
}

int CSigninMeetigDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return -1;
  SetListColumns(kColumns);
  SetItemText(IDC_BTNADD, "IDC_BTNADD", L"增加");
  SetItemText(IDC_BTNDEL, "IDC_BTNDEL", L"删除");
  SetPagingTexts();
  SetItemText(IDC_SIGIN_ROOMNAME, "IDC_SIGIN_ROOMNAME", L"会议室名称");
  SetItemText(IDC_SIGIN_STARTTM, "IDC_SIGIN_STARTTM", L"开始时间");
  SetItemText(IDC_SIGIN_ENDTM, "IDC_SIGIN_ENDTM", L"结束时间");
  return 0;
}
