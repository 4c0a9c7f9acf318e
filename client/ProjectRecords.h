// The plain records in which the program holds the rows of the project tables: devices, organisations
// (device groups), program users, roles, the project, recording plans with their weekly schedule, and camera
// groups. CDataCache builds them from the sys_* tables and owns the ones it caches; records that callers build
// on the stack or get as copies are theirs.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "platform/win/cstring.h"

struct _DEVICE_HANDLE;  // a device's camera-SDK session; owned by the device code, never by these records

// Every live device record carries this validity word; pages that keep device records as list-item data
// compare it before they use the record.
constexpr uint64_t DEVICE_INFO_MAGIC = 0x12345678;

// Address prefixes that mark a device address as a P2P identity rather than an IP address.
constexpr const wchar_t* DEVICE_P2P_PREFIX = L"p2p:";
constexpr const wchar_t* DEVICE_P2P_PREFIX2 = L"qp2p:";

// Device types that are cameras.
bool IsCameraDeviceType(int deviceType);

// One camera or other device of the project.
struct _DEVICE_INFO {
  _DEVICE_INFO() = default;
  _DEVICE_INFO(const _DEVICE_INFO&) = default;
  _DEVICE_INFO& operator=(const _DEVICE_INFO&) = default;  // copies the session pointer; never owns it
  ~_DEVICE_INFO() = default;

  uint64_t magic = DEVICE_INFO_MAGIC;
  int64_t id = 0;
  int64_t proj_id = 0;
  int64_t organ_id = 0;
  int videoport = 0;
  int ptzport = 0;      // control port; part of the address key
  int status = 0;       // 0 offline, anything else online; set by the device sessions
  int RecvFace = 0;     // capture kinds subscribed: 1 face, 2 body, 4 motor vehicle, 8 plate, 16 non-motor
  int device_type = 0;  // rows of type 15 are never loaded
  int RecProjId = 0;    // recording plan, 0 for none
  int RoomID = 0;       // sign-in room, 0 for none
  int InOut = 0;
  int IsAttend = 0;
  CString name;
  CString idText;  // the id as decimal text; the key under which the cache files the device
  CString sn;
  CString product_id;
  CString dt_name;
  CString position;
  CString remark;
  CString ip;  // an IP address, or a P2P identity (beginning with one of the two P2P prefixes below)
  CString savedir;
  CString user;
  CString pwd;  // the device login password as stored in the database
  _DEVICE_HANDLE* session = nullptr;
  uint64_t treeItem = 0;
};

// The address key under which devices are filed by address: "%s_%d" of the address and the control port.
CString MakeDeviceAddressKey(const CString& ip, int ptzport);
inline CString MakeDeviceAddressKey(const _DEVICE_INFO& device) {
  return MakeDeviceAddressKey(device.ip, device.ptzport);
}

// Orders device records by name (plain code-unit comparison), for the sorts pages apply to device lists.
bool DeviceNameLess(const _DEVICE_INFO& a, const _DEVICE_INFO& b);
bool DeviceNameLess(const _DEVICE_INFO* a, const _DEVICE_INFO* b);

// One organisation (device group); each project's tree hangs from its row whose virtualRoot is 1.
struct _ORGAN_INFO {
  int id = 0;
  int proj_id = 0;
  CString name;
  int parent_id = 0;
  CString remark;
};

// One program user (an operator of the client).
struct _USER_INFO {
  int id = 0;
  int proj_id = 0;
  int role_id = 0;
  int deleted_flag = 0;
  int registered_user = 0;
  CString remark;
  CString name;
  CString pwd;  // the password's stored digest (core/PasswordDigest.h), never the password itself
  CString qq;
  CString mobile;
  CString weixin;
};

// The marker that pages building a role record put into its magic (records the cache loads carry 0).
constexpr uint64_t ROLE_INFO_PAGE_MAGIC = 0x123456789;

// One role with its rights.
struct _ROLE_INFO {
  uint64_t magic = 0;
  int id = 0;
  int proj_id = 0;
  CString name;
  int level = 0;
  int64_t roleRight = 0;
  int registered_role = 0;  // non-zero: the installation's administrator role
  CString remark;
  CString idText;    // set by the pages that create roles; empty in loaded roles
  CString rolejson;  // a JSON object whose member names are the granted right keys
};

// The project row.
struct _PROJECT_INFO {
  int id = 0;
  int manager_id = 0;
  CString name;
  CString appid;
  CString apppwd;
  CString create_date;
  CString effective_date;
  CString remark;
};

// The weekly recording schedule: 7 rows of 25 bytes, Monday first. Byte h (0 to 23) of a row stands for the
// hour that begins at h o'clock ('0' no recording, any other character recording); byte 24 is a zero.
constexpr int RECORD_SCHEDULE_DAYS = 7;
constexpr int RECORD_SCHEDULE_ROW_BYTES = 25;
constexpr int RECORD_SCHEDULE_BYTES = RECORD_SCHEDULE_DAYS * RECORD_SCHEDULE_ROW_BYTES;  // 175

// One recording plan.
struct _RECORD_PROJECT {
  _RECORD_PROJECT() = default;
  _RECORD_PROJECT(const _RECORD_PROJECT&) = default;  // deep: schedule, texts and device map
  _RECORD_PROJECT& operator=(const _RECORD_PROJECT&) = default;
  ~_RECORD_PROJECT() = default;

  int64_t ProjID = 0;
  int64_t proj_id = 0;  // 0 in loaded plans; -1 after getRecordProject found no plan
  int ProjType = 0;
  int FileLen = 0;
  int StreamType = 0;
  int AudioOn = 0;
  int IsEnabled = 0;
  unsigned char schedule[RECORD_SCHEDULE_BYTES] = {};
  CString ProjName;
  CString ProjTime;  // the schedule as Base64 text, exactly as stored
  CString Dir1;
  CString Dir2;
  CString Dir3;
  std::map<int64_t, int64_t> devices;  // device id to device id: the devices the plan page assigns
};

// Decodes a stored ProjTime into a schedule: Base64 (RFC 4648) up to the first "=", characters outside the
// alphabet skipped; the first 175 bytes are taken and the rest zero-filled. A text of more than 20,479
// characters gives an all-zero schedule. Returns the bytes the text decoded to (0 for an over-long text).
int DecodeRecordSchedule(const CString& projTime, unsigned char schedule[RECORD_SCHEDULE_BYTES]);

// The snapshot of plan assignments the recording housekeeping thread takes (getChangedRecordAssignments).
struct _RECORD_PLAN_SET {
  std::map<int64_t, int> devicePlans;                 // device id to plan id
  std::map<int64_t, _RECORD_PROJECT> plans;           // plan id to a copy of the plan
  std::map<int, std::list<int64_t>> planDevices;      // plan id to the ids of its devices
};

// A group of cameras shown together (a sys_cameraGroup row).
struct _CAMERA_GROUP {
  int id = 0;
  CString name;
  int seq = 0;
  int circle = 0;
  int layout = 0;
  int delay = 0;
  int user_id = 0;
  CString remark;
};

// One member of a camera group.
struct _GROUP_ITEM {
  CString name;
  int64_t group_id = 0;
  CString text;
};
