/*
 * Supplies the helpers of the record types: the camera test, the address key, the name order and
 * the decoding of a plan's schedule text.
 */
#include "client/ProjectRecords.h"

#include <cstring>
#include <vector>

#include "core/Base64.h"
#include "platform/win/codepage.h"

bool IsCameraDeviceType(int deviceType) {
  return deviceType == 1 || deviceType == 18 || deviceType == 101 || deviceType == 102;
}

CString MakeDeviceAddressKey(const CString& ip, int ptzport) {
  CString key;
  key.Format(L"%s_%d", ip.GetString(), ptzport);
  return key;
}

bool DeviceNameLess(const _DEVICE_INFO& a, const _DEVICE_INFO& b) { return a.name.View() < b.name.View(); }

bool DeviceNameLess(const _DEVICE_INFO* a, const _DEVICE_INFO* b) { return DeviceNameLess(*a, *b); }

namespace {
// Stored schedules are 236 characters; anything this long is not a schedule.
constexpr size_t kMaxProjTimeChars = 20479;
}  // namespace

int DecodeRecordSchedule(const CString& projTime, unsigned char schedule[RECORD_SCHEDULE_BYTES]) {
  // Zeroed first, so that the early return and a short decode both leave zeros.
  std::memset(schedule, 0, RECORD_SCHEDULE_BYTES);
  if (static_cast<size_t>(projTime.GetLength()) > kMaxProjTimeChars) return 0;
  const std::string text = win::WideToAnsi(projTime.View());
  // 236 characters give 3 * 59 + 3 = 180 bytes, enough for the 175 of a schedule; the extra 3 also
  // keep the buffer non-empty for an empty text.
  std::vector<unsigned char> decoded(3 * (text.size() / 4) + 3);
  const int count = Base64Decode(text.data(), static_cast<int>(text.size()), decoded.data());
  std::memcpy(schedule, decoded.data(), static_cast<size_t>(count < RECORD_SCHEDULE_BYTES ? count : RECORD_SCHEDULE_BYTES));
  return count;
}
