/*
 * Lays out the preview grid's button strip and turns clicks into calls on the CVideoManagerDlg it
 * was constructed with. Row i of kButtons describes m_buttons[i]: its control, its picture and
 * tip, its place counted from the right and, for layout buttons, the number of panes to select.
 * OnInitDialog attaches the buttons and creates the state window, and Relayout places them at each
 * size change. Audio state comes in the other way, through ShowAudioState, which marks the sound
 * and talk buttons.
 */
#include "client/video/PreviewToolbar.h"

#include "BaseClass/DrawHelpers.h"
#include "core/Globals.h"
#include "BaseClass/TMemDC.h"
#include "client/video/PlayBase.h"
#include "client/video/VideoManagerDlg.h"
#include "client/video/VideoText.h"
#include "platform/ui/dc.h"
#include "resources/resource.h"

namespace {

struct ButtonInfo {
  UINT id;
  const wchar_t* picture;
  const char* key;
  const wchar_t* text;
  int panes;  // the layout it selects, 0 for the other buttons
};
// In the order they are placed from right to left.
const ButtonInfo kButtons[CPreviewToolbar::kButtonCount] = {
    {IDC_BTN_SPLIT64, L"screen_split\\64.png", "STR_PLAYBASE_64V", L"64分屏", 64},
    {IDC_BTN_SPLIT49, L"screen_split\\49.png", "STR_PLAYBASE_49V", L"49分屏", 49},
    {IDC_BTN_SPLIT36, L"screen_split\\36.png", "STR_PLAYBASE_36V", L"36分屏", 36},
    {IDC_BTN_SPLIT25, L"screen_split\\win25.png", "STR_PLAYBASE_25V", L"25分屏", 25},
    {IDC_BTN_SPLIT16, L"screen_split\\win16.png", "STR_PLAYBASE_16V", L"16分屏", 16},
    {IDC_BTN_SPLIT13, L"screen_split\\win13.png", "STR_PLAYBASE_13V", L"13分屏", 13},
    {IDC_BTN_SPLIT10, L"screen_split\\win10.png", "STR_PLAYBASE_10V", L"10分屏", 10},
    {IDC_BTN_SPLIT9, L"screen_split\\win9.png", "STR_PLAYBASE_9V", L"9分屏", 9},
    {IDC_BTN_SPLIT8, L"screen_split\\win8.png", "STR_PLAYBASE_8V", L"8分屏", 8},
    {IDC_BTN_SPLIT6, L"screen_split\\win6.png", "STR_PLAYBASE_6V", L"6分屏", 6},
    {IDC_BTN_SPLIT4, L"screen_split\\win4.png", "STR_PLAYBASE_4V", L"4分屏", 4},
    {IDC_BTN_SPLIT1, L"screen_split\\win1.png", "STR_PLAYBASE_1V", L"1分屏", 1},
    {IDC_BTN_FULLSCREEN, L"screen_split\\Fullscreen.png", "IDC_BTN_FULLSCREEN", L"全屏", 0},
    {IDC_BTN_STOPPLAY, L"screen_split\\stop.png", "STR_PLAYBASE_STOPPLAY", L"停止预览", 0},
    {IDC_BTN_STOPALL, L"screen_split\\Stopall.png", "STR_PLAYBASE_STOPALL", L"全部停止", 0},
    {IDC_BTN_TALK, L"screen_split\\audio.png", "STR_PLAYBASE_STOPPTZTALK", L"语音对讲", 0},
    {IDC_BTN_SOUND, L"screen_split\\sound.png", "STR_PLAYBASE_STOPSOUND", L"播放声音", 0},
};
constexpr int kStateCells = 4;
// Relayout tells layout buttons by position, so the rows with panes have to stay the first 12 of
// the table.
constexpr int kLayoutButtons = 12;

}  // namespace

BEGIN_MESSAGE_MAP(CPreviewToolbar, CDialogEx)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_SIZE()
END_MESSAGE_MAP()

CPreviewToolbar::CPreviewToolbar(CVideoManagerDlg* grid)
    : CDialogEx(IDD_PREVIEWTOOLBAR_DLG, nullptr), m_pGrid(grid) {
  m_pBackground = std::make_unique<Gdiplus::Image>((g_strSkinDir + L"tabdlg.png").GetString());
}

CPreviewToolbar::~CPreviewToolbar() {
  // The window goes while m_state is still a whole object; as a member it is destroyed only after
  // this body.
  if (m_state.GetSafeHwnd() != nullptr) m_state.DestroyWindow();
}

// Null for an id outside the table. The callers here use the result untested, so the ids they pass
// must keep their rows. A returned button may still be without a window.
CPngButton* CPreviewToolbar::Button(UINT id) {
  for (int i = 0; i < kButtonCount; ++i) {
    if (kButtons[i].id == id) return &m_buttons[i];
  }
  return nullptr;
}

BOOL CPreviewToolbar::OnInitDialog() {
  CDialogEx::OnInitDialog();
  for (int i = 0; i < kButtonCount; ++i) {
    m_buttons[i].SubclassDlgItem(kButtons[i].id, this);
    m_buttons[i].LoadImage(g_strSkinDir + kButtons[i].picture, kStateCells);
    m_buttons[i].m_strTip = VideoText(kButtons[i].key, kButtons[i].text);
  }
  // A failed creation is tolerated: Relayout tests the handle, and the buttons keep their distance
  // from the right edge regardless.
  if (m_state.Create(IDD_VIDEOSTATE_DLG, this)) {
    m_state.MoveWindow(0, 0, kStripWidth, 40, FALSE);
    m_state.ShowWindow(SW_SHOW);
  }
  // The two largest layouts show once the grid has sized the toolbar.
  Button(IDC_BTN_SPLIT49)->ShowWindow(SW_HIDE);
  Button(IDC_BTN_SPLIT64)->ShowWindow(SW_HIDE);
  return TRUE;
}

void CPreviewToolbar::Relayout() {
  // A size can arrive before OnInitDialog has attached the buttons; there is nothing to place
  // then.
  if (Button(IDC_BTN_SPLIT1)->GetSafeHwnd() == nullptr) return;
  CRect client;
  GetClientRect(&client);
  const int right = client.right - 2;
  const int height = client.bottom - 5;
  if (m_state.GetSafeHwnd() != nullptr) {
    m_state.ShowWindow(SW_SHOW);
    m_state.MoveWindow(right - kStripWidth, 2, kStripWidth, height, TRUE);
  }
  for (int k = 1; k <= kButtonCount; ++k) {
    CPngButton& button = m_buttons[k - 1];
    if (k <= kLayoutButtons) button.ShowWindow(SW_SHOW);
    // Slots are 39 wide and buttons 36, which leaves gaps of 3. In a client 1000 wide, right is
    // 998, so the first button starts at 959 - kStripWidth and the second at 920 - kStripWidth. A
    // narrow client pushes the last rows past the left edge.
    button.MoveWindow(right - kStripWidth - 39 * k, 2, 36, height, TRUE);
  }
}

void CPreviewToolbar::OnSize(UINT type, int cx, int cy) {
  CDialogEx::OnSize(type, cx, cy);
  Relayout();
}

void CPreviewToolbar::SetTalkImage(bool on) {
  CPngButton* talk = Button(IDC_BTN_TALK);
  talk->LoadImage(g_strSkinDir + (on ? L"screen_split\\audioon.png" : L"screen_split\\audio.png"), kStateCells);
}

// The flags are stored even while the buttons have no window; only the repaint needs a handle.
// Invalidate merely queues the painting, so the talk picture loaded afterwards is still in time
// for it.
void CPreviewToolbar::ShowAudioState(bool soundOn, bool talkOn) {
  CPngButton* sound = Button(IDC_BTN_SOUND);
  CPngButton* talk = Button(IDC_BTN_TALK);
  sound->m_bSelected = soundOn ? TRUE : FALSE;
  sound->m_nFontWeight = soundOn ? FW_BOLD : FW_NORMAL;
  talk->m_bSelected = talkOn ? TRUE : FALSE;
  talk->m_nFontWeight = talkOn ? FW_BOLD : FW_NORMAL;
  if (sound->GetSafeHwnd() != nullptr) sound->Invalidate(FALSE);
  if (talk->GetSafeHwnd() != nullptr) talk->Invalidate(FALSE);
  SetTalkImage(talkOn);
}

BOOL CPreviewToolbar::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (m_pGrid != nullptr && HIWORD(wParam) == BN_CLICKED) {
    for (const ButtonInfo& button : kButtons) {
      // A click on the 9-pane button calls SetSplitScreen(9) and then matches no case below; rows
      // with 0 panes are left to the switch.
      if (button.id == id && button.panes != 0) m_pGrid->SetSplitScreen(button.panes);
    }
    switch (id) {
      case IDC_BTN_FULLSCREEN: OnFullScreen(); break;
      case IDC_BTN_STOPPLAY: m_pGrid->StopVideoWnd(-1); break;
      case IDC_BTN_STOPALL: m_pGrid->StopAllVideo(); break;
      case IDC_BTN_TALK: m_pGrid->ToggleTalk(); break;
      case IDC_BTN_SOUND: OnSound(); break;
      default: break;
    }
  }
  return CDialogEx::OnCommand(wParam, lParam);
}

// Relies on OnCommand having checked m_pGrid, as OnSound does.
void CPreviewToolbar::OnFullScreen() {
  if (m_pGrid->IsFullScreen()) {
    m_pGrid->SetFullScreen(false);
    return;
  }
  m_pGrid->SetFullScreen(true);
  m_pGrid->Invalidate(TRUE);
}

void CPreviewToolbar::OnSound() {
  CVideoDlg* pane = g_pCurVideoDlg;
  if (pane == nullptr) return;
  // Flips the player's current sound state. A pane without a player changes nothing, but the
  // buttons are still refreshed from it.
  if (CPlayBase* player = pane->Player()) player->EnableSound(player->m_bSoundOn == 0);
  m_pGrid->UpdateAudioButtons(pane);
}

BOOL CPreviewToolbar::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) OnCancel();
  // Both keys stop here: the default dialog handling would turn Enter into OK and Escape into a
  // second cancel.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
  return CDialogEx::PreTranslateMessage(msg);
}

// The base class is not called, so Escape does not end this dialog; the grid decides what the key
// does.
void CPreviewToolbar::OnCancel() {
  if (m_pGrid != nullptr) m_pGrid->OnEscapeKey();
}

BOOL CPreviewToolbar::OnEraseBkgnd(CDC* dc) {
  if (dc == nullptr) return TRUE;
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, RGB(0, 34, 93));
  return TRUE;
}

void CPreviewToolbar::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The drawn background is kept between paints and made anew only for the first paint or a
  // changed client size; other paints just copy it.
  if (!m_pMemDC || m_pMemDC->Area().Size() != client.Size()) {
    m_pMemDC = std::make_unique<TMemDC>(&dc, &client, false);
    DrawImageToMemDC(m_pMemDC.get(), client, m_pBackground.get());
  }
  dc.BitBlt(0, 0, client.Width(), client.Height(), m_pMemDC.get(), 0, 0, SRCCOPY);
}
