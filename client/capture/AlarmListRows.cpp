/*
 * Fills the rows of the alarm lists and reads the chosen one back for the handling dialog.
 * InsertAlarmRow and ChosenAlarm share one column order, 0 id, 1 device, 2 type and 3 time, so a
 * change in one needs the same change in the other.
 */
#include "client/capture/AlarmListRows.h"

#include <cstdlib>

#include "BaseClass/controls/ListColumns.h"
#include "BaseClass/controls/ListCtrlCl.h"
#include "client/capture/AlarmFeedBackDlg.h"
#include "client/capture/AlarmWindows.h"

void StyleAlarmList(CListCtrlCl& list) {
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  list.SetRowHeight();
  list.m_Header.m_R = 230;
  list.m_Header.m_G = 230;
  list.m_Header.m_B = 230;
  list.m_Header.m_Gradient = 0;
}

int InsertAlarmRow(CListCtrlCl& list, int position, const AlarmRowTexts& texts) {
  const int row = list.InsertItem(position, texts.id);
  list.SetItemText(row, 1, texts.device);
  list.SetItemText(row, 2, texts.type);
  list.SetItemText(row, 3, texts.time);
  GrowColumnToTexts(list, 2, {texts.type});
  return row;
}

ChosenAlarmRow ChosenAlarm(CListCtrlCl& list) {
  ChosenAlarmRow chosen;
  POSITION position = list.GetFirstSelectedItemPosition();
  chosen.row = position != nullptr ? list.GetNextSelectedItem(position) : -1;
  // Without a selection the id stays 0 and the texts empty, so callers must test row first.
  if (chosen.row < 0) return chosen;
  chosen.idText = list.GetItemText(chosen.row, 0);
  chosen.description = list.GetItemText(chosen.row, 1) + L"/" + list.GetItemText(chosen.row, 2);
  chosen.id = std::wcstoll(chosen.idText.GetString(), nullptr, 10);
  return chosen;
}

INT_PTR RunAlarmFeedback(CWnd* parent, const CString& language, int64_t alarmId, const CString& description) {
  CAlarmFeedBackDlg dialog(parent, language.GetString());
  // Both members are set before DoModal, since OnInitDialog shows the text as the window opens.
  dialog.m_nRecordID = alarmId;
  dialog.m_strAlarmText = description;
  return dialog.DoModal();
}
