/*
 * Prepares and encodes the week table, and checks a plan write against the user's rights and role
 * before the data cache performs it. SaveRecordPlan refuses before it writes, so a refused call
 * leaves the stored plan as it was.
 */
#include "client/devices/RecordPlanModel.h"

#include <set>
#include <string>

#include "core/Base64.h"
#include "client/AppServices.h"
#include "client/DataCache.h"
#include "client/RightsCatalogue.h"
#include "client/RoleCameras.h"

void PrepareScheduleForGrid(unsigned char table[RECORD_SCHEDULE_BYTES]) {
  for (int day = 0; day < RECORD_SCHEDULE_DAYS; ++day) {
    for (int hour = 0; hour < 24; ++hour) {
      unsigned char& cell = table[ScheduleByte(day, hour)];
      // This is the character '0', not the number; a cell that already holds another value is
      // kept.
      if (cell == 0) cell = '0';
    }
  }
}

CString EncodeRecordSchedule(const unsigned char table[RECORD_SCHEDULE_BYTES]) {
  // 175 bytes make 59 groups of three, the last one padded, so 59 * 4 = 236 characters plus one
  // spare; the resize below cuts the text to the length reported.
  std::string text((RECORD_SCHEDULE_BYTES + 2) / 3 * 4 + 1, '\0');
  const int length = Base64Encode(table, RECORD_SCHEDULE_BYTES, text.data());
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return CString(text.c_str());
}

int SaveRecordPlan(const _RECORD_PROJECT& input, int operation) {
  const char* handler = operation == RECORD_PROJECT_DELETE ? "CDeviceRecordDlg::OnDeletePlan" : "CDeviceRecordDlg::Save";
  if (!HandlerRightHeld("device", "recordcfg", handler)) return kRecordPlanNoRight;
  if (g_pDataCache == nullptr) return kRecordPlanFailed;
  if (operation != RECORD_PROJECT_INSERT && input.ProjID <= 0) return kRecordPlanNotStored;
  // The stored plan's cameras beyond the user's role: a modify keeps them, a delete would stop them recording.
  std::set<int64_t> unseen;
  CDataCache::DeviceMap devices;
  g_pDataCache->getDeviceMap(devices);
  for (const auto& [key, device] : devices) {
    if (device == nullptr || operation == RECORD_PROJECT_INSERT || device->RecProjId != input.ProjID) continue;
    if (!RoleHoldsCamera(device->idText)) unseen.insert(device->id);
  }
  if (operation == RECORD_PROJECT_DELETE && !unseen.empty()) return kRecordPlanBeyond;
  for (const auto& entry : input.devices) {
    // A camera in unseen passes because the stored plan already holds it. For an insert unseen is
    // empty, so the role must hold every camera given.
    if (unseen.count(entry.first) == 0 && !RoleHoldsCamera(entry.first)) return kRecordPlanBeyond;
  }
  _RECORD_PROJECT plan = input;
  // If the plan holds cameras 1, 2 and 3 and the role only 1 and 2, the page sends 1 and 2, and 3
  // is put back here.
  for (int64_t id : unseen) plan.devices[id] = id;
  return g_pDataCache->saveRecordProject(plan, operation) ? kRecordPlanSaved : kRecordPlanFailed;
}

void WakeRecordHousekeeping() {
  if (IMainWindowServices* main = MainWindowServices(); main != nullptr) main->WakeRecordHousekeeping();
}
