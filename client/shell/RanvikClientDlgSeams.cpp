// What the device layer gives the main window: the device logins of the start-up and the worker, the handlers
// of the camera SDK's callbacks, the processing of a received capture record and the alarm writer's stop.
// It also holds the main window's services to the pages.
#include "client/shell/RanvikClientDlg.h"

#include "client/devices/DevDlg.h"
#include "client/devices/pages/DeviceCfgSheetDlg.h"
#include "client/faces/FaceDetectClass.h"
#include "client/shell/ReceivePaths.h"
#include "client/shell/SdkRouting.h"
#include "client/video/RecordSystemThread.h"
#include "platform/win/thread.h"

int CRanvikClientDlg::LoginAllDevice() {
  if (g_pDevDlg == nullptr) return 0;
  // The start-up (UI thread) places the devices the logged-in user may see before the first login; the worker
  // logs in what is placed.
  if (GetCurrentThreadId() != m_dwThreadId.load() && g_pDevDlg->Generation() == 0)
    g_pDevDlg->RefreshDeviceTree(nullptr);
  return g_pDevDlg->LoginAllDevice();
}

int CRanvikClientDlg::ProcessReceivedRecord(_RECV_ITEM* item) {
  return m_pReceive->Receiver().ProcessReceivedRecord(item);
}

void CRanvikClientDlg::StopAlarmWriter() { m_pReceive->Writer().Stop(); }

void CRanvikClientDlg::FreeFaceDetector() { CFaceDetectClass::DeleteInstance(); }

LONG CRanvikClientDlg::OnStatusEvent(LONGLONG loginHandle, DWORD code, char* data, LONG length) {
  return RouteStatusEvent(*m_pReceive, m_recvQueue, &m_nAlarmCount, loginHandle, code, data, length);
}

LONG CRanvikClientDlg::OnAUXResponse(LONGLONG loginHandle, DWORD value, char* data, LONG length) {
  return RouteAuxReply(*m_pReceive, loginHandle, value, data, length);
}

LONG CRanvikClientDlg::StatusEventCallBack(LONGLONG loginHandle, LONG code, char* data, LONG length, void* user) {
  auto* dialog = static_cast<CRanvikClientDlg*>(user);
  if (dialog == nullptr) return 0;
  dialog->m_pReceive->ToolsSlot().Call(
      [&](ICameraToolsHandler& page) { page.OnStatusEvent(loginHandle, code, data, length); });
  return dialog->OnStatusEvent(loginHandle, static_cast<DWORD>(code), data, length);
}

LONG CRanvikClientDlg::AUXResponseCallBack(LONGLONG loginHandle, DWORD value, char* data, LONG length, void* user) {
  auto* dialog = static_cast<CRanvikClientDlg*>(user);
  if (dialog == nullptr) return 0;
  dialog->m_pReceive->ToolsSlot().Call([&](ICameraToolsHandler& page) {
    page.OnAuxResponse(loginHandle, value & 0x00FFFFFFu, value >> 24, data, length);
  });
  dialog->OnAUXResponse(loginHandle, value, data, length);
  return 0;
}

LONG CRanvikClientDlg::SearchStatusCallBack(LONGLONG reserved, LONG value, char* record, void* user) {
  auto* dialog = static_cast<CRanvikClientDlg*>(user);
  if (dialog == nullptr || record == nullptr) return 0;
  OfferSearchResultToDeviceList(record);
  dialog->m_pReceive->ToolsSlot().Call([&](ICameraToolsHandler& page) {
    _SEARCH_RESULT_MSG* message = NewSearchResultMessage(value, record, reserved);
    if (message != nullptr && !page.PostSearchResult(message)) delete message;
  });
  return 0;
}

void CRanvikClientDlg::WakeRecordHousekeeping() {
  if (m_pRecordThread != nullptr) m_pRecordThread->WakeUp();
}

void CRanvikClientDlg::RegisterCameraTools(ICameraToolsHandler* page) {
  if (m_pReceive == nullptr) return;
  if (page != nullptr) {
    m_pReceive->ToolsSlot().Register(page);
  } else {
    m_pReceive->ToolsSlot().Withdraw();
  }
}

void CRanvikClientDlg::SettingsSaved() {
  if (m_pTabDlg != nullptr && m_pTabDlg->GetSafeHwnd() != nullptr) m_pTabDlg->Invalidate();
  ReloadSettings();
}
