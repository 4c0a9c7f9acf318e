/*
 * Passes each request on to the main window or its tab bar, looked up anew at every call, so a
 * missing window gives a fallback answer or no action instead of a crash.
 */
#include "client/shell/MainAlarmWindows.h"

#include "client/capture/AlarmRecordListDlg.h"
#include "client/shell/RanvikClientDlg.h"
#include "client/shell/TabDlg.h"

namespace {

// Null also when m_pTabDlg is unset or is not a CTabDlg, so callers need only this one test.
CTabDlg* TabBar(CRanvikClientDlg* main) { return main != nullptr ? dynamic_cast<CTabDlg*>(main->m_pTabDlg) : nullptr; }

}  // namespace

CPendingAlarmStore* CMainAlarmWindows::PendingAlarms() {
  CTabDlg* bar = TabBar(m_pMain);
  return bar != nullptr ? bar->PendingAlarms() : nullptr;
}

void CMainAlarmWindows::UpdateAlarmBadge() {
  if (CTabDlg* bar = TabBar(m_pMain)) bar->UpdateAlarmCount();
}

int CMainAlarmWindows::RemovePendingAlarm(int64_t alarmId) {
  CTabDlg* bar = TabBar(m_pMain);
  return bar != nullptr ? bar->RemovePendingAlarm(alarmId) : -1;
}

CString CMainAlarmWindows::AlarmTypeName(int code) {
  // A negative code wraps: -1 is looked up as 4294967295.
  return m_pMain != nullptr ? m_pMain->GetAlarmTypeName(static_cast<unsigned>(code)) : CString();
}

CWnd* CMainAlarmWindows::MainWindow() { return m_pMain; }

CString CMainAlarmWindows::Language() {
  return m_pMain != nullptr ? m_pMain->GetLanguage() : CAlarmWindows::Language();
}

void CMainAlarmWindows::ShowAlarmList() {
  if (m_pMain != nullptr) m_pMain->ShowAlarmList();
}

void CMainAlarmWindows::RefreshOpenList() {
  auto* list = m_pMain != nullptr ? dynamic_cast<CAlarmRecordListDlg*>(m_pMain->m_pAlarmRecordListDlg) : nullptr;
  // The dialog object can exist without a window, and a hidden list is not refreshed.
  if (list != nullptr && ::IsWindow(list->GetSafeHwnd()) && list->IsWindowVisible()) list->RefreshSoon();
}
