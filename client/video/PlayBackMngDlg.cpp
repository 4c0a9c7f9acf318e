/*
 * Builds the playback tab and arranges what it holds. OnInitDialog creates the time bar first,
 * then the four windows that are given a pointer to it, then the toolbar, and ends with a direct
 * OnSize call for the first layout. Later sizes go through SetLayout, which puts windows into
 * VideoArea, the space above toolbar and bar. Device choices enter through SearchDevice, and picks
 * on the bar pass through WindowProc to the window of that channel. m_nSelected is the highlighted
 * window and m_nLayout the arrangement ToggleMaximize returns to.
 */
#include "client/video/PlayBackMngDlg.h"

#include "client/video/PlaybackToolbar.h"
#include "resources/resource.h"

CPlayBackMngDlg* g_pPlayBackMngDlg = nullptr;

namespace {

// Inset of the picture. PlaceWindow takes 6 off the width and 22 off the height, which leaves 4
// pixels at the right and bottom: a 400 x 300 window gets a 394 x 278 picture.
constexpr int kPictureLeft = 2;
constexpr int kPictureTop = 18;

}  // namespace

IMPLEMENT_DYNAMIC(CPlayBackMngDlg, TBaseDialog)

CPlayBackMngDlg::CPlayBackMngDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_PLAYBACKMNG_DLG, parent, L"", lang) {
  g_pPlayBackMngDlg = this;
}

CPlayBackMngDlg::~CPlayBackMngDlg() {
  m_pToolbar.reset();
  // Cleared only while it still leads here, so a page made later keeps its own entry.
  if (g_pPlayBackMngDlg == this) g_pPlayBackMngDlg = nullptr;
  for (int i = 0; i < kWindows; ++i) {
    if (m_windows[i].GetSafeHwnd() != nullptr) m_windows[i].DestroyWindow();
    // The bar and the page go before the windows' own destruction.
    m_windows[i].SetChannel(i, nullptr, nullptr);
  }
  if (m_timeBar.GetSafeHwnd() != nullptr) m_timeBar.DestroyWindow();
}

int CPlayBackMngDlg::CreateToolbar() {
  if (!m_pToolbar) m_pToolbar = std::make_unique<CPlaybackToolbar>(GetLanguage());
  return 0;
}

void CPlayBackMngDlg::NameChannels() {
  for (int i = 0; i < kWindows && i < CVideoRecordTimeCtrl::kChannels; ++i) {
    CString name;
    name.Format(L"%s%02d", GetText("PLAYBACK_TITLE_WND", L"窗口").GetString(), i + 1);
    m_timeBar.SetChannelName(i, name.Left(14));
  }
}

int CPlayBackMngDlg::LoadText() {
  // Nothing is lost before the window exists: OnInitDialog names the channels and hands the
  // language on itself.
  if (GetSafeHwnd() == nullptr) return 0;
  NameChannels();
  m_timeBar.Invalidate();
  for (CPlayBackDlg& window : m_windows) {
    window.SetLanguage(GetLanguage());
    if (window.GetSafeHwnd() != nullptr) window.Invalidate();
  }
  if (m_pToolbar && m_pToolbar->GetSafeHwnd() != nullptr) m_pToolbar->SetLanguage(GetLanguage());
  return 0;
}

BOOL CPlayBackMngDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  m_timeBar.Create(CRect(0, 0, 0, 0), this, 1);
  NameChannels();
  for (int j = 0; j < kWindows; ++j) {
    m_windows[j].SetLanguage(GetLanguage());
    // Set before Create, so the window knows its index, bar and page when its own initialisation
    // runs.
    m_windows[j].SetChannel(j, &m_timeBar, this);
    m_windows[j].Create(IDD_PLAYBACK_DLG, this);
    m_windows[j].ShowWindow(SW_SHOW);
  }
  CreateToolbar();
  if (m_pToolbar->GetSafeHwnd() == nullptr) {
    m_pToolbar->SetLanguage(GetLanguage());
    m_pToolbar->Create(IDD_PLAYBACK_TOOLBAR, this);
    m_pToolbar->ShowWindow(SW_SHOW);
  }
  // Until this is set OnSize and InitLayout do no layout, as a size message during creation would
  // find windows not yet made.
  m_bInitialised = true;
  m_windows[m_nSelected].SetSelected(true);
  CRect client;
  GetClientRect(&client);
  OnSize(0, client.Width(), client.Height());
  return TRUE;
}

int CPlayBackMngDlg::InitLayout() {
  if (!m_bInitialised) return 0;
  SetLayout(m_nLayout);
  return 0;
}

CRect CPlayBackMngDlg::VideoArea() const {
  CRect area;
  GetClientRect(&area);
  area.bottom -= kTimeBarHeight + kToolbarHeight;
  // Bar and toolbar take 170 pixels. A client area lower than that gives an empty area instead of
  // a negative height.
  if (area.bottom < area.top) area.bottom = area.top;
  return area;
}

void CPlayBackMngDlg::PlaceWindow(int index, const CRect& rect) {
  CPlayBackDlg& window = m_windows[index];
  if (CWnd* picture = CWnd::FromHandle(window.PictureWindow()))
    picture->MoveWindow(kPictureLeft, kPictureTop, std::max(0, rect.Width() - 6), std::max(0, rect.Height() - 22));
  window.MoveWindow(rect);
  if (CWnd* picture = CWnd::FromHandle(window.PictureWindow())) picture->Invalidate();
  window.StoreRect(rect);
  window.ShowWindow(SW_SHOW);
}

void CPlayBackMngDlg::SetLayout(int n) {
  const CRect area = VideoArea();
  if (n == 4) {
    const int w = area.Width() / 2, h = area.Height() / 2;
    for (int i = 0; i < kWindows; ++i) {
      // Column is i % 2 and row i / 2: in an 800 x 600 area window 3 starts at (400, 300). Halving
      // drops an odd pixel at the right or bottom.
      const int x = area.left + (i % 2) * w, y = area.top + (i / 2) * h;
      PlaceWindow(i, CRect(x, y, x + w, y + h));
    }
    m_nShown = 4;
  } else if (n == 1) {
    for (CPlayBackDlg& window : m_windows) window.ShowWindow(SW_HIDE);
    PlaceWindow(0, area);
    m_nShown = 1;
  }
  if (m_pToolbar && m_pToolbar->GetSafeHwnd() != nullptr) {
    CRect client;
    GetClientRect(&client);
    // With a client height of 600 the toolbar starts at 430 and ends at 460, where the time bar
    // begins.
    m_pToolbar->MoveWindow(client.left, client.Height() - kTimeBarHeight - kToolbarHeight, client.Width(),
                           kToolbarHeight);
  }
  m_nLayout = n;
}

void CPlayBackMngDlg::SelectWindow(int index) {
  if (index < 0 || index >= kWindows) return;
  m_windows[m_nSelected].SetSelected(false);
  m_nSelected = index;
  m_windows[m_nSelected].SetSelected(true);
}

void CPlayBackMngDlg::ToggleMaximize(int index) {
  if (m_bMaximised) {
    SetLayout(m_nLayout);
    for (int i = 0; i < m_nShown; ++i) m_windows[i].Invalidate();
  } else if (index >= 0 && index < kWindows) {
    m_windows[m_nSelected].SetSelected(false);
    m_nSelected = index;
    // m_nLayout stays untouched here, so the next call can restore it.
    for (CPlayBackDlg& window : m_windows) window.ShowWindow(SW_HIDE);
    PlaceWindow(index, VideoArea());
  }
  m_windows[m_nSelected].SetSelected(true);
  m_bMaximised = !m_bMaximised;
}

int CPlayBackMngDlg::SearchDevice(const POINT* screen, int64_t deviceId, const CString& name) {
  int index = m_nSelected;
  if (screen != nullptr) {
    index = -1;
    for (int i = 0; i < kWindows && index < 0; ++i) {
      CRect rect;
      // A hidden window may still have a rectangle under the point, so only visible ones count.
      if (!m_windows[i].IsWindowVisible()) continue;
      m_windows[i].GetWindowRect(&rect);
      if (rect.PtInRect(*screen)) index = i;
    }
    if (index < 0) return -1;
    SelectWindow(index);
  }
  // The result is not looked at: the returned index says which window got the request, not that
  // anything plays.
  m_windows[index].SearchDeviceRecord(this, deviceId, name);
  return index;
}

LRESULT CPlayBackMngDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMEBAR_PICK && lParam >= 0 && lParam < kWindows)
    m_windows[lParam].PostMessage(WM_TIMEBAR_PICK, 0, 0);
  return TBaseDialog::WindowProc(message, wParam, lParam);
}

void CPlayBackMngDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  if (!m_bInitialised) return;
  m_timeBar.MoveWindow(0, cy - kTimeBarHeight, cx, kTimeBarHeight);
  SetLayout(m_nLayout);
}

void CPlayBackMngDlg::OnDestroy() {
  TBaseDialog::OnDestroy();
  if (m_pToolbar) {
    if (m_pToolbar->GetSafeHwnd() != nullptr) m_pToolbar->DestroyWindow();
    m_pToolbar.reset();
  }
  // StopPlayback waits for the window's worker, which adds segments to m_timeBar, so this is done
  // while the bar object still exists.
  for (CPlayBackDlg& window : m_windows) window.StopPlayback();
}
