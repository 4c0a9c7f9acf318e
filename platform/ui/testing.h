// Helpers for tests of windows, headless (QT_QPA_PLATFORM=offscreen): real input through Qt events (click,
// type, pick), pumping until a condition holds, scripted answers to the next modal dialog or message box, and
// saving a window as PNG.
#pragma once

#include <QImage>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/filedialog.h"
#include "platform/ui/window.h"

namespace ui::testing {

// Runs the UI thread's events and messages until the condition holds or the time-out passes; true when it held.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Runs events and messages for about the given time.
void PumpFor(int milliseconds);

// Mouse input at a point of the window's client area (the centre when none is given), as Qt delivers it.
void MouseMove(HWND hwnd, POINT client, bool leftHeld = false);  // leftHeld: a drag with the left button down
void MouseLeave(HWND hwnd);
void MouseDown(HWND hwnd, POINT client, bool right = false);
void MouseUp(HWND hwnd, POINT client, bool right = false);
void DoubleClick(HWND hwnd, POINT client);
// A left click (move, press, release) and a pump of the messages it caused.
void Click(HWND hwnd);
void Click(HWND hwnd, POINT client);
// Keys to the window that has the focus (the window is given the focus first).
void KeyPress(HWND hwnd, int virtualKey, const std::wstring& text = L"");
// Types the text into the window, one key per character.
void Type(HWND hwnd, const std::wstring& text);
// Picks an item of a combo box or list box by its text (CB_SELECTSTRING/LB semantics) as the user would, with
// the selection notification to the parent. False when no item has that text.
bool PickItem(HWND hwnd, const std::wstring& text);

// Answers the next modal loop that starts (DoModal, MessageBox) by calling the script with its window; the
// script may click buttons, type, or call EndDialog. Scripts queue in order; each answers one modal loop.
void AnswerNextModal(std::function<void(HWND)> script);
// Answers the next message box by pressing the button with this id; its text and caption are stored when asked.
// A box without that button is closed unanswered (IDCANCEL), with a line on the standard error.
void AnswerNextMessageBox(int buttonId, std::wstring* text = nullptr, std::wstring* caption = nullptr);
// Answers the next popup menu (TrackPopupMenu) by choosing the command id (0 cancels) without showing it; the
// menu is stored when asked.
void AnswerNextPopupMenu(UINT commandId, HMENU* shown = nullptr);
// Answers the next file or folder dialog with these native paths (none cancels); the request is stored when
// asked.
void AnswerNextFileDialog(std::vector<std::string> nativePaths, FileDialogRequest* seen = nullptr);
// How many scripted answers are still waiting.
int PendingAnswers();

// How many times MessageBeep ran in this process.
int BeepCount();

// The window as shown (its widget and children), and saving it as PNG (false on failure).
QImage Grab(HWND hwnd);
bool SaveWindowPng(HWND hwnd, const std::string& path);

}  // namespace ui::testing
