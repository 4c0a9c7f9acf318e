/*
 * Runs one camera's alarm window: each alarm message becomes a row at the top of the list, while a
 * picture or the camera's stream goes to the player above it. SetCameraTitle records the device
 * id, and OnCloseWindow later hands that id to CAlarmWindows to have the window retired. Handling
 * an alarm removes its row here and its entry among the pending alarms, and an emptied list lets
 * the window close without a question. m_bDesktop chooses between two layouts, the pane of
 * PlaceVideo and a player over the whole client area. The player exists only from OnInitDialog on,
 * so the methods that use it test for null first.
 */
#include "client/capture/AlarmVideoDlg.h"

#include <algorithm>
#include <cstdlib>

#include "BaseClass/controls/ListColumns.h"
#include "client/capture/AlarmListRows.h"
#include "client/capture/AlarmWindows.h"
#include "client/AppServices.h"
#include "client/video/PlayBase.h"
#include "platform/ui/dc.h"
#include "platform/ui/msgbox.h"
#include "resources/resource.h"

namespace {

// Used both for the title strip of the skin and for the top of the video pane, so the two move
// together.
constexpr int kTitleHeight = 40;
constexpr int kListAreaHeight = 152;

// The id must stay in column 0: OnHandleAlarm finds the handled row again by the text of that
// column.
const ListColumn kColumns[] = {{"ALARMVIDEODLG_ID", L"报警编号", 100},
                               {"ALARMVIDEODLG_DEV", L"报警源设备", 150},
                               {"ALARMVIDEODLG_TYPE", L"报警类型", 140},
                               {"ALARMVIDEODLG_TIME", L"报警时间", 150}};

}  // namespace

IMPLEMENT_DYNAMIC(CAlarmVideoDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CAlarmVideoDlg, TBaseDialog)
ON_BN_CLICKED(IDC_BNT_ALARMHANDLE, OnHandleAlarm)
ON_BN_CLICKED(IDC_BNT_CLOSEALARMWND, OnCloseWindow)
END_MESSAGE_MAP()

CAlarmVideoDlg::CAlarmVideoDlg(CWnd* parent, const wchar_t* lang, CAlarmWindows* windows)
    : TBaseDialog(kTemplateId, parent, nullptr, lang), m_pWindows(windows) {
  m_nCloseButton = 1;
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, kTitleHeight);
}

// CAlarmWindows destroys the window before it deletes this object, so the dialog's child windows
// are gone by the time the player object is freed.
CAlarmVideoDlg::~CAlarmVideoDlg() {
  delete m_pPlayer;
  m_pPlayer = nullptr;
}

void CAlarmVideoDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  // A data exchange can run more than once in a dialog's life; the list is attached on the first
  // one only.
  if (m_list.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_LIST_ALARM, m_list);
}

BOOL CAlarmVideoDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  if (m_pPlayer == nullptr) {
    // A stand-alone player: its double clicks come to this window.
    m_pPlayer = new CPlayBase(1, this, L"zh-cn");
    // Created with an empty rectangle; the PlaceVideo call at the end of this method gives it its
    // size.
    m_pPlayer->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 0);
  }
  // Set only once the player exists: a WM_SIZE that arrives earlier reaches PlaceVideo, which
  // returns while this is 0.
  m_bReady = 1;
  CenterWindow();
  StyleAlarmList(m_list);
  SetCloseButton();
  LoadText();
  PlaceVideo();
  return TRUE;
}

int CAlarmVideoDlg::LoadText() {
  if (GetSafeHwnd() == nullptr || m_list.GetSafeHwnd() == nullptr) return 0;
  SetColumnTitles(m_list, *this, ListColumnsOf(kColumns));
  SetItemText(IDC_BNT_ALARMHANDLE, "IDC_BNT_HANDLEALARM", L"处理报警");
  SetItemText(IDC_BNT_CLOSEALARMWND, "IDC_BNT_CLOSEALARMWND", L"关闭窗口");
  PlaceButtons();
  return 0;
}

// The two buttons one above the other at the right edge, as wide as the longer text of the language; the list
// takes the rest of their line.
void CAlarmVideoDlg::PlaceButtons() {
  // The closing 0 ends the loops below, so a new button id has to go before it.
  static const int kButtons[] = {IDC_BNT_ALARMHANDLE, IDC_BNT_CLOSEALARMWND, 0};
  constexpr int kMargin = 16;
  constexpr int kGap = 12;
  WidenToText(this, kButtons);
  int width = 0;
  for (const int* id = kButtons; *id != 0; ++id) width = std::max(width, ChildRectOf(this, *id).Width());
  CRect client;
  GetClientRect(&client);
  // With a client width of 800 and buttons 120 wide, left is 800 - 16 - 120 = 664; a list starting
  // at 10 then gets 664 - 12 - 10 = 642 and ends 12 short of the buttons.
  const int left = client.right - kMargin - width;
  for (const int* id = kButtons; *id != 0; ++id) {
    CWnd* button = GetDlgItem(*id);
    if (button == nullptr) continue;
    const CRect rect = ChildRectOf(this, *id);
    button->MoveWindow(left, rect.top, width, rect.Height());
  }
  const CRect list = ChildRectOf(this, IDC_LIST_ALARM);
  m_list.MoveWindow(list.left, list.top, left - kGap - list.left, list.Height());
}

// In a client area of 800 by 600 the pane starts at y 45, is 796 wide and 600 - 152 - 45 = 403
// high, so it ends at 448 and leaves the lowest 152 to the list and buttons.
void CAlarmVideoDlg::PlaceVideo() {
  if (m_bReady == 0 || m_pPlayer == nullptr || m_pPlayer->GetSafeHwnd() == nullptr) return;
  CRect client;
  GetClientRect(&client);
  const int top = kTitleHeight + 5;
  m_pPlayer->MoveWindow(2, top, client.Width() - 4, client.Height() - kListAreaHeight - top, TRUE);
}

void CAlarmVideoDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  if (m_bDesktop != 0) {
    if (m_pPlayer != nullptr && m_pPlayer->GetSafeHwnd() != nullptr) m_pPlayer->MoveWindow(0, 0, cx, cy, TRUE);
    return;
  }
  PlaceVideo();
}

BOOL CAlarmVideoDlg::OnEraseBkgnd(CDC* dc) {
  TBaseDialog::OnEraseBkgnd(dc);
  // The erase has just painted the background, so the player is asked to draw its pane again.
  if (m_pPlayer != nullptr && m_pPlayer->GetSafeHwnd() != nullptr) m_pPlayer->Invalidate();
  return TRUE;
}

// The skin and title are the base's painting; the player paints itself.
void CAlarmVideoDlg::OnPaint() { TBaseDialog::OnPaint(); }

void CAlarmVideoDlg::OnLButtonDown(UINT flags, CPoint point) {
  if (m_bDesktop != 0) {
    CDialogEx::OnLButtonDown(flags, point);
    return;
  }
  TBaseDialog::OnLButtonDown(flags, point);
}

LRESULT CAlarmVideoDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDBLCLK) ToggleDesktop();
  return TBaseDialog::WindowProc(message, wParam, lParam);
}

void CAlarmVideoDlg::ToggleDesktop() {
  if (m_bDesktop == 0) {
    GetWindowRect(&m_rcSaved);
    RECT desktop{};
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    // The flag changes before MoveWindow because that call sends WM_SIZE at once and OnSize picks
    // the layout by it; the same holds for the way back. The old rectangle must be read before
    // either step.
    m_bDesktop = 1;
    MoveWindow(desktop.left, desktop.top, desktop.right - desktop.left, desktop.bottom - desktop.top, TRUE);
    if (m_pPlayer != nullptr && m_pPlayer->GetSafeHwnd() != nullptr) {
      CRect client;
      GetClientRect(&client);
      m_pPlayer->MoveWindow(0, 0, client.Width(), client.Height(), TRUE);
    }
  } else {
    m_bDesktop = 0;
    MoveWindow(m_rcSaved.left, m_rcSaved.top, m_rcSaved.Width(), m_rcSaved.Height(), TRUE);
    PlaceVideo();
  }
}

void CAlarmVideoDlg::SetCameraTitle(int64_t deviceId, const CString& name) {
  m_nDeviceId = deviceId;
  // Compared before the member is overwritten. Only a new name drops m_pMemDC and repaints, so
  // repeated alarms of the same camera skip that work.
  const bool changed = name != m_strDeviceName;
  m_strDeviceName = name;
  SetTitle(name, 15132390);
  PlaceVideo();
  if (changed && GetSafeHwnd() != nullptr) {
    delete m_pMemDC;
    m_pMemDC = nullptr;
    Invalidate();
  }
}

void CAlarmVideoDlg::ShowAlarmPicture(int64_t deviceId, const CString& name, const CString& picture) {
  m_bHandled = 0;
  if (m_pPlayer != nullptr) {
    m_pPlayer->StopVideo();
    m_pPlayer->DisplayImageFile(deviceId, name, picture);
  }
  SetCameraTitle(deviceId, name);
}

bool CAlarmVideoDlg::MayPlayVideo() { return AppServices().HasRight("video", "playvideo"); }

void CAlarmVideoDlg::PlayAlarmVideo(int64_t deviceId, const CString& name) {
  // Must be worked out before SetCameraTitle stores the new id, or the device test would always
  // hold.
  const bool playing = deviceId == m_nDeviceId && m_pPlayer != nullptr && m_pPlayer->PlayState() == 3;
  if (!playing && MayPlayVideo()) {
    m_bHandled = 0;
    if (m_pPlayer != nullptr) {
      m_pPlayer->StopVideo();
      m_pPlayer->PlayVideo(deviceId, name, 1);
    }
  }
  SetCameraTitle(deviceId, name);
}

void CAlarmVideoDlg::AddAlarmMessage(const Json::Value& message, const CString& picture) {
  if (m_list.GetSafeHwnd() == nullptr) return;
  AlarmRowTexts texts;
  CString name;
  int type = 0;
  const CString from = AlarmText(message, "from");
  // An unknown device still gets its row; only the picture below needs the name found here.
  const bool known = m_pWindows != nullptr && m_pWindows->FindDevice(from, name, type);
  if (m_pWindows != nullptr) texts = m_pWindows->RowTexts(message);
  InsertAlarmRow(m_list, 0, texts);
  // Rows are always inserted at the top: one entry keeps the top row light red.
  bool coloured = false;
  for (const stColor* entry : m_list.m_ptrListCol) coloured = coloured || (entry->nRow == 0 && entry->nCol == -1);
  // The search above keeps this to one allocation, however many alarms arrive.
  if (!coloured) m_list.m_ptrListCol.push_back(new stColor{0, -1, kNewRowColour});
  if (!picture.IsEmpty() && m_pPlayer != nullptr && known)
    m_pPlayer->DisplayImageFile(std::wcstoll(from.GetString(), nullptr, 10), name, picture);
}

void CAlarmVideoDlg::OnHandleAlarm() {
  const ChosenAlarmRow chosen = ChosenAlarm(m_list);
  if (chosen.row < 0) {
    Tell(GetText("ALARMVIDEODLG_SELECTREC", L"请先在列表中选择需要处理的报警"));
    return;
  }
  if (chosen.idText.IsEmpty()) return;
  // Anything but IDOK leaves the row, the pending alarm and m_bHandled as they were.
  if (RunFeedback(chosen.id, chosen.description, 0) != IDOK) return;
  // Alarms that arrived while the handling dialog was open stand above the handled one now: find it by its id.
  for (int i = 0; i < m_list.GetItemCount(); ++i) {
    if (m_list.GetItemText(i, 0) == chosen.idText) {
      m_list.DeleteItem(i);
      break;
    }
  }
  if (m_pWindows != nullptr) m_pWindows->RemovePendingAlarm(chosen.id);
  // Of two alarms, handling the first leaves one row and the value 0, so closing still asks;
  // handling the second sets 1.
  m_bHandled = m_list.GetItemCount() == 0 ? 1 : 0;
}

// OnCancel leads here too, so Esc asks the same question and the dialog's default cancel handling
// never runs.
void CAlarmVideoDlg::OnCloseWindow() {
  if (m_bHandled == 0 && Ask(GetText("ALARMVIDEODLG_HAVEALARM_EXIT", L"此报警还没处理，确定要退出吗？")) != IDYES)
    return;
  // Hides this window; it is deleted after this handler has returned.
  if (m_pWindows != nullptr) m_pWindows->CloseAlarmVideo(m_nDeviceId);
}

INT_PTR CAlarmVideoDlg::RunFeedback(int64_t alarmId, const CString& description, int) {
  return RunAlarmFeedback(this, GetLanguage(), alarmId, description);
}

int CAlarmVideoDlg::Ask(const CString& text) { return MessageBox(text, L"Telvane", MB_YESNO | MB_ICONWARNING); }

void CAlarmVideoDlg::Tell(const CString& text) { MessageBox(text, L"Telvane", MB_OK); }
