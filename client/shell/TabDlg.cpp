/*
 * Runs the bar across the top of the main window: page buttons, window buttons, title, clock and
 * alarm bell. The table in Buttons() drives creation, captions, layout and clicks of the page
 * buttons, and clicks are passed on to the main window. Background, title and user name are
 * rendered once into m_pBar; OnPaint rebuilds it after RedrawBar drops it or the size changes, and
 * the clock is drawn over it on the screen. The bell follows the count of the pending-alarm store.
 */
#include "client/shell/TabDlg.h"

#include "BaseClass/DrawHelpers.h"
#include "core/Globals.h"
#include "BaseClass/ImageEx.h"
#include "BaseClass/LangWindowHost.h"
#include "core/WriteLog.h"
#include "client/SystemSettings.h"
#include "client/PendingAlarms.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/RanvikClientDlg.h"
#include "platform/ui/dc.h"
#include "platform/ui/window.h"
#include "platform/win/time.h"

namespace {

constexpr UINT_PTR kClockTimer = 1022;
// Shorter than a second, so the clock does not skip a second while ticks arrive on time.
constexpr UINT kClockMs = 600;
constexpr int kDragBand = 40;
constexpr int kButtonWidth = 115;
constexpr int kButtonHeight = 44;
constexpr int kButtonTop = 36;
constexpr int kRowLeft = 8;
constexpr int kRowRightGap = 15;
// The horizontal text positions are given for a bar of this width and scaled: 520 stays 520 at
// 1368 and becomes 260 at 684.
constexpr int kReferenceWidth = 1368;
constexpr int kStateImages = 4;
constexpr int kDefaultCaptionSize = 18;
constexpr COLORREF kCaptionColor = RGB(255, 255, 255);
constexpr COLORREF kActiveColor = RGB(5, 231, 236);
constexpr int kBadgeLimit = 999;
// The alarm picture: the bell, then the count.
constexpr int kBadgeLeft = 10;
constexpr int kBadgeTop = 1;
constexpr int kBadgeWidth = 50;
constexpr int kBadgeHeight = 16;

// Null both when there is no main window and when the global points at a dialog of another type,
// so callers test the result.
CRanvikClientDlg* MainWindow() { return dynamic_cast<CRanvikClientDlg*>(g_pMainDlg); }

}  // namespace

BEGIN_MESSAGE_MAP(CTabDlg, CDialogEx)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_TIMER()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

const std::vector<_TAB_BUTTON>& CTabDlg::Buttons() {
  // The order here is the order on the bar, while the page index passed to SwitchPage is a
  // separate number. The vector is static because each page button keeps a pointer to its entry.
  // Only the first entry names a second feature.
  static const std::vector<_TAB_BUTTON> buttons = {
      {IDC_BTN_VIEW, "CVideoManagerDlg", "CTemperatureFilterDlg", "video", 0, L"tab\\preview.png", "IDC_BTN_VIEW",
       L"主预览"},
      {IDC_BTN_PLAYBACK, "CPlayBackMngDlg", nullptr, "playback", 1, L"tab\\play_back.png", "IDC_BTN_PLAYBACK",
       L"录像回放"},
      {IDC_BTN_OPERATIONS, "CAIMainDlg", nullptr, "ai", 7, L"tab\\zhineng.png", "IDC_BTN_OPERATIONS_MANAGER",
       L"业务管理"},
      {IDC_BTN_DEVICE, "CDeviceMainDlg", nullptr, "device", 4, L"tab\\device.png", "IDC_BTN_DEVICE", L"设备管理"},
      {IDC_BTN_DEVCFG, "CDeviceCfgMainDlg", nullptr, "device", 9, L"tab\\devicecfg.png", "IDC_BTN_DEVCFG",
       L"设备配置"},
      {IDC_BTN_SIGNIN, "CSignInMainDlg", nullptr, "signin", 2, L"tab\\signedin.png", "IDC_BTN_SIGNIN", L"签到管理"},
      {IDC_BTN_ATTENDS, "CAttendMainDlg", nullptr, "attend", 8, L"tab\\attendance.png", "IDC_BTN_ATTENDS",
       L"考勤管理"},
      {IDC_BTN_SYSCONF, "CSystemMainCfgDlg", nullptr, "syscfg", 6, L"tab\\cfgmng.png", "IDC_BTN_SYSCONF", L"系统配置"},
      {IDC_BTN_USER, "CUserMainDlg", nullptr, "usercfg", 3, L"tab\\user.png", "IDC_BTN_USER", L"用户权限"},
  };
  return buttons;
}

std::vector<int> CTabDlg::RowPositions(int count, int width) {
  std::vector<int> xs;
  // An odd count gives the extra button to the left group. Nine buttons at width 1368 put five at
  // 8, 123, 238, 353 and 468 and four at 893, 1008, 1123 and 1238, the last ending 15 short of the
  // edge.
  const int left = (count + 1) / 2;
  for (int i = 0; i < count; ++i) {
    xs.push_back(i < left ? kRowLeft + kButtonWidth * i : width - kRowRightGap - kButtonWidth * (count - i));
  }
  return xs;
}

int CTabDlg::CaptionFontSize(const CString& text) {
  wchar_t* end = nullptr;
  const long size = std::wcstol(text.GetString(), &end, 10);
  // Comparing end with the start catches text without a leading number. Trailing text is accepted,
  // so "20px" gives 20, while "8" and "33" fall back to 18.
  if (text.IsEmpty() || end == text.GetString() || size < 9 || size > 32) return kDefaultCaptionSize;
  return static_cast<int>(size);
}

// The comma expression makes InstallLangWindowHost run before the CLang base is constructed. The
// alarm store may be null; the methods that use it check.
CTabDlg::CTabDlg(CWnd* parent, const wchar_t* language, CPendingAlarmStore* pending)
    : CDialogEx(IDD_TAB_DLG, parent), CLang((InstallLangWindowHost(), language), this), m_pPending(pending) {
  for (const _TAB_BUTTON& info : Buttons()) m_pageButtons.push_back({&info, std::make_unique<CPngButton>()});
}

CTabDlg::~CTabDlg() = default;

CPngButton* CTabDlg::FindButton(int id) {
  for (PageButton& page : m_pageButtons) {
    if (page.info->id == id) return page.button.get();
  }
  return nullptr;
}

BOOL CTabDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  for (PageButton& page : m_pageButtons) {
    page.button->SubclassDlgItem(page.info->id, this);
    page.button->LoadImage(g_strSkinDir + page.info->picture, kStateImages);
  }
  const struct {
    CPngButton* button;
    int id;
    const wchar_t* picture;
  } systemButtons[] = {{&m_btnMax, IDC_BTN_MAXIMIZE, L"sysmenu\\max.png"},
                       {&m_btnRestore, IDC_BTN_RESTORE, L"sysmenu\\restore.png"},
                       {&m_btnClose, IDC_BTN_MAINCLOSE, L"sysmenu\\close.png"},
                       {&m_btnMin, IDC_BTN_MINIMIZE, L"sysmenu\\min.png"},
                       {&m_btnMenu, IDC_BTN_SETTINGS, L"sysmenu\\menu.png"}};
  for (const auto& system : systemButtons) {
    system.button->SubclassDlgItem(system.id, this);
    system.button->LoadImage(g_strSkinDir + system.picture, kStateImages);
  }
  // Set only once the window buttons are attached; until then LayoutButtons leaves the choice
  // between maximize and restore alone.
  m_bSysButtons = 1;
  // Only highlights the button; no page is switched here.
  SetActiveButton(FindButton(IDC_BTN_VIEW));
  m_btnRestore.ShowWindow(SW_SHOW);
  m_btnMax.ShowWindow(SW_HIDE);

  m_alarmPicture.SubclassDlgItem(IDC_TAB_ALARMPIC, this);
  // Stays hidden until UpdateAlarmCount finds a pending alarm.
  m_alarmPicture.ShowWindow(SW_HIDE);
  m_alarmPicture.Load(g_strSkinDir + L"alarm.gif");
  m_alarmPicture.MoveWindow(kBadgeLeft, kBadgeTop, kBadgeWidth, kBadgeHeight, FALSE);
  m_alarmPicture.Draw();

  // Has to follow the subclassing above, since LayoutButtons gives up while the playback button
  // has no window.
  LayoutButtons();
  LoadText();
  SetTimer(kClockTimer, kClockMs, nullptr);
  return TRUE;
}

bool CTabDlg::PageButtonShown(const _TAB_BUTTON& info) const {
  const UiConfigDoc& ui = theApp.m_uiConfig;
  // Either feature is enough to enable the button, but the user's right is required in both cases.
  const bool enabled = ui.IsEnabled("CRanvikClientDlg", info.feature) != 0 ||
                       (info.feature2 != nullptr && ui.IsEnabled("CRanvikClientDlg", info.feature2) != 0);
  return enabled && theApp.HasRight(info.right);
}

int CTabDlg::LayoutButtons() {
  if (!::IsWindow(GetSafeHwnd())) return -1;
  CPngButton* playback = FindButton(IDC_BTN_PLAYBACK);
  // A size message can arrive before OnInitDialog has attached the buttons; the playback button
  // stands in for all of them in this test.
  if (playback == nullptr || playback->GetSafeHwnd() == nullptr) return -2;
  CRect client;
  GetClientRect(&client);
  const int width = client.Width();
  std::vector<CPngButton*> row;
  for (PageButton& page : m_pageButtons) {
    const bool shown = PageButtonShown(*page.info);
    page.button->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    // Hidden buttons are left out of the row, so the shown ones close up without gaps.
    if (shown) row.push_back(page.button.get());
  }
  const std::vector<int> xs = RowPositions(static_cast<int>(row.size()), width);
  for (size_t i = 0; i < row.size(); ++i) row[i]->MoveWindow(xs[i], kButtonTop, kButtonWidth, kButtonHeight, TRUE);
  RedrawBar();

  if (m_bSysButtons != 0) {
    // With a full-screen width of 1920 the limit is 1890: a bar 1880 wide offers maximize, one of
    // 1890 or more offers restore.
    const bool narrower = width < GetSystemMetrics(SM_CXFULLSCREEN) - 30;
    if (m_btnMax.GetSafeHwnd() != nullptr) m_btnMax.ShowWindow(narrower ? SW_SHOW : SW_HIDE);
    if (m_btnRestore.GetSafeHwnd() != nullptr) m_btnRestore.ShowWindow(narrower ? SW_HIDE : SW_SHOW);
  }
  if (m_btnClose.GetSafeHwnd() != nullptr) m_btnClose.MoveWindow(width - 23, 0, 22, 16, TRUE);
  // Maximize and restore share one place because only one of them is visible at a time. The window
  // buttons step left by 22 from the right edge.
  if (m_btnMax.GetSafeHwnd() != nullptr) m_btnMax.MoveWindow(width - 45, 0, 22, 16, TRUE);
  if (m_btnRestore.GetSafeHwnd() != nullptr) m_btnRestore.MoveWindow(width - 45, 0, 22, 16, TRUE);
  if (m_btnMin.GetSafeHwnd() != nullptr) m_btnMin.MoveWindow(width - 67, 0, 22, 16, TRUE);
  if (m_btnMenu.GetSafeHwnd() != nullptr) m_btnMenu.MoveWindow(width - 89, 3, 22, 13, TRUE);
  return 0;
}

void CTabDlg::RedrawBar() {
  if (m_pActiveButton != nullptr && m_pActiveButton->GetSafeHwnd() != nullptr) m_pActiveButton->Invalidate();
  // Dropping the cache is what makes a new title, user name or language appear, as those are drawn
  // into it; the next OnPaint renders it again.
  m_pBar.reset();
  if (::IsWindow(GetSafeHwnd())) Invalidate();
}

// Changes the highlight only and does not own the button. Null clears the selection, and passing
// the current button again skips the deselecting step.
void CTabDlg::SetActiveButton(CPngButton* button) {
  if (m_pActiveButton != nullptr && m_pActiveButton != button) {
    m_pActiveButton->m_bSelected = FALSE;
    m_pActiveButton->m_nFontWeight = FW_NORMAL;
    if (m_pActiveButton->GetSafeHwnd() != nullptr) m_pActiveButton->Invalidate();
  }
  if (button != nullptr) {
    button->m_bSelected = TRUE;
    button->m_nFontWeight = FW_BOLD;
    if (button->GetSafeHwnd() != nullptr) button->Invalidate();
  }
  m_pActiveButton = button;
}

int CTabDlg::LoadText() {
  // The captions must be set first, because the loop below reads them back from the buttons to
  // build their text style. The font size is itself a language text, so a translation can choose
  // its own.
  for (PageButton& page : m_pageButtons) SetItemText(page.info->id, page.info->textKey, page.info->text);
  const int size = CaptionFontSize(GetText("TABDLG_TEXT_FONT_SIZE", L"18"));
  for (PageButton& page : m_pageButtons) {
    if (page.button->GetSafeHwnd() == nullptr) continue;
    CString caption;
    page.button->GetWindowText(caption);
    page.button->SetTextStyle(24, DT_SINGLELINE | DT_CENTER | DT_VCENTER, caption, size, kActiveColor);
  }
  RedrawBar();
  return 0;
}

BOOL CTabDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED) {
    if (FindButton(id) != nullptr) {
      OnPageButton(id);
      return TRUE;
    }
    if (id == IDC_BTN_MAINCLOSE || id == IDC_BTN_MINIMIZE || id == IDC_BTN_MAXIMIZE || id == IDC_BTN_RESTORE ||
        id == IDC_BTN_SETTINGS) {
      OnSystemButton(id);
      return TRUE;
    }
  }
  // STN_CLICKED has the same value as BN_CLICKED, so a click on the bell also enters the block
  // above, matches no button there and ends up here.
  if (id == IDC_TAB_ALARMPIC && HIWORD(wParam) == STN_CLICKED) {
    if (CRanvikClientDlg* main = MainWindow()) main->ShowAlarmList();
    return TRUE;
  }
  return CDialogEx::OnCommand(wParam, lParam);
}

void CTabDlg::OnPageButton(int id) {
  for (PageButton& page : m_pageButtons) {
    if (page.info->id != id) continue;
    if (CRanvikClientDlg* main = MainWindow()) main->SwitchPage(page.info->pageIndex);
    // The highlight moves whatever SwitchPage did, and also without a main window.
    SetActiveButton(page.button.get());
    return;
  }
}

void CTabDlg::OnSystemButton(int id) {
  CRanvikClientDlg* main = MainWindow();
  if (main == nullptr) return;
  switch (id) {
    case IDC_BTN_MINIMIZE: main->ShowWindow(SW_MINIMIZE); break;
    case IDC_BTN_MAXIMIZE:
      // Swapped ahead of the resize; a size change reaching the bar makes LayoutButtons decide
      // again from the width.
      m_btnMax.ShowWindow(SW_HIDE);
      m_btnRestore.ShowWindow(SW_SHOW);
      main->FillWorkArea(1);
      break;
    case IDC_BTN_RESTORE:
      m_btnRestore.ShowWindow(SW_HIDE);
      m_btnMax.ShowWindow(SW_SHOW);
      main->RestoreWindowSize();
      break;
    case IDC_BTN_MAINCLOSE: main->OnCloseApp(); break;
    case IDC_BTN_SETTINGS: main->OnSettingsMenu(); break;
    default: break;
  }
}

CFont* CTabDlg::TextFont() {
  // Created on first use and kept, as the clock needs it on every tick. The flag stays false when
  // creation fails, so the next call tries again.
  if (!m_bTextFont) {
    LOGFONT face = {};
    face.lfHeight = 18;
    face.lfWeight = FW_NORMAL;
    wcscpy(face.lfFaceName, L"宋体");
    m_bTextFont = m_textFont.CreateFontIndirect(&face) != FALSE;
  }
  return &m_textFont;
}

void CTabDlg::RenderBar(CDC* dc, const CRect& client) {
  const int width = client.Width();
  // Covers the bar even when the background picture cannot be loaded.
  dc->FillSolidRect(&client, RGB(0, 34, 93));
  CImageEx background;
  if (background.Load(g_strSkinDir + L"mainttop.png")) background.Draw(dc, client);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(255, 255, 255));
  CFont titleFont;
  LOGFONT face = {};
  face.lfHeight = 26;
  face.lfWeight = FW_NORMAL;
  wcscpy(face.lfFaceName, L"宋体");
  titleFont.CreateFontIndirect(&face);
  CFont* old = dc->SelectObject(&titleFont);
  // At width 1368 the title is centred between 520 and 850.
  const int titleLeft = width * 520 / kReferenceWidth;
  CRect title(titleLeft, 10, titleLeft + width * 330 / kReferenceWidth, 38);
  dc->DrawText(CString(GetSystemSettings().AppTitle), &title, DT_CENTER | DT_TOP | DT_SINGLELINE);
  if (!theApp.m_strUserName.IsEmpty()) {
    CString line = GetText("MAIN_TAB_LOGININFO", L"登录用户:({username})");
    line.Replace(L"{username}", theApp.m_strUserName);
    dc->SelectObject(TextFont());
    const int userLeft = width * 190 / kReferenceWidth;
    CRect user(userLeft, 13, userLeft + 240, 34);
    dc->DrawText(line, &user, DT_LEFT | DT_TOP | DT_SINGLELINE);
  }
  // Puts the earlier font back before titleFont is destroyed.
  dc->SelectObject(old);
}

void CTabDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  bool fresh = false;
  if (m_pBar == nullptr || m_pBar->Area().Size() != client.Size()) {
    m_pBar = std::make_unique<TMemDC>(&dc, &client, false);
    RenderBar(m_pBar.get(), client);
    // The bell is drawn without a background of its own: what shows around it is the bar beneath.
    const COLORREF beneath = m_pBar->GetPixel(kBadgeLeft, kBadgeTop + kBadgeHeight / 2);
    // The pixel is taken at the left edge of the bell's box, half way down (10, 9). The bell is
    // repainted only when that colour differs from the one it has.
    if (beneath != CLR_INVALID && m_alarmPicture.GetSafeHwnd() != nullptr &&
        beneath != m_alarmPicture.GetBackdropColor()) {
      m_alarmPicture.SetBackdropColor(beneath);
      m_alarmPicture.Invalidate(FALSE);
    }
    fresh = true;
  }
  dc.BitBlt(0, 0, client.Width(), client.Height(), m_pBar.get(), 0, 0, SRCCOPY);
  // Drawn on the screen and not into m_pBar, so the cache keeps a clean background for the next
  // tick.
  DrawClock(&dc, client);
  Json::Value entry;
  entry["ac"] = "redraw";
  entry["file"] = __FILE__;
  entry["fun"] = "CTabDlg::OnPaint";
  if (fresh) entry["msg"] = "recreate image";
  entry["f"] = __FILE__;
  entry["ln"] = __LINE__;
  entry["func"] = "CTabDlg::OnPaint";
  // Every paint is noted at level 3 here: at level 1 each repaint of the bar would be flushed to disk at once.
  WRITE_LOG(entry, 3);
}

BOOL CTabDlg::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  // Until a cache of the right size exists nothing is drawn here and OnPaint fills the bar.
  // Returning TRUE keeps Windows from erasing it first, which would flicker.
  if (m_pBar != nullptr && m_pBar->Area().Size() == client.Size()) {
    dc->BitBlt(0, 0, client.Width(), client.Height(), m_pBar.get(), 0, 0, SRCCOPY);
  }
  return TRUE;
}

void CTabDlg::DrawClock(CDC* dc, const CRect& client) {
  const int width = client.Width();
  const int left = width * 900 / kReferenceWidth;
  CRect box(left, 13, left + width * 280 / kReferenceWidth, 34);
  // The text is drawn transparently, so the old digits have to be covered with the cached
  // background first.
  if (m_pBar != nullptr) dc->BitBlt(box.left, box.top, box.Width(), box.Height(), m_pBar.get(), box.left, box.top, SRCCOPY);
  SYSTEMTIME now;
  GetLocalTime(&now);
  CString text;
  text.Format(L"%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  CFont* old = dc->SelectObject(TextFont());
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(255, 255, 255));
  dc->DrawText(text, &box, DT_RIGHT | DT_TOP | DT_SINGLELINE);
  dc->SelectObject(old);
}

void CTabDlg::OnTimer(UINT_PTR id) {
  if (id != kClockTimer) return;
  CRect client;
  GetClientRect(&client);
  // Draws straight to the client area, so a tick causes no WM_PAINT and no log entry.
  CClientDC dc(this);
  DrawClock(&dc, client);
}

void CTabDlg::OnSize(UINT type, int cx, int cy) {
  CDialogEx::OnSize(type, cx, cy);
  LayoutButtons();
}

void CTabDlg::OnLButtonDown(UINT flags, CPoint point) {
  CRanvikClientDlg* main = MainWindow();
  if (point.y < kDragBand && main != nullptr) {
    main->m_bDragging = 1;
    // Hands the press to the main window as a press on its caption, so Windows moves the whole
    // window and not this child.
    main->PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
  }
  CDialogEx::OnLButtonDown(flags, point);
}

void CTabDlg::OnLButtonUp(UINT flags, CPoint point) {
  if (CRanvikClientDlg* main = MainWindow()) main->m_bDragging = 0;
  CDialogEx::OnLButtonUp(flags, point);
}

BOOL CTabDlg::PreTranslateMessage(MSG* msg) {
  // Swallows Escape and Enter, which the dialog would otherwise turn into its cancel and OK
  // commands.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
  return CDialogEx::PreTranslateMessage(msg);
}

void CTabDlg::OnDestroy() {
  KillTimer(kClockTimer);
  CDialogEx::OnDestroy();
}

void CTabDlg::UpdateAlarmCount() {
  // Without a store the count is 0, which takes the early return below; later uses of m_pPending
  // therefore need no null test.
  const size_t pending = m_pPending != nullptr ? m_pPending->Count() : 0;
  m_nBadgeCount = static_cast<int>(pending);
  if (pending < 1) {
    m_strBadge.Empty();
    if (m_alarmPicture.GetSafeHwnd() != nullptr) m_alarmPicture.ShowWindow(SW_HIDE);
    return;
  }
  // 998 is shown as "998"; from 999 on the store is told to trim its oldest alarms and the badge
  // reads "999+".
  if (pending < static_cast<size_t>(kBadgeLimit)) {
    m_strBadge.Format(L"%d", static_cast<int>(pending));
  } else {
    m_pPending->TrimOldest();
    m_nBadgeCount = kBadgeLimit;
    m_strBadge.Format(L"%d+", kBadgeLimit);
  }
  if (m_alarmPicture.GetSafeHwnd() == nullptr) return;
  m_alarmPicture.SetOverlayText(m_strBadge, 18, 1);
  if (!m_alarmPicture.IsWindowVisible()) m_alarmPicture.ShowWindow(SW_SHOW);
}

int CTabDlg::RemovePendingAlarm(int64_t alarmId) {
  const int removed = m_pPending != nullptr ? m_pPending->Remove(alarmId) : -1;
  // The badge is refreshed even when the removal fails. The alarm list is shown only when the
  // store returned 0; without a store the result is -1.
  UpdateAlarmCount();
  CRanvikClientDlg* main = MainWindow();
  if (removed == 0 && main != nullptr) main->ShowAlarmList();
  return removed;
}
