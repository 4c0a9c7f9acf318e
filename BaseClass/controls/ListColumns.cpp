#include "BaseClass/controls/ListColumns.h"

#include <algorithm>

#include "core/Lang.h"
#include "BaseClass/controls/ListCtrlCl.h"
#include "platform/ui/dc.h"

namespace {

bool HasColumns(CListCtrl& list) {
  CHeaderCtrl* header = list.GetHeaderCtrl();
  return header != nullptr && header->GetItemCount() > 0;
}

// The width a header section needs to show the whole title: the text in the header's font and the inset the
// header keeps on both sides of it.
int TitleWidth(CListCtrl& list, const CString& text) {
  constexpr int kInset = 6;
  CHeaderCtrl* header = list.GetHeaderCtrl();
  CWnd* measured = header != nullptr ? static_cast<CWnd*>(header) : &list;
  HFONT font = reinterpret_cast<HFONT>(measured->SendMessage(WM_GETFONT));
  CClientDC dc(measured);
  const HGDIOBJ old = dc.SelectObject(font != nullptr ? reinterpret_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  const int width = dc.GetTextExtent(text).cx + 2 * kInset + 2;
  dc.SelectObject(old);
  return width;
}

void Rename(CListCtrl& list, int index, const CString& text) {
  LVCOLUMN column{};
  column.mask = LVCF_TEXT;
  column.pszText = const_cast<wchar_t*>(text.GetString());
  list.SetColumn(index, &column);
}

// After a rename a column narrower than its new title grows to show it; a wider one keeps the width the user
// gave it, and a hidden one (zero wide) stays hidden.
void GrowToTitle(CListCtrl& list, int index, int titleWidth) {
  const int width = list.GetColumnWidth(index);
  if (width > 0 && width < titleWidth) list.SetColumnWidth(index, titleWidth);
}

}  // namespace

void SetColumnTitles(CListCtrl& list, CLang& lang, const std::vector<ListColumn>& columns, int format) {
  const bool rename = HasColumns(list);
  for (size_t i = 0; i < columns.size(); ++i) {
    const int index = static_cast<int>(i);
    const CString text = lang.GetText(columns[i].key, columns[i].text);
    if (rename) {
      Rename(list, index, text);
      GrowToTitle(list, index, TitleWidth(list, text));
    } else {
      // A zero width hides a column on purpose; any other is widened to show its whole title.
      const int width = columns[i].width > 0 ? std::max(columns[i].width, TitleWidth(list, text)) : 0;
      list.InsertColumn(index, text, format, width);
    }
  }
}

void SetColumnTitles(CListCtrlCl& list, CLang& lang, const std::vector<ListColumn>& columns) {
  const bool rename = HasColumns(list);
  for (size_t i = 0; i < columns.size(); ++i) {
    const int index = static_cast<int>(i);
    const CString text = lang.GetText(columns[i].key, columns[i].text);
    if (!rename) {
      const int width = columns[i].width > 0 && list.m_Header.m_hWnd != nullptr
                            ? std::max(columns[i].width, list.m_Header.TitleWidth(text))
                            : columns[i].width;
      list.AddColumnFormat(index, text, width);
      continue;
    }
    Rename(list, index, text);
    if (i < list.m_Header.m_HChar.size()) list.m_Header.m_HChar[i] = text;
    if (list.m_Header.m_hWnd != nullptr) GrowToTitle(list, index, list.m_Header.TitleWidth(text));
  }
}

void GrowColumnToTexts(CListCtrl& list, int column, const std::vector<CString>& texts) {
  constexpr int kInset = 6;  // the cell's margin on each side of its text
  if (list.GetSafeHwnd() == nullptr || list.GetColumnWidth(column) <= 0) return;
  HFONT font = reinterpret_cast<HFONT>(list.SendMessage(WM_GETFONT));
  CClientDC dc(&list);
  const HGDIOBJ old = dc.SelectObject(font != nullptr ? reinterpret_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  int widest = 0;
  for (const CString& text : texts) widest = std::max(widest, static_cast<int>(dc.GetTextExtent(text).cx));
  dc.SelectObject(old);
  if (list.GetColumnWidth(column) < widest + 2 * kInset + 2) list.SetColumnWidth(column, widest + 2 * kInset + 2);
}
