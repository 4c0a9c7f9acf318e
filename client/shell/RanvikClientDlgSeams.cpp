// What the device layer gives the main window: the device logins of the worker, the handlers of the camera
// SDK's callbacks, the processing of a received capture record and the alarm writer's stop. Until the device
// layer fills them, devices are not logged in, reports are not queued and nothing is written.
#include "client/shell/RanvikClientDlg.h"

int CRanvikClientDlg::LoginAllDevice() { return 0; }

int CRanvikClientDlg::ProcessReceivedRecord(_RECV_ITEM*) { return 0; }

void CRanvikClientDlg::StopAlarmWriter() {}

void CRanvikClientDlg::FreeFaceDetector() {}

LONG CRanvikClientDlg::OnStatusEvent(LONGLONG, DWORD, char*, LONG) { return 0; }

LONG CRanvikClientDlg::OnAUXResponse(LONGLONG, DWORD, char*, LONG) { return 0; }

LONG CRanvikClientDlg::StatusEventCallBack(LONGLONG loginHandle, LONG code, char* data, LONG length, void* user) {
  auto* dialog = static_cast<CRanvikClientDlg*>(user);
  return dialog == nullptr ? 0 : dialog->OnStatusEvent(loginHandle, static_cast<DWORD>(code), data, length);
}

LONG CRanvikClientDlg::AUXResponseCallBack(LONGLONG loginHandle, DWORD value, char* data, LONG length, void* user) {
  auto* dialog = static_cast<CRanvikClientDlg*>(user);
  if (dialog != nullptr) dialog->OnAUXResponse(loginHandle, value, data, length);
  return 0;
}

LONG CRanvikClientDlg::SearchStatusCallBack(LONGLONG, LONG, char*, void*) { return 0; }
