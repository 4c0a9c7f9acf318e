// The main window's view menu ("视图" / "播放窗口"): the twelve layouts and "停止播放" of the live-view grid.
#pragma once

#include "platform/win/types.h"

class CMenu;

constexpr UINT kViewMenuFirst = 899;
constexpr UINT kViewMenuLast = 913;

// Appends the view submenu to a popup; nothing while there is no grid.
void AppendViewMenu(CMenu& menu);
// Runs a view-menu command on the grid; nothing while there is no grid or for an id that is not one of them.
void RunViewCommand(UINT id);
