// CRanvikClientDlg: keeping the project model in step with the other workstations on the same database. The
// poller reads on its own connection; this window thread only applies what it read and acts on it.
#include <memory>

#include "client/shell/RanvikClientDlg.h"

#include "client/DataCache.h"
#include "client/ModelChanges.h"
#include "client/ModelRefreshThread.h"
#include "client/ShellMessages.h"
#include "client/admin/UserMainDlg.h"
#include "client/devices/DevDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/TabDlg.h"

namespace {

// Tables whose change can change which cameras this user sees or how they are reached (besides the user's own
// row and role, which count only when they changed the rights).
constexpr unsigned kSessionTables =
    modelchange::kDevices | modelchange::kOrgans | modelchange::kRoleDevices | modelchange::kRoleOrgans;

}  // namespace

void CRanvikClientDlg::StartModelRefresh() {
  if (m_pModelRefresh || g_pDataCache == nullptr) return;
  bool counted = false;
  modelchange::Versions loaded = g_pDataCache->changeVersions(&counted);
  if (!counted) return;  // an older database without counters: nothing to poll
  CModelRefreshThread::Account account;
  account.host = m_settings.DbCfg.DbHost;
  account.schema = m_settings.DbCfg.DbScheme;
  account.user = m_settings.DbCfg.DbUser;
  account.password = m_settings.DbCfg.DbPass;
  account.port = m_settings.DbCfg.DbPort;
  const HWND window = GetSafeHwnd();
  m_pModelRefresh = std::make_unique<CModelRefreshThread>(
      account, theApp.m_projectInfo.id, std::move(loaded), m_nModelPollMs,
      [window](std::unique_ptr<modelchange::Refresh> refresh) {
        modelchange::Refresh* posted = refresh.release();
        if (::PostMessage(window, WM_MODEL_REFRESH, 0, reinterpret_cast<LPARAM>(posted)) == FALSE) delete posted;
      });
  m_pModelRefresh->Start(0);
}

LRESULT CRanvikClientDlg::OnModelRefresh(WPARAM, LPARAM lParam) {
  std::unique_ptr<modelchange::Refresh> refresh(reinterpret_cast<modelchange::Refresh*>(lParam));
  if (!refresh || g_pDataCache == nullptr || m_bShutdownBegun.load() != 0) return 0;
  ModelRefreshResult result;
  g_pDataCache->applyRefresh(*refresh, result);
  ApplyModelRefresh(result);
  return 0;
}

void CRanvikClientDlg::ApplyModelRefresh(const ModelRefreshResult& result) {
  // Rights first: the tree shows the cameras of the user's role as it is now.
  int rights = 0;
  if ((result.tables & (modelchange::kUsers | modelchange::kRoles)) != 0) {
    rights = theApp.RefreshLoginUser(*g_pDataCache);
    if (rights != 0) {
      if (auto* bar = dynamic_cast<CTabDlg*>(m_pTabDlg)) {
        bar->LayoutButtons();
        bar->Invalidate();
      }
    }
  }
  if (auto* admin = dynamic_cast<CUserMainDlg*>(m_pUserMainDlg)) admin->ShowModelChange(result.tables);
  if (g_pDevDlg == nullptr || ((result.tables & kSessionTables) == 0 && rights == 0)) return;
  // A camera reached another way is logged out here and in again below with its new row.
  for (int64_t id : result.reconnectDevices) {
    if (_DEVICE_INFO* device = g_pDevDlg->GetDevice(id)) g_pDevDlg->LogoutDevice(device);
  }
  // The rebuild ends the sessions of the cameras whose rows went (or that the role no longer sees); the logins
  // reach the cameras added.
  g_pDevDlg->RefreshDeviceTree();
  g_pDevDlg->LoginAllDevice();
}
