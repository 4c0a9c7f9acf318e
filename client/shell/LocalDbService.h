// Starting the local database service through the service manager, on the worker thread: install it when it
// does not exist, start it when it is stopped, and wait until it runs, trying again (first through the manager,
// then through "sc start") while it stops after a start. Nothing is shown; the outcome is the result and the
// log. The service manager is reached through CServiceApi so that a test can script its states.
#pragma once

#include <json/json.h>

#include "platform/win/cstring.h"
#include "platform/win/service.h"

// The one name of the local database service: in the install command, the "sc" fallback and the log.
constexpr const wchar_t* kLocalDbServiceName = L"zudevudidede";
constexpr const char* kLocalDbServiceNameA = "zudevudidede";

// Results of StartLocalDbService.
constexpr int kServiceRunning = 0;
constexpr int kServiceNoManager = -1;
constexpr int kServiceMissing = -2;
constexpr int kServiceNoStatus = -3;
constexpr int kServiceStartRefused = -5;
// A status query failed while waiting, a stop was requested while waiting, or the first state was neither
// running nor stopped.
constexpr int kServiceWaitFailed = -6;

class CServiceApi {
 public:
  virtual ~CServiceApi() = default;
  virtual SC_HANDLE OpenManager();
  virtual SC_HANDLE Open(SC_HANDLE manager, const wchar_t* name);
  virtual BOOL Query(SC_HANDLE service, SERVICE_STATUS* status);
  virtual BOOL Start(SC_HANDLE service);
  virtual void Close(SC_HANDLE handle);
  // Runs the install command line hidden, without waiting for it.
  virtual void RunHidden(const CString& commandLine);
  // Serves "sc start NAME" on the service manager.
  virtual void RunServiceControl(const CString& commandLine);
  // Sleeps; false when a stop was requested (then at once).
  virtual bool Sleep(int milliseconds);
  virtual bool StopRequested();
  virtual void Log(Json::Value& entry, int level);
};

// See the result constants above.
int StartLocalDbService(CServiceApi& api, const CString& installCommand);
