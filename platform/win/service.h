// The service control manager: a registry of named services kept as files in the program folder's "services"
// folder (one "<name>.service" file each), which programs install themselves into (the database launcher's
// "install NAME"). Starting a service runs its start command as a process of its own session, with its output
// appended to "<name>.log" beside the entry; the command line "sc start|stop|query NAME" is served by the same
// manager (ServiceControlCommand), never by a program found on the search path.
//
// An entry holds key=value lines: BinaryPathName (the start command line), StatusCommand (optional: a command
// whose exit status 0 means the service runs), StopCommand (optional). The state of a service:
//   running        its status command answers 0; without one, the process its last start made still runs;
//   start pending  the status command does not answer 0 yet while the start command still runs (wait hint 2 s);
//   stopped        otherwise.
// Paused and stop-pending states do not occur here.
#pragma once

#include <string>
#include <vector>

#include "platform/win/types.h"

#define SC_MANAGER_CONNECT 0x0001u
#define SC_MANAGER_CREATE_SERVICE 0x0002u
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004u
#define SC_MANAGER_ALL_ACCESS 0xF003Fu
#define GENERIC_EXECUTE 0x20000000u

#define SERVICE_QUERY_STATUS 0x0004u
#define SERVICE_START 0x0010u
#define SERVICE_STOP 0x0020u
#define SERVICE_ALL_ACCESS 0xF01FFu

#define SERVICE_WIN32_OWN_PROCESS 0x00000010u
#define SERVICE_STOPPED 0x00000001u
#define SERVICE_START_PENDING 0x00000002u
#define SERVICE_STOP_PENDING 0x00000003u
#define SERVICE_RUNNING 0x00000004u
#define SERVICE_CONTINUE_PENDING 0x00000005u
#define SERVICE_PAUSE_PENDING 0x00000006u
#define SERVICE_PAUSED 0x00000007u

#define SERVICE_CONTROL_STOP 0x00000001u
#define SERVICE_ACCEPT_STOP 0x00000001u

struct ServiceHandleObject;
typedef ServiceHandleObject* SC_HANDLE;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;  // milliseconds until the next state change is expected (start pending)
};
typedef SERVICE_STATUS* LPSERVICE_STATUS;

// The local machine's manager (machine and database must be null). Null with ERROR_ACCESS_DENIED when the
// registry folder cannot be created or read.
SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess);
// Null with ERROR_SERVICE_DOES_NOT_EXIST when no entry of that name exists.
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess);
BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
// Starts the service; FALSE with ERROR_SERVICE_ALREADY_RUNNING when it runs or is starting. Arguments are
// appended to the start command. Returns once the start command was launched.
BOOL StartServiceW(SC_HANDLE service, DWORD argc, LPCWSTR* argv);
// SERVICE_CONTROL_STOP runs the stop command (waiting for it) and fills the status.
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
BOOL CloseServiceHandle(SC_HANDLE handle);
inline SC_HANDLE OpenSCManager(LPCWSTR m, LPCWSTR d, DWORD a) { return OpenSCManagerW(m, d, a); }
inline SC_HANDLE OpenService(SC_HANDLE m, LPCWSTR n, DWORD a) { return OpenServiceW(m, n, a); }
inline BOOL StartService(SC_HANDLE s, DWORD c, LPCWSTR* v) { return StartServiceW(s, c, v); }

namespace win {
// Variables ("NAME=value") that every later start command of a service gets on top of this process's environment
// (replacing those of the same name), and no other program this process starts: what a service is configured
// with rather than what its starter carries. An empty list removes them.
void SetServiceStartEnvironment(std::vector<std::string> variables);
// The folder of the registry: TELVANE_SERVICE_DIR when set (tests), else "services" in the program folder.
std::string ServiceRegistryFolder();
// Runs "sc start NAME", "sc stop NAME" or "sc query NAME" (the program name may carry ".exe"; letter case of
// the verb is ignored) on this manager. 0 on success, otherwise the Win32 error code (ERROR_INVALID_PARAMETER
// for anything else).
DWORD ServiceControlCommand(const std::wstring& commandLine);
}  // namespace win
