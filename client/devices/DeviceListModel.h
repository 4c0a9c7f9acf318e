// The device list page's model: the checks and writes of saving one camera from the form, deleting one, and
// adding or updating the cameras ticked in the LAN search list. No windows: the page reads its form into a
// DeviceForm, calls one function and shows the message of the result (DeviceListMessage).
//
// Rules kept here: the form changes only the camera it was filled from (its id); a form filled from none adds a
// camera. No two cameras share an address and control port ("%s_%d"): a save that would give a camera another's
// is refused naming that camera, so adding never changes another camera. Saving a new device needs the right
// "adddevice", changing one "modifydevice", and a user who is not the administrator may only change or delete a
// device of their role. Every database write runs in one transaction and the cache changes only after
// the database took it, so a refused write changes nothing. A change writes only the fields the form changed,
// and only while the row still holds what the form was filled with: otherwise another workstation changed the
// camera, and the page shows its current row. Every stored add, change and delete writes its operation-log entry.
// UI thread only (it uses the data cache's records and the settings).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/cstring.h"

struct _DEVICE_INFO;

// Results of the device list page's actions.
enum DeviceListResult {
  kDeviceOk = 0,
  kDeviceBadName = -1,       // the name holds a control character or is longer than 255 characters
  kDeviceBadDirectory = -2,  // no storage directory could be made
  kDeviceBadVideoPort = -3,  // video port outside 1 to 65535
  kDeviceBadPort = -4,       // control port above 65535, or 0 for an address that needs one
  kDeviceNoUser = -5,
  kDeviceNoPassword = -6,
  kDeviceNoName = -7,         // checked first
  kDeviceNotRoleDevice = -8,  // the stored device is not one of the user's role
  kDeviceNoActionRight = -9,  // the user lacks the right of the action
  kDeviceDbFailed = -10,      // the database refused the write; nothing changed
  kDeviceNotFound = -11,      // delete: no device has the address and port
  kDeviceAccountNotSendable = -12,  // user or password holds a character the cameras' code page (936) lacks
  kDeviceAddressTaken = -13,  // another camera has the address and port (DeviceSaveOutcome::clashName)
  kDeviceChangedElsewhere = -14,  // another workstation changed or deleted the camera since the form was filled;
                                  // the cache holds its current row (DeviceSaveOutcome::device, null when gone)
};

struct DeviceListMessage {
  const char* key;
  const wchar_t* text;
};
// The message box text of a result (key and Chinese default); kDeviceOk has none (null key). The text of
// kDeviceAddressTaken holds one %s: the other camera's name.
DeviceListMessage DeviceListResultMessage(int result);

// True when the text can be a camera's name: not empty of meaning to the database and the cameras, i.e. at most
// 255 characters and no control character. Spaces, quotes, slashes and any other printable letter are allowed;
// folders made from a name clean it themselves (DeviceFolderName).
bool IsValidDeviceName(const CString& name);
// The name as one folder name: every character a folder name cannot hold (/ \ : * ? " < > | and control
// characters) becomes "_", and "", "." and ".." become "_". Spaces and other letters stay.
CString DeviceFolderName(const CString& name);

// The form of the device list page.
struct DeviceForm {
  CString name;
  CString address;
  CString user;
  CString password;
  CString saveDir;
  int ptzPort = 0;
  int videoPort = 0;
  int recvFace = 0;
  int64_t organId = 0;
  int64_t deviceId = 0;  // the camera the form was filled from and changes; 0: the form adds a camera
  // The camera's values when the form was filled from it: a save changes only what differs from them, and only
  // while the row still holds them. Null: the cache's record at the save.
  std::shared_ptr<const _DEVICE_INFO> opened;
};

struct DeviceSaveOutcome {
  _DEVICE_INFO* device = nullptr;  // the stored record (the cache's)
  bool added = false;
  bool endSession = false;  // an existing device's address, account, ports or receive flags changed
  CString clashName;        // kDeviceAddressTaken: the camera that has the address and port
};

// The texts a new device record carries (type name and position, in the page's language).
struct NewDeviceTexts {
  CString typeName = L"摄像头";
  CString position = L"本地";
};

// The receive folder of the settings without trailing separators.
CString ReceiveFolder();

// Checks the form in the page's order and stores the device: the camera form.deviceId when set (it must still
// exist: else kDeviceNotFound), else a new one. May rewrite form.saveDir (the directory used, in the form this
// system writes paths: the receive folder's) and form.ptzPort (0 for a P2P address); the page shows both. A
// DeviceListResult.
int SaveDeviceForm(DeviceForm& form, const NewDeviceTexts& texts, DeviceSaveOutcome& outcome);

// The stored camera at this address and port (a P2P address is filed with port 0, as the save files it), or null.
_DEVICE_INFO* StoredDeviceAt(const CString& address, int ptzPort);

// The storage folder a new camera of that name gets by default: the receive folder and the cleaned name, joined
// with the receive folder's own separator.
CString DefaultDeviceFolder(const CString& name);

// The checks of a delete before the question: kDeviceOk with the device's name, or why it cannot be deleted
// (kDeviceNotFound, kDeviceNoActionRight, kDeviceNotRoleDevice).
int CheckDeviceDelete(const CString& address, const CString& portText, CString& name);

// Deletes the device filed under "<address>_<port text>" (the texts as the form holds them). On kDeviceOk,
// deleted is the removed record (retired, still the cache's).
int DeleteDeviceByKey(const CString& address, const CString& portText, _DEVICE_INFO*& deleted);

// One camera of the LAN search list, copied out of the search map.
struct SearchedCamera {
  CString ip;
  int ptzPort = 0;
  int videoPort = 0;
  CString user;
  CString password;
  CString folderName;  // the new device's folder in the receive folder; empty: named after the device id
  CString serial;      // the serial number the camera reported
};

// Adds the cameras as new devices, or updates the stored device of the same address and port (address, ports,
// account, organisation, receive flags; name and directory kept, a serial number filled when none is stored), in the
// batch's order: a camera at the
// address and port of an earlier one of the batch updates that one's device. All or nothing. refusedAddress names the
// device a kDeviceNotRoleDevice refusal is about, or the camera another workstation stored at one of the addresses
// (kDeviceAddressTaken). endSessions: the stored devices whose sessions must end.
int BatchAddCameras(const std::vector<SearchedCamera>& cameras, int recvFace, int64_t organId,
                    const NewDeviceTexts& texts, CString& refusedAddress, std::vector<_DEVICE_INFO*>& endSessions);
