// CAttendRecordBaseDlg: the base of every page that shows database rows in a list one page at a time (capture
// and alarm records, attendance, staff, rules, meetings, visitors...). A derived page gives its column names and
// BuildQuery; the base runs the page's query and its total on the job thread, draws the rows into list 484 on
// the window thread with optional thumbnails and check boxes, and keeps the paging row (663-771) and the label
// "共%d页，%d条记录". It also holds the page's add/edit dialog and the filter fills shared by the pages
// (AttendRecordFills.cpp).
//
// Ownership: the rows of each job kind belong to the page; list items point at them (item data) and are deleted
// whenever their rows are. A page job fills a row set of its own and announces its rows in batches while it still
// reads (WM_RECORD_PAGE_ROWS): the window thread draws each announced row at once and takes the whole set over
// from the job's result message. Announcements and results carry the job's number; those of a job that timed
// out or is no longer awaited are dropped, and the rows it drew are deleted with the time-out.
// Connections: the page is handed its sources (RecordPageSources): the window thread's shared connection, which the
// filter fills and form lists read, the account its job connection opens with, and the device list. The job thread
// never uses the shared connection; its jobs share the page's own (JobConnection), opened on first use with the
// account of that moment and kept for the page's later jobs.
// Locking: m_pRowsLock guards the row sets between AppendRow (any worker thread) and the window thread, the
// announcements of a page job and the hand-over of its rows. Rows never move once added (deque growth at the
// end), so the window thread reads a row it has been told of without holding the lock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/AppMessages.h"
#include "BaseClass/HttpRecordTBaseDialog.h"
#include "BaseClass/RecordQueries.h"
#include "BaseClass/controls/ListColumns.h"
#include "BaseClass/forms/UpdateDlg.h"
#include "mysql/DbSettings.h"
#include "mysql/XMysql.h"
#include "platform/ui/datetime.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/listctrl.h"

class CComboBox;
class CDateTimeCtrl;


// What a record page reads from, handed in by whoever creates it.
struct RecordPageSources {
  // The window thread's shared connection, used under its lock; null: the fills and form lists stay empty.
  XMysql* db = nullptr;
  // The account a job connection opens with, asked on the job thread each time it connects.
  std::function<DbSettings()> account;
  // Id and name of every device the user reaches, for the device filter (window thread).
  std::function<void(std::vector<std::pair<int64_t, CString>>& devices)> devices;
  // The cameras whose records the user reaches, which every record query keeps to; unset: every camera.
  std::function<CameraScope()> cameras;
};

// One column of a record page: the field its cells come from, its title's language key and built-in text, and
// its first width.
struct RecordColumn {
  const wchar_t* field;
  const char* key;
  const wchar_t* text;
  int width;
};

// The rows of one job kind, at stable addresses.
typedef std::deque<XMysqlRecord> RecordRows;

class CAttendRecordBaseDlg : public CHttpRecordTBaseDialog {
  DECLARE_DYNAMIC(CAttendRecordBaseDlg)

 public:
  static constexpr int kListId = 484;
  static constexpr int kJobFresh = 0;
  static constexpr int kJobPage = 1;
  static constexpr int kDefaultPageSize = 20;

  CAttendRecordBaseDlg(UINT templateId, CWnd* parent, const wchar_t* skinImage, const wchar_t* lang,
                       RecordPageSources sources);
  ~CAttendRecordBaseDlg() override;

  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  // The language's texts, then the page laid out again, so that rows sized to their texts (the paging row
  // among them) follow a language change at once rather than at the next resize.
  int SetLanguage(const wchar_t* lang) override;
  int OnJobResult(const std::string& text, int flag) override;
  int Thread() override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

  virtual void Query();
  virtual void PrevPage();
  virtual void NextPage();
  virtual void GoToPage();
  virtual void SelectAll();
  virtual void InvertSelection();
  virtual void OnConfirm();
  virtual void CollectChecked(int column);
  virtual CString GetCellText(int jobKind, int column, const XMysqlRecord* row, const std::wstring& columnName);
  virtual int LoadRowImage(CListCtrl* list, const XMysqlRecord* row, int item, CDC* dc);
  // Appends the row's item after the items the list holds (streamed rows, OnRowReady).
  virtual void InsertRow(const XMysqlRecord* row, int rowIndex, CDC* dc, int jobKind);
  virtual int CalcPageSize();
  // -1 while the job thread (or a timed-out job still ending) runs.
  virtual int StartQuery(const Json::Value& params);
  virtual CString BuildQuery(int page);
  // The total of a fresh query (a "cnt" column), built right after BuildQuery: by default the page query counted
  // as a derived table (MakeCountQuery); a page whose count has a cheaper form of the same rows gives that.
  virtual CString BuildCountQuery();
  virtual int LayoutPage();
  virtual void OnHeaderDblClick(NMHDR* notify, LRESULT* result);
  // A double click on a row whose picture this workstation cannot read says where the picture lives.
  virtual void OnListDblClick(NMHDR* notify, LRESULT* result);
  // Empty when the stored picture path is empty or readable here; else where the picture lives (the path of the
  // workstation that stored it, or its place in the site picture store and this workstation's store).
  CString UnreachablePictureText(const CString& stored);
  virtual int PlaceFilterRow(const int* ids);
  virtual int OnFormListField(CDataBaseDlg* form, int ctrlId, _FORM_FIELD* field);
  virtual int FillComboFromQuery(const char* sql, CDataBaseDlg* form, int ctrlId, _FORM_FIELD* field,
                                 const CString& firstText, const CString& firstValue);
  virtual int OnFormSelChange(CDataBaseDlg* form, int ctrlId, _FORM_FIELD* field);
  virtual int OnFormCommand(CDataBaseDlg* form, int ctrlId, _FORM_FIELD* field);
  virtual int OnFormSave(CDataBaseDlg* form, FormValueMap& values, FormValueMap& record, CString& error);
  virtual void OnListItemChanged(NMHDR* notify, LRESULT* result);

  // Callable on any thread: adds the row at the end of the rows of the kind and posts WM_RECORD_ROW_READY.
  int AppendRow(const FormValueMap& row, int jobKind);
  LRESULT OnRowReady(WPARAM jobKind, LPARAM index);
  // Rows a page job announced (wParam the job's number).
  LRESULT OnPageRows(WPARAM jobNumber, LPARAM);

  // Filters and form lists (AttendRecordFills.cpp).
  int64_t GetUserIdFilter();
  // The index of the last entry added, or -1.
  int FillDeviceCombo(CComboBox* combo, BOOL withAll);
  // The number of entries, the "all" entry included.
  int FillDepartCombo(CComboBox* combo);
  // The room editor of meetings lists the rooms only (withAll FALSE).
  int FillRoomCombo(CComboBox* combo, BOOL withAll = TRUE);
  CString GetDateTimeText(CDateTimeCtrl* picker);

  // The rows of a job kind (window thread).
  const RecordRows& Rows(int jobKind);
  // True while a page job (or a timed-out one still ending) runs or its rows are being drawn.
  bool JobBusy();
  // True from the first rows of a page job until its last row is drawn and the page finished.
  bool Filling() const { return m_bFilling; }

  CListCtrl m_list;
  CImageList m_imgRows;
  int m_nPageCount = 0;
  int m_nRowCount = 0;
  int m_nCurPage = 0;
  int m_nPageSize = 0;
  int m_bCheckBoxes = 1;
  CString m_strPageQuery;
  std::vector<std::wstring> m_vecColumns;
  // A row's cell texts on their way into the list, kept between rows.
  std::vector<CString> m_vecCellTexts;
  std::vector<LPCTSTR> m_vecCellPointers;
  int64_t m_nRowsRead = 0;
  int m_bShowPaging = 1;
  int m_bShowSelectButtons = 0;
  int m_nTopOffset = 0;
  int m_nFilterTop = 16;
  int m_nFilterLeft = 20;
  CUpdateDlg m_dlgUpdate;
  CWnd* m_pPageLabel = nullptr;
  int m_nRowHeight = 26;
  int m_nPictureWidth = 1;
  int m_nImagesAdded = 0;
  std::wstring m_strPictureColumn;
  std::vector<std::string> m_vecChecked;
  int m_nCheckGuard = 0;
  std::map<int64_t, RowFieldMap> m_mapDepartRows;
  std::map<std::string, int64_t> m_mapDepartIds;
  // How long a page job may take before the page gives up on it.
  int m_nPageTimeoutSec = 60;

 protected:
  // The paging row's texts (previous, next, "go to" with its caption, the page count before any query) and the
  // query button's, in the page's language.
  void SetPagingTexts();
  // Sets a page's time filter to today, from 00:00:00 to 23:59:59.
  static void SetTodayRange(CDateTimeCtrl& start, CDateTimeCtrl& end);
  // The time filter of a record page: both pickers show date and time, and the range is today (SetTodayRange).
  static void InitTodayPickers(CDateTimeCtrl& start, CDateTimeCtrl& end);
  // True when the end is not before the start; otherwise the page says so and the caller queries nothing.
  bool AcceptTimeRange(CDateTimeCtrl& start, CDateTimeCtrl& end);
  // The device a device filter filled with its "all" entry (FillDeviceCombo, withAll) chose; 0 for all devices,
  // no choice or no window.
  static int64_t DeviceFilter(CComboBox& combo);
  // The cameras the page's queries keep to (RecordPageSources::cameras; every camera when unset).
  CameraScope Cameras() const;
  // The page's column fields (UTF-8) and the list's column titles, in column order: what an export writes.
  void ColumnFieldsAndTitles(std::vector<std::string>& fields, std::vector<CString>& titles);
  // Titles the list's columns from a page's table (its key, text and width; other fields are the page's) through
  // SetColumnTitles: inserted the first time, renamed after a language change.
  template <class Column, size_t N>
  void SetListColumns(const Column (&columns)[N], int format = LVCFMT_CENTER) {
    SetColumnTitles(m_list, *this, ListColumnsOf(columns), format);
  }
  // The page's column fields (m_vecColumns) from its column table, in table order.
  template <class Column, size_t N>
  void SetColumnFields(const Column (&columns)[N]) {
    m_vecColumns.clear();
    m_vecColumns.reserve(N);
    for (const Column& column : columns) m_vecColumns.emplace_back(column.field);
  }
  // A query on the shared connection under its lock (window thread); no rows without a connection.
  void SelectShared(const char* sql, XMysqlRecordList& rows, int64_t& count);
  // The job thread's connection, opened when it is not open; null when the server cannot be reached. Job thread
  // only.
  XMysql* JobConnection();
  // The account job connections open with (any thread); empty when the page was given none.
  DbSettings JobAccount() const;

  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnQueryClicked();
  afx_msg void OnPrevClicked();
  afx_msg void OnNextClicked();
  afx_msg void OnGoClicked();
  afx_msg void OnSelectAllClicked();
  afx_msg void OnInvertClicked();
  afx_msg void OnConfirmClicked();
  afx_msg void OnHeaderDblClickMsg(NMHDR* notify, LRESULT* result);
  afx_msg void OnListDblClickMsg(NMHDR* notify, LRESULT* result);
  afx_msg void OnListItemChangedMsg(NMHDR* notify, LRESULT* result);
  afx_msg void OnListDeleteAllItemsMsg(NMHDR* notify, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  int PageEditValue();
  void SetPageEdit(int page);
  void ShowMaxPageMessage();
  void ClearRows(int jobKind);
  CString PageLabelText(int pages, int rows);

  // What one page job reads: copied on the window thread before the job starts and not changed while it runs.
  struct PAGE_JOB {
    unsigned number = 0;
    int kind = kJobFresh;
    int page = 0;
    int pageSize = kDefaultPageSize;
    int rowCount = 0;
    int pageCount = 0;
    std::wstring query;
    std::wstring countQuery;  // fresh jobs only
    // The job's rows: added by the job thread only; the window thread reads the rows announced to it and swaps
    // the set into the rows of the job kind when the job's result comes.
    std::unique_ptr<RecordRows> rows;
    // Rows of earlier pages: the job reads its rows into their room and frees the rest once it has delivered.
    std::vector<RecordRows> retired;
  };
  // What a page job tells the window thread, under the rows lock.
  struct PAGE_STREAM {
    unsigned number = 0;
    int pageCount = 0;
    int rowCount = 0;
    int64_t total = 0;  // rows of the page result, known with its first row
    bool countPending = false;  // the total is counted after the page is read
    std::vector<const XMysqlRecord*> ready;  // announced, not yet taken by the window thread
    bool posted = false;                     // a WM_RECORD_PAGE_ROWS is on its way
    bool finished = false;                   // every row is announced
  };
  int RunPageJob(PAGE_JOB& job);
  void AnnounceRows(unsigned number, std::vector<const XMysqlRecord*>& batch, int64_t total, bool finished);
  // Window thread: takes the rows announced so far; false when they belong to a job no longer awaited.
  bool TakeAnnouncedRows();
  // Window thread: the counts as the job knows them now.
  void TakeStreamCounts();
  // Whether the rows drawn now post progress texts: 1 yes, 0 no, -1 not known until the total is counted.
  int ProgressShown() const;
  void BeginShowing();
  // Draws taken rows for a while and asks to be called again when some remain; finishes the page after the last.
  void DrawTakenRows();
  void FinishShowing();
  void DropShownJob();
  // A row's item at that position of the list, with its picture and its cells (what InsertRow appends).
  void InsertRowItem(const XMysqlRecord* row, int item, CDC* dc, int jobKind);
  // While a page's rows are drawn: the position of the item InsertRow appends (the list's count), else -1.
  int m_nDrawingItem = -1;

  const RecordPageSources m_sources;
  std::unique_ptr<XMysql> m_pJobDb;
  std::map<int, RecordRows> m_mapRows;
  // Rows cleared from a job kind, waiting for the next page job to free them.
  std::vector<RecordRows> m_vecRetiredRows;
  CRITICAL_SECTION* m_pRowsLock;
  PAGE_JOB m_job;
  PAGE_STREAM m_stream;
  // The number of the job the page waits for; rows and results of any other job are dropped.
  unsigned m_nJobNumber = 0;
  int m_nShownKind = kJobFresh;
  bool m_bFilling = false;
  // Window thread: the awaited job's rows taken from the announcements, drawn up to m_nTakenDrawn (m_nRowsDrawn
  // in all); its counts; whether its result came.
  std::vector<const XMysqlRecord*> m_vecTaken;
  size_t m_nTakenDrawn = 0;
  size_t m_nRowsDrawn = 0;
  int64_t m_nStreamTotal = 0;
  int m_nStreamPageCount = 0;
  int m_nStreamRowCount = 0;
  bool m_bStreamCountPending = false;
  bool m_bShowing = false;
  bool m_bJobDone = false;
};
