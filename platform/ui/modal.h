// The modal loops running on the UI thread, seen from outside them: a program that closes while dialogs or
// questions are open ends them first (their callers then return), and only then ends its own loop.
#pragma once

#include <vector>

#include "platform/win/types.h"

namespace ui {

// The windows of the modal loops running inside the modal loop of `window` (every modal loop of the thread when
// `window` runs none), innermost first; loops already ended but not yet returned are listed too. End them with
// EndModalLoop (app.h).
std::vector<HWND> ModalWindowsInside(HWND window);

}  // namespace ui
