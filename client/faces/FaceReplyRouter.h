// Where the camera's face-library replies go: every listed window (the device tab's face page and each open
// face-sending dialog) gets its own posted copy (WM_FACE_AUX_REPLY), so a reply never waits for a window thread
// and a window that leaves the list is never reached afterwards. The list's lock is held only for the walk.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

void ListFaceReplyWindow(HWND window);
void UnlistFaceReplyWindow(HWND window);
// SDK thread: posts a copy of a face-library reply (command 752, 753, 754, 759 or 761 in the low 24 bits) to
// every listed window. Other replies are not offered.
void OfferFaceReply(int64_t loginHandle, uint32_t value, const char* text);
