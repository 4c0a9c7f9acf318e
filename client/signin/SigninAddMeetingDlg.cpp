/*
 * Edits one meeting in a dialog whose list and save share the page's single job slot. The add and
 * remove handlers change m_vecParticipants only while no job runs and then call Query, which
 * redraws the list from that vector through BuildQuery. Saving gathers the controls into a
 * MeetingInput, checks it on the window thread, parks it in m_saving and starts the job. Thread
 * stores it and posts a JSON code back, and OnJobResult reports that code and closes the dialog on
 * success. m_nJobKind tells the job thread which job it has, and m_bSaving tells the window thread
 * whose result arrived.
 */
#include "client/signin/SigninAddMeetingDlg.h"

#include <algorithm>

#include "BaseClass/EditLimits.h"
#include "core/TextConvert.h"
#include "client/ColumnWidths.h"
#include "client/RecordPageSources.h"
#include "client/SystemSettings.h"
#include "mysql/XMysql.h"
#include "client/signin/SignInModel.h"
#include "resources/resource.h"

namespace {

constexpr int kListLeft = 460;  // the participants list's left edge; the fields keep the room before it

// UserID has to stay the first column, because OnRemoveParticipants reads the text of column 0
// back as the participant's ID.
const RecordColumn kColumns[] = {{L"UserID", "SIGIN_ADDMEETING_PID", L"人员ID", 180},
                                 {L"UserName", "SIGIN_ADDMEETING_UNAME", L"人员姓名", 200},
                                 {L"DeptName", "SIGIN_ADDMEETING_DEPT", L"部门", 200}};

}  // namespace

IMPLEMENT_DYNAMIC(CSigninAddMeetingDlg, CAttendRecordBaseDlg)

BEGIN_MESSAGE_MAP(CSigninAddMeetingDlg, CAttendRecordBaseDlg)
  ON_BN_CLICKED(IDC_BTN_SELECTHOST, OnSelectHost)
  ON_BN_CLICKED(IDC_BTN_ADDPERSON, OnAddParticipants)
  ON_BN_CLICKED(IDC_BTN_DELPERSON, OnRemoveParticipants)
  ON_BN_CLICKED(IDC_BNT_SAVEMEETING, OnSaveMeeting)
END_MESSAGE_MAP()

CSigninAddMeetingDlg::CSigninAddMeetingDlg(CWnd* parent, const wchar_t* lang)
    : CAttendRecordBaseDlg(IDD_SIGNINADDMEETING_DLG, parent, nullptr, lang, ProgramRecordSources()) {}

CSigninAddMeetingDlg::~CSigninAddMeetingDlg() = default;

// One picker is shared by all editors. It is created on the first call and returned by reference,
// so the program can assign it; while nothing is assigned it tests false, which the pick handlers
// check before calling it.
StaffPicker& CSigninAddMeetingDlg::Picker() {
  static StaffPicker picker;
  return picker;
}

void CSigninAddMeetingDlg::DoDataExchange(CDataExchange* dx) {
  CAttendRecordBaseDlg::DoDataExchange(dx);
  // DoDataExchange runs again with each UpdateData. A control that is already attached has a
  // window handle and is skipped, so it is subclassed once.
  if (m_comboRoom.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_COMBO_MEETROOM, m_comboRoom);
  if (m_comboState.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_COMBO_MEETSTATE, m_comboState);
  if (m_pickStart.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_DATETIME_START, m_pickStart);
  if (m_pickEnd.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_DATETIME_END, m_pickEnd);
}

BOOL CSigninAddMeetingDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  LimitEditTexts(*this, {{IDC_EDIT_MEETNAME, column_width::kMeetingName}});
  FillRoomCombo(&m_comboRoom, FALSE);
  // With no rooms loaded there is no selection, and OnSaveMeeting then leaves the input's room ID
  // and name at their defaults for CheckMeeting to judge.
  if (m_comboRoom.GetCount() > 0) m_comboRoom.SetCurSel(0);
  m_pickStart.SetFormat(L"yyyy-MM-dd HH:mm:ss");
  m_pickEnd.SetFormat(L"yyyy-MM-dd HH:mm:ss");
  // A new meeting starts now and lasts an hour until the operator says otherwise: a meeting must end after it
  // starts.
  const COleDateTime now = COleDateTime::GetCurrentTime();
  SYSTEMTIME start{}, end{};
  // Both conversions must succeed before either picker is set, so the two defaults stay an hour
  // apart. The date arithmetic carries over midnight: 23:30 on 31 December gives an end of 00:30
  // on 1 January.
  if (now.GetAsSystemTime(start) && (now + COleDateTimeSpan(0, 1, 0, 0)).GetAsSystemTime(end)) {
    m_pickStart.SetTime(&start);
    m_pickEnd.SetTime(&end);
  }
  SetColumnFields(kColumns);
  LoadText();
  return TRUE;
}

// Doing nothing here keeps the base's common layout out; LayoutPage places the list, and LoadText
// sets the texts and places the fields.
int CSigninAddMeetingDlg::InitLayout() { return 0; }

// The test is on m_bSaving and not on JobBusy, so a running list query does not hold the dialog
// open. A save does, because the job thread reads m_saving out of this object.
void CSigninAddMeetingDlg::OnCancel() {
  if (m_bSaving) {
    ShowMessage(GetText("SIGNIN_MEETNG_SAVING", L"正在保存会议，请稍候"), L"Telvane");
    return;
  }
  CDialogEx::OnCancel();
}
// The page size does not follow the list's height, since BuildQuery ignores the page number and
// builds one query from the whole vector.
int CSigninAddMeetingDlg::CalcPageSize() { return kPageSize; }

// The fields keep the left side; the participants list takes the rest above the paging row.
int CSigninAddMeetingDlg::LayoutPage() {
  if (!::IsWindow(m_list.GetSafeHwnd())) return -1;
  CRect client;
  GetClientRect(&client);
  const int top = m_nTopOffset;
  // With a top offset of 0 and a client area of 1200 x 700, the list starts at (460, 96) and is
  // 738 wide and 559 high. It ends at y = 655, which leaves 45 pixels for the paging row.
  m_list.MoveWindow(kListLeft, top + 96, client.Width() - kListLeft - 2, client.Height() - top - 141);
  return 0;
}

CString CSigninAddMeetingDlg::BuildQuery(int) { return PickedPeopleQuery(m_vecParticipants); }

// True means the command was refused and the operator has been told, so the caller just returns.
bool CSigninAddMeetingDlg::RefuseWhileBusy() {
  if (!JobBusy()) return false;
  ShowMessage(GetText("SIGNIN_JOB_BUSY", L"正在处理，请稍后再试"), L"Telvane");
  return true;
}

void CSigninAddMeetingDlg::OnSelectHost() {
  std::vector<PickedStaff> picked;
  if (!Picker()) {
    ShowMessage(GetText("SIGIN_ADDMEETING_NOPICKER", L"人员选择不可用"), L"Telvane");
    return;
  }
  // Only the first picked person counts as host. A cancelled or empty pick leaves the previous
  // host in place.
  if (Picker()(this, GetLanguage().GetString(), true, picked) != IDOK || picked.empty()) return;
  SetDlgItemText(IDC_EDIT_MEETHOST, CString(Utf8ToWstring(picked.front().userId).c_str()));
  // The edit box holds only the ID, so the name is kept here for OnSaveMeeting.
  m_strHostName = picked.front().userName;
}

void CSigninAddMeetingDlg::OnAddParticipants() {
  if (RefuseWhileBusy()) return;
  if (!Picker()) {
    ShowMessage(GetText("SIGIN_ADDMEETING_NOPICKER", L"人员选择不可用"), L"Telvane");
    return;
  }
  std::vector<PickedStaff> picked;
  if (Picker()(this, GetLanguage().GetString(), false, picked) != IDOK) return;
  if (picked.empty()) {
    ShowMessage(GetText("SIGIN_ADDMEETING_SELECTFIRST", L"请选择需要增加的宾客名单"), L"Telvane");
    return;
  }
  for (const PickedStaff& person : picked) {
    // This search keeps the vector free of repeats and in pick order: picking 7 and 9 when it
    // holds 9 and 3 gives 9, 3, 7.
    if (std::find(m_vecParticipants.begin(), m_vecParticipants.end(), person.userId) == m_vecParticipants.end()) {
      m_vecParticipants.push_back(person.userId);
    }
  }
  Query();
}

void CSigninAddMeetingDlg::OnRemoveParticipants() {
  if (RefuseWhileBusy()) return;
  // The vector is rebuilt from the unticked rows in list order, so a picked ID without a row is
  // dropped together with the ticked ones. The busy check above keeps this from running while a
  // job is under way.
  std::vector<std::string> kept;
  for (int item = 0; item < m_list.GetItemCount(); ++item) {
    if (!m_list.GetCheck(item)) kept.push_back(WstringToUtf8(m_list.GetItemText(item, 0).GetString()));
  }
  m_vecParticipants = std::move(kept);
  Query();
}

void CSigninAddMeetingDlg::OnSaveMeeting() {
  if (RefuseWhileBusy()) return;
  MeetingInput meeting;
  GetDlgItemText(IDC_EDIT_MEETNAME, meeting.name);
  CString host;
  GetDlgItemText(IDC_EDIT_MEETHOST, host);
  // An empty box, or text without leading digits, gives host ID 0, which CheckMeeting receives
  // like any other value.
  meeting.hostId = std::wcstoll(host.GetString(), nullptr, 10);
  meeting.hostName = m_strHostName;
  const int room = m_comboRoom.GetCurSel();
  if (room >= 0) {
    meeting.roomId = static_cast<int64_t>(m_comboRoom.GetItemData(room));
    m_comboRoom.GetLBText(room, meeting.roomName);
  }
  meeting.startTime = GetDateTimeText(&m_pickStart);
  meeting.endTime = GetDateTimeText(&m_pickEnd);
  meeting.participantIds = m_vecParticipants;
  // Checking before the job starts means refused input opens no connection. The code goes through
  // the same message table as the job's own result.
  const int check = CheckMeeting(meeting);
  if (check != SIGNIN_OK) {
    const SignInMessage message = MeetingSaveMessage(check);
    ShowMessage(GetText(message.key, message.defaultText), L"Telvane");
    return;
  }
  // The input and the job kind must be set before StartJob, because the job thread reads both. The
  // thread works on this copy, so later changes to the controls do not reach it.
  m_saving = meeting;
  m_bSaving = true;
  m_nJobKind = kSaveJob;
  StartJob(kSaveTimeoutSec, -1, -1);
}

int CSigninAddMeetingDlg::Thread() {
  if (m_nJobKind != kSaveJob) return CAttendRecordBaseDlg::Thread();
  const DbSettings account = GetSystemSettings().DbCfg;
  XMysql db;
  // The failure code is the starting value, so a connection that does not open is reported without
  // a branch of its own.
  int result = SIGNIN_DB_FAILED;
  if (db.Open(account.DbHost.c_str(), account.DbScheme.c_str(), account.DbUser.c_str(), account.DbPass.c_str(),
              account.DbPort)) {
    result = StoreMeeting(db, m_saving);
  }
  db.Close();
  Json::Value answer;
  answer["code"] = result;
  return PostJobResult(Json::FastWriter().write(answer), 0);
}

int CSigninAddMeetingDlg::OnJobResult(const std::string& text, int flag) {
  if (!m_bSaving) return CAttendRecordBaseDlg::OnJobResult(text, flag);
  // The flags are cleared before the message appears, which frees the editor again. After a
  // failure the dialog stays open with its fields intact, so the operator can save again.
  m_bSaving = false;
  m_nJobKind = 0;
  Json::Value answer;
  Json::Reader().parse(text, answer);
  // A time-out (which the save never reaches before the connection gives up) counts as a refusal.
  const int result = answer.isObject() && answer["code"].isInt() && text != kJobTimeoutResult
                         ? answer["code"].asInt()
                         : SIGNIN_DB_FAILED;
  const SignInMessage message = MeetingSaveMessage(result);
  ShowMessage(GetText(message.key, message.defaultText), L"Telvane");
  if (result == SIGNIN_OK) EndDialog(IDOK);
  return 0;
}

int CSigninAddMeetingDlg::OnText(int, const wchar_t* text) {
  if (text != nullptr) SetDlgItemText(IDC_PAGE_ALLCOUNT, text);
  return 0;
}

int CSigninAddMeetingDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return -1;
  SetWindowText(GetText("TITLE_SIGNIN_ADDMEETDLG", L"增加会议"));
  SetListColumns(kColumns, LVCFMT_LEFT);
  if (::IsWindow(m_comboState.GetSafeHwnd())) {
    // The selection is carried over the refill, so loading the texts again keeps the operator's
    // choice. On the first load GetCurSel returns -1 and entry 0 is selected.
    const int selected = m_comboState.GetCurSel();
    m_comboState.ResetContent();
    struct State {
      const char* key;
      const wchar_t* text;
    };
    static const State kStates[] = {{"SIGIN_MEETUSERSTATE_0", L"--所有--"},
                                    {"SIGIN_MEETUSERSTATE_1", L"未签到"},
                                    {"SIGIN_MEETUSERSTATE_2", L"正常签到"},
                                    {"SIGIN_MEETUSERSTATE_3", L"迟到"}};
    // InsertString keeps the position equal to the array index even in a sorted combo box, where
    // AddString would reorder the translated texts.
    for (int i = 0; i < 4; ++i) m_comboState.InsertString(i, GetText(kStates[i].key, kStates[i].text));
    m_comboState.SetCurSel(selected >= 0 ? selected : 0);
  }
  SetItemText(IDC_SIGIN_MEETNAME, "IDC_SIGIN_MEETNAME", L"会议名称");
  SetItemText(IDC_SIGIN_MEETHOST, "IDC_SIGIN_MEETHOST", L"会议主持人ID");
  SetItemText(IDC_BTN_SELECTHOST, "IDC_BTN_SELECTHOST", L"选择");
  SetItemText(IDC_SIGIN_MEETROOM, "IDC_SIGIN_MEETROOM", L"开会会议室");
  SetItemText(IDC_SIGIN_STARTTM, "IDC_SIGIN_MEETSTART", L"会议开始时间");
  SetItemText(IDC_SIGIN_ENDTM, "IDC_SIGIN_MEETEND", L"会议结束时间");
  SetItemText(IDC_BNT_SAVEMEETING, "IDC_BNT_SAVEMEETING", L"保存");
  SetItemText(IDC_SIGIN_MEETSTATE, "IDC_SIGIN_MEETSTATE", L"签到状态");
  SetItemText(IDC_BTN_DELPERSON, "IDC_BTN_DELPERSON", L"删除人员");
  SetItemText(IDC_BTN_ADDPERSON, "IDC_BTN_ADDPERSON", L"增加人员");
  // The paging row's texts, its counter included (the base's common layout, which would set them, does not run
  // here).
  SetPagingTexts();
  // Placement comes after all texts are set, because the widths are taken from them.
  PlaceFields();
  return 0;
}

// The fields after the widest label of the language, short of the participants list; the sign-in state row and
// its buttons as wide as their texts.
void CSigninAddMeetingDlg::PlaceFields() {
  static const LabelRow kRows[] = {{IDC_SIGIN_MEETNAME, IDC_EDIT_MEETNAME, 0},
                                   {IDC_SIGIN_MEETHOST, IDC_EDIT_MEETHOST, IDC_BTN_SELECTHOST},
                                   {IDC_SIGIN_MEETROOM, IDC_COMBO_MEETROOM, 0},
                                   {IDC_SIGIN_STARTTM, IDC_DATETIME_START, 0},
                                   {IDC_SIGIN_ENDTM, IDC_DATETIME_END, 0},
                                   {0, 0, 0}};
  static const int kStateRow[] = {IDC_SIGIN_MEETSTATE, IDC_COMBO_MEETSTATE, IDC_BTN_DELPERSON, IDC_BTN_ADDPERSON, 0};
  static const int kButtons[] = {IDC_BTN_SELECTHOST, IDC_BNT_SAVEMEETING, 0};
  constexpr int kGap = 8;
  WidenToText(this, kButtons);
  // The fields may reach as far as x = 460 - 2 * 8 = 444, two gaps short of the list. The buttons
  // were widened first because the select button shares the host's row.
  const int fieldX = AlignFieldsAfterLabels(this, kRows, kGap, kListLeft - 2 * kGap);
  if (CWnd* save = GetDlgItem(IDC_BNT_SAVEMEETING)) {
    save->SetWindowPos(nullptr, fieldX, ChildRectOf(this, IDC_BNT_SAVEMEETING).top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  WidenToText(this, kStateRow);
  if (GetDlgItem(IDC_SIGIN_MEETSTATE) == nullptr || GetDlgItem(IDC_COMBO_MEETSTATE) == nullptr) return;
  // The label's height sets the row's top: a combo box from y = 50 to 74 has its middle at 62, so
  // a label 16 high starts at 54.
  const CRect stateRect = ChildRectOf(this, IDC_SIGIN_MEETSTATE);
  const CRect comboRect = ChildRectOf(this, IDC_COMBO_MEETSTATE);
  // Centred on the combo box's line, from the list's left edge.
  PlaceRowListAt(this, kStateRow, kListLeft, comboRect.CenterPoint().y - stateRect.Height() / 2, kGap, 0, 0);
}
