/*
 * Runs the camera tools page: a list of found cameras, a preview and batch commands over the
 * checked rows. Search results and camera answers go into m_model, and the window learns of them
 * through posted messages that refresh cells. A list row stores a 1-based index into m_rowSerials
 * and m_rowHandles, which grow and empty together, so it keeps its camera when rows move. The
 * model in turn stores row numbers, so StoreRowNumbers() must follow a sort or a deletion.
 * LayoutScrolled() places everything again after a change of size or language.
 */
#include "client/cameratools/PellanVisionToolsDlg.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "core/AppMessages.h"
#include "BaseClass/DrawHelpers.h"
#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "BaseClass/MainDlgServices.h"
#include "core/TextFill.h"
#include "core/UiConfigDoc.h"
#include "core/WriteLog.h"
#include "BaseClass/controls/ListColumns.h"
#include "client/SystemSettings.h"
#include "client/cameratools/FixedLayout.h"
#include "client/cameratools/PlayVideoDlg.h"
#include "client/AppServices.h"
#include "platform/ui/app.h"
#include "platform/ui/dc.h"
#include "platform/win/codepage.h"
#include "resources/resource.h"

namespace {

// The name under which the UI configuration is asked for this page's switches; another value would
// look up other settings.
constexpr const char* kClassName = "CPellanVisionToolsDlg";
// Links PostText() in AddSearchedDevice() with OnText(), which shows m_strCountText.
constexpr int kCountTextCode = 5000;
constexpr COLORREF kRed = RGB(255, 0, 0);

// The order is relied on by number: UpdateDeviceRow() and RefreshRow() write columns 0 to 9
// directly, and AppendRow() makes 1, 2 and 8 editable. Moving a column here means changing those
// numbers too.
constexpr ListColumn kColumns[] = {
    {"TIP_IPADDR", L"IP地址", 120},       {"TIP_MAC", L"物理地址", 120},        {"TIP_SN", L"序列号", 110},
    {"TIP_DEVTYPE", L"设备类型", 115},    {"TIP_NOWSTATE", L"当前状态", 240},   {"TIP_NOWACTION", L"当前操作", 100},
    {"TIP_OLDVER", L"升级前版本号", 150}, {"TIP_NEWVER", L"升级后版本号", 150}, {"TIP_CLOUDID", L"云ID", 120},
    {"TIP_QQLICEDATA", L"用户数据", 220},
};

struct ControlText {
  int id;
  const char* key;
  const wchar_t* text;
};

// Applied as a whole by LoadText(). The search button's entry is its idle text, which LoadText()
// replaces again while a search runs.
constexpr ControlText kControlTexts[] = {
    {IDC_TOOLS_SELECTALL, "IDC_SELECTALL", L"全选"},
    {IDC_TOOLS_SELECTOTHER, "IDC_SELECTOTHER", L"反选"},
    {IDC_TOOLS_PLAYSOUND, "IDC_PLAYSOUND", L"播放声音"},
    {IDC_TOOLS_PRINTERLABEL, "IDC_TIP_PRINTERNAME", L"打印机"},
    {IDC_TOOLS_PRINTQR, "IDC_PRINTQR", L"打印二维码"},
    {IDC_TOOLS_COUNTLABEL, "IDC_TIP_ALLDEVICE_CNT", L"搜索到的设备数:"},
    {IDC_TOOLS_SEARCH, "IDC_SEARCH", L"搜索设备"},
    {IDC_TOOLS_BATCHGROUP, "IDC_TIP_GROUPACTION", L"批量操作功能"},
    {IDC_TOOLS_UPGRADEGROUP, "IDC_STATIC_FIREUP", L"固件升级配置项（先按目录匹配，然后再升级文件，再后配置文件）"},
    {IDC_TOOLS_BROWSEDIR, "IDC_BUTTON_LOADBINDIR", L"浏览"},
    {IDC_TOOLS_BROWSECFG, "IDC_BUTTON_LOADCONFIGFILE", L"浏览"},
    {IDC_TOOLS_BROWSEFILE, "IDC_BUTTON_LOAD", L"浏览"},
    {IDC_TOOLS_UPGRADEDIR, "IDC_BNTUPDATE1", L"批量目录升级"},
    {IDC_TOOLS_UPGRADEFILE, "IDC_BNTUPDATE2", L"批量文件升级"},
    {IDC_TOOLS_UPLOADCFG, "IDC_BNTUPDATE3", L"批量上传配置"},
    {IDC_TOOLS_EXPORT, "IDC_BTN_SAVEFILE", L"导出设备信息"},
    {IDC_TOOLS_PTZACTION, "IDC_BNT_PTZACTION", L"云台控制杂项"},
    {IDC_TOOLS_PLAYVIDEO, "IDC_BNTBAT_CHANGEVIDEO", L"批量视频播放"},
    {IDC_TOOLS_FACTORYCFG, "IDC_RESTORECONFIG", L"恢复出厂配置"},
    {IDC_TOOLS_DOWNLOADCFG, "IDC_BNT_BATDOWNCFG", L"配置下载配置"},
    {IDC_TOOLS_OPENCFGDIR, "IDC_BNT_OPENCFGDIR", L"打开配置目录"},
    {IDC_TOOLS_PASSWORD, "IDC_BNTBAT_CHANGEPAS", L"批量设置密码"},
    {IDC_TOOLS_CHANGEIP, "IDC_BATCHANGEIP", L"批量修改IP"},
    {IDC_TOOLS_RESTORE, "IDC_RESTORE", L"批量恢复出厂"},
    {IDC_TOOLS_OSD, "IDC_BNTBAT_CHANGEOSD", L"批量修改标题"},
    {IDC_TOOLS_REBOOT, "IDC_BNTBAT_REBOOT", L"批量重启设备"},
    {IDC_TOOLS_LANGUAGE, "IDC_BNT_CHANGELANG", L"批量设置语言"},
    {IDC_TOOLS_TIME, "IDC_BNT_CHANGEDATETIME", L"批量设置时间"},
    {IDC_TOOLS_AFLOCK, "IDC_BNT_AUTOAF", L"批量AF镜头锁焦"},
    {IDC_TOOLS_FORMATSD, "IDC_BNT_BATFORAMT", L"批量格式化SD"},
    {IDC_TOOLS_ADDDEVICES, "IDC_BTN_ADDDEVICESLIST", L"批量增加设备"},
    {IDC_TOOLS_BATCFG, "IDC_BTN_BATCFGDEV", L"批量配置设备"},
    {IDC_TOOLS_IMPORT, "IDC_BTN_IMPORTFROMFLIE", L"批量导入设备"},
    {IDC_TOOLS_PLAYTPS, "IDC_BTN_PLAYTPS", L"播放TPS流"},
    {IDC_TOOLS_P2PKEY, "IDC_BTN_CHANGEP2P_KEY", L"P2P授权激活"},
    {IDC_TOOLS_FASTUPGRADE, "IDC_BTN_AUTOUPLOAD", L"快速升级"},
};

struct Switch {
  int id;
  const char* name;
};

// The feature row under the list and the batch group, each in layout order.
constexpr Switch kFeatureRow[] = {
    {IDC_TOOLS_AFLOCK, "IDC_BNT_AUTOAF"},        {IDC_TOOLS_FORMATSD, "IDC_BNT_BATFORAMT"},
    {IDC_TOOLS_EXPORT, "IDC_BTN_SAVEFILE"},      {IDC_TOOLS_ADDDEVICES, "IDC_BTN_ADDDEVICESLIST"},
    {IDC_TOOLS_BATCFG, "IDC_BTN_BATCFGDEV"},     {IDC_TOOLS_IMPORT, "IDC_BTN_IMPORTFROMFLIE"},
    {IDC_TOOLS_P2PKEY, "IDC_BTN_CHANGEP2P_KEY"}, {IDC_TOOLS_PRINTERLABEL, "IDC_TIP_PRINTERNAME"},
    {IDC_TOOLS_PRINTER, "IDC_CBPRINTER"},        {IDC_TOOLS_PRINTQR, "IDC_PRINTQR"},
};
constexpr Switch kBatchGroup[] = {
    {IDC_TOOLS_CHANGEIP, "IDC_BATCHANGEIP"},         {IDC_TOOLS_RESTORE, "IDC_RESTORE"},
    {IDC_TOOLS_OSD, "IDC_BNTBAT_CHANGEOSD"},         {IDC_TOOLS_REBOOT, "IDC_BNTBAT_REBOOT"},
    {IDC_TOOLS_PASSWORD, "IDC_BNTBAT_CHANGEPAS"},    {IDC_TOOLS_LANGUAGE, "IDC_BNT_CHANGELANG"},
    {IDC_TOOLS_TIME, "IDC_BNT_CHANGEDATETIME"},      {IDC_TOOLS_OPENCFGDIR, "IDC_BNT_OPENCFGDIR"},
    {IDC_TOOLS_DOWNLOADCFG, "IDC_BNT_BATDOWNCFG"},   {IDC_TOOLS_FACTORYCFG, "IDC_RESTORECONFIG"},
    {IDC_TOOLS_PLAYVIDEO, "IDC_BNTBAT_CHANGEVIDEO"}, {IDC_TOOLS_PTZACTION, "IDC_BNT_PTZACTION"},
};

// A path box with its browse and action buttons, shown or hidden together by one switch. The
// switch names differ from the text keys of the same buttons in kControlTexts, so one cannot stand
// in for the other.
struct UpgradeRow {
  int edit;
  int browse;
  int action;
  const char* name;
};

constexpr UpgradeRow kUpgradeRows[] = {
    {IDC_TOOLS_BINDIR, IDC_TOOLS_BROWSEDIR, IDC_TOOLS_UPGRADEDIR, "IDC_BNT_UPDATE_BYDIR"},
    {IDC_TOOLS_BINFILE, IDC_TOOLS_BROWSEFILE, IDC_TOOLS_UPGRADEFILE, "IDC_BNT_UPDATE_FILE"},
    {IDC_TOOLS_CFGFILE, IDC_TOOLS_BROWSECFG, IDC_TOOLS_UPLOADCFG, "IDC_BNT_UPDATE_CFGFILE"},
};

}  // namespace

bool CameraToolsSwitchOn(const char* name) { return AppServices().UiConfig().IsEnabled(kClassName, name) != 0; }

namespace {

bool SwitchOn(const char* name) { return CameraToolsSwitchOn(name); }

CString Wide(const std::string& text) { return CString(win::AnsiToWide(text).c_str()); }

// The ids of the switched-on entries, zero-terminated, and shows or hides every entry by its switch.
template <size_t N>
std::vector<int> ShowBySwitch(CWnd* page, const Switch (&entries)[N]) {
  // The callers append the ending zero themselves. An id is returned by its switch even if the
  // page lacks the control, so the loops in this code that walk such a list test for null.
  std::vector<int> shown;
  for (const Switch& s : entries) {
    CWnd* control = page->GetDlgItem(s.id);
    const bool on = SwitchOn(s.name);
    if (control != nullptr) control->ShowWindow(on ? SW_SHOW : SW_HIDE);
    if (on) shown.push_back(s.id);
  }
  return shown;
}

}  // namespace

IMPLEMENT_DYNAMIC(CPellanVisionToolsDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CPellanVisionToolsDlg, TBaseDialog)
  ON_BN_CLICKED(IDC_TOOLS_SEARCH, OnSearch)
  ON_BN_CLICKED(IDC_TOOLS_SELECTALL, OnSelectAll)
  ON_BN_CLICKED(IDC_TOOLS_SELECTOTHER, OnInvertSelection)
  ON_BN_CLICKED(IDC_TOOLS_PLAYSOUND, OnPlayDeviceSound)
  ON_BN_CLICKED(IDC_TOOLS_PLAYTPS, OnPlayTpsStream)
  ON_NOTIFY(NM_DBLCLK, IDC_TOOLS_LIST, OnListDblClk)
  ON_BN_CLICKED(IDC_TOOLS_CHANGEIP, OnBatchAddressMenu)
  ON_BN_CLICKED(IDC_TOOLS_LANGUAGE, OnBatchLanguage)
  ON_BN_CLICKED(IDC_TOOLS_TIME, OnBatchTime)
  ON_BN_CLICKED(IDC_TOOLS_PASSWORD, OnBatchSetPassword)
  ON_BN_CLICKED(IDC_TOOLS_REBOOT, OnBatchReboot)
  ON_BN_CLICKED(IDC_TOOLS_AFLOCK, OnBatchAfLock)
  ON_BN_CLICKED(IDC_TOOLS_FORMATSD, OnBatchFormatSd)
  ON_BN_CLICKED(IDC_TOOLS_DOWNLOADCFG, OnBatchDownloadConfig)
  ON_BN_CLICKED(IDC_TOOLS_EXPORT, OnExportDeviceInfo)
  ON_BN_CLICKED(IDC_TOOLS_UPGRADEDIR, OnBatchDirUpgrade)
  ON_BN_CLICKED(IDC_TOOLS_ADDDEVICES, OnBatchAddDevices)
  ON_BN_CLICKED(IDC_TOOLS_UPGRADEFILE, OnBatchFileUpgrade)
  ON_BN_CLICKED(IDC_TOOLS_UPLOADCFG, OnBatchUploadConfig)
  ON_BN_CLICKED(IDC_TOOLS_BROWSEDIR, OnBrowseFirmwareDir)
  ON_BN_CLICKED(IDC_TOOLS_BROWSEFILE, OnBrowseFirmwareFile)
  ON_BN_CLICKED(IDC_TOOLS_BROWSECFG, OnBrowseConfigFile)
  ON_BN_CLICKED(IDC_TOOLS_PRINTQR, OnPrintQRCode)
  ON_BN_CLICKED(IDC_TOOLS_RESTORE, OnBatchRestoreFactory)
  ON_BN_CLICKED(IDC_TOOLS_FACTORYCFG, OnFactoryConfig)
  ON_NOTIFY(NM_RCLICK, IDC_TOOLS_LIST, OnListRightClick)
  ON_COMMAND(ID_MENU_GOTOWEB, OnMenuGotoWeb)
  ON_COMMAND(ID_MENU_GOTOCFG, OnMenuRemoteConfig)
  ON_COMMAND(ID_MENU_REBOOT, OnMenuReboot)
  ON_COMMAND(ID_MENU_RESET, OnMenuRestoreDefault)
  ON_BN_CLICKED(IDC_TOOLS_PTZACTION, OnPtzMisc)
  ON_BN_CLICKED(IDC_TOOLS_OSD, OnBatchOsd)
  ON_BN_CLICKED(IDC_TOOLS_PLAYVIDEO, OnPlayVideo)
  ON_BN_CLICKED(IDC_TOOLS_IMPORT, OnImportDevices)
  ON_COMMAND(ID_CHANGETIME, OnBatchTimeConfig)
  ON_BN_CLICKED(IDC_TOOLS_P2PKEY, OnP2PActivation)
  ON_BN_CLICKED(IDC_TOOLS_OPENCFGDIR, OnOpenConfigDir)
  ON_BN_CLICKED(IDC_TOOLS_BATCFG, OnBatchConfigure)
  ON_COMMAND(ID_AUTOBAT_CHANGEIP, OnBatchAutoIp)
  ON_COMMAND(ID_EDITBAT_IP, OnBatchManualIp)
  ON_COMMAND(ID_EDITBAT_FIXIP, OnBatchFixedIp)
  ON_COMMAND(ID_AUTOSYNPCTIME, OnSyncLocalTime)
  ON_COMMAND_RANGE(ID_TOOLS_LANG_EN, ID_TOOLS_LANG_TW, OnLanguageItem)
  ON_COMMAND_RANGE(ID_TOOLS_LANG_JP, ID_TOOLS_LANG_KO, OnLanguageItem)
  ON_CBN_SELCHANGE(IDC_TOOLS_LANGBOX, OnLanguageComboChange)
  ON_MESSAGE(kWmDeviceSearchResult, OnDeviceSearchResult)
  ON_MESSAGE(WM_TOOLS_ROW_UPDATE, OnRowUpdate)
  ON_MESSAGE(WM_TOOLS_SERIAL_UPDATE, OnSerialRowUpdate)
  ON_MESSAGE(WM_TOOLS_IMPORT_ROW, OnImportRow)
  ON_MESSAGE(WM_TOOLS_IMPORT_REFUSED, OnImportRefused)
  ON_MESSAGE(WM_REPORT_SORTED, OnListSorted)
END_MESSAGE_MAP()

CPellanVisionToolsDlg::CPellanVisionToolsDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_PELLANVISIONTOOLS_DLG, parent, L"", (InstallLangWindowHost(), lang)),
      m_model(this, this),
      m_video(this),
      m_clock([] { return std::time(nullptr); }),
      m_playVideo(std::make_unique<CPlayVideoDlg>(this)) {
  m_hIcon = ::LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
}

// The page lives in a tab as a child window and is never minimised itself; as a window of its own it would
// show the program icon then.
void CPellanVisionToolsDlg::OnPaint() {
  if (IsIconic()) {
    PaintMinimisedIcon(this, m_hIcon);
    return;
  }
  TBaseDialog::OnPaint();
}

// The play dialog goes first because it was made with a pointer to this page. The last call is
// made for its side effect: it frees the refresh nodes still waiting, including those pushed while
// the calls before it ran, and its result is dropped.
CPellanVisionToolsDlg::~CPellanVisionToolsDlg() {
  m_playVideo.reset();
  IP_NET_DVR_StopSearchIPC();
  m_model.LogoutAllDevices();
  TakePendingRows();
}

void CPellanVisionToolsDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_TOOLS_VIDEO, m_video);
  DDX_Control(dx, IDC_TOOLS_LIST, m_list);
  DDX_Control(dx, IDC_TOOLS_LANGBOX, m_langBox);
  DDX_Control(dx, IDC_TOOLS_PRINTER, m_printerBox);
  DDX_Control(dx, IDC_TOOLS_PLAYSOUND, m_chkSound);
  DDX_Control(dx, IDC_TOOLS_PLAYTPS, m_chkTps);
  DDX_Control(dx, IDC_TOOLS_FASTUPGRADE, m_chkFastUpgrade);
}

BOOL CPellanVisionToolsDlg::OnInitDialog() {
  // The members bound in DoDataExchange() are used right below, so they have to be attached by the
  // time the base call returns.
  TBaseDialog::OnInitDialog();
  if (IMainWindowServices* main = MainWindowServices(); main != nullptr) main->RegisterCameraTools(this);
  m_video.CreateInner();
  m_identities = std::make_unique<CIdentityList>(g_strProgramDir);
  FillPrinters();
  // The order is what the selection below counts on: 1 for zh-cn, 2 for zh-tw, 3 for jp-jp, 4 for
  // ko-ko, and 0 for any other language code.
  for (const wchar_t* name : {L"Englisth", L"简体中文", L"繁体中文", L"日本語", L"굴림"}) m_langBox.AddString(name);
  const CString code = GetLanguage();
  m_langBox.SetCurSel(code == L"zh-cn" ? 1 : code == L"zh-tw" ? 2 : code == L"jp-jp" ? 3 : code == L"ko-ko" ? 4 : 0);
  // The view type is a number inside LVS_TYPEMASK and not a set of separate flags, so the old one
  // is cleared before LVS_REPORT goes in.
  m_list.ModifyStyle(LVS_TYPEMASK | LVS_EDITLABELS, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOLABELWRAP);
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  for (CSkinCheckBox* box : {&m_chkSound, &m_chkTps, &m_chkFastUpgrade}) {
    box->LoadBitmap(g_strSkinDir + L"checkboxes.bmp");
    box->m_crText = RGB(0, 0, 0);  // the page is light
    box->SetCheck(0);
  }
  m_nSoundFlag = 0;  // the sound box starts cleared: the preview is silent
  LoadText();
  return TRUE;
}

int CPellanVisionToolsDlg::LoadText() {
  // Done before the window test, so the model has its texts even without a window, and before the
  // row loop, which copies state texts out of the model.
  m_model.ReloadTexts();
  if (GetSafeHwnd() == nullptr || m_list.GetSafeHwnd() == nullptr) return 0;
  SetColumnTitles(m_list, *this, ListColumnsOf(kColumns), LVCFMT_CENTER);
  m_list.SetSortable(TRUE);
  for (const ControlText& t : kControlTexts) SetItemText(t.id, t.key, t.text);
  // The table has just put the idle text on the button; during a search it must offer to stop.
  if (m_nSearching != 0) SetItemText(IDC_TOOLS_SEARCH, "TIP_STOPSEARCH_DEV", L"停止搜索");
  SetWindowText(GetText("IDS_TOOLS_TITLEINFO", L"PellanVision Tools"));
  // Painting is off while the rows are rewritten, and the Invalidate() after the loop shows them
  // at once.
  m_list.SetRedraw(FALSE);
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    _SEARCH_DEVICE_INFO record;
    if (m_model.CopyBySerial(RowSerial(row), &record)) UpdateDeviceRow(record);
  }
  m_list.SetRedraw(TRUE);
  m_list.Invalidate();
  Relayout();  // the rows follow the widths of the new texts
  return 0;
}

void CPellanVisionToolsDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  // Size messages can come before the list is attached to its window, when there is nothing to lay
  // out.
  if (m_list.GetSafeHwnd() != nullptr) Relayout();
}

namespace {

// Sizes each button of ids (a zero ends them) to its text in the page's language, never below minWidth, and
// widens each label to its text; other controls keep their width.
void FitButtonsToText(CWnd* page, const int* ids, int minWidth) {
  constexpr int kButtonInset = 24;  // the frame, or a check box's square, and the text's margins
  constexpr int kLabelInset = 4;
  for (const int* id = ids; *id != 0; ++id) {
    CWnd* control = page->GetDlgItem(*id);
    if (control == nullptr) continue;
    // Room for "Button" and "Static", the two classes that matter; a longer class name is cut and
    // matches neither.
    wchar_t name[16] = {};
    GetClassName(control->GetSafeHwnd(), name, 15);
    const bool button = std::wcscmp(name, L"Button") == 0;
    if (!button && std::wcscmp(name, L"Static") != 0) continue;
    const CRect rect = ChildRectOf(page, *id);
    // A button follows its text both ways: with a minimum of 90, a text of 60 gives 90 and one of
    // 100 gives 124. A label starts from its present width and can grow but not shrink, so a
    // shorter language leaves it as wide as before.
    const int width = button ? std::max(minWidth, tools::TextWidth(control) + kButtonInset)
                             : std::max(rect.Width(), tools::TextWidth(control) + kLabelInset);
    control->SetWindowPos(nullptr, 0, 0, width, rect.Height(), SWP_NOMOVE | SWP_NOZORDER);
  }
}

}  // namespace

int CPellanVisionToolsDlg::LayoutScrolled(int x, int y, int width, int height) {
  if (m_list.GetSafeHwnd() == nullptr) return 0;
  const int w = width - x;
  const int h = height - y;
  // The id lists passed to the placing helpers end with a zero.
  const int top[] = {IDC_TOOLS_COUNTLABEL, IDC_TOOLS_COUNT, IDC_TOOLS_SEARCH, 0};
  FitButtonsToText(this, top, 40);
  PlaceRowList(top, w - 340, 10, -1, -1, 5);
  // The selection buttons and the switched-on boxes from the left, each as wide as its text, the camera's state
  // after them.
  std::vector<int> boxes = {IDC_TOOLS_SELECTALL, IDC_TOOLS_SELECTOTHER, IDC_TOOLS_PLAYSOUND};
  if (SwitchOn("IDC_BTN_PLAYTPS")) boxes.push_back(IDC_TOOLS_PLAYTPS);
  if (SwitchOn("IDC_BTN_AUTOUPLOAD")) boxes.push_back(IDC_TOOLS_FASTUPGRADE);
  boxes.insert(boxes.end(), {IDC_TOOLS_DEVSTATE, 0});
  WidenToText(this, boxes.data());
  PlaceRowListAt(this, boxes.data(), 6, 12, 8, 0, 0);
  // The lower blocks hang on the bottom edge. With h at 700 the list runs from 50 to 460, the
  // feature row starts at 465 and the preview takes 503 to 693, so extra height goes to the list.
  MoveCtrl(IDC_TOOLS_LIST, 2, 50, w - 4, h - 290);
  std::vector<int> features = ShowBySwitch(this, kFeatureRow);
  features.push_back(0);
  FitButtonsToText(this, features.data(), 90);
  PlaceRowList(features.data(), 10, h - 235, -1, -1, 15);
  MoveCtrl(IDC_TOOLS_VIDEO, 10, h - 197, 300, 190);

  SetLayout(330, -1, -1, -1);
  SetRowY(h - 182, -1);
  PlaceAt(IDC_TOOLS_BATCHGROUP, 330, h - 182);
  // The batch buttons flow in rows across the group, each as wide as its text: four short Chinese ones a row,
  // fewer long ones. The group widens (and the upgrade group beside it moves right) until four rows hold them.
  std::vector<int> batch = ShowBySwitch(this, kBatchGroup);
  batch.push_back(0);
  FitButtonsToText(this, batch.data(), 90);
  constexpr int kBatchLeft = 340, kBatchGap = 10, kBatchStep = 34, kBatchRows = 4;
  // Runs the same wrapping with and without moving the buttons, so that widths can be tried first
  // and the final pass cannot come out differently. Returns the number of rows used, 0 if no
  // button is shown.
  const auto flow = [&](int groupWidth, bool place) {
    int rows = 0;
    int next = kBatchLeft;
    for (const int id : batch) {
      CWnd* button = id != 0 ? GetDlgItem(id) : nullptr;
      if (button == nullptr) continue;
      const CRect rect = ChildRectOf(this, id);
      // In a group of 420 the limit is 740: four buttons of 90 start at 340, 440, 540 and 640 and
      // end at 730, and a fifth would end at 830 and wraps. The first button of a row is exempt,
      // so one wider than the group still gets a place and does not leave an empty row.
      if (next > kBatchLeft && next + rect.Width() > 330 + groupWidth - 10) {
        next = kBatchLeft;
        ++rows;
      }
      if (place) button->MoveWindow(next, h - 159 + kBatchStep * rows, rect.Width(), 28);
      next += rect.Width() + kBatchGap;
    }
    return next > kBatchLeft ? rows + 1 : rows;
  };
  int batchWidth = 420;
  while (batchWidth < 600 && flow(batchWidth, false) > kBatchRows) batchWidth += 20;
  // The search for a width stops at 600 even if more than four rows are needed, so the real row
  // count is taken from this pass and used for the frame below.
  const int rows = flow(batchWidth, true);
  // Three rows give h - 47, which is 16 pixels below the last buttons, since those end at h - 63.
  SetRowY(h - 159 + kBatchStep * rows + 10, -1);
  GrowRow(IDC_TOOLS_BATCHGROUP, batchWidth);

  // The upgrade group takes the rest of the width; its action buttons are as wide as their texts and the path
  // boxes give up what they need.
  const int shift = batchWidth - 420;
  int actionWidth = 100;
  int browseWidth = 50;
  for (const UpgradeRow& row : kUpgradeRows) {
    const int pair[] = {row.browse, row.action, 0};
    FitButtonsToText(this, pair, 50);
    // The buttons of a hidden row are fitted as well, but they do not count towards the common
    // widths.
    if (!SwitchOn(row.name)) continue;
    if (GetDlgItem(row.action) != nullptr) actionWidth = std::max(actionWidth, ChildRectOf(this, row.action).Width());
    if (GetDlgItem(row.browse) != nullptr) browseWidth = std::max(browseWidth, ChildRectOf(this, row.browse).Width());
  }
  // The group's frame ends inside the page, a margin short of its edge, however wide the buttons' texts made them.
  constexpr int kRightMargin = 5;
  // The fixed positions already allow 50 for the browse button, so its excess alone is added: an
  // action width of 120 and a browse width of 60 give 130.
  const int buttonsWidth = actionWidth + browseWidth - 50;
  SetLayout(770 + shift, -1, -1, 32);
  SetRowY(h - 182, -1);
  PlaceAt(IDC_TOOLS_UPGRADEGROUP, 760 + shift, h - 182);
  // With w at 1400, no shift and a buttonsWidth of 100, s is 455. The frame starts at 760 and is
  // 455 + 80 + 100 = 635 wide, so it ends at 1395, the margin short of the edge. The limits below
  // can override this.
  int s = w - 840 - shift - buttonsWidth - kRightMargin;
  if (s > 560) s = 560;
  if (s < 100) s = 100;  // narrow pages keep a usable path box
  int yLast = h - 182;
  for (const UpgradeRow& row : kUpgradeRows) {
    const bool on = SwitchOn(row.name);
    for (int id : {row.edit, row.browse, row.action}) {
      if (CWnd* control = GetDlgItem(id)) control->ShowWindow(on ? SW_SHOW : SW_HIDE);
    }
    if (!on) continue;
    yLast = PlaceRowById(row.edit, row.browse, -1, s, 50);
    const int pair[] = {row.browse, row.action, 0};
    PlaceRowList(pair, s + 775 + shift, -1, -1, -1, 5);
    // Extra space between the rows; the config file row is the last and needs none after it.
    if (row.edit != IDC_TOOLS_CFGFILE) AdvanceRow(5);
  }
  // These two were left out of the row of boxes above when switched off, so they are hidden here
  // and do not stay at an old position.
  if (!SwitchOn("IDC_BTN_PLAYTPS")) m_chkTps.ShowWindow(SW_HIDE);
  if (!SwitchOn("IDC_BTN_AUTOUPLOAD")) m_chkFastUpgrade.ShowWindow(SW_HIDE);
  SetRowY(yLast + 15, -1);
  GrowRow(IDC_TOOLS_UPGRADEGROUP, s + 80 + buttonsWidth);
  return 0;
}

HBRUSH CPellanVisionToolsDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // The base picks the brush first. The red applies to the camera count label alone and while at
  // least one camera is not activated; it colours the area behind the letters, and the brush stays
  // the base's.
  HBRUSH brush = TBaseDialog::OnCtlColor(dc, wnd, ctlColor);
  if (ctlColor == CTLCOLOR_STATIC && wnd != nullptr && wnd->GetDlgCtrlID() == IDC_TOOLS_DEVSTATE &&
      m_nNotActivated != 0) {
    dc->SetBkMode(OPAQUE);
    dc->SetBkColor(kRed);
  }
  return brush;
}

BOOL CPellanVisionToolsDlg::PreTranslateMessage(MSG* msg) {
  // Escape puts the preview back from full screen whichever control of the page has the focus; neither key
  // closes the page.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) m_video.LeaveFullScreen();
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
  if (IsPressingSpace(msg)) return TRUE;
  // Calls CDialogEx directly and so goes past TBaseDialog, unlike the other overrides of this
  // page.
  return CDialogEx::PreTranslateMessage(msg);
}

int CPellanVisionToolsDlg::OnTabNotify(WPARAM, LPARAM, LPARAM) {
  m_preview.Stop();
  return 0;
}

int CPellanVisionToolsDlg::OnText(int id, const wchar_t*) {
  // The text that came with the message is ignored. The member holds the latest count, so a
  // message that waited in the queue does not bring back an older one.
  if (id == kCountTextCode) SetDlgItemText(IDC_TOOLS_DEVSTATE, m_strCountText);
  return 0;
}

void CPellanVisionToolsDlg::OnDestroy() {
  // Undoes the registration made in OnInitDialog() before anything is taken down, so the main
  // window no longer holds this page while it closes.
  if (IMainWindowServices* main = MainWindowServices(); main != nullptr) main->RegisterCameraTools(nullptr);
  // The preview was given a window of this page to draw in, so it is stopped while that window
  // still exists.
  m_preview.Stop();
  m_importJob.Kill(0);
  m_importJob.Kill(-1);  // the job waits for no window: it ends at its next row
  delete m_pMemDC;
  m_pMemDC = nullptr;
  TBaseDialog::OnDestroy();
}

// ---------------------------------------------------------------------------------------------------------------
// The SDK's news and the model's posts.

void CPellanVisionToolsDlg::OnStatusEvent(LONGLONG loginHandle, LONG code, const char* data, LONG) {
  m_model.OnStatusEvent(loginHandle, code, data);
}

void CPellanVisionToolsDlg::OnAuxResponse(LONGLONG loginHandle, DWORD command, DWORD status, const char* data, LONG) {
  m_model.OnAuxResponse(loginHandle, static_cast<int>(command), static_cast<int>(status), data);
}

// On true the message belongs to OnDeviceSearchResult(), which deletes it. On false nothing here
// has taken it and it remains the caller's.
bool CPellanVisionToolsDlg::PostSearchResult(_SEARCH_RESULT_MSG* message) {
  return ::PostMessage(GetSafeHwnd(), kWmDeviceSearchResult, reinterpret_cast<WPARAM>(message), 0) != FALSE;
}

void CPellanVisionToolsDlg::PostRowUpdate(LONGLONG loginHandle, int code) {
  auto* node = new PendingRow{{loginHandle, code}, {}, nullptr};
  PushPendingRows(node, node);
}

void CPellanVisionToolsDlg::PostRowUpdates(const std::vector<std::pair<LONGLONG, int>>& rows) {
  if (rows.empty()) return;
  // The whole batch travels in one node, the first pair in row and the others in more, so it is
  // pushed once and needs one message at most.
  auto* node = new PendingRow{rows.front(), std::vector<std::pair<LONGLONG, int>>(rows.begin() + 1, rows.end()), nullptr};
  PushPendingRows(node, node);
}

// Puts nodes on a shared stack without a lock. A failed exchange reloads head, so the link is set
// again on each turn of the loop. The release order pairs with the acquire in TakePendingRows(),
// which makes the contents of a node visible to the thread that takes it.
void CPellanVisionToolsDlg::PushPendingRows(PendingRow* first, PendingRow* last) {
  PendingRow* head = m_pendingRows.load(std::memory_order_relaxed);
  do {
    last->next = head;
  } while (!m_pendingRows.compare_exchange_weak(head, first, std::memory_order_release, std::memory_order_relaxed));
  // One message carries every refresh that waits when it is handled.
  if (head != nullptr) return;
  if (!::PostMessage(GetSafeHwnd(), WM_TOOLS_ROW_UPDATE, static_cast<WPARAM>(first->row.first), first->row.second)) {
    // No window or no room in its queue: the refreshes are dropped, and the next one posts again.
    TakePendingRows();
  }
}

std::vector<std::pair<LONGLONG, int>> CPellanVisionToolsDlg::TakePendingRows() {
  std::vector<std::pair<LONGLONG, int>> rows;
  // The exchange detaches the whole chain in one step, so two callers cannot get the same node,
  // and whoever took the chain frees it.
  for (PendingRow* node = m_pendingRows.exchange(nullptr, std::memory_order_acquire); node != nullptr;) {
    rows.push_back(node->row);
    rows.insert(rows.end(), node->more.begin(), node->more.end());
    PendingRow* next = node->next;
    delete node;
    node = next;
  }
  // A refresh names a camera and a kind of cell but carries no text, so repeats can go and the
  // order of arrival can be given up: (7,1), (5,2), (7,1) becomes (5,2), (7,1).
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void CPellanVisionToolsDlg::PostSerialRowUpdate(const std::string& serial) {
  // The copy travels through the queue as a bare pointer. OnSerialRowUpdate() deletes it, or this
  // function does if the message could not be posted.
  auto* copy = new std::string(serial);
  if (!::PostMessage(GetSafeHwnd(), WM_TOOLS_SERIAL_UPDATE, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
}

// ---------------------------------------------------------------------------------------------------------------
// Search and rows.

void CPellanVisionToolsDlg::OnSearch() {
  // The button is a toggle. Stopping leaves the rows and the logins as they are; starting a new
  // search drops both.
  if (m_nSearching != 0) {
    IP_NET_DVR_StopSearchIPC();
    m_nSearching = 0;
    SetItemText(IDC_TOOLS_SEARCH, "TIP_SEARCH_DEV", L"搜索设备");
    return;
  }
  m_model.LogoutAllDevices();
  m_list.DeleteAllItems();
  // Emptied together with the list, because the row data are indices into these two vectors and
  // new rows count from 1 again.
  m_rowSerials.clear();
  m_rowHandles.clear();
  SetDlgItemText(IDC_TOOLS_COUNT, L"0");
  IP_NET_DVR_StartSearchIPC();
  // Results arrive as posted messages, so they are handled after this function has returned and
  // find the flag set.
  m_nSearching = 1;
  SetItemText(IDC_TOOLS_SEARCH, "TIP_STOPSEARCH_DEV", L"停止搜索");
}

LRESULT CPellanVisionToolsDlg::OnDeviceSearchResult(WPARAM wParam, LPARAM) {
  // Takes over the message from PostSearchResult() and frees it on return.
  std::unique_ptr<_SEARCH_RESULT_MSG> message(reinterpret_cast<_SEARCH_RESULT_MSG*>(wParam));
  if (message == nullptr) return 0;
  _IPC_SEARCH_RECORD record;
  std::memcpy(&record, message->record, sizeof(record));
  AddSearchedDevice(message->value, record);
  return 0;
}

void CPellanVisionToolsDlg::AddSearchedDevice(int status, const _IPC_SEARCH_RECORD& record) {
  // Results still in the queue when the search was stopped are dropped here.
  if (m_nSearching == 0) return;
  const std::string serial = SerialKey(record);
  bool listed = false;
  const _SEARCH_DEVICE_INFO shown = m_model.AddSearchResult(
      status, record,
      [&] {
        // The model calls this back for a camera that needs a row; the flag tells the code below
        // that the count has changed.
        listed = true;
        return AppendRow(serial);
      },
      SwitchOn("IDC_BTN_AUTOUPLOAD"));
  if (listed) {
    int devices = 0;
    // The second number also decides in OnCtlColor() whether the label turns red.
    m_model.Counts(&devices, &m_nNotActivated);
    m_strCountText = FillText(GetText("IDS_TIP_DEVICE_NO_ACT_INFO", L"共%d个设备，%d个未激活"),
                              {NumberText(devices), NumberText(m_nNotActivated)});
    // The text goes through the member and not through the message, so the empty string here is
    // enough.
    PostText(kCountTextCode, L"");
  }
  // Done for a camera already listed as well, whose new answer may have changed its cells.
  UpdateDeviceRow(shown);
}

int CPellanVisionToolsDlg::AppendRow(const std::string& serial) {
  // If the list refuses the row, nothing is stored and the negative number goes back to the
  // caller.
  const int row = m_list.InsertItem(m_list.GetItemCount(), L"");
  if (row >= 0) {
    m_rowSerials.push_back(serial);
    m_rowHandles.push_back(0);
    // The size after the push is the 1-based index: the third camera gets 3 and is read at index
    // 2. That leaves 0 for a row without data.
    m_list.SetRowData(row, m_rowSerials.size());
    // The MAC, serial and cloud ID cells can be written over by hand (the row keeps its camera by
    // the serial stored with it, not by what column 2 shows).
    for (const int column : {1, 2, 8}) {
      if (column >= m_list.GetColumns()) continue;
      m_list.SetEditable(row, column);
      m_list.RedrawCell(row, column);
    }
  }
  CString count;
  count.Format(L"%d", m_list.GetItemCount());
  SetDlgItemText(IDC_TOOLS_COUNT, count);
  return row;
}

std::string CPellanVisionToolsDlg::RowSerial(int row) {
  const DWORD_PTR data = m_list.GetRowData(row);
  // Row data out of range, 0 included, give an empty string and no access outside the vector.
  return data >= 1 && data <= m_rowSerials.size() ? m_rowSerials[data - 1] : std::string();
}

int CPellanVisionToolsDlg::FindRow(const std::string& serial) {
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    if (m_list.GetRowData(row) != 0 && RowSerial(row) == serial) return row;
  }
  return -1;
}

int CPellanVisionToolsDlg::FindRowByHandle(LONGLONG loginHandle) {
  // 0 is what rows known by their serial hold, so looking for it would find an unrelated camera.
  if (loginHandle == 0) return -1;
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    const DWORD_PTR data = m_list.GetRowData(row);
    if (data >= 1 && data <= m_rowHandles.size() && m_rowHandles[data - 1] == loginHandle) return row;
  }
  return -1;
}

// Marks a row with its login while the serial is not yet known. FindRowByHandle() finds it by that
// until RefreshRow() stores the serial and sets the handle back to 0.
void CPellanVisionToolsDlg::SetRowHandle(int row, LONGLONG loginHandle) {
  if (row < 0) return;
  const DWORD_PTR data = m_list.GetRowData(row);
  if (data >= 1 && data <= m_rowHandles.size()) m_rowHandles[data - 1] = loginHandle;
}

// Tells the model where each camera's row now stands, by serial if the row has one and by login
// handle if it does not. Cells are written by the model's row number, so without this call after a
// move, texts would land in another camera's row.
void CPellanVisionToolsDlg::StoreRowNumbers() {
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    const DWORD_PTR data = m_list.GetRowData(row);
    if (data < 1 || data > m_rowSerials.size()) continue;
    if (!m_rowSerials[data - 1].empty()) {
      m_model.SetRow(m_rowSerials[data - 1], row);
    } else {
      m_model.SetRowByHandle(m_rowHandles[data - 1], row);
    }
  }
}

void CPellanVisionToolsDlg::WriteCell(int row, int column, const CString& text) {
  // Most cells fit the stack buffer; a text that may have been cut is read whole.
  wchar_t shown[256];
  shown[0] = L'\0';
  shown[255] = L'\0';
  // A returned length below 255 means that the buffer holds the whole text. One of 300 characters
  // fills it, and the comparison goes to the branch that reads the full string. Equal text returns
  // early, so an unchanged cell is not set again.
  if (m_list.GetItemText(row, column, shown, 256) < 255) {
    const size_t length = std::wcslen(shown);
    if (static_cast<size_t>(text.GetLength()) == length && std::wmemcmp(shown, text, length) == 0) return;
  } else if (m_list.GetItemText(row, column) == text) {
    return;
  }
  m_list.SetItemText(row, column, text);
}

void CPellanVisionToolsDlg::UpdateDeviceRow(const _SEARCH_DEVICE_INFO& record) {
  const int row = record.nRow;
  // The record is a copy and its row number may be out of date, so it is checked against the list
  // as it is now.
  if (row < 0 || row >= m_list.GetItemCount()) return;
  const _IPC_SEARCH_RECORD& r = record.SearchRecord;
  WriteCell(row, 0, Wide(FieldText(r.IpAddress)));
  WriteCell(row, 1, Wide(FieldText(r.MacAddress)));
  if (IsNotActivatedId(FieldText(r.SerialNumber))) m_list.ApplyRowColors(row);
  WriteCell(row, 2, Wide(FieldText(r.SerialNumber)));
  WriteCell(row, 3, Wide(FieldText(r.DeviceType)));
  WriteCell(row, 4, record.strStateText);
  WriteCell(row, 5, record.strActionText);
  WriteCell(row, 6, record.strOldVersion);
  WriteCell(row, 7, record.strNewVersion);
  WriteCell(row, 8, Wide(FieldText(r.CloudId)));
  WriteCell(row, 9, r.UserData[0] == '\0' ? CString(L"--") : Wide(FieldText(r.UserData)));
}

LRESULT CPellanVisionToolsDlg::OnRowUpdate(WPARAM, LPARAM) {
  // The message's own parameters are not used: what needs refreshing is on the stack, and may be
  // more than there was when the message was posted. An empty result is harmless to the steps
  // below.
  const std::vector<std::pair<LONGLONG, int>> rows = TakePendingRows();
  // The texts of the whole batch are copied at once: the model's lock is taken once, not once per row, while the
  // cameras' answers keep arriving.
  std::vector<CCameraToolsModel::RowTexts> texts;
  // Borrows the vector of the previous batch so its memory is used again; it is swapped back at
  // the end.
  texts.swap(m_rowTexts);  // a nested batch (none is expected) would start with fresh entries
  m_model.CopyRowTexts(rows, &texts);
  // The list repaints once for the whole batch, not once per cell.
  const bool batch = rows.size() > 1;
  if (batch) m_list.SetRedraw(FALSE);
  int count = m_list.GetItemCount();  // refreshes add no rows; a camera listed twice loses one
  // texts[i] belongs to rows[i], so CopyRowTexts() must leave an entry for each pair. count goes
  // by reference because RefreshRow() lowers it when it deletes a row.
  for (size_t i = 0; i < rows.size(); ++i) RefreshRow(rows[i].first, rows[i].second, texts[i], count);
  if (batch) m_list.SetRedraw(TRUE);
  m_rowTexts.swap(texts);
  return 0;
}

void CPellanVisionToolsDlg::RefreshRow(LONGLONG handle, int code, const CCameraToolsModel::RowTexts& record,
                                       int& rowCount) {
  // Writes no cell. The full record is copied afresh because AutoUpgrade() needs more than the row
  // texts, and the camera may have logged out since the refresh was queued.
  if (code == kRowLoggedIn) {
    _SEARCH_DEVICE_INFO full;
    std::string serial;
    if (m_model.CopyByHandle(handle, &full, &serial) && full.lLoginHandle != 0) AutoUpgrade(full, serial);
    return;
  }
  // Stands before the test of record.loginHandle, so the surplus row goes whatever the copied
  // texts hold.
  if (code == kRowAddedTwice) {
    // The camera has its row already: the row made for its address goes, and the rows below move up.
    const int row = FindRowByHandle(handle);
    if (row < 0 || !m_list.DeleteItem(row)) return;
    rowCount = m_list.GetItemCount();
    // Deleting row 3 makes row 4 the new row 3, and the model has to know before the next refresh
    // of this batch is written.
    StoreRowNumbers();
    CString count;
    count.Format(L"%d", m_list.GetItemCount());
    SetDlgItemText(IDC_TOOLS_COUNT, count);
    return;
  }
  if (record.loginHandle == 0) return;
  // The row of a camera added by address is the one made for its login, wherever a sort moved it.
  const int added = code == kRowAddedSerial ? FindRowByHandle(handle) : -1;
  if (code == kRowAddedSerial && added < 0) return;  // its row is gone (a new search emptied the list)
  // For the other codes the model's number is good enough, because it is brought up to date after
  // sorts and deletions.
  const int row = added >= 0 ? added : record.row;
  if (row < 0 || row >= rowCount) return;
  switch (code) {
    case kRowStateAction:
      WriteCell(row, 4, record.state);
      WriteCell(row, 5, record.action);
      break;
    case kRowVersions:
      WriteCell(row, 6, record.oldVersion);
      WriteCell(row, 7, record.newVersion);
      break;
    case kRowUid: WriteCell(row, 2, Wide(record.uid)); break;
    case kRowAddedSerial:
      // The row of a camera added by address names it by its serial from now on.
      if (const DWORD_PTR data = m_list.GetRowData(row); data >= 1 && data <= m_rowSerials.size()) {
        m_rowSerials[data - 1] = record.serial;
        // With the handle cleared, FindRowByHandle() no longer matches this row, and
        // StoreRowNumbers() reports it by serial.
        m_rowHandles[data - 1] = 0;
        m_model.SetRow(record.serial, row);
      }
      WriteCell(row, 2, Wide(record.reportedSerial));
      WriteCell(row, 4, record.state);
      WriteCell(row, 5, record.action);
      WriteCell(row, 6, record.oldVersion);
      WriteCell(row, 7, record.newVersion);
      break;
    default: break;
  }
}

LRESULT CPellanVisionToolsDlg::OnSerialRowUpdate(WPARAM, LPARAM lParam) {
  // Owns the string from PostSerialRowUpdate(), so the early returns free it too. The camera may
  // have left the model while the message waited.
  std::unique_ptr<std::string> serial(reinterpret_cast<std::string*>(lParam));
  _SEARCH_DEVICE_INFO record;
  if (serial == nullptr || !m_model.CopyBySerial(*serial, &record)) return 0;
  if (record.nRow < 0 || record.nRow >= m_list.GetItemCount()) return 0;
  WriteCell(record.nRow, 4, record.strStateText);
  WriteCell(record.nRow, 5, record.strActionText);
  return 0;
}

void CPellanVisionToolsDlg::OnSelectAll() {
  for (int row = 0; row < m_list.GetItemCount(); ++row) m_list.SetCheck(row, TRUE);
}

void CPellanVisionToolsDlg::OnInvertSelection() {
  for (int row = 0; row < m_list.GetItemCount(); ++row) m_list.SetCheck(row, !m_list.GetCheck(row));
}

// ---------------------------------------------------------------------------------------------------------------
// Preview.

void CPellanVisionToolsDlg::OnListDblClk(NMHDR*, LRESULT* result) {
  if (result != nullptr) *result = 0;
  // True means that the conflict question has used up the double-click, whatever the answer was;
  // the preview starts if there was no conflict to ask about.
  if (!ResolveAddressConflict()) PreviewSelectedRow();
}

bool CPellanVisionToolsDlg::ResolveAddressConflict() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  _SEARCH_DEVICE_INFO record;
  // The second answer is kept as the raw bytes of a search record, so any other size, such as
  // empty, means that there is none to offer.
  if (row < 0 || !m_model.CopyBySerial(RowSerial(row), &record) ||
      record.strConflictRecord.size() != sizeof(_IPC_SEARCH_RECORD))
    return false;
  _IPC_SEARCH_RECORD other;
  std::memcpy(&other, record.strConflictRecord.data(), sizeof(other));
  // The four fillers are the serial, the address in use and the other address twice; a translation
  // has to keep that order.
  const CString question =
      FillText(GetText("TIP_TOOLS_SERIAL_CONFLICT_ASK",
                       L"设备%s在%s登录。%s也以此序列号应答,若它不是这台设备,在那里登录会让它拿到登录凭据。改为在%s登录吗？"),
               {CString(win::ToWide(RowSerial(row), CP_UTF8).c_str()),
                CString(win::ToWide(FieldText(record.SearchRecord.IpAddress), CP_UTF8).c_str()),
                CString(win::ToWide(FieldText(other.IpAddress), CP_UTF8).c_str()),
                CString(win::ToWide(FieldText(other.IpAddress), CP_UTF8).c_str())});
  if (MessageBox(question, g_strMsgTitle, MB_YESNO | MB_ICONWARNING) != IDYES) return true;
  m_model.MoveToConflictAddress(RowSerial(row), SwitchOn("IDC_BTN_AUTOUPLOAD"));
  // Copied again, since the record above was read before the move and shows the old address.
  if (m_model.CopyBySerial(RowSerial(row), &record)) UpdateDeviceRow(record);
  return true;
}

void CPellanVisionToolsDlg::PreviewSelectedRow() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  _SEARCH_DEVICE_INFO record;
  if (!m_model.CopyBySerial(RowSerial(row), &record)) return;
  // The inner window is preferred, and the outer control serves while there is no inner one.
  HWND window = m_video.Inner().GetSafeHwnd() != nullptr ? m_video.Inner().GetSafeHwnd() : m_video.GetSafeHwnd();
  // The stream flag is read at this moment, so a change of that box takes effect with the next
  // preview. The sound box differs: its handler passes the change to the preview at once.
  m_preview.Start(record.lLoginHandle, FieldText(record.SearchRecord.IpAddress), record.strLoginUser,
                  record.strLoginPassword, record.SearchRecord.MediaPort, m_nTpsFlag != 0, window,
                  GetSystemSettings().BufferTick);
}

void CPellanVisionToolsDlg::OnPlayDeviceSound() {
  m_nSoundFlag = m_chkSound.GetCheck() != 0 ? 1 : 0;
  m_preview.SetSound(m_nSoundFlag != 0);
}

void CPellanVisionToolsDlg::OnPlayTpsStream() { m_nTpsFlag = m_chkTps.GetCheck() != 0 ? 1 : 0; }

LRESULT CPellanVisionToolsDlg::OnListSorted(WPARAM, LPARAM) {
  // The row data move with the rows, so the page still knows its cameras after a sort; the model's
  // row numbers are what went stale.
  StoreRowNumbers();
  return 0;
}

std::vector<std::string> CPellanVisionToolsDlg::CheckedSerials() {
  std::vector<std::string> serials;
  CheckedSerials(&serials);
  return serials;
}

// Fills the caller's vector and reuses its strings, so repeated calls need fewer allocations. Rows
// whose data fit no stored serial are left out.
void CPellanVisionToolsDlg::CheckedSerials(std::vector<std::string>* serials) {
  // The check boxes are read at once: a batch command over hundreds of rows does not ask each row.
  const std::vector<int> rows = m_list.GetCheckedItems();
  size_t count = 0;
  for (const int row : rows) {
    const DWORD_PTR data = m_list.GetRowData(row);
    if (data < 1 || data > m_rowSerials.size()) continue;
    // Assigned over the strings already there, in their room.
    if (count < serials->size()) {
      (*serials)[count] = m_rowSerials[data - 1];
    } else {
      serials->push_back(m_rowSerials[data - 1]);
    }
    ++count;
  }
  // Cuts off what an earlier, longer selection left: five serials before and three now leaves
  // three.
  serials->resize(count);
}

CPellanVisionToolsDlg* OpenCameraToolsPage(CWnd* parent, const wchar_t* lang) {
  auto page = std::make_unique<CPellanVisionToolsDlg>(parent, lang);
  // On failure the page is still owned by the pointer above and is deleted on return; the caller
  // gets null and the log an entry.
  if (!page->Create(IDD_PELLANVISIONTOOLS_DLG, parent)) {
    Json::Value entry;
    entry["ac"] = "cameratools";
    entry["msg"] = "the camera tools page could not be made";
    entry["func"] = __func__;
    WRITE_LOG(entry, 1);
    return nullptr;
  }
  // From here the window exists and the caller holds the page through a plain pointer.
  return page.release();
}
