// ShellExecute: opening a file with the desktop's viewer for its type. The layer runs the viewer program
// directly (never through a shell), so a file name cannot become a command. The viewer is `xdg-open` unless
// TELVANE_OPEN_COMMAND names another program.
#pragma once

#include "platform/win/types.h"

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOW 5

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// An "http://" or "https://" address (any case) goes to the viewer unchanged, as the desktop's browser. An
// executable file directly in the program folder (a trailing ".exe" stands for the file without it) is started
// instead, detached and without a window, with the parameters as its arguments; nothing else is ever run. Only
// the "open" verb (in any case, or a null verb) is known; parameters are not passed to a viewer. The result is
// greater than 32 on success, else one of the SE_ERR_ codes (SE_ERR_NOASSOC when no viewer could be started).
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT showCommand);
inline HINSTANCE ShellExecute(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                              INT showCommand) {
  return ShellExecuteW(hwnd, operation, file, parameters, directory, showCommand);
}
