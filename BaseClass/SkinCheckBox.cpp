#include "BaseClass/SkinCheckBox.h"

IMPLEMENT_DYNAMIC(CSkinCheckBox, CButton)

BEGIN_MESSAGE_MAP(CSkinCheckBox, CButton)
  ON_WM_ERASEBKGND()
  ON_WM_MOVE()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CSkinCheckBox::CSkinCheckBox() = default;

CSkinCheckBox::~CSkinCheckBox() = default;

void CSkinCheckBox::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  if (m_nChecked == -2) m_nChecked = static_cast<int>(SendMessage(BM_GETCHECK));
  SendMessage(BM_SETSTYLE, BS_OWNERDRAW, TRUE);
  ModifyStyle(WS_TABSTOP, 0);
}

void CSkinCheckBox::Toggle() {
  m_nChecked = m_nChecked != 0 ? 0 : 1;
  if (m_hWnd != nullptr) {
    Invalidate(FALSE);
    Default();
  }
}

void CSkinCheckBox::LoadBitmap(const wchar_t* path) {
  if (m_bLoaded) return;
  m_bLoaded = true;
  HANDLE loaded = ::LoadImage(nullptr, path != nullptr ? path : L"", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  if (loaded != nullptr) {
    m_bitmap.Attach(reinterpret_cast<HGDIOBJ>(loaded));
  } else {
    m_bitmap.LoadBitmap(IDB_SKIN_CHECKBOX);
  }
}

void CSkinCheckBox::SetCheck(int state) {
  if (state == m_nChecked) return;
  m_nChecked = state;
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

BOOL CSkinCheckBox::OnEraseBkgnd(CDC*) { return TRUE; }

// The box paints no background of its own: the picture it keeps shows the parent's background where it was first
// painted, so a box moved (a row laid out again for texts of another length) paints afresh over its new place.
void CSkinCheckBox::OnMove(int x, int y) {
  CButton::OnMove(x, y);
  Invalidate();
}

// Every release toggles, also one outside the box after pressing on it; the click notice follows from the
// default handling.
void CSkinCheckBox::OnLButtonUp(UINT, CPoint) { Toggle(); }

void CSkinCheckBox::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  if (dc == nullptr) return;
  CRect client(dis->rcItem);
  int textLeft = 4;
  BITMAP info{};
  if (m_bitmap.GetSafeHandle() != nullptr && m_bitmap.GetBitmap(&info) != 0) {
    const int stateWidth = info.bmWidth / 4;
    CDC strip;
    strip.CreateCompatibleDC(dc);
    CBitmap* old = strip.SelectObject(&m_bitmap);
    const int image = m_nChecked != 0 ? 2 : 0;
    dc->StretchBlt(3, (client.Height() - info.bmHeight) / 2, stateWidth, info.bmHeight, &strip,
                   image * stateWidth, 0, stateWidth, info.bmHeight, SRCCOPY);
    strip.SelectObject(old);
    textLeft = 4 + (4 * stateWidth) / 3;
  }
  CString text;
  if (m_hWnd != nullptr) GetWindowText(text);
  CRect textRect(client);
  textRect.left += textLeft;
  // The caption in the box's own font, the one its layout measures it in.
  CFont* font = m_hWnd != nullptr ? GetFont() : nullptr;
  CFont* oldFont = font != nullptr ? dc->SelectObject(font) : nullptr;
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const COLORREF oldColor = dc->SetTextColor(m_crText);
  dc->DrawText(text, &textRect, DT_SINGLELINE | DT_VCENTER);
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldMode);
  if (oldFont != nullptr) dc->SelectObject(oldFont);
}
