// The watchdog's start, the close flow and the shutdown order of the main window.
#include "client/shell/RanvikClientDlg.h"

#include "client/capture/AlarmWindows.h"

#include <limits.h>
#include <stdlib.h>

#include "core/PathUtil.h"
#include "client/RightsCatalogue.h"
#include "client/ShellMessages.h"
#include "client/shell/CameraSdk.h"
#include "client/shell/ExitDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/UserLoginDlg.h"
#include "client/shell/WatchdogControl.h"
#include "client/ModelRefreshThread.h"
#include "client/video/RecordSystemThread.h"
#include "platform/ui/app.h"
#include "platform/ui/modal.h"
#include "platform/win/path.h"

namespace {

void WriteToLog(Json::Value& entry, int level) { g_WriteLog.Write(entry, level); }

// The program folder in native form with symbolic links resolved, ending in "/".
std::string NativeProgramFolder() {
  std::string folder = win::ToNativePath(theApp.m_strProgramDir.GetString());
  char* real = realpath(folder.c_str(), nullptr);
  if (real != nullptr) {
    folder = real;
    free(real);
  }
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

template <class Page>
void DestroyPage(Page*& page) {
  if (page == nullptr) return;
  if (page->GetSafeHwnd() != nullptr) page->DestroyWindow();
  delete page;
  page = nullptr;
}

}  // namespace

bool CRanvikClientDlg::StartWatcher() {
  return ::StartWatcher(theApp.m_strProgramDir, GetExePath(), GetSafeHwnd(), WriteToLog);
}

void CRanvikClientDlg::EndWatchdog() { EndWatchdogLoop(NativeProgramFolder(), WriteToLog); }

void CRanvikClientDlg::OnCloseApp() {
  if (!HandlerRightHeld("video", "closeapp", "CRanvikClientDlg::OnCloseApp")) {
    ShowMessageText(GetText("CLIENTDLG_TIP_NORIGHT_CLOSE", L"您没有关闭程序的权限"), MB_OK);
    return;
  }
  if (!(g_pLoginDlg != nullptr && g_pLoginDlg->NoPassExit != 0) && RunExitDialog(CExitDlg::kModeClose) != IDOK) return;
  CloseProgram();
}

void CRanvikClientDlg::OnExitAsAdmin() {
  if (RunExitDialog(CExitDlg::kModeAdmin) != IDOK) return;
  CloseProgram();
}

void CRanvikClientDlg::CloseProgram() {
  EndWatchdog();
  ShowWindow(SW_HIDE);
  FinishClose();
}

bool CRanvikClientDlg::EndDialogsInside() {
  const std::vector<HWND> inside = ui::ModalWindowsInside(GetSafeHwnd());
  for (HWND window : inside) ui::EndModalLoop(window, IDCANCEL);
  return !inside.empty();
}

void CRanvikClientDlg::FinishClose() {
  // A close chosen while a dialog or question of a page is open runs inside that dialog's loop: the main loop
  // returns only after every loop inside it has, and the pages whose handlers wait in those loops are still on
  // the stack. So they are answered "cancel" first, and the shutdown runs once they have returned.
  if (EndDialogsInside()) {
    PostMessage(WM_FINISH_CLOSE, 0, 0);
    return;
  }
  UnInit();
  EndDialog(IDCANCEL);
}

LRESULT CRanvikClientDlg::OnFinishClose(WPARAM, LPARAM) {
  FinishClose();
  return 0;
}

INT_PTR CRanvikClientDlg::RunExitDialog(int mode) {
  CExitDlg dialog(this, GetLanguage(), mode);
  return dialog.DoModal();
}

void CRanvikClientDlg::DestroyPages() {
  win::CritSecLock lock(&m_csPages);
  if (m_pAlarmWindows) m_pAlarmWindows->DestroyAll();
  DestroyPage(m_pAIMainDlg);
  DestroyPage(m_pAttendMainDlg);
  m_pCurrentPage = nullptr;
  DestroyPage(m_pTabDlg);
  DestroyPage(m_pSignInMainDlg);
  DestroyPage(m_pSystemMainCfgDlg);
  DestroyPage(m_pVideoManagerDlg);
  DestroyPage(m_pTemperatureFilterDlg);
  DestroyPage(m_pLeftViewDlg);
  DestroyPage(m_pUserMainDlg);
  DestroyPage(m_pDeviceMainDlg);
  DestroyPage(m_pDeviceCfgMainDlg);
  DestroyPage(m_pPlayBackMngDlg);
  DestroyPage(m_pAlarmRecordListDlg);
}

void CRanvikClientDlg::UnInit() {
  if (m_bUnInitDone) return;
  m_bUnInitDone = true;
  m_bShutdownBegun = 1;
  m_pSdk->SetAutoReconnect(0, 1);
  DetachCameraCallbacks(*m_pSdk, this);
  // No thread that reaches a page or the SDK outlives this block: the worker ends after the record it is
  // processing (or the connect it is making), the alarm writer after writing what is queued.
  Kill(0);
  if (m_pRecordThread) m_pRecordThread->Kill(0);
  if (m_pRecordThread) m_pRecordThread->Kill(-1);
  Kill(-1);
  m_pModelRefresh.reset();
  StopAlarmWriter();
  DestroyPages();
  ReleaseCameraSdk(*m_pSdk);
  FreeFaceDetector();
}
