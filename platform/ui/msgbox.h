// Message boxes. A null caption is the program's title (the application object's name, "Telvane"); the box is
// a modal dialog owned by the given window (or the main window) with the buttons of its type.
#pragma once

#include <string>

#include "platform/ui/winuser.h"

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type);
// What MessageBoxTimeout gives when nobody answered in time.
constexpr int MB_TIMEDOUT = 32000;
// MessageBox that closes by itself after timeoutMs (0: never) and then gives MB_TIMEDOUT.
int MessageBoxTimeout(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type, DWORD timeoutMs);
inline int MessageBoxW(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) { return MessageBox(owner, text, caption, type); }

namespace ui {
// The texts of a message box window while it shows (for test scripts): its text and caption.
bool ReadMessageBox(HWND box, std::wstring* text, std::wstring* caption);
// The language of the texts the system's own dialogs show (message box buttons, the file dialog's labels), as a
// language code ("zh-cn", "en-us", "ru-ru"); any other reads as English, the start.
void SetStandardTextLanguage(const std::wstring& code);
std::wstring StandardTextLanguage();
// One of those texts in that language: 0 OK, 1 Cancel, 2 Yes, 3 No, 4 Abort, 5 Retry, 6 Ignore.
std::wstring StandardText(int which);
}  // namespace ui
