/*
 * Draws and lays out a page with two video panes, a side panel of record cards and a panel of
 * today's counts. A capture reaches it twice: CountTempRecord raises the day's totals on the
 * caller's thread, and later the capture pane's display thread calls AddTempRecord for a card and
 * DrawPage for the screen. m_paintLock guards canvases, fonts and layout rectangles, m_cardLock
 * only the card list; where both are needed, the paint lock is taken first. LayoutPage draws
 * before it measures, because the count panel's height is known only after DrawPage has built it.
 * The pane's threads must end before the drawing objects, cards and locks go.
 */
#include "client/capture/TemperatureFilterDlg.h"

#include <algorithm>
#include <ctime>

#include "BaseClass/DrawHelpers.h"
#include "core/Globals.h"
#include "client/capture/AIMainDlg.h"
#include "client/capture/TempFilterVieoDlg.h"
#include "client/AppServices.h"
#include "client/ShellMessages.h"
#include "client/video/PlayBase.h"
#include "client/video/VideoDlg.h"
#include "platform/ui/dc.h"
#include "resources/resource.h"

namespace {

constexpr COLORREF kPanelBack = RGB(0, 34, 93);
constexpr COLORREF kNormal = RGB(0, 255, 0);
constexpr COLORREF kAbnormal = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Least height given to a card, gap excluded, when CardSlots works out how many fit.
constexpr int kCardSlotBase = 100;
constexpr int kToggleWidth = 12;
constexpr int kToggleHeight = 40;
constexpr UINT kCentredLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

// Packs the local date into one number, year * 10000 + month * 100 + day, so two different days
// never compare equal. The 1900 and the 1 are there because struct tm counts years from 1900 and
// months from 0.
int64_t LocalDay() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return (local.tm_year + 1900) * 10000LL + (local.tm_mon + 1) * 100LL + local.tm_mday;
}

// Both pictures of a fresh card start as the same placeholder, so the side panel has something to
// draw before the first capture comes in. The caller owns the card.
std::unique_ptr<CFaceRecordCard> NewCard() {
  auto card = std::make_unique<CFaceRecordCard>();
  const CString head = g_strSkinDir + L"aiface/head.png";
  card->m_pCapture.reset(Gdiplus::Bitmap::FromFile(head.GetString()));
  card->m_pFace.reset(Gdiplus::Bitmap::FromFile(head.GetString()));
  return card;
}

}  // namespace

IMPLEMENT_DYNAMIC(CTemperatureFilterDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CTemperatureFilterDlg, TBaseDialog)
ON_WM_LBUTTONDBLCLK()
ON_BN_CLICKED(IDC_BTN_DETAILTOGGLE, OnToggleSidePanel)
ON_MESSAGE(WM_RESTART_DEVICE_PLAYERS, OnRestartDevicePlayers)
END_MESSAGE_MAP()

CTemperatureFilterDlg::CTemperatureFilterDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(kTemplateId, parent, nullptr, lang),
      m_pCapturePane(std::make_unique<CTempFilterVieoDlg>(this)),
      m_pPlainPane(std::make_unique<CVideoDlg>(0, nullptr)),
      m_btnToggle(CPngButton::kModeStripResize) {
  m_fullScreen.m_pOwner = this;
  // The capture pane already exists and holds a pointer to this page, but its display thread
  // starts only when its window is created in OnInitDialog, so both locks are ready before that
  // thread can use them.
  InitializeCriticalSection(&m_paintLock);
  InitializeCriticalSection(&m_cardLock);
  LoadCaptions(*this);
  for (int i = 0; i < kCardCount; ++i) m_cards.push_back(NewCard());
  const CString back = g_strSkinDir + L"aiface/regback.png";
  m_pSideBack.reset(Gdiplus::Bitmap::FromFile(back.GetString()));
  m_WhiteBrush.CreateSolidBrush(RGB(255, 255, 255));
  m_BlueBrush.CreateSolidBrush(RGB(0, 160, 233));
  m_RedBrush.CreateSolidBrush(RGB(255, 0, 0));
  m_nDay = LocalDay();
}

CTemperatureFilterDlg::~CTemperatureFilterDlg() {
  // The global pointer is cleared only if it still points at this page; one that has moved on to
  // another page is left alone.
  if (g_pAIMainDlg != nullptr && g_pAIMainDlg->m_pTemperatureDlg == this) g_pAIMainDlg->m_pTemperatureDlg = nullptr;
  // The capture pane's threads go first: the display thread paints this page.
  if (m_pCapturePane) m_pCapturePane->StopThreads();
  m_pCapturePane.reset();
  m_pPlainPane.reset();
  // FreeDrawing enters m_paintLock and the block below enters m_cardLock, so both must run before
  // the critical sections are deleted.
  FreeDrawing();
  {
    win::CritSecLock lock(&m_cardLock);
    m_cards.clear();
  }
  DeleteCriticalSection(&m_cardLock);
  DeleteCriticalSection(&m_paintLock);
}

// Runs from OnDestroy and again from the destructor. Resetting empty pointers and testing the font
// handles makes the second call do nothing.
void CTemperatureFilterDlg::FreeDrawing() {
  win::CritSecLock lock(&m_paintLock);
  m_pSideBack.reset();
  m_pSideDC.reset();
  m_pCountPicture.reset();
  m_pCountDC.reset();
  m_pBackDC.reset();
  if (m_textFont.GetSafeHandle() != nullptr) m_textFont.DeleteObject();
  if (m_countFont.GetSafeHandle() != nullptr) m_countFont.DeleteObject();
}

void CTemperatureFilterDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  // Data exchange can run many times for one dialog; the button is attached only the first time.
  if (m_btnToggle.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_BTN_DETAILTOGGLE, m_btnToggle);
}

int CTemperatureFilterDlg::LoadText() {
  const CString size = GetText("STR_TEMPFILTER_TITLE_FONT_SIZE", L"26");
  m_nCountFontSize = static_cast<int>(wcstol(size.GetString(), nullptr, 10));
  // Text that is not a number parses as 0, so it ends up at 26 just as any size below 10 does: "9"
  // gives 26, "12" stays 12.
  if (m_nCountFontSize < 10) m_nCountFontSize = 26;
  {
    win::CritSecLock paint(&m_paintLock);
    LoadCaptions(*this);
    // The side panel's and the count panel's titles are drawn into them once.
    m_pSideDC.reset();
    // Only a flag is set here, since BuildCountPanel needs a device context; the next DrawPage
    // rebuilds the panel with the new titles and font size.
    m_bRebuild = 1;
  }
  if (GetSafeHwnd() != nullptr) Invalidate();
  return 0;
}

BOOL CTemperatureFilterDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  LoadText();
  for (CVideoDlg* pane : {static_cast<CVideoDlg*>(m_pCapturePane.get()), m_pPlainPane.get()}) {
    // Creating the capture pane's window runs its OnInitDialog, which starts the display thread.
    // From here on DrawPage can be called from that thread as well as from this one.
    pane->Create(IDD_VIDEO_DLG, this);
    pane->SetBarEnable(0);
  }
  m_textFont.CreateFont(14, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, GetFontName().GetString());
  m_btnToggle.LoadImage(g_strSkinDir + L"toleft.png", 4);
  m_bRebuild = 1;
  CRect client;
  GetClientRect(&client);
  LayoutPage(client);
  return TRUE;
}

// The day is compared only when a capture is counted, so yesterday's totals stay on screen until
// the first measurement of the new day sets them to zero. A verdict above 0 counts as normal and
// anything else as abnormal; CountTempRecord has already turned away -1.
void CTemperatureFilterDlg::CountFor(int verdict) {
  const int64_t today = LocalDay();
  if (m_nDay.load() != today) {
    m_nDay = today;
    m_nNormal = 0;
    m_nAbnormal = 0;
  }
  if (verdict > 0)
    ++m_nNormal;
  else
    ++m_nAbnormal;
}

int32_t CTemperatureFilterDlg::NormalCount() { return m_nNormal.load(); }
int32_t CTemperatureFilterDlg::AbnormalCount() { return m_nAbnormal.load(); }

// Pads to six digits but does not cut longer numbers: 42 becomes 000042 and 1234567 stays as it
// is.
CString CTemperatureFilterDlg::CountText(int32_t count) {
  CString text;
  text.Format(L"%06d", count);
  return text;
}

// The number of slots comes from the full height, the slot height from what is left below
// kSideTop. A height of 1000 with a gap of 10 gives 1000 / 110 = 9 slots, each (1000 - kSideTop) /
// 9 high. When no slot fits, the height is 0 rather than a division by zero. slotHeight may be
// null.
int CTemperatureFilterDlg::CardSlots(int height, int gap, int* slotHeight) {
  const int slots = height / (kCardSlotBase + gap);
  if (slotHeight != nullptr) *slotHeight = slots > 0 ? (height - kSideTop) / slots : 0;
  return slots;
}

// Called as soon as the pane has accepted a capture, independently of AddTempRecord, so the totals
// also include captures that never get a card.
bool CTemperatureFilterDlg::CountTempRecord(const _CAPTURE_RECORD& record) {
  if (record.Temperature == -1 || record.TemperatureOk == -1) return false;
  CountFor(record.TemperatureOk);
  return true;
}

// Every path returns the record it was given, also when no card was made, so the caller always
// gets it back to release. The page's list holds cards, not records.
_CAPTURE_RECORD* CTemperatureFilterDlg::AddTempRecord(_CAPTURE_RECORD* record) {
  if (record == nullptr || record->Temperature == -1 || record->TemperatureOk == -1) return record;
  const int kind = record->FileType % 10;
  // Only the last digit of FileType decides: 23 gives 3 and is taken, while 20 gives 0 and 16
  // gives 6, and both are refused.
  if (kind < 1 || kind > 5) return record;
  std::unique_ptr<CFaceRecordCard> card;
  {
    win::CritSecLock lock(&m_cardLock);
    // Reuses the oldest card once the list is longer than 10, which saves loading the placeholder
    // pictures again. A list of 10 gets a new card and grows to 11; a list of 11 gives up its last
    // card and is back at 11 after the push.
    if (m_cards.size() > 10) {
      card = std::move(m_cards.back());
      m_cards.pop_back();
    }
  }
  if (!card) card = NewCard();
  // The card is in no list at this point, so it can be filled without the lock: painting is not
  // held up and never meets a half-filled card.
  card->SetRecord(*record);
  win::CritSecLock lock(&m_cardLock);
  m_cards.push_front(std::move(card));
  return record;
}

size_t CTemperatureFilterDlg::CardCountInList() {
  win::CritSecLock lock(&m_cardLock);
  return m_cards.size();
}

// The pointers are borrowed: the page keeps ownership and the lock is released on return, so a
// later AddTempRecord may refill the oldest of these cards with another record.
std::list<CFaceRecordCard*> CTemperatureFilterDlg::CardsNewestFirst() {
  std::list<CFaceRecordCard*> cards;
  win::CritSecLock lock(&m_cardLock);
  for (auto& card : m_cards) cards.push_back(card.get());
  return cards;
}

// The caller must hold m_paintLock, as DrawPage does. Background and titles are painted once into
// m_pCountDC; DrawPage adds only the changing numbers on its own canvas.
void CTemperatureFilterDlg::BuildCountPanel(CDC* dc) {
  if (!m_pCountPicture) m_pCountPicture = std::make_unique<CImageEx>();
  const CString path = g_strSkinDir + L"aiface\\tempfilter_count.png";
  if (m_pCountPicture->Load(path.GetString()) ||
      m_pCountPicture->Load((g_strSkinDir + L"aiface/tempfilter_count.png").GetString())) {
    m_pCountDC.reset();
    m_nCountHeight = m_pCountPicture->GetHeight();
    m_nCountHeightInUse = m_nCountHeight;
    // The canvas spans the whole client width, while the picture is drawn at its own width; the
    // rest keeps the fill colour.
    m_nCountWidth = m_rcClient.Width();
    const CRect area(0, 0, m_nCountWidth, m_nCountHeight);
    m_pCountDC = std::make_unique<TMemDC>(dc, &area, false);
    m_pCountDC->FillSolidRect(&area, kPanelBack);
    m_pCountPicture->Draw(m_pCountDC.get(), CRect(0, 0, m_pCountPicture->GetWidth(), m_nCountHeight));
    m_nFlags |= kFlagCountPanel;
    m_pCountDC->SetBkMode(TRANSPARENT);
    if (m_countFont.GetSafeHandle() != nullptr) m_countFont.DeleteObject();
    m_countFont.CreateFont(m_nCountFontSize, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"宋体");
    CFont* old = m_pCountDC->SelectObject(&m_countFont);
    struct Title {
      const char* key;
      const wchar_t* text;
      COLORREF colour;
      CRect box;
    };
    // Boxes are relative to the panel's top left corner. DrawPage places each number 48 pixels
    // above its title (37 against 85, 172 against 220), so the two tables must be changed
    // together.
    const Title titles[] = {
        {"STR_TEMPFILTER_NORMTEMP_TIP", L"今日体温正常人数", kNormal, CRect(9, 85, 288, 115)},
        {"STR_TEMPFILTER_ERRORTEMP_TIP", L"今日体温异常人数", kAbnormal, CRect(300, 85, 580, 115)},
        {"STR_TEMPFILTER_ALL_TIP", L"今日累计测量人数", kWhite, CRect(9, 220, 580, 250)},
    };
    for (const Title& title : titles) {
      CRect box = title.box;
      m_pCountDC->SetTextColor(title.colour);
      m_pCountDC->DrawText(GetText(title.key, title.text), &box, kCentredLine);
    }
    // The font has to leave the canvas before a later rebuild deletes it.
    m_pCountDC->SelectObject(old);
  } else {
    // Without the picture the panel takes no height, and LayoutPage gives that room to the video
    // panes.
    m_nFlags &= ~kFlagCountPanel;
    m_nCountHeightInUse = 0;
  }
  // Cleared after a failed load too, so a missing picture is not looked for on every draw but only
  // at the next rebuild request.
  m_bRebuild = 0;
}

// Keeps m_pCountDC, which LayoutPage needs for its measurements. The next DrawPage recreates the
// two canvases dropped here.
void CTemperatureFilterDlg::DropCanvases() {
  win::CritSecLock paint(&m_paintLock);
  m_pBackDC.reset();
  m_pSideDC.reset();
}

int CTemperatureFilterDlg::OnTabNotify(WPARAM, LPARAM, LPARAM) {
  DropCanvases();
  return 0;
}

// Called by the display thread, by OnPaint and by LayoutPage, with the lock keeping them apart.
// Everything is composed on m_pBackDC, then only the two panel rectangles are copied to the
// target, which avoids flicker and leaves the area of the video panes alone.
void CTemperatureFilterDlg::DrawPage(CDC* dc) {
  if (dc == nullptr) return;
  win::CritSecLock paint(&m_paintLock);
  const int W = m_rcClient.Width();
  const int H = m_rcClient.Height();
  if (W <= 0 || H <= 0) return;
  if (m_bRebuild != 0) BuildCountPanel(dc);
  if (!m_pBackDC || m_pBackDC->Area().Width() != W || m_pBackDC->Area().Height() != H) {
    // The count panel is as wide as the client area, so a new canvas size asks for a rebuild. The
    // flag is tested above, so the new width takes effect on the next pass.
    m_bRebuild = 1;
    const CRect area(0, 0, W, H);
    m_pBackDC = std::make_unique<TMemDC>(dc, &area, false);
    m_pBackDC->FillSolidRect(&area, kPanelBack);
  }
  TMemDC& back = *m_pBackDC;
  const bool countPanel = (m_nFlags & kFlagCountPanel) != 0 && m_pCountDC != nullptr;
  m_rcCountPanel = CRect(0, H - m_nCountHeightInUse, m_nCountWidth, H);
  if (countPanel) {
    back.BitBlt(m_rcCountPanel.left, m_rcCountPanel.top, m_rcCountPanel.Width(), m_rcCountPanel.Height(),
                m_pCountDC.get(), 0, 0, SRCCOPY);
    back.SetBkMode(TRANSPARENT);
    CFont* old = m_countFont.GetSafeHandle() != nullptr ? back.SelectObject(&m_countFont) : nullptr;
    const int x0 = m_rcCountPanel.left;
    const int y0 = m_rcCountPanel.top;
    // Each counter is read once, so the total drawn below always equals the two numbers drawn
    // beside it.
    const int32_t normal = m_nNormal.load();
    const int32_t abnormal = m_nAbnormal.load();
    struct Number {
      int32_t value;
      COLORREF colour;
      CRect box;
    };
    const Number numbers[] = {
        {normal, kNormal, CRect(x0 + 9, y0 + 37, x0 + 288, y0 + 67)},
        {abnormal, kAbnormal, CRect(x0 + 300, y0 + 37, x0 + 580, y0 + 67)},
        {normal + abnormal, kWhite, CRect(x0 + 9, y0 + 172, x0 + 580, y0 + 202)},
    };
    for (const Number& number : numbers) {
      CRect box = number.box;
      back.SetTextColor(number.colour);
      back.DrawText(CountText(number.value), &box, kCentredLine);
    }
    if (old != nullptr) back.SelectObject(old);
  }
  const bool side = (m_nFlags & kFlagSidePanel) != 0;
  // Holds the rectangles of the cards drawn in this pass only, so it is empty while the side panel
  // is closed.
  m_lastCards.clear();
  if (side) {
    m_nSideWidthInUse = m_nSideWidth;
    // With W = 1000 and a side width of 300 the panel runs from 699 to 999, leaving a one-pixel
    // margin at the right.
    m_rcSidePanel = CRect(W - m_nSideWidthInUse - 1, 1, W - 1, H - 1);
    if (m_pSideBack != nullptr && m_pSideBack->GetWidth() > 0) {
      // The side background and its title are cached and redone only after a size change or after
      // LoadText or DropCanvases has reset them.
      if (!m_pSideDC || m_pSideDC->Area().Width() != m_nSideWidthInUse || m_pSideDC->Area().Height() != H - 1) {
        const CRect area(0, 0, m_nSideWidthInUse, H - 1);
        m_pSideDC = std::make_unique<TMemDC>(dc, &area, false);
        m_pSideDC->FillSolidRect(&area, kPanelBack);
        DrawImageToMemDC(m_pSideDC.get(), area, m_pSideBack.get());
        m_pSideDC->SetBkMode(TRANSPARENT);
        m_pSideDC->SetTextColor(kWhite);
        CFont* old = m_textFont.GetSafeHandle() != nullptr ? m_pSideDC->SelectObject(&m_textFont) : nullptr;
        m_pSideDC->TextOut(20, 5, GetText("IDS_BODYTEMP_RECTIP", L"实时测温和识别记录"));
        if (old != nullptr) m_pSideDC->SelectObject(old);
      }
      // Drawn after the count panel, so the side panel wins where the two overlap.
      back.BitBlt(m_rcSidePanel.left, m_rcSidePanel.top, m_rcSidePanel.Width(), m_rcSidePanel.Height(), m_pSideDC.get(),
                  0, 0, SRCCOPY);
      int slotHeight = 0;
      const int slots = CardSlots(H, m_nCardGap, &slotHeight);
      // Taken inside m_paintLock. Code that holds m_cardLock must not go on to take the paint
      // lock, or the two threads could wait for each other. Holding it through the loop keeps
      // AddTempRecord from recycling a card while it is being drawn.
      win::CritSecLock cards(&m_cardLock);
      int i = 0;
      for (auto& card : m_cards) {
        if (i >= slots) break;
        // With a slot height of 110, the second card runs from kSideTop + 110 to kSideTop + 215,
        // which leaves 5 pixels before the third.
        const CRect box(m_rcSidePanel.left + 5, kSideTop + i * slotHeight, m_rcSidePanel.right - 5,
                        kSideTop + (i + 1) * slotHeight - 5);
        if (TMemDC* image = card->Draw(dc, box, *this, 5, 13))
          back.BitBlt(box.left, box.top, box.Width(), box.Height(), image, 0, 0, SRCCOPY);
        m_lastCards.push_back(box);
        ++i;
      }
    }
  } else {
    m_nSideWidthInUse = 0;
    m_rcSidePanel = CRect();
  }
  if (side) {
    // The copy reaches the bottom of the client area, one row beyond the panel's rectangle: for H
    // = 900 the rectangle is 898 high, and min(918, 899) gives 899.
    const int height = std::min(m_rcSidePanel.Height() + 20, H - m_rcSidePanel.top);
    dc->BitBlt(m_rcSidePanel.left, m_rcSidePanel.top, m_rcSidePanel.Width(), height, &back, m_rcSidePanel.left,
               m_rcSidePanel.top, SRCCOPY);
  }
  if (countPanel) {
    dc->BitBlt(m_rcCountPanel.left, m_rcCountPanel.top, m_rcCountPanel.Width(), m_rcCountPanel.Height(), &back,
               m_rcCountPanel.left, m_rcCountPanel.top, SRCCOPY);
  }
}

int CTemperatureFilterDlg::LayoutPage(const CRect& r) {
  {
    win::CritSecLock paint(&m_paintLock);
    // Stored even when the size is empty, as it may be for a minimised window; DrawPage then sees
    // the empty area and draws nothing.
    m_rcClient = r;
  }
  if (r.Width() <= 0 || r.Height() <= 0) return -1;
  if (GetSafeHwnd() != nullptr) {
    if (CDC* dc = GetDC()) {
      // This draw builds the count panel if a rebuild is pending, which sets the height and the
      // flag that the calculations below rely on.
      DrawPage(dc);
      ReleaseDC(dc);
    }
    // Laid out behind another page: the count panel the layout measures stays, the page's canvases wait for the
    // page to show.
    if (!::IsWindowVisible(GetSafeHwnd())) DropCanvases();
  }
  int toggleTop = 0;
  int paneWidth = 0;
  int paneHeight = 0;
  {
    // Positions are worked out under the lock and kept in locals, so the window calls further down
    // run without it and do not hold up the display thread.
    win::CritSecLock paint(&m_paintLock);
    m_nCountHeightInUse = (m_nFlags & kFlagCountPanel) != 0 && m_pCountDC != nullptr ? m_nCountHeight : 0;
    m_nSideWidthInUse = (m_nFlags & kFlagSidePanel) != 0 ? m_nSideWidth : 0;
    if (m_TitleFont.GetSafeHandle() != nullptr) {
      m_TitleFont.DeleteObject();
      m_SmallFont.DeleteObject();
      if (m_CardFont.GetSafeHandle() != nullptr) m_CardFont.DeleteObject();
    }
    // Multiplying before dividing keeps the precision in whole numbers: a base of 20 gives 27 here
    // and 13 for the small font.
    m_TitleFont.CreateFont(m_nFontBase * 135 / 100, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"宋体");
    m_SmallFont.CreateFont(m_nFontBase * 65 / 100, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"宋体");
    const int W = r.Width();
    const int ch = r.Height() - m_nCountHeightInUse;
    toggleTop = (ch - kToggleHeight) / 2;
    // The 7 covers the margins around the two panes. With W = 1300 and a side width of 300 each
    // pane is 496 wide: the plain one spans 2 to 498, the capture one 500 to 996, and the side
    // panel starts at 999.
    paneWidth = (W - m_nSideWidthInUse - 7) / 2;
    paneHeight = ch - 5;
    m_rcPlainPane = CRect(2, 2, 2 + paneWidth, 2 + paneHeight);
    m_rcCapturePane = CRect(paneWidth + 4, 2, paneWidth + 4 + paneWidth, 2 + paneHeight);
    // Given in the capture pane's own coordinates, because it becomes part of that window's
    // region. With the side panel closed the pane reaches under the toggle button, so a strip of
    // the button's size is cut from its right edge.
    m_rcNotch = m_nSideWidthInUse == 0
                    ? CRect(paneWidth - kToggleWidth, toggleTop, paneWidth, toggleTop + kToggleHeight)
                    : CRect();
  }
  if (m_pCapturePane && m_pCapturePane->GetSafeHwnd() != nullptr) {
    m_pPlainPane->SetWndRect(VideoRect{2, 2, paneWidth, paneHeight});
    m_pPlainPane->ShowWindow(SW_SHOW);
    m_pCapturePane->SetWndRect(VideoRect{paneWidth + 4, 2, paneWidth, paneHeight});
    m_pCapturePane->ShowWindow(SW_SHOW);
    if (m_rcNotch.IsRectEmpty()) {
      // A null region makes the whole window visible again and removes a notch left by an earlier
      // layout.
      m_pCapturePane->SetWindowRgn(nullptr, TRUE);
    } else {
      HRGN region = ::CreateRectRgn(0, 0, paneWidth, paneHeight);
      HRGN notch = ::CreateRectRgn(m_rcNotch.left, m_rcNotch.top, m_rcNotch.right, m_rcNotch.bottom);
      ::CombineRgn(region, region, notch, RGN_DIFF);
      ::DeleteObject(notch);
      // After a successful call the system owns this region, so it must not be deleted here,
      // unlike the notch.
      m_pCapturePane->SetWindowRgn(region, TRUE);
    }
  }
  if (m_btnToggle.GetSafeHwnd() != nullptr) {
    ::SetWindowPos(m_btnToggle.GetSafeHwnd(), HWND_TOP, r.right - kToggleWidth, toggleTop, kToggleWidth, kToggleHeight,
                   SWP_SHOWWINDOW);
  }
  if (m_pCapturePane) {
    // The limits affect only what the display thread hands on to become cards; the totals are
    // counted before they apply.
    m_pCapturePane->m_nCaptureLimit = CTempFilterVieoDlg::kTemperatureLimitCaptures;
    m_pCapturePane->m_nFaceLimit = CTempFilterVieoDlg::kTemperatureLimitFaces;
  }
  return 0;
}

void CTemperatureFilterDlg::OnSize(UINT type, int cx, int cy) {
  CDialogEx::OnSize(type, cx, cy);
  LayoutPage(CRect(0, 0, cx, cy));
}

// Repeats the panels from the last canvas right after the black fill, so they do not flash black
// until DrawPage runs. Without a canvas only the black stays. Returning TRUE tells Windows that
// the background is done.
BOOL CTemperatureFilterDlg::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, RGB(0, 0, 0));
  win::CritSecLock paint(&m_paintLock);
  if (!m_pBackDC) return TRUE;
  if ((m_nFlags & kFlagSidePanel) != 0 && !m_rcSidePanel.IsRectEmpty()) {
    const int height = std::min(m_rcSidePanel.Height() + 20, m_pBackDC->Area().Height() - m_rcSidePanel.top);
    dc->BitBlt(m_rcSidePanel.left, m_rcSidePanel.top, m_rcSidePanel.Width(), height, m_pBackDC.get(),
               m_rcSidePanel.left, m_rcSidePanel.top, SRCCOPY);
  }
  if ((m_nFlags & kFlagCountPanel) != 0 && m_pCountDC != nullptr) {
    dc->BitBlt(m_rcCountPanel.left, m_rcCountPanel.top, m_rcCountPanel.Width(), m_rcCountPanel.Height(),
               m_pBackDC.get(), m_rcCountPanel.left, m_rcCountPanel.top, SRCCOPY);
  }
  return TRUE;
}

void CTemperatureFilterDlg::OnPaint() {
  CPaintDC dc(this);
  OnEraseBkgnd(&dc);
  DrawPage(&dc);
}

// Also receives the double clicks that the capture pane posts to its parent.
void CTemperatureFilterDlg::OnLButtonDblClk(UINT, CPoint) {
  SetFullScreen(m_bFullScreen == 0);
  Invalidate();
}

int CTemperatureFilterDlg::OnEscapeKey() {
  SetFullScreen(false);
  return 0;
}

void CTemperatureFilterDlg::OnToggleSidePanel() {
  bool open = false;
  {
    win::CritSecLock paint(&m_paintLock);
    m_nFlags ^= kFlagSidePanel;
    open = (m_nFlags & kFlagSidePanel) != 0;
  }
  m_btnToggle.LoadImage(g_strSkinDir + (open ? L"toleft.png" : L"toright.png"), 4);
  Invalidate();
  CRect client;
  GetClientRect(&client);
  // Toggling the panel does not change the window's size, so no WM_SIZE would arrive and the
  // layout has to be asked for directly.
  LayoutPage(client);
}

void CTemperatureFilterDlg::SetFullScreen(bool on) {
  // MoveWindow below can send WM_SIZE, and LayoutPage then enters this lock again. That works
  // because a critical section lets its owning thread in repeatedly.
  win::CritSecLock paint(&m_paintLock);
  // A repeated request must stop here: entering twice would overwrite the saved parent and
  // placement with the full-screen ones. It also makes Escape harmless in the normal view.
  if (on == (m_bFullScreen != 0)) return;
  m_bFullScreen = on ? 1 : 0;
  if (on) {
    m_pOldParent = GetParent();
    if (m_pCapturePane) m_pCapturePane->SetBarEnable(0);
    // GetWindowPlacement requires the length to be set before the call.
    m_placement.length = sizeof m_placement;
    ::GetWindowPlacement(GetSafeHwnd(), &m_placement);
    if (m_fullScreen.ShowFullScreen() != 0) SetParent(&m_fullScreen);
    MoveWindow(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), TRUE);
  } else {
    if (m_pCapturePane) m_pCapturePane->SetBarEnable(1);
    ::SetWindowPlacement(GetSafeHwnd(), &m_placement);
    // The page returns to its old parent before the full-screen window is hidden; as a child of
    // that window it would disappear with it.
    SetParent(m_pOldParent);
    if (::IsWindow(m_fullScreen.GetSafeHwnd())) m_fullScreen.ShowWindow(SW_HIDE);
  }
}

bool CTemperatureFilterDlg::MayPlayVideo() { return AppServices().HasRight("video", "playvideo"); }

void CTemperatureFilterDlg::PlayDeviceVideo(int64_t deviceId, const CString& name) {
  if (!MayPlayVideo()) {
    ShowMessage(GetText("USER_NOPLAYVIDEO_RIGHT", L"没有设备预览权限"), L"Telvane");
    return;
  }
  // Both panes play the same device, the capture pane on stream 1 and the plain pane on stream 0.
  // Whatever a player was showing is closed before the new video starts.
  const std::pair<CVideoDlg*, int> panes[] = {{m_pCapturePane.get(), 1}, {m_pPlainPane.get(), 0}};
  for (const auto& [pane, stream] : panes) {
    CPlayBase* player = pane != nullptr ? pane->Player() : nullptr;
    if (player == nullptr) continue;
    player->CloseStream();
    player->StopVideo();
    player->PlayVideo(deviceId, name, stream);
  }
}

void CTemperatureFilterDlg::RestartDevicePlayers(int64_t deviceId) {
  CPlayBase* capture = m_pCapturePane ? m_pCapturePane->Player() : nullptr;
  // Only the capture pane's device is compared, since PlayDeviceVideo starts both panes with the
  // same id. Id 0 is refused first, because it would otherwise match a player whose own id is 0.
  if (capture == nullptr || deviceId == 0 || capture->m_nDeviceId.load() != deviceId) return;
  ReplayDeviceVideo(capture, deviceId, 1);
  if (m_pPlainPane) ReplayDeviceVideo(m_pPlainPane->Player(), deviceId, 0);
}

LRESULT CTemperatureFilterDlg::OnRestartDevicePlayers(WPARAM wParam, LPARAM) {
  RestartDevicePlayers(static_cast<int64_t>(wParam));
  return 0;
}

void CTemperatureFilterDlg::OnDestroy() {
  // The display thread paints this window and fills the cards: it ends before anything it reaches goes.
  if (m_pCapturePane) {
    if (::IsWindow(m_pCapturePane->GetSafeHwnd())) m_pCapturePane->DestroyWindow();
    m_pCapturePane->StopThreads();
  }
  if (m_pPlainPane && ::IsWindow(m_pPlainPane->GetSafeHwnd())) m_pPlainPane->DestroyWindow();
  TBaseDialog::OnDestroy();
  // With the display thread ended, no further pass from it can recreate the canvases released
  // here.
  FreeDrawing();
}
