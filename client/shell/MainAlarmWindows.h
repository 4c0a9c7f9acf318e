// CMainAlarmWindows: the main window's alarm windows. What CAlarmWindows leaves to the main window comes from it:
// the pending alarms, badge and removal of its tab bar, its alarm type names and language, its alarm list, and
// the main window itself as the owner of the video windows. UI thread only.
#pragma once

#include "client/capture/AlarmWindows.h"

class CRanvikClientDlg;

class CMainAlarmWindows : public CAlarmWindows {
 public:
  explicit CMainAlarmWindows(CRanvikClientDlg* main) : m_pMain(main) {}
  // The video windows go while this object can still answer them.
  ~CMainAlarmWindows() override { DestroyAll(); }

  CPendingAlarmStore* PendingAlarms() override;
  void UpdateAlarmBadge() override;
  int RemovePendingAlarm(int64_t alarmId) override;
  CString AlarmTypeName(int code) override;
  CWnd* MainWindow() override;
  CString Language() override;

 protected:
  void ShowAlarmList() override;
  void RefreshOpenList() override;

 private:
  CRanvikClientDlg* m_pMain;
};
