/*
 * Brings the database service to the running state and reports the outcome as a code.
 * StartLocalDbService opens the manager and the service, runs the install command if the service
 * does not open, and then acts on the first state it reads. Only a stopped service whose start was
 * accepted goes on to WaitForStart, which polls until it runs, a query fails or a stop is
 * requested. System calls go through the CServiceApi passed in.
 */
#include "client/shell/LocalDbService.h"

#include "core/WriteLog.h"
#include "platform/win/process.h"
#include "platform/win/thread.h"

#include <string>

namespace {

constexpr int kInstallWaitMs = 500;
constexpr int kDefaultPollMs = 100;
constexpr int kRetryPauseMs = 1000;
// Stopped observations answered through the manager before "sc start" takes over.
constexpr int kStartsThroughManager = 1;

// The line number is passed in because __LINE__ used here would name this function instead of the
// caller. The ret field is written only when withRet is set, so an entry without it differs from
// one with 0.
void LogStart(CServiceApi& api, const char* msg, int line, bool withRet = false, int ret = 0) {
  Json::Value entry;
  entry["ac"] = "startserver";
  entry["svrname"] = kLocalDbServiceNameA;
  entry["msg"] = msg;
  if (withRet) entry["ret"] = ret;
  entry["f"] = __FILE__;
  entry["ln"] = line;
  entry["func"] = "CRanvikClientDlg::StartServer";
  api.Log(entry, 1);
}

// Waits until the started service runs; kServiceRunning or kServiceWaitFailed.
int WaitForStart(CServiceApi& api, SC_HANDLE service) {
  // Starts at 2: the first stopped observation lowers it to 1 and starts through the manager, the
  // second lowers it to 0 and uses "sc start", as do later ones. The number of tries has no limit.
  int stoppedCount = kStartsThroughManager + 1;
  for (;;) {
    if (api.StopRequested()) return kServiceWaitFailed;
    SERVICE_STATUS status{};
    if (!api.Query(service, &status)) {
      LogStart(api, "StartService fail", __LINE__, true, -5);
      return kServiceWaitFailed;
    }
    // The pause follows the service's own hint: 2000 waits two seconds, 0 falls back to 100 ms.
    // The state judged below is the one read before this pause.
    if (!api.Sleep(status.dwWaitHint != 0 ? static_cast<int>(status.dwWaitHint) : kDefaultPollMs)) {
      return kServiceWaitFailed;
    }
    if (status.dwCurrentState == SERVICE_RUNNING) {
      LogStart(api, "StartService ok", __LINE__, true, 10);
      return kServiceRunning;
    }
    // A pending state is neither success nor a stop, so it is simply polled again.
    if (status.dwCurrentState != SERVICE_STOPPED) continue;
    if (--stoppedCount > 0) {
      LogStart(api, "StartService by call api", __LINE__, true, 10);
      api.Start(service);
    } else {
      LogStart(api, "StartService by sc cmd", __LINE__, true, 10);
      api.RunServiceControl(CString(L"sc start ") + kLocalDbServiceName);
    }
    // Gives the new start time to leave the stopped state before the next query counts it as
    // another stop.
    if (!api.Sleep(kRetryPauseMs)) return kServiceWaitFailed;
  }
}

}  // namespace

SC_HANDLE CServiceApi::OpenManager() { return OpenSCManagerW(nullptr, nullptr, GENERIC_EXECUTE); }
SC_HANDLE CServiceApi::Open(SC_HANDLE manager, const wchar_t* name) {
  return OpenServiceW(manager, name, SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS);
}
BOOL CServiceApi::Query(SC_HANDLE service, SERVICE_STATUS* status) { return QueryServiceStatus(service, status); }
BOOL CServiceApi::Start(SC_HANDLE service) { return StartServiceW(service, 0, nullptr); }
void CServiceApi::Close(SC_HANDLE handle) { CloseServiceHandle(handle); }

void CServiceApi::RunHidden(const CString& commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line buffer, so it gets a modifiable copy.
  std::wstring line(commandLine.GetString());
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                     &process)) {
    // Closing these handles does not end the process; it only gives up this program's references
    // to it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

void CServiceApi::RunServiceControl(const CString& commandLine) {
  win::ServiceControlCommand(std::wstring(commandLine.GetString()));
}

// The default sleeps the full time and then asks StopRequested, so a derived class that overrides
// only StopRequested is heard after the pause.
bool CServiceApi::Sleep(int milliseconds) {
  ::Sleep(static_cast<DWORD>(milliseconds));
  return !StopRequested();
}

bool CServiceApi::StopRequested() { return false; }

void CServiceApi::Log(Json::Value& entry, int level) { g_WriteLog.Write(entry, level); }

int StartLocalDbService(CServiceApi& api, const CString& installCommand) {
  SC_HANDLE manager = api.OpenManager();
  if (manager == nullptr) {
    LogStart(api, "OpenSCManager return null", __LINE__);
    return kServiceNoManager;
  }
  SC_HANDLE service = api.Open(manager, kLocalDbServiceName);
  if (service == nullptr) {
    // A failed open, whatever its cause, is taken as a service not installed. RunHidden does not
    // wait for the command, hence the pause before the one further try.
    api.RunHidden(installCommand);
    api.Sleep(kInstallWaitMs);
    service = api.Open(manager, kLocalDbServiceName);
  }
  if (service == nullptr) {
    LogStart(api, "OpenService return null", __LINE__);
    api.Close(manager);
    return kServiceMissing;
  }
  int result = kServiceRunning;
  SERVICE_STATUS status{};
  if (!api.Query(service, &status)) {
    LogStart(api, "QueryServiceStatus return false", __LINE__);
    result = kServiceNoStatus;
  } else if (status.dwCurrentState == SERVICE_RUNNING) {
    result = kServiceRunning;
  } else if (status.dwCurrentState != SERVICE_STOPPED) {
    LogStart(api, "StartService fail", __LINE__, true, -5);
    result = kServiceWaitFailed;
  } else if (!api.Start(service)) {
    LogStart(api, "StartService fail", __LINE__);
    result = kServiceStartRefused;
  } else {
    result = WaitForStart(api, service);
  }
  // Closed only now, since WaitForStart works on the service handle until it returns.
  api.Close(service);
  api.Close(manager);
  return result;
}
