/*
 * Shows one month as a grid of day cells between a caption and a toolbar, lets the user pick a
 * date or several days, and marks the days that have recording folders. RunCommand moves the date
 * through SetDate, which updates m_dtDate, the day count and the cell rectangles together, and
 * then StartScan hands the month to a worker thread. The worker reads the folders and posts the
 * found days back, and OnScanDays marks them on the UI thread. Requests pass under m_scanLock, and
 * a running number makes the results of an overtaken scan drop out.
 */
#include "BaseClass/controls/CalendarWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <map>
#include <memory>
#include <string>

#include "core/FileNameUtil.h"
#include "core/RecordDirScan.h"
#include "core/WriteLog.h"
#include "platform/ui/dc.h"
#include "platform/win/locale.h"

namespace {

constexpr int kScanStackBytes = 64000;

const COleDateTime kEarliest(1990, 1, 1, 0, 0, 0);
const COleDateTime kLatest(2090, 12, 31, 23, 59, 59);

// The user's first day of the week, 0 Sunday ... 6 Saturday (the setting counts from Monday).
int FirstDayOfWeek() {
  // The setting is a digit with 0 for Monday and 6 for Sunday: "0" gives (0 + 1) % 7 = 1 and "6"
  // gives 7 % 7 = 0. If it cannot be read, the week starts on Sunday.
  wchar_t digit[4] = {};
  if (GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, digit, 4) == 0) return 0;
  return (digit[0] - L'0' + 1) % 7;
}

bool Valid(const COleDateTime& date) { return date.GetStatus() == COleDateTime::valid; }

bool NullDate(const COleDateTime& date) { return date.GetStatus() == COleDateTime::null || date.m_dt == 0; }

}  // namespace

IMPLEMENT_DYNAMIC(CCalendarWnd, CWnd)

BEGIN_MESSAGE_MAP(CCalendarWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_KILLFOCUS()
ON_MESSAGE(WM_CALENDAR_SCAN_DAYS, OnScanDays)
END_MESSAGE_MAP()

CCalendarWnd::CCalendarWnd(const wchar_t* lang)
    : m_toolbar(lang),
      m_crBack(GetSysColor(COLOR_WINDOW)),
      m_crHighlight(GetSysColor(COLOR_BTNHIGHLIGHT)),
      m_crShadow(GetSysColor(COLOR_3DDKSHADOW)),
      m_crText(GetSysColor(COLOR_WINDOWTEXT)),
      m_crMarkText(GetSysColor(COLOR_WINDOWTEXT)),
      m_crSelFill(GetSysColor(COLOR_BTNFACE)),
      m_crSelText(GetSysColor(COLOR_BTNTEXT)),
      m_nFirstDay(FirstDayOfWeek()) {
  COleDateTime none;
  none.SetStatus(COleDateTime::null);
  SetRange(none, none);
  m_dtDate = COleDateTime::GetCurrentTime();
  m_nDays = DaysInMonth(m_dtDate.GetYear(), m_dtDate.GetMonth());
}

CCalendarWnd::~CCalendarWnd() {
  // The worker uses this object's members, so its end is waited for before they are destroyed.
  Kill(-1);
  if (m_hWnd) DestroyWindow();
}

// A month outside 1 to 12 gives 0 days. February has 29 days in 2000 and 2024, but 28 in 1900 and
// 2023.
int CCalendarWnd::DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool CCalendarWnd::SameDate(const COleDateTime& a, const COleDateTime& b) {
  if (Valid(a) != Valid(b)) return false;
  if (!Valid(a)) return true;
  // Dates are counted in days, so the difference times 86400 is in seconds: values less than half
  // a second apart are equal, which absorbs rounding. The time of day counts too, so 10:00 and
  // 10:01 on one day differ.
  return std::fabs(static_cast<double>(a - b)) * 86400.0 < 0.5;
}

// ---- Creation and layout ------------------------------------------------------------------------------------

BOOL CCalendarWnd::Create(DWORD style, int x, int y, CWnd* parent) {
  m_dwPopup = style & WS_POPUP;
  static LPCTSTR className = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_ARROW),
                                                 reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
  style &= ~static_cast<DWORD>(WS_BORDER);
  DWORD exStyle = 0;
  HWND owner = nullptr;
  if (m_dwPopup) {
    exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_WINDOWEDGE;
  } else if (parent != nullptr) {
    owner = parent->m_hWnd;
  }
  return CWnd::CreateEx(exStyle, className, L"", style, x, y, 100, 100, owner, nullptr);
}

int CCalendarWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // The toolbar comes first because its creation computes m_nHeight, which the window size below
  // needs.
  if (!m_toolbar.Create(CRect(0, 0, 0, 0), this, 1)) return -1;
  ApplyColors();
  m_caption.m_nFirstDay = m_nFirstDay;
  if (!m_caption.Create(CRect(0, 0, 0, 0), this, 2)) return -1;
  m_caption.m_bHeaderButtons = m_bMultiSelect ? 1 : 0;

  LOGFONT font{};
  CFont::FromHandle(reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)))->GetLogFont(&font);
  font.lfWeight = FW_EXTRABOLD;
  font.lfUnderline = TRUE;
  m_markFont.CreateFontIndirect(&font);

  TEXTMETRIC metrics{};
  {
    CClientDC dc(this);
    CGdiObject* old = dc.SelectStockObject(DEFAULT_GUI_FONT);
    dc.GetTextMetrics(&metrics);
    dc.SelectObject(old);
  }
  // With text 13 high, a is 19: the caption gets 38 and the window the toolbar's height plus 171,
  // which leaves seven units for six week rows and the margins. m_nCaptionHeight has to be set
  // before SetWindowPos, because that call leads to OnSize, which places the caption with it.
  const int a = metrics.tmHeight * 3 / 2;
  m_nCaptionHeight = 2 * a;
  SetWindowPos(nullptr, 0, 0, 16 * metrics.tmMaxCharWidth, m_toolbar.m_nHeight + 9 * a,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_nDays = DaysInMonth(m_dtDate.GetYear(), m_dtDate.GetMonth());
  LayoutDays();
  RunCommand(CCalendarToolBarWnd::kHint);
  return 0;
}

void CCalendarWnd::ApplyColors() {
  m_toolbar.m_crBack = m_crBack;
  m_toolbar.m_crText = m_crText;
  m_toolbar.m_crHighlight = m_crHighlight;
  m_toolbar.m_crShadow = m_crShadow;
  if (m_toolbar.m_hWnd) m_toolbar.Invalidate(FALSE);
  if (m_hWnd) Invalidate(FALSE);
}

void CCalendarWnd::SetLanguage(const wchar_t* lang) {
  m_toolbar.SetLanguage(lang);
  m_caption.LoadNames(m_toolbar);
}

void CCalendarWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if (m_toolbar.m_hWnd) m_toolbar.MoveWindow(2, cy - m_toolbar.m_nHeight - 2, cx - 4, m_toolbar.m_nHeight);
  if (m_caption.m_hWnd) m_caption.MoveWindow(2, 2, cx - 4, m_nCaptionHeight);
  LayoutDays();
  Invalidate(FALSE);
}

void CCalendarWnd::LayoutDays() {
  if (!m_hWnd) return;
  CRect client, bar;
  GetClientRect(&client);
  if (m_toolbar.m_hWnd) m_toolbar.GetClientRect(&bar);
  m_rcGrid = CRect(10, m_nCaptionHeight + 5, client.right - 10, client.bottom - bar.Height() - 5);
  const int width = m_rcGrid.Width() / 7, height = m_rcGrid.Height() / 6;
  int row = 0, previous = 0;
  for (int day = 1; day <= 31; ++day) {
    if (day > m_nDays) {
      m_rcDays[day - 1].SetRectEmpty();
      continue;
    }
    const COleDateTime date(m_dtDate.GetYear(), m_dtDate.GetMonth(), day, 0, 0, 0);
    // GetDayOfWeek gives 1 for Sunday to 7 for Saturday. With Monday first (m_nFirstDay 1), Monday
    // is 2 - 1 = 1 and Sunday is 1 - 1 = 0, wrapped to 7, so columns run from 1 to 7.
    int column = date.GetDayOfWeek() - m_nFirstDay;
    if (column <= 0) column += 7;
    // A column not beyond the previous one means a new week. previous starts at 0, so day 1 stays
    // in row 0; 31 days starting in column 7 reach row 5, the last of the six.
    if (column <= previous) ++row;
    previous = column;
    m_rcDays[day - 1] = CRect(m_rcGrid.left + (column - 1) * width, m_rcGrid.top + row * height,
                              m_rcGrid.left + column * width, m_rcGrid.top + (row + 1) * height);
  }
}

// ---- Dates, range and marks ---------------------------------------------------------------------------------

void CCalendarWnd::SetRange(const COleDateTime& minimum, const COleDateTime& maximum) {
  // A missing limit, a minimum before 1990 or a maximum after 2090 is replaced by the built-in
  // one, so InRange has real bounds to compare with.
  m_dtMin = Valid(minimum) && minimum > kEarliest ? minimum : kEarliest;
  m_dtMax = !Valid(maximum) || NullDate(maximum) || maximum > kLatest ? kLatest : maximum;
  if (m_hWnd) Invalidate(FALSE);
}

bool CCalendarWnd::InRange(const COleDateTime& date) const {
  if (!Valid(date)) return false;
  if (Valid(m_dtMin) && !NullDate(m_dtMin) && date < m_dtMin) return false;
  if (Valid(m_dtMax) && !NullDate(m_dtMax) && date > m_dtMax) return false;
  return true;
}

int CCalendarWnd::SetDate(const COleDateTime& date) {
  if (!InRange(date)) return 0;
  // The old date is kept because OnMonthChanged compares both months. That call also needs the new
  // m_nDays, and LayoutDays works from the new date and day count, so the order matters.
  const COleDateTime previous = m_dtDate;
  m_dtDate = date;
  m_nDays = DaysInMonth(date.GetYear(), date.GetMonth());
  OnMonthChanged(previous);
  LayoutDays();
  m_caption.SetDate(m_dtDate);
  if (m_caption.m_hWnd) m_caption.Invalidate(FALSE);
  if (m_hWnd) Invalidate(FALSE);
  return 1;
}

void CCalendarWnd::OnMonthChanged(const COleDateTime& previous) {
  if (m_bCarrySelect || m_selected.empty() || !Valid(previous)) return;
  const int before = COleDateTime(previous.GetYear(), previous.GetMonth(), 1, 0, 0, 0).GetDayOfWeek();
  const int after = COleDateTime(m_dtDate.GetYear(), m_dtDate.GetMonth(), 1, 0, 0, 0).GetDayOfWeek();
  std::list<int> moved;
  for (int day : m_selected) {
    // The selection keeps its weekdays, not its numbers. From July 2024 (the 1st a Monday, 2) to
    // August 2024 (the 1st a Thursday, 5), Wednesday the 10th becomes 10 + 2 - 5 = 7, again a
    // Wednesday, while the 2nd becomes -1 and is dropped.
    const int shifted = day + before - after;
    if (shifted >= 1 && shifted <= m_nDays) moved.push_back(shifted);
  }
  m_selected = moved;
}

bool CCalendarWnd::IsMarked(int day) const {
  return std::find(m_marked.begin(), m_marked.end(), day) != m_marked.end();
}

void CCalendarWnd::MarkDay(int day) {
  if (IsMarked(day)) return;
  m_marked.push_back(day);
  RedrawDay(day);
}

void CCalendarWnd::ClearMarks() {
  std::list<int> old;
  old.swap(m_marked);
  for (int day : old) RedrawDay(day);
}

void CCalendarWnd::RunCommand(int command) {
  if (command < 0 || command > 4) return;
  COleDateTime base = command == CCalendarToolBarWnd::kHint ? COleDateTime::GetCurrentTime() : m_dtDate;
  int year = base.GetYear(), month = base.GetMonth(), day = base.GetDay();
  switch (command) {
    case CCalendarToolBarWnd::kPrevYear: --year; break;
    case CCalendarToolBarWnd::kPrevMonth: month == 1 ? (month = 12, --year) : --month; break;
    case CCalendarToolBarWnd::kNextMonth: month == 12 ? (month = 1, ++year) : ++month; break;
    case CCalendarToolBarWnd::kNextYear: ++year; break;
    default: break;
  }
  // 31 January 2024 plus a month becomes 29 February; without the cut the date would be invalid
  // and SetDate would refuse it.
  day = std::min(day, DaysInMonth(year, month));
  COleDateTime result(year, month, day, m_dtDate.GetHour(), m_dtDate.GetMinute(), 0);
  const bool back = command == CCalendarToolBarWnd::kPrevYear || command == CCalendarToolBarWnd::kPrevMonth;
  const bool forward = command == CCalendarToolBarWnd::kNextMonth || command == CCalendarToolBarWnd::kNextYear;
  // A step past a limit lands on the limit: with a minimum of 15 March, going back a month from 10
  // April gives 15 March instead of the 10th. Today is not pulled in this way, so SetDate refuses
  // it when it is out of range.
  if (back && Valid(result) && Valid(m_dtMin) && result < m_dtMin) result = m_dtMin;
  if (forward && Valid(result) && Valid(m_dtMax) && result > m_dtMax) result = m_dtMax;
  // An unchanged or refused date beeps, but the marks are still cleared and the month scanned
  // again, so a click on the hint also refreshes them.
  if (SameDate(result, m_dtDate) || !SetDate(result)) MessageBeep(0xFFFFFFFF);
  ClearMarks();
  StartScan();
}

// ---- Selection (multi-selection mode) -----------------------------------------------------------------------

bool CCalendarWnd::IsSelected(int day) const {
  if (!m_bMultiSelect) return Valid(m_dtDate) && day == m_dtDate.GetDay();
  return std::find(m_selected.begin(), m_selected.end(), day) != m_selected.end();
}

void CCalendarWnd::SelectDay(int day, bool on) {
  // The list stays sorted and free of duplicates, which lower_bound relies on. The redraw reaches
  // a pixel into the neighbours because their border lines depend on whether this day is selected.
  auto at = std::lower_bound(m_selected.begin(), m_selected.end(), day);
  const bool present = at != m_selected.end() && *at == day;
  if (on && !present) m_selected.insert(at, day);
  if (!on && present) m_selected.erase(at);
  RedrawDay(day, 1);
}

void CCalendarWnd::ToggleWeekday(int weekday, bool add) {
  // Without add the list is emptied first, so the toggling below selects the whole weekday; with
  // add each day flips on its own, so a half-selected column is inverted.
  if (!add) m_selected.clear();
  for (int day = 1; day <= m_nDays; ++day) {
    if (COleDateTime(m_dtDate.GetYear(), m_dtDate.GetMonth(), day, 0, 0, 0).GetDayOfWeek() - 1 == weekday) {
      SelectDay(day, !IsSelected(day));
    }
  }
  Invalidate(FALSE);
}

void CCalendarWnd::ExtendRange(int hot) {
  if (m_nAnchor < 1 || hot < 1 || hot == m_nAnchor) return;
  // With the anchor at 5 and the end at 12, moving to 9 deselects 10 to 12 and then selects 5 to
  // 9.
  if (hot < m_nRangeEnd) {
    for (int day = hot + 1; day <= m_nRangeEnd; ++day) SelectDay(day, false);
  }
  for (int day = std::min(m_nAnchor, hot); day <= std::max(m_nAnchor, hot); ++day) SelectDay(day, true);
  m_nRangeEnd = hot;
  // With no pressed day, the release that follows is not taken as a click, so it changes neither
  // the date nor the new selection.
  m_nPressed = 0;
}

// ---- Painting -----------------------------------------------------------------------------------------------

BOOL CCalendarWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CCalendarWnd::RedrawDay(int day, int grow) {
  if (!m_hWnd || day < 1 || day > m_nDays) return;
  CRect cell = m_rcDays[day - 1];
  cell.InflateRect(grow, grow);
  InvalidateRect(&cell, FALSE);
}

void CCalendarWnd::OnPaint() {
  CPaintDC paint(this);
  CRect client, clip;
  GetClientRect(&client);
  paint.GetClipBox(&clip);
  CDC memory;
  CBitmap bitmap;
  // The whole grid is drawn off screen and only the clip box copied, which avoids flicker; without
  // a bitmap it is drawn directly.
  if (memory.CreateCompatibleDC(&paint) && bitmap.CreateCompatibleBitmap(&paint, client.Width(), client.Height())) {
    CBitmap* old = memory.SelectObject(&bitmap);
    DrawGrid(memory, client);
    paint.BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memory, clip.left, clip.top, SRCCOPY);
    memory.SelectObject(old);
  } else {
    DrawGrid(paint, client);
  }
}

void CCalendarWnd::DrawGrid(CDC& dc, const CRect& client) {
  dc.FillSolidRect(&client, m_crBack);
  CRect edge = client;
  if (m_dwPopup) {
    dc.Draw3dRect(&edge, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    edge.DeflateRect(1, 1);
    dc.Draw3dRect(&edge, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
  } else {
    dc.Draw3dRect(&edge, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    edge.DeflateRect(1, 1);
    dc.Draw3dRect(&edge, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DLIGHT));
  }
  const COleDateTime now = COleDateTime::GetCurrentTime();
  for (int day = 1; day <= m_nDays; ++day) DrawDay(dc, day, now);
}

void CCalendarWnd::DrawDay(CDC& dc, int day, const COleDateTime& now) {
  const CRect& cell = m_rcDays[day - 1];
  if (cell.IsRectEmpty()) return;
  CString text;
  text.Format(L"%d", day);
  const bool selected = IsSelected(day);
  const bool today =
      now.GetDay() == day && now.GetMonth() == m_dtDate.GetMonth() && now.GetYear() == m_dtDate.GetYear();
  // The cell takes the time of the shown date, as in HitDay: with a minimum of 15 March 10:00 and
  // a shown time of 09:30, 15 March is out of range.
  const COleDateTime date(m_dtDate.GetYear(), m_dtDate.GetMonth(), day, m_dtDate.GetHour(), m_dtDate.GetMinute(), 0);
  CGdiObject* oldFont = dc.SelectStockObject(DEFAULT_GUI_FONT);
  dc.SetBkMode(TRANSPARENT);
  COLORREF color = m_crText;
  if (selected) {
    dc.FillSolidRect(&cell, m_crSelFill);
    color = m_crSelText;
  } else if (today) {
    dc.FillSolidRect(&cell, GetSysColor(COLOR_INFOBK));
    color = GetSysColor(COLOR_INFOTEXT);
  }
  if (!InRange(date)) color = GetSysColor(COLOR_GRAYTEXT);
  if (IsMarked(day)) {
    dc.SelectObject(&m_markFont);
    color = m_crMarkText;
  }
  dc.SetTextColor(color);
  CRect box = cell;
  dc.DrawText(text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc.SelectObject(oldFont);
  dc.SetTextColor(m_crText);

  const COLORREF light = m_crHighlight, dark = m_crShadow;
  if (m_bMultiSelect) {
    if (!selected) return;
    const int row = cell.top;
    // A line is drawn only on the sides where the neighbour is not selected, so adjoining days
    // share one outline. The day before is at index day - 2 and the day after at index day; the
    // row test keeps the last day of a week from joining the first of the next.
    if (!(day > 1 && IsSelected(day - 1) && m_rcDays[day - 2].top == row))
      dc.FillSolidRect(cell.left, cell.top, 1, cell.Height(), dark);
    if (!(day > 7 && IsSelected(day - 7))) dc.FillSolidRect(cell.left, cell.top, cell.Width(), 1, dark);
    if (!(day < m_nDays && IsSelected(day + 1) && m_rcDays[day].top == row))
      dc.FillSolidRect(cell.right - 1, cell.top, 1, cell.Height(), light);
    if (!(day + 7 <= m_nDays && IsSelected(day + 7)))
      dc.FillSolidRect(cell.left, cell.bottom - 1, cell.Width(), 1, light);
    return;
  }
  // While a day is held only that one has a frame: sunken with the pointer on it, raised with the
  // pointer away.
  if (m_nPressed != 0) {
    if (day == m_nPressed) dc.Draw3dRect(&cell, m_nHot == day ? dark : light, m_nHot == day ? light : dark);
  } else if (day == m_nHot) {
    dc.Draw3dRect(&cell, light, dark);
  } else if (today || selected) {
    dc.Draw3dRect(&cell, dark, light);
  }
}

// ---- Mouse and keys -----------------------------------------------------------------------------------------

int CCalendarWnd::HitDay(CPoint point) const {
  for (int day = 1; day <= m_nDays; ++day) {
    const COleDateTime date(m_dtDate.GetYear(), m_dtDate.GetMonth(), day, m_dtDate.GetHour(), m_dtDate.GetMinute(), 0);
    if (InRange(date) && m_rcDays[day - 1].PtInRect(point)) return day;
  }
  return 0;
}

void CCalendarWnd::OnLButtonDown(UINT flags, CPoint point) {
  SetFocus();
  CRect client;
  GetClientRect(&client);
  if (!client.PtInRect(point)) {
    ReleaseCapture();
    return;
  }
  const int day = HitDay(point);
  m_nHot = m_nPressed = day;
  RedrawDay(day, 3);
  if (!m_bMultiSelect || day == 0) return;
  const bool shift = (flags & MK_SHIFT) != 0, ctrl = (flags & MK_CONTROL) != 0;
  if (!shift && !ctrl) {
    for (int selected : std::list<int>(m_selected)) SelectDay(selected, false);
  }
  if (!shift) return;
  int start = day, end = day;
  int before = 0;
  // The range joins the nearest earlier run of selected days, or else the nearest later one. With
  // 5 to 7 selected, a shift click on 12 goes back from 7 to 5 and selects 5 to 12; with 20 to 22
  // selected, it selects 12 to 22.
  for (int d = day - 1; d >= 1 && before == 0; --d)
    if (IsSelected(d)) before = d;
  if (before != 0) {
    while (before > 1 && IsSelected(before - 1)) --before;
    start = before;
  } else {
    int after = 0;
    for (int d = day + 1; d <= m_nDays && after == 0; ++d)
      if (IsSelected(d)) after = d;
    if (after != 0) {
      while (after < m_nDays && IsSelected(after + 1)) ++after;
      end = after;
    }
  }
  for (int selected : std::list<int>(m_selected)) SelectDay(selected, false);
  m_nAnchor = start;
  m_nRangeEnd = end;
  SelectDay(start, true);
  // If no other day was selected, start, end and day are equal and ExtendRange returns at once, so
  // the press stays an ordinary click.
  ExtendRange(m_nAnchor == day ? end : day);
}

void CCalendarWnd::OnMouseMove(UINT flags, CPoint point) {
  const int day = HitDay(point);
  if (m_bMultiSelect && (flags & MK_LBUTTON) && (flags & MK_SHIFT) && m_nAnchor > 0 && day != 0 && day != m_nAnchor) {
    ExtendRange(day);
  }
  if (day == m_nHot) return;
  const int old = m_nHot;
  m_nHot = day;
  // While a day is pressed other cells show no hot frame, so a redraw is needed only when the
  // pointer enters or leaves the pressed one.
  if (m_nPressed == 0 || old == m_nPressed) RedrawDay(old, 3);
  if (m_nPressed == 0 || day == m_nPressed) RedrawDay(day, 3);
  if (old == 0 && day != 0) SetCapture();
  if (day == 0 && m_nPressed == 0 && GetCapture() == this) ReleaseCapture();
}

void CCalendarWnd::OnLButtonUp(UINT flags, CPoint point) {
  if (GetCapture() == this) ReleaseCapture();
  const int day = HitDay(point);
  m_nHot = day;
  if (day != 0 && day == m_nPressed) {
    if (m_bMultiSelect) SelectDay(day, !((flags & MK_CONTROL) && IsSelected(day)));
    const COleDateTime chosen(m_dtDate.GetYear(), m_dtDate.GetMonth(), day, m_dtDate.GetHour(), m_dtDate.GetMinute(),
                              0);
    // The month cannot change here, so the date is set without SetDate, and neither the layout nor
    // the scan is repeated.
    if (!SameDate(chosen, m_dtDate)) {
      const int old = Valid(m_dtDate) ? m_dtDate.GetDay() : 0;
      RedrawDay(old, 3);
      m_dtDate = chosen;
      RedrawDay(day, 3);
    }
  }
  const int pressed = m_nPressed;
  m_nHot = m_nPressed = 0;
  RedrawDay(pressed, 3);
  RedrawDay(day, 3);
}

void CCalendarWnd::OnLButtonDblClk(UINT, CPoint) { NotifyParent(); }

void CCalendarWnd::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  if (ch == VK_ESCAPE) {
    ReleaseCapture();
    return;
  }
  CWnd::OnKeyDown(ch, repeat, flags);
}

void CCalendarWnd::OnKillFocus(CWnd* next) {
  CWnd::OnKillFocus(next);
  if (GetCapture() == this) ReleaseCapture();
  RedrawDay(m_nHot, 3);
  m_nHot = 0;
  m_nAnchor = -1;
}

void CCalendarWnd::NotifyParent() { PostToParent(WM_CALENDAR_SELECT); }

void CCalendarWnd::PostToParent(UINT message) const {
  if (CWnd* parent = GetParent()) parent->PostMessage(message, 0, 0);
}

// ---- The recording-day scan ---------------------------------------------------------------------------------

void CCalendarWnd::StartScan() {
  ScanRequest request;
  request.year = m_dtDate.GetYear();
  request.month = m_dtDate.GetMonth();
  request.deviceId = m_nDeviceId;
  // The new number makes a scan that is still running count as overtaken. The request carries
  // plain window handles, so the worker can post without touching window objects.
  request.number = ++m_nScanNumber;
  request.calendar = m_hWnd;
  CWnd* parent = GetParent();
  request.parent = parent ? parent->m_hWnd : nullptr;
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(m_scanLock);
    // There is a single slot for a waiting request, so the latest wins: when the user steps
    // through several months during one scan, the ones in between are not read.
    m_request = request;
    m_bRequested = true;
    start = !m_bScanning;
    m_bScanning = true;
  }
  if (!start) return;  // the running worker takes the request after the scan it is in
  // A worker that found nothing more to do is returning: the wait for it is over at once.
  Kill(-1);
  if (Start(kScanStackBytes) != 0) {
    std::lock_guard<std::mutex> lock(m_scanLock);
    // Without this a failed start would look like a running worker, and no later request would
    // start one.
    m_bScanning = false;
  }
}

int CCalendarWnd::Thread() {
  for (;;) {
    ScanRequest request;
    {
      std::lock_guard<std::mutex> lock(m_scanLock);
      // Testing for a request and clearing m_bScanning happen under one lock, so a new request
      // cannot slip in between: StartScan either leaves it to this worker or sees that the worker
      // is done and starts another.
      if (!m_bRequested || m_bStop) {
        m_bScanning = false;
        return 0;
      }
      request = m_request;
      m_bRequested = false;
    }
    ScanMonth(request);
  }
}

void CCalendarWnd::ScanMonth(const ScanRequest& request) {
  // A scan overtaken by a newer request stops between folders and posts nothing more.
  const auto over = [this, &request] { return m_bStop != 0 || request.number != m_nScanNumber.load(); };
  const auto post = [&request](UINT message) {
    if (request.parent) ::PostMessage(request.parent, message, 0, 0);
  };
  const auto fail = [&](const char* why) {
    Json::Value entry;
    entry["ac"] = "calendar";
    entry["msg"] = why;
    entry["func"] = "CCalendarWnd::Thread";
    entry["device"] = static_cast<Json::Int64>(request.deviceId);
    WRITE_LOG(entry, 2);
    post(WM_CALENDAR_SCAN_FAIL);
  };
  post(WM_CALENDAR_SCAN_BEGIN);
  CalendarCamera camera;
  if (!m_fnFindCamera || !m_fnFindCamera(request.deviceId, camera)) return fail("device not known");
  const CString folder = IsValidFileName(camera.ip)     ? camera.ip
                         : IsValidFileName(camera.name) ? camera.name
                                                        : camera.idText;
  // A camera in no recording plan has no recordings: the month is scanned and found empty, which is no failure.
  std::map<std::wstring, std::wstring> found;
  for (const CString& dir : camera.dirs) {
    if (!camera.planned) break;
    if (dir.IsEmpty() || over()) continue;
    const CString base = MakeDeviceRecordDir(folder, dir, false);
    wchar_t month[16];
    std::swprintf(month, 16, L"%04d-%02d*", request.year, request.month);
    ScanRecordDir(std::wstring(base.GetString()) + month, found, 0, kScanFoldersByName);
  }
  auto* result = new CalendarScanDays{request.number, {}};
  for (const auto& [name, path] : found) {
    if (over()) break;
    int year = 0, month = 0, day = 0;
    // Only a day of the month scanned counts: "2024-07-00" or "2024-07-45" names no recording day.
    if (std::swscanf(name.c_str(), L"%04d-%02d-%02d", &year, &month, &day) == 3 && year == request.year &&
        month == request.month && day >= 1 && day <= DaysInMonth(year, month)) {
      result->days.insert(day);
    }
  }
  // The calendar marks the days and tells the parent that the scan ended; a stopped scan posts nothing more.
  if (over() || !::PostMessage(request.calendar, WM_CALENDAR_SCAN_DAYS, 0, reinterpret_cast<LPARAM>(result))) {
    delete result;
  }
}

LRESULT CCalendarWnd::OnScanDays(WPARAM, LPARAM lParam) {
  // Ownership is taken first so that a stale result is freed too. A result posted just before the
  // user changed the month has an old number and must not mark days in the new one.
  std::unique_ptr<CalendarScanDays> result(reinterpret_cast<CalendarScanDays*>(lParam));
  if (!result || result->number != m_nScanNumber) return 0;
  ClearMarks();
  for (int day : result->days) MarkDay(day);
  PostToParent(WM_CALENDAR_SCAN_END);
  return 0;
}

void CCalendarWnd::OnDestroy() {
  Stop();
  CWnd::OnDestroy();
}
