// CReportCtrl: the report list of the camera tools' device list, the device management sheet and the face
// import sheet. It adds to the kit's list: sorting by a header click with a typed comparison (hexadecimal
// numbers, decimal numbers with an optional percent sign, dates, then text), a text and a background colour per
// cell, red marking of rows, a notice to the parent when a mouse click changes a row's check box, and in-place
// editing of the cells a page makes editable: a click on such a cell of the row that was already selected opens
// an edit over it (once the double-click time has passed without a second click, so that a double click stays a
// double click); Enter or leaving the edit stores the text, Escape drops it.
//
// Every row must be added through InsertItem: it carries a colour record in the kit's user data word, which
// the colour operations and drawing assume. The list owns the records (freed by DeleteAllItems and on destroy).
// UI thread only.
#pragma once

#include <set>
#include <vector>

#include "platform/kits/XListCtrl.h"
#include "platform/ui/edit.h"

// Sent to the parent (SendMessage). CHECK_CHANGED: wParam the row, lParam the mouse message that changed its
// check box. SORTED: wParam the sort column, lParam 1 ascending, 0 descending.
#define WM_REPORT_CHECK_CHANGED (WM_APP + 10000)
#define WM_REPORT_SORTED (WM_APP + 10001)

class CReportCtrl;

// The edit a report list puts over the cell being edited: it keeps Enter and Escape from the dialog and hands
// them, and the loss of the focus, to its list.
class CReportCellEdit : public CEdit {
 public:
  explicit CReportCellEdit(CReportCtrl& list) : m_list(list) {}

 protected:
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnKillFocus(CWnd* newWnd);
  DECLARE_MESSAGE_MAP()

 private:
  CReportCtrl& m_list;
};

class CReportCtrl : public CXListCtrl {
  DECLARE_DYNAMIC(CReportCtrl)

 public:
  CReportCtrl() : m_edit(*this) {}
  ~CReportCtrl() override;

  // The colours of one row, one entry per column, and the row's editable columns: the record moves with its
  // row when the rows are sorted.
  struct RowColors {
    DWORD_PTR data = 0;  // the user data word the row had before
    std::vector<COLORREF> text;
    std::vector<COLORREF> back;
    std::set<int> editable;
  };

  int InsertColumn(int column, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  // Both reset the sort state, so the next header click sorts ascending.
  int InsertItem(int item, LPCTSTR text);
  BOOL SetItemText(int item, int subItem, LPCTSTR text);
  // The number of rows there were.
  int DeleteAllItems();
  // Removes one row with its colours (an open edit is committed first).
  BOOL DeleteItem(int item);

  // 0 when the list has no column header, else 1.
  int SetSortable(BOOL sortable = TRUE);
  // 0 without a column header, else the header's result.
  int SetHeaderText(int column, LPCTSTR text);
  // Red background for every cell of the row, or of every row when the index is outside the rows.
  void ApplyRowColors(int row);
  // A no-op with the list's own check boxes.
  void KeepSingleCheck(int row);
  // Lets the user edit the cell in place. The setting belongs to the row (a sort moves it with the row) and
  // goes with it.
  void SetEditable(int row, int column, BOOL editable = TRUE);
  BOOL IsEditable(int row, int column) const;
  // Redraws the one cell.
  void RedrawCell(int row, int column);
  // Opens the edit over an editable cell; FALSE for another cell.
  BOOL BeginEdit(int row, int column);
  // Hides the edit; with commit stores its text in the cell when the text changed. TRUE when the cell changed.
  int EndEdit(BOOL commit);
  BOOL IsEditing() const { return m_editRow >= 0; }
  CEdit& GetCellEdit() { return m_edit; }

  // Sorts the rows by the column's texts; FALSE when the column does not exist in a button header.
  BOOL SortItems(int column, BOOL ascending);
  int GetSortColumn() const { return m_nSortColumn; }
  BOOL IsSortAscending() const { return m_bSortAscending; }
  const RowColors* GetRowColors(int row) const;
  // The row's own data word (kept beside its colours, moved with the row by a sort); 0 for an unknown row.
  DWORD_PTR GetRowData(int row) const;
  BOOL SetRowData(int row, DWORD_PTR data);

  // Negative when a sorts before b, 0 equal, positive after. Unsigned texts that read whole as hexadecimal
  // numbers compare as such; then numbers with an optional trailing "%"; then dates; then UTF-16 code units.
  static int CompareTexts(const wchar_t* a, const wchar_t* b);

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PreSubclassWindow() override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnRButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnMButtonDown(UINT flags, CPoint point);
  afx_msg void OnMButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnCustomDraw(NMHDR* header, LRESULT* result);
  afx_msg BOOL OnColumnClick(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  void ResetSortState();
  void FreeRowColors();
  RowColors* ColorsOf(int row) const;
  // Runs one mouse button through the list and reports a changed check box.
  void HandleButton(UINT message, UINT flags, CPoint point);
  void QuickSort(std::vector<int>& order, const std::vector<CString>& keys, int low, int high, bool ascending) const;

  // A click on an editable cell of the selected row waits this long for a second click before it edits.
  static constexpr UINT_PTR kEditTimer = 0x5E17;

  CReportCellEdit m_edit;
  int m_editRow = -1, m_editColumn = -1;
  int m_pendingRow = -1, m_pendingColumn = -1;
  BOOL m_bSortable = FALSE;
  int m_nSortColumn = -1;
  BOOL m_bSortAscending = TRUE;
};
