/*
 * Paints a strip of four image buttons around a hint text and turns mouse input on them into
 * commands for the owning calendar. Creation loads the images and derives the sizes, OnSize turns
 * these into rectangles, and painting, hit testing and tooltips share those rectangles. A press
 * arms a timer that keeps sending the pressed index to RunCommand; the release stops the timer and
 * sends it once more. m_nHot and m_nPressed, both -1 for none, tie the mouse handlers, the timer
 * and the painting together.
 */
#include "BaseClass/controls/CalendarToolBarWnd.h"

#include <algorithm>

#include "BaseClass/controls/CalendarWnd.h"
#include "platform/ui/dc.h"
#include "resources/resource.h"

namespace {

const COLORREF kMagenta = RGB(255, 0, 255);
const COLORREF kHintText = RGB(255, 0, 0);
constexpr UINT kFirstInterval = 300;
constexpr UINT kFastInterval = 100;
constexpr int kSlowTicks = 10;

struct Tip {
  int button;
  const char* key;
  const wchar_t* text;
};

// Index 2 is missing because the hint area has no tip. An entry's position plus one is its tool id
// in the tooltip, so OnCreate, LoadText and OnSize have to walk the table in the same order.
const Tip kTips[4] = {{0, "CALENTIP_PREYEAR", L"上一年"},
                      {1, "CALENTIP_PREMONTH", L"上一月"},
                      {3, "CALENTIP_NEXTMONTH", L"下一月"},
                      {4, "CALENTIP_NEXTYEAR", L"下一年"}};

}  // namespace

IMPLEMENT_DYNAMIC(CCalendarToolBarWnd, CWnd)

BEGIN_MESSAGE_MAP(CCalendarToolBarWnd, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
END_MESSAGE_MAP()

CCalendarToolBarWnd::CCalendarToolBarWnd(const wchar_t* lang)
    : CLang(lang, nullptr),
      m_crBack(GetSysColor(COLOR_BTNFACE)),
      m_crHighlight(GetSysColor(COLOR_BTNHIGHLIGHT)),
      m_crShadow(GetSysColor(COLOR_3DDKSHADOW)) {}

BOOL CCalendarToolBarWnd::Create(const RECT& rect, CCalendarWnd* owner, UINT id) {
  m_pCalendar = owner;
  return CWnd::CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, rect, owner, id);
}

int CCalendarToolBarWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  if (!m_images.Create(IDB_CALENDAR_TOOLBAR, m_nImageWidth, 0, kMagenta)) return -1;
  ImageList_GetIconSize(m_images.m_hImageList, &m_nImageWidth, &m_nImageHeight);
  {
    CClientDC dc(this);
    CGdiObject* old = dc.SelectStockObject(DEFAULT_GUI_FONT);
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    dc.SelectObject(old);
    // The row fits a button of twice the image height, or the text line if that is taller: images
    // 9 high and text 13 high give max(13, 18) = 18, and a bar height of 18 * 3 / 2 + 2 = 29.
    m_nRowHeight = std::max(static_cast<int>(metrics.tmHeight), 2 * m_nImageHeight);
  }
  m_nHeight = m_nRowHeight * 3 / 2 + 2;
  // Without a tooltip the bar works without tips; with fewer than four tools it keeps the default delays.
  if (m_tooltip.Create(this, TTS_ALWAYSTIP)) {
    int added = 0;
    for (const Tip& tip : kTips) {
      if (!m_tooltip.AddTool(this, GetText(tip.key, tip.text), &m_rcButtons[tip.button], added + 1)) break;
      ++added;
    }
    if (added == 4) {
      m_tooltip.SetMaxTipWidth(0x7FFF);
      m_tooltip.SetDelayTime(TTDT_AUTOPOP, 0x7FFF);
      m_tooltip.SetDelayTime(TTDT_INITIAL, 500);
      m_tooltip.SetDelayTime(TTDT_RESHOW, 500);
    }
  }
  SetTipMode(m_nTipMode);
  return 0;
}

int CCalendarToolBarWnd::LoadText() {
  if (m_tooltip.m_hWnd) {
    for (int i = 0; i < 4; ++i) {
      m_tooltip.UpdateTipText(GetText(kTips[i].key, kTips[i].text), this, static_cast<UINT_PTR>(i + 1));
    }
  }
  SetTipMode(m_nTipMode);
  return 0;
}

void CCalendarToolBarWnd::SetTipMode(int mode) {
  // The mode is kept so that LoadText can fetch the same hint again after a language change.
  m_nTipMode = mode;
  m_strHint = mode == 1 ? GetText("TIP_CALEND_HOLIDAY", L"红色粗体为非工作日")
                        : GetText("TIP_CALENDAR_TOOL_SELTIP", L"粗体字体为有视频存储日期,双击日期回放");
  if (m_hWnd) Invalidate(FALSE);
}

void CCalendarToolBarWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  CRect client;
  GetClientRect(&client);
  const int w = 2 * m_nImageHeight;
  // The row is centred between the two separator lines at the top and the bottom edge: in a bar 29
  // high with a row of 18, top is 2 + (29 - 18 - 2) / 2 = 6.
  const int top = (client.top + 2) + (client.bottom - m_nRowHeight - (client.top + 2)) / 2;
  const int bottom = top + m_nRowHeight;
  m_rcButtons[0] = CRect(client.left + 10, top, client.left + 10 + w, bottom);
  m_rcButtons[1] = CRect(m_rcButtons[0].right + 1, top, m_rcButtons[0].right + 1 + w, bottom);
  m_rcButtons[4] = CRect(client.right - 10 - w, top, client.right - 10, bottom);
  m_rcButtons[3] = CRect(m_rcButtons[4].left - 1 - w, top, m_rcButtons[4].left - 1, bottom);
  m_rcButtons[2] = CRect(m_rcButtons[1].right + 1, top, m_rcButtons[3].left - 1, bottom);
  if (m_tooltip.m_hWnd) {
    for (int i = 0; i < 4; ++i)
      m_tooltip.SetToolRect(this, static_cast<UINT_PTR>(i + 1), &m_rcButtons[kTips[i].button]);
  }
}

int CCalendarToolBarWnd::HitTest(CPoint point) const {
  for (int i = 0; i < 5; ++i)
    if (m_rcButtons[i].PtInRect(point)) return i;
  return -1;
}

BOOL CCalendarToolBarWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CCalendarToolBarWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, m_crBack);
  for (int i = 0; i < 5; ++i) {
    if (i == kHint) continue;
    const CRect& box = m_rcButtons[i];
    CPoint at(box.left + (box.Width() - m_nImageWidth) / 2, box.top + (box.Height() - m_nImageHeight) / 2);
    if (m_nHot == i && m_nPressed == i) at.Offset(1, 1);
    // The image list holds the hot images five places after the normal ones: button 3 uses image
    // 3, or 8 while hot.
    m_images.Draw(&dc, m_nHot == i ? i + 5 : i, at, ILD_TRANSPARENT);
  }
  CGdiObject* old = dc.SelectStockObject(DEFAULT_GUI_FONT);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kHintText);
  CRect hint = m_rcButtons[kHint];
  dc.DrawText(m_strHint, -1, &hint, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  dc.SelectObject(old);
  dc.FillSolidRect(client.left + 10, client.top, client.Width() - 20, 1, m_crShadow);
  dc.FillSolidRect(client.left + 10, client.top + 1, client.Width() - 20, 1, m_crHighlight);
}

void CCalendarToolBarWnd::RedrawButton(int index) {
  if (index >= 0 && index < 5) InvalidateRect(&m_rcButtons[index], FALSE);
}

// ---- Mouse and repeat ---------------------------------------------------------------------------------------

void CCalendarToolBarWnd::Relay(UINT message, CPoint point) {
  if (!m_tooltip.m_hWnd) return;
  MSG msg{m_hWnd, message, 0, MAKELPARAM(point.x, point.y), 0, {point.x, point.y}};
  m_tooltip.RelayEvent(&msg);
}

void CCalendarToolBarWnd::Arm(UINT interval) {
  // Setting a timer under an id the window already uses replaces it, so switching to the fast
  // interval leaves just one timer.
  SetTimer(kRepeatTimer, interval, nullptr);
  m_nRepeatInterval = interval;
}

void CCalendarToolBarWnd::OnLButtonDown(UINT, CPoint point) {
  Relay(WM_LBUTTONDOWN, point);
  if (m_pCalendar != nullptr) m_pCalendar->SetFocus();
  const int hit = HitTest(point);
  m_nHot = m_nPressed = hit;
  if (hit >= 0) SetCapture();
  if (hit >= 0 && hit != kHint) {
    m_bAutoRepeat = 1;
    m_nTicks = 0;
    Arm(kFirstInterval);
  }
  RedrawButton(hit);
}

void CCalendarToolBarWnd::OnTimer(UINT_PTR id) {
  if (id != kRepeatTimer) return CWnd::OnTimer(id);
  // Off the pressed button the command is skipped, yet the tick is still counted below.
  if (m_nHot == m_nPressed && m_nPressed >= 0 && m_pCalendar != nullptr) m_pCalendar->RunCommand(m_nPressed);
  if (!m_bAutoRepeat) return;
  // The count is 0 at the first tick and 10 at the eleventh, which still came after 300 ms and now
  // arms the 100 ms timer.
  if (m_nTicks >= kSlowTicks) {
    m_bAutoRepeat = 0;
    Arm(kFastInterval);
  } else {
    ++m_nTicks;
  }
}

void CCalendarToolBarWnd::OnLButtonUp(UINT, CPoint point) {
  Relay(WM_LBUTTONUP, point);
  KillTimer(kRepeatTimer);
  m_nRepeatInterval = 0;
  m_bAutoRepeat = 0;
  if (GetCapture() == this) ReleaseCapture();
  const int pressed = m_nPressed;
  const int hit = HitTest(point);
  m_nHot = m_nPressed = -1;
  RedrawButton(pressed);
  RedrawButton(hit);
  // A quick click gets its one step here, since the first tick comes only after 300 ms. After a
  // hold this is one step on top of the repeated ones, and the hint, which has no timer, runs only
  // here.
  if (pressed >= 0 && hit == pressed && m_pCalendar != nullptr) m_pCalendar->RunCommand(pressed);
}

void CCalendarToolBarWnd::OnMouseMove(UINT, CPoint point) {
  Relay(WM_MOUSEMOVE, point);
  const int hit = HitTest(point);
  if (hit == m_nHot) return;
  const int old = m_nHot;
  m_nHot = hit;
  // Capture is taken on entering a button so that the move that leaves the bar still arrives and
  // the hot image can be cleared; while a button is pressed it is kept.
  if (old < 0 && hit >= 0) SetCapture();
  if (hit < 0 && m_nPressed < 0 && GetCapture() == this) ReleaseCapture();
  RedrawButton(old);
  RedrawButton(hit);
}
