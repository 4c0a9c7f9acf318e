#include "client/devices/RecordPlanModel.h"

#include <string>

#include "core/Base64.h"
#include "client/AppServices.h"
#include "client/DataCache.h"

void PrepareScheduleForGrid(unsigned char table[RECORD_SCHEDULE_BYTES]) {
  for (int day = 0; day < RECORD_SCHEDULE_DAYS; ++day) {
    for (int hour = 0; hour < 24; ++hour) {
      unsigned char& cell = table[ScheduleByte(day, hour)];
      if (cell == 0) cell = '0';
    }
  }
}

CString EncodeRecordSchedule(const unsigned char table[RECORD_SCHEDULE_BYTES]) {
  std::string text((RECORD_SCHEDULE_BYTES + 2) / 3 * 4 + 1, '\0');
  const int length = Base64Encode(table, RECORD_SCHEDULE_BYTES, text.data());
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return CString(text.c_str());
}

int SaveRecordPlan(const _RECORD_PROJECT& plan, int operation) {
  if (g_pDataCache == nullptr) return kRecordPlanFailed;
  if (operation != RECORD_PROJECT_INSERT && plan.ProjID <= 0) return kRecordPlanNotStored;
  return g_pDataCache->saveRecordProject(plan, operation) ? kRecordPlanSaved : kRecordPlanFailed;
}

void WakeRecordHousekeeping() {
  if (IMainWindowServices* main = MainWindowServices(); main != nullptr) main->WakeRecordHousekeeping();
}
