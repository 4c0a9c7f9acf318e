/*
 * Shows the unhandled alarms in pages and carries out what the operator does with them.
 * RefreshList is the centre: it takes the messages from ListedAlarms, which reads the database
 * through m_pWindows or falls back to the pending store, and rebuilds the control and m_rows
 * together before ShowPageInfo updates the page text and buttons. Paging, handling and clearing
 * change their state first and then call RefreshList, while newly saved alarms reach it through
 * the timer of RefreshSoon. With a null m_pWindows the list stays empty.
 */
#include "client/capture/AlarmRecordListDlg.h"

#include <algorithm>
#include <climits>

#include "BaseClass/controls/ListColumns.h"
#include "client/capture/AlarmListRows.h"
#include "client/capture/AlarmRecodeDlg.h"
#include "client/capture/AlarmVideoDlg.h"
#include "client/capture/AlarmWindows.h"
#include "client/capture/CaptureQueries.h"
#include "client/PendingAlarms.h"
#include "platform/ui/msgbox.h"
#include "resources/resource.h"

namespace {

constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshDelayMs = 300;

// The order must match the column numbers that InsertAlarmRow fills: id, device, type, time.
const ListColumn kColumns[] = {{"ALARMVIDEODLG_ID", L"报警编号", 100},
                               {"ALARMVIDEODLG_DEV", L"报警源设备", 240},
                               {"ALARMVIDEODLG_TYPE", L"报警类型", 180},
                               {"ALARMVIDEODLG_TIME", L"报警时间", 160}};

}  // namespace

IMPLEMENT_DYNAMIC(CAlarmRecordListDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CAlarmRecordListDlg, TBaseDialog)
ON_BN_CLICKED(IDC_BNT_ALARMHANDLE, OnHandleAlarm)
ON_BN_CLICKED(IDC_BNT_CLEARALARM, OnClearAlarms)
ON_BN_CLICKED(IDC_BNT_ALARMHISTORY, OnAlarmHistory)
ON_BN_CLICKED(IDC_ALARMLIST_PREV, OnPrevPage)
ON_BN_CLICKED(IDC_ALARMLIST_NEXT, OnNextPage)
ON_NOTIFY(NM_DBLCLK, IDC_LIST_ALARM, OnListDblClick)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_LIST_ALARM, OnListItemChanged)
ON_WM_TIMER()
END_MESSAGE_MAP()

CAlarmRecordListDlg::CAlarmRecordListDlg(CWnd* parent, const wchar_t* lang, CAlarmWindows* windows)
    : TBaseDialog(kTemplateId, parent, nullptr, lang), m_pWindows(windows) {
  m_nCloseButton = 1;
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
}

CAlarmRecordListDlg::~CAlarmRecordListDlg() = default;

void CAlarmRecordListDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  if (m_list.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_LIST_ALARM, m_list);
}

BOOL CAlarmRecordListDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  StyleAlarmList(m_list);
  // 15132390 is 0xE6E6E6, the same grey as RGB(230, 230, 230).
  SetTitle(GetText("ALARMRECLIST_TITLE", L"未处理告警列表"), 15132390);
  LoadText();
  RefreshList();
  SetCloseButton();
  return TRUE;
}

int CAlarmRecordListDlg::LoadText() {
  // The texts can only be set while the dialog and its list exist; a call at another time changes
  // nothing, and OnInitDialog loads them when the window opens.
  if (GetSafeHwnd() == nullptr || m_list.GetSafeHwnd() == nullptr) return 0;
  SetColumnTitles(m_list, *this, ListColumnsOf(kColumns));
  SetItemText(IDC_BNT_CLEARALARM, "IDC_BNT_CLEARALARM", L"清空报警");
  SetItemText(IDC_BNT_ALARMHANDLE, "IDC_BNT_HANDLEALARM", L"处理报警");
  SetItemText(IDC_BNT_ALARMHISTORY, "IDC_BNT_ALARMHISTORY", L"历史记录");
  SetItemText(IDC_ALARM_DBLCLICKTIP, "IDC_ALARM_DBLCLICKTIP", L"双击打开播放视频");
  SetItemText(IDC_ALARMLIST_PREV, "IDC_BNT_PREPAGE", L"上一页");
  SetItemText(IDC_ALARMLIST_NEXT, "IDC_BNT_NEXTPAGE", L"下一页");
  ShowPageInfo();
  return 0;
}

// The bottom row in the current language: the paging buttons and the page text from the left, the actions as wide
// as their texts ending under the list's right edge, and the double-click tip between them, left out when the
// language leaves it no room.
void CAlarmRecordListDlg::LayoutBottomRow() {
  static const int kPaging[] = {IDC_ALARMLIST_PREV, IDC_ALARMLIST_NEXT, IDC_ALARMLIST_PAGE, 0};
  static const int kActions[] = {IDC_BNT_CLEARALARM, IDC_BNT_ALARMHANDLE, IDC_BNT_ALARMHISTORY, 0};
  static const int kTip[] = {IDC_ALARM_DBLCLICKTIP, 0};
  constexpr int kGap = 10;
  if (m_list.GetSafeHwnd() == nullptr) return;
  // All three groups get their final widths before anything is placed, because the positions below
  // are computed from those widths.
  WidenToText(this, kPaging);
  WidenToText(this, kActions);
  WidenToText(this, kTip);
  const int actions = PlaceRowListRightTo(this, kActions, ChildRectOf(this, IDC_LIST_ALARM).right, kGap);
  CWnd* tip = GetDlgItem(IDC_ALARM_DBLCLICKTIP);
  if (GetDlgItem(IDC_ALARMLIST_PAGE) == nullptr || tip == nullptr) return;
  const CRect pageRect = ChildRectOf(this, IDC_ALARMLIST_PAGE);
  const CRect tipRect = ChildRectOf(this, IDC_ALARM_DBLCLICKTIP);
  const int x = pageRect.right + kGap;
  tip->SetWindowPos(nullptr, x, tipRect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The tip needs its own width plus a gap on both sides. With the page text ending at 400, x is
  // 410; a tip 150 wide then needs the actions to start at 570 or further right.
  tip->ShowWindow(x + tipRect.Width() + kGap <= actions ? SW_SHOW : SW_HIDE);
}

std::vector<Json::Value> CAlarmRecordListDlg::ListedAlarms() {
  std::vector<Json::Value> listed;
  UnhandledAlarmPage page;
  if (m_pWindows != nullptr && m_pWindows->ReadUnhandledAlarms(m_pWindows->ClearedAlarms(), m_nPage, kPageSize, page)) {
    m_nTotal = page.total;
    // Rounds up, so a partly filled last page counts: 250 alarms at 100 a page give (250 + 99) /
    // 100 = 3 pages, and none give 0.
    m_nPageCount = static_cast<int>((page.total + kPageSize - 1) / kPageSize);
    // A page that emptied (its alarms handled meanwhile) gives way to the last one that has rows.
    if (page.messages.empty() && m_nPage > 0 && m_nPageCount > 0) {
      // Example: the third page (index 2) is open and only 200 alarms remain, so there are 2 pages
      // and the index becomes 1. The second read is needed because the first one returned no rows
      // for the old index.
      m_nPage = m_nPageCount - 1;
      if (m_pWindows->ReadUnhandledAlarms(m_pWindows->ClearedAlarms(), m_nPage, kPageSize, page)) m_nTotal = page.total;
    }
    // The messages are a member of the local page, which a plain return would copy; the move
    // avoids that.
    return std::move(page.messages);
  }
  // Without the database the list shows what arrived in this run.
  if (m_pWindows != nullptr) {
    if (CPendingAlarmStore* store = m_pWindows->PendingAlarms()) store->Copy(m_pending);
  }
  // The map is ordered by alarm id, so walking it backwards puts the highest id first.
  for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) listed.push_back(it->second);
  // The fallback puts all the pending alarms on a single page, whatever their number, so kPageSize
  // does not apply and both paging buttons end up disabled.
  m_nPage = 0;
  m_nPageCount = listed.empty() ? 0 : 1;
  m_nTotal = static_cast<int64_t>(listed.size());
  return listed;
}

void CAlarmRecordListDlg::ShowPageInfo() {
  if (GetSafeHwnd() == nullptr) return;
  CString text = GetText("ALARMRECLIST_PAGEINFO", L"第{page}/{pages}页，共{count}条");
  CString number;
  // The index counts from 0 but is shown from 1; an empty list shows page 0 of 0.
  number.Format(L"%d", m_nPageCount > 0 ? m_nPage + 1 : 0);
  text.Replace(L"{page}", number);
  number.Format(L"%d", m_nPageCount);
  text.Replace(L"{pages}", number);
  number.Format(L"%lld", static_cast<long long>(m_nTotal));
  text.Replace(L"{count}", number);
  SetDlgItemText(IDC_ALARMLIST_PAGE, text);
  if (CWnd* prev = GetDlgItem(IDC_ALARMLIST_PREV)) prev->EnableWindow(m_nPage > 0);
  if (CWnd* next = GetDlgItem(IDC_ALARMLIST_NEXT)) next->EnableWindow(m_nPage + 1 < m_nPageCount);
  LayoutBottomRow();  // the page text's width follows its numbers
}

int CAlarmRecordListDlg::RefreshList() {
  if (m_list.GetSafeHwnd() == nullptr) return 0;
  // This rebuild does the work of a refresh still waiting on the timer, so that one is cancelled.
  if (GetSafeHwnd() != nullptr) KillTimer(kRefreshTimer);
  // The selection is remembered by alarm id before the rows are deleted, because new alarms can
  // move the same alarm to another row.
  const ChosenAlarmRow selected = ChosenAlarm(m_list);
  m_list.SetRedraw(FALSE);
  m_list.ClearColors();
  m_list.DeleteAllItems();
  m_pending.clear();
  m_rows.clear();
  const std::vector<Json::Value> listed = ListedAlarms();
  for (const Json::Value& message : listed) {
    Json::Value copy = message;
    CString name;
    int type = 0;
    const bool known = m_pWindows != nullptr && m_pWindows->FindDevice(AlarmText(copy, "from"), name, type);
    // Stored only in this copy of the message, for OpenRow, which opens the video window for "yes"
    // alone. A device that is not found counts as no camera.
    copy["iscamera"] = known && type == 1 ? "yes" : "no";
    const AlarmRowTexts texts = m_pWindows != nullptr ? m_pWindows->RowTexts(copy) : AlarmRowTexts{};
    const int row = InsertAlarmRow(m_list, m_list.GetItemCount(), texts);
    // The key is the row's index in the control. Anything that reorders or removes rows without
    // rebuilding this map would make OpenRow open the wrong alarm.
    m_rows[row] = copy;
    // The row test is needed because an empty selection leaves id at 0, which must not be taken
    // for a chosen alarm.
    if (selected.row >= 0 && AlarmNumber(copy, "id") == selected.id)
      m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  m_list.SetRedraw(TRUE);
  ShowPageInfo();
  return m_list.GetItemCount();
}

void CAlarmRecordListDlg::RefreshSoon() {
  // Setting a timer that already runs restarts it, so the refresh comes 300 ms after the last
  // call: calls at 0, 100 and 200 ms give one refresh at about 500 ms.
  if (GetSafeHwnd() != nullptr) SetTimer(kRefreshTimer, kRefreshDelayMs, nullptr);
}

void CAlarmRecordListDlg::OnTimer(UINT_PTR id) {
  if (id != kRefreshTimer) return;
  // A window timer repeats until it is killed, and one refresh is wanted.
  KillTimer(kRefreshTimer);
  RefreshList();
}

void CAlarmRecordListDlg::OnListDblClick(NMHDR* header, LRESULT* result) {
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(header);
  OpenRow(activate != nullptr ? activate->iItem : -1);
  *result = 0;
}

void CAlarmRecordListDlg::OpenRow(int row) {
  if (row < 0 || m_pWindows == nullptr) return;
  auto it = m_rows.find(row);
  if (it == m_rows.end()) return;
  // A copy, so the message stays valid even if m_rows is rebuilt while the video window is being
  // opened.
  const Json::Value message = it->second;
  const int64_t device = AlarmNumber(message, "from");
  if (device <= 0 || AlarmText(message, "iscamera") != L"yes") return;
  const CString picture = AlarmText(message, "imgfile");
  if (CAlarmVideoDlg* window = m_pWindows->ShowAlarmVideo(device, picture)) {
    window->ShowWindow(SW_SHOW);
    window->BringWindowToTop();
    window->AddAlarmMessage(message, picture);
  }
}

void CAlarmRecordListDlg::OnHandleAlarm() {
  const ChosenAlarmRow chosen = ChosenAlarm(m_list);
  if (chosen.row < 0) {
    Tell(GetText("ALARMVIDEODLG_SELECTREC", L"请先在列表中选择需要处理的报警"),
         GetText("ALARMRECLIST_OPERROR", L"操作错误"));
    return;
  }
  if (chosen.idText.IsEmpty()) return;
  // IDOK also comes back when another user had already handled the alarm, so that row leaves the
  // list as well. After any other result the list stays as it is.
  if (RunFeedback(chosen.id, chosen.description, kHandleKind) != IDOK) return;
  // Handled in the database: it leaves the list whether or not it arrived in this run.
  if (m_pWindows != nullptr) m_pWindows->RemovePendingAlarm(chosen.id);
  RefreshList();
}

// Clears from three sources in turn: the rows on screen, which works even when the database cannot
// be read, then the database's remaining alarms, then the pending store.
void CAlarmRecordListDlg::OnClearAlarms() {
  if (m_pWindows == nullptr) return;
  // Every alarm unhandled at this moment (on whichever page the list stands) is cleared by its id; it stays
  // unhandled in the database. One committed later shows, whatever its id.
  for (const auto& [row, message] : m_rows) m_pWindows->ClearAlarm(AlarmNumber(message, "id"));
  UnhandledAlarmPage all;
  // The first read asks for a page of one row just to learn the total; the second uses that total
  // as its page size and so gets them all at once. With 250 left it reads one page of 250. The cap
  // is there because the page size is an int.
  if (m_pWindows->ReadUnhandledAlarms(m_pWindows->ClearedAlarms(), 0, 1, all) && all.total > 0 &&
      m_pWindows->ReadUnhandledAlarms(m_pWindows->ClearedAlarms(), 0,
                                      static_cast<int>(std::min<int64_t>(all.total, INT_MAX)), all)) {
    for (const Json::Value& message : all.messages) m_pWindows->ClearAlarm(AlarmNumber(message, "id"));
  }
  if (CPendingAlarmStore* store = m_pWindows->PendingAlarms()) {
    store->Copy(m_pending);
    // Walks the copy and not the store, so the store's lock is not needed while ClearAlarm runs.
    for (const auto& [id, message] : m_pending) m_pWindows->ClearAlarm(id);
    store->Clear();
  }
  // Comes after the ids are cleared and the store is emptied, so the badge is updated from the new
  // state.
  m_pWindows->UpdateAlarmBadge();
  m_nPage = 0;
  RefreshList();
}

void CAlarmRecordListDlg::OnPrevPage() {
  if (m_nPage <= 0) return;
  --m_nPage;
  RefreshList();
}

void CAlarmRecordListDlg::OnNextPage() {
  // The page count dates from the last refresh; if alarms were handled since, ListedAlarms moves
  // back to the last page that has rows.
  if (m_nPage + 1 >= m_nPageCount) return;
  ++m_nPage;
  RefreshList();
}

void CAlarmRecordListDlg::OnAlarmHistory() { RunHistory(); }

// Closing only hides the list; the alarms on it stay unhandled, so there is nothing to confirm.
void CAlarmRecordListDlg::OnCancel() {
  // Stops a waiting refresh, so it does not fire for a list that has been closed.
  if (GetSafeHwnd() != nullptr) KillTimer(kRefreshTimer);
  EndDialog(0);
}

INT_PTR CAlarmRecordListDlg::RunFeedback(int64_t alarmId, const CString& description, int) {
  return RunAlarmFeedback(this, GetLanguage(), alarmId, description);
}

void CAlarmRecordListDlg::Tell(const CString& text, const CString& caption) { MessageBox(text, caption, MB_OK); }

void CAlarmRecordListDlg::RunHistory() {
  auto* history = new CAlarmRecodeDlg(this, GetLanguage().GetString());
  // DoModal returns only once the history is closed, so the object can be deleted right after it.
  history->DoModal();
  delete history;
}
