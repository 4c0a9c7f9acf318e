/*
 * Gives dialogs a skinned background, a title strip that drags the window, row-by-row control
 * placement, scrolling and texts posted from other threads. The background is rendered once per
 * client size into a memory DC, and each erase copies it to the window. Placement works through a
 * cursor: SetLayout and SetRowY set it up, PlaceRow moves it down, and PlaceRowList and MoveCtrl
 * can refer back to the row just placed. A size change runs Relayout, which calls the
 * LayoutScrolled hook with the negated scroll offsets and then adjusts the scroll bars. The free
 * functions work on any window's controls and take id lists that end with 0.
 */
#include "BaseClass/TBaseDialog.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "BaseClass/DrawHelpers.h"
#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "BaseClass/MainDlgServices.h"
#include "platform/ui/app.h"
#include "platform/ui/dc.h"
#include "platform/win/format.h"

namespace {

// Title strips of style 100: nine-grid borders and the title box as fractions of a 938-pixel-wide design.
constexpr int kStripBorderX = 40;
constexpr int kStripBorderY = 2;
constexpr int kDesignWidth = 938;
constexpr int kTitleBoxLeft = 355;
constexpr int kTitleBoxWidth = 220;
constexpr int kFrameBorder = 10;
constexpr int kCloseButtonRightGap = 36;
constexpr int kCloseButtonTop = 3;
constexpr int kCloseButtonSize = 32;

int ClientHeight(const CWnd* wnd) {
  CRect client;
  wnd->GetClientRect(&client);
  return client.Height();
}

// The runtime class name must match exactly, so a class derived from a combo box under a runtime
// name of its own is laid out as an ordinary field.
bool IsComboBoxClass(const CWnd* wnd) {
  const char* name = wnd->GetRuntimeClass()->m_lpszClassName;
  return std::strcmp(name, "CComboBox") == 0 || std::strcmp(name, "CComboBoxEx") == 0;
}

// A window without a parent keeps its screen coordinates.
CRect WindowRectInParent(const CWnd* wnd) {
  CRect rect;
  wnd->GetWindowRect(&rect);
  if (CWnd* parent = wnd->GetParent()) parent->ScreenToClient(&rect);
  return rect;
}

}  // namespace

IMPLEMENT_DYNAMIC(TBaseDialog, CDialogEx)

BEGIN_MESSAGE_MAP(TBaseDialog, CDialogEx)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_NCHITTEST()
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_VSCROLL()
  ON_WM_HSCROLL()
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR()
  ON_MESSAGE(WM_POST_TEXT, OnPostText)
  ON_WM_DESTROY()
  ON_COMMAND(IDC_BASEDLG_CLOSE, OnCancel)
END_MESSAGE_MAP()

TBaseDialog::TBaseDialog(UINT templateId, CWnd* parent, const wchar_t* skinImage, const wchar_t* lang)
    : CDialogEx(templateId, parent), CLang((InstallLangWindowHost(), lang), this) {
  // The comma expression in the initializer above installs the window host before CLang's
  // constructor runs with this dialog.
  m_brBack.CreateSolidBrush(kBaseDlgBackColor);
  if (skinImage != nullptr) LoadSkinImage(skinImage, kSkinPlain, -1);
}

TBaseDialog::~TBaseDialog() {
  delete m_pSkinImage;
  m_pSkinImage = nullptr;
  delete m_pMemDC;
  m_pMemDC = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Skin and title.

int TBaseDialog::LoadSkinImage(const wchar_t* imageName, int skinStyle, int titleHeight) {
  delete m_pMemDC;  // the background is rendered again
  m_pMemDC = nullptr;
  m_nSkinStyle = skinStyle;
  m_nTitleHeight = titleHeight;
  // Without a name only the style and the title height change; a picture loaded earlier stays in
  // use.
  if (imageName == nullptr || imageName[0] == L'\0') return -2;
  m_strSkinPath = g_strSkinDir + imageName;
  delete m_pSkinImage;
  m_pSkinImage = new CImageEx;
  // A file that does not load leaves an image without picture, painted as if there were no skin.
  m_pSkinImage->Load(m_strSkinPath);
  return 0;
}

int TBaseDialog::SetTitle(const wchar_t* title, COLORREF color) {
  // The title is drawn into the cached background, so a new text or colour shows when that is
  // rendered again, after a size change or LoadSkinImage. An empty title makes DrawTitle use the
  // window text.
  m_strTitle = title != nullptr ? title : L"";
  return SetTitleColor(color);
}

int TBaseDialog::SetTitleColor(COLORREF color) {
  m_crTitle = color;
  return 0;
}

int TBaseDialog::SetCloseButton() {
  if (m_nCloseButton == 0 || !::IsWindow(m_btnClose.GetSafeHwnd())) return 0;
  // The state doubles as a "picture loaded" mark, so repeated calls show and move the button
  // without reading the file again.
  if (m_nCloseButton < kCloseButtonLoaded) {
    m_btnClose.LoadImage(g_strSkinDir + L"close.bmp", CPngButton::kModeStripResize);
    m_nCloseButton = kCloseButtonLoaded;
  }
  m_btnClose.ShowWindow(SW_SHOW);
  CRect client;
  GetClientRect(&client);
  // In a client area 400 wide the button runs from 364 to 396, leaving 4 pixels to the edge.
  // OnSize repeats the same placement.
  m_btnClose.MoveWindow(client.Width() - kCloseButtonRightGap, kCloseButtonTop, kCloseButtonSize, kCloseButtonSize);
  return 0;
}

void TBaseDialog::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  // The button is bound only when the state is already non-zero at this point, so a dialog that
  // wants one must set it before the data exchange; SetCloseButton does nothing for an unbound
  // button.
  if (m_nCloseButton != 0) DDX_Control(dx, IDC_BASEDLG_CLOSE, m_btnClose);
}

// ---------------------------------------------------------------------------------------------------------------
// Keyboard and closing.

BOOL TBaseDialog::PreTranslateMessage(MSG* msg) {
  // Swallowed before it is dispatched, so that a space does not press the focused button; text
  // fields still get theirs.
  if (IsPressingSpace(msg)) return TRUE;
  return CDialogEx::PreTranslateMessage(msg);
}

// Left empty so that the default OK handling does not close the dialog; a derived dialog that
// wants it overrides this.
void TBaseDialog::OnOK() {}

void TBaseDialog::OnCancel() {
  // The close button's command arrives here too. With a title height of 10 or less, such as the
  // constructor's -1, the request is ignored and the dialog stays open.
  if (m_nTitleHeight > 10) CDialogEx::OnCancel();
}

int TBaseDialog::OnEscapeKey() { return 0; }

// ---------------------------------------------------------------------------------------------------------------
// Mouse.

bool TBaseDialog::InTitleStrip(CPoint client) const {
  // A title height of 0 or -1 means no strip. The leftmost pixel column is outside it, while the
  // row at exactly the title height is inside.
  return m_nTitleHeight > 0 && client.x > 0 && client.y <= m_nTitleHeight;
}

void TBaseDialog::OnLButtonDown(UINT flags, CPoint point) {
  m_bDragging = true;
  CDialogEx::OnLButtonDown(flags, point);
  // Posing as a press on a real caption lets the system run the window move itself.
  if (InTitleStrip(point)) PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

void TBaseDialog::OnLButtonUp(UINT flags, CPoint point) {
  m_bDragging = false;
  CDialogEx::OnLButtonUp(flags, point);
}

LRESULT TBaseDialog::OnNcHitTest(CPoint point) {
  const LRESULT hit = CDialogEx::OnNcHitTest(point);
  CPoint client = point;
  ScreenToClient(&client);
  CRect rect;
  GetClientRect(&rect);
  // The strip counts as caption only after a press was seen. Were it reported so at all times, the
  // first press would go to the non-client handling and never reach OnLButtonDown.
  if (rect.PtInRect(client) && m_bDragging && InTitleStrip(client)) return HTCAPTION;
  return hit;
}

// ---------------------------------------------------------------------------------------------------------------
// Size and painting.

void TBaseDialog::OnSize(UINT type, int cx, int cy) {
  // Size messages can arrive before the button's window exists, hence the window test.
  if (m_nCloseButton != 0 && ::IsWindow(m_btnClose.GetSafeHwnd())) {
    m_btnClose.MoveWindow(cx - kCloseButtonRightGap, kCloseButtonTop, kCloseButtonSize, kCloseButtonSize);
  }
  CDialogEx::OnSize(type, cx, cy);
  SetRoundWindowRgn(this);
  // Runs after the base handling, so the controls are laid out for the new client size.
  Relayout();
}

bool TBaseDialog::HasSkinPicture() const { return m_pSkinImage != nullptr && m_pSkinImage->m_pBitmap != nullptr; }

void TBaseDialog::OnPaint() {
  if (HasSkinPicture()) {
    // Everything is drawn in OnEraseBkgnd: beginning the paint erases (when asked) and validates.
    CPaintDC validate(this);
    return;
  }
  CDialogEx::OnPaint();
}

int TBaseDialog::DrawExtra(CDC*, CDC*, const CRect&, bool) { return 0; }

BOOL TBaseDialog::OnEraseBkgnd(CDC* dc) {
  if (!HasSkinPicture() || dc == nullptr) return CDialogEx::OnEraseBkgnd(dc);
  CRect client;
  GetClientRect(&client);
  bool fresh = false;
  // Rendering is repeated only when the size differs or the cache was dropped by LoadSkinImage or
  // OnDestroy.
  if (m_pMemDC == nullptr || m_pMemDC->Area().Size() != client.Size()) {
    delete m_pMemDC;
    m_pMemDC = new TMemDC(dc, &client, false);
    m_pMemDC->FillSolidRect(&client, kBaseDlgBackColor);
    RenderSkin(client);
    fresh = true;
  }
  // Called on every erase, not just after rendering; the last argument tells an override that the
  // cache was just rebuilt and holds nothing it drew earlier.
  DrawExtra(m_pMemDC, dc, client, fresh);
  const BOOL result = CDialogEx::OnEraseBkgnd(dc);
  // Copied after the default erase, so the cached picture covers whatever that painted.
  dc->BitBlt(client.left, client.top, client.Width(), client.Height(), m_pMemDC, client.left, client.top, SRCCOPY);
  return result;
}

void TBaseDialog::RenderSkin(const CRect& client) {
  const int width = client.Width();
  const int height = client.Height();
  if (m_nSkinStyle == kSkinPlain) {
    // This style takes the borders stored with the image and draws no title.
    const RECT& border = m_pSkinImage->m_rcBorder;
    m_pSkinImage->DrawNineGrid(m_pMemDC, 0, 0, width, height, border.left, border.top, border.right, border.bottom);
    return;
  }
  if (m_nSkinStyle == kSkinTitleStrip && m_nTitleHeight > 0) {
    m_pSkinImage->DrawNineGrid(m_pMemDC, 0, 0, width, m_nTitleHeight, kStripBorderX, kStripBorderY, kStripBorderX,
                               kStripBorderY);
    // The title box scales with the window: at 469 pixels, half the design width, it starts at 177
    // and is 110 wide (integer division drops the half).
    const int left = width * kTitleBoxLeft / kDesignWidth;
    DrawTitle(CRect(left, 0, left + width * kTitleBoxWidth / kDesignWidth, m_nTitleHeight));
    return;
  }
  // The upper border covers the title and 2 pixels more, so the nine-grid does not stretch the
  // title part vertically: a title height of 30 gives a border of 32.
  const int top = m_nTitleHeight > 0 ? m_nTitleHeight + 2 : 2;
  m_pSkinImage->DrawNineGrid(m_pMemDC, 0, 0, width, height, kFrameBorder, top, kFrameBorder, kFrameBorder);
  // A height of -1 becomes an empty box, which DrawTitle extends to the height of the text.
  DrawTitle(CRect(0, 0, width, std::max(m_nTitleHeight, 0)));
}

void TBaseDialog::DrawTitle(const CRect& box) {
  CString title = m_strTitle;
  if (title.IsEmpty()) GetWindowText(title);
  LOGFONT logFont{};
  CFont* dialogFont = CDialogEx::GetFont();
  if (dialogFont != nullptr && dialogFont->GetSafeHandle() != nullptr) dialogFont->GetLogFont(&logFont);
  // Only the face and the other attributes come from the dialog's font; weight and size are the
  // same for all titles.
  logFont.lfWeight = 800;
  logFont.lfWidth = 10;
  logFont.lfHeight = 22;
  CFont font;
  font.CreateFontIndirect(&logFont);
  CFont* oldFont = m_pMemDC->SelectObject(&font);
  const CSize extent = m_pMemDC->GetTextExtent(title);
  CRect text(box);
  const int top = (box.Height() - extent.cy) / 2;
  // Text higher than the box starts at its top and grows downwards: a box of 16 and a text of 22
  // give -3, so the bottom moves to 22. In a box of 40 the same text starts at 9.
  if (top < 0) {
    text.bottom = text.top + extent.cy;
  } else {
    text.top += top;
  }
  m_pMemDC->SetTextColor(m_crTitle);
  m_pMemDC->SetBkMode(TRANSPARENT);
  // A title longer than its box (English titles in the narrow box of the title strip) spills over both ends
  // around the box's centre instead of losing its first and last letters.
  m_pMemDC->DrawText(title, &text, DT_CENTER | DT_NOCLIP);
  // The local font is destroyed on return and must not be selected in the longer-lived memory DC
  // by then.
  m_pMemDC->SelectObject(oldFont);
}

HBRUSH TBaseDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (m_nSkinStyle == kSkinTitleStrip &&
      (ctlColor == CTLCOLOR_MSGBOX || ctlColor == CTLCOLOR_BTN || ctlColor == CTLCOLOR_DLG ||
       ctlColor == CTLCOLOR_STATIC)) {
    dc->SetTextColor(RGB(255, 255, 255));
    dc->SetBkMode(TRANSPARENT);
    // The brush belongs to the dialog and must outlive the painting, so a temporary one would not
    // do here. Edit fields and lists keep their default colours.
    return static_cast<HBRUSH>(m_brBack);
  }
  return CDialogEx::OnCtlColor(dc, wnd, ctlColor);
}

// ---------------------------------------------------------------------------------------------------------------
// Texts from other threads.

int TBaseDialog::PostText(int id, const wchar_t* format, ...) {
  // Without a window there is no queue to post to, so the text is dropped and -1 returned.
  if (!::IsWindow(GetSafeHwnd())) return -1;
  va_list args;
  va_start(args, format);
  std::wstring text = win::FormatV(format != nullptr ? format : L"", args);
  va_end(args);
  // Longer texts are cut, not refused. The copy below includes the terminating zero, so
  // kPostTextBufferChars must stay larger than kPostTextMaxChars.
  if (text.size() > static_cast<size_t>(kPostTextMaxChars)) text.resize(kPostTextMaxChars);
  auto* buffer = new wchar_t[kPostTextBufferChars];
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  // A successful post hands the buffer to the message, and OnPostText frees it; only after a
  // failed post does it still belong to this call.
  if (!PostMessage(WM_POST_TEXT, reinterpret_cast<WPARAM>(buffer), static_cast<LPARAM>(id))) {
    delete[] buffer;
    return -1;
  }
  return 0;
}

LRESULT TBaseDialog::OnPostText(WPARAM wParam, LPARAM lParam) {
  auto* text = reinterpret_cast<wchar_t*>(wParam);
  OnText(static_cast<int>(lParam), text);
  // The buffer ends here, so an OnText override that needs the text later must copy it.
  delete[] text;
  return 0;
}

int TBaseDialog::OnText(int, const wchar_t* text) {
  if (text == nullptr) return 0;  // a bare change notice
  if (CWnd* status = GetDlgItem(IDC_BASEDLG_STATUS)) status->SetWindowText(text);
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Hooks, combo boxes and control lists.

int TBaseDialog::InitLayout() { return 0; }

int TBaseDialog::OnTabNotify(WPARAM, LPARAM, LPARAM) { return 0; }

int TBaseDialog::LayoutScrolled(int, int, int, int) { return 0; }

int TBaseDialog::SelectComboTextWnd(CWnd* combo, const wchar_t* text) {
  if (combo == nullptr || !::IsWindow(combo->GetSafeHwnd())) return -1;
  // Starting at -1 searches the whole list. The match covers the full entry but ignores case; when
  // none is found the current selection stays.
  const LRESULT index = combo->SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text != nullptr ? text : L""));
  // Setting the selection by message sends the parent no selection-change notice, so a caller that
  // depends on one must act itself.
  if (index != CB_ERR) combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
  return 0;
}

int TBaseDialog::SelectComboText(int id, const wchar_t* text) { return SelectComboTextWnd(GetDlgItem(id), text); }

int TBaseDialog::ShowControls(const int* ids, int count, BOOL show) {
  for (int i = 0; ids != nullptr && i < count; ++i) {
    // These lists are counted, so a 0 is a gap to step over, not the end as in PlaceRowList.
    if (ids[i] == 0) continue;
    if (CWnd* control = GetDlgItem(ids[i])) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
  }
  return 0;
}

int TBaseDialog::EnableControls(const int* ids, int count, BOOL enable) {
  for (int i = 0; ids != nullptr && i < count; ++i) {
    if (CWnd* control = GetDlgItem(ids[i])) control->EnableWindow(enable);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Row layout.

int TBaseDialog::SetLayout(int leftX, int labelWidth, int gap, int rowHeight) {
  // -1 selects the standard margin and gap, and the gap argument is then ignored. A label width or
  // row height of 0 or less keeps the current value.
  if (leftX == -1) {
    m_nLeftX = 15;
    m_nCtrlGap = 10;
  } else {
    m_nLeftX = leftX;
    m_nCtrlGap = gap;
  }
  if (labelWidth > 0) m_nLabelWidth = labelWidth;
  if (rowHeight > 0) m_nRowHeight = rowHeight;
  return 0;
}

int TBaseDialog::SetRowY(int y, int rowGap) {
  m_nRowY = y;
  if (rowGap > 0) m_nRowGap = rowGap;
  return y;
}

int TBaseDialog::AdvanceRow(int dy) {
  m_nRowY += dy;
  return m_nRowY;
}

int TBaseDialog::PlaceRow(CWnd* label, CWnd* field, CWnd* extra, int fieldHeight, int labelWidth, int fieldWidth) {
  // Without a label nothing is moved and the cursor stays, so a missing label drops its whole row.
  if (label == nullptr) return m_nRowY;
  if (labelWidth == -1) labelWidth = m_nLabelWidth;
  const CRect labelRect = WindowRectInParent(label);
  label->MoveWindow(m_nLeftX, m_nRowY + std::max(0, (m_nRowHeight - labelRect.Height()) / 2), labelWidth,
                    m_nRowHeight);
  // Holds for a row with a label alone; a field or an extra control replaces it below with its own
  // right end.
  m_nNextX = m_nLeftX + labelWidth + 5;
  int height = 0;
  if (field != nullptr) {
    // With a left margin of 15, a label of 80, a gap of 10 and a field of 120, the field starts at
    // 105 and the next free x is 230. An extra control 50 wide is placed at 230 and moves the next
    // x to 285.
    const int x = m_nLeftX + labelWidth + m_nCtrlGap;
    if (IsComboBoxClass(field)) {
      height = m_nRowHeight;
      // A caller may pass one window as both label and field; it then counts for the row height
      // but is not moved a second time.
      if (field != label) field->MoveWindow(x, m_nRowY, fieldWidth, m_nRowHeight);
    } else {
      // Without a height of its own the field is 6 pixels lower than the row: a row of 30 gives
      // 24, placed 3 pixels down.
      height = fieldHeight < 1 ? m_nRowHeight - 6 : fieldHeight - 4;
      if (field != label) field->MoveWindow(x, m_nRowY + (m_nRowHeight - height) / 2, fieldWidth, height);
    }
    m_nNextX = m_nCtrlGap + m_nLeftX + labelWidth + fieldWidth + 5;
  }
  if (extra != nullptr) {
    const int extraWidth = WindowRectInParent(extra).Width();
    extra->MoveWindow(fieldWidth + m_nCtrlGap + m_nLeftX + labelWidth + 5, m_nRowY, extraWidth, height);
    m_nNextX = m_nCtrlGap + m_nLeftX + extraWidth + labelWidth + fieldWidth + 10;
  }
  // The step is kept so that PlaceRowList and MoveCtrl can find the top of this row after the
  // cursor has moved on: a row of 30 with a gap of 8 steps 38.
  m_nLastRowStep = std::max(height, m_nRowHeight) + m_nRowGap;
  m_nRowY += m_nLastRowStep;
  return m_nRowY;
}

int TBaseDialog::PlaceRowPtr(CWnd* label, CWnd* field, int fieldHeight, int labelWidth, int fieldWidth) {
  return PlaceRow(label, field, nullptr, fieldHeight, labelWidth, fieldWidth);
}

int TBaseDialog::PlaceRowById(int labelId, int fieldId, int fieldHeight, int labelWidth, int fieldWidth) {
  return PlaceRow(GetDlgItem(labelId), GetDlgItem(fieldId), nullptr, fieldHeight, labelWidth, fieldWidth);
}

int TBaseDialog::PlaceAt(int id, int x, int y) {
  m_nRowY = y;
  CWnd* control = GetDlgItem(id);
  if (control == nullptr) return 0;
  control->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Remembered for GrowRow, which later stretches this control around the rows placed after it.
  m_mapRowY[id] = y;
  m_nRowY = y + m_nRowHeight;
  return y + m_nRowHeight;
}

int TBaseDialog::GrowRow(int id, int width) {
  CWnd* control = GetDlgItem(id);
  if (control == nullptr) return 0;
  const auto found = m_mapRowY.find(id);
  const int top = found != m_mapRowY.end() ? found->second : 0;
  // The control reaches from its remembered top to 10 pixels below the cursor: placed at 20 with
  // the cursor now at 126, it becomes 116 high and the cursor moves to 136.
  control->SetWindowPos(nullptr, 0, 0, width, m_nRowY - top + 10, SWP_NOMOVE | SWP_NOZORDER);
  m_nRowY += 10;
  // The remembered top serves one call; PlaceAt must run again before the next GrowRow of this
  // control.
  m_mapRowY.erase(id);
  return m_nRowY;
}

int TBaseDialog::PlaceRowList(const int* ids, int x, int y, int width, int height, int gap) {
  if (ids == nullptr) return -1;
  // A negative y means the top of the row just placed, a negative x the first free place to its
  // right, so buttons can be appended to a finished row.
  if (y < 0) y = m_nRowY - m_nLastRowStep;
  if (x < 0) x = m_nNextX;
  int firstHeight = -1;
  for (const int* id = ids; *id != 0; ++id) {
    CWnd* control = GetDlgItem(*id);
    // A missing control takes no room; the following ones close up.
    if (control == nullptr) continue;
    const CRect rect = WindowRectInParent(control);
    if (firstHeight < 0) firstHeight = rect.Height();
    // Without a row height the first control found sets the line on which the others are centred.
    const int rowHeight = m_nRowHeight > 0 ? m_nRowHeight : firstHeight;
    const int top = y + (rowHeight - rect.Height()) / 2;
    // Both sizes must be positive to take effect; otherwise each control keeps its own.
    if (width > 0 && height > 0) {
      control->MoveWindow(x, top, width, height);
      x += width + gap;
    } else {
      control->SetWindowPos(nullptr, x, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      x += rect.Width() + gap;
    }
  }
  return 0;
}

int TBaseDialog::MoveCtrl(int id, int x, int y, int width, int height) {
  CWnd* control = GetDlgItem(id);
  if (control == nullptr) return 0;
  const CRect rect = WindowRectInParent(control);
  // Negative coordinates mean the same as in PlaceRowList, and a negative width or height keeps
  // the control's present one.
  if (y < 0) y = m_nRowY - m_nLastRowStep;
  if (x < 0) x = m_nNextX;
  if (width < 0) width = rect.Width();
  if (height < 0) height = rect.Height();
  control->MoveWindow(x, y, width, height);
  return 0;
}

int PlaceRowListAt(CWnd* dialog, const int* ids, int x, int y, int gap, int width, int height) {
  if (ids == nullptr) return -1;
  if (dialog == nullptr) return 0;
  const bool resize = width > 0 && height > 0;
  int centre = 0;
  bool haveCentre = false;
  for (const int* id = ids; *id != 0; ++id) {
    CWnd* control = dialog->GetDlgItem(*id);
    if (control == nullptr) continue;
    const CRect rect = WindowRectInParent(control);
    const int w = resize ? width : rect.Width();
    const int h = resize ? height : rect.Height();
    if (!haveCentre) {
      // The first control found starts at y and fixes the centre line for the rest: with y 10 and
      // heights of 24 and 20 the centre is 22, so the second starts at 12.
      centre = y + h / 2;
      haveCentre = true;
    }
    control->MoveWindow(x, centre - h / 2, w, h);
    x += w + gap;
  }
  return 0;
}

void WidenToText(CWnd* dialog, const int* ids) {
  if (dialog == nullptr || ids == nullptr) return;
  // A push button's frame and margins; a check box's or radio button's box (a skinned one draws its text 25
  // pixels in) or an owner-drawn button's picture; a label's last pixels.
  constexpr int kPushInset = 16, kBoxInset = 28, kLabelInset = 4;
  for (const int* id = ids; *id != 0; ++id) {
    CWnd* control = dialog->GetDlgItem(*id);
    if (control == nullptr) continue;
    wchar_t name[16] = {};
    GetClassName(control->GetSafeHwnd(), name, 15);
    int inset = 0;
    if (std::wcscmp(name, L"Static") == 0) {
      inset = kLabelInset;
    } else if (std::wcscmp(name, L"Button") == 0) {
      const DWORD type = control->GetStyle() & BS_TYPEMASK;
      // A group box spans other controls, so its width does not follow from its caption.
      if (type == BS_GROUPBOX) continue;
      inset = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ? kPushInset : kBoxInset;
    } else {
      continue;
    }
    CString text;
    control->GetWindowText(text);
    // The "&" marks the shortcut letter and is not drawn, so it must not be measured.
    text.Remove(L'&');
    CClientDC dc(control);
    // A fresh DC holds the system's default font; measuring needs the control's own.
    CFont* old = dc.SelectObject(control->GetFont());
    const int need = dc.GetTextExtent(text).cx + inset;
    dc.SelectObject(old);
    const CRect rect = WindowRectInParent(control);
    // Controls only grow; a shorter text leaves the width as it was.
    if (rect.Width() < need) control->SetWindowPos(nullptr, 0, 0, need, rect.Height(), SWP_NOMOVE | SWP_NOZORDER);
  }
}

CRect ChildRectOf(CWnd* dialog, int id) {
  CWnd* control = dialog != nullptr ? dialog->GetDlgItem(id) : nullptr;
  return control != nullptr ? WindowRectInParent(control) : CRect();
}

int PlaceRowListRightTo(CWnd* dialog, const int* ids, int right, int gap) {
  if (dialog == nullptr || ids == nullptr) return right;
  std::vector<CWnd*> controls;
  for (const int* id = ids; *id != 0; ++id) {
    if (CWnd* control = dialog->GetDlgItem(*id)) controls.push_back(control);
  }
  // Starts one gap too far right because the loop subtracts a gap for each control, the last
  // included. With right 400, gap 10 and widths 80 and 60, the second lands at 340 and the first
  // at 250, which is returned.
  int x = right + gap;
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    const CRect rect = WindowRectInParent(*it);
    x -= gap + rect.Width();
    (*it)->SetWindowPos(nullptr, x, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  return controls.empty() ? right : x;
}

int AlignFieldsAfterLabels(CWnd* dialog, const LabelRow* rows, int gap, int limit) {
  if (dialog == nullptr || rows == nullptr) return 0;
  std::vector<int> labels;
  for (const LabelRow* row = rows; row->label != 0; ++row) labels.push_back(row->label);
  labels.push_back(0);
  // Done before measuring, so that the common width below covers the longest label text.
  WidenToText(dialog, labels.data());
  int left = INT_MAX;
  int width = 0;
  for (const LabelRow* row = rows; row->label != 0; ++row) {
    if (CWnd* label = dialog->GetDlgItem(row->label)) {
      const CRect rect = WindowRectInParent(label);
      left = std::min(left, static_cast<int>(rect.left));
      width = std::max(width, rect.Width());
    }
  }
  // None of the labels exists, so there is no column to align to and the fields stay.
  if (left == INT_MAX) return 0;
  const int fieldX = left + width + gap;
  for (const LabelRow* row = rows; row->label != 0; ++row) {
    CWnd* label = dialog->GetDlgItem(row->label);
    if (label != nullptr) {
      const CRect rect = WindowRectInParent(label);
      label->SetWindowPos(nullptr, 0, 0, width, rect.Height(), SWP_NOMOVE | SWP_NOZORDER);
    }
    CWnd* field = dialog->GetDlgItem(row->field);
    if (field == nullptr) continue;
    const CRect rect = WindowRectInParent(field);
    const int dx = fieldX - rect.left;
    CWnd* follower = row->follower != 0 ? dialog->GetDlgItem(row->follower) : nullptr;
    // Both rectangles are read before the field moves, as the follower keeps its distance from the
    // field's right end.
    const CRect after = follower != nullptr ? WindowRectInParent(follower) : CRect();
    // The line's right end: the follower's when there is one, else the field's.
    const int end = (follower != nullptr ? after.right : rect.right) + dx;
    // The overshoot is taken from the field, not the follower. If a field moves from 100 to 130
    // and its follower ended at 360, the line ends at 390; a limit of 380 cuts 10, so a field of
    // 200 becomes 190 and the follower moves by 20.
    const int cut = limit > 0 && end > limit ? end - limit : 0;
    field->MoveWindow(fieldX, rect.top, std::max(rect.Width() - cut, 20), rect.Height());
    if (follower != nullptr) {
      follower->SetWindowPos(nullptr, after.left + dx - cut, after.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
  }
  return fieldX;
}

int ClampDlgItemInt(CWnd* dialog, int id, int minimum, int maximum) {
  CString text;
  if (dialog != nullptr) dialog->GetDlgItemText(id, text);
  // Read wide (the conversion itself holds an overlong number at its limit) and compared before narrowing, so
  // that a number past 32 bits is held to the nearer bound instead of wrapping round to the other.
  const long long value = std::wcstoll(text.GetString(), nullptr, 10);
  // The minimum must not exceed the maximum, as std::clamp requires. With bounds 1 and 99,
  // "5000000000" gives 99, and an empty text reads as 0 and gives 1.
  const int clamped = static_cast<int>(std::clamp<long long>(value, minimum, maximum));
  // A number within bounds is not written back, so the user's spelling, such as "007", stays.
  if (clamped != value && dialog != nullptr) {
    CString written;
    written.Format(L"%d", clamped);
    dialog->SetDlgItemText(id, written);
  }
  return clamped;
}

bool IsPressingSpace(const MSG* msg) {
  if (msg == nullptr || msg->message != WM_KEYDOWN || msg->wParam != VK_SPACE) return false;
  // A text field says so by offering a selection; its space is a character, not a press.
  if (msg->hwnd != nullptr && ::IsWindow(msg->hwnd)) {
    const auto code = static_cast<UINT>(
        ::SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(const_cast<MSG*>(msg))));
    if ((code & DLGC_HASSETSEL) != 0) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Scrolling.

int TBaseDialog::Relayout() {
  CRect client;
  GetClientRect(&client);
  const int oldX = m_nScrollX, oldY = m_nScrollY;
  // The content sizes are read after this call, so an override may update them while it lays out.
  LayoutScrolled(-m_nScrollX, -m_nScrollY, client.Width(), client.Height());
  if (client.Height() >= m_nContentHeight) {
    m_nScrollY = 0;
    // The offset is reset before the range is set, since SetVScrollRange also writes the position
    // from it.
    SetVScrollRange(0);
  } else {
    SetVScrollRange(m_nContentHeight);
  }
  if (client.Width() >= m_nContentWidth) {
    m_nScrollX = 0;
    SetHScrollRange(0);
  } else {
    SetHScrollRange(m_nContentWidth);
  }
  // Content that now fits is laid out again at the origin, not left scrolled away.
  if (oldX != m_nScrollX || oldY != m_nScrollY) {
    LayoutScrolled(-m_nScrollX, -m_nScrollY, client.Width(), client.Height());
  }
  return 0;
}

void TBaseDialog::SetVScrollRange(int maximum) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  // With SIF_DISABLENOSCROLL an unneeded bar is disabled, not hidden, so the client width does not
  // jump when the range changes.
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  info.nMax = maximum;
  // The page size limits how far the bar goes: content of 1000 in a client height of 400 can be
  // scrolled to 601, not to 1000.
  info.nPage = static_cast<UINT>(std::max(ClientHeight(this), 0));
  info.nPos = m_nScrollY;
  SetScrollInfo(SB_VERT, &info, TRUE);
}

void TBaseDialog::SetHScrollRange(int maximum) {
  CRect client;
  GetClientRect(&client);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  info.nMax = maximum;
  info.nPage = static_cast<UINT>(std::max(client.Width(), 0));
  info.nPos = m_nScrollX;
  SetScrollInfo(SB_HORZ, &info, TRUE);
}

void TBaseDialog::ScrollTo(int bar, int position) {
  int minimum = 0, maximum = 0;
  GetScrollRange(bar, &minimum, &maximum);
  // The upper bound is the scroll limit, which allows for the page size; the range's maximum would
  // scroll the content out of view.
  position = std::min(std::max(position, minimum), GetScrollLimit(bar));
  if (bar == SB_VERT) {
    // The offset must be stored before LayoutScrolled is called below with it.
    m_nScrollY = position;
  } else {
    m_nScrollX = position;
  }
  SetScrollPos(bar, position, TRUE);
  CRect client;
  GetClientRect(&client);
  LayoutScrolled(-m_nScrollX, -m_nScrollY, client.Width(), client.Height());
}

void TBaseDialog::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  CRect client;
  GetClientRect(&client);
  const int limit = GetScrollLimit(SB_VERT);
  if (m_nContentHeight < client.Height() || limit <= 0) return;
  // Line and page requests both move a quarter of the visible height: 600 gives 150. Below 8
  // pixels the step is held at 1.
  const int step = client.Height() < 8 ? 1 : client.Height() / 4;
  int minimum = 0, maximum = 0;
  GetScrollRange(SB_VERT, &minimum, &maximum);
  const int current = GetScrollPos(SB_VERT);
  int target = current;
  switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP:
      // Already at the end: returning here avoids a needless new layout. A step past the end is
      // cut by ScrollTo, so 550 plus 100 stops at a limit of 601.
      if (current == minimum) return;
      target = current - step;
      break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
      if (current == limit) return;
      target = current + step;
      break;
    case SB_THUMBTRACK:
      target = static_cast<int>(pos);
      break;
    default:
      // The end of a thumb drag needs no work, as the tracking messages have already moved the
      // content.
      return;
  }
  ScrollTo(SB_VERT, target);
  CDialogEx::OnVScroll(code, pos, bar);
}

void TBaseDialog::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  CRect client;
  GetClientRect(&client);
  if (m_nContentWidth < client.Width()) return;
  // The same quarter-of-the-view step as in OnVScroll; ScrollTo keeps the target within the range.
  const int step = client.Width() < 8 ? 1 : client.Width() / 4;
  const int current = GetScrollPos(SB_HORZ);
  int target = current;
  switch (code) {
    case SB_LINELEFT:
      target = current - step;
      break;
    case SB_LINERIGHT:
      target = current + step;
      break;
    case SB_THUMBTRACK:
      target = static_cast<int>(pos);
      break;
    default:
      return;
  }
  ScrollTo(SB_HORZ, target);
  CDialogEx::OnHScroll(code, pos, bar);
}

// ---------------------------------------------------------------------------------------------------------------
// Other.

void TBaseDialog::OnDestroy() {
  delete m_pMemDC;
  // Cleared so that the destructor's delete has nothing left to free.
  m_pMemDC = nullptr;
  CDialogEx::OnDestroy();
}

int TBaseDialog::PumpMessages() {
  ui::PumpMessages(100);
  // Without a main dialog there are no further events to run and the result is 0; otherwise it is
  // what DoEvents returns.
  if (g_pMainDlg == nullptr) return 0;
  return g_pMainDlg->DoEvents(64);
}
