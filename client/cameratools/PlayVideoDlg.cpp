/*
 * Runs the play grid and its two tests. The handlers pick addresses and windows, and StartPlay
 * hands each to the feed of its window item; the test thread then either saves pictures and
 * recordings from the running plays or fetches stills straight from the cameras and paints them.
 * There is one thread, so the two tests exclude each other, and m_nThreadMode must be set before
 * it starts. The thread gets its input as copies: the timed test's values under m_paramsLock, the
 * camera list while no thread runs. Video windows are made when the dialog opens and dropped in
 * OnDestroy, while the items outlive them.
 */
#include "client/cameratools/PlayVideoDlg.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "BaseClass/DrawHelpers.h"
#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "BaseClass/PictureFile.h"
#include "client/RightsCatalogue.h"
#include "core/TextConvert.h"
#include "client/SystemSettings.h"
#include "client/cameratools/PellanVisionToolsDlg.h"
#include "client/SearchDeviceInfo.h"
#include "client/cameratools/VideoTestParamDlg.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/kits/CxImage.h"
#include "platform/ui/app.h"
#include "platform/win/codepage.h"
#include "platform/win/file.h"
#include "platform/win/time.h"
#include "resources/resource.h"

namespace {

struct Text {
  int id;
  const char* key;
  const wchar_t* text;
};

constexpr Text kTexts[] = {
    {IDC_PLAYV_IMGTEST, "IDC_BNT_IMGTEST", L"图像测试"},
    {IDC_PLAYV_BATCHPLAY, "IDC_SEARCHDEVICE", L"批量播放"},
    {IDC_PLAYV_BATCHCAP, "IDC_BAT_CAPIMAGE", L"批量抓图"},
    {IDC_PLAYV_MAINSTREAM, "IDC_CHK_ISMAINSTREAM", L"播放主码流"},
    {IDC_PLAYV_ADDRLABEL, "IDC_TIP_IPADDR", L"IP地址"},
    {IDC_PLAYV_PORTLABEL, "IDC_VTTIP_PROTINFO", L"端口"},
    {IDC_PLAYV_CHANLABEL, "IDC_VTTIP_CHANNLE", L"通道号"},
    {IDC_PLAYV_NVR, "IDC_CHK_ISNVR", L"是否NVR"},
    {IDC_PLAYV_START, "IDC_BNT_STARTPLAY", L"开始播放"},
    {IDC_PLAYV_STOP, "IDC_STOPPLAYER", L"停止播放"},
    {IDC_PLAYV_GRID1, "IDC_BNT_VIDEO1", L"1画面"},
    {IDC_PLAYV_GRID4, "IDC_BNT_VIDEO4", L"4画面"},
    {IDC_PLAYV_GRID9, "IDC_BNT_VIDEO9", L"9画面"},
    {IDC_PLAYV_GRID16, "IDC_BNT_VIDEO16", L"16画面"},
    {IDC_PLAYV_GRID25, "IDC_BNT_VIDEO25", L"25画面"},
    {IDC_PLAYV_GRID36, "IDC_BNT_VIDEO36", L"36画面"},
    {IDC_PLAYV_GRID49, "IDC_BNT_VIDEO49", L"49画面"},
    {IDC_PLAYV_GRID64, "IDC_BNT_VIDEO64", L"64画面"},
    {IDC_PLAYV_STOPALL, "IDC_STOPALL", L"停止所有"},
};

// The grid buttons and the side of their grids.
constexpr std::pair<UINT, int> kGridButtons[] = {
    {IDC_PLAYV_GRID1, 1},  {IDC_PLAYV_GRID4, 2},  {IDC_PLAYV_GRID9, 3},  {IDC_PLAYV_GRID16, 4},
    {IDC_PLAYV_GRID25, 5}, {IDC_PLAYV_GRID36, 6}, {IDC_PLAYV_GRID49, 7}, {IDC_PLAYV_GRID64, 8},
};

constexpr int kThreadStack = 64000;
// Bounds the list rows looked at, not the cameras taken: a camera checked in row 70 is left out.
// It must not exceed kPlayWindows, because CaptureLoop gives each camera the next item and would
// run past m_items.
constexpr int kMaxCaptureRows = 64;

std::string Narrow(const CString& text) { return win::WideToAnsi(static_cast<const wchar_t*>(text)); }

// The program folder as the camera SDK takes it (the system code page); empty when it cannot be named there, and
// then no test folder is made or written.
std::string ProgramFolder() {
  std::string folder;
  return WideToAnsiExact(g_strProgramDir, &folder) ? folder : std::string();
}

// CreateDirectoryA makes only the last level of a path, so "testvideo" has to exist before an
// address folder can be made in it. The result is ignored, since a folder that already exists is
// the usual case.
void MakeFolder(const std::string& folder) {
  if (!folder.empty()) CreateDirectoryA(folder.c_str(), nullptr);
}

}  // namespace

// The feed stops first because it plays into the window that pVideo owns.
_PLAY_WND_ITEM::~_PLAY_WND_ITEM() {
  feed.Stop();
  pVideo.reset();
}

// Gives the inner window of the control once that exists, otherwise the control itself, and null
// before EnsureWindow has made one. StartPlay passes the handle to the feed as the place to draw,
// and CaptureLoop paints into it.
HWND _PLAY_WND_ITEM::Window() const {
  if (pVideo == nullptr) return nullptr;
  return pVideo->Inner().GetSafeHwnd() != nullptr ? pVideo->Inner().GetSafeHwnd() : pVideo->GetSafeHwnd();
}

IMPLEMENT_DYNAMIC(CPlayVideoDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CPlayVideoDlg, TBaseDialog)
ON_BN_CLICKED(IDC_PLAYV_START, OnStartPlay)
ON_BN_CLICKED(IDC_PLAYV_STOP, OnStopPlay)
ON_BN_CLICKED(IDC_PLAYV_STOPALL, OnStopAll)
ON_BN_CLICKED(IDC_PLAYV_BATCHPLAY, OnBatchPlay)
ON_BN_CLICKED(IDC_PLAYV_BATCHCAP, OnBatchCapture)
ON_BN_CLICKED(IDC_PLAYV_IMGTEST, OnImageTest)
ON_COMMAND_RANGE(IDC_PLAYV_GRID4, IDC_PLAYV_GRID64, OnGridButton)
ON_COMMAND_RANGE(IDC_PLAYV_GRID1, IDC_PLAYV_GRID1, OnGridButton)
END_MESSAGE_MAP()

CPlayVideoDlg::CPlayVideoDlg(CPellanVisionToolsDlg* page, PreviewPlayerCalls calls)
    : TBaseDialog(IDD_PLAYVIDEO_DLG, page, L"", (InstallLangWindowHost(), L"zh-cn")), m_pPage(page) {
  m_hIcon = ::LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
  m_nCloseButton = 1;
  // All items are made here and stay until the destructor, so Item(k) can be used while the dialog
  // is closed. Only their video windows come and go.
  for (int k = 0; k < kPlayWindows; ++k) {
    m_items[static_cast<size_t>(k)] = std::make_unique<_PLAY_WND_ITEM>(this, k, calls);
  }
}

CPlayVideoDlg::~CPlayVideoDlg() {
  // The test thread works on m_items, so it has to be ended before they are freed.
  Kill(-1);
  for (auto& item : m_items) item.reset();
}

void CPlayVideoDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  // The exchange can run more than once for one open dialog, and attaching a control that already
  // has a window would fail; a box is therefore attached only while it has none.
  if (m_chkNvr.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_PLAYV_NVR, m_chkNvr);
  if (m_chkMainStream.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_PLAYV_MAINSTREAM, m_chkMainStream);
}

BOOL CPlayVideoDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  for (int k = 0; k < kPlayWindows; ++k) EnsureWindow(k);
  SendDlgItemMessage(IDC_PLAYV_WINDOW, CB_RESETCONTENT);
  // The list shows 1 to 64, but its index counts from 0 like Item: the entry "5" has index 4 and
  // means window 4.
  for (int k = 1; k <= kPlayWindows; ++k) {
    CString text;
    text.Format(L"%d", k);
    SendDlgItemMessage(IDC_PLAYV_WINDOW, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const wchar_t*>(text)));
  }
  SendDlgItemMessage(IDC_PLAYV_WINDOW, CB_SETCURSEL, 0);
  SetDlgItemInt(IDC_PLAYV_PORT, 554, TRUE);
  SetDlgItemInt(IDC_PLAYV_CHANNEL, 1, TRUE);
  SetDlgItemText(IDC_PLAYV_ADDR, L"");
  if (!ProgramFolder().empty()) MakeFolder(ProgramFolder() + "testvideo");
  for (const Text& t : kTexts) SetItemText(t.id, t.key, t.text);
  PlaceRows();
  for (CSkinCheckBox* box : {&m_chkNvr, &m_chkMainStream}) box->LoadBitmap(g_strSkinDir + L"checkboxes.bmp");
  const CString title = GetText("IDS_PLAYVIDEO_TITLEINFO", L"视频测试");
  SetWindowText(title);
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  SetTitle(title, RGB(255, 255, 255));
  SetCloseButton();
  // Negative values keep the grid last chosen, 6 x 6 at first, so a dialog that is opened again
  // comes back with the same grid.
  SetLayout(-1, -1);
  return TRUE;
}

// The two rows over the video as wide as their texts: the test buttons and the stream fields, then the grid
// buttons with the stop and play buttons after them.
void CPlayVideoDlg::PlaceRows() {
  static const int kFirst[] = {IDC_PLAYV_IMGTEST, IDC_PLAYV_BATCHPLAY, IDC_PLAYV_BATCHCAP, IDC_PLAYV_MAINSTREAM,
                               IDC_PLAYV_ADDRLABEL, IDC_PLAYV_ADDR, IDC_PLAYV_PORTLABEL, IDC_PLAYV_PORT,
                               IDC_PLAYV_CHANLABEL, IDC_PLAYV_CHANNEL, IDC_PLAYV_NVR, IDC_PLAYV_WINDOW, 0};
  static const int kSecond[] = {IDC_PLAYV_GRID1,  IDC_PLAYV_GRID4,  IDC_PLAYV_GRID9,   IDC_PLAYV_GRID16,
                                IDC_PLAYV_GRID25, IDC_PLAYV_GRID36, IDC_PLAYV_GRID49,  IDC_PLAYV_GRID64,
                                IDC_PLAYV_STOPALL, IDC_PLAYV_START, IDC_PLAYV_STOP,    0};
  constexpr int kGap = 6;
  for (const int* row : {kFirst, kSecond}) {
    if (GetDlgItem(row[0]) == nullptr) continue;
    // The place of the first control is read before the controls are widened and anchors the whole
    // row; the others follow it from left to right.
    const CRect rect = ChildRectOf(this, row[0]);
    WidenToText(this, row);
    PlaceRowListAt(this, row, rect.left, rect.top, kGap, 0, 0);
  }
}

void CPlayVideoDlg::OnPaint() {
  if (IsIconic()) {
    PaintMinimisedIcon(this, m_hIcon);
    return;
  }
  TBaseDialog::OnPaint();
}

void CPlayVideoDlg::EnsureWindow(int k) {
  _PLAY_WND_ITEM& item = Item(k);
  // A window that is still alive is kept, so this can be called before each use. After OnDestroy
  // pVideo is null and a new one is made. It starts hidden at a dummy size; SetLayout places and
  // shows it.
  if (item.pVideo != nullptr && item.pVideo->GetSafeHwnd() != nullptr) return;
  item.pVideo = std::make_unique<CWndCtrl>(&item);
  item.pVideo->Create(nullptr, L"", WS_CHILD, CRect(0, 0, 40, 40), this, 0);
  item.nIndex = k;
}

void CPlayVideoDlg::SetLayout(int rows, int columns) {
  const int n = PlayGridSide(rows, columns, m_nRows, m_nColumns);
  m_nRows = m_nColumns = n;
  m_nShown = n * n;
  // The grid is remembered even without a dialog window, and OnInitDialog applies it later.
  if (GetSafeHwnd() == nullptr) return;
  CRect client;
  GetClientRect(&client);
  for (int k = 0; k < kPlayWindows; ++k) {
    // Windows outside the grid are only hidden. Their plays go on, and the timed test still covers
    // them: after a change from 64 windows to 4, windows 4 to 63 keep playing unseen.
    if (k >= m_nShown) {
      if (Item(k).pVideo != nullptr) Item(k).pVideo->ShowWindow(SW_HIDE);
      continue;
    }
    EnsureWindow(k);
    const RECT cell = PlayCellRect(k, n, client.Width(), client.Height());
    Item(k).pVideo->MoveWindow(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top);
    Item(k).pVideo->ShowWindow(SW_SHOW);
  }
}

void CPlayVideoDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  // Size messages can arrive while the dialog is still being created, before OnInitDialog has made
  // the video windows; there is nothing to lay out then.
  if (GetSafeHwnd() == nullptr || Item(0).pVideo == nullptr) return;
  SetRedraw(FALSE);
  SetLayout(-1, -1);
  SetRedraw(TRUE);
  Invalidate();
}

void CPlayVideoDlg::OnGridButton(UINT id) {
  for (const auto& [button, side] : kGridButtons) {
    if (button == id) SetLayout(side, side);
  }
}

int CPlayVideoDlg::SelectedWindow() { return static_cast<int>(SendDlgItemMessage(IDC_PLAYV_WINDOW, CB_GETCURSEL)); }

void CPlayVideoDlg::StopItem(_PLAY_WND_ITEM& item) {
  // Read before Stop, which ends what it asks about. Only a window that really had a play or a
  // stream is redrawn, so stopping an idle one causes no flicker.
  const bool was = item.feed.PlayHandle() != 0 || item.feed.StreamKey() != nullptr;
  item.feed.Stop();  // the play ends before its stream is deleted
  item.strFolder.clear();
  if (was && item.pVideo != nullptr && item.pVideo->GetSafeHwnd() != nullptr) {
    item.pVideo->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_ALLCHILDREN);
  }
}

int CPlayVideoDlg::StartPlay(const std::string& address, int port, int window, int channel, bool nvr, int selector) {
  if (!HandlerRightHeld("video", "playvideo", "CPlayVideoDlg::StartPlay")) return -1;
  if (window < 0) window = SelectedWindow();
  if (window < 0 || window >= kPlayWindows) return -1;
  std::string playAddress = address;
  LONG stream = selector;
  if (nvr) {
    playAddress = "tps://" + address;
    // An NVR play takes its stream from the channel, and selector has no effect; any other play
    // uses selector alone and ignores channel.
    stream = channel | IPC_NVR_CHANNEL_STREAM;
  }
  _PLAY_WND_ITEM& item = Item(window);
  {
    // The lock covers the whole change from the old play to the new one, so the timed test cannot
    // pair the old play's handle with the new folder. StopItem also clears strFolder, which is why
    // the folder is set after it.
    std::lock_guard<std::mutex> lock(item.lock);
    StopItem(item);
    if (GetSafeHwnd() != nullptr) EnsureWindow(window);
    // Only an address can name a folder: an NVR channel's folder is its typed address, never the play address.
    const std::string program = ProgramFolder();
    item.strFolder = program.empty() ? std::string() : PlayTestFolder(program, address);
    MakeFolder(item.strFolder);
    item.feed.m_bKeyFrameFirst = true;
    const SystemSettings& settings = GetSystemSettings();
    // The site's default password ("defpass.txt"), as every page logs in with; the built-in one without it.
    item.feed.StartStream(IPC_PLAY_WITHOUT_LOGIN, playAddress, "admin", DefaultLoginPassword(g_strProgramDir),
                          port, stream, item.Window(), settings.BufferTick, settings.FullFill);
  }
  // Both window and the list index count from 0, so this selects the entry after the one just
  // started: a start in window 3 leaves index 4 chosen for the next one.
  if (GetSafeHwnd() != nullptr) SendDlgItemMessage(IDC_PLAYV_WINDOW, CB_SETCURSEL, static_cast<WPARAM>(window + 1));
  return 0;
}

void CPlayVideoDlg::OnStartPlay() {
  OnStopPlay();
  CString address;
  GetDlgItemText(IDC_PLAYV_ADDR, address);
  StartPlay(Narrow(address), static_cast<int>(GetDlgItemInt(IDC_PLAYV_PORT, nullptr, TRUE)), SelectedWindow(),
            static_cast<int>(GetDlgItemInt(IDC_PLAYV_CHANNEL, nullptr, TRUE)), m_chkNvr.GetCheck() != 0,
            m_chkMainStream.GetCheck() != 0 ? 0 : 1);
}

void CPlayVideoDlg::OnStopPlay() {
  const int window = SelectedWindow();
  if (window < 0 || window >= kPlayWindows) return;
  std::lock_guard<std::mutex> lock(Item(window).lock);
  StopItem(Item(window));
}

void CPlayVideoDlg::OnStopAll() {
  // Every play is asked to end before the first stop waits, so that 64 plays end in about the time of one.
  for (auto& item : m_items) {
    std::lock_guard<std::mutex> lock(item->lock);
    item->feed.StopWithoutWait();
  }
  for (auto& item : m_items) {
    std::lock_guard<std::mutex> lock(item->lock);
    item->feed.Stop();
    item->strFolder.clear();
  }
  if (GetSafeHwnd() == nullptr) return;
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  SendDlgItemMessage(IDC_PLAYV_WINDOW, CB_SETCURSEL, 0);
}

void CPlayVideoDlg::OnBatchPlay() {
  OnStopAll();
  const int selector = m_chkMainStream.GetCheck() != 0 ? 0 : 1;
  int window = 0;
  const int rows = m_pPage->m_list.GetItemCount();
  // Only the first 64 rows are looked at. window advances just for cameras that are checked and
  // found in the model, so the plays fill the grid without gaps: rows 0, 3 and 5 go to windows 0,
  // 1 and 2.
  for (int row = 0; row < rows && row < kPlayWindows; ++row) {
    if (!m_pPage->m_list.GetCheck(row)) continue;
    _SEARCH_DEVICE_INFO record;
    if (!m_pPage->m_model.CopyBySerial(m_pPage->RowSerial(row), &record)) continue;
    StartPlay(FieldText(record.SearchRecord.IpAddress), record.SearchRecord.MediaPort, window++, 0, false, selector);
  }
}

VideoTestParams CPlayVideoDlg::Params() {
  // The values are copied as one set under the lock, so a pass cannot mix an old interval with a
  // new duration.
  std::lock_guard<std::mutex> lock(m_paramsLock);
  return m_params;
}

void CPlayVideoDlg::OnImageTest() {
  VideoTestParams chosen;
  bool ok = false;
  if (m_askParams) {
    ok = m_askParams(&chosen);
  } else {
    CVideoTestParamDlg dialog(this, GetLanguage());
    ok = dialog.DoModal() == IDOK;
    chosen = {dialog.m_nEnable, dialog.m_nCaptureInterval, dialog.m_nRecordInterval, dialog.m_nRecordDuration};
  }
  if (!ok) return;
  if (chosen.enabled != 0) {
    {
      std::lock_guard<std::mutex> lock(m_paramsLock);
      m_params = chosen;
    }
    // A running thread keeps its loop: batch snapshots go on (now only a disabled test stops them), a timed test
    // takes the new values at its next pass.
    m_nThreadMode = 0;
    if (!IsRunning()) {
      Kill(-1);  // a run that ended may still be leaving its body
      Start(kThreadStack);
    }
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_paramsLock);
    // Cleared before the stop request, so that a pass which reads the values just before it
    // notices the request does no work.
    m_params.enabled = 0;
  }
  Kill(0);
}

void CPlayVideoDlg::OnBatchCapture() {
  // The button is a switch: pressed during batch snapshots it asks them to stop, and during a
  // timed test it does nothing.
  if (IsRunning()) {
    if (m_nThreadMode == 1) Kill(0);
    return;
  }
  // m_captureCameras has no lock of its own, so the last run must have left its body before the
  // list is filled again below.
  Kill(-1);
  m_nThreadMode = 1;
  // Running plays would draw over the stills, so they end first. The 8 x 8 grid then gives each of
  // up to 64 cameras a window on show.
  OnStopAll();
  SetLayout(8, 8);
  // The cameras are taken now: the thread never reads the page's list.
  m_captureCameras.clear();
  const int rows = m_pPage->m_list.GetItemCount();
  for (int row = 0; row < rows && row < kMaxCaptureRows; ++row) {
    if (!m_pPage->m_list.GetCheck(row)) continue;
    _SEARCH_DEVICE_INFO record;
    if (!m_pPage->m_model.CopyBySerial(m_pPage->RowSerial(row), &record)) continue;
    m_captureCameras.push_back(
        {FieldText(record.SearchRecord.IpAddress), record.strLoginUser, record.strLoginPassword});
  }
  Start(kThreadStack);
}

int64_t CPlayVideoDlg::Now() { return m_clock ? m_clock() : static_cast<int64_t>(GetTickCount64()); }

bool CPlayVideoDlg::TestWait(int ms, int stepMs) { return m_wait ? m_wait(ms, stepMs) : Wait(ms, stepMs) != 0; }

int CPlayVideoDlg::Thread() {
  // The mode is read once, at the start of a run. A change made while a loop is running counts
  // only for the next run.
  if (m_nThreadMode == 1) {
    CaptureLoop();
  } else {
    TimedTest();
  }
  return 0;
}

void CPlayVideoDlg::TimedTest() {
  CPlayTestSchedule schedule;
  // Both intervals count from here, so nothing is saved at once: the first snapshot and the first
  // recording come after a full interval.
  schedule.Start(Now());
  while (IsRunning()) {
    // Taken before the wait, so the schedule judges a pass by the time it began, about a second
    // before it acts.
    const int64_t tick = Now();
    if (!TestWait(1000, 500) || !IsRunning()) break;
    const VideoTestParams params = Params();
    if (params.enabled == 0) continue;
    // With the defaults of 600, 600 and 180 seconds, a snapshot and a recording fall due just
    // after 600 seconds, the recording stops some 180 seconds later, and the next one starts just
    // after 1200 seconds. One answer serves all the windows of the pass.
    const CPlayTestSchedule::Due due = schedule.Pass(tick, params);
    for (auto& slot : m_items) {
      if (!IsRunning()) break;
      if (!due.snapshot && !due.startRecord && !due.stopRecord) break;
      _PLAY_WND_ITEM& item = *slot;
      // Held from reading the handle to the last call that uses it, so the UI thread cannot end
      // this play in between. Each window is locked on its own, and a start or stop in another
      // window need not wait.
      std::lock_guard<std::mutex> lock(item.lock);
      const LONGLONG handle = item.feed.PlayHandle();
      if (handle == 0) continue;
      if (due.snapshot && item.feed.StreamKey() != nullptr && !item.strFolder.empty()) {
        // Made again before each use, because the folder may have been removed since the play
        // started.
        MakeFolder(item.strFolder);
        IP_TPS_CatchPic(item.feed.StreamKey(), item.strFolder.c_str());
      }
      if (due.startRecord && !item.strFolder.empty()) {
        MakeFolder(item.strFolder);
        IP_NET_DVR_StartRecord(handle, item.strFolder.c_str(), 1800, 31536000);
      }
      if (due.stopRecord) IP_NET_DVR_StopRecord(handle);
    }
  }
  // A test that ends leaves no recording of its own running.
  for (auto& slot : m_items) {
    std::lock_guard<std::mutex> lock(slot->lock);
    if (slot->feed.PlayHandle() != 0) IP_NET_DVR_StopRecord(slot->feed.PlayHandle());
  }
}

void CPlayVideoDlg::CaptureLoop() {
  const std::vector<CaptureCamera> cameras = m_captureCameras;
  // With no camera taken the run ends at once instead of spinning over an empty list.
  while (IsRunning() && !cameras.empty()) {
    int window = 0;
    for (const CaptureCamera& camera : cameras) {
      if (!IsRunning()) return;
      // The window advances before anything can be skipped, so a camera keeps its place in every
      // round: if the first address is refused, the second camera still paints into window 1.
      _PLAY_WND_ITEM& item = Item(window++);
      // Only a valid address names the file this loop deletes and writes.
      const std::string file = BatchSnapshotFile(camera.ip);
      if (file.empty()) continue;
      // The last round's picture goes first, so that the load below cannot pick up an old image if
      // the capture leaves no file.
      DeleteFileA(file.c_str());
      const LONG result = IP_NET_DVR_CaptureJPEGPictureWithIp(camera.ip.c_str(), 0, 0, 85, camera.user.c_str(),
                                                              camera.password.c_str(), file.c_str());
      // A camera that fails is passed over, and its turn comes again in the next round.
      if (result < 0) continue;
      CxImage picture;
      if (!LoadPictureFile(picture, win::AnsiToWide(file).c_str(), CXIMAGE_FORMAT_JPG) || !picture.IsValid()) continue;
      const HWND target = item.Window();
      if (target == nullptr) continue;
      RECT client{};
      ::GetClientRect(target, &client);
      HDC dc = ::GetDC(target);
      if (dc == nullptr) continue;
      picture.Draw(dc, client);
      ::ReleaseDC(target, dc);
    }
  }
}

void CPlayVideoDlg::OnDestroy() {
  // The order matters. The thread is asked to stop, the plays end while their windows still exist,
  // and the thread is finished off before the windows go, since CaptureLoop may still be painting
  // into one.
  Kill(0);
  OnStopAll();
  Kill(-1);
  for (auto& item : m_items) item->pVideo.reset();
  delete m_pMemDC;
  m_pMemDC = nullptr;
  TBaseDialog::OnDestroy();
}
