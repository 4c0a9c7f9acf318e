/*
 * Turns search answers into camera records and decides on addresses before anything is sent.
 * Stored devices are matched by reported address and control port, so IsCameraAdded and
 * MayReaddressCamera both go through CameraOfEntry to get the same key. The subnet functions work
 * on plain 32-bit values.
 */
#include "client/devices/LanSearchModel.h"

#include "client/AppServices.h"
#include "client/DataCache.h"
#include "core/FileNameUtil.h"
#include "client/NetAddressModel.h"
#include "client/RoleCameras.h"
#include "client/SearchDeviceInfo.h"
#include "client/devices/DeviceListModel.h"
#include "platform/win/codepage.h"

std::string ReportedFolderName(const std::string& address, const std::string& serial) {
  uint32_t value = 0;
  // Formatting the parsed value again accepts only the spelling that FormatIpv4 itself writes; an
  // address written otherwise falls through to the serial number.
  if (ParseIpv4(address, &value) && FormatIpv4(value) == address) return address;
  if (!serial.empty() && IsValidFileName(CString(win::AnsiToWide(serial).c_str()))) return serial;
  return std::string();
}

SearchedCamera CameraOfEntry(const _SEARCH_DEVICE_INFO& entry) {
  const _IPC_SEARCH_RECORD& record = entry.SearchRecord;
  SearchedCamera camera;
  const std::string address = FieldText(record.IpAddress);
  const std::string serial = FieldText(record.SerialNumber);
  camera.ip = CString(win::AnsiToWide(address).c_str());
  camera.ptzPort = record.ControlPort;
  camera.videoPort = record.MediaPort;
  camera.user = CString(win::AnsiToWide(entry.strLoginUser).c_str());
  camera.password = CString(win::AnsiToWide(entry.strLoginPassword).c_str());
  camera.folderName = CString(win::AnsiToWide(ReportedFolderName(address, serial)).c_str());
  camera.serial = CString(win::AnsiToWide(serial).c_str());
  return camera;
}

bool IsCameraAdded(const _SEARCH_DEVICE_INFO& entry) {
  const SearchedCamera camera = CameraOfEntry(entry);
  return StoredDeviceAt(camera.ip, camera.ptzPort) != nullptr;
}

int PlanBatchAddresses(uint32_t start, uint32_t mask, size_t count, const std::set<uint32_t>& taken,
                       std::vector<uint32_t>& addresses, uint32_t& bad) {
  addresses.clear();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t address = start + static_cast<uint32_t>(i);
    const bool usable = (address & mask) == (start & mask) && (address & ~mask) != 0 && (address | mask) != 0xFFFFFFFFu &&
                        taken.count(address) == 0;
    if (!usable) {
      addresses.clear();
      bad = address;
      return kBatchAddressBad;
    }
    addresses.push_back(address);
  }
  return kBatchAddressesOk;
}

bool OutsideSubnet(const std::string& address, uint32_t pcAddress, uint32_t mask) {
  uint32_t value = 0;
  if (!ParseIpv4(address, &value)) return true;
  return (value & mask) != (pcAddress & mask);
}

bool MayReaddressCamera(const _SEARCH_DEVICE_INFO& entry) {
  if (AppServices().IsAdministrator()) return true;
  if (g_pDataCache == nullptr) return false;
  const SearchedCamera camera = CameraOfEntry(entry);
  _DEVICE_INFO* stored = nullptr;
  g_pDataCache->getDeviceByIpPort(MakeDeviceAddressKey(camera.ip, camera.ptzPort), stored);
  // The role is checked against the stored device's id. A camera with no stored device leaves the
  // pointer null and is refused.
  return stored != nullptr && RoleHoldsCamera(stored->idText);
}
