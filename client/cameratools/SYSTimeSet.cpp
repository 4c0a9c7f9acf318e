/*
 * Edits a camera time configuration in a dialog and sends it to the cameras checked on the owning
 * page. OnInitDialog fills the lists, whose positions OnSave later turns into configuration
 * values, so the order of the entries matters. The mode list decides which rows are shown, how
 * LayoutScrolled places them and which fields OnSave checks. OnSave gathers everything into one
 * TimeConfig, lets TimeConfigBody check it and build the text, and hands the result to the page's
 * model. The constructor calls InstallLangWindowHost before the base class is constructed.
 */
#include "client/cameratools/SYSTimeSet.h"

#include <ctime>
#include <initializer_list>
#include <vector>

#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "client/SystemSettings.h"
#include "client/cameratools/FixedLayout.h"
#include "client/cameratools/PellanVisionToolsDlg.h"
#include "client/AppServices.h"
#include "platform/ui/datetime.h"
#include "platform/ui/dc.h"
#include "platform/win/codepage.h"
#include "resources/resource.h"

namespace {

// The rows of the two modes; OnModeChange shows one set and hides the other. A control added to a
// mode belongs in its list here and in the matching branch of LayoutScrolled.
constexpr int kNetworkRows[] = {IDC_TMSET_SERVERLABEL,   IDC_TMSET_SERVER,   IDC_TMSET_PORTLABEL, IDC_TMSET_PORT,
                                IDC_TMSET_INTERVALLABEL, IDC_TMSET_INTERVAL, IDC_TMSET_SECOND};
constexpr int kManualRows[] = {IDC_TMSET_TIMELABEL, IDC_TMSET_TIME, IDC_TMSET_AUTOSYNC};
constexpr int kDstDetails[] = {IDC_TMSET_STARTMONTH, IDC_TMSET_STARTWEEK, IDC_TMSET_STARTDAY,
                               IDC_TMSET_STARTTIME,  IDC_TMSET_ENDMONTH,  IDC_TMSET_ENDWEEK,
                               IDC_TMSET_ENDDAY,     IDC_TMSET_ENDTIME,   IDC_TMSET_DELTA};

// Fallback texts for the language lookup. Their positions carry meaning: the weekdays start with
// Sunday as 0, and the offsets rise in steps of 30 minutes, which OnSave relies on when it
// computes dstDelta.
const wchar_t* const kWeeks[] = {L"第1周", L"第2周", L"第3周", L"第4周", L"第5周"};
const wchar_t* const kWeekdays[] = {L"星期日", L"星期一", L"星期二", L"星期三", L"星期四", L"星期五", L"星期六"};
const wchar_t* const kDeltas[] = {L"30分钟", L"60分钟", L"90分钟", L"120分钟"};

// This computer's standard offset from UTC in minutes (east positive).
int StandardOffsetMinutes() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  long offset = local.tm_gmtoff;
  // tm_gmtoff includes daylight saving, taken here as one hour. A computer at UTC+2 in summer has
  // 7200 - 3600 = 3600 seconds, so 60 minutes is returned and the zone list opens on the standard
  // zone.
  if (local.tm_isdst > 0) offset -= 3600;
  return static_cast<int>(offset / 60);
}

// Local wall time of this computer. std::tm counts years from 1900 and months from 0, SYSTEMTIME
// uses the plain year and months from 1, hence the two additions; weekdays start with Sunday as 0
// in both. The milliseconds stay 0.
SYSTEMTIME Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(local.tm_year + 1900);
  time.wMonth = static_cast<WORD>(local.tm_mon + 1);
  time.wDay = static_cast<WORD>(local.tm_mday);
  time.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time.wHour = static_cast<WORD>(local.tm_hour);
  time.wMinute = static_cast<WORD>(local.tm_min);
  time.wSecond = static_cast<WORD>(local.tm_sec);
  return time;
}

using tools::Place;
using tools::TextWidth;

}  // namespace

IMPLEMENT_DYNAMIC(CSYSTimeSet, TBaseDialog)

BEGIN_MESSAGE_MAP(CSYSTimeSet, TBaseDialog)
ON_BN_CLICKED(IDC_TMSET_SAVE, OnSave)
ON_BN_CLICKED(IDC_TMSET_AUTOSYNC, OnAutoSync)
ON_CBN_SELCHANGE(IDC_TMSET_MODE, OnModeChange)
ON_CBN_SELCHANGE(IDC_TMSET_DST, OnDstChange)
ON_WM_TIMER()
END_MESSAGE_MAP()

CSYSTimeSet::CSYSTimeSet(CPellanVisionToolsDlg* parent, const wchar_t* lang)
    : TBaseDialog(IDD_SYSTIMESET_DLG, parent, L"", (InstallLangWindowHost(), lang)), m_pPage(parent) {
  m_nCloseButton = 1;
}

CSYSTimeSet::~CSYSTimeSet() = default;

// Empties the list first, so a second call replaces the entries instead of adding to them.
// selected is a zero-based position.
void CSYSTimeSet::Fill(int id, const std::vector<CString>& entries, int selected) {
  SendDlgItemMessage(id, CB_RESETCONTENT);
  for (const CString& entry : entries) {
    SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const wchar_t*>(entry)));
  }
  SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(selected));
}

// Position of the chosen entry, or -1 when nothing is selected; callers that index a table with it
// must check the range.
int CSYSTimeSet::Selected(int id) { return static_cast<int>(SendDlgItemMessage(id, CB_GETCURSEL)); }

CString CSYSTimeSet::Text(int id) {
  CString text;
  GetDlgItemText(id, text);
  return text;
}

BOOL CSYSTimeSet::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  // 0 lies below the lower bounds that CheckNetworkTimeFields passes for port and interval (1 and
  // 60), so network mode needs both filled in before saving.
  SetDlgItemText(IDC_TMSET_PORT, L"0");
  SetDlgItemText(IDC_TMSET_INTERVAL, L"0");
  const bool chinese = CString(GetLanguage()) == L"zh-cn";
  std::vector<CString> zones;
  for (const TimeZoneEntry& entry : TimeZoneTable()) zones.emplace_back(chinese ? entry.text : entry.label);
  // The zones go in table order, because OnSave uses the selected position as an index into the
  // same TimeZoneTable.
  Fill(IDC_TMSET_ZONE, zones, DefaultTimeZoneIndex(StandardOffsetMinutes()));
  auto* picker = static_cast<CDateTimeCtrl*>(GetDlgItem(IDC_TMSET_TIME));
  picker->SetFormat(L"yyyy-MM-dd HH:mm:ss");
  const SYSTEMTIME now = Now();
  picker->SetTime(&now);
  static_cast<CDateTimeCtrl*>(GetDlgItem(IDC_TMSET_STARTTIME))->SetTime(&now);
  static_cast<CDateTimeCtrl*>(GetDlgItem(IDC_TMSET_ENDTIME))->SetTime(&now);

  SetItemText(IDC_TMSET_HEADER, "IDS_STR_ZH_CN_TIMESETUP_TITLE", L"时钟设置");
  SetItemText(IDC_TMSET_GROUP, "IDS_STR_ZH_CN_TIMESETUP_TITLE", L"时钟设置");
  SetItemText(IDC_TMSET_MODELABEL, "IDS_STR_ZH_CN_TIMESETUP_TIPS1", L"更新方式");
  SetItemText(IDC_TMSET_ZONELABEL, "IDS_STR_ZH_CN_TIMESETUP_TIPS2", L"时区设置");
  SetItemText(IDC_TMSET_SERVERLABEL, "IDS_STR_ZH_CN_TIMESETUP_TIPS5", L"NTP服务器IP");
  SetItemText(IDC_TMSET_PORTLABEL, "IDS_STR_ZH_CN_TIMESETUP_TIPS6", L"NTP服务器端口(1-65535)");
  SetItemText(IDC_TMSET_INTERVALLABEL, "IDS_STR_ZH_CN_TIMESETUP_TIPS7", L"更新周期(60-999999)");
  SetItemText(IDC_TMSET_SECOND, "IDS_STR_ZH_CN_SECOND", L"秒");
  SetItemText(IDC_TMSET_TIMELABEL, "IDS_STR_ZH_CN_TIME", L"时间");
  SetItemText(IDC_TMSET_AUTOSYNC, "IDS_STR_ZH_CN_TIMESETUP_TIPS3", L"自动同步");
  SetItemText(IDC_TMSET_SAVE, "IDS_STR_ZH_CN_SAVE", L"保存");
  Fill(IDC_TMSET_MODE,
       {GetText("IDS_STR_ZH_CN_TIMESETUP_TIPS4", L"NTP校时"), GetText("IDS_STR_ZH_CN_MANUAL", L"手动设置")}, 0);
  Fill(IDC_TMSET_DST, {GetText("IDS_STR_ZH_CN_DISABLE", L"禁用"), GetText("IDS_STR_ZH_CN_ENABLE", L"启用")}, 0);
  // Five characters are enough for port 65535 and six for interval 999999; the ranges themselves
  // are checked on Save.
  SendDlgItemMessage(IDC_TMSET_PORT, EM_LIMITTEXT, 5);
  SendDlgItemMessage(IDC_TMSET_INTERVAL, EM_LIMITTEXT, 6);
  std::vector<CString> months, weeks, weekdays, deltas;
  for (int m = 1; m <= 12; ++m) {
    CString number;
    number.Format(L"%d", m);
    // Month keys count from 1 (mon1 to mon12), while the week, weekday and offset keys below count
    // from 0. The number itself is the fallback text of a month.
    const std::string key = "mon" + std::to_string(m);
    months.push_back(GetText(key.c_str(), number));
  }
  for (int w = 0; w < 5; ++w) weeks.push_back(GetText(("monthweek" + std::to_string(w)).c_str(), kWeeks[w]));
  for (int d = 0; d < 7; ++d) weekdays.push_back(GetText(("timeweek" + std::to_string(d)).c_str(), kWeekdays[d]));
  for (int v = 0; v < 4; ++v) deltas.push_back(GetText(("dstvalue" + std::to_string(v)).c_str(), kDeltas[v]));
  Fill(IDC_TMSET_STARTMONTH, months, 0);
  Fill(IDC_TMSET_ENDMONTH, months, 0);
  Fill(IDC_TMSET_STARTWEEK, weeks, 0);
  Fill(IDC_TMSET_ENDWEEK, weeks, 0);
  Fill(IDC_TMSET_STARTDAY, weekdays, 0);
  Fill(IDC_TMSET_ENDDAY, weekdays, 0);
  Fill(IDC_TMSET_DELTA, deltas, 0);
  SetItemText(IDC_TMSET_DSTLABEL, "IDC_SYS_TMSET_DSTENABLE_NAME", L"启用夏令时");
  SetItemText(IDC_TMSET_STARTLABEL, "IDC_SYS_TMSET_DSTSTARTTM_NAME", L"夏令时开始时间");
  SetItemText(IDC_TMSET_ENDLABEL, "IDC_SYS_TMSET_DSTENDTM_NAME", L"夏令时结束时间");
  SetItemText(IDC_TMSET_DELTALABEL, "IDC_SYS_TMSET_DADET_NAME", L"偏移时间");
  const CString title = GetText("IDD_DLG_SYS_TMSET", L"修改系统时间");
  SetWindowText(title);
  // Needs the daylight saving list filled and selected. It opens on its first entry, disabled, so
  // the detail fields start greyed out.
  OnDstChange();
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  SetTitle(title, RGB(255, 255, 255));
  SetCloseButton();
  // Comes after the mode list is filled, since it reads the selection to hide the rows of the
  // other mode and to lay out the dialog.
  OnModeChange();
  return TRUE;
}

BOOL CSYSTimeSet::PreTranslateMessage(MSG* msg) {
  // Swallows Enter and Escape, which a dialog would otherwise treat as OK and Cancel, so a key
  // pressed while typing does not close the window.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
  return TBaseDialog::PreTranslateMessage(msg);
}

// Visibility and layout must change together: LayoutScrolled positions only the rows of the
// selected mode, so a row of the other mode left visible would stay at its old place.
void CSYSTimeSet::OnModeChange() {
  const bool manual = Selected(IDC_TMSET_MODE) == 1;
  for (int id : kNetworkRows) GetDlgItem(id)->ShowWindow(manual ? SW_HIDE : SW_SHOW);
  for (int id : kManualRows) GetDlgItem(id)->ShowWindow(manual ? SW_SHOW : SW_HIDE);
  Relayout();
  Invalidate();
}

void CSYSTimeSet::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  // A size message can arrive while the window is being created, before its controls exist;
  // without the Save button there is nothing to lay out yet.
  if (GetDlgItem(IDC_TMSET_SAVE) != nullptr) Relayout();
}

void CSYSTimeSet::OnLButtonDown(UINT flags, CPoint point) {
  // A click on the dialog's own surface moves the focus to the header, away from the field being
  // edited.
  if (CWnd* header = GetDlgItem(IDC_TMSET_HEADER)) header->SetFocus();
  TBaseDialog::OnLButtonDown(flags, point);
}

int CSYSTimeSet::LayoutScrolled(int x, int y, int, int) {
  CWnd* header = GetDlgItem(IDC_TMSET_HEADER);
  if (header == nullptr || GetDlgItem(IDC_TMSET_SAVE) == nullptr) return 0;
  // Below the 40-pixel title bar, 5 pixels in from every side, then 10 to the right.
  const int left = x + 5 + 10;
  const int top = y + 40 + 5;
  Place(this, IDC_TMSET_HEADER, left + 30, top, TextWidth(header) + 350, 18);
  Place(this, IDC_TMSET_LINE, left, top + 20, 772, 1);
  SetLayout(left + 22, 160, 5, 26);
  PlaceAt(IDC_TMSET_GROUP, left, top + 25);
  constexpr int kHeight = 22;
  // Appends the terminating 0 that PlaceRowList gets at the end of its ids, so callers list only
  // the controls that continue the row placed just before.
  const auto sameRow = [this](std::initializer_list<int> ids) {
    std::vector<int> list(ids);
    list.push_back(0);
    PlaceRowList(list.data(), -1, -1, -1, -1, 5);
  };
  PlaceRowById(IDC_TMSET_MODELABEL, IDC_TMSET_MODE, kHeight, -1, 140);
  PlaceRowById(IDC_TMSET_ZONELABEL, IDC_TMSET_ZONE, kHeight, -1, 270);
  // Both branches begin at the same position below the zone row, and the daylight saving rows
  // follow whichever was placed. The order of these calls is the order of the rows on screen.
  if (Selected(IDC_TMSET_MODE) == 1) {
    PlaceRowById(IDC_TMSET_TIMELABEL, IDC_TMSET_TIME, kHeight, -1, 140);
    sameRow({IDC_TMSET_AUTOSYNC});
  } else {
    PlaceRowById(IDC_TMSET_SERVERLABEL, IDC_TMSET_SERVER, kHeight, -1, 140);
    PlaceRowById(IDC_TMSET_PORTLABEL, IDC_TMSET_PORT, kHeight, -1, 140);
    PlaceRowById(IDC_TMSET_INTERVALLABEL, IDC_TMSET_INTERVAL, kHeight, -1, 140);
    sameRow({IDC_TMSET_SECOND});
  }
  PlaceRowById(IDC_TMSET_DSTLABEL, IDC_TMSET_DST, kHeight, -1, 140);
  PlaceRowById(IDC_TMSET_STARTLABEL, IDC_TMSET_STARTMONTH, kHeight, -1, 80);
  sameRow({IDC_TMSET_STARTWEEK, IDC_TMSET_STARTDAY, IDC_TMSET_STARTTIME});
  PlaceRowById(IDC_TMSET_ENDLABEL, IDC_TMSET_ENDMONTH, kHeight, -1, 80);
  sameRow({IDC_TMSET_ENDWEEK, IDC_TMSET_ENDDAY, IDC_TMSET_ENDTIME});
  PlaceRowById(IDC_TMSET_DELTALABEL, IDC_TMSET_DELTA, kHeight, -1, 140);
  // Wide enough for the Save button, which ends at x + 15 + 480 + 80 = x + 575.
  m_nContentWidth = 580;
  // Called after the last row is placed; the bottom it returns positions the Save button and gives
  // the content height.
  const int groupBottom = GrowRow(IDC_TMSET_GROUP, 575);
  Place(this, IDC_TMSET_SAVE, left + 480, groupBottom + 5, 80, 20);
  // Taken relative to top, so the height does not depend on the y the content is placed at. The
  // Save button ends 25 pixels below the group, within the 60 added.
  m_nContentHeight = groupBottom - top + 60;
  return 0;
}

// Only enables or disables the fields; OnSave reads them in either state.
void CSYSTimeSet::OnDstChange() { EnableControls(kDstDetails, std::size(kDstDetails), Selected(IDC_TMSET_DST) == 1); }

void CSYSTimeSet::OnAutoSync() {
  if (IsDlgButtonChecked(IDC_TMSET_AUTOSYNC)) {
    // Ticks once a second until the box is cleared or the window is destroyed. A change of mode
    // does not stop it.
    SetTimer(kSyncTimer, 1000, nullptr);
  } else {
    KillTimer(kSyncTimer);
  }
}

void CSYSTimeSet::OnTimer(UINT_PTR id) {
  if (id != kSyncTimer) return;
  const SYSTEMTIME now = Now();
  // Overwrites whatever was typed into the picker. Nothing is sent to a camera from here; the time
  // goes out with Save.
  static_cast<CDateTimeCtrl*>(GetDlgItem(IDC_TMSET_TIME))->SetTime(&now);
}

void CSYSTimeSet::OnSave() {
  // Checked before any field is read, so a user without the right gets this message and not one
  // about a wrong port.
  if (!AppServices().HasRight("syscfg", "devupgrade")) {
    ShowMessage(GetText("TOOLS_TIP_NORIGHT", L"您没有配置设备的权限"), g_strMsgTitle);
    return;
  }
  TimeConfig config;
  config.manual = Selected(IDC_TMSET_MODE) == 1;
  const int zone = Selected(IDC_TMSET_ZONE);
  const std::vector<TimeZoneEntry>& zones = TimeZoneTable();
  // Without a valid selection the zone falls back to 1200, the table's GMT+08:00 entry.
  config.zoneValue = zone >= 0 && zone < static_cast<int>(zones.size()) ? zones[zone].value : 1200;
  // The body has a time server section in manual mode too. It then carries the server from the
  // system settings and an interval of 60; in network mode the fields replace these values.
  config.server = GetSystemSettings().NtpServer;
  config.interval = "60";
  if (!config.manual) {
    CString server = Text(IDC_TMSET_SERVER);
    // Trims server in place, and that trimmed text is what gets sent. Each failure returns before
    // anything goes to a camera and leaves the dialog open for correction.
    switch (CheckNetworkTimeFields(Text(IDC_TMSET_PORT), Text(IDC_TMSET_INTERVAL), &server)) {
      case TimeFieldCheck::kBadPort:
        ShowMessage(GetText("IDS_STR_ZH_CN_MSG_TIPS126", L"NTP服务器端口错误"), g_strMsgTitle);
        return;
      case TimeFieldCheck::kBadInterval:
        ShowMessage(GetText("IDS_STR_ZH_CN_MSG_TIPS127", L"更新周期错误"), g_strMsgTitle);
        return;
      case TimeFieldCheck::kBadServer:
        ShowMessage(GetText("IDS_STR_ZH_CN_MSG_TIPS128", L"NTP服务器地址错误"), g_strMsgTitle);
        return;
      case TimeFieldCheck::kOk: break;
    }
    config.server = win::WideToAnsi(static_cast<const wchar_t*>(server));
    config.port = win::WideToAnsi(static_cast<const wchar_t*>(Text(IDC_TMSET_PORT)));
    config.interval = win::WideToAnsi(static_cast<const wchar_t*>(Text(IDC_TMSET_INTERVAL)));
  }
  config.dstEnable = Selected(IDC_TMSET_DST) == 1;
  SYSTEMTIME start{}, end{};
  // Only the time of day of these two pickers is used; the day comes from the month, week and
  // weekday lists.
  static_cast<CDateTimeCtrl*>(GetDlgItem(IDC_TMSET_STARTTIME))->GetTime(&start);
  static_cast<CDateTimeCtrl*>(GetDlgItem(IDC_TMSET_ENDTIME))->GetTime(&end);
  // Months and weeks count from 1 in the configuration but from 0 in the lists. The weekday is
  // taken as it is, with 0 for Sunday.
  config.startMonth = Selected(IDC_TMSET_STARTMONTH) + 1;
  config.startWeek = Selected(IDC_TMSET_STARTWEEK) + 1;
  config.startWeekday = Selected(IDC_TMSET_STARTDAY);
  config.startHour = start.wHour, config.startMinute = start.wMinute, config.startSecond = start.wSecond;
  config.endMonth = Selected(IDC_TMSET_ENDMONTH) + 1;
  config.endWeek = Selected(IDC_TMSET_ENDWEEK) + 1;
  config.endWeekday = Selected(IDC_TMSET_ENDDAY);
  config.endHour = end.wHour, config.endMinute = end.wMinute, config.endSecond = end.wSecond;
  // Position 0 gives 30 minutes, position 3 gives (3 + 1) * 30 = 120.
  config.dstDelta = (Selected(IDC_TMSET_DELTA) + 1) * 30;
  if (m_pPage == nullptr) return;
  // Read once, so in manual mode both commands go to the same cameras even if the check marks
  // change in between.
  const std::vector<std::string> serials = m_pPage->CheckedSerials();
  m_pPage->m_model.BatchWriteAUXString(serials, "SYSTEM_CONFIG_SET_MESSAGE", "222", BuildTimeConfigBody(config).c_str(),
                                       GetText("IDS_TIP_CHANGETIMER_MODE", L"设置时间模式"));
  if (!config.manual) return;
  SYSTEMTIME picked{};
  static_cast<CDateTimeCtrl*>(GetDlgItem(IDC_TMSET_TIME))->GetTime(&picked);
  // The picker's time is taken as wall time in the zone chosen in the dialog, not in this
  // computer's zone; BuildSetTimeBody derives the UTC time from that zone.
  const WallTime local{picked.wYear, picked.wMonth, picked.wDay, picked.wHour, picked.wMinute, picked.wSecond};
  m_pPage->m_model.BatchWriteAUXString(serials, "SYSTEM_CONTROL_MESSAGE", "1005",
                                       BuildSetTimeBody(local, config.zoneValue).c_str(),
                                       GetText("IDS_TIP_CHANGE_TIMEVAL", L"修改时间"));
}

void CSYSTimeSet::OnDestroy() {
  KillTimer(kSyncTimer);
  delete m_pMemDC;
  // Cleared before the base class handler runs, so that it cannot meet a pointer to the deleted
  // object.
  m_pMemDC = nullptr;
  TBaseDialog::OnDestroy();
}
