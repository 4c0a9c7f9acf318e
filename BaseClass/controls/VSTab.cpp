/*
 * Lays out, paints and hit-tests a strip of tabs and posts its clicks to the parent. Layout is not
 * stored: TabRect works it out anew from the titles' measured widths, the pictures and the client
 * size, and painting and HitTest both use it, so they agree on where one tab ends and the next
 * begins. Mouse handlers turn a point into a hit result, update the selection or hover state,
 * invalidate the strip and pass clicks to Notify. Create has to come before AddTab, since titles
 * are measured with the window's DC and font.
 */
#include "BaseClass/controls/VSTab.h"

#include <algorithm>
#include <cwchar>

#include "core/Lang.h"
#include "BaseClass/MainDlgServices.h"
#include "BaseClass/TMemDC.h"
#include "platform/ui/dc.h"

namespace {

const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kSelectedFill = RGB(40, 40, 40);
const COLORREF kTabFrame = RGB(13, 13, 13);
const COLORREF kClosePen = RGB(137, 137, 137);
const COLORREF kCloseFill = RGB(202, 231, 252);
constexpr UINT_PTR kHoverTimer = 0;
constexpr int kTitleMargin = 8;
constexpr int kImageGap = 6;  // from a tab's left edge past its picture to its title

}  // namespace

IMPLEMENT_DYNAMIC(CVSTab, CWnd)

BEGIN_MESSAGE_MAP(CVSTab, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CVSTab::CVSTab() = default;

int CVSTab::FontHeightFromText(const CString& text) {
  if (text.IsEmpty()) return 17;
  // Text that does not start with a number reads as 0 and gives 8; "12" gives 12 and "50" gives
  // 32.
  return std::clamp(static_cast<int>(std::wcstol(text, nullptr, 10)), 8, 32);
}

CVSTab::~CVSTab() {
  // The window goes first, while this class can still handle its messages and the tabs still
  // exist; in the base destructor OnDestroy here would no longer be reached.
  if (m_hWnd) DestroyWindow();
  for (TabItem* tab : m_tabs) delete tab;
  m_tabs.clear();
}

BOOL CVSTab::Create(CWnd* parent, const RECT& rect) {
  // With CS_DBLCLKS the second press of a double click arrives as a double-click message, which
  // the message map leaves out, so a double click posts one VSTN_LCLICK.
  if (!CWnd::CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"VSTab", WS_CHILD | WS_VISIBLE, rect, parent, kControlId)) {
    return FALSE;
  }
  m_nCtrlId = kControlId;
  CLang& lang = g_pMainDlg != nullptr ? g_pMainDlg->GetLang() : g_Lang;
  const int height = FontHeightFromText(lang.GetText("TITLEBNT_DEFAULT_FONT_SIZE", L"17"));
  m_font.CreateFont(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"宋体");
  m_crNormal = RGB(152, 152, 152);
  m_crSelected = RGB(255, 255, 255);
  return TRUE;
}

int CVSTab::AddTab(LPCTSTR title, CDialog* page, int value) {
  // Ids run from 0 in the order added and double as indexes for layout and hit-testing. The first
  // tab gets id 0 and the call returns 1.
  if (GetTab(m_nTabCount) != nullptr) return -1;
  auto* tab = new TabItem;
  tab->nId = m_nTabCount;
  tab->nValue = value;
  tab->strTitle = title ? title : L"";
  tab->pPage = page;
  MeasureTitle(*tab);
  m_tabs.push_back(tab);
  ++m_nTabCount;
  if (m_hWnd) Invalidate(FALSE);
  return m_nTabCount;
}

int CVSTab::SetTabImage(int id, int leftImage) {
  TabItem* tab = const_cast<TabItem*>(GetTab(id));
  if (tab == nullptr) return -1;
  // No new measuring is needed: nWidth covers the title only, and NeedOf adds the picture's room
  // at layout time.
  tab->nLeftImage = leftImage;
  if (m_hWnd) Invalidate(FALSE);
  return 0;
}

int CVSTab::SetTabTitle(int id, LPCTSTR title) {
  TabItem* tab = const_cast<TabItem*>(GetTab(id));
  if (tab == nullptr) return -1;
  tab->strTitle = title ? title : L"";
  MeasureTitle(*tab);
  if (m_hWnd) Invalidate(FALSE);
  return 0;
}

void CVSTab::MeasureTitle(TabItem& tab) {
  if (!m_hWnd) return;
  CClientDC dc(this);
  CFont* oldFont = dc.SelectObject(&m_font);
  // A title 60 pixels wide needs 60 + 2 * 8 = 76.
  tab.nWidth = static_cast<int>(dc.GetTextExtent(tab.strTitle).cx) + 2 * kTitleMargin;
  dc.SelectObject(oldFont);
}

const TabItem* CVSTab::GetTab(int id) const {
  for (const TabItem* tab : m_tabs)
    if (tab->nId == id) return tab;
  return nullptr;
}

// Pictures are shown for all tabs or for none. The sum uses the least widths, not m_nTabWidth, so
// tabs shrink before pictures are dropped: two tabs needing 142 each fit a strip of 300, three do
// not.
bool CVSTab::ImagesFit(int stripWidth) const {
  if (m_nOrientation != 1 || stripWidth <= 0) return true;
  int sum = 0;
  for (const TabItem* tab : m_tabs) sum += NeedOf(*tab, true);
  return sum <= stripWidth;
}

int CVSTab::NeedOf(const TabItem& tab, bool images) const {
  int cx = 0, cy = 0;
  if (!images || tab.nLeftImage < 0 || m_pImageList == nullptr ||
      !ImageList_GetIconSize(m_pImageList->m_hImageList, &cx, &cy)) {
    return tab.nWidth;
  }
  // A title need of 76 with a 16 pixel picture makes 76 + 16 + 6 = 98.
  return tab.nWidth + cx + kImageGap;
}

int CVSTab::ShortTabWidth(int stripWidth) const {
  const bool images = ImagesFit(stripWidth);
  const auto total = [this, images](int width) {
    int sum = 0;
    for (const TabItem* tab : m_tabs) sum += std::max(NeedOf(*tab, images), width);
    return sum;
  };
  // Tabs needing 100 and 50 in a strip of 220 start at 140 each, 280 in all, and shrink to 110
  // each. When the titles alone are too wide, this reaches 0, each tab keeps its own need and the
  // last ones run past the right edge.
  int width = m_nTabWidth;
  while (width > 0 && stripWidth > 0 && total(width) > stripWidth) --width;
  return width;
}

// An index equal to the tab count is valid and gives the right end of the last tab, which TabRect
// and HitTest rely on.
int CVSTab::TabLeft(int index, int stripWidth) const {
  const int shortWidth = ShortTabWidth(stripWidth);
  const bool images = ImagesFit(stripWidth);
  int left = 0;
  for (int i = 0; i < index; ++i) {
    const TabItem* tab = GetTab(i);
    left += std::max(tab != nullptr ? NeedOf(*tab, images) : 0, shortWidth);
  }
  return left;
}

CRect CVSTab::TabRect(int index, const CRect& client) const {
  if (m_nOrientation == 1) {
    // A tab's right edge is the next one's left edge; PtInRect leaves out the right and bottom
    // edges, so a point on the border belongs to the next tab only.
    return CRect(TabLeft(index, client.Width()), client.top, TabLeft(index + 1, client.Width()), client.bottom);
  }
  return CRect(client.left, index * m_nTabHeight, client.right, (index + 1) * m_nTabHeight);
}

int CVSTab::HitTest(CPoint point) const {
  CRect client;
  GetClientRect(&client);
  // Tabs are tested first, so one that reaches under the close box wins the click there. The areas
  // at the right end come next and win over the 20 pixels after the tabs.
  for (int i = 0; i < m_nTabCount; ++i) {
    if (TabRect(i, client).PtInRect(point)) return i;
  }
  if (m_bShowClose && point.x >= client.right - 18 && point.x < client.right - 2) return kVSTabClose;
  if (point.x >= client.right - 34 && point.x < client.right - 18) return kVSTabButton;
  const int after = TabLeft(m_nTabCount, client.Width());
  if (point.x >= after && point.x < after + 20) return kVSTabAfterTabs;
  return kVSTabNowhere;
}

// ---- Painting -----------------------------------------------------------------------------------------------

BOOL CVSTab::OnEraseBkgnd(CDC*) { return TRUE; }

void CVSTab::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // Tab widths depend on the strip's width, so the whole strip is redrawn, not just the newly
  // exposed part.
  Invalidate(FALSE);
}

void CVSTab::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  // The buffer is kept between paints and replaced only when the size changes; its contents are
  // redrawn on each paint.
  if (!m_pMemDC || m_memSize != client.Size()) {
    m_pMemDC.reset();
    m_pMemDC = std::make_unique<TMemDC>(&dc, &client, false);
    m_memSize = client.Size();
    m_pMemDC->FillSolidRect(&client, kBlack);
  }
  DrawStrip(*m_pMemDC, client);
  dc.BitBlt(0, 0, client.Width(), client.Height(), m_pMemDC.get(), 0, 0, SRCCOPY);
}

void CVSTab::DrawStrip(CDC& dc, const CRect& client) {
  CRect close(client.right - 16, client.top + 1, client.right, client.bottom - 1);
  if (m_bHover[2]) {
    CPen pen(PS_SOLID, 1, kClosePen);
    CBrush brush(kCloseFill);
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = dc.SelectObject(&brush);
    dc.Rectangle(&close);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
  } else {
    // The buffer still holds the last paint, so a highlight drawn earlier has to be painted over.
    dc.FillSolidRect(&close, kBlack);
  }
  CFont* oldFont = dc.SelectObject(&m_font);
  dc.SetBkMode(TRANSPARENT);
  if (m_bShowClose) {
    dc.SetTextColor(m_crNormal);
    CRect mark(close.left, close.top, close.right, close.top + 15);
    dc.DrawText(L"X", -1, &mark, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
  }
  const bool images = ImagesFit(client.Width());
  for (int i = 0; i < m_nTabCount; ++i) {
    const TabItem* tab = GetTab(i);
    if (tab == nullptr) continue;
    CRect rect = TabRect(i, client);
    // Only the drawing is indented; HitTest uses the full-width rectangle, so a click in the left
    // 20 pixels still hits the tab.
    if (m_nOrientation != 1) rect.left = 20;
    DrawTab(dc, *tab, rect, images);
  }
  dc.SelectObject(oldFont);
}

void CVSTab::DrawTab(CDC& dc, const TabItem& tab, const CRect& rect, bool showImages) {
  dc.FillSolidRect(&rect, kBlack);
  if (tab.nId == m_nSelected) {
    dc.FillSolidRect(&rect, kSelectedFill);
  } else {
    CBrush frame(kTabFrame);
    dc.FrameRect(&rect, &frame);
  }
  CRect title = rect;
  int cx = 0, cy = 0;
  // The size query also fills cx and cy, which the placement of both pictures below needs.
  const bool images =
      showImages && m_pImageList != nullptr && ImageList_GetIconSize(m_pImageList->m_hImageList, &cx, &cy);
  if (images && tab.nLeftImage >= 0) {
    m_pImageList->Draw(&dc, tab.nLeftImage, CPoint(rect.left + 4, rect.top + (rect.Height() - cy) / 2),
                       ILD_TRANSPARENT);
    title.left = rect.left + cx + kImageGap;
  }
  if (images && tab.nRightImage >= 0) {
    // With the tab's right edge at 200 and a 16 pixel picture, the picture starts at 180 and the
    // title ends at 178. NeedOf reserves no room for this picture, so the title may be cut with an
    // ellipsis.
    const int x = rect.right - cx - 4;
    m_pImageList->Draw(&dc, tab.nRightImage, CPoint(x, rect.top + (rect.Height() - cy) / 2), ILD_TRANSPARENT);
    title.right = x - 2;
  }
  title.top = rect.top + 15;
  dc.SetTextColor(tab.nId == m_nSelected ? m_crSelected : m_crNormal);
  dc.DrawText(tab.strTitle, -1, &title, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// ---- Mouse --------------------------------------------------------------------------------------------------

void CVSTab::Notify(UINT code, int hit, CPoint point) {
  CWnd* parent = GetParent();
  if (parent == nullptr) return;
  // On the heap because the message is posted: the parent reads the record after this call has
  // returned.
  auto* notice = new _VSTAB_NOTIFY{};
  notice->hdr.hwndFrom = m_hWnd;
  notice->hdr.idFrom = static_cast<UINT_PTR>(m_nCtrlId);
  notice->hdr.code = code;
  notice->pItem = hit >= 0 ? const_cast<TabItem*>(GetTab(hit)) : nullptr;
  notice->nIndex = hit;
  ClientToScreen(&point);
  notice->x = point.x;
  notice->y = point.y;
  // The parent frees the record; one that cannot be posted is freed here.
  if (!parent->PostMessage(WM_NOTIFY, static_cast<WPARAM>(m_nCtrlId), reinterpret_cast<LPARAM>(notice))) delete notice;
}

void CVSTab::ArmTimer() {
  // Setting a timer with the same id again restarts its 500 ms, so a further click extends the
  // wait.
  SetTimer(kHoverTimer, 500, nullptr);
  m_bTimerArmed = true;
}

void CVSTab::OnLButtonDown(UINT, CPoint point) {
  ArmTimer();
  const int hit = HitTest(point);
  if (hit == kVSTabNowhere) return;
  if (hit >= 0) {
    // Selected here, before the parent handles the posted notice, so the strip shows the new tab
    // at once. Negative hits are posted too but leave the selection alone.
    m_nSelected = hit;
    Invalidate(FALSE);
  }
  Notify(VSTN_LCLICK, hit, point);
}

void CVSTab::OnRButtonDown(UINT, CPoint point) {
  ArmTimer();
  const int hit = HitTest(point);
  // A right click is reported only on a tab and does not select it.
  if (hit >= 0) Notify(VSTN_RCLICK, hit, point);
}

void CVSTab::OnMouseMove(UINT, CPoint point) {
  if (!m_bMoved) {
    m_bMoved = true;
    ArmTimer();
  }
  // Windows sends one leave message per request, so tracking is asked for again after each leave.
  if (!m_bTracking) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    m_bTracking = TrackMouseEvent(&track) ? 1 : 0;
  }
  m_ptLast = point;
  const int hit = HitTest(point);
  // Results -1, -2 and -3 map to entries 0, 1 and 2; a tab index or kVSTabNowhere clears all
  // three.
  for (int area = 0; area < 3; ++area) m_bHover[area] = hit == -(area + 1) ? 1 : 0;
  m_nPrevHit = m_nLastHit;
  m_nLastHit = hit;
  // Moves within the same tab or area cause no repaint.
  if (m_nLastHit != m_nPrevHit) Invalidate(FALSE);
}

// Leaving the strip ends every hover highlight.
void CVSTab::OnMouseLeave() {
  // Without this the next move would not request tracking, and later leaves would go unnoticed.
  m_bTracking = 0;
  for (int& hover : m_bHover) hover = 0;
  m_nPrevHit = m_nLastHit;
  m_nLastHit = kVSTabNowhere;
  if (m_nPrevHit != m_nLastHit) Invalidate(FALSE);
}

void CVSTab::OnTimer(UINT_PTR id) {
  if (id != kHoverTimer) return CWnd::OnTimer(id);
  // A window timer repeats until killed; this makes it fire once per ArmTimer.
  KillTimer(kHoverTimer);
  m_bTimerArmed = false;
}

void CVSTab::OnDestroy() {
  if (m_bTimerArmed) KillTimer(kHoverTimer);
  m_pMemDC.reset();
  CWnd::OnDestroy();
}
