/*
 * Adds, edits and deletes camera records, singly from a form or as a batch of found cameras, and
 * supplies the folder and message text that go with them. A change runs through checks first
 * (form, address clash, rights), then one database write, and the cached record is altered only
 * once the database has taken it, so a refusal leaves the cache as it was. Edits are built on
 * copies and copied into the cached record under the cache's lock, because sessions and workers
 * hold pointers to it. Results are codes; the caller ends the sessions that the outcome names.
 */
#include "client/devices/DeviceListModel.h"

#include <cwchar>
#include <map>

#include "core/FileNameUtil.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/TextConvert.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/UserLogTypes.h"
#include "client/AppServices.h"
#include "platform/win/file.h"

namespace {

constexpr int kMaxPort = 65535;

// Strips repeatedly, so "D:\recv\\" becomes "D:\recv". A path made only of separators becomes
// empty, which CheckDeviceForm then treats as no directory given.
CString WithoutTrailingSeparators(CString path) {
  while (!path.IsEmpty() && (path.Right(1) == L"\\" || path.Right(1) == L"/")) path = path.Left(path.GetLength() - 1);
  return path;
}

// The receive folder joined with one folder name, with the separator the receive folder itself uses (the
// settings hold a native path on this system; a path written with backslashes keeps them).
CString JoinReceiveFolder(const CString& folderName) {
  const CString folder = ReceiveFolder();
  // A slash anywhere wins, and so does a folder without either separator; only a folder with
  // backslashes alone is joined with one. "D:\recv" and "cam1" give "D:\recv\cam1", "/srv/recv"
  // gives "/srv/recv/cam1".
  const wchar_t* separator = folder.Find(L'/') >= 0 || folder.Find(L'\\') < 0 ? L"/" : L"\\";
  return folder + separator + folderName;
}

bool IsFolder(const CString& path) { return !path.IsEmpty() && PathIsDirectoryW(path.GetString()) != FALSE; }

// An address that reaches its camera through the P2P layer, which needs no control port.
bool IsP2pAddress(const CString& address) {
  // Find must return 0, so the prefix counts only at the very start of the address.
  return address.Find(DEVICE_P2P_PREFIX) == 0 || address.Find(DEVICE_P2P_PREFIX2) == 0 || address.Find(L"bs:") == 0;
}

// Administrators pass without a role lookup. For others the device's id must belong to their role,
// so the record must already be a stored one with an id.
bool MayTouchStoredDevice(const _DEVICE_INFO& device) {
  return AppServices().IsAdministrator() || g_pDataCache->isRoleDevice(AppServices().RoleId(), device.idText);
}

// The caller owns the record until dbSaveDevices returns kRowSaved; on any other result both
// callers delete it.
_DEVICE_INFO* NewDeviceRecord(const NewDeviceTexts& texts) {
  auto* device = new _DEVICE_INFO;
  device->product_id = L"1";
  device->dt_name = texts.typeName;
  device->position = texts.position;
  device->status = 0;
  return device;
}

// The checks of a save in their order, an empty name first; rewrites the form's directory and, for a P2P
// address, its port.
int CheckDeviceForm(DeviceForm& form) {
  if (form.name.IsEmpty()) return kDeviceNoName;
  if (!IsValidDeviceName(form.name)) return kDeviceBadName;
  CString dir = WithoutTrailingSeparators(form.saveDir);
  if (!dir.IsEmpty()) CreateMultiDir(dir.GetString());
  // With no directory given, the folder comes from the address: receive folder "D:\recv" and
  // address "p2p:ab" give "D:\recv\p2p_ab".
  if (dir.IsEmpty()) dir = JoinReceiveFolder(DeviceFolderName(form.address));
  form.saveDir = dir;
  CreateMultiDir(dir.GetString());
  // The folder itself is tested instead of the result of creating it, so one that already existed
  // passes as well.
  if (!IsFolder(dir)) return kDeviceBadDirectory;
  if (form.videoPort < 1 || form.videoPort > kMaxPort) return kDeviceBadVideoPort;
  if (form.ptzPort > kMaxPort) return kDeviceBadPort;
  if (IsP2pAddress(form.address)) {
    // Port 0 becomes part of the address key, so a P2P camera is found again whatever port was
    // typed. StoredDeviceAt applies the same rule and must stay in step.
    form.ptzPort = 0;
  } else if (form.ptzPort == 0) {
    return kDeviceBadPort;
  }
  if (form.user.IsEmpty()) return kDeviceNoUser;
  if (form.password.IsEmpty()) return kDeviceNoPassword;
  // The converted text is thrown away; only whether every character survives the conversion
  // matters here.
  std::string narrow;
  if (!WideToAnsiExact(form.user, &narrow) || !WideToAnsiExact(form.password, &narrow))
    return kDeviceAccountNotSendable;
  return kDeviceOk;
}

// Writes just the fields a form carries and leaves the id, serial number, session and tree item
// alone. SaveDeviceForm relies on this when it applies one form to two different base records.
void ApplyForm(const DeviceForm& form, _DEVICE_INFO& device) {
  device.organ_id = form.organId;
  device.device_type = 1;
  device.ip = form.address;
  device.name = form.name;
  device.user = form.user;
  device.pwd = form.password;
  device.ptzport = form.ptzPort;
  device.videoport = form.videoPort;
  device.savedir = form.saveDir;
  device.RecvFace = form.recvFace;
}

// The stored values of a record, changed in place under the cache's lock: device sessions and workers copy records
// meanwhile. The record keeps its session and tree item.
void StoreDevice(_DEVICE_INFO* record, const _DEVICE_INFO& values) {
  g_pDataCache->changeDevice(record, [&values](_DEVICE_INFO& device) {
    // The values were copied from a record before the database call, so their session and tree
    // item may be out of date. The live ones are read inside the callback, under the lock, and put
    // back after the whole-record assignment.
    _DEVICE_HANDLE* session = device.session;
    const uint64_t treeItem = device.treeItem;
    device = values;
    device.session = session;
    device.treeItem = treeItem;
  });
}

// The operation-log entry of a device change: its name, address and control port.
void LogDevice(int code, const _DEVICE_INFO& device) {
  AddUserLog(code, "USERLOG_INFO_DEVICE", L"设备：%s（%s:%s）",
             {device.name, device.ip, CString(std::to_wstring(device.ptzport).c_str())});
}

// Name, directory and organ are left out on purpose of the comparison: changing them alone does
// not cost the camera its running session.
bool ConnectionChanged(const _DEVICE_INFO& before, const _DEVICE_INFO& after) {
  return before.ip != after.ip || before.user != after.user || before.pwd != after.pwd ||
         before.videoport != after.videoport || before.ptzport != after.ptzport || before.RecvFace != after.RecvFace;
}

// The result of a save the database refused. A name-taken refusal came from a camera this workstation has not
// loaded (another workstation added it): it is named from the database. After a change elsewhere, the cache holds
// the camera's current row.
int SaveRefusal(int saved, const DeviceForm& form, DeviceSaveOutcome& outcome) {
  if (saved == kRowNameTaken) {
    // If the database cannot name the holder either, the address stands in, so the message always
    // has something to show.
    if (!g_pDataCache->dbDeviceNameAt(form.address, form.ptzPort, outcome.clashName)) outcome.clashName = form.address;
    return kDeviceAddressTaken;
  }
  if (saved != kRowChangedElsewhere) return kDeviceDbFailed;
  CString idText;
  idText.Format(L"%lld", static_cast<long long>(form.deviceId));
  _DEVICE_INFO* current = nullptr;
  // When the device is no longer in the cache, outcome.device stays null; the caller must expect
  // that with kDeviceChangedElsewhere.
  if (g_pDataCache->getDeviceById(idText, current)) outcome.device = current;
  return kDeviceChangedElsewhere;
}

}  // namespace

DeviceListMessage DeviceListResultMessage(int result) {
  switch (result) {
    case kDeviceBadName: return {"STR_TIP_INPUT_DNAME_INVALID", L"设备名称不能含控制字符，且最多255个字符"};
    case kDeviceBadDirectory: return {"STR_TIP_INPUT_SELDIR_ERR", L"选择的存储目录错误"};
    case kDeviceBadVideoPort: return {"STR_TIP_INPUT_VPORT_ERR", L"视频流端口错误"};
    case kDeviceBadPort: return {"STR_TIP_INPUT_PORT_ERR", L"辅助通道端口错误"};
    case kDeviceNoUser: return {"STR_TIP_INPUT_U_ERR", L"用户名不能为空"};
    case kDeviceNoPassword: return {"STR_TIP_INPUT_P_ERR", L"密码不能为空"};
    case kDeviceNoName: return {"STR_TIP_INPUT_DNAME_ERR", L"设备名称不能为空"};
    case kDeviceNotRoleDevice: return {"DEVCFG_ADD_DEVICE_NORIGHT", L"没有权限访问此设备,请联系管理员!"};
    case kDeviceNoActionRight: return {"DEVCFG_ACTION_NORIGHT", L"没有执行此操作的权限,请联系管理员!"};
    case kDeviceDbFailed: return {"DEVCFG_DB_WRITE_ERROR", L"写入数据库失败,设备未改变"};
    case kDeviceNotFound: return {"DEVICFG_CFG_DELTE_ERROR", L"删除设备失败"};
    case kDeviceAccountNotSendable: return {"IDS_ERROR_ACCOUNT_CODEPAGE", L"帐号或密码中有摄像机无法识别的字符"};
    case kDeviceChangedElsewhere:
      return {"DEVCFG_CHANGED_ELSEWHERE", L"另一工作站已修改或删除此设备，未保存。现显示设备的当前内容，请核对后重新保存。"};
    case kDeviceAddressTaken:
      return {"DEVCFG_ADDRESS_TAKEN", L"此地址和端口已属于设备“%s”，未保存。请改用其他地址或端口，或在设备列表中选中该设备再修改。"};
    // kDeviceOk and any code not listed give two null pointers, so the caller must test before
    // showing the text.
    default: return {nullptr, nullptr};
  }
}

CString ReceiveFolder() { return WithoutTrailingSeparators(CString(GetSystemSettings().RecvPath)); }

// An empty name passes here; CheckDeviceForm reports that case earlier with its own code.
bool IsValidDeviceName(const CString& name) {
  if (name.GetLength() > kMaxFileNameChars) return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    const wchar_t c = name[i];
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

CString DeviceFolderName(const CString& name) {
  CString folder = name;
  for (int i = 0; i < folder.GetLength(); ++i) {
    const wchar_t c = folder[i];
    // The control-character test must come first: wcschr also matches the terminating null, and
    // the short circuit keeps a null character from reaching it. Each bad character is replaced
    // one for one, so "a/b:1" becomes "a_b_1".
    if (c < 0x20 || c == 0x7F || std::wcschr(L"/\\:*?\"<>|", c) != nullptr) folder.SetAt(i, L'_');
  }
  // "." and ".." contain no forbidden character but would name the receive folder itself or its
  // parent, and an empty name would add no folder at all.
  if (folder.IsEmpty() || folder == L"." || folder == L"..") folder = L"_";
  return folder;
}

CString DefaultDeviceFolder(const CString& name) { return JoinReceiveFolder(DeviceFolderName(name)); }

_DEVICE_INFO* StoredDeviceAt(const CString& address, int ptzPort) {
  if (g_pDataCache == nullptr || address.IsEmpty()) return nullptr;
  _DEVICE_INFO* stored = nullptr;
  g_pDataCache->getDeviceByIpPort(MakeDeviceAddressKey(address, IsP2pAddress(address) ? 0 : ptzPort), stored);
  return stored;
}

// Rewrites the form as CheckDeviceForm does, even when the save is then refused. The outcome is
// reset first, so nothing from an earlier save remains in it.
int SaveDeviceForm(DeviceForm& form, const NewDeviceTexts& texts, DeviceSaveOutcome& outcome) {
  outcome = DeviceSaveOutcome();
  const int checked = CheckDeviceForm(form);
  if (checked != kDeviceOk) return checked;
  _DEVICE_INFO* existing = nullptr;
  // Id 0 means a new device; any other id must still be in the cache.
  if (form.deviceId != 0) {
    CString idText;
    idText.Format(L"%lld", static_cast<long long>(form.deviceId));
    if (!g_pDataCache->getDeviceById(idText, existing) || existing == nullptr) return kDeviceNotFound;
  }
  _DEVICE_INFO* holder = nullptr;
  // Looked up only after CheckDeviceForm, which has set a P2P port to 0. Finding the edited device
  // itself is no clash, as when only its name changes.
  g_pDataCache->getDeviceByIpPort(MakeDeviceAddressKey(form.address, form.ptzPort), holder);
  if (holder != nullptr && holder != existing) {
    outcome.clashName = holder->name;
    return kDeviceAddressTaken;
  }
  if (existing != nullptr && !MayTouchStoredDevice(*existing)) return kDeviceNotRoleDevice;
  if (!AppServices().HasRight("device", existing != nullptr ? "modifydevice" : "adddevice"))
    return kDeviceNoActionRight;

  if (existing == nullptr) {
    _DEVICE_INFO* device = NewDeviceRecord(texts);
    ApplyForm(form, *device);
    const int saved = g_pDataCache->dbSaveDevices({device}, {});
    if (saved != kRowSaved) {
      delete device;
      return SaveRefusal(saved, form, outcome);
    }
    outcome.device = device;
    outcome.added = true;
    LogDevice(USERLOG_ADDDEVICE, *device);
    return kDeviceOk;
  }
  // The database gets the record as the form opened it and the same record with the form applied,
  // so the two differ only in fields ApplyForm writes. If the position was "A" at opening and the
  // cache now has "B", both sides of the pair say "A", and the copy rebuilt below from the cache
  // keeps "B".
  const _DEVICE_INFO opened = form.opened != nullptr ? *form.opened : *existing;
  _DEVICE_INFO changed = opened;
  ApplyForm(form, changed);
  const int saved = g_pDataCache->dbSaveDevices({}, {{&opened, &changed}});
  if (saved != kRowSaved) return SaveRefusal(saved, form, outcome);
  changed = *existing;  // the columns the form did not change keep the cache's values
  ApplyForm(form, changed);
  // Must be worked out before StoreDevice, which overwrites *existing and would make both sides
  // equal.
  outcome.endSession = ConnectionChanged(*existing, changed);
  StoreDevice(existing, changed);  // the cache's own record, changed in place once the database took it
  outcome.device = existing;
  LogDevice(USERLOG_EDITDEVICE, changed);
  return kDeviceOk;
}


int CheckDeviceDelete(const CString& address, const CString& portText, CString& name) {
  _DEVICE_INFO* device = nullptr;
  if (!g_pDataCache->getDeviceByIpPort(address + L"_" + portText, device) || device == nullptr) return kDeviceNotFound;
  if (!AppServices().HasRight("device", "deletevice")) return kDeviceNoActionRight;
  if (!MayTouchStoredDevice(*device)) return kDeviceNotRoleDevice;
  name = device->name;
  return kDeviceOk;
}

// Repeats the checks of CheckDeviceDelete, since rights or the device list may have changed since
// the user was asked. The removed record is handed to the caller and not freed here.
int DeleteDeviceByKey(const CString& address, const CString& portText, _DEVICE_INFO*& deleted) {
  deleted = nullptr;
  CString name;
  const int checked = CheckDeviceDelete(address, portText, name);
  if (checked != kDeviceOk) return checked;
  bool dbFailed = false;
  deleted = g_pDataCache->removeDevice(address + L"_" + portText, 0, &dbFailed);
  // Tested before the null pointer, so that a failed write is not reported as a missing device.
  if (dbFailed) return kDeviceDbFailed;
  if (deleted == nullptr) return kDeviceNotFound;
  LogDevice(USERLOG_DELDEVICE, *deleted);
  return kDeviceOk;
}

// Works in passes: find duplicates and stored devices and check rights, build the records, save
// them all in one call, then update the cache. A refusal in the first pass therefore leaves no
// record to undo.
int BatchAddCameras(const std::vector<SearchedCamera>& cameras, int recvFace, int64_t organId,
                    const NewDeviceTexts& texts, CString& refusedAddress, std::vector<_DEVICE_INFO*>& endSessions) {
  refusedAddress.Empty();
  endSessions.clear();
  const CString folder = ReceiveFolder();
  CreateMultiDir(folder.GetString());
  if (!IsFolder(folder)) return kDeviceBadDirectory;

  std::vector<_DEVICE_INFO*> stored(cameras.size(), nullptr);
  // The batch's first camera of each address and port: a later one updates what that one made (two cameras
  // at factory defaults are one device until their addresses are changed).
  std::vector<size_t> first(cameras.size());
  std::map<CString, size_t> byAddress;
  bool anyStored = false;
  for (size_t i = 0; i < cameras.size(); ++i) {
    const CString key = MakeDeviceAddressKey(cameras[i].ip, cameras[i].ptzPort);
    // emplace keeps an entry that is already there and returns it, so cameras at A, B, A give
    // first = 0, 1, 0.
    first[i] = byAddress.emplace(key, i).first->second;
    if (first[i] != i) continue;
    g_pDataCache->getDeviceByIpPort(key, stored[i]);
    if (stored[i] == nullptr) continue;
    anyStored = true;
    if (!MayTouchStoredDevice(*stored[i])) {
      refusedAddress = stored[i]->ip;
      return kDeviceNotRoleDevice;
    }
  }
  if (!cameras.empty() && !AppServices().HasRight("device", "adddevice")) return kDeviceNoActionRight;
  if (anyStored && !AppServices().HasRight("device", "modifydevice")) return kDeviceNoActionRight;

  std::vector<_DEVICE_INFO*> added;
  std::vector<_DEVICE_INFO> changed;
  // Needed for correctness: records keeps pointers into this vector, and a reallocation would
  // leave them dangling. It gets at most one entry per camera, so the reserved room suffices.
  changed.reserve(cameras.size());
  std::vector<_DEVICE_INFO*> targets;
  std::vector<_DEVICE_INFO*> records(cameras.size(), nullptr);
  for (size_t i = 0; i < cameras.size(); ++i) {
    const SearchedCamera& camera = cameras[i];
    // Null only for the first camera of an address; a later duplicate gets the record that one
    // made, and its values overwrite the earlier ones.
    _DEVICE_INFO* device = records[first[i]];
    if (device == nullptr) {
      device = stored[i] != nullptr ? &changed.emplace_back(*stored[i]) : NewDeviceRecord(texts);
      records[i] = device;
    }
    // stored is also null for a duplicate, so the index test is what keeps one record from being
    // added twice.
    if (first[i] == i && stored[i] == nullptr) {
      device->name = camera.ip;
      if (!camera.folderName.IsEmpty()) {
        device->savedir = JoinReceiveFolder(camera.folderName);
        CreateMultiDir(device->savedir.GetString());
      }
      added.push_back(device);
    } else if (first[i] == i) {
      // Grows in step with changed: targets[j] is the cached record whose edited copy is
      // changed[j], and the loops below depend on it.
      targets.push_back(stored[i]);
    }
    // A serial number already present is kept, unlike the fields below; among duplicates the first
    // that reports one wins.
    if (device->sn.IsEmpty()) device->sn = camera.serial;
    device->organ_id = organId;
    device->device_type = 1;
    device->ip = camera.ip;
    device->user = camera.user;
    device->pwd = camera.password;
    device->ptzport = camera.ptzPort;
    device->videoport = camera.videoPort;
    device->RecvFace = recvFace;
  }
  std::vector<CDataCache::DeviceEdit> updated;
  for (size_t i = 0; i < targets.size(); ++i) updated.emplace_back(targets[i], &changed[i]);
  const int saved = g_pDataCache->dbSaveDevices(added, updated);
  if (saved != kRowSaved) {
    // Only new records are on the heap; the edited copies go with their vector, and the cached
    // records have not been touched.
    for (_DEVICE_INFO* device : added) delete device;
    if (saved == kRowNameTaken) {  // a camera another workstation added meanwhile: named from the database
      for (const SearchedCamera& camera : cameras) {
        // Looks for a camera that the cache lacks but the database has. Here refusedAddress
        // receives that device's name, while the role refusal above puts an address in it.
        if (StoredDeviceAt(camera.ip, camera.ptzPort) == nullptr &&
            g_pDataCache->dbDeviceNameAt(camera.ip, camera.ptzPort, refusedAddress)) {
          break;
        }
      }
      return kDeviceAddressTaken;
    }
    return saved == kRowChangedElsewhere ? kDeviceChangedElsewhere : kDeviceDbFailed;
  }
  for (size_t i = 0; i < targets.size(); ++i) {
    StoreDevice(targets[i], changed[i]);
    // Every updated camera is listed without comparing its connection values, unlike a form save.
    endSessions.push_back(targets[i]);
    LogDevice(USERLOG_EDITDEVICE, changed[i]);
  }
  // A camera whose reported address and serial number make no folder name gets a folder named after its id.
  for (_DEVICE_INFO* device : added) {
    LogDevice(USERLOG_ADDDEVICE, *device);
    if (!device->savedir.IsEmpty()) continue;
    // The folder is set on a copy first, so if this second save is refused the cached record keeps
    // its empty directory, matching the database. The batch still returns kDeviceOk, as the
    // cameras themselves are stored.
    _DEVICE_INFO named = *device;
    named.savedir = JoinReceiveFolder(device->idText);
    if (g_pDataCache->dbSaveDevices({}, {{device, &named}}) == kRowSaved) {
      g_pDataCache->changeDevice(device, [&named](_DEVICE_INFO& filed) { filed.savedir = named.savedir; });
      CreateMultiDir(named.savedir.GetString());
    }
  }
  return kDeviceOk;
}
