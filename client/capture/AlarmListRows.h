// The alarm lists of the alarm windows (the pending alarm list and a camera's alarm pop-up): one look, one row
// form (number, device, type, time) and one way to hand the chosen row to the handling dialog. Window thread.
#pragma once

#include <cstdint>

#include "platform/ui/listctrl.h"

class CListCtrlCl;
class CWnd;
struct AlarmRowTexts;

// The row the operator chose in an alarm list.
struct ChosenAlarmRow {
  int row = -1;  // -1: nothing selected
  CString idText;
  CString description;  // "device/type", what the handling dialog shows
  int64_t id = 0;
};

// Full-row selection, grid lines and the flat light grey header.
void StyleAlarmList(CListCtrlCl& list);
// Inserts the row's texts at position, growing the type column to the type's name; the row's index.
int InsertAlarmRow(CListCtrlCl& list, int position, const AlarmRowTexts& texts);
// The first selected row of the list.
ChosenAlarmRow ChosenAlarm(CListCtrlCl& list);
// Runs the handling dialog for the alarm modally; IDOK when it was handled and stored.
INT_PTR RunAlarmFeedback(CWnd* parent, const CString& language, int64_t alarmId, const CString& description);
