// The device list page's model: the checks and writes of saving one camera from the form, deleting one, and
// adding or updating the cameras ticked in the LAN search list. No windows: the page reads its form into a
// DeviceForm, calls one function and shows the message of the result (DeviceListMessage).
//
// Rules kept here: a device is identified by address and control port ("%s_%d"); saving a new device needs the
// right "adddevice", changing one "modifydevice", and a user who is not the administrator may only change or
// delete a device of their role. Every database write runs in one transaction and the cache changes only after
// the database took it, so a refused write changes nothing. Every stored add, change and delete writes its
// operation-log entry.
// UI thread only (it uses the data cache's records and the settings).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/cstring.h"

struct _DEVICE_INFO;

// Results of the device list page's actions.
enum DeviceListResult {
  kDeviceOk = 0,
  kDeviceBadName = -1,       // the name is not a valid file name (IsValidFileName)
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
};

struct DeviceListMessage {
  const char* key;
  const wchar_t* text;
};
// The message box text of a result (key and Chinese default); kDeviceOk has none (null key).
DeviceListMessage DeviceListResultMessage(int result);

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
};

struct DeviceSaveOutcome {
  _DEVICE_INFO* device = nullptr;  // the stored record (the cache's)
  bool added = false;
  bool endSession = false;  // an existing device's address, account, ports or receive flags changed
};

// The texts a new device record carries (type name and position, in the page's language).
struct NewDeviceTexts {
  CString typeName = L"摄像头";
  CString position = L"本地";
};

// The receive folder of the settings without trailing separators.
CString ReceiveFolder();

// Checks the form in the page's order and stores the device. May rewrite form.saveDir (the directory used) and
// form.ptzPort (0 for a P2P address); the page shows both. A DeviceListResult.
int SaveDeviceForm(DeviceForm& form, const NewDeviceTexts& texts, DeviceSaveOutcome& outcome);

// True when a save of this address and port would modify a stored device rather than add one (a P2P address is
// filed with port 0, as the save files it).
bool FormNamesStoredDevice(const CString& address, int ptzPort);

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
};

// Adds the cameras as new devices, or updates the stored device of the same address and port (address, ports,
// account, organisation, receive flags; name and directory kept), in the batch's order: a camera at the
// address and port of an earlier one of the batch updates that one's device. All or nothing. refusedAddress names the
// device a kDeviceNotRoleDevice refusal is about. endSessions: the stored devices whose sessions must end.
int BatchAddCameras(const std::vector<SearchedCamera>& cameras, int recvFace, int64_t organId,
                    const NewDeviceTexts& texts, CString& refusedAddress, std::vector<_DEVICE_INFO*>& endSessions);
