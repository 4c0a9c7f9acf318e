// CDeviceRegistry: the device registry, the part of the device tree panel CDevDlg that owns every device
// session. It keeps three lookups (login handle to device, device id to device, device id to session),
// rebuilds them with the device tree, logs devices in with their alarm and report subscriptions and time
// synchronisation, logs them out, and answers the other parts' questions (login handle of a device, stream
// subscription, recording start, device of a login handle).
//
// Ownership: sessions belong to the session map; a lookup that hands one out gives a shared reference, so a
// session retired by a rebuild lives until its last user lets go. Device records belong to the data cache, which
// rewrites them in place on the UI thread (an edit, a batch add, a reload): the registry reads a record through
// its pointer on the UI thread only; on any other thread it reads a copy the cache takes under its own lock
// (getDeviceCopy), and the record's session and tree item are written through the cache under that lock.
// Locking: the registry lock guards the three maps; every thread takes it for every read and change, copies
// what it needs and releases it. No SDK call is made under it except the non-blocking stops of a rebuild, and
// no stream lock is ever taken while it is held; the cache's lock is never taken while it is held. Rebuilds,
// logouts and LogoutAllDevice run on the UI thread; LoginAllDevice also runs on the main worker; the lookups run
// on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <unordered_map>

#include "client/devices/DeviceHandle.h"
#include "client/DataCache.h"
#include "client/ProjectRecords.h"
#include "platform/win/cstring.h"
#include "platform/win/sync.h"
#include "platform/win/types.h"

// Where the rebuild puts its items: the device tree control of the panel, or a recorder in tests. Item 0 is
// the root.
class IDeviceTreeSink {
 public:
  virtual void DeleteAllItems() = 0;
  // Appends an item under the parent; returns its handle (non-zero).
  virtual uint64_t InsertItem(uint64_t parent, const CString& text, int image, int selectedImage, void* data) = 0;
  virtual void SetItemText(uint64_t item, const CString& text) = 0;
  virtual void SetRedraw(bool on) = 0;
  virtual void ExpandAll() = 0;

 protected:
  ~IDeviceTreeSink() = default;
};

class CDeviceRegistry {
 public:
  // The tree map number under which the device tree registers its items with the data cache.
  static constexpr int kTreeMap = 1;

  CDeviceRegistry();
  virtual ~CDeviceRegistry();
  CDeviceRegistry(const CDeviceRegistry&) = delete;
  CDeviceRegistry& operator=(const CDeviceRegistry&) = delete;

  // Rebuild: a new generation, the tree and the device and login maps anew from the cache; sessions of devices
  // still shown are kept with their streams, the others are stopped, logged out and deleted.
  void RefreshDeviceTree(IDeviceTreeSink* tree);
  // Rebuilds into the tree the registry shows, when it shows one (the device panel's).
  virtual void RefreshDeviceTree() { RefreshDeviceTree(nullptr); }
  // Adds the organisations below a parent with their cameras; returns the camera count.
  int BuildTree(uint64_t parentItem, int64_t parentOrganId);
  // Places the cameras of one organisation that the user may see; returns how many.
  int AddOrganDevices(uint64_t parentItem, int64_t organId);
  int AddDeviceItem(_DEVICE_INFO* device, uint64_t parentItem);
  // Enters the devices the rebuild placed into the device, session and login maps and the cache's tree map.
  void RegisterPlaced(int generation);

  // 0 logged in (or already), -1 null record. The record is read only (a copy on threads other than the UI's).
  int LoginDevice(const _DEVICE_INFO* device);
  // Applies the time synchronisation settings and logs in every device of the device map. Returns 0.
  int LoginAllDevice();
  // 0 done, 254 the device has no session, 255 null record. The session stays with its subscribers.
  int LogoutDevice(_DEVICE_INFO* device);
  // Stops, logs out and deletes every session. Returns 0.
  int LogoutAllDevice();

  // The session's login handle, 0 without a session or login.
  LONGLONG GetLoginHandle(int64_t deviceId);
  // Subscribes to a stream of a device in the device map; the play handle, 0 without session or when refused.
  LONGLONG AddRealPlayCallBack(int64_t deviceId, fRealDataCallBack callBack, int stream, void* user);
  // -1 no session or no such device; else the session's StartRecord with a copy of the cached device record.
  int StartRecordFile(int64_t deviceId, int stream, int fileLength, const CString& directory);
  // The cache's record of a device in the device map, null when the tree does not hold it. UI thread only (the
  // record belongs to the data cache, whose reloads rewrite records on the UI thread).
  _DEVICE_INFO* GetDevice(int64_t deviceId);
  // The session of a device (device map or session map), null without one.
  std::shared_ptr<_DEVICE_HANDLE> GetSession(int64_t deviceId);

  // Lookups by login handle for the SDK's callbacks, the worker and the alarm writer (a copy of the record).
  bool FindDeviceByLogin(LONGLONG loginHandle, _DEVICE_INFO& device);
  bool FindDeviceIdByLogin(LONGLONG loginHandle, int64_t& deviceId);
  // Stores a device text (auxiliary reply 1020) in the session of the login handle; false when unknown.
  bool SetDeviceTextByLogin(LONGLONG loginHandle, const std::string& text);
  // Status events the routing does not handle itself (any thread). A camera's login reopens the players that
  // show it: the login call answers at once and the camera logs in later, and a player that asked for the
  // stream before then was refused.
  void OnDeviceEvent(LONGLONG loginHandle, LONG code, const char* data);

  int Generation();
  size_t DeviceCount();
  // The name of a device of the device map (the devices the tree shows); false when the map lacks it.
  bool FindDeviceName(int64_t deviceId, CString& name);
  size_t SessionCount();

  // The report type list and the alarm type list a device subscribes.
  static std::string ReportTypeList(int recvFace);
  static const char* AlarmTypeList(const _DEVICE_INFO& device);

 protected:
  // After a login and after the camera's own login event (any thread): re-open the device in the players that
  // show it. The live-view pages implement it by posting to their windows.
  virtual void RestartDevicePlayers(const _DEVICE_INFO* device) {}
  // The camera's established connection was lost (any thread): the windows showing it say so.
  virtual void MarkDevicePlayersLost(const _DEVICE_INFO* device) {}
  // Texts of the language table (the panel's language).
  virtual CString GetTreeText(const char* key, const wchar_t* defaultText);
  // A camera's tree text: its name, with the reason in words when the camera refused the login (state 11).
  CString DeviceItemText(const _DEVICE_INFO& device);

 private:
  std::shared_ptr<_DEVICE_HANDLE> SessionFor(const _DEVICE_INFO* device, bool create);
  void RetireSessions(std::map<int64_t, std::shared_ptr<_DEVICE_HANDLE>>& retired);
  // A copy of the cache's record of the device; false when the cache has none.
  static bool CopyDevice(int64_t deviceId, _DEVICE_INFO& device);

  CRITICAL_SECTION* m_pLock;
  std::map<LONGLONG, int64_t> m_loginMap;  // login handle -> device id
  // The device map's nodes come from a pool: a rebuild clears and refills the map without going to the heap.
  std::pmr::unsynchronized_pool_resource m_deviceMapPool;
  std::pmr::unordered_map<int64_t, _DEVICE_INFO*> m_deviceMap{&m_deviceMapPool};
  std::map<int64_t, std::shared_ptr<_DEVICE_HANDLE>> m_sessionMap;
  int m_nGeneration = 0;
  IDeviceTreeSink* m_pTree = nullptr;  // set during a rebuild
  // The cameras of each organisation, read once at the start of a rebuild (null outside one).
  std::unordered_map<int64_t, std::vector<_DEVICE_INFO*>>* m_pCamerasByOrgan = nullptr;
  // The devices a rebuild placed and their tree items; the maps take them under one lock when the tree stands.
  std::vector<std::pair<const _DEVICE_INFO*, uint64_t>> m_placed;
};
