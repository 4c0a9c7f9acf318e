/*
 * Wraps a month calendar in a modal dialog and shows in its title how the calendar's search went.
 * OnInitDialog gives the calendar a device id and a lookup function, then creates it; from there
 * on the calendar answers with WM_CALENDAR_* messages, which WindowProc turns into title texts or
 * the dialog's end. The lookup, FindCachedCamera, touches no dialog state and only fills its
 * caller's record.
 */
#include "client/video/PlaybackCalendar.h"

#include "core/AppMessages.h"
#include "core/Globals.h"
#include "client/DataCache.h"
#include "platform/ui/dc.h"
#include "resources/resource.h"

namespace {

constexpr int kCaptionStrip = 30;
constexpr DWORD kCalendarStyle = 0x50000008;

// The calendar's camera from the data cache, copied under the cache's lock (scan worker).
bool FindCachedCamera(int64_t deviceId, CalendarCamera& camera) {
  CString idText;
  idText.Format(L"%lld", static_cast<long long>(deviceId));
  _DEVICE_INFO device;
  if (g_pDataCache == nullptr || !g_pDataCache->getDeviceCopy(idText, device)) return false;
  camera.ip = device.ip;
  camera.name = device.name;
  camera.idText = device.idText;
  _RECORD_PROJECT plan;
  // A device without a plan still counts as found: the outcome goes into planned, and the function
  // returns true either way.
  camera.planned = g_pDataCache->getRecordProject(plan, device.RecProjId);
  camera.dirs[0] = plan.Dir1;
  camera.dirs[1] = plan.Dir2;
  camera.dirs[2] = plan.Dir3;
  return true;
}

}  // namespace

IMPLEMENT_DYNAMIC(CPlaybackCalendar, TBaseDialog)

BEGIN_MESSAGE_MAP(CPlaybackCalendar, TBaseDialog)
  ON_BN_CLICKED(IDC_PLAYBACKCAL_CLOSE, OnClose)
END_MESSAGE_MAP()

CPlaybackCalendar::CPlaybackCalendar(const wchar_t* lang)
    : TBaseDialog(IDD_PLAYBACK_CALENDAR, nullptr, L"", lang), m_calendar(lang), m_btnClose(4) {}

CPlaybackCalendar::~CPlaybackCalendar() = default;

void CPlaybackCalendar::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_PLAYBACKCAL_CLOSE, m_btnClose);
  DDX_Control(dx, IDC_PLAYBACKCAL_STATIC, m_static);
}

BOOL CPlaybackCalendar::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  SetTitle(GetText("PLAYBACK_CALE_LOADDING", L"查询录像中..."), kTitleColor);
  // The scan reads the device id when the calendar is created.
  m_calendar.m_nDeviceId = m_nDeviceId;
  // Set before Create, so that a scan started by the creation already has its lookup.
  m_calendar.m_fnFindCamera = FindCachedCamera;
  m_calendar.Create(kCalendarStyle, 0, 0, this);
  m_calendar.m_crBack = RGB(204, 204, 204);
  m_calendar.ApplyColors();
  m_btnClose.LoadImage(g_strSkinDir + L"close.png", 4);
  CRect client;
  GetClientRect(&client);
  // The calendar gets what is left below the caption strip: a client 300 high gives it 270, from y
  // = 30.
  m_calendar.MoveWindow(client.left, client.top + kCaptionStrip, client.Width(), client.Height() - kCaptionStrip,
                        TRUE);
  return TRUE;
}

LRESULT CPlaybackCalendar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // No case returns, so a message handled here still reaches the base class afterwards.
  switch (message) {
    case WM_CALENDAR_SELECT: EndDialog(IDOK); break;
    case WM_CALENDAR_SCAN_BEGIN: SetTitle(GetText("PLAYBACK_CALE_LOADDING", L"查询录像中..."), kTitleColor); break;
    case WM_CALENDAR_SCAN_END:
      // A search that ended well but marked no day gets its own text, distinct from the failure
      // text.
      if (m_calendar.GetMarkedDayCount() == 0) {
        SetTitle(GetText("PLAYBACK_NORECFILE", L"当前月没有任何文件"), kTitleColor);
      } else {
        SetDlgItemText(IDC_PLAYBACKCAL_STATIC, CString(L' ', 31));
        SetTitle(L"", kTitleColor);
      }
      Invalidate();
      break;
    case WM_CALENDAR_SCAN_FAIL:
      SetTitle(GetText("PLAYBACK_FIDNFILE_FAIL", L"查询文件失败"), kTitleColor);
      Invalidate();
      break;
    default: break;
  }
  return TBaseDialog::WindowProc(message, wParam, lParam);
}

HBRUSH CPlaybackCalendar::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  HBRUSH brush = TBaseDialog::OnCtlColor(dc, wnd, ctlColor);
  // The base class's brush is dropped for buttons and statics: the hollow one paints nothing
  // behind them, and a stock object needs no deletion.
  if (ctlColor == CTLCOLOR_BTN || ctlColor == CTLCOLOR_STATIC) {
    dc->SetBkMode(TRANSPARENT);
    return reinterpret_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
  }
  return brush;
}

void CPlaybackCalendar::OnClose() { EndDialog(IDCANCEL); }
