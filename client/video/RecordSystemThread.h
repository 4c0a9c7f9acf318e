// CRecordSystemThread: the recording housekeeping thread of the main window. It carries out the recording plans:
// every 10 s it takes the changed plans and assignments from the data cache; every 30 s, at once after a change
// and right after a wake-up, it checks each plan (weekly hours, free space of its storage folders) and asks each
// assigned device's session to record, to restart with new settings or to stop. A full plan stops its recordings
// (ProjType 1, and 0) or deletes its oldest day folders until it has room again (ProjType 2).
//
// Ownership: created by the main window's constructor and owned by it; started by the start-up, stopped and
// joined by the shutdown. The plan set, the recording list and the plans' run-time state are the thread's own.
// Locking: WakeUp is the one call from other threads (two atomics). The data cache and the device registry are
// reached only through their locked calls; sessions through the registry's locked lookup.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <utility>

#include <json/json.h>

#include "core/ThreadClass.h"
#include "client/ProjectRecords.h"
#include "platform/win/cstring.h"

class CWnd;

// One plan recording this thread asked a device to make.
struct _RECORDING_ITEM {
  int64_t deviceId = -1;
  int streamType = -1;
  int fileLength = 60;  // seconds per file
  CString folder;       // the storage folder handed to the session
};

class CRecordSystemThread : public CThreadClass {
 public:
  static constexpr uint64_t kRequiredFreeBytes = 8ULL * 1024 * 1024 * 1024;
  static constexpr DWORD kCheckIntervalMs = 30000;

  // A plan's state of the last check.
  struct PlanState {
    bool scheduleValid = false;  // ProjTime decoded to the whole table
    bool inSchedule = false;
    int dirFailed[3] = {0, 0, 0};
    bool isFull = false;
  };

  explicit CRecordSystemThread(CWnd* owner);
  ~CRecordSystemThread() override;

  int Thread() override;

  // The recording plans page after a save: a plan check follows within about a second, also when a check is
  // running now (another one follows it). Any thread.
  void WakeUp();

  // One pass without its wait: the change step and, when due, the plan check. 1 when a check ran.
  int RunPass();
  int DoCheckRecordState();
  // 1 full (Dir1 and Dir2 both failed), 0 not; the free bytes of the readable folders are added to freeTotal.
  int CheckProjDiskFull(const _RECORD_PROJECT& plan, PlanState& state, uint64_t& freeTotal);
  // 0 ok; -2 path shorter than 2 characters; -3 free space not readable; -4 less than 8 GiB free. freeBytes:
  // what was read (0 when nothing). A -2 or -3 is logged only when it differs from previous, the folder's
  // result of the check before, so a folder that stays unusable is logged once, not on every check.
  int CheckDiskFreeSpace(const CString& folder, uint64_t& freeBytes, int previous = 0);
  // Deletes the plan's oldest day folders, a day at a time, until the plan is no longer full. Files deleted.
  int DeleteProjOldRecord(const _RECORD_PROJECT& plan, PlanState& state);
  // Day folders (YYYY-MM-DD, not today, no links) of a device recording folder, grouped by name.
  void ListRecordDateDirs(const CString& deviceDir, std::map<CString, std::list<CString>>& groups);
  // Deletes the regular files and folders below a folder (links are left) and the folder. Files deleted.
  int DeleteProjRecDirFile(const CString& dir, const CString& dateName);
  int StartProjRecord(int64_t deviceId, const _RECORD_PROJECT& plan, const PlanState& state);
  int StartDeviceRecord(int64_t deviceId, int streamType, int fileLength, const CString& folder);
  // 0 or the camera SDK's result; -10001 no session; -10002 the stream is not pinned for recording.
  int StopDeviceRecord(int64_t deviceId, int streamType);

  const std::map<int64_t, _RECORDING_ITEM>& Recordings() const { return m_recordings; }
  const _RECORD_PLAN_SET& PlanSet() const { return m_planSet; }
  const std::map<int64_t, PlanState>& PlanStates() const { return m_states; }
  int Checks() const { return m_nChecks.load(); }

 protected:
  // What the thread reads of the world; tests put a clock, a disk and devices of their own here.
  virtual DWORD Tick();
  virtual std::tm LocalNow();
  // 0 and the free bytes of the volume that holds the native folder; non-zero when unreadable.
  virtual int ReadFreeBytes(const std::string& nativeFolder, uint64_t& freeBytes);
  virtual int GetChangedAssignments(_RECORD_PLAN_SET& set);
  virtual bool FindDevice(int64_t deviceId, _DEVICE_INFO& device);
  virtual int StartRecordFile(int64_t deviceId, int streamType, int seconds, const CString& folder);
  // -10001 without a session, else the session's record stop.
  virtual int StopSessionRecord(int64_t deviceId, int streamType);
  // Writes one entry to the event log ("ac" = "record", "func").
  virtual void Report(int level, const char* func, Json::Value& entry);

 private:
  // A stop asked of the running thread (steps called outside it run to their end).
  bool Stopping() const { return m_bInThread.load() && m_bStop.load() != 0; }
  void TakePlanSet(const _RECORD_PLAN_SET& fresh);
  CString DeviceFolderName(const _DEVICE_INFO& device) const;
  void LogStop(const _RECORDING_ITEM& item, int result, const char* func);

  CWnd* m_pOwner;
  _RECORD_PLAN_SET m_planSet;
  std::map<int64_t, PlanState> m_states;
  std::map<int64_t, _RECORDING_ITEM> m_recordings;
  // The last free-space result of each storage folder (plan id, Dir1..Dir3), kept across plan set changes.
  std::map<std::pair<int64_t, int>, int> m_dirResults;
  std::atomic<DWORD> m_dwLastCheck{0};  // tick at the end of the last check; 0: a check is due
  std::atomic<int> m_nCheckRequested{0};
  std::atomic<int> m_nChecks{0};
  std::atomic<bool> m_bInThread{false};
};
