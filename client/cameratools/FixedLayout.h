// Helpers of the dialogs that place their controls in fixed client pixels and scroll when smaller than their
// content (the OSD and time dialogs).
#pragma once

#include "platform/ui/wnd.h"

namespace tools {

// The width of a control's text in its own font.
int TextWidth(CWnd* control);

// Moves a dialog's control to client pixels (scrolled content may start above or left of the client area).
void Place(CWnd* dialog, int id, int x, int y, int width, int height);

}  // namespace tools
