// The program's state a page test sets up: the logged-in user's rights, the "ui.xml" feature switches and the
// organ and device rows of project 1. With TestSkin.h, the environment every subsystem's fixture starts from.
//
//   GrantRights({"device", "device_devicecfg"});   // a user who is not the administrator
//   WriteUiSwitches({"CDeviceMainDlg/COrganMngDlg"});
//   ...
//   ClearUiSwitches();
//   ResetRights();                                 // the administrator again, as the program starts
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/TestSkin.h"

struct _DEVICE_INFO;

namespace telvane::test {

class TestDb;

// The logged-in user is not the administrator and holds exactly these right keys; the key "*" makes the
// user the administrator.
void GrantRights(const std::vector<std::string>& keys);
inline void GrantRights(std::initializer_list<std::string> keys) { GrantRights(std::vector<std::string>(keys)); }

// A user who is not the administrator holding the module's key and "<module>_<sub>" for each sub-key given.
void GrantModuleRights(const std::string& module, std::initializer_list<std::string> subKeys);

// The administrator with no right keys of its own: the state a test starts from and leaves behind.
void ResetRights();

// Loads a "ui.xml" switching on exactly the features "main/sub" of the list (the file is written to a
// temporary folder and removed once loaded).
void WriteUiSwitches(const std::vector<std::string>& items);

// No feature switched on, as when the program finds no "ui.xml".
void ClearUiSwitches();

// Rows of project 1 for SeedOrganAndDevice. A device column left at its zero value is not written, so the
// schema's default stands.
struct OrganRow {
  int id;
  std::string name;
  int parent = 1;  // the seed's root group
};
struct DeviceRow {
  int id;
  std::string name;
  int organ = 0;
  std::string ip;
  int port = 0;  // ptzport; a device without address and port is stored with its id as the port
};

// Inserts the organs, then the devices, into project 1 of the database; false with the server's message in
// *error.
bool SeedOrganAndDevice(const TestDb& db, const std::vector<OrganRow>& organs, const std::vector<DeviceRow>& devices,
                        std::string* error = nullptr);

// A data cache of the test's own in g_pDataCache (the caller deletes it) holding group 1, named organName.
void NewSiteCache(const wchar_t* organName = L"");

// A new record of device id in group 1: a camera on 127.0.0.1 at port (a camsim camera's) with the simulator's
// account. The caller sets what else the test needs and files it with g_pDataCache->addDevice.
_DEVICE_INFO* SimCameraRecord(int64_t id, const wchar_t* name, int port);

}  // namespace telvane::test
