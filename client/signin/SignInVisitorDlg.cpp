/*
 * Runs the reception page: it lists the expected visitors, writes changes to them, sends their
 * faces to a device and feeds the welcome screen its settings. OnListVisitors empties the visitor
 * map and starts a page query; LoadRowImage fills the map again row by row, and OnVisitorArrived
 * looks a capture up there and posts a copy of the entry back to the window thread. Listings and
 * writes share one job slot: StartWriteJob fills the job's members, Thread chooses the work by
 * m_nJobKind, and OnJobResult resets the kind and has OnRequery reload the page.
 */
#include "client/signin/SignInVisitorDlg.h"

#include <algorithm>

#include <json/json.h>

#include "core/Globals.h"
#include "BaseClass/ImageEx.h"
#include "BaseClass/DlgStateXml.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "client/DataCache.h"
#include "client/RecordPageSources.h"
#include "client/SqlText.h"
#include "client/RightsCatalogue.h"
#include "client/CaptureRecord.h"
#include "client/AppServices.h"
#include "client/signin/SignInModel.h"
#include "client/signin/SigninAddMeetingDlg.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/window.h"
#include "platform/win/profile.h"
#include "resources/resource.h"

namespace {

// Re-queries the current page once a write job has ended (posted to the page itself).
constexpr UINT WM_VISITOR_REQUERY = WM_APP + 40;
// The text RunWriteJob posts as its result. OnJobResult compares the whole string to tell the end
// of a write from the results of a listing, so both sides must use this constant.
constexpr const char* kWriteDone = "{\"visitorwrite\":1}";
// The write job's limit given to StartJob. Read as seconds it is 360000 / 3600 = 100 hours, so a
// job waiting for the database to come back is in practice ended by a stop and not by the limit.
constexpr int kWriteTimeoutSec = 360000;
constexpr int kReconnectMs = 1000;
// A listing asked for while a job runs waits for it on this timer.
constexpr UINT_PTR kListWhenIdleTimer = 140;
// The timer keeps ticking at this interval until JobBusy() turns false, so a waiting listing
// starts at most about 50 ms after the running job has ended, as long as the window thread is
// handling messages.
constexpr UINT kListWhenIdleMs = 50;

// The default password of new device logins: config.ini, section "Config", key "devpass".
CString DefaultDevicePassword() {
  // The buffer holds 127 characters and the terminator; GetPrivateProfileStringW cuts a longer
  // value to fit. The built-in default is returned when the file, the section or the key is
  // absent.
  wchar_t buffer[128] = {};
  GetPrivateProfileStringW(L"Config", L"devpass", L"907135", buffer, 128, g_strProgramDir + L"config.ini");
  return CString(buffer);
}

// What "sigin.cfg" keeps: the welcome screen's settings (title, the two messages, the display content, the
// picture, the door camera's address, port, user and password, the sub-stream box) and nothing else of the
// page, so that neither the target device nor the page number is put back over the operator's choice.
const std::vector<int> kWelcomeFields = {IDC_VISITOR_TITLEVAL,  IDC_VISITOR_MSGVAL,    IDC_VISITOR_VIPMSGVAL,
                                         IDC_VISITOR_INFOTYPE,  IDC_VISITOR_IMGFILE,   IDC_VISITOR_IPCADDR,
                                         IDC_VISITOR_RTSPPORT,  IDC_VISITOR_LOGINUSER, IDC_VISITOR_LOGINPASS,
                                         IDC_VISITOR_SUBSTREAM};

// Writes one JSON log entry for this page; `func` names the handler that reports it.
void LogPage(int level, const char* msg, const char* func) {
  Json::Value entry;
  entry["ac"] = "visitorpage";
  entry["msg"] = msg;
  entry["f"] = "SignInVisitorDlg";
  entry["func"] = func;
  WRITE_LOG(entry, level);
}

// The order is relied on elsewhere: OnVisitorArrivedMessage addresses cells by number (0 UserID, 2
// VisTM, 4 VisLastTM, 5 VisState, 6 LastDevName). Moving or inserting a column here means changing
// those numbers too. The text of VisState is not the stored value but is derived in GetCellText.
const RecordColumn kColumns[] = {{L"UserID", "SIGNINDLG_LSITEM_ID", L"宾客ID", 100},
                                 {L"UserName", "SIGNINDLG_LSITEM_UNAME", L"宾客姓名", 120},
                                 {L"VisTM", "SIGNINDLG_LSITEM_TIME", L"到访时间", 150},
                                 {L"VisType", "SIGNINDLG_LSITEM_TYPE", L"宾客类型", 100},
                                 {L"VisLastTM", "SIGNINDLG_LSITEM_LASTTIME", L"最后刷脸", 150},
                                 {L"VisState", "SIGNINDLG_LSITEM_STATE", L"到访状态", 100},
                                 {L"LastDevName", "SIGNINDLG_LSITEM_LASTDEV", L"最后访问设备", 240}};

}  // namespace

IMPLEMENT_DYNAMIC(CSignInVisitorDlg, CAttendRecordBaseDlg)

BEGIN_MESSAGE_MAP(CSignInVisitorDlg, CAttendRecordBaseDlg)
  ON_BN_CLICKED(IDC_VISITOR_LIST, OnListVisitors)
  ON_BN_CLICKED(IDC_VISITOR_ADD, OnAddVisitors)
  ON_BN_CLICKED(IDC_VISITOR_CLEAR, OnClearVisitors)
  ON_BN_CLICKED(IDC_VISITOR_SETVIP, OnSetVip)
  ON_BN_CLICKED(IDC_VISITOR_SETNOTVIP, OnSetNotVip)
  ON_BN_CLICKED(IDC_BNT_SENDTODEVICE, OnSendToDevice)
  ON_BN_CLICKED(IDC_VISITOR_SAVE, OnSave)
  ON_BN_CLICKED(IDC_VISITOR_SELECTFILE, OnSelectPicture)
  ON_BN_CLICKED(IDC_BTN_FULLSCREEN, OnFullScreen)
  ON_CBN_SELCHANGE(IDC_VISITOR_INFOTYPE, OnDisplayContentChange)
  ON_WM_LBUTTONDBLCLK()
  ON_MESSAGE(WM_VISITOR_ARRIVED, OnVisitorArrivedMessage)
  ON_MESSAGE(WM_VISITOR_REQUERY, OnRequery)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CSignInVisitorDlg::CSignInVisitorDlg(CWnd* parent, const wchar_t* lang)
    : CAttendRecordBaseDlg(IDD_SIGNINVISITOR_DLG, parent, nullptr, lang, ProgramRecordSources()), m_video(this) {
  // Picture width and row height both take the thumbnail size, matching the 30 x 30 bitmaps
  // LoadRowImage produces.
  m_nPictureWidth = kThumbSize;
  m_nRowHeight = kThumbSize;
  m_nPageSize = kPageSize;
  // The lock must exist before the welcome screen's window does, because arrivals take it on
  // another thread.
  InitializeCriticalSection(&m_csVisitors);
  m_fullScreen.m_pOwner = this;
  m_strSettingsPath = CStringToUtf8(g_strProgramDir + L"sigin.cfg");
}

// The order matters: the job first, then the windows, and the critical section last, since the
// screen's arrivals enter it through OnVisitorArrived until the screen is gone. The handle checks
// let this run after OnDestroy has already destroyed both windows.
CSignInVisitorDlg::~CSignInVisitorDlg() {
  Kill(-1);  // the write job reads this page's members
  if (m_video.GetSafeHwnd() != nullptr) m_video.DestroyWindow();
  if (m_fullScreen.GetSafeHwnd() != nullptr) m_fullScreen.DestroyWindow();
  DeleteCriticalSection(&m_csVisitors);
}

// One sender shared by every instance of the page, created empty on first use. It is returned by
// reference so that it can be assigned from outside; OnSendToDevice tests it before calling.
CSignInVisitorDlg::FaceSender& CSignInVisitorDlg::Sender() {
  static FaceSender sender;
  return sender;
}

// Each control is bound only while its member has no window yet, so a repeated data exchange
// leaves the existing bindings alone.
void CSignInVisitorDlg::DoDataExchange(CDataExchange* dx) {
  CAttendRecordBaseDlg::DoDataExchange(dx);
  if (m_comboInfo.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_VISITOR_INFOTYPE, m_comboInfo);
  if (m_comboDevice.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_VISITOR_DEVICE, m_comboDevice);
  if (m_checkSubStream.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_VISITOR_SUBSTREAM, m_checkSubStream);
}

// The steps depend on each other. The welcome screen is created first because LayoutPage does
// nothing without it; the column fields are set before InitLayout starts the first listing; and
// the field defaults are written before LoadText, which puts the saved settings over them.
// ApplyWelcomeSettings comes last so that it reads the final field contents.
BOOL CSignInVisitorDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  if (m_video.Create(IDD_VIDEO_DLG, this)) m_video.ShowWindow(SW_SHOW);
  SetColumnFields(kColumns);
  SetDlgItemText(IDC_VISITOR_IPCADDR, L"");
  SetDlgItemText(IDC_VISITOR_LOGINUSER, L"admin");
  SetDlgItemText(IDC_VISITOR_LOGINPASS, DefaultDevicePassword());
  SetDlgItemText(IDC_VISITOR_IMGFILE, L"");
  SetDlgItemText(IDC_VISITOR_RTSPPORT, L"554");
  LayoutPage();
  InitLayout();
  LoadText();
  // The screen shows the saved (or default) welcome settings from the start, its title included.
  ApplyWelcomeSettings(std::max(0, m_comboInfo.GetCurSel()));
  return TRUE;
}

// ---------------------------------------------------------------------------------------------------------------
// Rights, texts and layout.

void CSignInVisitorDlg::ApplyRights() {
  // The rights are kept in members because LayoutPage shows or hides the bottom row itself on
  // every pass; without them a resize would bring back the VIP and sending controls hidden here.
  // They decide only what is visible: the handlers check the rights again when clicked.
  m_bMayEdit = AppServices().HasRight("signin", "modifyuser");
  m_bMayDelete = AppServices().HasRight("signin", "delsiginuser");
  m_bMayAdd = AppServices().HasRight("signin", "addsiginuser");
  m_bMaySend = AppServices().HasRight("device", "devaddface");
  const std::pair<int, bool> groups[] = {{IDC_VISITOR_SETVIP, m_bMayEdit},     {IDC_VISITOR_SETNOTVIP, m_bMayEdit},
                                         {IDC_VISITOR_CLEAR, m_bMayDelete},    {IDC_VISITOR_ADD, m_bMayAdd},
                                         {IDC_VISITOR_DEVICE, m_bMaySend},     {IDC_BNT_SENDTODEVICE, m_bMaySend}};
  for (const auto& [id, shown] : groups) {
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(shown ? SW_SHOW : SW_HIDE);
  }
}

int CSignInVisitorDlg::InitLayout() {
  if (GetSafeHwnd() == nullptr) return 0;
  ApplyRights();
  // Only the devices the user's role may see (all for the administrator).
  m_comboDevice.ResetContent();
  // The map stays empty without a data cache, so the loop below can use g_pDataCache without
  // testing it again.
  CDataCache::DeviceMap devices;
  if (g_pDataCache != nullptr) g_pDataCache->getDeviceMap(devices);
  for (const auto& [key, device] : devices) {
    if (device == nullptr) continue;
    if (!AppServices().IsAdministrator() && !g_pDataCache->isRoleDevice(AppServices().RoleId(), key)) continue;
    // AddString returns the position the entry actually got, which in a sorted combo box need not
    // be the last one, so the id is attached at that index. OnSendToDevice reads it back to find
    // the device in the cache.
    const int item = m_comboDevice.AddString(device->name);
    m_comboDevice.SetItemData(item, static_cast<DWORD_PTR>(device->id));
  }
  // Calls the CHttpRecordTBaseDialog version directly, passing over CAttendRecordBaseDlg; the
  // page's own layout and first listing follow here instead.
  CHttpRecordTBaseDialog::InitLayout();
  LayoutPage();
  OnListVisitors();
  return 0;
}

// Runs at start and again for a language change. The steps go from general to specific: translated
// defaults into the fields, then the saved settings over them, then the hiding of the camera
// fields, and only then are the fields read back for the welcome screen. Reading them earlier
// would show the default texts instead of the saved ones.
int CSignInVisitorDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return -1;
  SetListColumns(kColumns);
  SetPagedListTexts();
  struct Item {
    int id;
    const char* key;
    const wchar_t* text;
  };
  static const Item kItems[] = {
      {IDC_VISITOR_TITLEVAL, "IDC_SINGIN_VISITOR_TITLEVAL", L"欢迎领导莅临指导"},
      {IDC_VISITOR_MSGVAL, "IDC_SINGIN_VISITOR_MSGVAL", L"欢迎光临"},
      {IDC_VISITOR_VIPMSGVAL, "IDC_SINGIN_VISITOR_VIPMSGVAL", L"欢迎领导莅临指导"},
      {IDC_VISITOR_SAVE, "SIGNINDLG_BTN_SAVE", L"保存"},  // "IDC_BTN_SAVE" reads "修改" elsewhere
      {IDC_VISITOR_ADD, "IDC_BTNSIG_ADD", L"增加宾客"},
      {IDC_VISITOR_LIST, "IDC_BTNSIG_SEARCH", L"列出宾客"},
      {IDC_VISITOR_TITLENAME, "IDC_SINGIN_VISITOR_TITLENAME", L"标题内容"},
      {IDC_VISITOR_MSGNAME, "IDC_SINGIN_VISITOR_MSGNAME", L"普通人员提示信息"},
      {IDC_VISITOR_VIPMSGNAME, "IDC_SINGIN_VISITOR_VIPMSGNAME", L"VIP提示信息"},
      {IDC_VISITOR_INFOTYPENAME, "IDC_SINGIN_VISITOR_INFOTYPENAME", L"显示内容"},
      {IDC_VISITOR_IMGNAME, "IDC_SINGIN_VISITOR_IMGNAME", L"图片文件"},
      {IDC_VISITOR_IPCNAME, "IDC_SINGIN_VISITOR_IPCNAME", L"摄像头IP"},
      {IDC_VISITOR_PORTNAME, "IDC_SINGIN_VISITOR_PORTNAME", L"RTSP端口"},
      {IDC_VISITOR_USERNAME, "IDC_SINGIN_VISITOR_USERNAME", L"登录帐号"},
      {IDC_VISITOR_PASSNAME, "IDC_SINGIN_VISITOR_PASSNAME", L"登录密码"},
      {IDC_VISITOR_CLEAR, "IDC_BTN_CLEAR", L"清空宾客"},
      {IDC_BTN_FULLSCREEN, "IDC_BTN_FULLSCREEN", L"全屏"},
      {IDC_BNT_SENDTODEVICE, "IDC_BNT_SENDTODEVICE", L"下发至设备"},
      {IDC_VISITOR_SETVIP, "IDC_BNT_SETTOVIP", L"设为VIP"},
      {IDC_VISITOR_SETNOTVIP, "IDC_BNT_SETNOTVIP", L"设为非VIP"},
      {IDC_VISITOR_SELECTFILE, "IDC_BTN_SELECTFILE", L"..."},
      {IDC_VISITOR_SUBSTREAM, "IDC_CHK_PLAYSUBSTREAM", L"播放子码流"},
      {IDC_BNT_SELECTALL, "IDC_BNT_SELECTALL", L"全选"},
      {IDC_BNT_SELECTINV, "IDC_BNT_SELECTINV", L"反选"},
  };
  for (const Item& item : kItems) SetItemText(item.id, item.key, item.text);
  // ResetContent drops the selection, so the index is remembered and put back; -1 (nothing
  // selected yet) becomes 0, the picture entry.
  int index = m_comboInfo.GetCurSel();
  m_comboInfo.ResetContent();
  m_comboInfo.AddString(CLang::GetText("SIGNIN_VISITOR_INFOIMG", L"显示图片"));
  m_comboInfo.SetCurSel(index < 0 ? 0 : index);
  // The saved settings replace the defaults; the camera fields stay hidden.
  CDlgStateXml state;
  state.LoadDialog(this, m_strSettingsPath.c_str(), &kWelcomeFields);
  for (int id : {IDC_VISITOR_IPCNAME, IDC_VISITOR_PORTNAME, IDC_VISITOR_USERNAME, IDC_VISITOR_PASSNAME,
                 IDC_VISITOR_IPCADDR, IDC_VISITOR_RTSPPORT, IDC_VISITOR_LOGINUSER, IDC_VISITOR_LOGINPASS}) {
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(SW_HIDE);
  }
  OnDisplayContentChange();
  // The welcome screen's texts follow the fields, and its waiting line the page's language.
  CString title, message, vipMessage;
  GetDlgItemText(IDC_VISITOR_TITLEVAL, title);
  GetDlgItemText(IDC_VISITOR_MSGVAL, message);
  GetDlgItemText(IDC_VISITOR_VIPMSGVAL, vipMessage);
  m_video.SetTexts(title, message, vipMessage);
  m_video.RefreshWaitingText();
  LayoutPage();  // the bottom row follows the widths of the new texts
  return 0;
}

// Places all controls from the current client size. It may be called at any time: size messages
// can arrive before the list or the welcome screen exists, and then it returns without touching
// anything.
int CSignInVisitorDlg::LayoutPage() {
  if (!::IsWindow(m_list.GetSafeHwnd()) || m_video.GetSafeHwnd() == nullptr) return 0;
  CRect client;
  GetClientRect(&client);
  const int w = client.Width();
  const int h = client.Height();
  // In full screen the welcome screen belongs to another window and fills the display, so a layout
  // pass must not pull it back to its place on the page.
  if (m_bFullScreen == 0) m_video.SetWndRect(VideoRect{510, 6, 570, 320});
  // The list starts at 340 and is h - 385 high, so it ends 45 pixels above the bottom edge and
  // leaves that strip to the button row. The std::max calls keep a very small window from
  // producing negative sizes.
  m_list.MoveWindow(2, 340, std::max(0, w - 10), std::max(0, h - 385));
  // The settings on the left of the welcome screen.
  struct Row {
    int label;
    int field;
  };
  static const Row kRows[] = {{IDC_VISITOR_TITLENAME, IDC_VISITOR_TITLEVAL},
                              {IDC_VISITOR_MSGNAME, IDC_VISITOR_MSGVAL},
                              {IDC_VISITOR_VIPMSGNAME, IDC_VISITOR_VIPMSGVAL},
                              {IDC_VISITOR_INFOTYPENAME, IDC_VISITOR_INFOTYPE},
                              {IDC_VISITOR_IMGNAME, IDC_VISITOR_IMGFILE}};
  // Five rows of 36 pixels starting at 12, so the fields sit at 12, 48, 84, 120 and 156 and y ends
  // at 192. Labels are set 4 pixels lower to line up with the text in the 24 pixel high fields.
  int y = 12;
  for (const Row& row : kRows) {
    MoveCtrl(row.label, 10, y + 4, 150, 20);
    MoveCtrl(row.field, 165, y, row.field == IDC_VISITOR_IMGFILE ? 290 : 330, 24);
    y += 36;
  }
  // y already points past the last row, so y - 36 = 156 is the picture file's row. That field is
  // 290 wide instead of 330 and ends at 455, which leaves room for this button from 460 to 495,
  // flush with the other fields.
  MoveCtrl(IDC_VISITOR_SELECTFILE, 460, y - 36, 35, 24);
  // The five buttons in two rows under the settings, wide enough for their longest translation.
  static const int kButtons[] = {IDC_VISITOR_LIST, IDC_VISITOR_CLEAR, IDC_VISITOR_ADD, IDC_VISITOR_SAVE,
                                 IDC_BTN_FULLSCREEN};
  // Three buttons to a row: with y = 192, indexes 0 to 2 land at x = 10, 175 and 340 on y = 202,
  // and indexes 3 and 4 at x = 10 and 175 on y = 238. The status line then follows at 278.
  for (int i = 0; i < 5; ++i) MoveCtrl(kButtons[i], 10 + (i % 3) * 165, y + 10 + (i / 3) * 36, 160, 28);
  MoveCtrl(IDC_STATIC_STATUS, 10, y + 86, 490, 20);
  // The bottom row, centred on the line at h - 40 + half the first control's height.
  const int line = h - 40 + ChildRectOf(this, IDC_BNT_SENDTODEVICE).Height() / 2;
  static const int kBottom[] = {IDC_BNT_SENDTODEVICE, IDC_VISITOR_DEVICE, IDC_VISITOR_SETVIP, IDC_VISITOR_SETNOTVIP,
                                IDC_BNT_SELECTALL,    IDC_BNT_SELECTINV,  IDC_BNT_PREPAGE,    IDC_BNT_NEXTPAGE,
                                IDC_SKIPTOTIP,        IDC_EDIT_PAGE,      IDC_BNT_GOTO,       IDC_PAGE_ALLCOUNT,
                                0};
  // Must come before the measuring below, which uses the widened controls.
  WidenToText(this, kBottom);
  // The row starts 1160 pixels left of the page's edge, further left when its translated texts need more room.
  int rowWidth = -5;
  for (const int* id = kBottom; *id != 0; ++id) {
    if (GetDlgItem(*id) != nullptr) rowWidth += ChildRectOf(this, *id).Width() + 5;
  }
  // Example with w = 1400: twelve controls of 1300 pixels in total give rowWidth = 1300 + 60 - 5 =
  // 1355, so x = min(240, 40) = 40. With a total of 900 the row needs 955 and x = min(240, 440) =
  // 240. The lower bound of 5 keeps the row's start visible in a narrow window, where its right
  // end is cut off instead.
  int x = std::max(5, std::min(w - 1160, w - 5 - rowWidth));
  for (const int* id = kBottom; *id != 0; ++id) {
    CWnd* control = GetDlgItem(*id);
    if (control == nullptr) continue;
    const CRect rect = ChildRectOf(this, *id);
    control->SetWindowPos(nullptr, x, line - rect.Height() / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    x += rect.Width() + 5;
    // Hidden controls still take up their width, so the others keep their places whatever the
    // user's rights. Everything else in the row is explicitly shown on each pass, which means a
    // control to be kept hidden has to be named in this condition.
    const bool hidden = ((*id == IDC_VISITOR_SETVIP || *id == IDC_VISITOR_SETNOTVIP) && !m_bMayEdit) ||
                        ((*id == IDC_BNT_SENDTODEVICE || *id == IDC_VISITOR_DEVICE) && !m_bMaySend);
    control->ShowWindow(hidden ? SW_HIDE : SW_SHOW);
  }
  return 0;
}

// The resize goes to TBaseDialog directly and is followed by a single pass of this page's own
// layout.
void CSignInVisitorDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  LayoutPage();
}

// Fixed at 100 rows whatever the height of the list; BuildQuery derives its offsets from the same
// constant, so the two must not drift apart.
int CSignInVisitorDlg::CalcPageSize() {
  m_nPageSize = kPageSize;
  return kPageSize;
}

CString CSignInVisitorDlg::BuildQuery(int page) {
  CalcPageSize();
  // Pages count from 1: page 3 starts at offset 200, while page 1 and any value of 0 or below
  // start at offset 0.
  const int offset = kPageSize * (page > 0 ? page - 1 : 0);
  return VisitorPageQuery(offset, kPageSize);
}

int CSignInVisitorDlg::OnText(int id, const wchar_t* text) {
  return CAttendRecordBaseDlg::OnText(id, text);
}

// ---------------------------------------------------------------------------------------------------------------
// Rows and the visitor map.

CString CSignInVisitorDlg::GetCellText(int, int, const XMysqlRecord* row, const std::wstring& columnName) {
  if (row == nullptr) return CString();
  const std::wstring* value = row->FindValue(columnName.c_str());
  if (columnName == L"VisState") {
    const std::wstring* time = row->FindValue(L"VisTM");
    if (time != nullptr && time->size() >= 7) return CLang::GetText("IDS_VISITOR_STATE_OK", L"已到访");
    return time != nullptr ? CString(time->c_str()) : CString();
  }
  return value != nullptr ? CString(value->c_str()) : CString();
}

// Makes the row's thumbnail and, as the row is being loaded anyway, also records the visitor in
// the map. The map is filled nowhere else, so a visitor whose row has not come through here is not
// recognised on arrival.
int CSignInVisitorDlg::LoadRowImage(CListCtrl*, const XMysqlRecord* row, int item, CDC* dc) {
  if (row == nullptr) return item;
  CImageEx picture;
  bool loaded = false;
  // Only the first non-empty path is tried; when that picture cannot be loaded the row gets the
  // default head, not the next face.
  for (const wchar_t* field : {L"Face1", L"Face2", L"Face3"}) {
    const std::wstring path = row->GetValue(field);
    if (path.empty()) continue;
    loaded = picture.Load(path.c_str());
    break;
  }
  if (!loaded) picture.Load(g_strSkinDir + L"aiface/head.png");
  HBITMAP scaled = nullptr;
  if (picture.ScaleImageToBitmap(dc, scaled, kThumbSize, kThumbSize) == 0 && scaled != nullptr) {
    CBitmap bitmap;
    bitmap.Attach(scaled);
    // The image's index is meant to equal the row's: with 30 images in the list, row 12 replaces
    // image 12, while row 30 is appended and becomes image 30.
    if (item < m_imgRows.GetImageCount()) {
      m_imgRows.Replace(item, &bitmap, nullptr);
    } else {
      m_imgRows.Add(&bitmap, static_cast<CBitmap*>(nullptr));
      m_nImagesAdded = std::max(m_nImagesAdded, item);
    }
  }
  const std::wstring userId = row->GetValue(L"UserID");
  win::CritSecLock lock(&m_csVisitors);
  // operator[] creates the entry or reuses the one from an earlier load of the same visitor, so a
  // duplicate UserID keeps the row loaded last. Time and device are emptied because they describe
  // arrivals since this load.
  VisitorEntry& entry = m_mapVisitors[userId];
  entry.row = item;
  entry.userId = userId;
  entry.visType = row->GetValue(L"VisType");
  entry.lastTime.Empty();
  entry.lastDevice.Empty();
  return item;
}

// Returns whether the person is on the list, and in that case also sets the capture's IsVip from
// the entry. The list control is not touched on this thread: the entry is updated and copied under
// the lock, and the copy is posted after the lock has been released.
bool CSignInVisitorDlg::OnVisitorArrived(_CAPTURE_RECORD* capture) {
  if (capture == nullptr) return false;
  const std::wstring key(capture->UserId.GetString(), static_cast<size_t>(capture->UserId.GetLength()));
  VisitorEntry* copy = nullptr;
  {
    win::CritSecLock lock(&m_csVisitors);
    auto found = m_mapVisitors.find(key);
    if (found == m_mapVisitors.end()) return false;
    VisitorEntry& entry = found->second;
    capture->IsVip = entry.visType == L"vip" ? 1 : 0;
    entry.lastTime = capture->AddTM;
    entry.lastDevice = capture->Device.name;
    copy = new VisitorEntry(entry);
  }
  // Once posted, the copy belongs to the handler and may be freed at any moment, so it must not be
  // used after a successful PostMessage. When there is no window or posting fails, it is freed
  // here; the result stays true because the visitor was recognised all the same.
  if (GetSafeHwnd() == nullptr ||
      !::PostMessage(GetSafeHwnd(), WM_VISITOR_ARRIVED, static_cast<WPARAM>(copy->row), reinterpret_cast<LPARAM>(copy))) {
    delete copy;
  }
  return true;
}

LRESULT CSignInVisitorDlg::OnVisitorArrivedMessage(WPARAM wParam, LPARAM lParam) {
  // Takes ownership at once, so each early return below frees the copy.
  std::unique_ptr<VisitorEntry> entry(reinterpret_cast<VisitorEntry*>(lParam));
  const int row = static_cast<int>(wParam);
  if (entry == nullptr || row < 0 || row >= m_list.GetItemCount()) return 0;
  // The row number dates from when the entry was made. If another page has been loaded since, that
  // row may show someone else; comparing the UserID drops the update instead of writing it to the
  // wrong visitor.
  if (std::wstring(m_list.GetItemText(row, 0).GetString()) != entry->userId) return 0;
  // An empty state cell means no visit so far, so the visit time and state are set once. Later
  // arrivals leave them alone and change only the last time and device below.
  if (m_list.GetItemText(row, 5).IsEmpty()) {
    m_list.SetItemText(row, 2, entry->lastTime);
    m_list.SetItemText(row, 5, CLang::GetText("IDS_VISITOR_STATE_OK", L"已到访"));
  }
  m_list.SetItemText(row, 4, entry->lastTime);
  m_list.SetItemText(row, 6, entry->lastDevice);
  return 0;
}

bool CSignInVisitorDlg::IsListedVisitor(const std::wstring& userId) {
  win::CritSecLock lock(&m_csVisitors);
  return m_mapVisitors.count(userId) != 0;
}

size_t CSignInVisitorDlg::VisitorCount() {
  win::CritSecLock lock(&m_csVisitors);
  return m_mapVisitors.size();
}

// ---------------------------------------------------------------------------------------------------------------
// Listing and the write jobs.

void CSignInVisitorDlg::OnListVisitors() {
  if (JobBusy()) {
    // Shown (or asked) while a job runs: the listing follows once the job has ended.
    if (!m_bListWhenIdle) SetTimer(kListWhenIdleTimer, kListWhenIdleMs, nullptr);
    m_bListWhenIdle = true;
    return;
  }
  {
    // Emptied before the query so that visitors of the previous listing are no longer recognised;
    // LoadRowImage enters the new ones as their rows load.
    win::CritSecLock lock(&m_csVisitors);
    m_mapVisitors.clear();
  }
  Query();
}

// Starts a write, or returns -1 with a message while another job runs. The ids and database
// settings are copied into members before StartJob because the job thread reads them; the busy
// check above keeps them from changing under a running job.
int CSignInVisitorDlg::StartWriteJob(int job, const std::vector<std::string>& ids) {
  if (JobBusy()) {
    ShowMessage(CLang::GetText("SIGNIN_JOB_BUSY", L"正在处理，请稍后再试"), L"Telvane");
    return -1;
  }
  m_nWriteJob = job;
  m_vecJobIds = ids;
  m_dbCopy = GetSystemSettings().DbCfg;
  // Makes Thread choose RunWriteJob; OnJobResult sets it back to the listing kind.
  m_nJobKind = job;
  CRect client;
  GetClientRect(&client);
  return StartJob(kWriteTimeoutSec, client.Height() * 3 / 5, -1);
}

void CSignInVisitorDlg::OnAddVisitors() {
  if (!AppServices().HasRight("signin", "addsiginuser")) {
    ShowMessage(CLang::GetText("SIGNIN_NO_RIGHT", L"没有会议签到的权限"), L"Telvane");
    return;
  }
  // Checked before the picker opens so that nobody picks people in vain. StartWriteJob checks once
  // more, as a job may have started while the picker was open.
  if (JobBusy()) {
    ShowMessage(CLang::GetText("SIGNIN_JOB_BUSY", L"正在处理，请稍后再试"), L"Telvane");
    return;
  }
  StaffPicker& picker = CSigninAddMeetingDlg::Picker();
  if (!picker) {
    ShowMessage(CLang::GetText("SIGIN_ADDMEETING_NOPICKER", L"人员选择不可用"), L"Telvane");
    return;
  }
  std::vector<PickedStaff> picked;
  if (picker(this, GetLanguage().GetString(), false, picked) != IDOK) return;
  m_vecChecked.clear();
  for (const PickedStaff& person : picked) m_vecChecked.push_back(person.userId);
  if (m_vecChecked.empty()) {
    ShowMessage(CLang::GetText("SIGNINDLG_SELECT_VISITOR_FIRST", L"请选择需要增加的宾客名单"), L"Telvane");
    return;
  }
  StartWriteJob(VISITOR_JOB_ADD, m_vecChecked);
}

void CSignInVisitorDlg::OnClearVisitors() { WriteCheckedVisitors("delsiginuser", VISITOR_JOB_DELETE); }

void CSignInVisitorDlg::OnSetVip() { WriteCheckedVisitors("modifyuser", VISITOR_JOB_SETVIP); }

void CSignInVisitorDlg::OnSetNotVip() { WriteCheckedVisitors("modifyuser", VISITOR_JOB_CLEARVIP); }

// Shared path of the three buttons that act on ticked rows: right, selection, then the job.
// CollectChecked puts the ticked ids into m_vecChecked, and StartWriteJob answers for the case
// that a job is already running.
void CSignInVisitorDlg::WriteCheckedVisitors(const char* right, int job) {
  if (!AppServices().HasRight("signin", right)) {
    ShowMessage(CLang::GetText("SIGNIN_NO_RIGHT", L"没有会议签到的权限"), L"Telvane");
    return;
  }
  CollectChecked(0);
  if (m_vecChecked.empty()) {
    ShowMessage(CLang::GetText("SIGNINDLG_SELECT_VISILIST_FIRST", L"请先选择宾客名单"), L"Telvane");
    return;
  }
  StartWriteJob(job, m_vecChecked);
}

int CSignInVisitorDlg::Thread() {
  // Relies on the numbering of the job kinds: everything below VISITOR_JOB_ADD is left to the base
  // class, everything from it upwards is a write. A new write job needs a number in the upper
  // range.
  if (m_nJobKind < VISITOR_JOB_ADD) return CAttendRecordBaseDlg::Thread();
  return RunWriteJob();
}

// Runs on the job thread: executes the job's statements one after another and then reports the
// end. The connection is opened only when there is a statement to run, so an empty statement list
// ends without connecting.
int CSignInVisitorDlg::RunWriteJob() {
  const int job = m_nWriteJob;
  const DbSettings db = m_dbCopy;
  PostText(2, L"%ls",
           (job == VISITOR_JOB_ADD      ? CLang::GetText("SIGNINDLG_START_ADD", L"开始增加宾客...")
            : job == VISITOR_JOB_DELETE ? CLang::GetText("SIGNINDLG_START_DEL", L"开始删除宾客...")
                                        : CLang::GetText("SIGNINDLG_START_MODIFY", L"开始修改宾客..."))
               .GetString());
  XMysql connection;
  int run = 0;
  for (const std::string& sql : VisitorJobStatements(job, m_vecJobIds)) {
    // Repeats until the connection is open or the job is stopped, waiting between attempts. Since
    // it is tested before each statement, a connection found closed midway is opened again before
    // the next one.
    while (IsRunning() && !connection.IsOpen() &&
           !connection.Open(db.DbHost.c_str(), db.DbScheme.c_str(), db.DbUser.c_str(), db.DbPass.c_str(), db.DbPort)) {
      PostText(1, L"%ls", CLang::GetText("SIGNINDLG_CONNECTDB_ERROR", L"连接数据库失败").GetString());
      Wait(kReconnectMs, 100);
    }
    if (!IsRunning()) break;
    int64_t value = 0;
    // Counts only statements that succeeded; a failed one is not repeated and the following ones
    // still run.
    if (connection.ExecSql(sql, value)) ++run;
  }
  connection.Close();
  m_nStatementsRun = run;
  // Sent after a stop as well, so the list is reloaded to show whatever had been written by then.
  PostJobResult(kWriteDone, 1);
  return 0;
}

int CSignInVisitorDlg::OnJobResult(const std::string& text, int flag) {
  if (text != kWriteDone) return CAttendRecordBaseDlg::OnJobResult(text, flag);
  // Without this reset the reload that follows would reach Thread with the write kind and run the
  // statements a second time.
  m_nJobKind = kJobPage;
  PostMessage(WM_VISITOR_REQUERY, 0, 0);  // after the job has ended
  return 0;
}

void CSignInVisitorDlg::OnTimer(UINT_PTR id) {
  if (id != kListWhenIdleTimer) {
    CAttendRecordBaseDlg::OnTimer(id);
    return;
  }
  if (JobBusy()) return;
  // The timer and the flag are cleared before the call, since OnListVisitors sets both again
  // should it have to wait once more.
  KillTimer(kListWhenIdleTimer);
  m_bListWhenIdle = false;
  OnListVisitors();
}

LRESULT CSignInVisitorDlg::OnRequery(WPARAM, LPARAM) {
  if (JobBusy()) {
    // The write job's thread is still on its way out (or a listing runs): ask again once it has gone.
    PostMessage(WM_VISITOR_REQUERY, 0, 0);
    return 0;
  }
  // Reloads the page the operator was on, not the first one; max(1, ...) covers the time before
  // any page has been loaded.
  CString page;
  page.Format(L"%d", std::max(1, m_nCurPage));
  SetDlgItemText(IDC_EDIT_PAGE, page);
  GoToPage();
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Sending faces to a device.

void CSignInVisitorDlg::OnSendToDevice() {
  if (!CheckHandlerRight(this, *this, "device", "devaddface", "CSignInVisitorDlg::OnSendToDevice")) return;
  m_sendMap.clear();
  for (int i = 0; i < m_list.GetItemCount(); ++i) {
    if (!m_list.GetCheck(i)) continue;
    const auto* row = reinterpret_cast<const XMysqlRecord*>(m_list.GetItemData(i));
    if (row == nullptr) continue;
    std::map<std::wstring, std::wstring> fields;
    // The values are copied, so the map stays valid when the list's records are replaced.
    for (const auto& [name, value] : row->m_Fields) fields[name] = value;
    // The department sent with the face is replaced by a label for VIP or ordinary visitor, chosen
    // from VisType.
    fields[L"DeptName"] = fields[L"VisType"] == L"vip"
                              ? CLang::GetText("STR_SIGINTIP_VIPUSER_NAME", L"VIP用户").GetString()
                              : CLang::GetText("STR_SIGINTIP_USER_NAME", L"访客").GetString();
    // std::move is only a cast here: the key is read from `fields` before the assignment moves its
    // contents away.
    m_sendMap[fields[L"UserID"]] = std::move(fields);
  }
  if (m_sendMap.empty()) {
    ShowMessage(CLang::GetText("MSG_SENDUSER_SELECTUSR_FIRST", L"请选择需要下发的用户"), L"Telvane");
    return;
  }
  const int selected = m_comboDevice.GetCurSel();
  _DEVICE_INFO* device = nullptr;
  if (selected >= 0 && g_pDataCache != nullptr) {
    // The item data holds the device's numeric id, while the cache is searched by text, hence the
    // formatting. `device` stays null if nothing is selected, and the message below then covers
    // that case.
    CString id;
    id.Format(L"%lld", static_cast<long long>(m_comboDevice.GetItemData(selected)));
    g_pDataCache->getDeviceById(id, device);
  }
  if (device == nullptr) {
    ShowMessage(CLang::GetText("MSG_SENDUSER_SELECTDEV_FIRST", L"请选择需要下发的设备"), L"Telvane");
    return;
  }
  FaceSender& sender = Sender();
  if (!sender) {
    ShowMessage(CLang::GetText("SIGNINDLG_NOFACESENDER", L"人脸下发不可用"), L"Telvane");
    return;
  }
  sender(this, GetLanguage().GetString(), m_sendMap, device);
}

// ---------------------------------------------------------------------------------------------------------------
// Welcome settings and full screen.

void CSignInVisitorDlg::OnDisplayContentChange() {
  // Entry 0 is the picture display. Exactly one group of fields is enabled: the picture file for
  // entry 0, the camera fields for any other index.
  const bool picture = m_comboInfo.GetCurSel() == 0;
  const int pictureIds[] = {IDC_VISITOR_IMGFILE};
  const int cameraIds[] = {IDC_VISITOR_IPCADDR, IDC_VISITOR_RTSPPORT, IDC_VISITOR_LOGINUSER, IDC_VISITOR_LOGINPASS};
  EnableControls(pictureIds, 1, picture ? TRUE : FALSE);
  EnableControls(cameraIds, 4, picture ? FALSE : TRUE);
}

void CSignInVisitorDlg::OnSelectPicture() {
  CFileDialog dialog(TRUE, L"*.jpg", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"File(*.jpg)|*.jpg||", this);
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  if (!path.IsEmpty()) SetDlgItemText(IDC_VISITOR_IMGFILE, path);
}

void CSignInVisitorDlg::OnSave() {
  const int index = m_comboInfo.GetCurSel();
  CDlgStateXml state;
  // A result of 0 means the file was not written. That is only logged, and the settings still take
  // effect on the screen for this session.
  if (state.SaveDialog(this, m_strSettingsPath.c_str(), &kWelcomeFields) == 0) {
    LogPage(1, "sigin.cfg not written", "CSignInVisitorDlg::OnSave");
  }
  ApplyWelcomeSettings(index);
}

// Passes the fields' present contents to the welcome screen: first the picture or the camera
// stream according to `index`, then the three texts, whose result is returned. It reads the
// controls and not the file, so values not saved yet are applied too.
int CSignInVisitorDlg::ApplyWelcomeSettings(int index) {
  CString text;
  if (index == 0) {
    GetDlgItemText(IDC_VISITOR_IMGFILE, text);
    m_video.SetPicture(text);
  } else {
    CString address, user, password, port;
    GetDlgItemText(IDC_VISITOR_IPCADDR, address);
    GetDlgItemText(IDC_VISITOR_LOGINUSER, user);
    GetDlgItemText(IDC_VISITOR_LOGINPASS, password);
    GetDlgItemText(IDC_VISITOR_RTSPPORT, port);
    const int subStream = m_checkSubStream.GetSafeHwnd() != nullptr ? m_checkSubStream.GetCheck() : 0;
    // A port without leading digits converts to 0.
    m_video.ShowVideo(address, static_cast<int>(std::wcstol(port.GetString(), nullptr, 10)), user, password,
                      subStream);
  }
  CString title, message, vipMessage;
  GetDlgItemText(IDC_VISITOR_TITLEVAL, title);
  GetDlgItemText(IDC_VISITOR_MSGVAL, message);
  GetDlgItemText(IDC_VISITOR_VIPMSGVAL, vipMessage);
  return m_video.SetTexts(title, message, vipMessage);
}

// Moves the one welcome screen window between the page and the full screen window instead of
// creating a second one. Asking for the state already in force changes nothing and returns 0, so
// Escape outside full screen has no effect; -1 means the screen does not exist.
int CSignInVisitorDlg::SetFullScreen(int on) {
  if (m_video.GetSafeHwnd() == nullptr) return -1;
  if (on != 0) {
    if (m_bFullScreen != 0) return 0;
    // Set before the window is moved, so that a layout pass triggered on the way does not put the
    // screen back in its place on the page.
    m_bFullScreen = 1;
    m_pSavedParent = m_video.GetParent();
    m_video.GetWindowRect(&m_savedRect);
    // GetWindowRect gives screen coordinates, but the MoveWindow on the way back expects the
    // parent's client coordinates.
    if (m_pSavedParent != nullptr) m_pSavedParent->ScreenToClient(&m_savedRect);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    if (m_fullScreen.ShowFullScreen() != 0) m_video.SetParent(&m_fullScreen);
    m_video.MoveWindow(0, 0, width, height, TRUE);
    m_video.Invalidate();
    return 0;
  }
  if (m_bFullScreen == 0) return 0;
  m_bFullScreen = 0;
  // The parent is restored before the move because the saved rectangle is relative to it, and the
  // full screen window is hidden only after the screen has left it.
  if (m_pSavedParent != nullptr) m_video.SetParent(m_pSavedParent);
  m_video.MoveWindow(m_savedRect.left, m_savedRect.top, m_savedRect.Width(), m_savedRect.Height(), TRUE);
  m_fullScreen.HideFullScreen();
  m_video.Invalidate();
  return 0;
}

int CSignInVisitorDlg::OnEscapeKey() { return SetFullScreen(0); }

void CSignInVisitorDlg::OnFullScreen() { SetFullScreen(1); }

void CSignInVisitorDlg::OnLButtonDblClk(UINT, CPoint) { SetFullScreen(m_bFullScreen != 0 ? 0 : 1); }

// The order keeps copies from leaking: with the screen gone nothing new is posted, so the loop
// below empties the queue for good. The base class comes last because the loop still needs m_hWnd.
void CSignInVisitorDlg::OnDestroy() {
  // The screen first: its thread and the capture worker stop handing arrivals to this page.
  if (m_video.GetSafeHwnd() != nullptr) m_video.DestroyWindow();
  if (m_fullScreen.GetSafeHwnd() != nullptr) m_fullScreen.DestroyWindow();
  // Arrivals posted but not handled any more: their entry copies are freed here.
  MSG pending{};
  while (::PeekMessage(&pending, m_hWnd, WM_VISITOR_ARRIVED, WM_VISITOR_ARRIVED, PM_REMOVE)) {
    delete reinterpret_cast<VisitorEntry*>(pending.lParam);
  }
  CAttendRecordBaseDlg::OnDestroy();
}
