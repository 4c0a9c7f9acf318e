/*
 * Turns recorded time ranges into pixel bars on a day scale and mouse positions back into times.
 * Segments wait in per-channel lists until RebuildBackground joins close neighbours and draws them
 * into m_background; OnPaint puts the moving marks over a copy. The rebuild also sets
 * m_nPixelsPer2h and the tick arrays, so XOfTime and TimeFromX need one rebuild of a non-empty
 * window first. Press, move and release share m_nPressedRow, m_nDragPos and m_bDragging, and a
 * release in the pressed row can post a pick.
 */
#include "BaseClass/controls/VideoRecordTimeCtrl.h"

#include <algorithm>
#include <cwchar>

#include "BaseClass/DrawHelpers.h"
#include "core/LockPtr.h"
#include "platform/ui/dc.h"
#include "resources/resource.h"

namespace {

constexpr UINT_PTR kRebuildTimer = 1;
constexpr UINT kRebuildDelayMs = 3000;
// Longest pause that still draws as one bar: an end at 10:00:00 joins a start at 10:00:08 but not
// one at 10:00:09.
constexpr int kJoinGapSeconds = 8;
const COLORREF kBackground = RGB(46, 46, 46);
const COLORREF kLineDark = RGB(78, 78, 78);
const COLORREF kLineLight = RGB(212, 212, 212);
const COLORREF kNameBox = RGB(30, 30, 30);
const COLORREF kLabel = RGB(128, 128, 128);
const COLORREF kBarBottom = RGB(77, 77, 77);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kDrag = RGB(255, 0, 0);

// Drops the date, so equal times on different days compare as equal; 13:30:00 gives 48600.
int SecondsOfDay(const _rectime_t& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

// One bar: the joined run of segments from `first`, ending where the last joined one ends.
struct Run {
  COLORREF color;
  _rectime_t start;
  _rectime_t end;
};

// Walks the list once in stored order, comparing each segment with the run before it, so it
// expects segments sorted by start, as MergeSegments leaves them. The first segment gives the run
// its colour.
std::vector<Run> JoinRuns(const std::vector<_recfile_info_t>& segments) {
  std::vector<Run> runs;
  for (size_t i = 0; i < segments.size();) {
    Run run{segments[i].color, segments[i].start, segments[i].end};
    ++i;
    while (i < segments.size() && SecondsOfDay(segments[i].start) <= SecondsOfDay(run.end) + kJoinGapSeconds) {
      run.end = segments[i].end;
      ++i;
    }
    runs.push_back(run);
  }
  return runs;
}

HCURSOR ProgramCursor(UINT id) { return LoadCursor(nullptr, MAKEINTRESOURCE(id)); }

}  // namespace

IMPLEMENT_DYNAMIC(CVideoRecordTimeCtrl, CWnd)

BEGIN_MESSAGE_MAP(CVideoRecordTimeCtrl, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_GETDLGCODE()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CVideoRecordTimeCtrl::CVideoRecordTimeCtrl() : m_pLock(NewLockPtr()) {}

// The window goes first, while the lock still exists for the handlers that take it.
CVideoRecordTimeCtrl::~CVideoRecordTimeCtrl() {
  if (m_hWnd) DestroyWindow();
  FreeLockPtr(m_pLock);
}

BOOL CVideoRecordTimeCtrl::Create(const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void CVideoRecordTimeCtrl::SetChannelName(int channel, const wchar_t* name) {
  if (channel < 0 || channel >= kChannels) return;
  // wcsncpy writes no terminator when the name fills all 14 places, so the next line sets one. A
  // longer name is cut; null gives an empty name.
  std::wcsncpy(m_channels[channel].szName, name ? name : L"", 14);
  m_channels[channel].szName[14] = 0;
  {
    CLockPtrGuard guard(m_pLock);
    m_channels[channel].bChanged = 1;
  }
  if (m_hWnd) RebuildBackground();
}

void CVideoRecordTimeCtrl::SetActive(int channel, BOOL active) {
  if (channel < 0 || channel >= kChannels) return;
  m_channels[channel].bActive = active ? 1 : 0;
  if (m_hWnd) Invalidate(FALSE);
}

// ---- Segments ---------------------------------------------------------------------------------------------

void CVideoRecordTimeCtrl::AddSegment(int channel, const _rectime_t& start, const _rectime_t& end) {
  if (channel < 0 || channel >= kChannels) return;
  bool arm = false;
  {
    CLockPtrGuard guard(m_pLock);
    m_channels[channel].segments.push_back(_recfile_info_t{kSegmentColor, 0, start, end});
    m_channels[channel].bChanged = 1;
    // Tested and set under one lock, so two workers adding at once cannot both arm the timer. With
    // no window yet, the segment stays in the list, marked for a later rebuild.
    arm = !m_bRebuildPending && m_hWnd;
    if (arm) m_bRebuildPending = 1;
  }
  // Armed outside the lock: the window layer takes its own locks for timers and repaints.
  if (arm) SetTimer(kRebuildTimer, kRebuildDelayMs, nullptr);
  if (m_hWnd) Invalidate(FALSE);
}

// Sorts by time of day and keeps one segment per start second. Added as 08:00-08:05, 09:00-09:10,
// 08:00-08:20, the list becomes 08:00-08:20, 09:00-09:10. The sort must be stable, or equal starts
// could lose the order in which they were added.
void CVideoRecordTimeCtrl::MergeSegments(int channel) {
  if (channel < 0 || channel >= kChannels) return;
  CLockPtrGuard guard(m_pLock);
  auto& segments = m_channels[channel].segments;
  // Of several segments that start at the same time, the last one added stays.
  std::stable_sort(segments.begin(), segments.end(), [](const _recfile_info_t& a, const _recfile_info_t& b) {
    return SecondsOfDay(a.start) < SecondsOfDay(b.start);
  });
  std::vector<_recfile_info_t> kept;
  for (const _recfile_info_t& segment : segments) {
    if (!kept.empty() && SecondsOfDay(kept.back().start) == SecondsOfDay(segment.start))
      kept.back() = segment;
    else
      kept.push_back(segment);
  }
  segments.swap(kept);
}

void CVideoRecordTimeCtrl::ClearSegments(int channel) {
  if (channel < 0 || channel >= kChannels) return;
  bool rebuild = false;
  {
    CLockPtrGuard guard(m_pLock);
    if (!m_channels[channel].segments.empty()) {
      m_channels[channel].segments.clear();
      m_channels[channel].bChanged = 1;
      rebuild = true;
    }
  }
  if (!m_hWnd) return;
  if (rebuild)
    RebuildBackground();
  else
    Invalidate(FALSE);
}

// Returns a copy taken under the lock, so the caller can walk it while workers add more. The
// channel is not checked here and must be 0 to 3.
std::vector<_recfile_info_t> CVideoRecordTimeCtrl::GetSegments(int channel) const {
  CLockPtrGuard guard(const_cast<CRITICAL_SECTION*&>(m_pLock));
  return m_channels[channel].segments;
}

int CVideoRecordTimeCtrl::XOfTime(int hour, int minute, int second) const {
  // Read once, so both terms use the same scale even if a resize changes it meanwhile. With p =
  // 60, 13:30:00 gives 6 * 60 + 5400 / 7200 * 60 = 405.
  const int p = m_nPixelsPer2h;
  return (hour / 2) * p + static_cast<int>(((hour % 2) * 3600 + minute * 60 + second) / 7200.0 * p);
}

std::vector<std::pair<int, int>> CVideoRecordTimeCtrl::GetBars(int channel) const {
  CRect client;
  GetClientRect(&client);
  std::vector<std::pair<int, int>> bars;
  for (const Run& run : JoinRuns(GetSegments(channel))) {
    // Same geometry as DrawSegments; change the two together. The extra 1 starts a bar just right
    // of its tick: with p = 60, 00:00 to 02:00 gives 81 to 141.
    int xs = client.left + m_nLeft + 1 + XOfTime(run.start.hour, run.start.minute, run.start.second);
    int xe = client.left + m_nLeft + 1 + XOfTime(run.end.hour, run.end.minute, run.end.second);
    if (xe == xs) ++xe;
    xs = std::max(xs, static_cast<int>(client.left) + m_nLeft);
    bars.emplace_back(xs, xe);
  }
  return bars;
}

void CVideoRecordTimeCtrl::SetTimePos(int channel, int hour, int minute, int second) {
  if (channel < 0 || channel >= kChannels) return;
  const int position = XOfTime(hour, minute, second) + 1;
  // exchange returns the previous offset, so a repaint follows only when the cursor changes pixel;
  // at p = 60 one pixel is 120 seconds.
  if (m_channels[channel].nCursorPos.exchange(position) != position && m_hWnd) Invalidate(FALSE);
}

// Searches the cells DrawStatic last stored. With p = 60 and the first tick at 80, x = 485 lies in
// cell 6 (440 to 499): 120 * 45 = 5400 seconds, which with the cell's 12 hours makes 13:30:00.
BOOL CVideoRecordTimeCtrl::TimeFromX(int x, int& hour, int& minute, int& second) const {
  const int p = m_nPixelsPer2h;
  if (p == 0) return FALSE;
  for (int j = 0; j < kTicks; ++j) {
    if (x < m_tickLeft[j] || x > m_tickRight[j]) continue;
    const int seconds = (7200 / p) * (x - m_tickLeft[j]);
    hour = seconds / 3600 + 2 * j;
    // The thirteenth cell starts at 24:00 and reads as the start of the day. In a client 815 wide
    // p is 60, so x = 800 to 804 falls in that cell before the right margin begins.
    if (hour >= 24) hour = 0;
    minute = (seconds % 3600) / 60;
    second = seconds % 60;
    return TRUE;
  }
  return FALSE;
}

// ---- The static picture -------------------------------------------------------------------------------------

void CVideoRecordTimeCtrl::OnTimer(UINT_PTR id) {
  if (id == kRebuildTimer)
    RebuildBackground();
  else
    CWnd::OnTimer(id);
}

void CVideoRecordTimeCtrl::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  {
    CLockPtrGuard guard(m_pLock);
    // The scale depends on the width, so a rebuild must run even when no segment changed; without
    // a mark RebuildBackground returns before drawing.
    for (auto& channel : m_channels) channel.bChanged = 1;
    m_bRebuildPending = 1;
  }
  RebuildBackground();
}

void CVideoRecordTimeCtrl::RebuildBackground() {
  // A window timer repeats until killed, so without this it would fire every three seconds.
  KillTimer(kRebuildTimer);
  // Held to the end because DrawSegments reads the lists without locking. The pending flag is
  // cleared under the same lock: a segment added earlier is in this picture, and one added later
  // arms a new timer.
  CLockPtrGuard guard(m_pLock);
  m_bRebuildPending = 0;
  auto marked = std::find_if(std::begin(m_channels), std::end(m_channels), [](auto& c) { return c.bChanged != 0; });
  if (marked == std::end(m_channels)) return;
  marked->bChanged = 0;

  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  CClientDC window(this);
  CDC dc;
  dc.CreateCompatibleDC(&window);
  if (m_background.GetSafeHandle() == nullptr || m_backgroundSize != client.Size()) {
    m_background.DeleteObject();
    // Made from the window DC, because a new memory DC holds a monochrome bitmap and would give a
    // monochrome picture.
    m_background.CreateCompatibleBitmap(&window, client.Width(), client.Height());
    m_backgroundSize = client.Size();
  }
  CBitmap* old = dc.SelectObject(&m_background);
  dc.FillSolidRect(&client, kBackground);
  // Must come before both draw calls, which read it. A client 810 wide gives (810 - 10 - 80) / 12
  // = 60.
  m_nPixelsPer2h = (client.Width() - m_nRight - m_nLeft - client.left) / 12;
  DrawStatic(dc, client);
  for (int c = 0; c < kChannels; ++c) DrawSegments(dc, client, c);
  // A bitmap can be selected into only one DC at a time, and OnPaint selects this one into its
  // own.
  dc.SelectObject(old);
  Invalidate(FALSE);
}

void CVideoRecordTimeCtrl::DrawStatic(CDC& dc, const CRect& client) {
  const int top = client.top, p = m_nPixelsPer2h;
  FillVerticalGradient(&dc, CRect(client.left, top, client.right, top + m_nHeader), RGB(0, 0, 0), RGB(0, 0, 0));
  CPen dark(PS_SOLID, 1, kLineDark), light(PS_SOLID, 1, kLineLight), white(PS_SOLID, 1, kWhite);
  CFont nameFont, tickFont;
  nameFont.CreatePointFont(100, L"宋体");
  tickFont.CreatePointFont(80, L"宋体");
  CPen* oldPen = dc.SelectObject(&dark);
  CFont* oldFont = dc.SelectObject(&nameFont);
  dc.SetBkMode(TRANSPARENT);
  // Each pass draws one separator and, from g = 1, the name of the row above it.
  for (int g = 0; g <= kChannels; ++g) {
    const int y = top + m_nHeader + m_nRowHeight * g;
    for (int line = 0; line < 3; ++line) {
      dc.SelectObject(line == 1 ? &light : &dark);
      dc.MoveTo(client.left, y + line);
      dc.LineTo(client.right, y + line);
    }
    if (g >= 1) {
      CRect box(0, top + m_nHeader + m_nRowHeight * (g - 1) + 3, m_nLeft, y);
      dc.FillSolidRect(&box, kNameBox);
      dc.SelectObject(&nameFont);
      dc.SetTextColor(kLabel);
      CRect text(box.left, box.top + 3, box.right, box.bottom);
      dc.DrawText(m_channels[g - 1].szName, -1, &text, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    }
    dc.SelectObject(&white);
    for (int j = 0; j < kTicks; ++j) {
      const int left = client.left + m_nLeft + j * p;
      m_tickLeft[j] = left;
      m_tickRight[j] = left + p - 1;
      // The cell is already stored, drawn or not. At width 810 the 24:00 tick falls on 800, where
      // the right margin starts, and is left out; at 815 it is drawn.
      if (left < client.left + m_nLeft || left >= client.right - m_nRight) continue;
      if (g == 0) {
        dc.MoveTo(left, top + 31);
        dc.LineTo(left, top + 36);
        CString label;
        label.Format(L"%02d:00", 2 * j);
        dc.SelectObject(&tickFont);
        dc.SetTextColor(kLabel);
        CRect box(left - 20, top + 15, left + 20, top + 25);
        dc.DrawText(label, -1, &box, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
      } else {
        dc.SetPixel(left, y, kWhite);
      }
    }
  }
  dc.SelectObject(oldPen);
  dc.SelectObject(oldFont);
}

// The caller must hold m_pLock. Bars fill the 22 pixels between two separators, so row 0 runs from
// y = 39 to 61.
void CVideoRecordTimeCtrl::DrawSegments(CDC& dc, const CRect& client, int channel) {
  const int top = client.top + m_nHeader + m_nRowHeight * channel;
  const std::vector<Run> runs = JoinRuns(m_channels[channel].segments);
  for (const Run& run : runs) {
    int xs = client.left + m_nLeft + 1 + XOfTime(run.start.hour, run.start.minute, run.start.second);
    int xe = client.left + m_nLeft + 1 + XOfTime(run.end.hour, run.end.minute, run.end.second);
    if (xe == xs) ++xe;
    xs = std::max(xs, static_cast<int>(client.left) + m_nLeft);
    // In a window narrower than the margins the scale can be negative, which puts the end left of
    // the clamped start; such a bar is skipped.
    if (xe > xs) FillVerticalGradient(&dc, CRect(xs, top + 3, xe, top + 25), run.color, kBarBottom);
  }
}

// ---- Painting -----------------------------------------------------------------------------------------------

BOOL CVideoRecordTimeCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CVideoRecordTimeCtrl::DrawMark(CDC& dc, int x, int channel, COLORREF color) {
  const int y = m_nHeader + m_nRowHeight * channel + 3;
  CPen pen(PS_SOLID, 1, color);
  CPen* old = dc.SelectObject(&pen);
  dc.MoveTo(x, y);
  dc.LineTo(x, y + 22);
  dc.MoveTo(x - 3, y + 3);
  dc.LineTo(x, y);
  dc.MoveTo(x + 3, y + 3);
  dc.LineTo(x, y);
  dc.SelectObject(old);
}

void CVideoRecordTimeCtrl::OnPaint() {
  // Built before the empty check, because its BeginPaint validates the window; otherwise WM_PAINT
  // would keep coming.
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  CDC dc;
  dc.CreateCompatibleDC(&paint);
  CBitmap picture;
  picture.CreateCompatibleBitmap(&paint, client.Width(), client.Height());
  CBitmap* old = dc.SelectObject(&picture);
  if (m_background.GetSafeHandle() != nullptr) {
    CDC source;
    source.CreateCompatibleDC(&paint);
    CBitmap* oldSource = source.SelectObject(&m_background);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &source, 0, 0, SRCCOPY);
    source.SelectObject(oldSource);
  } else {
    dc.FillSolidRect(&client, kBackground);
  }

  if (!m_strHover.IsEmpty()) {
    CFont font;
    font.CreatePointFont(90, L"宋体");
    CFont* oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kWhite);
    CRect box(m_ptMouse.x - 40, 0, m_ptMouse.x + 40, 30);
    dc.DrawText(m_strHover, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(oldFont);
  }
  const int left = client.left + m_nLeft, right = client.right - m_nRight;
  for (int c = 0; c < kChannels; ++c) {
    CLockPtrGuard guard(m_pLock);
    const int x = left + m_channels[c].nCursorPos;
    if (m_channels[c].bActive && x >= left && x < right) DrawMark(dc, x, c, kWhite);
  }
  if (m_bDragging && m_nPressedRow >= 0) DrawMark(dc, left + m_nDragPos, m_nPressedRow, kDrag);
  paint.BitBlt(0, 0, client.Width(), client.Height(), &dc, 0, 0, SRCCOPY);
  dc.SelectObject(old);
}

// ---- Mouse --------------------------------------------------------------------------------------------------

int CVideoRecordTimeCtrl::RowAt(int y) const { return (y - m_nHeader) / m_nRowHeight; }

// Needed beside RowAt, whose division truncates toward zero: y = 20 gives (20 - 36) / 25 = 0,
// which is row 0 although the point is in the header.
bool CVideoRecordTimeCtrl::InBarArea(CPoint point, const CRect& client) const {
  return point.x >= client.left + m_nLeft && point.x <= client.right - m_nRight && point.y >= client.top + m_nHeader;
}

void CVideoRecordTimeCtrl::OnLButtonDown(UINT, CPoint point) {
  const int row = RowAt(point.y);
  if (row < 0 || row >= kChannels) return;
  SetFocus();
  CRect client;
  GetClientRect(&client);
  m_ptPress = point;
  m_dwPressTime = GetTickCount();
  m_bButtonDown = 1;
  m_nPressedRow = row;
  m_bDragging = 0;
  if (InBarArea(point, client)) {
    m_nDragPos = point.x - m_nLeft;
    if (m_channels[row].bActive) {
      m_bDragging = 1;
      SetCursor(ProgramCursor(IDC_CURSOR_HAND_GRAB));
    }
  }
  Invalidate(FALSE);
}

void CVideoRecordTimeCtrl::OnMouseMove(UINT, CPoint point) {
  // A tracking request ends with the leave message, so OnMouseLeave clears the flag and the next
  // move asks again.
  if (!m_bTracking) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 1};
    m_bTracking = TrackMouseEvent(&track) ? 1 : 0;
  }
  SetCursor(ProgramCursor(IDC_CURSOR_HAND_POINT));
  m_ptMouse = point;
  CRect client;
  GetClientRect(&client);
  int hour = 0, minute = 0, second = 0;
  if (point.x < client.left + m_nLeft || point.x >= client.right - m_nRight ||
      !TimeFromX(point.x, hour, minute, second)) {
    m_strHover.Empty();
  } else {
    m_strHover.Format(L"%02d:%02d:%02d", hour, minute, second);
  }
  const int row = RowAt(point.y);
  // Moves within 10 ms of the press do not drag. The unsigned subtraction stays right when the
  // tick count wraps.
  if (row >= 0 && row < kChannels && InBarArea(point, client) && m_bButtonDown && GetTickCount() - m_dwPressTime > 10) {
    if (row == m_nPressedRow) {
      m_nDragPos = point.x - m_nLeft;
      m_bDragging = 1;
    } else {
      // Leaving the pressed row drops the pick for good: -1 matches no row, so moving back does
      // not resume it and the release picks nothing.
      m_nPressedRow = -1;
      m_bDragging = 0;
    }
    if (m_nPressedRow >= 0 && !m_channels[m_nPressedRow].bActive) m_bDragging = 0;
  }
  Invalidate(FALSE);
}

void CVideoRecordTimeCtrl::OnLButtonUp(UINT, CPoint point) {
  SetCursor(ProgramCursor(IDC_CURSOR_HAND_POINT));
  CRect client;
  GetClientRect(&client);
  const int row = RowAt(point.y);
  if (row >= 0 && row < kChannels && InBarArea(point, client)) {
    int hour = 0, minute = 0, second = 0;
    if (row != m_nPressedRow) {
      m_nPressedRow = -1;
    } else if (m_channels[row].bActive && TimeFromX(point.x, hour, minute, second)) {
      // Stored before the message is posted, since the parent reads it afterwards. Only the three
      // time fields are written; the date fields stay as they were.
      m_stPicked.wHour = static_cast<WORD>(hour);
      m_stPicked.wMinute = static_cast<WORD>(minute);
      m_stPicked.wSecond = static_cast<WORD>(second);
      SetTimePos(row, hour, minute, second);
      m_nDragPos = point.x - m_nLeft;
      // One pick per activation: the row hides its cursor and takes no further pick until
      // SetActive turns it on again.
      m_channels[row].bActive = 0;
      if (CWnd* parent = GetParent()) parent->PostMessage(WM_TIMEBAR_PICK, GetDlgCtrlID(), row);
    }
  }
  // Any release ends the drag, also one below the rows (the drag line would stay otherwise).
  m_bDragging = 0;
  m_bButtonDown = 0;
  Invalidate(FALSE);
}

void CVideoRecordTimeCtrl::OnMouseLeave() {
  m_bTracking = 0;
  m_strHover.Empty();
  Invalidate(FALSE);
}

// While Tab is down the dialog may use the key to move the focus; otherwise the control asks for
// all keys.
UINT CVideoRecordTimeCtrl::OnGetDlgCode() { return GetKeyState(VK_TAB) < 0 ? 0 : DLGC_WANTALLKEYS; }

void CVideoRecordTimeCtrl::OnSetFocus(CWnd* old) {
  CWnd::OnSetFocus(old);
  Invalidate(FALSE);
}

void CVideoRecordTimeCtrl::OnKillFocus(CWnd* next) {
  CWnd::OnKillFocus(next);
  Invalidate(FALSE);
}
