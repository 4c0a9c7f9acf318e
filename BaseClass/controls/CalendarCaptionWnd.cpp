/*
 * Paints a month title in the upper half of the window and seven weekday cells in the lower, and
 * can turn clicks on those cells into weekday toggles on the owning calendar. Layout computes the
 * cell rectangles and shortened names on a resize or a reload of the names, and OnPaint draws what
 * it stored. With header buttons on, a press records a cell, moves update the hot one, and the
 * release toggles the weekday if it ends on the pressed cell.
 */
#include "BaseClass/controls/CalendarCaptionWnd.h"

#include "core/Lang.h"
#include "BaseClass/MainDlgServices.h"
#include "core/TextFill.h"
#include "BaseClass/controls/CalendarWnd.h"
#include "platform/ui/dc.h"

namespace {

struct WeekName {
  const char* key;
  const wchar_t* text;
};

// In the order of the names array: Sunday first.
const WeekName kWeekNames[7] = {
    {"CALENDARCAPTION_WEEK_7", L"日"}, {"CALENDARCAPTION_WEEK_1", L"一"}, {"CALENDARCAPTION_WEEK_2", L"二"},
    {"CALENDARCAPTION_WEEK_3", L"三"}, {"CALENDARCAPTION_WEEK_4", L"四"}, {"CALENDARCAPTION_WEEK_5", L"五"},
    {"CALENDARCAPTION_WEEK_6", L"六"},
};

}  // namespace

IMPLEMENT_DYNAMIC(CCalendarCaptionWnd, CWnd)

BEGIN_MESSAGE_MAP(CCalendarCaptionWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BOOL CCalendarCaptionWnd::Create(const RECT& rect, CCalendarWnd* owner, UINT id) {
  m_pCalendar = owner;
  // The window does not exist yet, so LoadNames only stores the texts here; a later call, with the
  // window present, also refits and repaints them.
  LoadNames(g_pMainDlg != nullptr ? g_pMainDlg->GetLang() : g_Lang);
  return CWnd::CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, rect, owner, id);
}

void CCalendarCaptionWnd::LoadNames(CLang& lang) {
  for (int i = 0; i < 7; ++i) m_strWeek[i] = lang.GetText(kWeekNames[i].key, kWeekNames[i].text);
  m_strMonthFormat = lang.GetText("CALENDARCAPTION_MONTH", L"%04d年%d月");
  if (!m_hWnd) return;
  Layout();
  Invalidate(FALSE);
}

void CCalendarCaptionWnd::SetDate(const COleDateTime& date) {
  m_dtDate = date;
  if (m_hWnd) Invalidate(FALSE);
}

// An invalid or null date passes -1 for both year and month.
CString CCalendarCaptionWnd::TitleText() const {
  const bool valid = m_dtDate.GetStatus() == COleDateTime::valid;
  return FillText(m_strMonthFormat,
                  {NumberText(valid ? m_dtDate.GetYear() : -1), NumberText(valid ? m_dtDate.GetMonth() : -1)});
}

void CCalendarCaptionWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  Layout();
}

// Leaves 10 pixels at the left and shares the rest equally: a client width of 300 gives w = 40,
// the first cell spanning 10 to 50 and the last 250 to 290.
void CCalendarCaptionWnd::Layout() {
  CRect client;
  GetClientRect(&client);
  const int w = (client.Width() - 20) / 7;
  CClientDC dc(this);
  CGdiObject* old = dc.SelectStockObject(DEFAULT_GUI_FONT);
  for (int i = 0; i < 7; ++i) {
    m_rcHeader[i] = CRect(10 + i * w, client.Height() / 2 + 5, 10 + (i + 1) * w, client.bottom - 1);
    // Names are stored Sunday first, so with m_nFirstDay 1 cell 0 takes entry 1 and cell 6 wraps
    // to entry 0. Characters are dropped from the end until the name fits w - 4, down to an empty
    // text in a very narrow cell.
    CString text = m_strWeek[(i + m_nFirstDay) % 7];
    while (!text.IsEmpty() && dc.GetTextExtent(text).cx > w - 4) text = text.Left(text.GetLength() - 1);
    m_strFitted[i] = text;
  }
  dc.SelectObject(old);
}

int CCalendarCaptionWnd::HeaderAt(CPoint point) const {
  for (int i = 0; i < 7; ++i)
    if (m_rcHeader[i].PtInRect(point)) return i;
  return -1;
}

// Reports the background as erased to avoid flicker, as OnPaint fills the title and header bands
// itself.
BOOL CCalendarCaptionWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CCalendarCaptionWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  const int middle = client.Height() / 2;
  CGdiObject* oldFont = dc.SelectStockObject(DEFAULT_GUI_FONT);
  dc.SetBkMode(TRANSPARENT);

  CRect title(client.left, client.top, client.right, middle);
  dc.FillSolidRect(&title, GetSysColor(COLOR_ACTIVECAPTION));
  dc.Draw3dRect(&title, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
  dc.SetTextColor(GetSysColor(COLOR_CAPTIONTEXT));
  dc.DrawText(TitleText(), -1, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

  CRect rest(client.left, middle + 1, client.right, client.bottom);
  dc.FillSolidRect(&rest, GetSysColor(m_bHeaderButtons ? COLOR_BTNFACE : COLOR_INACTIVECAPTION));
  dc.SetTextColor(GetSysColor(m_bHeaderButtons ? COLOR_BTNTEXT : COLOR_INACTIVECAPTIONTEXT));
  for (int i = 0; i < 7; ++i) {
    CRect cell = m_rcHeader[i];
    // Both members hold the cell index plus one, so 0 means no cell.
    const bool hot = m_nHot == i + 1, pressed = m_nPressed == i + 1;
    if (m_bHeaderButtons && (hot || pressed)) {
      CRect frame(cell.left, cell.top + 1, cell.right, cell.bottom - 1);
      // A pressed cell looks sunken only while the pointer is over it; dragging off raises it
      // again.
      const bool down = hot && pressed;
      dc.Draw3dRect(&frame, GetSysColor(down ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT),
                    GetSysColor(down ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW));
      if (down) cell.OffsetRect(1, 1);
    }
    dc.DrawText(m_strFitted[i], -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  dc.SelectObject(oldFont);
}

// ---- Header buttons (multi-selection mode) -------------------------------------------------------------------

void CCalendarCaptionWnd::OnLButtonDown(UINT, CPoint point) {
  if (!m_bHeaderButtons) return;
  const int cell = HeaderAt(point);
  m_nHot = m_nPressed = cell + 1;
  // Capture brings the button-up here even when the pointer has left the window.
  if (cell >= 0) SetCapture();
  Invalidate(FALSE);
}

void CCalendarCaptionWnd::OnMouseMove(UINT, CPoint point) {
  if (!m_bHeaderButtons) return;
  const int hot = HeaderAt(point) + 1;
  if (hot != m_nHot) {
    m_nHot = hot;
    Invalidate(FALSE);
  }
}

void CCalendarCaptionWnd::OnLButtonUp(UINT, CPoint point) {
  if (!m_bHeaderButtons) return;
  if (GetCapture() == this) ReleaseCapture();
  const int cell = HeaderAt(point);
  // Kept before the reset below, since the comparison still needs it.
  const int pressed = m_nPressed;
  m_nHot = m_nPressed = 0;
  Invalidate(FALSE);
  // A press outside the cells left 0, which no cell + 1 can equal, so releasing over a cell then
  // toggles nothing.
  if (cell >= 0 && cell + 1 == pressed && m_pCalendar != nullptr) {
    m_pCalendar->ToggleWeekday((cell + m_nFirstDay) % 7, GetKeyState(VK_CONTROL) < 0);
  }
}
