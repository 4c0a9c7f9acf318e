/*
 * Measures a control's text with the control's own font selected, and moves a dialog's controls by
 * id, passing over an id the dialog lacks.
 */
#include "client/cameratools/FixedLayout.h"

#include "platform/ui/dc.h"

namespace tools {

int TextWidth(CWnd* control) {
  CString text;
  control->GetWindowText(text);
  CClientDC dc(control);
  CFont* old = dc.SelectObject(control->GetFont());
  const int width = dc.GetTextExtent(text).cx;
  dc.SelectObject(old);
  return width;
}

void Place(CWnd* dialog, int id, int x, int y, int width, int height) {
  if (CWnd* control = dialog->GetDlgItem(id)) control->MoveWindow(x, y, width, height);
}

}  // namespace tools
