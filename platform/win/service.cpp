/*
 * Offers the Win32 service calls on top of text files and commands: a service is a ".service" file
 * naming a start, a status and a stop command. A caller opens the manager, opens a service through
 * it, then queries, starts or stops it and closes both handles. Handles carry just the name, and
 * the file is read again at each of these calls, so edits count at once. The state comes from
 * running the status command and from whether a start command launched here still runs.
 * g_childrenLock guards the table of those children and the variables they are started with.
 */
#include "platform/win/service.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/error.h"
#include "platform/win/file.h"
#include "platform/win/path.h"
#include "platform/win/process.h"

extern char** environ;

// What an SC_HANDLE points to, for managers and services alike; `manager` tells them apart, and
// the calls reject the wrong kind. The caller owns it until CloseServiceHandle.
struct ServiceHandleObject {
  bool manager = false;
  std::string name;  // the service's name (services only)
  DWORD access = 0;
};

namespace {

// Only reported to callers, as dwWaitHint while a start is pending; nothing here waits that long.
constexpr DWORD kStartWaitHintMs = 2000;
// A status command that has not answered within this time counts as "not running".
constexpr int kStatusTimeoutMs = 15000;

// Whole command lines as they stand in the file. An empty status or stop means the service has no
// such command; a start command is required.
struct ServiceEntry {
  std::string start;
  std::string status;
  std::string stop;
};

// Start commands this process launched and has not reaped yet, by service name.
std::mutex g_childrenLock;
// An ended child stays here, unreaped, until StartCommandRunning looks at it; until then the
// system does not give its process id to another process.
std::map<std::string, pid_t> g_children;

// Variables ("NAME=value") that start commands get on top of this process's environment (g_childrenLock).
std::vector<std::string> g_startEnvironment;

// The name becomes part of a file path, so separators and dots must be kept out. The characters
// are taken as unsigned because std::isalnum is undefined for negative values.
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 128) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

std::string EntryPath(const std::string& name) { return win::ServiceRegistryFolder() + "/" + name + ".service"; }

bool ReadEntry(const std::string& name, ServiceEntry* entry) {
  std::ifstream in(EntryPath(name));
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the first '=' splits, so a command may contain more of them. Nothing is trimmed: a
    // blank before the '=' makes the key unknown, and unknown keys are skipped. Of repeated keys
    // the last one counts.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "BinaryPathName") entry->start = value;
    if (key == "StatusCommand") entry->status = value;
    if (key == "StopCommand") entry->stop = value;
  }
  // A file without a start command does not count as a service.
  return !entry->start.empty();
}

// The program file of a command's first argument: as given, or without a trailing ".exe".
std::string ProgramFile(const std::wstring& first) {
  std::string path = win::ToNativePath(first);
  // An executable file that really carries the ".exe" name wins over the shortened one. Otherwise
  // "/opt/tool.exe" becomes "/opt/tool", which is not checked here; posix_spawn reports it if it
  // cannot run.
  if (access(path.c_str(), X_OK) == 0) return path;
  if (path.size() > 4) {
    std::string lower = path.substr(path.size() - 4);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == ".exe") path.resize(path.size() - 4);
  }
  return path;
}

// Launches a command line in a session of its own, output appended to the log; 0 on failure.
pid_t Launch(const std::string& commandLine, const std::string& logPath, const std::vector<std::wstring>& extra,
             const std::vector<std::string>& variables = {}) {
  std::vector<std::wstring> arguments = win::SplitCommandLine(win::Utf8ToWide(commandLine));
  if (arguments.empty()) return 0;
  // The caller's arguments follow those of the command line itself.
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  std::vector<std::string> argv;
  argv.push_back(ProgramFile(arguments[0]));
  for (size_t i = 1; i < arguments.size(); ++i) argv.push_back(win::WideToUtf8(arguments[i]));
  std::vector<char*> pointers;
  // These point into the strings of `argv`, which must not change from here until the spawn.
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (logPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  }
  // File actions run in the order they were added, so output 1 is already open on the log when the
  // error output is made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // In a session of its own the child does not get the signals of this process's terminal, such as
  // Ctrl+C.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  // The added variables replace those of the same name.
  std::vector<char*> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* equals = std::strchr(*e, '=');
    // The '=' is part of the compared length, so an added "PATHS=x" does not replace "PATH=/bin":
    // the first five characters differ.
    const size_t nameLength = equals != nullptr ? static_cast<size_t>(equals - *e) + 1 : std::strlen(*e);
    const bool replaced = std::any_of(variables.begin(), variables.end(), [&](const std::string& variable) {
      return variable.compare(0, nameLength, *e, nameLength) == 0;
    });
    if (!replaced) environment.push_back(*e);
  }
  for (const std::string& variable : variables) environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(nullptr);
  pid_t pid = 0;
  // Takes a path and does not search PATH, so the program file must be found as ProgramFile
  // returned it.
  const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, pointers.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    // posix_spawn returns the error number as its result, so that is converted, not errno.
    SetLastError(win::ErrnoToWin32(rc));
    return 0;
  }
  return pid;
}

// Runs a command and waits for it (up to timeoutMs); its exit status, or -1 when it could not run or did not end.
int RunAndWait(const std::string& commandLine, const std::string& logPath, int timeoutMs) {
  const pid_t pid = Launch(commandLine, logPath, {});
  if (pid == 0) return -1;
  // Polls every 20 ms. `waited` adds up the sleeps alone, so the real time can be somewhat longer
  // than timeoutMs.
  for (int waited = 0;; waited += 20) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // A command ended by a signal has no exit status and counts as failed.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (waited >= timeoutMs) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise remain as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(20 * 1000);
  }
}

// True while the start command this process launched for the service still runs (reaping it once it ended).
bool StartCommandRunning(const std::string& name) {
  // Takes the lock itself, so callers must not hold it; StartServiceW therefore asks for the state
  // before locking.
  std::lock_guard<std::mutex> lock(g_childrenLock);
  const auto it = g_children.find(name);
  if (it == g_children.end()) return false;
  int status = 0;
  const pid_t done = waitpid(it->second, &status, WNOHANG);
  // 0 means the child has not ended. Any other result, an error included, drops it from the table.
  if (done == 0) return true;
  g_children.erase(it);
  return false;
}

DWORD CurrentState(const std::string& name, const ServiceEntry& entry) {
  const std::string log = win::ServiceRegistryFolder() + "/" + name + ".log";
  if (!entry.status.empty()) {
    // Exit status 0 means running. If the command fails or times out while the start command is
    // still alive, the service counts as starting.
    if (RunAndWait(entry.status, log, kStatusTimeoutMs) == 0) return SERVICE_RUNNING;
    return StartCommandRunning(name) ? SERVICE_START_PENDING : SERVICE_STOPPED;
  }
  // Without a status command, the start command is taken to be the service itself.
  return StartCommandRunning(name) ? SERVICE_RUNNING : SERVICE_STOPPED;
}

}  // namespace

namespace win {

void SetServiceStartEnvironment(std::vector<std::string> variables) {
  std::lock_guard<std::mutex> lock(g_childrenLock);
  // Replaces the former list whole and affects later starts only. Status and stop commands never
  // get these variables.
  g_startEnvironment = std::move(variables);
}

std::string ServiceRegistryFolder() {
  // Read at each call; an empty variable counts as unset.
  if (const char* folder = std::getenv("TELVANE_SERVICE_DIR"); folder != nullptr && *folder != '\0') return folder;
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::string native = ToNativePath(path);
  const size_t slash = native.rfind('/');
  // A program at "/opt/app/prog" gives "/opt/app/services". OpenSCManagerW creates the folder, not
  // this function.
  native = slash == std::string::npos ? std::string(".") : native.substr(0, slash);
  return native + "/services";
}

DWORD ServiceControlCommand(const std::wstring& commandLine) {
  const std::vector<std::wstring> arguments = SplitCommandLine(commandLine);
  // Exactly the program, a verb and a service name, as in "sc start name".
  if (arguments.size() != 3) return ERROR_INVALID_PARAMETER;
  std::wstring program = arguments[0];
  std::transform(program.begin(), program.end(), program.begin(), [](wchar_t c) { return std::towlower(c); });
  if (program != L"sc" && program != L"sc.exe") return ERROR_INVALID_PARAMETER;
  std::wstring verb = arguments[1];
  std::transform(verb.begin(), verb.end(), verb.begin(), [](wchar_t c) { return std::towlower(c); });
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return GetLastError();
  SC_HANDLE service = OpenServiceW(manager, arguments[2].c_str(), SERVICE_ALL_ACCESS);
  DWORD result = ERROR_SUCCESS;
  SERVICE_STATUS status{};
  if (service == nullptr) {
    // Errors are stored in `result` before the handles are closed, since closing may change the
    // last error.
    result = GetLastError();
  } else if (verb == L"start") {
    if (!StartServiceW(service, 0, nullptr)) result = GetLastError();
  } else if (verb == L"stop") {
    if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) result = GetLastError();
  } else if (verb == L"query") {
    // The state itself is not passed on; success says only that the query worked.
    if (!QueryServiceStatus(service, &status)) result = GetLastError();
  } else {
    result = ERROR_INVALID_PARAMETER;
  }
  if (service != nullptr) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return result;
}

}  // namespace win

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess) {
  if ((machineName != nullptr && *machineName != 0) || (databaseName != nullptr && *databaseName != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string folder = win::ServiceRegistryFolder();
  // Creates the last folder of the path only, for this user alone. One that exists already is
  // fine.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (access(folder.c_str(), R_OK | X_OK) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto* handle = new ServiceHandleObject;
  handle->manager = true;
  handle->access = desiredAccess;
  return handle;
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess) {
  if (manager == nullptr || !manager->manager || serviceName == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const std::string name = win::WideToUtf8(serviceName);
  ServiceEntry entry;
  // The name is checked first, before ReadEntry builds a path from it. Both failures give the same
  // error.
  if (!ValidName(name) || !ReadEntry(name, &entry)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  auto* handle = new ServiceHandleObject;
  // The new handle keeps no link to the manager, so the manager may be closed before it.
  handle->name = name;
  handle->access = desiredAccess;
  return handle;
}

BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
  ServiceEntry entry;
  if (service == nullptr || service->manager || status == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Fails if the file was removed after the handle was opened.
  if (!ReadEntry(service->name, &entry)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return FALSE;
  }
  *status = SERVICE_STATUS{};
  status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  // May run the status command and so block for up to kStatusTimeoutMs.
  status->dwCurrentState = CurrentState(service->name, entry);
  // Depends only on whether there is a stop command, not on the current state.
  status->dwControlsAccepted = entry.stop.empty() ? 0 : SERVICE_ACCEPT_STOP;
  status->dwWaitHint = status->dwCurrentState == SERVICE_START_PENDING ? kStartWaitHintMs : 0;
  return TRUE;
}

BOOL StartServiceW(SC_HANDLE service, DWORD argc, LPCWSTR* argv) {
  ServiceEntry entry;
  if (service == nullptr || service->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!ReadEntry(service->name, &entry)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return FALSE;
  }
  const DWORD state = CurrentState(service->name, entry);
  if (state == SERVICE_RUNNING || state == SERVICE_START_PENDING) {
    SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
    return FALSE;
  }
  std::vector<std::wstring> extra;
  // A null argument becomes an empty one, so that those after it keep their positions.
  for (DWORD i = 0; argv != nullptr && i < argc; ++i) extra.emplace_back(argv[i] ? argv[i] : L"");
  const std::string log = win::ServiceRegistryFolder() + "/" + service->name + ".log";
  // Held across the launch: Launch uses pointers into g_startEnvironment, and the child must be in
  // the table before another thread looks for it.
  std::lock_guard<std::mutex> lock(g_childrenLock);
  const pid_t pid = Launch(entry.start, log, extra, g_startEnvironment);
  if (pid == 0) return FALSE;
  g_children[service->name] = pid;
  // Success means the command was launched; whether the service came up shows in a later query.
  return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
  ServiceEntry entry;
  if (service == nullptr || service->manager || !ReadEntry(service->name, &entry)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (control != SERVICE_CONTROL_STOP || entry.stop.empty()) {
    SetLastError(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    return FALSE;
  }
  const std::string log = win::ServiceRegistryFolder() + "/" + service->name + ".log";
  // Four times the status limit, 60000 ms, before the stop command is killed.
  const int rc = RunAndWait(entry.stop, log, kStatusTimeoutMs * 4);
  // Filled in even when the stop failed, and done before SetLastError because the query may change
  // the last error.
  if (status != nullptr) QueryServiceStatus(service, status);
  if (rc != 0) {
    SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
    return FALSE;
  }
  return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Frees the handle alone; a started service runs on and stays in g_children.
  delete handle;
  return TRUE;
}
