// Texts and message boxes of the video windows, the grid and its toolbar: the main window's language table (the
// Chinese default when there is no main window), boxes captioned "Telvane".
#pragma once

#include "platform/win/cstring.h"
#include "platform/ui/winuser.h"
#include "platform/win/types.h"

CString VideoText(const char* key, const wchar_t* defaultText);
// The box's answer (IDOK, IDYES, ...).
int VideoMessage(HWND owner, const char* key, const wchar_t* defaultText, UINT type = MB_OK);
