// The main worker thread: during the start-up it connects the shared connection (after starting the local
// database service when asked); afterwards it logs the devices in and drains the receive queue, one record a
// pass, posting the capture statistics every 500 ms.
#include "client/shell/RanvikClientDlg.h"

#include "client/CaptureCounts.h"
#include "client/DataCache.h"
#include "client/shell/LocalDbService.h"
#include "client/shell/CaptureReceiver.h"
#include "client/shell/ReceivePaths.h"
#include "client/shell/RanvikClientApp.h"
#include "client/ShellMessages.h"
#include "platform/win/time.h"

namespace {

// The settle time is waited in Thread() between starting the service and connecting, in steps of
// kServiceSettleStepMs.
constexpr int kServiceSettleMs = 3000;
constexpr int kServiceSettleStepMs = 100;
constexpr DWORD kStatsIntervalMs = 500;
constexpr DWORD kQueueLogIntervalMs = 10000;
constexpr DWORD kDropCheckIntervalMs = 1000;
constexpr int kIdleWaitMs = 100;
constexpr int kIdleWaitStepMs = 10;

// The service manager as the worker reaches it: its sleeps end when the worker is asked to stop.
class CWorkerServiceApi : public CServiceApi {
 public:
  explicit CWorkerServiceApi(CThreadClass& worker) : m_worker(worker) {}
  // True means the full time passed and the worker may go on. The stop flag is read again after
  // the wait, so a stop that arrives just as the wait ends still counts.
  bool Sleep(int milliseconds) override { return m_worker.Wait(milliseconds, 10) != 0 && !StopRequested(); }
  bool StopRequested() override { return m_worker.m_bStop.load() != 0; }

 private:
  CThreadClass& m_worker;
};

}  // namespace

DWORD CRanvikClientDlg::WorkerTick() { return GetTickCount(); }

int CRanvikClientDlg::WorkerWait(int milliseconds) { return Wait(milliseconds, kIdleWaitStepMs); }

// True passes ownership of counts to the message; on false the caller still owns it and must
// delete it.
bool CRanvikClientDlg::PostCaptureCounts(WPARAM queueLength, void* counts) {
  return GetSafeHwnd() != nullptr &&
         ::PostMessage(GetSafeHwnd(), WM_CAPTURE_COUNTS, queueLength, reinterpret_cast<LPARAM>(counts)) != FALSE;
}

void CRanvikClientDlg::WorkerLog(Json::Value& entry, int level) { g_WriteLog.Write(entry, level); }

CString CRanvikClientDlg::ServiceInstallCommand() const {
  return L"\"" + theApp.m_strProgramDir + L"dataserver\\bin\\mysqld.exe\" install " + kLocalDbServiceName;
}

int CRanvikClientDlg::StartServer(const CString& installCommand) {
  CWorkerServiceApi api(*this);
  return StartLocalDbService(api, installCommand);
}

// The command moves on to kWorkerReceive even when Open fails, so the next run of Thread()
// receives either way; m_bConnected alone tells whether the connection stands.
void CRanvikClientDlg::ConnectDatabase() {
  const DbSettings& db = m_settings.DbCfg;
  const bool opened =
      theApp.m_mysql.Open(db.DbHost.c_str(), db.DbScheme.c_str(), db.DbUser.c_str(), db.DbPass.c_str(), db.DbPort);
  m_bConnected = opened ? 1 : 0;
  m_nWorkerCmd = kWorkerReceive;
}

// Each call carries out one command. The two connecting commands return after ConnectDatabase(),
// which has already set the receive command for the next run; a value other than those two goes to
// the receive loop.
int CRanvikClientDlg::Thread() {
  const int command = m_nWorkerCmd.load();
  if (command == kWorkerConnect) {
    ConnectDatabase();
    return 0;
  }
  if (command == kWorkerStartService) {
    StartServer(ServiceInstallCommand());
    Wait(kServiceSettleMs, kServiceSettleStepMs);
    ConnectDatabase();
    return 0;
  }
  SweepPictureTemporaries(m_captureFolders);
  LoginAllDevice();
  return ReceiveLoop();
}

// Gives one entry per device record, so devices that share a folder repeat it. The result is empty
// when the cache or its device map is not available.
std::vector<CString> CRanvikClientDlg::CaptureFolders() {
  std::vector<CString> folders;
  CDataCache::DeviceMap devices;
  if (g_pDataCache == nullptr || !g_pDataCache->getDeviceMap(devices)) return folders;
  const CString receiveFolder = m_pReceive != nullptr ? m_pReceive->ReceiveFolder() : CString();
  for (const auto& [id, device] : devices)
    if (device != nullptr) folders.push_back(CaptureSaveDir(*device, receiveFolder));
  return folders;
}

void CRanvikClientDlg::ReportCameraDrops() {
  if (m_pReceive != nullptr) m_pReceive->Receiver().ReportDrops(GetTickCount64());
}

// Runs until a stop is requested, then returns 0. Because lastLog starts at the current tick, the
// first queue log comes only after more than 10 s; lastPost starts at 0, so statistics normally go
// out on the first pass.
int CRanvikClientDlg::ReceiveLoop() {
  DWORD lastLog = WorkerTick();
  DWORD lastPost = 0;
  DWORD lastDropCheck = lastLog;
  int64_t processed = 0;
  if (m_bStop.load() != 0) return 0;
  for (;;) {
    // For example, lastPost 0xFFFFFF00 and now 0x00000100 differ by 0x200, or 512 ms, so a post is
    // due although now is the smaller number.
    const DWORD now = WorkerTick();
    // Unsigned differences stay right across the wrap of the millisecond clock.
    if (now - lastLog > kQueueLogIntervalMs) {
      Json::Value entry;
      entry["ac"] = "recvbufcnt";
      entry["freecnt"] = static_cast<Json::UInt64>(m_recvQueue.FreeItemCount());
      entry["bufcnt"] = static_cast<Json::UInt64>(m_recvQueue.ReportCount());
      entry["facecnt"] = m_nFaceCount.load();
      entry["regcnt"] = m_nRegCount.load();
      entry["alarmcnt"] = m_nAlarmCount.load();
      entry["recvcnt"] = static_cast<Json::Int64>(processed);
      entry["f"] = __FILE__;
      entry["ln"] = __LINE__;
      entry["func"] = "CRanvikClientDlg::Thread";
      WorkerLog(entry, 2);
      lastLog = now;
    }
    if (now - lastDropCheck > kDropCheckIntervalMs) {
      ReportCameraDrops();
      lastDropCheck = now;
    }
    // The count is taken before the pop and so includes the record about to be processed: with
    // three waiting it reports 3, though two remain queued.
    const int queueLength = static_cast<int>(m_recvQueue.ReportCount());
    _RECV_ITEM* item = m_recvQueue.PopReport();
    if (now - lastPost > kStatsIntervalMs) {
      auto* counts = new _CAPTURE_COUNTS();
      if (g_pDataCache != nullptr) g_pDataCache->countDeviceStates(*counts);
      counts->queueLength = queueLength;
      counts->alarms = m_nAlarmCount.load();
      counts->faces = m_nFaceCount.load();
      counts->recognisedFaces = m_nRegCount.load();
      if (!PostCaptureCounts(static_cast<WPARAM>(queueLength), counts)) delete counts;
      lastPost = now;
    }
    if (item != nullptr) {
      // A pass with a record skips the wait, so a backlog drains without pauses. ReturnItem comes
      // last because it deletes the parsed document and lets a camera thread refill the item.
      ++processed;
      ProcessReceivedRecord(item);
      m_recvQueue.ReturnItem(item);
    } else if (WorkerWait(kIdleWaitMs) == 0) {
      break;
    }
    if (m_bStop.load() != 0) break;
  }
  return 0;
}
