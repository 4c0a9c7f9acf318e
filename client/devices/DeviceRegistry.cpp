/*
 * Turns the cached organisations and cameras into the visible device tree and keeps a session per
 * camera alive across rebuilds. A rebuild clears the login and device maps, walks the
 * organisations into m_placed, enters that list in the maps in one pass, and then retires the
 * sessions not stamped with the new generation. SDK callbacks arrive with a login handle, which
 * leads through the login map to a device id and from there to a copy of the cached record. A
 * rebuild has to come before LoginAllDevice, because that is what fills the device map it reads.
 */
#include "client/devices/DeviceRegistry.h"

#include <algorithm>
#include <list>
#include <vector>

#include "core/Lang.h"
#include "core/LockPtr.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "client/AppServices.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/win/codepage.h"
#include "platform/win/time.h"

namespace {

// The text in the system code page; plain ASCII (addresses, most accounts) needs no conversion.
std::string Narrow(const CString& text) {
  const std::wstring_view wide(text.GetString(), static_cast<size_t>(text.GetLength()));
  // Going through the code page is needed as soon as one character is outside 1 to 127; an
  // embedded zero also takes that path. Empty text passes the test and gives an empty string.
  if (std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return c > 0 && c < 0x80; }))
    return std::string(wide.begin(), wide.end());
  return win::WideToAnsi(wide);
}

std::string Utf8(const CString& text) {
  return win::WideToUtf8(std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength())));
}

// States 1 and 11 have images of their own; any other state is drawn with image 0.
int StateImage(int state) { return state == 1 ? 1 : state == 11 ? 11 : 0; }

bool IsLiveRecord(const _DEVICE_INFO* device) { return device != nullptr && device->magic == DEVICE_INFO_MAGIC; }

}  // namespace

CDeviceRegistry::CDeviceRegistry() : m_pLock(NewLockPtr()) {}

CDeviceRegistry::~CDeviceRegistry() {
  // The logout takes the registry lock, so it has to finish before the lock is freed.
  LogoutAllDevice();
  FreeLockPtr(m_pLock);
}

CString CDeviceRegistry::GetTreeText(const char* key, const wchar_t* defaultText) {
  return g_Lang.GetText(key, defaultText);
}

CString CDeviceRegistry::DeviceItemText(const _DEVICE_INFO& device) {
  if (device.status != 11) return device.name;
  return device.name + L" (" + GetTreeText("DEVDLG_STATE_LOGIN_REFUSED", L"登录被拒绝：用户名或密码错误") + L")";
}

// Bits 0 to 4 of recvFace each add one pair to the leading "0"; higher bits are ignored. For
// example 5 (bits 0 and 2) gives "0,1,2001,3,2003", and 0 gives just "0".
std::string CDeviceRegistry::ReportTypeList(int recvFace) {
  static const char* const kPairs[] = {",1,2001", ",2,2002", ",3,2003", ",4,2004", ",5,2005"};
  std::string list = "0";
  for (int bit = 0; bit < 5; ++bit)
    if (recvFace & (1 << bit)) list += kPairs[bit];
  return list;
}

// One non-zero field of the three is enough to add the face report. LoginDevice searches the
// returned text for AI_FACEDETECT_REPORT to fill its log entry, so the spelling must match there.
const char* CDeviceRegistry::AlarmTypeList(const _DEVICE_INFO& device) {
  return device.RoomID != 0 || device.IsAttend != 0 || device.RecvFace != 0
             ? "IO_ALARM,MOTION_ALARM,AI_FACEDETECT_REPORT"
             : "IO_ALARM,MOTION_ALARM";
}

// ---------------------------------------------------------------------------------------------------------
// Rebuild

void CDeviceRegistry::RefreshDeviceTree(IDeviceTreeSink* tree) {
  m_pTree = tree;
  int generation;
  {
    CLockPtrGuard guard(m_pLock);
    // Sessions carry the number of the last rebuild that placed their camera. Raising it first
    // makes every existing session count as stale until RegisterPlaced stamps it again.
    generation = ++m_nGeneration;
  }
  if (m_pTree != nullptr) {
    m_pTree->SetRedraw(false);
    m_pTree->DeleteAllItems();
  }
  if (g_pDataCache != nullptr) g_pDataCache->clearDeviceTreeItems(kTreeMap);
  {
    CLockPtrGuard guard(m_pLock);
    // The session map is left alone, so running streams survive. Until RegisterPlaced refills
    // these two maps, lookups that go through them find nothing.
    m_loginMap.clear();
    m_deviceMap.clear();
  }
  std::unordered_map<int64_t, std::vector<_DEVICE_INFO*>> camerasByOrgan;
  if (g_pDataCache != nullptr) g_pDataCache->getCamerasByOrgans(camerasByOrgan);
  // Points at a local map, so it must be reset to null before this function returns;
  // AddOrganDevices reads the cache directly when it is null.
  m_pCamerasByOrgan = &camerasByOrgan;
  m_placed.clear();
  BuildTree(0, 0);
  m_pCamerasByOrgan = nullptr;
  RegisterPlaced(generation);
  if (m_pTree != nullptr) {
    m_pTree->SetRedraw(true);
    m_pTree->ExpandAll();
  }

  std::map<int64_t, std::shared_ptr<_DEVICE_HANDLE>> retired;
  {
    CLockPtrGuard guard(m_pLock);
    for (auto it = m_sessionMap.begin(); it != m_sessionMap.end();) {
      // Runs after RegisterPlaced, so a differing number means the camera was not placed this
      // time. Only the non-blocking stop is made under the lock; the session moves to a local map,
      // and the logout follows in RetireSessions once the lock is free.
      if (it->second->generation.load() != generation) {
        it->second->AskStop();
        retired.insert(*it);
        it = m_sessionMap.erase(it);
      } else {
        ++it;
      }
    }
  }
  RetireSessions(retired);
  m_pTree = nullptr;
}

// Call without the registry lock: it logs out of the device and calls the cache. Clearing the map
// drops just this reference, so a session someone still holds outlives it.
void CDeviceRegistry::RetireSessions(std::map<int64_t, std::shared_ptr<_DEVICE_HANDLE>>& retired) {
  for (auto& [id, session] : retired) {
    session->AskStop();
    session->StopAndLogout();
    // The device record may still point at the session; it must not after the session goes.
    if (g_pDataCache != nullptr) g_pDataCache->dropDeviceSession(FormatInt64(id), session.get());
  }
  retired.clear();
}

// Recursive: each call handles the organisations directly below one parent and returns the cameras
// placed in them and in everything beneath. Without a tree the items are all 0, but the cameras
// are still counted and collected for registration.
int CDeviceRegistry::BuildTree(uint64_t parentItem, int64_t parentOrganId) {
  if (g_pDataCache == nullptr) return 0;
  CDataCache::OrganList organs;
  g_pDataCache->getChildOrgans(parentOrganId, organs);
  int total = 0;
  for (_ORGAN_INFO* organ : organs) {
    if (parentOrganId == 0) {
      // Only the top level is translated, and the text is written into the cache's own
      // organisation record, with the current name as the default.
      organ->name = GetTreeText("DEVDLG_ROOT_NAME", organ->name.GetString());
      organ->remark = GetTreeText("DEVDLG_ROOT_INFO", organ->remark.GetString());
    }
    const bool shown = AppServices().IsAdministrator() ||
                       g_pDataCache->isRoleOrgan(AppServices().RoleId(), organ->id) ||
                       (AppServices().VirtualRootOrganId() != 0 && organ->id == AppServices().VirtualRootOrganId());
    // Skips the whole branch: an organisation below a hidden one is not reached, even if the role
    // includes it.
    if (!shown) continue;
    const uint64_t item = m_pTree != nullptr ? m_pTree->InsertItem(parentItem, organ->name, 4, 3, organ) : 0;
    const int count = AddOrganDevices(item, organ->id) + BuildTree(item, organ->id);
    if (m_pTree != nullptr) {
      CString text;
      // The label can only be completed after the recursion, when the count is known. An
      // organisation with 2 cameras of its own and 3 in its children shows "name(5)".
      text.Format(L"%s(%d)", organ->name.GetString(), count);
      m_pTree->SetItemText(item, text);
    }
    total += count;
  }
  return total;
}

int CDeviceRegistry::AddOrganDevices(uint64_t parentItem, int64_t organId) {
  std::vector<_DEVICE_INFO*> cameras;
  if (m_pCamerasByOrgan != nullptr) {
    // The swap empties the group instead of copying it, so within one rebuild an organisation's
    // cameras can be fetched only once.
    if (auto group = m_pCamerasByOrgan->find(organId); group != m_pCamerasByOrgan->end()) cameras.swap(group->second);
  } else {
    CDataCache::DeviceList listed;
    g_pDataCache->getCamerasByOrgan(organId, listed);
    cameras.assign(listed.begin(), listed.end());
  }
  // An administrator sees all cameras sorted by name, with equal names in their cached order.
  // Other users see only their role's cameras, in the order the cache gave them.
  if (AppServices().IsAdministrator()) {
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const _DEVICE_INFO* a, const _DEVICE_INFO* b) { return DeviceNameLess(a, b); });
  } else {
    std::erase_if(cameras, [](const _DEVICE_INFO* device) {
      return !g_pDataCache->isRoleDevice(AppServices().RoleId(), device->idText);
    });
  }
  int placed = 0;
  for (_DEVICE_INFO* device : cameras) placed += AddDeviceItem(device, parentItem);
  return placed;
}

// Places the camera in the tree; the device and session maps take it when the whole tree stands
// (RegisterPlaced), so a rebuild takes the registry's lock once rather than once per camera.
int CDeviceRegistry::AddDeviceItem(_DEVICE_INFO* device, uint64_t parentItem) {
  const int image = StateImage(device->status);
  const uint64_t item =
      m_pTree != nullptr ? m_pTree->InsertItem(parentItem, DeviceItemText(*device), image, image, device) : 0;
  m_placed.emplace_back(device, item);  // the record's tree item is written with the cache's map
  return 1;
}

void CDeviceRegistry::RegisterPlaced(int generation) {
  std::vector<std::pair<const _DEVICE_INFO*, _DEVICE_HANDLE*>> links;
  links.reserve(m_placed.size());
  // In the order of the ids, the sessions are found by one walk along the session map rather than a search from
  // its root for every camera.
  std::stable_sort(m_placed.begin(), m_placed.end(),
                   [](const auto& a, const auto& b) { return a.first->id < b.first->id; });
  {
    CLockPtrGuard guard(m_pLock);
    m_deviceMap.reserve(m_placed.size());
    auto next = m_sessionMap.begin();
    // Both sequences are in id order, so next only moves forward. With sessions 3, 7, 9 and
    // cameras 5, 7: camera 5 skips 3, stops at 7 and inserts 5 before it; camera 7 then steps past
    // 5 and finds its session. Without the sort above, the walk would pass existing sessions by.
    for (const auto& [record, item] : m_placed) {
      auto* device = const_cast<_DEVICE_INFO*>(record);
      m_deviceMap[device->id] = device;
      while (next != m_sessionMap.end() && next->first < device->id) ++next;
      if (next == m_sessionMap.end() || next->first != device->id)
        next = m_sessionMap.emplace_hint(next, device->id, nullptr);
      std::shared_ptr<_DEVICE_HANDLE>& session = next->second;
      if (!session)
        session = std::make_shared<_DEVICE_HANDLE>();
      else if (const LONGLONG login = session->loginHandle.load())
        m_loginMap[login] = device->id;
      session->generation = generation;
      // The cache gets a plain pointer; the session map keeps the object alive. RetireSessions has
      // to withdraw that pointer before letting a session go.
      links.emplace_back(device, session.get());
    }
  }
  // The links were gathered under the registry lock and are handed over after its release, since
  // the cache's lock must not be taken inside it.
  if (g_pDataCache != nullptr) {
    g_pDataCache->setDeviceTreeItems(m_placed, kTreeMap);
    g_pDataCache->setDeviceSessions(links);
  }
  m_placed.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Login and logout

std::shared_ptr<_DEVICE_HANDLE> CDeviceRegistry::SessionFor(const _DEVICE_INFO* device, bool create) {
  std::shared_ptr<_DEVICE_HANDLE> found;
  {
    CLockPtrGuard guard(m_pLock);
    // The index operator inserts an empty entry for an unknown id. It has to be filled or erased
    // before the lock is released, because GetLoginHandle and the rebuild use the stored pointer
    // without a null test.
    std::shared_ptr<_DEVICE_HANDLE>& session = m_sessionMap[device->id];
    if (!session) {
      if (!create) {
        m_sessionMap.erase(device->id);
        return nullptr;
      }
      session = std::make_shared<_DEVICE_HANDLE>();  // generation 0: the next rebuild retires it unless shown
    }
    found = session;
  }
  // The cache's record (the one given may be a copy) points at its session.
  if (g_pDataCache != nullptr) g_pDataCache->setDeviceSession(device->idText, found.get());
  return found;
}

bool CDeviceRegistry::CopyDevice(int64_t deviceId, _DEVICE_INFO& device) {
  return g_pDataCache != nullptr && g_pDataCache->getDeviceCopy(FormatInt64(deviceId), device);
}

int CDeviceRegistry::LoginDevice(const _DEVICE_INFO* device) {
  const ULONGLONG start = GetTickCount64();
  Json::Value entry;
  entry["ac"] = "device";
  entry["func"] = "CDevDlg::LoginDevice";
  if (device == nullptr) {
    entry["msg"] = "device is null";
    WRITE_LOG(entry, 1);
    return -1;
  }
  std::shared_ptr<_DEVICE_HANDLE> session = SessionFor(device, true);
  LONGLONG handle = 0;
  bool loggedIn = false;
  {
    // A second caller waits for the login under way and finds its handle.
    std::lock_guard<std::mutex> once(session->loginLock);
    // A non-zero handle means already logged in: the call then skips the login, the player restart
    // and the subscriptions, and returns 0. The session's loginLock is held across the SDK call,
    // with the registry lock taken inside it, so code holding the registry lock must not wait for
    // a loginLock.
    if (session->loginHandle.load() == 0) {
      loggedIn = true;
      const std::string address = Narrow(device->ip);
      const std::string user = Narrow(device->user);
      const std::string password = Narrow(device->pwd);
      handle = GetDeviceStreamSdk().Login(address.c_str(), device->ptzport, user.c_str(), password.c_str(), 0);
      session->loginHandle = handle;
      CLockPtrGuard guard(m_pLock);
      m_loginMap[handle] = device->id;
    }
  }
  if (loggedIn) {
    entry["msg"] = "login device";
    entry["devid"] = static_cast<Json::Int64>(device->id);
    entry["ip"] = Utf8(device->ip);
    entry["handle"] = static_cast<Json::Int64>(handle);
    // Done after both locks are released and with the handle already stored, so players that
    // reopen the stream can look it up.
    RestartDevicePlayers(device);
    const char* alarmTypes = AlarmTypeList(*device);
    entry["reporttype"] =
        std::string(alarmTypes).find("AI_FACEDETECT_REPORT") != std::string::npos ? "aireport" : "noreport";
    IP_NET_DVR_SetRecvIPCAlarmType(handle, 0, alarmTypes);
    IP_NET_DVR_SetRecvReportTypeList(handle, ReportTypeList(device->RecvFace).c_str());
  }
  entry["du"] = static_cast<Json::UInt64>(GetTickCount64() - start);
  WRITE_LOG(entry, 1);
  return 0;
}

int CDeviceRegistry::LoginAllDevice() {
  const ULONGLONG start = GetTickCount64();
  {
    const SystemSettings settings = GetSystemSettings();
    // The time synchronisation settings are set once for the whole SDK, before the first login.
    IP_NET_DVR_SetTimeSync(settings.AutoSynTime, settings.SynDiffVal, settings.SynInterval);
  }
  // In the order of the device ids, as the devices were added.
  std::vector<int64_t> ids;
  {
    CLockPtrGuard guard(m_pLock);
    ids.reserve(m_deviceMap.size());
    // Only the ids are taken under the lock, since LoginDevice takes it again and makes SDK calls.
    // The map is unordered, hence the sort that follows.
    for (const auto& entry : m_deviceMap) ids.push_back(entry.first);
  }
  std::sort(ids.begin(), ids.end());
  int attempted = 0;
  // Each login writes an entry of level 1; pushing each to the file alone cost a system call per camera.
  WriteLog::Batch batch(g_WriteLog);
  for (int64_t id : ids) {
    // This may be the main worker: it reads a copy, taken under the cache's lock. A record a reload retired
    // meanwhile is no longer filed, or its validity word is cleared.
    _DEVICE_INFO device;
    if (!CopyDevice(id, device) || !IsLiveRecord(&device)) continue;
    LoginDevice(&device);
    // Counts the login calls made, not the cameras that accepted them.
    ++attempted;
  }
  Json::Value entry;
  entry["ac"] = "device";
  entry["msg"] = "login all devices";
  entry["cnt"] = attempted;
  entry["du"] = static_cast<Json::UInt64>(GetTickCount64() - start);
  entry["func"] = "CDevDlg::LoginAllDevice";
  WRITE_LOG(entry, 2);
  return 0;
}

// Takes the device out of the login and device maps but leaves its session in the session map.
// Until the next rebuild, LoginAllDevice passes the device by and AddRealPlayCallBack refuses it.
int CDeviceRegistry::LogoutDevice(_DEVICE_INFO* device) {
  Json::Value entry;
  entry["ac"] = "logout";
  entry["func"] = "CDevDlg::LogoutDevice";
  if (device == nullptr) {
    entry["msg"] = "device is null";
    WRITE_LOG(entry, 1);
    return 255;
  }
  std::shared_ptr<_DEVICE_HANDLE> session = SessionFor(device, false);
  if (!session) {
    entry["msg"] = "device not login";
    WRITE_LOG(entry, 1);
    return 254;
  }
  {
    CLockPtrGuard guard(m_pLock);
    const LONGLONG login = session->loginHandle.load();
    auto it = m_loginMap.find(login);
    // Removed only while the handle still belongs to this device, and before the logout, so an SDK
    // callback that arrives during it no longer finds the device.
    if (it != m_loginMap.end() && it->second == device->id) m_loginMap.erase(it);
    m_deviceMap.erase(device->id);
  }
  session->AskStop();
  session->StopAndLogout();
  WRITE_LOG(entry, 1);
  return 0;
}

int CDeviceRegistry::LogoutAllDevice() {
  std::map<int64_t, std::shared_ptr<_DEVICE_HANDLE>> sessions;
  {
    CLockPtrGuard guard(m_pLock);
    // Taking the whole map in one swap lets the slow stops run without the lock, while other
    // threads already see no sessions.
    sessions.swap(m_sessionMap);
    m_loginMap.clear();
    m_deviceMap.clear();
  }
  // All sessions are asked to stop before the first is waited for, so they wind down side by side
  // instead of one after another.
  for (auto& [id, session] : sessions) session->AskStop();
  RetireSessions(sessions);
  return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Lookups

LONGLONG CDeviceRegistry::GetLoginHandle(int64_t deviceId) {
  CLockPtrGuard guard(m_pLock);
  auto it = m_sessionMap.find(deviceId);
  return it != m_sessionMap.end() ? it->second->loginHandle.load() : 0;
}

_DEVICE_INFO* CDeviceRegistry::GetDevice(int64_t deviceId) {
  CLockPtrGuard guard(m_pLock);
  auto found = m_deviceMap.find(deviceId);
  return found == m_deviceMap.end() ? nullptr : found->second;
}

std::shared_ptr<_DEVICE_HANDLE> CDeviceRegistry::GetSession(int64_t deviceId) {
  CLockPtrGuard guard(m_pLock);
  auto it = m_sessionMap.find(deviceId);
  return it != m_sessionMap.end() ? it->second : nullptr;
}

// The device must be in both maps: one that was logged out still has a session but is refused with
// 0. The shared reference keeps the session alive after the lock is released, even if a rebuild
// retires it meanwhile.
LONGLONG CDeviceRegistry::AddRealPlayCallBack(int64_t deviceId, fRealDataCallBack callBack, int stream, void* user) {
  std::shared_ptr<_DEVICE_HANDLE> session;
  {
    CLockPtrGuard guard(m_pLock);
    auto it = m_sessionMap.find(deviceId);
    if (m_deviceMap.find(deviceId) == m_deviceMap.end() || it == m_sessionMap.end()) return 0;
    session = it->second;
  }
  _DEVICE_INFO device;
  if (!CopyDevice(deviceId, device)) return 0;
  return session->AddCallBack(&device, callBack, stream, user);
}

int CDeviceRegistry::StartRecordFile(int64_t deviceId, int stream, int fileLength, const CString& directory) {
  std::shared_ptr<_DEVICE_HANDLE> session = GetSession(deviceId);
  if (!session) return -1;
  // The recording thread's own copy: the UI thread may be rewriting the record.
  _DEVICE_INFO device;
  if (!CopyDevice(deviceId, device)) return -1;
  return session->StartRecord(&device, stream, fileLength, directory);
}

bool CDeviceRegistry::FindDeviceByLogin(LONGLONG loginHandle, _DEVICE_INFO& device) {
  int64_t deviceId = 0;
  {
    CLockPtrGuard guard(m_pLock);
    auto it = m_loginMap.find(loginHandle);
    if (it == m_loginMap.end()) return false;
    deviceId = it->second;
  }
  // Filled locally first, so the caller's record stays untouched when the lookup fails.
  _DEVICE_INFO copy;
  if (!CopyDevice(deviceId, copy) || !IsLiveRecord(&copy)) return false;
  device = copy;
  return true;
}

void CDeviceRegistry::OnDeviceEvent(LONGLONG loginHandle, LONG code, const char*) {
  // Other codes are ignored, as are events whose handle is not in the login map. A login event
  // reopens the players, a network error marks them lost.
  if (code != IPC_EVENT_LOGIN_OK && code != IPC_EVENT_NETWORK_ERROR) return;
  _DEVICE_INFO device;
  if (!FindDeviceByLogin(loginHandle, device)) return;
  if (code == IPC_EVENT_LOGIN_OK) {
    RestartDevicePlayers(&device);
  } else {
    MarkDevicePlayersLost(&device);
  }
}

bool CDeviceRegistry::FindDeviceIdByLogin(LONGLONG loginHandle, int64_t& deviceId) {
  int64_t id = 0;
  {
    CLockPtrGuard guard(m_pLock);
    auto it = m_loginMap.find(loginHandle);
    if (it == m_loginMap.end()) return false;
    id = it->second;
  }
  // A device removed since its login is no longer filed in the cache.
  _DEVICE_INFO copy;
  if (!CopyDevice(id, copy) || !IsLiveRecord(&copy)) return false;
  deviceId = id;
  return true;
}

bool CDeviceRegistry::SetDeviceTextByLogin(LONGLONG loginHandle, const std::string& text) {
  std::shared_ptr<_DEVICE_HANDLE> session;
  {
    CLockPtrGuard guard(m_pLock);
    auto it = m_loginMap.find(loginHandle);
    if (it == m_loginMap.end()) return false;
    // Handle to id and id to session are resolved under one lock, so the maps cannot change
    // between the steps. The text is stored after the release, using the shared reference.
    auto found = m_sessionMap.find(it->second);
    if (found == m_sessionMap.end()) return false;
    session = found->second;
  }
  session->SetDeviceText(text);
  return true;
}

int CDeviceRegistry::Generation() {
  CLockPtrGuard guard(m_pLock);
  return m_nGeneration;
}

size_t CDeviceRegistry::DeviceCount() {
  CLockPtrGuard guard(m_pLock);
  return m_deviceMap.size();
}

bool CDeviceRegistry::FindDeviceName(int64_t deviceId, CString& name) {
  CLockPtrGuard guard(m_pLock);
  const auto found = m_deviceMap.find(deviceId);
  if (found == m_deviceMap.end() || found->second == nullptr) return false;
  name = found->second->name;
  return true;
}

// Can exceed DeviceCount: a logged-out device keeps its session, and LoginDevice creates one for a
// device the tree does not show.
size_t CDeviceRegistry::SessionCount() {
  CLockPtrGuard guard(m_pLock);
  return m_sessionMap.size();
}
