// The record pages' sources live here, beside the application object that owns the shared connection.
#include "client/RecordPageSources.h"

#include "client/DataCache.h"
#include "client/RoleCameras.h"
#include "client/SystemSettings.h"
#include "client/shell/RanvikClientApp.h"

RecordPageSources ProgramRecordSources() {
  RecordPageSources sources;
  sources.db = &theApp.m_mysql;
  // Evaluated at each call, so the page gets the settings' account of that moment, not of this
  // function's.
  sources.account = [] { return GetSystemSettings().DbCfg; };
  sources.devices = [](std::vector<std::pair<int64_t, CString>>& devices) {
    CDataCache::DeviceMap map;
    // Without a cache, as before start-up makes it, the map stays empty and the caller's vector is
    // left unchanged; otherwise entries are appended to it.
    if (g_pDataCache != nullptr) g_pDataCache->getDeviceMap(map);
    for (const auto& entry : map) {
      if (entry.second != nullptr && RoleHoldsCamera(entry.second->idText)) {
        devices.emplace_back(entry.second->id, entry.second->name);
      }
    }
  };
  sources.cameras = [] { return UserCameraScope(); };
  return sources;
}
