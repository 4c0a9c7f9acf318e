// Window messages of the video windows, their panes and the live-view grid. Their values are fixed: the capture
// views and the main window post and handle them with these numbers.
#pragma once

#include "platform/win/message.h"

// To a video window's owner: wParam the new play state (0 idle, 1 starting, 2 subscribed, 3 playing).
#define WM_PLAY_STATE (WM_USER + 1049)
// To a video window itself: hide the busy animation (wParam 0).
#define WM_PLAY_LOADING_HIDE (WM_USER + 1050)
// To a video window itself: show the busy animation; wParam its time-out in seconds (outside 1..3599: 5).
#define WM_PLAY_LOADING_SHOW (WM_USER + 1051)
// To a video window itself: its "REC" mark follows its local recording (sent by any thread that starts or stops
// one).
#define WM_PLAY_RECORD_MARK (WM_USER + 1052)
// To a video window itself: the player wrote the last snapshot.
#define WM_PLAYER_SNAPSHOT (WM_USER + 1001)
// To a pane's toolbar: its record button shows recording, or idle.
#define WM_VIDEOBAR_RECORDING (WM_USER + 1003)
#define WM_VIDEOBAR_IDLE (WM_USER + 1004)
// To the live-view grid: apply the layout file.
#define WM_LOAD_SCREENSAVE (WM_USER + 1070)
// To the live-view grid from the status callback: the camera of wParam (login handle) reported its recording
// state; the current pane stops its local recording when it plays that camera.
#define WM_RECORD_STATE_STOP (WM_USER + 1072)
