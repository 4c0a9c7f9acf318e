// The rows of a generated form: top to bottom in the order of the fields' control ids, each a right-aligned
// caption followed by the field's controls, inside the host's frame.
#include "BaseClass/forms/DataBaseDlg.h"

#include "platform/ui/static.h"

namespace {

// Also the height given to a row's extra control, and the distance from a placed frame's top down
// to its first row.
constexpr int kCaptionHeight = 25;
constexpr int kRowGap = 5;
constexpr int kDefaultRowHeight = 22;
// Boxes, buttons and pictures beside each other start here, left of the control column's end of caption.
constexpr int kSideBySideX = 175;
// With the default widths the second control of a row starts at 20 + 140 + 5 + 160 + 5 = 330,
// which leaves it 80 before this third one.
constexpr int kSliderExtraX = 410;

// The rectangle starts at 0,0, so only its width and height say anything about the control.
CRect ClientRectOf(CWnd* control) {
  CRect rect;
  control->GetClientRect(&rect);
  return rect;
}

}  // namespace

// Ids without a control in the host are skipped, and a null array does nothing.
int CDataBaseDlg::ShowControls(const int* ids, int count, int showCommand) {
  for (int i = 0; ids != nullptr && i < count; ++i) {
    if (CWnd* control = m_pOwner->GetDlgItem(ids[i])) control->ShowWindow(showCommand);
  }
  return 0;
}

int CDataBaseDlg::EnableControls(const int* ids, int count, int enable) {
  for (int i = 0; ids != nullptr && i < count; ++i) {
    if (CWnd* control = m_pOwner->GetDlgItem(ids[i])) control->EnableWindow(enable);
  }
  return 0;
}

// The row cursor is in client coordinates of the host; every Place method reads or moves it, so
// set it before the rows that depend on it.
int CDataBaseDlg::SetRowY(int y) {
  m_nCurY = y;
  return m_nCurY;
}

int CDataBaseDlg::AdvanceRow(int dy) {
  m_nCurY += dy;
  return m_nCurY;
}

// Returns the cursor for the next row; without a caption or control nothing moves and the row
// takes no space. Only -1 picks the default caption width, while any control width or row height
// below 1 picks its default. With the defaults and height 25 the caption is at x 20, the control
// at 165, the extra control at 330, and the cursor moves by 30.
int CDataBaseDlg::PlaceRow(CWnd* label, CWnd* ctrl, CWnd* extra, int rowHeight, int labelWidth, int ctrlWidth) {
  if (label == nullptr || ctrl == nullptr) return m_nCurY;
  if (labelWidth == -1) labelWidth = m_nLabelWidth;
  if (ctrlWidth < 1) ctrlWidth = m_nCtrlWidth;
  if (rowHeight < 1) rowHeight = kDefaultRowHeight;
  // The alignment styles are values, not separate bits: SS_CENTER left in beside SS_RIGHT would
  // read as SS_ICON.
  label->ModifyStyle(SS_CENTER, SS_RIGHT);
  // Moves the caption down towards the middle of the row: 3 for height 25, 51 for height 120.
  // Beside a static control it stays at the top of the row.
  int offset = (rowHeight - 18) / 2;
  if (offset < 0 || ctrl->IsKindOf(RUNTIME_CLASS(CStatic))) offset = 0;
  label->MoveWindow(m_nLeft, m_nCurY + offset, labelWidth, kCaptionHeight);
  // A caller may pass the caption as its own control; it then keeps the caption rectangle.
  if (ctrl != label) ctrl->MoveWindow(m_nLeft + labelWidth + m_nGap, m_nCurY, ctrlWidth, rowHeight);
  if (extra != nullptr) {
    extra->MoveWindow(m_nLeft + 2 * m_nGap + labelWidth + ctrlWidth, m_nCurY, ClientRectOf(extra).Width(),
                      kCaptionHeight);
  }
  m_nCurY += rowHeight + kRowGap;
  return m_nCurY;
}

int CDataBaseDlg::PlaceRowPtr(CWnd* label, CWnd* ctrl, int rowHeight, int labelWidth, int ctrlWidth) {
  return PlaceRow(label, ctrl, nullptr, rowHeight, labelWidth, ctrlWidth);
}

int CDataBaseDlg::PlaceRowById(int labelId, int ctrlId, int rowHeight, int labelWidth, int ctrlWidth) {
  return PlaceRow(m_pOwner->GetDlgItem(labelId), m_pOwner->GetDlgItem(ctrlId), nullptr, rowHeight, labelWidth,
                  ctrlWidth);
}

// The cursor moves to y even when the control is missing. With the control present it ends 25
// below y, so a frame at 10 has its first row at 35.
int CDataBaseDlg::PlaceAt(int id, int x, int y) {
  m_nCurY = y;
  CWnd* control = m_pOwner->GetDlgItem(id);
  if (control == nullptr) return 0;
  control->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  const auto text = m_mapTexts.find(id);
  if (text != m_mapTexts.end() && !text->second.IsEmpty()) control->SetWindowText(text->second);
  // GrowRow needs this top to work out the frame's height.
  m_mapGroupTop[id] = y;
  m_nCurY = y + kCaptionHeight;
  return m_nCurY;
}

// Closes a frame opened by PlaceAt, after its rows are placed. With top 10 and the cursor at 95
// the height becomes 95, so the frame ends at 105, where the cursor is left. The recorded top is
// used up, so another call needs a new PlaceAt; without one the top counts as 0.
int CDataBaseDlg::GrowRow(int id, int width) {
  CWnd* control = m_pOwner->GetDlgItem(id);
  if (control == nullptr) return 0;
  const auto found = m_mapGroupTop.find(id);
  const int top = found != m_mapGroupTop.end() ? found->second : 0;
  const int oldCursor = m_nCurY;
  m_nCurY += 10;
  control->SetWindowPos(nullptr, 0, 0, width, oldCursor - top + 10, SWP_NOMOVE | SWP_NOZORDER);
  m_mapGroupTop.erase(id);
  return m_nCurY;
}

// A negative y means the current row, and a negative width or height keeps the client size; x is
// used as given. The cursor does not move.
int CDataBaseDlg::MoveCtrl(int id, int x, int y, int width, int height) {
  CWnd* control = m_pOwner->GetDlgItem(id);
  if (control == nullptr) return 0;
  const CRect client = ClientRectOf(control);
  if (y < 0) y = m_nCurY;
  if (width < 0) width = client.Width();
  if (height < 0) height = client.Height();
  control->MoveWindow(x, y, width, height);
  return 0;
}

// One row of height 25 in an area with top 0 gives: frame at 10, row at 35, cursor 65, frame
// closed at 75, form height 85.
int CDataBaseDlg::LayoutForm(int frameId, const RECT& area) {
  m_nFormHeight = 0;
  // Leaves 10 on each side, matching the frame's left edge at area.left + 10.
  m_nFormWidth = (area.right - area.left) - 20;
  if (m_mapFieldsById.empty()) return 0;
  if (frameId >= 1) {
    PlaceAt(frameId, area.left + 10, area.top + 10);
  } else {
    m_nCurY = area.top + 10;
  }
  for (const auto& entry : m_mapFieldsById) {
    _FORM_FIELD* field = entry.second;
    PlaceField(field, area);
    if (field->label != nullptr) field->label->ShowWindow(SW_SHOW);
    for (CWnd* control : field->ctrls) {
      if (control != nullptr) control->ShowWindow(SW_SHOW);
    }
  }
  // Path edits of pictures hold a value, not a view: they stay hidden.
  for (const auto& entry : m_mapPictureFields) {
    // Pictures sit in the even slots and their path edits in the odd ones. This has to follow the
    // loop above, which shows every control.
    for (int slot = 1; slot < kFormFieldCtrls; slot += 2) {
      if (entry.second->ctrls[slot] != nullptr) entry.second->ctrls[slot]->ShowWindow(SW_HIDE);
    }
  }
  // Must come after all rows, because the frame's height is taken from the cursor.
  if (frameId >= 1) GrowRow(frameId, m_nFormWidth);
  m_nFormHeight = m_nCurY - area.top + 10;
  return m_nFormHeight;
}

// Puts the field's controls from firstSlot on (every slotStep-th) beside each other from x on the row y; with
// wrap, a control that would pass the area width starts a new line 26 lower.
void CDataBaseDlg::PlaceSideBySide(_FORM_FIELD* field, int firstSlot, int slotStep, int x, int y, int width,
                                   int height, int gap, int areaWidth, bool wrap) {
  for (int slot = firstSlot; slot < kFormFieldCtrls; slot += slotStep) {
    CWnd* control = field->ctrls[slot];
    if (control == nullptr) continue;
    // In an area 500 wide, boxes of 100 with a gap of 10 go to 175, 285 and 395; the next would
    // end at 605 and wraps. The cursor moves along with y, so that the following row starts below
    // the added line.
    if (wrap && x + width > areaWidth) {
      x = kSideBySideX;
      y += 26;
      m_nCurY += 26;
    }
    control->MoveWindow(x, y, width, height);
    x += width + gap;
  }
}

void CDataBaseDlg::PlaceField(_FORM_FIELD* field, const RECT& area) {
  const std::string& type = field->type;
  const bool sized = field->height >= 1 && field->width >= 1;
  const int areaWidth = area.right - area.left;
  // Kept because PlaceRow moves the cursor on, while the controls placed separately belong on the
  // same line.
  const int rowY = m_nCurY;
  CWnd** ctrls = field->ctrls;
  if (type == "intrang" || type == "int") {
    if (ctrls[2] != nullptr) {
      const CRect client = ClientRectOf(ctrls[2]);
      ctrls[2]->MoveWindow(kSliderExtraX, rowY, client.Width(), client.Height(), FALSE);
    }
    PlaceRow(field->label, ctrls[0], ctrls[1], 25, -1, -1);
  } else if (type == "text" || type == "password" || type == "showtext" || type == "string" || type == "date") {
    PlaceRowPtr(field->label, ctrls[0], sized ? field->height : 25, -1, sized ? field->width : -1);
  } else if (type == "textarea") {
    PlaceRowPtr(field->label, ctrls[0], sized ? field->height : 120, -1, sized ? field->width : 400);
  } else if (type == "image" || type == "imagelist") {
    const int height = sized ? field->height : 200;
    const int width = sized ? field->width : 200;
    PlaceRowPtr(field->label, ctrls[0], height, -1, width);
    // The call above sets the caption and the row's height; this one then moves all pictures, the
    // first included, to 175, 385 and so on for width 200. Step 2 passes over the path edits.
    if (type == "imagelist") PlaceSideBySide(field, 0, 2, kSideBySideX, rowY, width, height, 10, areaWidth, false);
  } else if (type == "help") {
    // The help text spans its own width from the caption column; no control column.
    const int height = sized ? field->height : 25;
    if (field->label != nullptr) {
      field->label->MoveWindow(m_nLeft, rowY, field->width >= 1 ? field->width : 400, height);
      m_nCurY += height + kRowGap;
    }
  } else if (type == "itemlist") {
    PlaceRow(field->label, ctrls[0], ctrls[1], 25, -1, field->width);
  } else if (type == "selectlist" || type == "enum" || type == "bool") {
    PlaceRow(field->label, ctrls[0], ctrls[1], 25, -1, -1);
  } else if (type == "checkbox") {
    PlaceRowPtr(field->label, ctrls[0], 25, -1, 26);
  } else if (type == "cmd" || type == "switch") {
    PlaceRowPtr(field->label, ctrls[0], 25, -1, 84);
  } else if (type == "checkboxlist") {
    PlaceRowPtr(field->label, ctrls[0], 25, -1, 26);
    // Moves the first box again, from the control column to the common start; wrapped lines add
    // their 26 to the cursor already advanced above.
    PlaceSideBySide(field, 0, 1, kSideBySideX, rowY, field->width >= 1 ? field->width : 100, 20, 10, areaWidth,
                    true);
  } else if (type == "linebutton" || type == "button") {
    PlaceRowPtr(field->label, ctrls[0], 25, -1, -1);
    PlaceSideBySide(field, 0, 1, kSideBySideX, rowY - 3, 120, 26, 10, areaWidth, true);
  } else if (type == "cmdlist") {
    PlaceRow(field->label, ctrls[0], ctrls[1], 22, 160, -1);
  } else if (type == "usercmd") {
    if (ctrls[2] != nullptr) {
      const CRect client = ClientRectOf(ctrls[2]);
      ctrls[2]->MoveWindow(kSliderExtraX, rowY, client.Width(), client.Height(), FALSE);
    }
    PlaceRow(field->label, ctrls[0], ctrls[1], 22, 160, 175);
  } else if (type == "xywh" || type == "XYWH") {
    // Places the caption and advances the cursor; the first control gets its final position in the
    // loop below.
    PlaceRowPtr(field->label, ctrls[0], 25, -1, -1);
    static const int kCaptionWidths[4] = {16, 16, 32, 36};
    int x = 160;
    // Even slots are the small captions, odd slots their edits. The captions land at x 160, 233,
    // 306 and 395, the edits at 179, 252, 341 and 434.
    for (int i = 0; i < 4; ++i) {
      if (ctrls[i * 2] != nullptr) ctrls[i * 2]->MoveWindow(x, rowY, kCaptionWidths[i], 22);
      x += kCaptionWidths[i] + 3;
      if (ctrls[i * 2 + 1] != nullptr) ctrls[i * 2 + 1]->MoveWindow(x, rowY, 52, 22);
      x += 54;
    }
  }
}
