/*
 * Runs a page's query on the job thread and draws its rows into a list on the window thread while
 * the result is still being read. GoToPage builds the query, StartQuery copies what the job needs
 * into m_job, and RunPageJob announces rows through m_stream under m_pRowsLock. OnPageRows takes
 * them and DrawTakenRows inserts them in short slices; once the result message has come and the
 * last row is drawn, FinishShowing moves the row set into m_mapRows. Job numbers tie both threads
 * together. List items hold raw row pointers, so items must go before their rows do.
 */
#include "BaseClass/AttendRecordBaseDlg.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "core/Globals.h"
#include "BaseClass/ImageEx.h"
#include "BaseClass/RecordExport.h"
#include "core/PictureStore.h"
#include "core/TextFill.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "platform/ui/commctrl.h"
#include "platform/win/path.h"
#include "platform/win/sync.h"

namespace {

constexpr int kPageEditId = 665;
constexpr int kPageLabelId = 691;
constexpr int kQueryId = 666;
constexpr int kPrevId = 647;
constexpr int kNextId = 643;
constexpr int kGoId = 645;
constexpr int kSkipTipId = 698;
constexpr int kSelectAllId = 771;
constexpr int kInvertId = 738;
constexpr int kConfirmId = 772;
// Progress is shown for single-page results of more rows than this, every kProgressStep rows.
constexpr size_t kProgressAbove = 100;
constexpr size_t kProgressStep = 20;
// How long the window draws rows before it handles its other messages.
constexpr DWORD kPumpEveryMs = 15;
// A long drawing looks at the clock after this many rows.
constexpr size_t kClockEvery = 8;
// A page job announces its first rows this many at once, and then twice as many each time up to the most: the
// window starts drawing early, and a long page wakes it only a few times.
constexpr size_t kAnnounceFirst = 64;
// With these two limits the batches hold 64, 128, 256, 256... rows: a page of 500 rows is
// announced after rows 64, 192, 448 and 500.
constexpr size_t kAnnounceMost = 256;

// The list view keeps the state image index in bits 12 to 15: 0x1000 gives 1 (box unchecked),
// 0x2000 gives 2 (checked), and 0 means the state carries no check mark.
int StateImage(UINT state) { return static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12); }

}  // namespace

IMPLEMENT_DYNAMIC(CAttendRecordBaseDlg, CHttpRecordTBaseDialog)

BEGIN_MESSAGE_MAP(CAttendRecordBaseDlg, CHttpRecordTBaseDialog)
  ON_BN_CLICKED(kQueryId, OnQueryClicked)
  ON_BN_CLICKED(kPrevId, OnPrevClicked)
  ON_BN_CLICKED(kNextId, OnNextClicked)
  ON_BN_CLICKED(kGoId, OnGoClicked)
  ON_BN_CLICKED(kSelectAllId, OnSelectAllClicked)
  ON_BN_CLICKED(kInvertId, OnInvertClicked)
  ON_BN_CLICKED(kConfirmId, OnConfirmClicked)
  ON_NOTIFY(HDN_ITEMDBLCLICK, CAttendRecordBaseDlg::kListId, OnHeaderDblClickMsg)
  ON_NOTIFY(NM_DBLCLK, CAttendRecordBaseDlg::kListId, OnListDblClickMsg)
  ON_NOTIFY(LVN_ITEMCHANGED, CAttendRecordBaseDlg::kListId, OnListItemChangedMsg)
  ON_NOTIFY(LVN_DELETEALLITEMS, CAttendRecordBaseDlg::kListId, OnListDeleteAllItemsMsg)
  ON_MESSAGE(WM_RECORD_ROW_READY, OnRowReady)
  ON_MESSAGE(WM_RECORD_PAGE_ROWS, OnPageRows)
END_MESSAGE_MAP()

namespace {

// The form calls plain function pointers, so each of these thunks gets the page back from the
// context the constructor stored beside the pointer. The call then goes to a virtual method, and a
// derived page's override runs.
int FormSaveThunk(CDataBaseDlg* form, FormValueMap& values, FormValueMap& record, CString& error, void* context) {
  return static_cast<CAttendRecordBaseDlg*>(context)->OnFormSave(form, values, record, error);
}
int FormCommandThunk(CDataBaseDlg* form, int id, _FORM_FIELD* field, void* context) {
  return static_cast<CAttendRecordBaseDlg*>(context)->OnFormCommand(form, id, field);
}
int FormSelChangeThunk(CDataBaseDlg* form, int id, _FORM_FIELD* field, void* context) {
  return static_cast<CAttendRecordBaseDlg*>(context)->OnFormSelChange(form, id, field);
}
int FormListThunk(CDataBaseDlg* form, int id, _FORM_FIELD* field, void* context) {
  return static_cast<CAttendRecordBaseDlg*>(context)->OnFormListField(form, id, field);
}

}  // namespace

CAttendRecordBaseDlg::CAttendRecordBaseDlg(UINT templateId, CWnd* parent, const wchar_t* skinImage,
                                           const wchar_t* lang, RecordPageSources sources)
    : CHttpRecordTBaseDialog(templateId, parent, skinImage, lang),
      m_dlgUpdate(this, lang),
      m_sources(std::move(sources)),
      m_pRowsLock(new CRITICAL_SECTION) {
  // Must come before any job or AppendRow call, since both enter this lock.
  InitializeCriticalSection(m_pRowsLock);
  m_dlgUpdate.m_bUtf8 = 1;
  m_dlgUpdate.m_pfnSave = FormSaveThunk;
  m_dlgUpdate.m_pSaveCtx = this;
  m_dlgUpdate.m_pfnClick = FormCommandThunk;
  m_dlgUpdate.m_pClickCtx = this;
  m_dlgUpdate.m_pfnSelChange = FormSelChangeThunk;
  m_dlgUpdate.m_pSelChangeCtx = this;
  m_dlgUpdate.m_pfnListFill = FormListThunk;
  m_dlgUpdate.m_pListFillCtx = this;
}

CAttendRecordBaseDlg::~CAttendRecordBaseDlg() {
  Kill(-1);  // the job body reads this page's members
  // List items point into m_mapRows and m_job.rows, which are destroyed after this body, so the
  // items go first.
  if (::IsWindow(m_list.GetSafeHwnd())) m_list.DeleteAllItems();
  // Deleted after Kill, because the job body enters this lock each time it announces rows.
  DeleteCriticalSection(m_pRowsLock);
  delete m_pRowsLock;
}

void CAttendRecordBaseDlg::DoDataExchange(CDataExchange* dx) {
  CHttpRecordTBaseDialog::DoDataExchange(dx);
  // Data exchange can run more than once for a dialog, so the handle test attaches the list a
  // single time. A template without the list control is left alone, which is one reason the other
  // methods check the list's window before using it.
  if (GetDlgItem(kListId) != nullptr && m_list.GetSafeHwnd() == nullptr) DDX_Control(dx, kListId, m_list);
}

BOOL CAttendRecordBaseDlg::OnInitDialog() {
  CHttpRecordTBaseDialog::OnInitDialog();
  if (::IsWindow(m_list.GetSafeHwnd())) {
    DWORD style = LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES;
    // m_bCheckBoxes is read here, so a derived page has to set it before this runs.
    if (m_bCheckBoxes != 0) style |= LVS_EX_CHECKBOXES;
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | style);
  }
  LayoutPage();
  // In report view the row height follows the small image list, so the list gets one even when the
  // page shows no pictures and the width stays at its default of 1. m_nRowHeight and
  // m_nPictureWidth must have their final values by now.
  m_imgRows.Create(m_nPictureWidth, m_nRowHeight, ILC_COLORDDB | ILC_MASK, 1, 1);
  if (::IsWindow(m_list.GetSafeHwnd())) m_list.SetImageList(&m_imgRows, LVSIL_SMALL);
  return TRUE;
}

void CAttendRecordBaseDlg::OnPaint() { CHttpRecordTBaseDialog::OnPaint(); }
BOOL CAttendRecordBaseDlg::OnEraseBkgnd(CDC* dc) { return CHttpRecordTBaseDialog::OnEraseBkgnd(dc); }
HBRUSH CAttendRecordBaseDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  return CHttpRecordTBaseDialog::OnCtlColor(dc, wnd, ctlColor);
}

// ---------------------------------------------------------------------------------------------------------------
// Navigation.

bool CAttendRecordBaseDlg::JobBusy() { return m_bFilling || IsRunning() != 0 || IsExited() == 0; }

// Text that starts with no number, the empty edit included, gives 0, which GoToPage takes as a
// request for a fresh query; "12abc" gives 12.
int CAttendRecordBaseDlg::PageEditValue() {
  CString text;
  GetDlgItemText(kPageEditId, text);
  return static_cast<int>(std::wcstol(text.GetString(), nullptr, 10));
}

void CAttendRecordBaseDlg::SetPageEdit(int page) {
  CString text;
  text.Format(L"%d", page);
  SetDlgItemText(kPageEditId, text);
}

void CAttendRecordBaseDlg::ShowMaxPageMessage() {
  ShowMessage(GetText("ATTENDBASEDLG_MAX_PAGES", L"输入页数超过最大页数"), g_strMsgTitle);
}

void CAttendRecordBaseDlg::Query() {
  if (JobBusy()) return;
  // The 0 in the page edit is how GoToPage is told to run a fresh query and count the total again.
  SetPageEdit(0);
  GoToPage();
}

// The number in the page edit decides the kind of job. 0 or less is a fresh query of page 1; 1 up
// to m_nPageCount reads that page and keeps the known total. With 7 pages, typing 9 puts 7 into
// the edit and shows the message, but queries nothing and leaves the list alone.
void CAttendRecordBaseDlg::GoToPage() {
  if (JobBusy()) return;
  int page = PageEditValue();
  int kind = kJobPage;
  if (page <= 0) {
    kind = kJobFresh;
    page = 1;
  } else if (page > m_nPageCount) {
    m_nJobKind = kJobPage;
    SetPageEdit(m_nPageCount);
    ShowMaxPageMessage();
    return;
  }
  if (m_nPageSize <= 0) m_nPageSize = kDefaultPageSize;  // the limit clause is built from it
  // Built before any state changes, so that a refusal has nothing to undo; an empty text is the
  // refusal.
  const CString query = BuildQuery(page);
  if (query.IsEmpty()) {
    // Refused (the page has said why): the page shown and its number stay as they were.
    SetPageEdit(m_nCurPage);
    return;
  }
  m_nJobKind = kind;
  m_nCurPage = page;
  SetPageEdit(page);
  m_nRowsRead = 0;
  // Must precede StartQuery, which hands the rows retired here to the new job for reuse.
  ClearRows(kind);
  // StartQuery copies this text into the job, and the default BuildCountQuery derives the count
  // from it, so it has to be set first.
  m_strPageQuery = query;
  StartQuery(Json::Value());
}

// Steps from the number in the edit, not from m_nCurPage: after typing 5, this goes to page 4. On
// page 1 or with an empty edit nothing happens.
void CAttendRecordBaseDlg::PrevPage() {
  if (JobBusy()) return;
  const int page = PageEditValue();
  if (page < 2) return;
  SetPageEdit(page - 1);
  GoToPage();
}

// Also counts from the edit and needs at least one row in the list. On page 3 of 3 the test 3 < 4
// holds, so the edit is set to 3 and the message is shown without a query.
void CAttendRecordBaseDlg::NextPage() {
  if (JobBusy()) return;
  const int page = PageEditValue();
  if (page < 0 || m_list.GetSafeHwnd() == nullptr || m_list.GetItemCount() < 1) return;
  if (m_nPageCount < page + 1) {
    SetPageEdit(m_nPageCount);
    ShowMaxPageMessage();
    return;
  }
  SetPageEdit(page + 1);
  GoToPage();
}

// Expects m_nJobKind, m_nCurPage and m_strPageQuery to be set. m_job can be rewritten without a
// lock because JobBusy has ruled out a running job; once the job starts, its thread reads this
// copy and not the page's changing members.
int CAttendRecordBaseDlg::StartQuery(const Json::Value& params) {
  if (JobBusy()) return -1;
  if (m_nJobKind == kJobFresh) m_nPageCount = 0;
  m_jobParams = params;
  if (m_nPageSize <= 0) m_nPageSize = kDefaultPageSize;
  // Incremented before use, so the first job is number 1 and 0 stays free to mean "no number" in
  // OnJobResult.
  m_job.number = ++m_nJobNumber;
  m_job.kind = m_nJobKind;
  m_job.page = m_nCurPage;
  m_job.pageSize = m_nPageSize;
  m_job.rowCount = m_nRowCount;
  m_job.pageCount = m_nPageCount;
  m_job.query = m_strPageQuery.GetString();
  // Only a fresh query counts its total; for a page job the text stays empty and the row count
  // known so far is carried over.
  m_job.countQuery = m_job.kind == kJobFresh ? std::wstring(BuildCountQuery().GetString()) : std::wstring();
  // The rows of a job that timed out go with it: its thread has ended.
  m_job.rows = std::make_unique<RecordRows>();
  // The job gets these sets to reuse and free. The member is cleared explicitly because a
  // moved-from vector promises no particular content.
  m_job.retired = std::move(m_vecRetiredRows);
  m_vecRetiredRows.clear();
  {
    win::CritSecLock lock(m_pRowsLock);
    // Replacing the whole stream also resets posted, so the new job's first batch posts its own
    // message even if one from an earlier job is still queued.
    m_stream = PAGE_STREAM();
    m_stream.number = m_job.number;
  }
  m_vecTaken.clear();
  m_nTakenDrawn = 0;
  m_nRowsDrawn = 0;
  m_bShowing = false;
  m_bJobDone = false;
  // Last step: from here on the job thread may read m_job.
  return StartJob(m_nPageTimeoutSec, -1, -1);
}

// GoToPage takes the empty text as a refusal, so a page that gives no query of its own reads
// nothing through it.
CString CAttendRecordBaseDlg::BuildQuery(int) { return CString(); }

CString CAttendRecordBaseDlg::BuildCountQuery() { return MakeCountQuery(m_strPageQuery.GetString()).c_str(); }

// ---------------------------------------------------------------------------------------------------------------
// The page job (job thread).

int CAttendRecordBaseDlg::Thread() {
  if (m_job.kind != kJobFresh && m_job.kind != kJobPage) return 0;
  RunPageJob(m_job);
  // Nothing on the window thread reads the rows of earlier pages any more.
  m_job.retired.clear();
  return 0;
}

// Runs on the job thread and shares results only through m_stream under the lock. Rows are
// announced as they are read, then the counts are stored, and the result message is posted last,
// also when there is no connection, so that the window thread can finish the page.
int CAttendRecordBaseDlg::RunPageJob(PAGE_JOB& job) {
  int rowCount = job.rowCount;
  int pageCount = job.pageCount;
  // A fresh query counts its total after its page query, on the same connection, while the page's rows are
  // still read and drawn. Only the counts shown with the result depend on it.
  const bool counted = job.page == 1 && job.kind == kJobFresh && !job.countQuery.empty();
  // Rounds up, since the page size may have changed since the total was counted: 100 rows at 20 a
  // page give 119 / 20 = 5 pages, 101 rows give 120 / 20 = 6.
  if (job.page != 1) pageCount = (rowCount + job.pageSize - 1) / job.pageSize;
  {
    // Stored before the query runs, so the window thread finds the right counts and pending flag
    // with the very first batch.
    win::CritSecLock lock(m_pRowsLock);
    m_stream.pageCount = pageCount;
    m_stream.rowCount = rowCount;
    m_stream.countPending = counted;
  }
  // The rows go to the window thread in batches while the result is still being read.
  RecordRows& rows = *job.rows;
  std::vector<const XMysqlRecord*> batch;
  batch.reserve(kAnnounceMost);
  size_t announceAt = kAnnounceFirst;
  int64_t total = 0;
  int64_t read = 0;
  // Rows of the pages this one replaces lend their room to the rows read: no string of a row of the same shape
  // is allocated again.
  std::vector<RecordRows>& spares = job.retired;
  // Called for each row read, with the row count of the page's result. It moves the row into the
  // job's set and gives the reader an old row to fill next.
  const XMysql::RecordVisitor visit = [&](XMysqlRecord& row, int64_t count) {
    total = count;
    rows.push_back(std::move(row));
    while (!spares.empty() && spares.back().empty()) spares.pop_back();
    // The loop above has dropped the emptied sets, so the last set here has at least one row to
    // take.
    if (!spares.empty()) {
      row = std::move(spares.back().back());
      spares.back().pop_back();
    }
    batch.push_back(&rows.back());
    // The last row goes at once, whatever the job does after the query.
    if (batch.size() >= announceAt || static_cast<int64_t>(rows.size()) == count) {
      AnnounceRows(job.number, batch, total, false);
      announceAt = std::min(announceAt * 2, kAnnounceMost);
    }
  };
  XMysql* db = JobConnection();
  if (db == nullptr) {
    // No rows and no total: the page shows empty, as for a refused query.
    AnnounceRows(job.number, batch, 0, true);
    win::CritSecLock lock(m_pRowsLock);
    // With no count to come, the flag must drop, or the page would still look as if it waited for
    // a total.
    m_stream.countPending = false;
  } else if (!counted) {
    db->Select_SQL_W(job.query.c_str(), visit, read);
    // Announces rows still in the batch, as when reading ends before the stated count is reached,
    // and marks the stream finished.
    AnnounceRows(job.number, batch, total, true);
  } else {
    // The count goes to the server as soon as the page's rows are in, and is answered while they are read.
    XMysqlRecord record;
    int64_t count = 0;
    db->Select_SQL_W(job.query.c_str(), visit, read, WstringToUtf8(job.countQuery).c_str(), record, count);
    AnnounceRows(job.number, batch, total, true);
    // Without exactly one answer row the counts from the start of the job stand. A cnt of 45 at 20
    // rows a page gives (45 + 19) / 20 = 3 pages.
    if (count == 1) {
      rowCount = record.GetInt(L"cnt");
      pageCount = (rowCount + job.pageSize - 1) / job.pageSize;
    }
    // The counts and the flag change under one hold of the lock, so the window thread cannot see
    // the count as done while the numbers are still the old ones.
    win::CritSecLock lock(m_pRowsLock);
    m_stream.pageCount = pageCount;
    m_stream.rowCount = rowCount;
    m_stream.countPending = false;
  }
  Json::Value result;
  result["code"] = 0;
  result["job"] = job.number;
  // Posted after the final announcement and the counts: OnJobResult takes both once more on this
  // message, and the page is finished with what it finds.
  PostJobResult(Json::FastWriter().write(result), 0);
  return 0;
}

// The connection is created on first use and kept for later jobs; one that is no longer open is
// opened again with the account asked for at that moment. A failure is logged and returns null,
// and the next job tries anew.
XMysql* CAttendRecordBaseDlg::JobConnection() {
  if (!m_pJobDb) m_pJobDb = std::make_unique<XMysql>();
  if (m_pJobDb->IsOpen()) return m_pJobDb.get();
  const DbSettings account = JobAccount();
  if (!m_pJobDb->Open(account.DbHost.c_str(), account.DbScheme.c_str(), account.DbUser.c_str(),
                      account.DbPass.c_str(), account.DbPort)) {
    Json::Value entry;
    entry["ac"] = "recordpage";
    entry["msg"] = "job connection failed";
    entry["func"] = "CAttendRecordBaseDlg::JobConnection";
    WRITE_LOG(entry, 1);
    return nullptr;
  }
  return m_pJobDb.get();
}

// Calling an empty std::function would throw, so a page without an account source gets default
// settings instead.
DbSettings CAttendRecordBaseDlg::JobAccount() const { return m_sources.account ? m_sources.account() : DbSettings(); }

// Adds the batch to the announced rows and wakes the window thread if no wake-up is already on its
// way. An empty batch updates only the total and the finished flag and posts nothing.
void CAttendRecordBaseDlg::AnnounceRows(unsigned number, std::vector<const XMysqlRecord*>& batch, int64_t total,
                                        bool finished) {
  bool post = false;
  {
    win::CritSecLock lock(m_pRowsLock);
    m_stream.total = total;
    m_stream.finished = finished;
    if (!batch.empty()) {
      m_stream.ready.insert(m_stream.ready.end(), batch.begin(), batch.end());
      // One message serves all batches announced until the window thread takes them; the flag is
      // cleared in TakeAnnouncedRows.
      post = !m_stream.posted;
      m_stream.posted = true;
    }
  }
  // Clearing keeps the vector's capacity, so the next batch needs no new allocation.
  batch.clear();
  // Posted after the lock is released, as the window thread enters the same lock to handle it.
  if (post) PostMessage(WM_RECORD_PAGE_ROWS, static_cast<WPARAM>(number), 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Showing a result (window thread).

void CAttendRecordBaseDlg::SetPagingTexts() {
  SetItemText(kNextId, "IDC_BNT_NEXTPAGE", L"下一页");
  SetItemText(kGoId, "IDC_BNT_GOTO", L"跳转");
  SetItemText(kPrevId, "IDC_BNT_PREPAGE", L"上一页");
  SetItemText(kQueryId, "IDC_BNT_FINDLOG", L"查询");
  SetItemText(kPageLabelId, "IDC_PAGE_ALLCOUNT", L"共0页，当前第0页");
  SetItemText(kSkipTipId, "IDC_SKIPTOTIP", L"跳转至");
}

void CAttendRecordBaseDlg::SetTodayRange(CDateTimeCtrl& start, CDateTimeCtrl& end) {
  SYSTEMTIME today{};
  GetLocalTime(&today);
  today.wMilliseconds = 0;
  today.wHour = today.wMinute = today.wSecond = 0;
  start.SetTime(&today);
  today.wHour = 23;
  today.wMinute = today.wSecond = 59;
  end.SetTime(&today);
}

void CAttendRecordBaseDlg::InitTodayPickers(CDateTimeCtrl& start, CDateTimeCtrl& end) {
  start.SetFormat(L"yyyy-MM-dd HH:mm:ss");
  end.SetFormat(L"yyyy-MM-dd HH:mm:ss");
  SetTodayRange(start, end);
}

bool CAttendRecordBaseDlg::AcceptTimeRange(CDateTimeCtrl& start, CDateTimeCtrl& end) {
  // The times are compared as text, which is right as long as the text has fixed widths and runs
  // from year down to second. Equal times are accepted.
  if (GetDateTimeText(&end).Compare(GetDateTimeText(&start)) >= 0) return true;
  ShowMessage(GetText("STR_STARTTIME_AFTER_ENDTIME", L"结束时间应晚于开始时间"),
              GetText("STR_INPUT_ERROR", L"Telvane"));
  return false;
}

void CAttendRecordBaseDlg::ColumnFieldsAndTitles(std::vector<std::string>& fields, std::vector<CString>& titles) {
  fields.clear();
  titles.clear();
  for (size_t i = 0; i < m_vecColumns.size(); ++i) {
    fields.push_back(WideToUtf8(m_vecColumns[i]));
    // Zeroed so that a column the list does not have gives an empty title. The titles come from
    // the list itself and so follow its current language; the buffer holds 127 characters and the
    // terminator.
    wchar_t buffer[128] = {};
    LVCOLUMN column = {};
    column.mask = LVCF_TEXT;
    column.pszText = buffer;
    column.cchTextMax = 128;
    m_list.GetColumn(static_cast<int>(i), &column);
    titles.emplace_back(buffer);
  }
}

CString CAttendRecordBaseDlg::PageLabelText(int pages, int rows) {
  return FillText(GetText("RECORD_PAGE_AND_SIZE_FMT", L"共%d页，%d条记录"), {NumberText(pages), NumberText(rows)});
}

// Handles either the fixed time-out text or the JSON that RunPageJob posts. A time-out drops what
// was drawn; a result takes the remaining rows and lets the drawing finish, at once or in later
// slices.
int CAttendRecordBaseDlg::OnJobResult(const std::string& text, int) {
  if (text == kJobTimeoutResult) {
    // Whatever this job still announces or delivers stays unread: its number is no longer awaited.
    ++m_nJobNumber;
    DropShownJob();
    Json::Value entry;
    entry["ac"] = "recordpage";
    entry["msg"] = "page query time out";
    entry["func"] = "CAttendRecordBaseDlg::OnJobResult";
    WRITE_LOG(entry, 1);
    PostText(1, L"%ls", GetText("ATTENDBASEDLG_QUERY_TIMEOUT", L"查询超时").GetString());
    return 0;
  }
  Json::Value result;
  Json::Reader().parse(text, result);
  // Text that does not parse, or has no unsigned job number, gives 0 and is ignored below.
  const unsigned number = result.isObject() && result["job"].isUInt() ? result["job"].asUInt() : 0;
  if (number == 0 || number != m_nJobNumber || m_bJobDone) return 0;
  // The result may be handled before the last announcement's message, so the rows are taken here
  // as well.
  if (!TakeAnnouncedRows()) return 0;
  m_bJobDone = true;
  // A result without rows sends no row message, so the list is cleared and the showing begun here.
  if (!m_bShowing) BeginShowing();
  DrawTakenRows();
  return 0;
}

// Serves two senders: AnnounceRows on the job thread and DrawTakenRows, which posts the same
// message to itself to go on with a long page.
LRESULT CAttendRecordBaseDlg::OnPageRows(WPARAM jobNumber, LPARAM) {
  // A call to go on drawing may come after the page finished.
  if (static_cast<unsigned>(jobNumber) != m_nJobNumber || (m_bJobDone && !m_bShowing)) return 0;
  if (!TakeAnnouncedRows()) return 0;
  if (!m_bShowing) BeginShowing();
  DrawTakenRows();
  return 0;
}

// Moves the announced rows to the window thread's own vector and copies the counts, so that
// drawing can go on without holding the lock.
bool CAttendRecordBaseDlg::TakeAnnouncedRows() {
  win::CritSecLock lock(m_pRowsLock);
  if (m_stream.number != m_nJobNumber) return false;
  // When everything taken is drawn, a swap costs the same for any number of rows, keeping the lock
  // short, and gives the stream an emptied vector to fill. Otherwise the new rows are appended
  // behind the undrawn ones to keep their order.
  if (m_nTakenDrawn == m_vecTaken.size()) {
    m_vecTaken.clear();
    m_nTakenDrawn = 0;
    m_vecTaken.swap(m_stream.ready);
  } else {
    m_vecTaken.insert(m_vecTaken.end(), m_stream.ready.begin(), m_stream.ready.end());
    m_stream.ready.clear();
  }
  // Cleared under the same lock that empties ready: rows announced afterwards post a new message,
  // so none is left waiting without one.
  m_stream.posted = false;
  m_nStreamTotal = m_stream.total;
  m_nStreamPageCount = m_stream.pageCount;
  m_nStreamRowCount = m_stream.rowCount;
  m_bStreamCountPending = m_stream.countPending;
  return true;
}

// Refreshes the counts alone, leaving rows and posted untouched, so DrawTakenRows can call it
// while it walks m_vecTaken.
void CAttendRecordBaseDlg::TakeStreamCounts() {
  win::CritSecLock lock(m_pRowsLock);
  if (m_stream.number != m_nJobNumber) return;
  m_nStreamPageCount = m_stream.pageCount;
  m_nStreamRowCount = m_stream.rowCount;
  m_bStreamCountPending = m_stream.countPending;
}

// Progress is shown while a long result is drawn that is all on one page. The total of a fresh query is counted
// after its page is read: until then, a result that does not fill its page is known to be the only page, and one
// that does must wait for the count.
int CAttendRecordBaseDlg::ProgressShown() const {
  // For 100 rows or fewer the answer is 0. With 150 rows and the count pending, a page size of 200
  // gives 1, since the page is not full; a page size of 150 gives -1, because more pages may
  // follow.
  if (m_nStreamTotal <= static_cast<int64_t>(kProgressAbove)) return 0;
  if (!m_bStreamCountPending) return m_nStreamPageCount <= 1 ? 1 : 0;
  return m_nStreamTotal < m_job.pageSize ? 1 : -1;
}

void CAttendRecordBaseDlg::BeginShowing() {
  m_bShowing = true;
  // Keeps JobBusy true after the job thread has ended, until the last row is drawn; otherwise a
  // new query could replace rows still being inserted.
  m_bFilling = true;
  m_nShownKind = m_job.kind;
  if (!::IsWindow(m_list.GetSafeHwnd())) return;
  m_list.SetRedraw(FALSE);
  // Removes the items that ClearRows left because they belonged to the other job kind.
  m_list.DeleteAllItems();
}

// Inserts the taken rows in slices of about kPumpEveryMs. It is called from both the row message
// and the result message, and whichever comes last finishes the page.
void CAttendRecordBaseDlg::DrawTakenRows() {
  if (!m_bShowing) return;
  if (::IsWindow(m_list.GetSafeHwnd()) && m_nTakenDrawn < m_vecTaken.size()) {
    const int kind = m_job.kind;
    const size_t total = static_cast<size_t>(std::max<int64_t>(m_nStreamTotal, 0));
    int progress = ProgressShown();
    const CString progressFormat =
        progress != 0 ? GetText("TIP_DISPLAYRECORD_LOADDING_REC", L"显示记录中，共%d/%d...") : CString();
    CDC* dc = m_list.GetDC();
    // The unsigned subtraction below stays right when the tick count wraps to zero.
    const DWORD start = GetTickCount();
    while (m_nTakenDrawn < m_vecTaken.size()) {
      // The list holds the rows drawn before this one: the base's InsertRow need not ask for its count.
      m_nDrawingItem = static_cast<int>(m_nRowsDrawn);
      InsertRow(m_vecTaken[m_nTakenDrawn++], static_cast<int>(m_nRowsDrawn), dc, kind);
      // Back to -1, so that a row inserted outside this loop goes by the list's own item count.
      m_nDrawingItem = -1;
      const size_t shown = ++m_nRowsDrawn;
      // For 150 rows the text is posted at 20, 40 and so on up to 140; the last row posts none, as
      // FinishShowing follows with its own text.
      if (progress != 0 && shown % kProgressStep == 0 && shown < total) {
        // While the count is unknown, it is asked for again every 20 rows, which keeps the lock
        // out of the other rows.
        if (progress < 0) {
          TakeStreamCounts();
          progress = ProgressShown();
        }
        if (progress > 0) {
          const CString text = FillText(progressFormat, {NumberText(static_cast<long long>(shown)),
                                                         NumberText(static_cast<long long>(total))});
          PostText(1, L"%ls", text.GetString());
        }
      }
      // The window stays responsive: the rest of a long page is drawn after its other messages.
      if (shown % kClockEvery == 0 && m_nTakenDrawn < m_vecTaken.size() && GetTickCount() - start >= kPumpEveryMs) {
        m_list.ReleaseDC(dc);
        // The message carries the job number, so a time-out in the meantime turns this
        // continuation into a no-op.
        PostMessage(WM_RECORD_PAGE_ROWS, static_cast<WPARAM>(m_nJobNumber), 0);
        return;
      }
    }
    m_list.ReleaseDC(dc);
  }
  // Both conditions are needed: the counts are final only once the result has come, and the rows
  // may still be waiting in m_vecTaken at that moment.
  if (m_bJobDone && m_nTakenDrawn == m_vecTaken.size()) FinishShowing();
}

// Makes the page current: publishes the counts, takes over the row set, updates the label and lets
// the list paint again.
void CAttendRecordBaseDlg::FinishShowing() {
  const int kind = m_job.kind;
  m_nPageCount = m_nStreamPageCount;
  m_nRowCount = m_nStreamRowCount;
  {
    // The list items point into the job's rows; the swap keeps them where they are.
    win::CritSecLock lock(m_pRowsLock);
    RecordRows& rows = m_mapRows[kind];
    rows.clear();
    if (m_job.rows) rows.swap(*m_job.rows);
    m_nRowsRead = static_cast<int64_t>(rows.size());
  }
  // Only a fresh query counts a new total, so moving between pages leaves the label as it is.
  if (kind == kJobFresh) {
    if (m_pPageLabel == nullptr) m_pPageLabel = GetDlgItem(kPageLabelId);
    if (m_pPageLabel != nullptr) m_pPageLabel->SetWindowText(PageLabelText(m_nPageCount, m_nRowCount));
  }
  const size_t total = m_nRowsDrawn;
  m_vecTaken.clear();
  m_nTakenDrawn = 0;
  m_bShowing = false;
  if (::IsWindow(m_list.GetSafeHwnd())) {
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
  }
  // With a single page, the rows drawn are the whole result: 37 rows give a text for 1 page and 37
  // records, which follows any progress text.
  if (total > 0 && m_nPageCount <= 1) {
    PostText(1, L"%ls", PageLabelText(1, static_cast<int>(total)).GetString());
  }
  // Cleared last: until here JobBusy refuses new queries, so nothing reached by the calls above
  // can start a job on a half-finished page.
  m_bFilling = false;
}

// A job that timed out: the rows it had drawn go from the list before its rows may change.
void CAttendRecordBaseDlg::DropShownJob() {
  // These pointers lead into m_job.rows, which the next StartQuery replaces.
  m_vecTaken.clear();
  m_nTakenDrawn = 0;
  m_bJobDone = false;
  // If none of this job's rows was drawn, the list is left as it is.
  if (!m_bShowing) return;
  m_bShowing = false;
  if (::IsWindow(m_list.GetSafeHwnd())) {
    m_list.DeleteAllItems();
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
  }
  m_bFilling = false;
}

void CAttendRecordBaseDlg::InsertRow(const XMysqlRecord* row, int, CDC* dc, int jobKind) {
  // The list's object lets go of its handle when the window goes.
  if (row == nullptr || m_list.GetSafeHwnd() == nullptr) return;
  InsertRowItem(row, m_nDrawingItem >= 0 ? m_nDrawingItem : m_list.GetItemCount(), dc, jobKind);
}

// Column 0 takes its field's raw value here; only columns from 1 on go through GetCellText, so an
// override of that method is not asked for the first column.
void CAttendRecordBaseDlg::InsertRowItem(const XMysqlRecord* row, int item, CDC* dc, int jobKind) {
  const std::wstring* first = m_vecColumns.empty() ? nullptr : row->FindValue(m_vecColumns[0].c_str());
  const int image = LoadRowImage(&m_list, row, item, dc);
  // The other cells go with the item in one message (sub-item texts change silently either way); names beyond
  // the list's columns are left out.
  const size_t cells = m_vecColumns.size() > 1 ? m_vecColumns.size() - 1 : 0;
  // Both vectors get their full size before the loop, so the stored text pointers are not moved by
  // growth. They serve this row only and are overwritten by the next.
  m_vecCellTexts.resize(cells);
  m_vecCellPointers.resize(cells);
  for (size_t column = 1; column <= cells; ++column) {
    m_vecCellTexts[column - 1] = GetCellText(jobKind, static_cast<int>(column), row, m_vecColumns[column]);
    m_vecCellPointers[column - 1] = m_vecCellTexts[column - 1].GetString();
  }
  // The row pointer becomes the item's data, where OnListDblClick finds it again. The row must
  // therefore outlive the item.
  m_list.InsertItemWithTexts(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, item, first != nullptr ? first->c_str() : L"",
                             m_vecCellPointers.data(), static_cast<int>(cells), image, reinterpret_cast<LPARAM>(row));
}

CString CAttendRecordBaseDlg::GetCellText(int, int, const XMysqlRecord* row, const std::wstring& columnName) {
  const std::wstring* value = row != nullptr ? row->FindValue(columnName.c_str()) : nullptr;
  return value != nullptr ? CString(value->data(), static_cast<int>(value->size())) : CString();
}

// The image index equals the row's position, so later pages reuse the images: with 20 images in
// the list, row 5 replaces one and row 20 adds one. The index is returned even when no picture is
// loaded.
int CAttendRecordBaseDlg::LoadRowImage(CListCtrl*, const XMysqlRecord* row, int item, CDC* dc) {
  if (m_nPictureWidth <= 0 || m_strPictureColumn.empty() || row == nullptr) return item;
  CImageEx picture;
  const CString path = LocalPicturePath(CString(row->GetValue(m_strPictureColumn.c_str()).c_str()));
  // An empty path or a picture that fails to load falls back to the skin's default head picture.
  if (path.IsEmpty() || !picture.Load(path.GetString())) picture.Load(g_strSkinDir + L"aiface/head.png");
  HBITMAP scaled = nullptr;
  if (picture.ScaleImageToBitmap(dc, scaled, m_nPictureWidth, m_nRowHeight) != 0 || scaled == nullptr) return item;
  CBitmap bitmap;
  // The CBitmap owns the scaled handle from here and deletes it when the method returns; the image
  // list keeps its own copy of the pixels.
  bitmap.Attach(scaled);
  if (item < m_imgRows.GetImageCount()) {
    m_imgRows.Replace(item, &bitmap, nullptr);
  } else {
    m_imgRows.Add(&bitmap, static_cast<CBitmap*>(nullptr));
    m_nImagesAdded = std::max(m_nImagesAdded, item);
  }
  return item;
}

// ---------------------------------------------------------------------------------------------------------------
// Streamed rows.

int CAttendRecordBaseDlg::AppendRow(const FormValueMap& row, int jobKind) {
  XMysqlRecord record;
  // Converted before the lock is entered, so other threads wait only for the push.
  CDataBaseDlg::Utf8MapToRow(row, record);
  size_t index = 0;
  {
    win::CritSecLock lock(m_pRowsLock);
    RecordRows& rows = m_mapRows[jobKind];
    rows.push_back(std::move(record));
    // Read under the same lock as the push, so it names this row even when several threads append
    // at once.
    index = rows.size() - 1;
  }
  // The message carries an index and not a pointer, because the rows may be cleared before it is
  // handled; OnRowReady checks the index again.
  PostMessage(WM_RECORD_ROW_READY, static_cast<WPARAM>(jobKind), static_cast<LPARAM>(index));
  return 0;
}

LRESULT CAttendRecordBaseDlg::OnRowReady(WPARAM jobKind, LPARAM index) {
  const XMysqlRecord* row = nullptr;
  {
    win::CritSecLock lock(m_pRowsLock);
    RecordRows& rows = m_mapRows[static_cast<int>(jobKind)];
    // The kind may have been cleared since the message was posted; an index past the end is then
    // ignored.
    if (index < 0 || static_cast<size_t>(index) >= rows.size()) return 0;
    // The pointer can be used after the lock is released: rows do not move when others are
    // appended, and ClearRows and FinishShowing remove them on this same thread.
    row = &rows[static_cast<size_t>(index)];
  }
  CDC* dc = GetDC();
  InsertRow(row, static_cast<int>(index), dc, static_cast<int>(jobKind));
  ReleaseDC(dc);
  return 0;
}

// Only the kind last shown can have a page's items in the list, so rows of the other kind are
// retired without touching it.
void CAttendRecordBaseDlg::ClearRows(int jobKind) {
  // List items point into the rows: they go first.
  if (jobKind == m_nShownKind && ::IsWindow(m_list.GetSafeHwnd())) m_list.DeleteAllItems();
  win::CritSecLock lock(m_pRowsLock);
  RecordRows& rows = m_mapRows[jobKind];
  // An empty set has nothing to reuse or free and is not kept.
  if (rows.empty()) return;
  // Freeing a long page takes a while: the next page job does it once its own rows are delivered.
  m_vecRetiredRows.emplace_back().swap(rows);
}

// A kind never filled gets an empty set, so the reference is valid either way. The lock covers the
// lookup and not the caller's reading; the map keeps the set in place when other kinds are added.
const RecordRows& CAttendRecordBaseDlg::Rows(int jobKind) {
  win::CritSecLock lock(m_pRowsLock);
  return m_mapRows[jobKind];
}

// ---------------------------------------------------------------------------------------------------------------
// Layout.

int CAttendRecordBaseDlg::CalcPageSize() {
  CRect client;
  if (::IsWindow(m_list.GetSafeHwnd())) m_list.GetClientRect(&client);
  // With the default row height of 26, a client height of 550 gives (550 - 30) / 26 = 20 rows; a
  // height of 200 gives 6, which is raised to 10. The inner max prevents a division by zero.
  m_nPageSize = std::max(10, (client.Height() - 30) / std::max(1, m_nRowHeight));
  return m_nPageSize;
}

int CAttendRecordBaseDlg::LayoutPage() {
  // OnSize can arrive before the list is attached; there is nothing to lay out then.
  if (!::IsWindow(m_list.GetSafeHwnd())) return 0;
  CRect client;
  GetClientRect(&client);
  const int width = client.Width(), height = client.Height();
  const int title = std::max(0, m_nTitleHeight);
  const int top = title + m_nTopOffset + 50;
  static const int kPagingIds[] = {kPrevId, kNextId, kSkipTipId, kPageEditId, kGoId, kPageLabelId};
  if (m_bShowPaging != 0) {
    // The list's bottom edge falls at height - 45, which leaves the paging row at height - 40
    // free.
    m_list.MoveWindow(0, top, width, height - title - m_nTopOffset - 95);
    std::vector<int> ids;
    if (m_bShowSelectButtons != 0) ids = {kSelectAllId, kInvertId};
    ids.insert(ids.end(), std::begin(kPagingIds), std::end(kPagingIds));
    // The helpers get a bare pointer without a length, so the 0 marks the end; the loop below
    // skips it.
    ids.push_back(0);
    WidenToText(this, ids.data());
    PlaceRowListAt(this, ids.data(), width - 700, height - 40, 5, 0, 0);
    for (const int id : ids) {
      if (CWnd* control = id != 0 ? GetDlgItem(id) : nullptr) control->ShowWindow(SW_SHOW);
    }
  } else {
    m_list.MoveWindow(0, top, width, height - title - m_nTopOffset - 45);
    // Hides the paging controls only; the two select buttons are not touched in this branch.
    for (const int id : kPagingIds) {
      if (CWnd* control = GetDlgItem(id)) control->ShowWindow(SW_HIDE);
    }
  }
  return 0;
}

void CAttendRecordBaseDlg::OnSize(UINT type, int cx, int cy) {
  CHttpRecordTBaseDialog::OnSize(type, cx, cy);
  LayoutPage();
  // Moving the list does not move the picture, so a visible one is centred again and brought back
  // to the front.
  if (::IsWindow(m_gifPic.GetSafeHwnd()) && m_gifPic.IsWindowVisible()) {
    m_gifPic.CenterWindow(this);
    m_gifPic.BringWindowToTop();
  }
}

int CAttendRecordBaseDlg::SetLanguage(const wchar_t* lang) {
  // The add/edit form speaks the page's language: it is the page's own, made with the page.
  if (m_dlgUpdate.GetSafeHwnd() == nullptr) m_dlgUpdate.SetLanguage(lang);
  const int result = CHttpRecordTBaseDialog::SetLanguage(lang);
  LayoutPage();
  return result;
}

int CAttendRecordBaseDlg::PlaceFilterRow(const int* ids) {
  // A negative title height counts as 0. With a title of 30 and the default offsets, the row
  // starts at x = 20, y = 46.
  const int title = m_nTitleHeight >= 0 ? m_nTitleHeight : 0;
  return PlaceRowListAt(this, ids, m_nFilterLeft, title + m_nFilterTop, 5, 0, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// List events and check boxes.

void CAttendRecordBaseDlg::OnHeaderDblClick(NMHDR*, LRESULT* result) {
  if (result != nullptr) *result = 0;
}

void CAttendRecordBaseDlg::OnListDblClick(NMHDR* notify, LRESULT* result) {
  if (result != nullptr && !JobBusy()) *result = 0;
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(notify);
  // A double click on the empty area has item -1. Without a picture width and column, the page has
  // no pictures to report on.
  if (activate == nullptr || activate->iItem < 0 || m_nPictureWidth <= 0 || m_strPictureColumn.empty()) return;
  // The pointer InsertRowItem stored; it is valid because items are deleted before their rows are.
  const auto* row = reinterpret_cast<const XMysqlRecord*>(m_list.GetItemData(activate->iItem));
  const CString stored = row != nullptr ? CString(row->GetValue(m_strPictureColumn.c_str()).c_str()) : CString();
  const CString text = UnreachablePictureText(stored);
  if (!text.IsEmpty()) ShowMessage(text, g_strMsgTitle);
}

CString CAttendRecordBaseDlg::UnreachablePictureText(const CString& stored) {
  const CString local = LocalPicturePath(stored);
  // With an error code the file check does not throw: a path that cannot be reached simply counts
  // as no readable file.
  std::error_code error;
  if (stored.IsEmpty() || std::filesystem::is_regular_file(win::ToNativePath(local.GetString()), error)) return {};
  if (IsAbsolutePicturePath(stored))
    return FillText(GetText("RECORD_PICTURE_ON_OTHER_STATION", L"本工作站读不到这张图片，它保存在接收它的工作站上：%s"),
                    {stored});
  return FillText(GetText("RECORD_PICTURE_IN_SITE_STORE",
                          L"本工作站读不到这张图片，它在站点图片库中的位置：%s；本工作站的图片库：%s"),
                  {stored, PictureStore()});
}

// Applies a check mark set on one selected row to all selected rows.
void CAttendRecordBaseDlg::OnListItemChanged(NMHDR* notify, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(notify);
  // SetCheck below raises this same notification for each row it changes; the guard stops those
  // calls from starting the loop again.
  if (m_nCheckGuard != 0 || change == nullptr || change->iItem < 0) return;
  // Only a change of the check mark counts, to an unchecked or checked box.
  const int image = StateImage(change->uNewState);
  // Going from 0x1000 to 0x2000 passes, since only check bits differ. A mere selection change has
  // image 0 and is ignored, as is a change that mixes check bits with others.
  if ((image != 1 && image != 2) || ((change->uOldState ^ change->uNewState) & ~LVIS_STATEIMAGEMASK) != 0) return;
  // A box clicked on an unselected row changes that row alone.
  if ((m_list.GetItemState(change->iItem, LVIS_SELECTED) & LVIS_SELECTED) == 0) return;
  m_nCheckGuard = 100;
  POSITION position = m_list.GetFirstSelectedItemPosition();
  while (position != nullptr) m_list.SetCheck(m_list.GetNextSelectedItem(position), image == 2);
  m_nCheckGuard = 0;
}

void CAttendRecordBaseDlg::SelectAll() {
  for (int i = 0; i < m_list.GetItemCount(); ++i) m_list.SetCheck(i, TRUE);
}

void CAttendRecordBaseDlg::InvertSelection() {
  for (int i = 0; i < m_list.GetItemCount(); ++i) m_list.SetCheck(i, !m_list.GetCheck(i));
}

void CAttendRecordBaseDlg::OnConfirm() { CollectChecked(0); }

// Rebuilds m_vecChecked from the list on each call. The values are the texts shown in the column,
// as UTF-8, so they are what GetCellText made of the field where the column is not the first.
void CAttendRecordBaseDlg::CollectChecked(int column) {
  m_vecChecked.clear();
  m_vecChecked.reserve(1000);
  for (int i = 0; i < m_list.GetItemCount(); ++i) {
    if (m_list.GetCheck(i)) m_vecChecked.push_back(CStringToUtf8(m_list.GetItemText(i, column)));
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Form callbacks and message handlers.

int CAttendRecordBaseDlg::OnFormSelChange(CDataBaseDlg*, int, _FORM_FIELD*) { return 0; }
int CAttendRecordBaseDlg::OnFormCommand(CDataBaseDlg*, int, _FORM_FIELD*) { return 0; }
int CAttendRecordBaseDlg::OnFormSave(CDataBaseDlg*, FormValueMap&, FormValueMap&, CString& error) {
  error.Empty();
  return 0;
}

// These handlers forward to the virtual methods, so a derived page changes a button's or the
// list's behaviour by overriding those, without a message map entry of its own.
void CAttendRecordBaseDlg::OnQueryClicked() { Query(); }
void CAttendRecordBaseDlg::OnPrevClicked() { PrevPage(); }
void CAttendRecordBaseDlg::OnNextClicked() { NextPage(); }
void CAttendRecordBaseDlg::OnGoClicked() { GoToPage(); }
void CAttendRecordBaseDlg::OnSelectAllClicked() { SelectAll(); }
void CAttendRecordBaseDlg::OnInvertClicked() { InvertSelection(); }
void CAttendRecordBaseDlg::OnConfirmClicked() { OnConfirm(); }
void CAttendRecordBaseDlg::OnHeaderDblClickMsg(NMHDR* notify, LRESULT* result) { OnHeaderDblClick(notify, result); }
void CAttendRecordBaseDlg::OnListDblClickMsg(NMHDR* notify, LRESULT* result) { OnListDblClick(notify, result); }
void CAttendRecordBaseDlg::OnListItemChangedMsg(NMHDR* notify, LRESULT* result) { OnListItemChanged(notify, result); }
// The page frees nothing per item (the rows go with their job kind), so a cleared list need not tell it of each
// of its rows.
void CAttendRecordBaseDlg::OnListDeleteAllItemsMsg(NMHDR*, LRESULT* result) {
  if (result != nullptr) *result = TRUE;
}
