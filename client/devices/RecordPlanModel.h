// The recording plans page's model: the week-by-hour table as the page shows and stores it, and the writes of
// a plan. The table is 7 day rows of 25 bytes (Monday first); byte h of a row is the hour h:00-h:59, '1' marked,
// '0' unmarked; byte 24 of each row is kept as it is. No windows.
#pragma once

#include "client/ProjectRecords.h"

// Results of SaveRecordPlan.
enum RecordPlanResult {
  kRecordPlanSaved = 0,
  kRecordPlanFailed = -1,      // the database refused a statement; nothing changed
  kRecordPlanNotStored = -2,   // modify or delete without a stored plan
  kRecordPlanNoRight = -3,     // the user lacks the plan right (device_recordcfg)
  kRecordPlanBeyond = -4,      // a camera beyond the user's role would be given, or taken out by a delete
};

// The table as the grid shows it: a zero byte of hours 0 to 23 (a plan nobody marked) becomes '0', so that it
// records no hour and a first click marks it. Byte 24 of each row is left alone.
void PrepareScheduleForGrid(unsigned char table[RECORD_SCHEDULE_BYTES]);
// The stored text of a table: Base64 of all 175 bytes (236 characters).
CString EncodeRecordSchedule(const unsigned char table[RECORD_SCHEDULE_BYTES]);
// The table byte of a day (0 Monday .. 6 Sunday) and hour.
constexpr int ScheduleByte(int day, int hour) { return day * RECORD_SCHEDULE_ROW_BYTES + hour; }

// Stores a plan through the data cache in one transaction (operation: RECORD_PROJECT_INSERT, _UPDATE or
// _DELETE); modify and delete need a stored plan (ProjID above 0) and every write the plan right. A user who is
// not the administrator gives a plan only cameras of their role; a modify keeps the stored plan's cameras
// beyond the role (the page does not show them), and a plan that holds such a camera is not deleted.
int SaveRecordPlan(const _RECORD_PROJECT& plan, int operation);

// Tells the recording housekeeping thread to apply the plans now rather than after its usual wait.
void WakeRecordHousekeeping();
