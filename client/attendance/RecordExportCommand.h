// The export command of the record pages: one button that starts an export of the page's query into a dated
// folder "Export\YYYY-MM-DD_hhmmss" under the program folder and, while it runs, offers to stop it. The page's
// job thread runs the export under the page's export job code; the export posts 200 (progress), 208 (done)
// and 209 (stopped early), and the page hands those texts to ExportCommandText. Window thread only.
#pragma once

#include "BaseClass/AttendRecordBaseDlg.h"

struct EXPORT_COMMAND {
  int buttonId;
  const char* idleKey;
  const wchar_t* idleText;
  const char* runningKey;
  const wchar_t* runningText;
  int jobCode;
};

constexpr int kExportStarted = 0;
constexpr int kExportStopAsked = 1;
constexpr int kExportNothing = 2;
constexpr int kExportFolderError = -1;

// The button's command: another job runs (message, nothing), this export runs (ask to stop it), or start one:
// the caller's prepare (false: nothing starts, it showed why), the dated folder in exportDir, the job.
template <typename Prepare>
int RunExportCommand(CAttendRecordBaseDlg& page, const EXPORT_COMMAND& command, CString& exportDir, Prepare prepare);
int ExportCommandAsk(CAttendRecordBaseDlg& page, const EXPORT_COMMAND& command);
// Makes the dated export folder; false (with the message shown) when it cannot be made.
bool MakeExportFolder(CAttendRecordBaseDlg& page, CString& exportDir);
int StartExportJob(CAttendRecordBaseDlg& page, const EXPORT_COMMAND& command);
// The button's text in the page's language: the running one while this export runs, else the idle one.
void SetExportCommandText(CAttendRecordBaseDlg& page, const EXPORT_COMMAND& command);
// The posted texts of an export: 200 into the page label; 208 and 209 stay in it with the workbook's path and
// give the button its idle text, and 208 opens the folder (or says where the file is when it cannot). True when
// the id was one of them.
bool ExportCommandText(CAttendRecordBaseDlg& page, const EXPORT_COMMAND& command, const CString& exportDir, int id,
                       const wchar_t* text);

template <typename Prepare>
int RunExportCommand(CAttendRecordBaseDlg& page, const EXPORT_COMMAND& command, CString& exportDir, Prepare prepare) {
  if (page.IsRunning()) return ExportCommandAsk(page, command);
  if (!prepare()) return kExportNothing;
  if (!MakeExportFolder(page, exportDir)) return kExportFolderError;
  return StartExportJob(page, command);
}
