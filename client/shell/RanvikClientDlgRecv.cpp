// The main window's side of written alarms on the UI thread, its settings copy and the alarm type names.
#include "client/shell/RanvikClientDlg.h"

#include "client/capture/AlarmWindows.h"

#include <memory>

#include "client/AlarmPresentation.h"
#include "client/UserLogTypes.h"
#include "client/shell/ReceivePaths.h"

// Keeps the window's settings copy current and reacts to camera and alarm messages. ReloadSettings
// refreshes m_settings and passes it on to m_pReceive, whose alarm settings OnAlarmSaved consults.
// The two message handlers take ownership of the heap object in lParam and turn it into a user log
// entry or a pop-up.
int CRanvikClientDlg::ReloadSettings() {
  m_settings = GetSystemSettings();
  m_pReceive->ReloadSettings(m_settings);
  return 0;
}

CString CRanvikClientDlg::GetAlarmTypeName(unsigned type) { return AlarmTypeName(*this, type); }

// Pages not created yet are null, and the cast leaves them null, so they are skipped like dialogs
// that are not a CLang.
int CRanvikClientDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  CDialog* const pages[] = {
      m_pTabDlg,         m_pLeftViewDlg,          m_pUserMainDlg,       m_pDeviceMainDlg, m_pDeviceCfgMainDlg,
      m_pPlayBackMngDlg, m_pVideoManagerDlg,      m_pAIMainDlg,         m_pAttendMainDlg, m_pSystemMainCfgDlg,
      m_pSignInMainDlg,  m_pTemperatureFilterDlg, m_pAlarmRecordListDlg};
  for (CDialog* page : pages) {
    if (CLang* lang = dynamic_cast<CLang*>(page)) lang->SetLanguage(GetLanguage());
  }
  return 0;
}

LRESULT CRanvikClientDlg::OnCameraDrops(WPARAM, LPARAM lParam) {
  // Owning the notice from the first line frees it on every return path.
  std::unique_ptr<CameraDropNotice> notice(reinterpret_cast<CameraDropNotice*>(lParam));
  if (!notice) return 0;
  const auto number = [](int64_t value) { return CString(std::to_wstring(value).c_str()); };
  AddUserLog(USERLOG_CAMERADROP, "USERLOG_INFO_CAMERADROP", L"摄像机“%s”（编号 %s）发送过快，已丢弃抓拍 %s 条、报警 %s 条",
             {notice->name, number(notice->deviceId), number(notice->captures), number(notice->alarms)});
  return 0;
}

LRESULT CRanvikClientDlg::OnAlarmSaved(WPARAM wParam, LPARAM lParam) {
  std::unique_ptr<Json::Value> message(reinterpret_cast<Json::Value*>(lParam));
  // wParam is the alarm's id, and zero is ignored. The message is already owned by then, so it is
  // freed in that case too.
  if (wParam == 0 || !message) return 0;
  // The alarm list and the camera's alarm video window, by the pop-up settings of the alarm's type.
  const _ALARM_POPUP_CHOICE choice = ChooseAlarmPopup(*message, *m_pReceive->AlarmSettings());
  Json::Value entry;
  entry["ac"] = "alarm";
  entry["msg"] = "alarm saved";
  entry["id"] = (*message)["id"];
  entry["list"] = choice.showList;
  entry["video"] = choice.showVideo;
  entry["f"] = __FILE__;
  entry["ln"] = __LINE__;
  entry["func"] = "CRanvikClientDlg::OnAlarmSaved";
  g_WriteLog.Write(entry, 3);
  // The choice is logged above even when there is no m_pAlarmWindows to show it.
  if (m_pAlarmWindows)
    m_pAlarmWindows->ShowAlarmPopup(static_cast<int64_t>(wParam), *message, choice.showList != 0,
                                    choice.showVideo != 0);
  return 0;
}
