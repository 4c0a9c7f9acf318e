/*
 * Builds a camera's web address from checked parts, and scans checked rows in order, stopping at
 * the first that breaks a rule.
 */
#include "client/cameratools/DeviceCommands.h"

#include "core/AddressCheck.h"
#include "platform/win/codepage.h"

CString DeviceWebAddress(const std::string& address, int webPort) {
  const CString ip(win::AnsiToWide(address).c_str());
  if (!IsValidIpAddress(ip) || webPort < 1 || webPort > 65535) return CString();
  CString url = L"http://" + ip;
  if (webPort != 80) {
    CString port;
    port.Format(L":%d", webPort);
    url += port;
  }
  return url;
}

BatchConfigCheck CheckBatchConfigRows(const std::vector<CheckedRow>& rows, std::string* modelSerial) {
  std::string serial;
  CString version;
  for (const CheckedRow& row : rows) {
    if (row.version.GetLength() < 5) return BatchConfigCheck::kVersionUnknown;
    // Accepted versions have at least 5 characters, so a non-empty version means the model row is
    // already taken. Later rows are only compared with it; their serials are not examined.
    if (!version.IsEmpty()) {
      if (row.version != version) return BatchConfigCheck::kVersionsDiffer;
      continue;
    }
    serial = row.serial;
    version = row.version;
    if (serial.empty()) return BatchConfigCheck::kVersionUnknown;
  }
  if (rows.empty() || serial.empty()) return BatchConfigCheck::kNothingChecked;
  *modelSerial = serial;
  return BatchConfigCheck::kOk;
}
