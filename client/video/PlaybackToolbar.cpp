/*
 * Paints the strip of playback buttons and passes clicks on to the playback page. The play
 * handlers look up the selected window through g_pPlayBackMngDlg at the moment of the click, so
 * the toolbar stores no pointer to it, and without a page or a selection nothing happens. The
 * kButtons table ties ids, pictures and texts to m_buttons, while kPlacement alone decides where
 * OnSize puts the controls. The base OnInitDialog has to attach the controls before pictures and
 * texts are loaded, and m_bInitialised holds OnSize back until then.
 */
#include "client/video/PlaybackToolbar.h"

#include "BaseClass/DrawHelpers.h"
#include "core/Globals.h"
#include "client/AppServices.h"
#include "client/video/PlayBackDlg.h"
#include "client/video/PlayBackMngDlg.h"
#include "client/video/PlaybackCalendar.h"
#include "platform/ui/dc.h"
#include "resources/resource.h"

namespace {

struct ButtonInfo {
  int id;
  const wchar_t* picture;
  const char* key;
  const wchar_t* text;
};
// In member order: m_buttons[i] is kButtons[i].
constexpr ButtonInfo kButtons[] = {
    {IDC_PB_FULLSCREEN, L"playback\\Fullscreen.png", "IDC_BTNPB_FULLSCREEN", L"全屏"},
    {IDC_PB_WIN1, L"playback\\win1.png", "IDC_BTN_WIN1", L"1"},
    {IDC_PB_WIN4, L"playback\\win4.png", "IDC_BTN_WIN7", L"4"},
    {IDC_PB_CALENDAR, L"playback\\calendar.png", "IDC_BTN_CALENDAR", L"日历"},
    {IDC_PB_PLAY, L"playback\\play.png", "IDC_BTN_PLAY", L"播放"},
    {IDC_PB_STOP, L"playback\\stop.png", "IDC_BTN_STOP", L"停止"},
    {IDC_PB_STEP, L"playback\\step.png", "IDC_BTN_STEP", L"帧进"},
    {IDC_PB_SLOW, L"playback\\slow.png", "IDC_BTN_SPEED_SLOW", L"减速"},
    {IDC_PB_FAST, L"playback\\fast.png", "IDC_BTN_SPEED_FAST", L"加速"},
    {IDC_PB_SOUND, L"playback\\sound.png", "IDC_BTN_SOUND", L"声音"},
};
// The buttons that EnablePlayButtons switches together; the layout buttons are left out and stay
// usable with nothing to play.
constexpr int kPlayButtons[] = {IDC_PB_PLAY, IDC_PB_STOP, IDC_PB_STEP, IDC_PB_SLOW, IDC_PB_FAST, IDC_PB_SOUND};
// Right to left.
constexpr int kPlacement[] = {IDC_PB_SOUND, IDC_PB_FAST, IDC_PLAYBACK_SPEED, IDC_PB_SLOW, IDC_PB_STEP,
                              IDC_PB_PLAY,  IDC_PB_STOP, IDC_PB_WIN4,        IDC_PB_WIN1};
constexpr int kButtonWidth = 28;
// A step of 31 with a width of 28 leaves 3 pixels between neighbours.
constexpr int kButtonStep = 31;

}  // namespace

IMPLEMENT_DYNAMIC(CPlaybackToolbar, CDialogEx)

BEGIN_MESSAGE_MAP(CPlaybackToolbar, CDialogEx)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(IDC_PB_WIN1, OnLayout1)
  ON_BN_CLICKED(IDC_PB_WIN4, OnLayout4)
  ON_BN_CLICKED(IDC_PB_PLAY, OnPlay)
  ON_BN_CLICKED(IDC_PB_STOP, OnStop)
  ON_BN_CLICKED(IDC_PB_STEP, OnStep)
  ON_BN_CLICKED(IDC_PB_SLOW, OnSpeedSlow)
  ON_BN_CLICKED(IDC_PB_FAST, OnSpeedFast)
  ON_BN_CLICKED(IDC_PB_SOUND, OnSound)
  ON_BN_CLICKED(IDC_PB_CALENDAR, OnCalendar)
END_MESSAGE_MAP()

CPlaybackToolbar::CPlaybackToolbar(const wchar_t* lang)
    : CDialogEx(IDD_PLAYBACK_TOOLBAR, nullptr), CLang(lang, this) {
  // The same colour as the fill in OnPaint, so that control backgrounds match the strip where no
  // picture covers it.
  m_brush.CreateSolidBrush(RGB(2, 57, 118));
  const CString path = g_strSkinDir + L"tabdlg.png";
  m_background.reset(Gdiplus::Image::FromFile(path.GetString()));
}

CPlaybackToolbar::~CPlaybackToolbar() = default;

void CPlaybackToolbar::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  // The 10 here and in OnInitDialog is the size of both m_buttons and kButtons; a new button has
  // to raise all of them together.
  for (int i = 0; i < 10; ++i) DDX_Control(dx, kButtons[i].id, m_buttons[i]);
  DDX_Control(dx, IDC_PLAYBACK_SPEED, m_speed);
  DDX_Control(dx, IDC_PB_PLAYIPCFILE, m_deviceSearch);
}

BOOL CPlaybackToolbar::OnInitDialog() {
  CDialogEx::OnInitDialog();
  for (int i = 0; i < 10; ++i) m_buttons[i].LoadImage(g_strSkinDir + kButtons[i].picture, 4);
  m_deviceSearch.LoadBitmap(g_strSkinDir + L"checkboxes.bmp");
  // Neither this button nor the calendar button is in kPlacement, so showing one again also needs
  // a slot there.
  GetDlgItem(IDC_PB_FULLSCREEN)->ShowWindow(SW_HIDE);
  GetDlgItem(IDC_PB_CALENDAR)->ShowWindow(SW_HIDE);
  EnablePlayButtons(false);
  m_bInitialised = true;
  LoadText();
  const bool search = AppServices().UiConfig().IsEnabled("CPlaybackToolbar", "IDC_BTN_PLAYIPCFILE") != 0;
  m_deviceSearch.ShowWindow(search ? SW_SHOW : SW_HIDE);
  // A hidden box is also unticked, so no tick is left that the operator cannot see.
  if (!search) m_deviceSearch.SetCheck(0);
  CRect client;
  GetClientRect(&client);
  // Sizes that came before m_bInitialised was set were ignored, so the first layout is made by
  // hand.
  OnSize(0, client.Width(), client.Height());
  return TRUE;
}

int CPlaybackToolbar::LoadText() {
  for (const ButtonInfo& b : kButtons) SetItemText(b.id, b.key, b.text);
  SetItemText(IDC_PB_PLAYIPCFILE, "IDC_BTN_PLAYIPCFILE", L"回放设备录像");
  return 0;
}

bool CPlaybackToolbar::IsDeviceSearchOn() const {
  // The handle is tested first: before the control has a window the answer is false and the other
  // two calls are not made.
  return m_deviceSearch.GetSafeHwnd() != nullptr && m_deviceSearch.IsWindowVisible() && m_deviceSearch.GetCheck() != 0;
}

void CPlaybackToolbar::EnablePlayButtons(bool enable) {
  for (int id : kPlayButtons)
    if (CWnd* button = GetDlgItem(id)) button->EnableWindow(enable ? TRUE : FALSE);
}

CPlayBackDlg* CPlaybackToolbar::Selected() const {
  return g_pPlayBackMngDlg != nullptr ? g_pPlayBackMngDlg->SelectedWindow() : nullptr;
}

void CPlaybackToolbar::UpdateSpeedText() {
  CPlayBackDlg* window = Selected();
  if (window == nullptr || m_speed.GetSafeHwnd() == nullptr) return;
  // The level is read back from the window, so the text shows what it really uses: level -2 is row
  // -2 - (-3) = 1, "1/4x". A level outside the table leaves the old text standing.
  if (const PlaybackSpeed* speed = FindPlaybackSpeed(window->m_nSpeedLevel)) m_speed.SetWindowText(speed->text);
}

void CPlaybackToolbar::OnLayout1() {
  if (g_pPlayBackMngDlg != nullptr) g_pPlayBackMngDlg->SetLayout(1);
}

void CPlaybackToolbar::OnLayout4() {
  if (g_pPlayBackMngDlg != nullptr) g_pPlayBackMngDlg->SetLayout(4);
}

void CPlaybackToolbar::OnPlay() {
  if (CPlayBackDlg* window = Selected()) window->Play();
  UpdateSpeedText();
}

void CPlaybackToolbar::OnStop() {
  if (CPlayBackDlg* window = Selected()) window->StopPlayback();
}

void CPlaybackToolbar::OnStep() {
  if (CPlayBackDlg* window = Selected()) window->Step();
}

void CPlaybackToolbar::OnSpeedSlow() {
  if (CPlayBackDlg* window = Selected()) window->ChangeSpeed(-1);
  UpdateSpeedText();
}

void CPlaybackToolbar::OnSpeedFast() {
  if (CPlayBackDlg* window = Selected()) window->ChangeSpeed(1);
  UpdateSpeedText();
}

void CPlaybackToolbar::OnSound() {
  if (CPlayBackDlg* window = Selected()) window->ToggleSound();
}

void CPlaybackToolbar::OnCalendar() {
  CPlaybackCalendar calendar(GetLanguage());
  calendar.DoModal();
}

void CPlaybackToolbar::OnSize(UINT type, int cx, int cy) {
  CDialogEx::OnSize(type, cx, cy);
  if (!m_bInitialised) return;
  int offset = 0;
  for (int id : kPlacement) {
    // With cx = 800 the sound button lands at 772, the faster button at 741 and the speed text at
    // 710. The offset grows even when a control is missing, so the others keep their slots.
    if (CWnd* control = GetDlgItem(id)) control->MoveWindow(cx - offset - kButtonWidth, 2, kButtonWidth, cy - 4);
    offset += kButtonStep;
  }
  Invalidate(FALSE);
}

// Claims the erasing as done: OnPaint covers the whole client area, and a separate erase would
// flicker.
BOOL CPlaybackToolbar::OnEraseBkgnd(CDC*) { return TRUE; }

void CPlaybackToolbar::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  if (m_cache.GetSafeHandle() == nullptr || m_cacheSize != client.Size()) {
    m_cache.DeleteObject();
    // Made compatible with the paint DC, not with memory: a new memory DC holds a monochrome
    // bitmap, and the cache would come out monochrome too.
    m_cache.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    m_cacheSize = client.Size();
    CBitmap* old = memory.SelectObject(&m_cache);
    memory.FillSolidRect(client, RGB(2, 57, 118));
    if (m_background) DrawImageToMemDC(&memory, client, m_background.get());
    // The bitmap is taken out again because it outlives this DC, and a bitmap still selected into
    // a DC cannot be deleted at the next size change.
    memory.SelectObject(old);
  }
  CBitmap* old = memory.SelectObject(&m_cache);
  dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
  memory.SelectObject(old);
}

HBRUSH CPlaybackToolbar::OnCtlColor(CDC* dc, CWnd* wnd, UINT) {
  if (wnd != nullptr && wnd->GetDlgCtrlID() == IDC_PLAYBACK_SPEED) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(221, 229, 240));
  }
  // The brush stays a member because the system uses the returned handle after this call and does
  // not free it.
  return reinterpret_cast<HBRUSH>(m_brush.GetSafeHandle());
}
