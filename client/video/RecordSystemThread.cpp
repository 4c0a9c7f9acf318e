/*
 * Loops over short passes that bring the running recordings in line with the current plans. A pass
 * first stops devices whose assignment changed and takes over the new plan set, then, when a check
 * is due, rates each plan by hours and disk space and afterwards starts or stops each assigned
 * device by that rating. The plan set, plan states and recording list have no lock, so the steps
 * that use them belong on this one thread; other threads reach it through the atomics set in
 * WakeUp. The recording list holds what was asked of the sessions, not what they confirmed.
 */
#include "client/video/RecordSystemThread.h"

#include <json/json.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <filesystem>
#include <system_error>

#include "core/FileNameUtil.h"
#include "core/WriteLog.h"
#include "client/DataCache.h"
#include "client/AppServices.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/DeviceHandle.h"
#include "platform/win/codepage.h"
#include "platform/win/file.h"
#include "platform/win/path.h"
#include "platform/win/time.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPassWaitMs = 10000;
constexpr int kPassWaitStepMs = 1000;
constexpr double kBytesPerGiB = 1024.0 * 1024 * 1024;

std::string Utf8(const CString& text) { return win::WideToUtf8(text.View()); }

// Monday is row 0, Sunday row 6.
int ScheduleRow(const std::tm& local) { return (local.tm_wday + 6) % 7; }

// sscanf must fill exactly three fields; a fourth means characters were left over. The dash
// positions are tested as well because %d skips blanks: "  2024-5-7" has ten characters and three
// fields, but no dash at index 4. The test matters because folders that pass it may be deleted.
bool IsDayFolderName(const std::string& name) {
  int year = 0, month = 0, day = 0;
  char tail = 0;
  if (name.size() != 10 || std::sscanf(name.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3) return false;
  for (size_t i : {4u, 7u})
    if (name[i] != '-') return false;
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Zero-padded like the day folders, so a plain string comparison finds today's folder.
std::string TodayName(const std::tm& local) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

const CString& PlanDir(const _RECORD_PROJECT& plan, int i) { return i == 0 ? plan.Dir1 : i == 1 ? plan.Dir2 : plan.Dir3; }

}  // namespace

CRecordSystemThread::CRecordSystemThread(CWnd* owner) : m_pOwner(owner) {}

// Called here and not left to the base class, because this class's members and overrides are
// already gone when a base destructor runs.
CRecordSystemThread::~CRecordSystemThread() { Kill(-1); }

// Zeroing the last check time alone would not do: a check running now overwrites it when it ends.
// The request flag survives that, since RunPass clears it before its check starts.
void CRecordSystemThread::WakeUp() {
  m_dwLastCheck = 0;
  m_nCheckRequested = 1;
  m_nWake = 1;
}

int CRecordSystemThread::Thread() {
  m_bInThread = true;
  m_dwLastCheck = 0;
  // Nothing is recording yet, so the first set is taken without the stop step of RunPass. The zero
  // check time makes the first pass run a check at once.
  _RECORD_PLAN_SET first;
  GetChangedAssignments(first);
  TakePlanSet(first);
  while (m_bStop.load() == 0) {
    RunPass();
    // The wait ends early on a wake-up, also one that came while the check ran.
    for (int waited = 0; waited < kPassWaitMs && m_nCheckRequested.load() == 0; waited += kPassWaitStepMs)
      if (Wait(kPassWaitStepMs, 100) == 0) return 0;
  }
  return 0;
}

int CRecordSystemThread::RunPass() {
  const DWORD start = Tick();
  _RECORD_PLAN_SET fresh;
  const bool changed = GetChangedAssignments(fresh) != 0;
  if (changed) {
    m_dwLastCheck = 0;
    // Compares the old assignments with the fresh ones. A device that is gone or has moved to
    // another plan is stopped with the old plan's stream type; a plan edited under the same id is
    // left to DoCheckRecordState, which compares the settings.
    for (const auto& [deviceId, planId] : m_planSet.devicePlans) {
      if (Stopping()) break;
      const auto now = fresh.devicePlans.find(deviceId);
      if (now != fresh.devicePlans.end() && now->second == planId) continue;
      const auto old = m_planSet.plans.find(planId);
      const int stream = old != m_planSet.plans.end() ? old->second.StreamType : 0;
      const int result = StopDeviceRecord(deviceId, stream);
      if (result == 0) {
        Json::Value entry;
        entry["devid"] = Json::Int64(deviceId);
        entry["msg"] = "";
        Report(2, "CRecordSystemThread::Thread", entry);
      }
    }
    // Must follow the loop above, which still walks the old assignments and looks up the old
    // plans.
    TakePlanSet(fresh);
  }
  // Cleared before the check, so a request that arrives while it runs stays set and causes another
  // one.
  const bool requested = m_nCheckRequested.exchange(0) != 0;
  const DWORD last = m_dwLastCheck.load();
  // Unsigned subtraction survives the tick counter's wrap: with last = 4294957296 and start = 5000
  // the difference is 15000 ms, so no check is due yet.
  if (!changed && !requested && last != 0 && DWORD(start - last) <= kCheckIntervalMs) return 0;
  DoCheckRecordState();
  const DWORD end = Tick();
  // Zero is reserved for "check due", so a tick that happens to be 0 is stored as 1.
  m_dwLastCheck = end != 0 ? end : 1;
  return 1;
}

// Decodes each schedule once here, so the checks can index the table directly and a bad schedule
// is logged once per plan set, not on every check. The states are built anew, which also drops
// those of removed plans.
void CRecordSystemThread::TakePlanSet(const _RECORD_PLAN_SET& fresh) {
  m_planSet = fresh;
  std::map<int64_t, PlanState> states;
  for (auto& [planId, plan] : m_planSet.plans) {
    PlanState state;
    // The cache keeps a zeroed table for a text that does not decode; such a plan records at no hour.
    unsigned char table[RECORD_SCHEDULE_BYTES];
    state.scheduleValid = DecodeRecordSchedule(plan.ProjTime, table) == RECORD_SCHEDULE_BYTES;
    if (state.scheduleValid) {
      std::memcpy(plan.schedule, table, sizeof table);
    } else {
      Json::Value entry;
      entry["msg"] = "record plan schedule is invalid, the plan records at no hour";
      entry["projid"] = Json::Int64(planId);
      Report(1, "CRecordSystemThread::Thread", entry);
    }
    states[planId] = state;
  }
  m_states.swap(states);
}

// Plans come first, because the device loop decides from the inSchedule and isFull values set
// here. A stop request is honoured between plans and between devices.
int CRecordSystemThread::DoCheckRecordState() {
  ++m_nChecks;
  const std::tm local = LocalNow();
  uint64_t freeTotal = 0;
  for (auto& [planId, plan] : m_planSet.plans) {
    if (Stopping()) return 0;
    PlanState& state = m_states[planId];
    // On a Wednesday at 14:30 tm_wday is 3, so the row is 2 and the index is 2 *
    // RECORD_SCHEDULE_ROW_BYTES + 14.
    const unsigned char hour = plan.schedule[ScheduleRow(local) * RECORD_SCHEDULE_ROW_BYTES + local.tm_hour];
    // Both the character '0' and a zero byte mean "do not record"; the zero byte covers a table
    // that was never filled.
    state.inSchedule = plan.IsEnabled != 0 && state.scheduleValid && hour != '0' && hour != 0;
    CheckProjDiskFull(plan, state, freeTotal);
    // Files are deleted only for a plan that would record now; outside its hours a full plan keeps
    // them.
    if (!(state.inSchedule && state.isFull && plan.ProjType == 2)) continue;
    uint64_t before = 0, after = 0;
    // The measurement adds to its total, so before and after each start at zero. It runs on a copy
    // of the state; the one after the deletion updates the real state that the device loop reads.
    PlanState probe = state;
    CheckProjDiskFull(plan, probe, before);
    const int deleted = DeleteProjOldRecord(plan, state);
    CheckProjDiskFull(plan, state, after);
    Json::Value entry;
    entry["dir1"] = Utf8(plan.Dir1);
    entry["dir2"] = Utf8(plan.Dir2);
    entry["dir3"] = Utf8(plan.Dir3);
    entry["oldsizeGB"] = double(before) / kBytesPerGiB;
    entry["newsizeGB"] = double(after) / kBytesPerGiB;
    entry["isfull"] = state.isFull ? 1 : 0;
    entry["delcnt"] = deleted;
    entry["msg"] = "record report dir is full,delete record files.";
    Report(2, "CRecordSystemThread::DoCheckRecordState", entry);
  }
  for (const auto& [deviceId, planId] : m_planSet.devicePlans) {
    if (Stopping()) return 0;
    const auto planIt = m_planSet.plans.find(planId);
    if (planIt == m_planSet.plans.end()) continue;
    const _RECORD_PROJECT& plan = planIt->second;
    const PlanState& state = m_states[planId];
    const auto item = m_recordings.find(deviceId);
    if (state.inSchedule && !state.isFull) {
      // A plan changed from 10 to 15 minutes per file gives 900 against the stored 600 seconds, so
      // the recording is stopped before it is started again. The stop erases the entry, so item
      // must not be used after it.
      if (item != m_recordings.end() &&
          (item->second.fileLength != plan.FileLen * 60 || item->second.streamType != plan.StreamType))
        StopDeviceRecord(deviceId, item->second.streamType);
      // Asked on every check, also for a device already in the list, so a start that failed gets
      // another try.
      StartProjRecord(deviceId, plan, state);
    } else if (item != m_recordings.end()) {
      // Out of its hours, or full with nothing older than today left to delete.
      const _RECORDING_ITEM stopped = item->second;
      // Works on the copy, because the stop erases the map entry that LogStop still has to
      // describe.
      LogStop(stopped, StopDeviceRecord(deviceId, stopped.streamType), "CRecordSystemThread::DoCheckRecordState");
    }
  }
  return 0;
}

void CRecordSystemThread::LogStop(const _RECORDING_ITEM& item, int result, const char* func) {
  Json::Value entry;
  entry["devid"] = Json::Int64(item.deviceId);
  entry["dir"] = Utf8(item.folder);
  entry["msg"] = "";
  if (result != 0) {
    entry["msg"] = "stoprecord error";
    entry["ret"] = result;
  }
  Report(2, func, entry);
}

// Rates every folder, even after the fullness is settled, since StartProjRecord picks its folder
// from dirFailed. The total is a sum per folder: two folders on one volume with 20 GiB free add 40
// GiB.
int CRecordSystemThread::CheckProjDiskFull(const _RECORD_PROJECT& plan, PlanState& state, uint64_t& freeTotal) {
  for (int i = 0; i < 3; ++i) {
    uint64_t freeBytes = 0;
    // A new key starts at 0, so the first failure of a folder is logged; the reference then stores
    // the new result for the next check.
    int& last = m_dirResults[{plan.ProjID, i}];
    last = CheckDiskFreeSpace(PlanDir(plan, i), freeBytes, last);
    state.dirFailed[i] = last != 0 ? 1 : 0;
    freeTotal += freeBytes;
  }
  state.isFull = state.dirFailed[0] != 0 && state.dirFailed[1] != 0;
  return state.isFull ? 1 : 0;
}

int CRecordSystemThread::CheckDiskFreeSpace(const CString& folder, uint64_t& freeBytes, int previous) {
  freeBytes = 0;
  if (folder.GetLength() < 2) {
    if (previous == -2) return -2;
    Json::Value entry;
    entry["msg"] = "StoragePath is invalid,null or less then 2 char";
    entry["path"] = Utf8(folder);
    Report(2, "CRecordSystemThread::CheckDiskFreeSpace", entry);
    return -2;
  }
  // The volume that holds the folder: its nearest existing folder.
  const std::string native = win::ToNativePath(folder.View());
  // The free space query needs an existing path, so the loop below climbs from a folder not yet
  // created to its nearest existing parent and stops at the root.
  fs::path probe = fs::absolute(fs::path(native));
  std::error_code ec;
  while (!fs::exists(probe, ec) && probe.has_parent_path() && probe.parent_path() != probe) probe = probe.parent_path();
  if (ReadFreeBytes(probe.string(), freeBytes) != 0) {
    freeBytes = 0;
    if (previous == -3) return -3;
    Json::Value entry;
    entry["msg"] = "got freespace fail";
    entry["path"] = Utf8(folder);
    entry["disk"] = probe.string();
    Report(2, "CRecordSystemThread::CheckDiskFreeSpace", entry);
    return -3;
  }
  if (freeBytes < kRequiredFreeBytes) return -4;
  // Reached only with enough room. It creates the last level of the path, and an existing folder
  // just makes the call fail without effect.
  CreateDirectoryW(folder.GetString(), nullptr);
  return 0;
}

// Collects the day folders of the plan's devices from its three storage folders, so one round
// removes the same day for all of them before the space is measured again. If the groups run out
// first, the state stays full and the caller's device loop stops the recordings. A device that
// cannot be looked up keeps its files.
int CRecordSystemThread::DeleteProjOldRecord(const _RECORD_PROJECT& plan, PlanState& state) {
  std::map<CString, std::list<CString>> groups;
  for (const auto& [deviceId, planId] : m_planSet.devicePlans) {
    if (planId != plan.ProjID) continue;
    _DEVICE_INFO device;
    if (!FindDevice(deviceId, device)) continue;
    const CString name = DeviceFolderName(device);
    for (int i = 0; i < 3; ++i)
      if (!PlanDir(plan, i).IsEmpty()) ListRecordDateDirs(MakeDeviceRecordDir(name, PlanDir(plan, i), false), groups);
  }
  int deleted = 0;
  uint64_t freeTotal = 0;
  // Day folders are named YYYY-MM-DD, so the smallest name is the oldest day.
  while (!groups.empty() && !Stopping()) {
    auto oldest = groups.begin();
    for (const CString& path : oldest->second) deleted += DeleteProjRecDirFile(path, oldest->first);
    groups.erase(oldest);
    if (CheckProjDiskFull(plan, state, freeTotal) == 0) break;
  }
  return deleted;
}

void CRecordSystemThread::ListRecordDateDirs(const CString& deviceDir, std::map<CString, std::list<CString>>& groups) {
  const fs::path folder = win::ToNativePath(deviceDir.View());
  std::error_code ec;
  // symlink_status does not follow links, so a device folder that is itself a link is left alone,
  // as is a missing one.
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return;
  const std::string today = TodayName(LocalNow());
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // Today's folder is kept because recordings may still be writing into it.
    if (!IsDayFolderName(name) || name == today) continue;
    if (!fs::is_directory(entry.symlink_status(ec))) continue;  // a link or a file: never followed
    groups[CString(win::Utf8ToWide(name).c_str())].push_back(
        CString(win::ToWindowsPath(entry.path().string()).c_str()));
  }
}

int CRecordSystemThread::DeleteProjRecDirFile(const CString& dir, const CString& dateName) {
  const fs::path folder = win::ToNativePath(dir.View());
  int deleted = 0;
  std::error_code ec;
  // The entries are gathered before anything is removed, because a directory iterator need not
  // give a consistent view of a folder that changes under it.
  std::vector<fs::directory_entry> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) entries.push_back(entry);
  for (const fs::directory_entry& entry : entries) {
    const fs::file_status status = entry.symlink_status(ec);
    if (fs::is_regular_file(status)) {
      // A read-only file may refuse removal, so write permission is added first. If that fails the
      // removal is still tried, and only a file really removed is counted.
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ec);
      if (fs::remove(entry.path(), ec)) ++deleted;
    } else if (fs::is_directory(status)) {
      deleted += DeleteProjRecDirFile(CString(win::ToWindowsPath(entry.path().string()).c_str()), dateName);
    }
  }
  fs::remove(folder, ec);  // stays when a link was left inside
  // Each level logs its own entry with the deeper files included: a day folder with 2 files and a
  // subfolder with 3 logs 3, then 5.
  Json::Value entry;
  entry["dir"] = Utf8(dir);
  entry["delcnt"] = deleted;
  entry["datedir"] = Utf8(dateName);
  entry["msg"] = "delete record file";
  Report(2, "CRecordSystemThread::DeleteProjRecDirFile", entry);
  return deleted;
}

// Takes the first folder that passed the last check: dirFailed {1, 0, 0} gives Dir2. Dir1 is the
// fallback when none passed.
int CRecordSystemThread::StartProjRecord(int64_t deviceId, const _RECORD_PROJECT& plan, const PlanState& state) {
  CString folder = plan.Dir1;
  for (int i = 0; i < 3; ++i)
    if (state.dirFailed[i] == 0) {
      folder = PlanDir(plan, i);
      break;
    }
  return StartDeviceRecord(deviceId, plan.StreamType, plan.FileLen * 60, folder);
}

int CRecordSystemThread::StartDeviceRecord(int64_t deviceId, int streamType, int fileLength, const CString& folder) {
  const int result = StartRecordFile(deviceId, streamType, fileLength, folder);
  _RECORDING_ITEM item;
  item.deviceId = deviceId;
  item.streamType = streamType;
  item.fileLength = fileLength;
  item.folder = folder;
  // Stored whatever the result, so later checks can compare the settings and a stop is still sent
  // to the session.
  m_recordings[deviceId] = item;
  return result;
}

int CRecordSystemThread::StopDeviceRecord(int64_t deviceId, int streamType) {
  const int result = StopSessionRecord(deviceId, streamType);
  m_recordings.erase(deviceId);
  return result;
}

// The address is preferred, then the name, each only if usable as a file name; the id text is the
// last resort.
CString CRecordSystemThread::DeviceFolderName(const _DEVICE_INFO& device) const {
  if (IsValidFileName(device.ip)) return device.ip;
  if (IsValidFileName(device.name)) return device.name;
  return device.idText;
}

void CRecordSystemThread::Report(int level, const char* func, Json::Value& entry) {
  entry["ac"] = "record";
  entry["func"] = func;
  WRITE_LOG(entry, level);
}

DWORD CRecordSystemThread::Tick() { return GetTickCount(); }

std::tm CRecordSystemThread::LocalNow() {
  const time_t now = time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

int CRecordSystemThread::ReadFreeBytes(const std::string& nativeFolder, uint64_t& freeBytes) {
  ULARGE_INTEGER available{};
  // GetDiskFreeSpaceExW's first output is the space available to the calling user, which under a
  // quota can be less than the volume has free.
  const std::wstring folder = win::ToWindowsPath(nativeFolder);
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return -1;
  freeBytes = available.QuadPart;
  return 0;
}

int CRecordSystemThread::GetChangedAssignments(_RECORD_PLAN_SET& set) {
  // Without a cache the answer is "no change", so the thread keeps the plans it has.
  return g_pDataCache != nullptr ? g_pDataCache->getChangedRecordAssignments(set) : 0;
}

bool CRecordSystemThread::FindDevice(int64_t deviceId, _DEVICE_INFO& device) {
  if (g_pDataCache == nullptr) return false;
  CString id;
  id.Format(L"%lld", static_cast<long long>(deviceId));
  return g_pDataCache->getDeviceCopy(id, device);
}

int CRecordSystemThread::StartRecordFile(int64_t deviceId, int streamType, int seconds, const CString& folder) {
  CDeviceRegistry* devices = DeviceRegistry();
  return devices != nullptr ? devices->StartRecordFile(deviceId, streamType, seconds, folder) : -1;
}

int CRecordSystemThread::StopSessionRecord(int64_t deviceId, int streamType) {
  CDeviceRegistry* devices = DeviceRegistry();
  // The shared pointer keeps the session alive during the stop, even if the registry drops it
  // meanwhile.
  std::shared_ptr<_DEVICE_HANDLE> session = devices != nullptr ? devices->GetSession(deviceId) : nullptr;
  if (!session) return -10001;
  return session->StopRecord(streamType);
}
