// The columns of a report list in the page's language: inserted the first time, and afterwards (after a language
// change) renamed, so the widths a user dragged stay unless the new title needs more. Every list page titles its
// columns through these; a list wider than its window scrolls sideways.
// UI thread only.
#pragma once

#include <vector>

#include "platform/ui/listctrl.h"

class CLang;
class CListCtrlCl;

// One column: its language key, built-in text and first width. The column grows to show its whole title in the
// language it is inserted in and in each it is renamed to; a zero width keeps the column hidden.
struct ListColumn {
  const char* key;
  const wchar_t* text;
  int width;
};

// A page's own column table (its rows may carry fields of their own beside key, text and width).
template <class Column, size_t N>
std::vector<ListColumn> ListColumnsOf(const Column (&columns)[N]) {
  std::vector<ListColumn> list;
  list.reserve(N);
  for (const Column& column : columns) list.push_back({column.key, column.text, column.width});
  return list;
}

// format aligns the inserted columns (LVCFMT_CENTER, LVCFMT_LEFT).
void SetColumnTitles(CListCtrl& list, CLang& lang, const std::vector<ListColumn>& columns, int format);
// The owner-drawn list inserts through AddColumnFormat, and a rename reaches the texts its header paints.
void SetColumnTitles(CListCtrlCl& list, CLang& lang, const std::vector<ListColumn>& columns);
// Grows the column to show the widest of the texts (the names its cells take in the page's language) in the list's
// font; a wider column keeps its width and a hidden one (zero wide) stays hidden.
void GrowColumnToTexts(CListCtrl& list, int column, const std::vector<CString>& texts);
