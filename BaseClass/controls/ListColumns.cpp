#include "BaseClass/controls/ListColumns.h"

#include "BaseClass/Lang.h"
#include "BaseClass/controls/ListCtrlCl.h"

namespace {

bool HasColumns(CListCtrl& list) {
  CHeaderCtrl* header = list.GetHeaderCtrl();
  return header != nullptr && header->GetItemCount() > 0;
}

void Rename(CListCtrl& list, int index, const CString& text) {
  LVCOLUMN column{};
  column.mask = LVCF_TEXT;
  column.pszText = const_cast<wchar_t*>(text.GetString());
  list.SetColumn(index, &column);
}

}  // namespace

void SetColumnTitles(CListCtrl& list, CLang& lang, const std::vector<ListColumn>& columns, int format) {
  const bool rename = HasColumns(list);
  for (size_t i = 0; i < columns.size(); ++i) {
    const int index = static_cast<int>(i);
    const CString text = lang.GetText(columns[i].key, columns[i].text);
    if (rename) {
      Rename(list, index, text);
    } else {
      list.InsertColumn(index, text, format, columns[i].width);
    }
  }
}

void SetColumnTitles(CListCtrlCl& list, CLang& lang, const std::vector<ListColumn>& columns) {
  const bool rename = HasColumns(list);
  for (size_t i = 0; i < columns.size(); ++i) {
    const int index = static_cast<int>(i);
    const CString text = lang.GetText(columns[i].key, columns[i].text);
    if (!rename) {
      list.AddColumnFormat(index, text, columns[i].width);
      continue;
    }
    Rename(list, index, text);
    if (i < list.m_Header.m_HChar.size()) list.m_Header.m_HChar[i] = text;
  }
}
