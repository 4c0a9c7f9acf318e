// Window messages of the main window and of the windows the camera callbacks reach. Their values are fixed:
// windows of other subsystems post and handle them with these numbers.
#pragma once

#include "core/AppMessages.h"
#include "platform/win/message.h"

// To the main window from the worker: wParam the receive queue's length, lParam a heap _CAPTURE_COUNTS that the
// main window frees.
#define WM_CAPTURE_COUNTS (WM_USER + 34)
// To the main window from the model poller (CModelRefreshThread): lParam a heap modelchange::Refresh that the main
// window frees.
#define WM_MODEL_REFRESH (WM_APP + 1400)
// To the main window from the status callback: wParam the device id, lParam the new state (0, 1, 11).
#define WM_DEVICE_STATE (WM_USER + 1295)
// To the main window from the alarm writer: wParam the device id, lParam a heap copy of the alarm message that
// the main window frees.
#define WM_ALARM_POPUP (WM_USER + 171)
// Auxiliary replies to the window that asked: wParam the command or login handle, lParam a heap text or 0 (the
// attendance record page: wParam 0, lParam a heap AttendAuxReply).
#define WM_AUX_REPLY (WM_USER + 23)

// A record reply (760, 761) for the attendance record page with the login it came from, so that a reply of the
// camera the page showed before is never taken for the current camera's. The page deletes it (and the text).
struct AttendAuxReply {
  LONGLONG loginHandle = 0;
  DWORD command = 0;
  char* text = nullptr;  // heap copy (delete[])
  ~AttendAuxReply() { delete[] text; }
};
// Two-way audio state to the live view: wParam the login handle, lParam the event code.
#define WM_TALK_STATE (WM_USER + 123)

// From the device panel after a camera's login (any thread) to the live-view grid, the AI page and the temperature
// page: wParam the device id; the players that show the camera play it anew.
#define WM_RESTART_DEVICE_PLAYERS (WM_USER + 1071)

// To the device tree panel from a video pane: wParam the device id (64-bit); the tree selects the camera.
#define WM_SELECT_DEVICE (WM_USER + 120)

// To the device list page from its LAN search: wParam 0 (progress, lParam the count, -1 clear, 8888 the timed
// search ended), 1 (a pass of the other-subnet fix, lParam the pass number) or a heap std::string with a serial
// number the page frees (show that camera's row; lParam unused).
#define WM_LANSEARCH_NOTIFY (WM_USER + 1201)

