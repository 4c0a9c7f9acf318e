// The window messages the program's pages, controls and worker threads define for themselves, in one list so
// that no two share a number. All are WM_APP + n: WM_USER + 0 to + 2 are a dialog's own messages (the default
// button and repositioning), so a page that received its own message under one of those numbers would take a
// SetDefID for a posted result. No file or peer carries these numbers.
#pragma once

#include "platform/win/types.h"

// To a job page: wParam a heap text the page frees, lParam the job's flag (CHttpRecordTBaseDialog).
#define WM_HTTPRECORD_RESULT (WM_APP + 1)
// To a page: wParam a heap text the receiver frees (or 0 for a bare change notice), lParam the sender's id.
#define WM_POST_TEXT (WM_APP + 2)
// To a thread's log window: wParam a NUL-terminated narrow text, lParam level | channel << 16 (CThreadClass).
#define WM_THREAD_LOG_TEXT (WM_APP + 3)
// To a record page: wParam the job kind, lParam the index of the row AppendRow added.
#define WM_RECORD_ROW_READY (WM_APP + 4)
// To a record page from its page job: rows are ready to be drawn; wParam the job's number.
#define WM_RECORD_PAGE_ROWS (WM_APP + 13)
// To the parent of a video window: wParam and lParam the control's pointer (CWndCtrl).
#define WM_WNDCTRL_CLICK (WM_APP + 5)
// To the parent of the time bar: wParam the control id, lParam the channel (CVideoRecordTimeCtrl).
#define WM_TIMEBAR_PICK (WM_APP + 6)
// To the parent of the calendar: a day was picked, and the month scan began, ended or failed.
#define WM_CALENDAR_SELECT (WM_APP + 7)
#define WM_CALENDAR_SCAN_BEGIN (WM_APP + 8)
#define WM_CALENDAR_SCAN_END (WM_APP + 9)
#define WM_CALENDAR_SCAN_FAIL (WM_APP + 10)
// From the calendar's scan worker to the calendar itself: lParam a heap CalendarScanDays the calendar frees.
#define WM_CALENDAR_SCAN_DAYS (WM_APP + 11)
// To the main window from the alarm writer: the pending alarms changed; the navigation bar's badge follows on
// the UI thread. No parameters.
#define WM_ALARM_BADGE (WM_APP + 12)
// Playback windows (client/video/PlayBackDlg.h), numbered apart from the rest of the list: from the main window,
// a record-search reply (wParam the reply value, lParam a heap text the window frees with delete[]); from the
// window's worker, the end of the play list, the segments ready, device or plan missing, no file, a state change;
// from the player, a snapshot written. No parameters unless said.
#define WM_RECORD_SEARCH_REPLY (WM_APP + 60)
#define WM_PLAYBACK_ENDED (WM_APP + 61)
#define WM_PLAYBACK_READY (WM_APP + 62)
#define WM_PLAYBACK_NOT_FOUND (WM_APP + 63)
#define WM_PLAYBACK_NO_FILE (WM_APP + 64)
#define WM_PLAYBACK_STATE (WM_APP + 65)
#define WM_PLAYBACK_SNAPSHOT (WM_APP + 66)
// To the camera tools page from its model: refresh the row of a camera. WM_TOOLS_ROW_UPDATE: wParam the login
// handle, lParam the refresh code (CameraToolsModel.h) of the first refresh waiting; the page handles every
// refresh that waits by then. WM_TOOLS_SERIAL_UPDATE: lParam a heap std::string with the
// serial of a camera without login, which the page frees (columns 4 and 5).
#define WM_TOOLS_ROW_UPDATE (WM_APP + 1250)
#define WM_TOOLS_SERIAL_UPDATE (WM_APP + 1251)
// To the camera tools page from its workbook import: a camera row waits in the import job; the workbook holds
// more than the reader takes and nothing is imported (neither has parameters).
#define WM_TOOLS_IMPORT_ROW (WM_APP + 1252)
#define WM_TOOLS_IMPORT_REFUSED (WM_APP + 1253)
// To the alarm windows' message-only window: alarm video windows closed since were taken out of their map; they
// are destroyed and deleted now that the handler that closed them has returned. No parameters.
#define WM_ALARM_VIDEO_RETIRED (WM_APP + 1340)
// To the face library page from itself: copy the next slice of the face list reply being copied. No parameters.
#define WM_FACE_LIST_SLICE (WM_APP + 1341)
// To the face library page from a thread that parsed a face list reply: the parsed list waits in the page's
// mailbox. No parameters.
#define WM_FACE_LIST_PARSED (WM_APP + 1342)
