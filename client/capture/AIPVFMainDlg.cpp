/*
 * Shows captures sorted by kind in a strip under the video, with a detail panel on the right.
 * PushCapture files a record in its kind's cell and marks the cell; the next DrawCaptures pass
 * redraws the marked cells, composes strip and panel on one canvas and copies them to the target.
 * That pass also publishes the clickable areas, which HitTest reads under a lock of its own. Locks
 * are taken in the order view, cell, hit areas. Records belong to the video pane and go back to it
 * when displaced or when the page ends.
 */
#include "client/capture/AIPVFMainDlg.h"

#include <algorithm>

#include "core/DebugLog.h"
#include "BaseClass/DrawHelpers.h"
#include "core/Globals.h"
#include "BaseClass/PictureFile.h"
#include "BaseClass/ShellHelpers.h"
#include "client/capture/AIPVFRecordDlg.h"
#include "client/capture/PVFVieoDlg.h"
#include "client/AppServices.h"
#include "client/RightsCatalogue.h"
#include "client/video/PlayBase.h"
#include "platform/ui/dc.h"
#include "platform/ui/msgbox.h"
#include "resources/resource.h"

namespace {

// Height of the title line above a cell's pictures. LayoutKindCell adds it to get the cell's Top,
// and the draw pass goes back by the same 20 pixels to write the title.
constexpr int kCellTitleHeight = 20;
constexpr int kGap = 12;

struct KindText {
  const char* key;
  const wchar_t* text;
};
// Indexed by kind, the last digit of a record's FileType. Entry 0 only fills the place, as
// LoadText starts at 1.
const KindText kKindNames[6] = {{nullptr, L""},
                                {"IDS_TIP_DISPLAYTYPE_NAME_1", L"人脸抓拍识别"},
                                {"IDS_TIP_DISPLAYTYPE_NAME_2", L"人形抓拍"},
                                {"IDS_TIP_DISPLAYTYPE_NAME_3", L"机动车抓拍"},
                                {"IDS_TIP_DISPLAYTYPE_NAME_4", L"车牌识别"},
                                {"IDS_TIP_DISPLAYTYPE_NAME_5", L"非机动车抓拍"}};

// Makes (or keeps) a canvas of the size, filled with the background colour.
void EnsureCanvas(std::unique_ptr<TMemDC>& canvas, CDC* dc, int width, int height, bool fill) {
  // A canvas of the right size keeps its pixels unless a fill is asked for; a new one is always
  // filled, since its content is undefined.
  if (canvas == nullptr || canvas->Area().Width() != width || canvas->Area().Height() != height) {
    CRect area(0, 0, width, height);
    canvas = std::make_unique<TMemDC>(dc, &area, false);
    fill = true;
  }
  if (fill) canvas->FillSolidRect(0, 0, width, height, CAIPVFMainDlg::kBackColor);
}

std::unique_ptr<Gdiplus::Bitmap> LoadPicture(const CString& path) {
  if (path.IsEmpty()) return nullptr;
  return LoadPictureBitmap(path.GetString());
}

}  // namespace

// The cell owns its lock on the heap. Nobody may hold or wait for it when the cell is destroyed.
_KIND_CELL::_KIND_CELL() : Lock(new CRITICAL_SECTION) { InitializeCriticalSection(Lock); }
_KIND_CELL::~_KIND_CELL() {
  DeleteCriticalSection(Lock);
  delete Lock;
}

// Gives one place per shown kind, in strip coordinates: left, top, columns, rows, picture size and
// the right end of the title line. The mode is the number of kinds shown.
std::vector<STRIP_CELL_PLACE> StripCellPlaces(int mode, int width, int height) {
  const int half = (width - 12) / 2;
  // A 46 pixel picture and its 12 pixel gap take 58. For a strip 1280 wide, half is 634, which
  // holds 10 columns and leaves a margin of 27 on each side.
  const int n = half / 58;
  const int m = (half - 58 * n) / 2;
  const int w2 = width / 2;
  const int lower = (height - 26) / 2 + 30;
  switch (mode) {
    case 1: return {{m, 30, 2 * n, 1, 46, width - 4}};
    case 2: return {{m, 30, n, 1, 46, half - 4}, {m + w2, 30, n, 1, 46, width - 4}};
    case 3: return {{m, 30, n, 2, 46, half - 4}, {m + w2, 30, n, 1, 46, width - 4}, {m + w2, lower, n, 1, 46, width - 4}};
    case 4:
      return {{m, 30, n, 1, 46, half - 4},
              {m + w2, 30, n, 1, 46, width - 4},
              {m, lower, n, 1, 46, half - 4},
              {m + w2, lower, n, 1, 46, width - 4}};
    case 5:
      // The two left cells use 75 pixel pictures. With their gap they take 87, one and a half
      // times 58, so two thirds of the columns fit: 6 instead of 10. The three right cells divide
      // the height below the heading into thirds.
      return {{m, 30, (2 * n) / 3, 1, 75, half - 4},
              {m, lower, (2 * n) / 3, 1, 75, half - 4},
              {m + w2, 30, n, 1, 46, width - 4},
              {m + w2, (height - 26) / 3 + 30, n, 1, 46, width - 4},
              {m + w2, 2 * ((height - 26) / 3) + 30, n, 1, 46, width - 4}};
    // Mode 0, with no kind ticked, has no places; the caller logs it and lays out no cell.
    default: return {};
  }
}

std::vector<DETAIL_ROW> CaptureDetailRows(const _CAPTURE_RECORD& record, CAPTURE_CODE_TABLES& codes, CLang& lang,
                                          int* firstTop) {
  const int kind = record.FileType % 10;
  // More rows start higher, which keeps the block near the picture's middle. Kinds 3 and 5 have
  // five rows and start at 93, kind 4 has four and starts at 101, the others start at 109.
  const int k = (kind == 3 || kind == 5) ? -4 : kind == 4 ? -3 : -2;
  if (firstTop != nullptr) *firstTop = (16 * k + 250) / 2;
  std::vector<DETAIL_ROW> rows;
  auto row = [&](const char* key, const wchar_t* label, const CString& value) {
    rows.push_back({lang.GetText(key, label), value});
  };
  row("RECORD_TITLE_DEVNAME", L"设备:", record.Device.name);
  // Up to 14 characters are shown whole, longer texts keep their last 14: yyyy-mm-dd hh:mm:ss
  // becomes mm-dd hh:mm:ss.
  row("RECORD_TITLE_TIME", L"时间:", record.AddTM.GetLength() < 15 ? record.AddTM : record.AddTM.Right(14));
  if (kind == 0 || kind == 1) {
    if (!record.UserName.IsEmpty()) row("RECORD_TITLE_UNAME", L"姓名:", record.UserName);
    if (!record.UserId.IsEmpty()) row("RECORD_TITLE_IDVAL", L"ID号:", record.UserId);
  } else if (kind == 3 || kind == 5) {
    // Kinds 3 and 5 share these rows, but their type numbers are looked up in different tables.
    row("IDS_TIP_VEHICLETYPE", L"机动类型:", codes.VehicleClassNames[kind == 3 ? 0 : 1]);
    row("IDS_TIP_BODYTYPE", L"车身类型:",
        kind == 3 ? codes.MotorVehicleTypeNames[record.Vehicle_type] : codes.NonMotorVehicleTypeNames[record.Vehicle_type]);
    row("IDS_TIP_BODYCOLOR", L"车身颜色:", codes.BodyColorNames[record.Vehicle_color]);
  } else if (kind == 4) {
    row("IDS_TIP_PLATENUMBER", L"车牌号码:", record.Plate_num);
    row("IDS_TIP_PLATECOLOR", L"车牌颜色:", codes.PlateColorNames[record.Plate_color]);
  }
  return rows;
}

IMPLEMENT_DYNAMIC(CAIPVFMainDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CAIPVFMainDlg, TBaseDialog)
  ON_WM_LBUTTONDBLCLK()
  ON_BN_CLICKED(IDC_BTN_DETAILTOGGLE, OnToggleDetail)
  ON_BN_CLICKED(IDC_CHKPVF_CAR, OnKindFilter)
  ON_BN_CLICKED(IDC_CHKPVF_CARNUM, OnKindFilter)
  ON_BN_CLICKED(IDC_CHKPVF_HUMBODY, OnKindFilter)
  ON_BN_CLICKED(IDC_CHKPVF_FACE, OnKindFilter)
  ON_BN_CLICKED(IDC_CHKPVF_BIKE, OnKindFilter)
  ON_BN_CLICKED(IDC_CHKPVF_BIGIMG, OnKindFilter)
END_MESSAGE_MAP()

CAIPVFMainDlg::CAIPVFMainDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_AIPVFMAIN_DLG, parent, nullptr, lang),
      VideoPane(new CPVFVieoDlg(this)),
      ViewLock(new CRITICAL_SECTION),
      DetailToggle(CPngButton::kModeStripResize) {
  InitializeCriticalSection(ViewLock);
  FullScreenHost.m_pOwner = this;
  for (int kind = 0; kind <= 5; ++kind) KindCells[kind] = std::make_unique<_KIND_CELL>();
}

// The records have to go back while the pane still exists, and the pane's display has to stop
// before that. The cells, each with its own lock, go before the view lock.
CAIPVFMainDlg::~CAIPVFMainDlg() {
  if (VideoPane != nullptr) VideoPane->StopDisplay();
  ReturnCellRecords();
  delete VideoPane;
  VideoPane = nullptr;
  KindCells.clear();
  DeleteCriticalSection(ViewLock);
  delete ViewLock;
}

void CAIPVFMainDlg::ReturnCellRecords() {
  for (auto& entry : KindCells) {
    _KIND_CELL& cell = *entry.second;
    win::CritSecLock lock(cell.Lock);
    for (auto& item : cell.Items) {
      // Each record is handed back once; the pointer is cleared and the item dropped so that it
      // cannot be released again.
      if (VideoPane != nullptr) VideoPane->Release(item->Record);
      item->Record = nullptr;
    }
    cell.Items.clear();
  }
}

void CAIPVFMainDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  if (DetailToggle.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_BTN_DETAILTOGGLE, DetailToggle);
  if (FaceCheck.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_CHKPVF_FACE, FaceCheck);
  if (BodyCheck.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_CHKPVF_HUMBODY, BodyCheck);
  if (CarCheck.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_CHKPVF_CAR, CarCheck);
  if (PlateCheck.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_CHKPVF_CARNUM, PlateCheck);
  if (BikeCheck.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_CHKPVF_BIKE, BikeCheck);
  if (BigImageCheck.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_CHKPVF_BIGIMG, BigImageCheck);
}

// An unknown kind throws here instead of adding an empty cell, so PushCapture checks the range 1
// to 5 beforehand.
_KIND_CELL& CAIPVFMainDlg::Cell(int kind) { return *KindCells.at(kind); }

size_t CAIPVFMainDlg::CellCount(int kind) {
  _KIND_CELL& cell = Cell(kind);
  win::CritSecLock lock(cell.Lock);
  return cell.Items.size();
}

BOOL CAIPVFMainDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  if (VideoPane->Create(CPVFVieoDlg::kTemplateId, this)) VideoPane->ShowWindow(SW_SHOW);
  VideoPane->SetBarEnable(0);
  CRect client;
  GetClientRect(&client);
  TextFont.CreateFont(14, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                      GetFontName().IsEmpty() ? L"宋体" : GetFontName().GetString());
  DetailToggle.LoadImage(g_strSkinDir + L"toleft.png", 4);
  for (CSkinCheckBox* box : {&FaceCheck, &BodyCheck, &CarCheck, &PlateCheck, &BikeCheck, &BigImageCheck}) {
    box->LoadBitmap(g_strSkinDir + L"pvf\\pvf_chkbox.bmp");
    // The five kind boxes start ticked and the big picture box clear. This must come before
    // OnKindFilter, which reads the boxes and so starts with mode 5.
    box->SetCheck(box == &BigImageCheck ? 0 : 1);
    box->Invalidate();
  }
  LoadText();
  OnKindFilter();
  LayoutView(client);
  PanelImage = std::make_unique<CImageEx>();
  PanelImage->Load(g_strSkinDir + L"pvf\\moreinfo_bg.png");
  return TRUE;
}

int CAIPVFMainDlg::LoadText() {
  for (int kind = 1; kind <= 5; ++kind) {
    _KIND_CELL& cell = Cell(kind);
    const CString name = GetText(kKindNames[kind].key, kKindNames[kind].text);
    win::CritSecLock lock(cell.Lock);
    cell.Name = name;
    // The name is part of the cell's drawn title, so the cell has to be redrawn after a change of
    // language.
    cell.Changed = 1;
  }
  FillCaptureCodeTables(*this, Codes, true);
  // Before the window exists only the names and code tables can be set; OnInitDialog calls this
  // again for the controls.
  if (!::IsWindow(GetSafeHwnd())) return 0;
  SetItemText(IDC_CHKPVF_FACE, "IDC_CHKPVF_FACE", L"人脸识别记录");
  SetItemText(IDC_CHKPVF_HUMBODY, "IDC_CHKPVF_HUMBODY", L"人形检测记录");
  SetItemText(IDC_CHKPVF_CAR, "IDC_CHKPVF_CAR", L"机动车记录");
  SetItemText(IDC_CHKPVF_BIKE, "IDC_CHKPVF_BIKE", L"非机动车记录");
  SetItemText(IDC_CHKPVF_CARNUM, "IDC_CHKPVF_CARNUM", L"车牌识别记录");
  SetItemText(IDC_CHKPVF_BIGIMG, "IDC_CHKPVF_BIGIMG", L"显示大图");
  {
    win::CritSecLock lock(ViewLock);
    LayoutDirty = 1;  // the strip's titles and links are drawn into its canvas
    // The panel's headings are drawn only when its canvas is built, so the canvas is dropped to
    // get them in the new language.
    PanelCanvas.reset();
  }
  if (!ClientRect.IsRectEmpty()) LayoutView(ClientRect);
  return 0;
}

void CAIPVFMainDlg::OnKindFilter() {
  bool changed = false;
  {
    win::CritSecLock lock(ViewLock);
    KindEnabled[1] = FaceCheck.GetCheck() == 1 ? 1 : 0;
    KindEnabled[2] = BodyCheck.GetCheck() == 1 ? 1 : 0;
    KindEnabled[3] = CarCheck.GetCheck() == 1 ? 1 : 0;
    KindEnabled[4] = PlateCheck.GetCheck() == 1 ? 1 : 0;
    KindEnabled[5] = BikeCheck.GetCheck() == 1 ? 1 : 0;
    ShowFullSize = BigImageCheck.GetCheck() == 1 ? 1 : 0;
    const int mode = KindEnabled[1] + KindEnabled[2] + KindEnabled[3] + KindEnabled[4] + KindEnabled[5];
    // A click on a kind box changes the count by one and needs a new layout. The big picture box
    // leaves the count alone: it only affects which records PushCapture accepts from now on.
    if (mode != DisplayMode) {
      DisplayMode = mode;
      LayoutDirty = 1;
      changed = true;
    }
    // Rebuilt at once, so that a kind just switched off can no longer be clicked while the next
    // draw pass is pending.
    UpdateHitAreas();
  }
  if (changed) LayoutView(ClientRect);
}

void CAIPVFMainDlg::OnToggleDetail() {
  bool shown = false;
  {
    win::CritSecLock lock(ViewLock);
    // Forces the next pass to copy the whole panel instead of just the detail block.
    PanelDirty = 1;
    ViewFlags ^= 2;
    shown = (ViewFlags & 2) != 0;
  }
  DetailToggle.LoadImage(g_strSkinDir + (shown ? L"toleft.png" : L"toright.png"), 4);
  InvalidateRect(nullptr, TRUE);
  CRect client;
  GetClientRect(&client);
  LayoutView(client);
}

int CAIPVFMainDlg::LayoutView(const CRect& client) {
  {
    win::CritSecLock lock(ViewLock);
    // Stored even when empty, so that draw passes and clicks stop on it as well.
    ClientRect = client;
  }
  if (client.Width() <= 0 || client.Height() <= 0) return -1;
  const bool panel = (ViewFlags & 2) != 0;
  for (CSkinCheckBox* box : {&FaceCheck, &BodyCheck, &CarCheck, &PlateCheck, &BikeCheck, &BigImageCheck}) {
    if (::IsWindow(box->GetSafeHwnd())) box->ShowWindow(panel ? SW_SHOW : SW_HIDE);
  }
  if (CDC* dc = GetDC()) {
    // Drawing comes before placing the video, because the pass is what finds StripHeight and
    // PanelWidth from the loaded pictures.
    DrawCaptures(dc);
    ReleaseDC(dc);
  }
  // Laid out behind another page (with the AI page's other tabs): the pass set the cells out; its canvases wait
  // for the page to show.
  if (!::IsWindowVisible(GetSafeHwnd())) DropCanvases();
  int stripHeight = 0;
  int panelWidth = 0;
  {
    win::CritSecLock lock(ViewLock);
    if ((ViewFlags & 1) == 0) StripHeight = 0;
    if (!panel) PanelWidth = 0;
    stripHeight = StripHeight;
    panelWidth = PanelWidth;
  }
  // Example: on a 1280 by 720 page with a strip of 160 and a panel of 320, the video gets 959 by
  // 559 and the button starts at (560 - 40) / 2 = 260.
  const int videoHeight = client.Height() - stripHeight;
  const int buttonTop = (videoHeight - 40) / 2;
  if (VideoPane != nullptr && ::IsWindow(VideoPane->GetSafeHwnd())) {
    const int width = client.Width() - panelWidth - 1;
    VideoPane->SetWndRect(VideoRect{0, 0, width, videoHeight - 1});
    // With no panel beside it the video would cover the toggle button, so a notch is cut out for
    // it. The region passed to the window belongs to the system afterwards.
    if (panelWidth < 1) {
      HRGN region = ::CreateRectRgn(0, 0, width, videoHeight - 1);
      HRGN notch = ::CreateRectRgn(width - 12, buttonTop, width, buttonTop + 40);
      ::CombineRgn(region, region, notch, RGN_DIFF);
      ::DeleteObject(notch);
      VideoPane->SetWindowRgn(region, TRUE);
    } else {
      VideoPane->SetWindowRgn(nullptr, TRUE);
    }
    VideoPane->ShowWindow(SW_SHOW);
  }
  if (::IsWindow(DetailToggle.GetSafeHwnd())) {
    ::SetWindowPos(DetailToggle.GetSafeHwnd(), HWND_TOP, client.Width() - 12, buttonTop, 12, 40, SWP_SHOWWINDOW);
  }
  SetRowY(290, -1);
  // The right column holds the longer names ("non-motor vehicles", "full-size pictures").
  SetLayout(client.Width() - 316, 120, 8, 25);
  PlaceRowById(IDC_CHKPVF_FACE, IDC_CHKPVF_HUMBODY, 25, 120, 180);
  PlaceRowById(IDC_CHKPVF_CAR, IDC_CHKPVF_BIKE, 25, 120, 180);
  PlaceRowById(IDC_CHKPVF_CARNUM, IDC_CHKPVF_BIGIMG, 25, 120, 180);
  InvalidateRect(&StripRect, TRUE);
  InvalidateRect(&PanelRect, TRUE);
  return 0;
}

void CAIPVFMainDlg::OnSize(UINT type, int cx, int cy) {
  CDialogEx::OnSize(type, cx, cy);
  LayoutView(CRect(0, 0, cx, cy));
}

void CAIPVFMainDlg::OnPaint() {
  CPaintDC dc(this);
  OnEraseBkgnd(&dc);
  DrawCaptures(&dc);
}

int CAIPVFMainDlg::DrawExtra(CDC* memDc, CDC*, const CRect&, bool) {
  DrawCaptures(memDc);
  return 0;
}

BOOL CAIPVFMainDlg::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, RGB(0, 0, 0));
  win::CritSecLock lock(ViewLock);
  // The last composed picture goes straight over the black fill, so panel and strip do not stay
  // black until the next draw pass.
  if (ViewCanvas != nullptr) {
    if ((ViewFlags & 2) != 0 && !PanelRect.IsRectEmpty()) {
      // The 20 extra rows reach into the strip's area; when the strip is shown, the copy after
      // this one covers them again.
      dc->BitBlt(PanelRect.left, PanelRect.top, PanelRect.Width(), PanelRect.Height() + 20, ViewCanvas.get(),
                 PanelRect.left, PanelRect.top, SRCCOPY);
    }
    if ((ViewFlags & 1) != 0 && !StripRect.IsRectEmpty()) {
      dc->BitBlt(StripRect.left, StripRect.top, StripRect.Width(), StripRect.Height(), ViewCanvas.get(),
                 StripRect.left, StripRect.top, SRCCOPY);
    }
  }
  return TRUE;
}

void CAIPVFMainDlg::OnDestroy() {
  if (VideoPane != nullptr) {
    if (::IsWindow(VideoPane->GetSafeHwnd())) VideoPane->DestroyWindow();
    // The display is stopped before the images, canvases and font it may draw with are freed. The
    // records stay in the cells until the destructor returns them.
    VideoPane->StopDisplay();
  }
  TBaseDialog::OnDestroy();
  win::CritSecLock lock(ViewLock);
  PanelImage.reset();
  PanelCanvas.reset();
  StripImage.reset();
  StripCanvas.reset();
  DetailCanvas.reset();
  ViewCanvas.reset();
  for (auto& entry : KindCells) entry.second->Canvas.reset();
  TextFont.DeleteObject();
}

int CAIPVFMainDlg::OnEscapeKey() {
  SetFullScreen(false);
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Clicks, full screen and the device's video.

void CAIPVFMainDlg::OnLButtonDown(UINT, CPoint point) {
  if (ClientRect.IsRectEmpty()) return;
  _CAPTURE_RECORD record;
  const int hit = HitTest(point, record);
  if (hit == 0) {
    ShowCaptureDetail(record);
  } else if (hit > 0) {
    OpenRecordQuery(hit);
  }
}

void CAIPVFMainDlg::OpenRecordQuery(int kind) {
  // The right is checked on each opening, before the dialog is built.
  if (!CheckHandlerRight(this, *this, "ai", "aipvfrec", "CAIPVFMainDlg::OpenRecordQuery")) return;
  CAIPVFRecordDlg query(this, GetLanguage(), kind);
  query.DoModal();
}

void CAIPVFMainDlg::OnLButtonDblClk(UINT, CPoint point) {
  if (!ClientRect.IsRectEmpty()) {
    _CAPTURE_RECORD record;
    // A double click on a capture without a picture path falls through and toggles full screen
    // like any other spot.
    if (HitTest(point, record) == 0 && !record.ImagePath.IsEmpty()) {
      ShowPictureFile(CString(record.ImagePath));
      return;
    }
  }
  SetFullScreen(IsFullScreen == 0);
  InvalidateRect(nullptr, TRUE);
}

void CAIPVFMainDlg::SetFullScreen(bool on) {
  win::CritSecLock lock(ViewLock);
  if (on == (IsFullScreen != 0)) return;
  IsFullScreen = on ? 1 : 0;
  if (on) {
    SavedParent = GetParent();
    if (VideoPane != nullptr) VideoPane->SetBarEnable(0);
    SavedPlacement.length = sizeof SavedPlacement;
    ::GetWindowPlacement(GetSafeHwnd(), &SavedPlacement);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    if (FullScreenHost.ShowFullScreen() != 0) SetParent(&FullScreenHost);
    MoveWindow(0, 0, width, height, TRUE);
  } else {
    if (VideoPane != nullptr) VideoPane->SetBarEnable(1);
    ::SetWindowPlacement(GetSafeHwnd(), &SavedPlacement);
    SetParent(SavedParent);
    if (::IsWindow(FullScreenHost.GetSafeHwnd())) FullScreenHost.ShowWindow(SW_HIDE);
    CRect client;
    GetClientRect(&client);
    // Laid out for the size the page has back under its old parent. The view lock is still held,
    // which the thread that owns it may enter again.
    LayoutView(client);
  }
}

void CAIPVFMainDlg::PlayDeviceVideo(int64_t deviceId, const CString& name) {
  if (!AppServices().HasRight("video", "playvideo")) {
    ShowMessage(GetText("USER_NOPLAYVIDEO_RIGHT", L"没有设备预览权限"), L"Telvane");
    return;
  }
  CPlayBase* player = VideoPane != nullptr ? VideoPane->Player() : nullptr;
  if (player == nullptr) return;
  player->CloseStream();
  player->StopVideo();
  player->PlayVideo(deviceId, name, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// The capture strip.

_CAPTURE_RECORD* CAIPVFMainDlg::PushCapture(_CAPTURE_RECORD* record) {
  // The return value is the record the caller gets back: the new one when it is refused, the
  // oldest one when it had to make room, or null when nothing was displaced.
  if (record == nullptr) return nullptr;
  const int kind = record->FileType % 10;
  // A FileType of 1003 is kind 3 with a thousands digit, and such a record is refused while the
  // big picture box is clear; 3 is accepted either way.
  if (record->FileType / 1000 != 0 && ShowFullSize == 0) return record;
  if (kind < 1 || kind > 5) return record;
  _KIND_CELL& cell = Cell(kind);
  win::CritSecLock lock(cell.Lock);
  _CAPTURE_RECORD* displaced = nullptr;
  std::unique_ptr<_CELL_ITEM> item;
  // With a Capacity of 40 the list grows to 41 items; from then on each push reuses the last item,
  // whose record leaves the cell.
  if (static_cast<int>(cell.Items.size()) > cell.Capacity) {
    item = std::move(cell.Items.back());
    cell.Items.pop_back();
    displaced = item->Record;
    item->Picture.reset();
  } else {
    item = std::make_unique<_CELL_ITEM>();
  }
  item->Record = record;
  item->Rect = CRect();
  // Without a shown copy and a rectangle the item cannot be clicked until a pass has drawn it.
  item->Shown.reset();
  cell.Items.push_front(std::move(item));
  cell.Changed = 1;
  // Counts each capture accepted, including those displaced since; this is the number in the
  // cell's title.
  ++cell.Total;
  return displaced;
}

// Writes the link text and fixes the cell's geometry. Left and Top stay relative to the strip,
// while PicturesRect and MoreRect are in page coordinates for the hit test. The strip's canvas and
// height have to be set already.
void CAIPVFMainDlg::LayoutKindCell(_KIND_CELL& cell, int x, int y, int columns, int rows, int size, int right) {
  CRect link(x, y, right, y + 16);
  StripCanvas->DrawText(GetText("IDS_MORE_LINKTITLE", L"详细记录>>"), &link, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
  {
    win::CritSecLock lock(cell.Lock);
    cell.Changed = 1;
    cell.Visible = 1;
    cell.Top = y + kCellTitleHeight;
    cell.Left = x;
    cell.Columns = columns;
    cell.Rows = rows;
    cell.PictureSize = size;
    cell.Gap = kGap;
    // At least 40 captures are kept, more when a single row has more columns than that.
    cell.Capacity = std::max(40, columns);
  }
  const int off = ClientRect.Height() - StripHeight;
  // Example: place (27, 30) with 10 columns, one row and size 46, in a strip that starts at page y
  // 560, gives x 27 to 607 and y 610 to 656.
  cell.PicturesRect = CRect(x, y + 20 + off, x + (size + 12) * columns, y + 8 + (size + 12) * rows + off);
  cell.MoreRect = CRect(right - 120, y + off, right, y + 20 + off);
}

// Rebuilds the strip for the current mode; the background picture's height becomes the strip's
// height. The caller holds the view lock.
int CAIPVFMainDlg::DoChangeDisplayCapImgCount(CDC* dc) {
  CString path;
  path.Format(L"%lspvf\\type%d.png", g_strSkinDir.GetString(), DisplayMode);
  if (StripImage == nullptr) StripImage = std::make_unique<CImageEx>();
  // Without a usable background the strip is switched off and gives its height to the video. The
  // dirty mark is cleared too, so the load is not repeated on each pass.
  if (!StripImage->Load(path) || StripImage->GetHeight() <= 0) {
    StripHeight = StripWidth = 0;
    ViewFlags &= ~1;
    LayoutDirty = 0;
    return 0;
  }
  StripCanvas.reset();
  const int width = ClientRect.Width();
  const int height = StripImage->GetHeight();
  StripWidth = width;
  StripHeight = height;
  EnsureCanvas(StripCanvas, dc, width, height, true);
  StripImage->Draw(StripCanvas.get(), CRect(0, 0, width - 2, height - 2));
  ViewFlags |= 1;
  StripCanvas->SetTextColor(RGB(255, 255, 255));
  StripCanvas->SetBkMode(TRANSPARENT);
  StripCanvas->TextOut(1, 4, GetText("IDS_TIP_CAPDLG_TITLE", L"抓拍图片信息"));
  CFont* oldFont = StripCanvas->SelectObject(&TextFont);
  StripCanvas->SetTextColor(kLinkColor);
  for (int kind = 0; kind <= 5; ++kind) {
    if (kind == 0 || KindEnabled[kind] == 0) Cell(kind).Visible = 0;
  }
  const std::vector<STRIP_CELL_PLACE> places = StripCellPlaces(DisplayMode, width, height);
  if (places.empty()) {
    DebugLog("CAIPVFMainDlg::DoChangeDisplayCapImgCount", "AIPVFMainDlg", __LINE__, 0, this, "display mode error");
  }
  size_t next = 0;
  // Ticked kinds take the places in ascending order: with kinds 1 and 4 ticked, 1 gets the left
  // half and 4 the right.
  for (int kind = 1; kind <= 5 && next < places.size(); ++kind) {
    if (KindEnabled[kind] == 0) continue;
    const STRIP_CELL_PLACE& place = places[next++];
    LayoutKindCell(Cell(kind), place.x, place.y, place.columns, place.rows, place.size, place.right);
  }
  // TextFont must not stay selected here, because a font should not be deleted while a device
  // context still uses it.
  StripCanvas->SelectObject(oldFont);
  LayoutDirty = 0;
  return 0;
}

void CAIPVFMainDlg::DropCanvases() {
  // Takes the view lock before the cell locks, in the same order as DrawCaptures; the reverse
  // order could deadlock the two.
  win::CritSecLock viewLock(ViewLock);
  // With this canvas gone, the next pass marks the layout dirty and rebuilds the strip. The panel
  // canvases and the items' loaded pictures are kept.
  ViewCanvas.reset();
  for (auto& entry : KindCells) {
    win::CritSecLock lock(entry.second->Lock);
    entry.second->Canvas.reset();
  }
}

int CAIPVFMainDlg::OnTabNotify(WPARAM, LPARAM, LPARAM) {
  DropCanvases();
  return 0;
}

// One pass under the view lock: rebuild the strip if it is dirty, redraw changed cells, refresh
// the hit areas, bring the panel up to date, then copy to the target. Cells without changes are
// taken from their own canvases.
void CAIPVFMainDlg::DrawCaptures(CDC* dc) {
  if (dc == nullptr) return;
  win::CritSecLock viewLock(ViewLock);
  const CRect client = ClientRect;
  if (client.Width() <= 0 || client.Height() <= 0) return;
  bool rebuilt = false;
  bool stripChanged = false;
  if (ViewCanvas == nullptr || ViewCanvas->Area().Width() != client.Width() ||
      ViewCanvas->Area().Height() != client.Height()) {
    LayoutDirty = 1;
    EnsureCanvas(ViewCanvas, dc, client.Width(), client.Height(), true);
  }
  if (LayoutDirty != 0) {
    DoChangeDisplayCapImgCount(dc);
    rebuilt = true;
  }
  if (rebuilt && (ViewFlags & 1) != 0) {
    StripRect = CRect(0, client.Height() - StripHeight, StripWidth, client.Height());
    ViewCanvas->BitBlt(StripRect.left, StripRect.top, StripRect.Width(), StripRect.Height(), StripCanvas.get(), 0, 0,
                       SRCCOPY);
  }
  if ((ViewFlags & 1) != 0) {
    ViewCanvas->SetTextColor(RGB(255, 255, 255));
    ViewCanvas->SetBkMode(TRANSPARENT);
    CFont* oldFont = ViewCanvas->SelectObject(&TextFont);
    for (int kind = 1; kind <= 5; ++kind) {
      _KIND_CELL& cell = Cell(kind);
      if (cell.Visible == 0) continue;
      // With 46 pixel pictures and a gap of 12 the pitch is 58: 10 columns make a canvas 580 wide,
      // and one row makes it 46 high because the last gap is left off.
      const int pitch = cell.PictureSize + cell.Gap;
      const int cw = pitch * cell.Columns;
      const int ch = pitch * cell.Rows - cell.Gap;
      if (cw <= 0 || ch <= 0) continue;
      win::CritSecLock lock(cell.Lock);
      if (cell.Changed != 0 || cell.Canvas == nullptr) {
        stripChanged = true;
        EnsureCanvas(cell.Canvas, dc, cw, ch, true);
        CString title;
        title.Format(L"%ls(%d)", cell.Name.GetString(), cell.Total);
        // Clears the old title first; otherwise a new count would be written over the previous
        // one.
        ViewCanvas->FillSolidRect(StripRect.left + cell.Left + 1, StripRect.top + cell.Top - 18, 260, 12, kBackColor);
        ViewCanvas->TextOut(StripRect.left + cell.Left, StripRect.top + cell.Top - 20, title);
        auto it = cell.Items.begin();
        for (int r = 0; r < cell.Rows && it != cell.Items.end(); ++r) {
          const int y = r * (cell.Gap + 6 + cell.PictureSize) + 2;
          for (int c = 0; c < cell.Columns && it != cell.Items.end(); ++c, ++it) {
            _CELL_ITEM& item = **it;
            const int x = cell.Gap + c * pitch;
            // Loaded when the item is first drawn and kept with it. Items beyond the visible rows
            // and columns are not loaded, and a failed load is tried again at the cell's next
            // redraw.
            if (item.Picture == nullptr && item.Record != nullptr) item.Picture = LoadPicture(item.Record->ImagePath);
            const CRect square(x, y, x + cell.PictureSize, y + cell.PictureSize);
            DrawImageToMemDC(cell.Canvas.get(), square, item.Picture.get());
            if (item.Shown == nullptr && item.Record != nullptr) {
              // Clicks work on this copy, since the record itself may be displaced and handed back
              // to the pane while the picture is still on the screen.
              item.Shown = std::make_shared<const _CAPTURE_RECORD>(
                  VideoPane != nullptr ? VideoPane->CopyOf(*item.Record) : *item.Record);
            }
            item.Rect = square;
            // Moves the square from cell to page coordinates, where the mouse position is
            // compared.
            item.Rect.OffsetRect(StripRect.left + cell.Left, StripRect.top + cell.Top);
          }
        }
        cell.Changed = 0;
      }
      ViewCanvas->BitBlt(StripRect.left + cell.Left, StripRect.top + cell.Top, cw, ch, cell.Canvas.get(), 0, 0,
                         SRCCOPY);
    }
    ViewCanvas->SelectObject(oldFont);
  }
  if (rebuilt || stripChanged) UpdateHitAreas();
  if ((ViewFlags & 2) == 0) {
    PanelWidth = 0;
  } else if (PanelImage != nullptr && PanelImage->GetWidth() > 0) {
    const int pw = PanelImage->GetWidth();
    const int ph = PanelImage->GetHeight();
    // Background and headings are drawn once and reused until the canvas is dropped or the
    // picture's size changes.
    if (PanelCanvas == nullptr || PanelCanvas->Area().Width() != pw || PanelCanvas->Area().Height() != ph) {
      EnsureCanvas(PanelCanvas, dc, pw, ph, true);
      PanelImage->Draw(PanelCanvas.get(), CRect(0, 0, pw, ph));
      PanelCanvas->SetTextColor(RGB(255, 255, 255));
      PanelCanvas->SetBkMode(TRANSPARENT);
      CFont* oldFont = PanelCanvas->SelectObject(&TextFont);
      PanelCanvas->TextOut(16, 7, GetText("IDS_TIP_CAPINFO", L"抓拍详情"));
      PanelCanvas->TextOut(16, 257, GetText("IDS_TIP_CAPDISPLAY_CFG", L"抓拍显示设置"));
      PanelCanvas->SelectObject(oldFont);
      PanelDirty = 1;
    }
    // If neither layout nor panel changed, only a new detail block is copied; otherwise the whole
    // panel is put together again.
    if (!rebuilt && PanelDirty == 0) {
      if (DetailDirty != 0 && DetailCanvas != nullptr) {
        DetailDirty = 0;
        ViewCanvas->BitBlt(PanelRect.left, PanelRect.top, PanelRect.Width(), DetailHeight, DetailCanvas.get(), 0, 0,
                           SRCCOPY);
        dc->BitBlt(PanelRect.left, PanelRect.top, PanelRect.Width(), DetailHeight, ViewCanvas.get(), PanelRect.left,
                   PanelRect.top, SRCCOPY);
      }
    } else {
      DetailDirty = 0;
      // On a 1280 by 720 page with a panel picture 320 wide and a strip of 160, this gives x 959
      // to 1279 and y 1 to 559.
      const CRect p(client.Width() - pw - 1, 1, client.Width() - 1, client.Height() - StripHeight - 1);
      ViewCanvas->FillSolidRect(&p, kBackColor);
      ViewCanvas->BitBlt(p.left, p.top, p.Width(), p.Height(), PanelCanvas.get(), 0, 0, SRCCOPY);
      PanelRect = p;
      PanelWidth = p.Width();
      if (DetailCanvas != nullptr) {
        // The details shown last are laid over the fresh background, so they survive a new layout.
        ViewCanvas->BitBlt(p.left, p.top, p.Width(), DetailHeight, DetailCanvas.get(), 0, 0, SRCCOPY);
      }
      dc->BitBlt(p.left, p.top, p.Width(), p.Height() + 20, ViewCanvas.get(), p.left, p.top, SRCCOPY);
    }
  }
  if ((ViewFlags & 1) != 0) {
    dc->BitBlt(StripRect.left, StripRect.top, StripRect.Width(), StripRect.Height(), ViewCanvas.get(), StripRect.left,
               StripRect.top, SRCCOPY);
  }
  // Cleared at the end, because building the panel canvas sets it within this same pass.
  PanelDirty = 0;
}

// Collects the areas in a list of its own and swaps it in at the end. A click therefore needs only
// the short hit lock and does not wait for a draw pass.
void CAIPVFMainDlg::UpdateHitAreas() {
  std::vector<_HIT_AREA> areas;
  if ((ViewFlags & 1) != 0) {
    for (int kind = 1; kind <= 5; ++kind) {
      if (KindEnabled[kind] == 0) continue;
      _KIND_CELL& cell = Cell(kind);
      win::CritSecLock lock(cell.Lock);
      if (cell.Visible == 0) continue;
      areas.push_back({cell.MoreRect, kind, nullptr});
      int index = 0;
      for (auto& item : cell.Items) {
        // Stops at the number of squares the cell can show: 2 rows of 10 columns make 20, though
        // the cell may hold more items.
        if (index++ >= cell.Rows * cell.Columns) break;
        // Only what a pass drew: a picture pushed since has no place yet. A click counts inside the pictures area.
        const CRect place = item->Rect & cell.PicturesRect;
        if (item->Shown != nullptr && !place.IsRectEmpty()) areas.push_back({place, 0, item->Shown});
      }
    }
  }
  std::lock_guard<std::mutex> lock(HitLock);
  // The old list is freed after the hit lock is released, since the lock is declared later and so
  // destroyed first.
  HitAreas.swap(areas);
}

// Returns 0 with the record filled in for a picture, the kind from 1 to 5 for its link, or -1 with
// the record untouched when nothing is hit.
int CAIPVFMainDlg::HitTest(CPoint point, _CAPTURE_RECORD& record) {
  std::shared_ptr<const _CAPTURE_RECORD> hit;
  {
    std::lock_guard<std::mutex> lock(HitLock);
    for (const _HIT_AREA& area : HitAreas) {
      if (!area.Rect.PtInRect(point)) continue;
      if (area.Kind != 0) return area.Kind;
      // Sharing the pointer keeps the record alive after the lock is released, even if a draw pass
      // swaps the list before the copy below.
      hit = area.Record;
      break;
    }
  }
  if (hit == nullptr) return -1;
  record = *hit;
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The detail panel.

int CAIPVFMainDlg::ShowCaptureDetail(const _CAPTURE_RECORD& record) {
  // The picture is read before the view is taken: a draw pass never waits for the disk.
  std::unique_ptr<Gdiplus::Bitmap> picture = LoadPicture(record.ImagePath);
  CDC* dc = GetDC();
  if (dc == nullptr) return -1;
  win::CritSecLock viewLock(ViewLock);
  const int w = PanelRect.Width();
  const int h = DetailHeight;
  // Until a pass has drawn the panel there is no background or width to work with. The device
  // context is released on this path too.
  if (PanelCanvas == nullptr || w <= 0) {
    ReleaseDC(dc);
    return -1;
  }
  const int pw = PanelImage != nullptr ? PanelImage->GetWidth() : w;
  EnsureCanvas(DetailCanvas, dc, w, h, false);
  ReleaseDC(dc);
  // The panel background is copied first and wipes out the previous capture's picture and rows.
  DetailCanvas->BitBlt(0, 0, w, h, PanelCanvas.get(), 0, 0, SRCCOPY);
  DrawImageToMemDC(DetailCanvas.get(), CRect(4, 80, 124, 200), picture.get());
  DetailCanvas->SetTextColor(RGB(255, 255, 255));
  DetailCanvas->SetBkMode(TRANSPARENT);
  CFont* oldFont = DetailCanvas->SelectObject(&TextFont);
  int top = 0;
  // Rows follow each other every 16 pixels from the start the row builder gives; a plate record's
  // four rows stand at 101, 117, 133 and 149.
  for (const DETAIL_ROW& row : CaptureDetailRows(record, Codes, *this, &top)) {
    CRect labelRect(124, top, 189, top + 16);
    CRect valueRect(199, top, pw, top + 16);
    DetailCanvas->DrawText(row.label, &labelRect, DT_RIGHT | DT_SINGLELINE);
    DetailCanvas->DrawText(row.value, &valueRect, DT_LEFT | DT_SINGLELINE);
    top += 16;
  }
  DetailCanvas->SelectObject(oldFont);
  // Tells the next pass to copy the detail block alone; the canvas drawn here is not on the screen
  // before that.
  DetailDirty = 1;
  // The right 12 pixels are left out because the toggle button stands there.
  CRect dirty(PanelRect.left, PanelRect.top, PanelRect.right - 12, PanelRect.top + DetailHeight);
  InvalidateRect(&dirty, FALSE);
  return 0;
}
