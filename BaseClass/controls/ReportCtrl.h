// CReportCtrl: the report list of the camera tools' device list, the device management sheet and the face
// import sheet. It adds to the kit's list: sorting by a header click with a typed comparison (hexadecimal
// numbers, decimal numbers with an optional percent sign, dates, then text), a text and a background colour per
// cell, red marking of rows, and a notice to the parent when a mouse click changes a row's check box.
//
// Every row must be added through InsertItem: it carries a colour record in the kit's user data word, which
// the colour operations and drawing assume. The list owns the records (freed by DeleteAllItems and on destroy).
// UI thread only.
#pragma once

#include <vector>

#include "platform/kits/XListCtrl.h"

// Sent to the parent (SendMessage). CHECK_CHANGED: wParam the row, lParam the mouse message that changed its
// check box. SORTED: wParam the sort column, lParam 1 ascending, 0 descending.
#define WM_REPORT_CHECK_CHANGED (WM_APP + 10000)
#define WM_REPORT_SORTED (WM_APP + 10001)

class CReportCtrl : public CXListCtrl {
  DECLARE_DYNAMIC(CReportCtrl)

 public:
  CReportCtrl() = default;
  ~CReportCtrl() override;

  // The colours of one row, one entry per column.
  struct RowColors {
    DWORD_PTR data = 0;  // the user data word the row had before
    std::vector<COLORREF> text;
    std::vector<COLORREF> back;
  };

  int InsertColumn(int column, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  // Both reset the sort state, so the next header click sorts ascending.
  int InsertItem(int item, LPCTSTR text);
  BOOL SetItemText(int item, int subItem, LPCTSTR text);
  // The number of rows there were.
  int DeleteAllItems();

  // 0 when the list has no column header, else 1.
  int SetSortable(BOOL sortable = TRUE);
  // 0 without a column header, else the header's result.
  int SetHeaderText(int column, LPCTSTR text);
  // Red background for every cell of the row, or of every row when the index is outside the rows.
  void ApplyRowColors(int row);
  // A no-op with the list's own check boxes.
  void KeepSingleCheck(int row);
  // The list has no in-place editing: always 0.
  int EndEdit(BOOL commit);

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

  BOOL m_bSortable = FALSE;
  int m_nSortColumn = -1;
  BOOL m_bSortAscending = TRUE;
};
