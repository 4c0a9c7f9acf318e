/*
 * Decides which cameras and groups the logged-in user reaches. An administrator passes before the
 * data cache is consulted; anyone else is looked up there by role id. Without a cache, such a user
 * reaches nothing.
 */
#include "client/RoleCameras.h"

#include <algorithm>
#include <string>

#include "client/AppServices.h"
#include "client/DataCache.h"

bool RoleHoldsCamera(int64_t deviceId) {
  return RoleHoldsCamera(CString(std::to_wstring(deviceId).c_str()));
}

bool RoleHoldsCamera(const CString& deviceIdText) {
  if (AppServices().IsAdministrator()) return true;
  return g_pDataCache != nullptr && g_pDataCache->isRoleDevice(AppServices().RoleId(), deviceIdText);
}

bool RoleHoldsOrgan(int64_t organId) {
  if (AppServices().IsAdministrator()) return true;
  return g_pDataCache != nullptr && g_pDataCache->isRoleOrgan(AppServices().RoleId(), organId);
}

CameraScope UserCameraScope() {
  CameraScope scope;
  if (AppServices().IsAdministrator()) return scope;
  scope.all = false;
  CDataCache::DeviceIdTextList held;
  if (g_pDataCache != nullptr) g_pDataCache->getRoleDevices(AppServices().RoleId(), held);
  for (const CString& idText : held) {
    // Text that does not start with a number parses to 0 and is dropped with the negative ids.
    const int64_t id = std::wcstoll(idText.GetString(), nullptr, 10);
    if (id > 0) scope.ids.push_back(id);
  }
  // std::unique removes only adjacent duplicates, hence the sort first: 7, 3, 7 becomes 3, 7.
  std::sort(scope.ids.begin(), scope.ids.end());
  scope.ids.erase(std::unique(scope.ids.begin(), scope.ids.end()), scope.ids.end());
  return scope;
}
