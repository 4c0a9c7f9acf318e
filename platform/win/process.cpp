/*
 * Carries out the Windows process calls with Linux means: posix_spawn starts a child, /proc
 * describes processes and SIGKILL ends them. CreateProcessW and OpenProcess wrap a process id in a
 * ProcessObject and return handles to it; later calls find that object again through the handle,
 * and its HasEnded() looks at the process and remembers the end and the exit code. That state and
 * the table of children are shared between threads and need WaitLock(). A process snapshot is
 * filled completely before its handle is given out and is then walked with a cursor under its own
 * mutex. TakeProcessLock stands apart: it holds lock files until this process ends.
 */
#include "platform/win/process.h"
#include "platform/win/processlock.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/win/codepage.h"
#include "platform/win/error.h"
#include "platform/win/path.h"

extern char** environ;

namespace win {
namespace {

// The effective user id of a process from /proc/<pid>/status ("Uid: real effective saved fs"); -1 when unknown.
long long ReadEffectiveUid(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(file, line);) {
    // The label is cut off and the tabs are skipped as blanks: "Uid: 1000 0 0 0" gives real 1000
    // and effective 0. A process that has ended has no file to open, so the loop never runs and -1
    // is returned.
    if (!line.starts_with("Uid:")) continue;
    std::istringstream fields(line.substr(4));
    long long real = -1, effective = -1;
    fields >> real >> effective;
    return effective;
  }
  return -1;
}

// /proc/<pid>/stat fields after the command name: state, parent id, thread count and start time.
struct ProcStat {
  // '?' does not count as ended in IsGone, so an unread state is taken for a live process.
  char state = '?';
  DWORD parent = 0;
  DWORD threads = 0;
  unsigned long long startTime = 0;
  std::string command;  // the kernel's short name
};

// Returns false when the process has no readable entry, which HasEnded takes as its end.
bool ReadProcStat(pid_t pid, ProcStat* stat) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!file || !std::getline(file, text)) return false;
  // The name may itself contain blanks and parentheses, so it runs from the first "(" to the last
  // ")": "42 (a) b) S 1" gives the command "a) b", and field counting starts after it.
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  stat->command = text.substr(open + 1, close - open - 1);
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // Field 3 is the state; 4 the parent; 20 the thread count; 22 the start time.
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 3) stat->state = field.empty() ? '?' : field[0];
    if (number == 4) stat->parent = static_cast<DWORD>(std::strtoul(field.c_str(), nullptr, 10));
    if (number == 20) stat->threads = static_cast<DWORD>(std::strtoul(field.c_str(), nullptr, 10));
    if (number == 22) stat->startTime = std::strtoull(field.c_str(), nullptr, 10);
  }
  return true;
}

// Process descriptors, called directly: this C library's header for them lacks C++ linkage.
int OpenPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
// The signal goes to the process the descriptor was opened for, even when its id has since been
// given to another one.
int SignalPidfd(int pidfd, int signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// An ended process keeps its /proc entry as 'Z' until its parent reaps it, so the entry alone does
// not prove that it still runs.
bool IsGone(const ProcStat& stat) { return stat.state == 'Z' || stat.state == 'X' || stat.state == 'x'; }

// The executable file a process runs; empty when it cannot be read (another user's process, an ended one).
std::string ReadExecutablePath(pid_t pid) {
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buffer[4096];
  // readlink writes no terminating NUL, so the path is built from the returned length.
  ssize_t length = readlink(link.c_str(), buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  std::string path(buffer, static_cast<size_t>(length));
  constexpr std::string_view kDeleted = " (deleted)";  // the file was replaced while it runs
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

// The kernel separates the arguments with NUL, so reading up to the first one gives argument zero.
// The result is empty for a process without a command line, such as a kernel thread.
std::string FirstArgument(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string first;
  std::getline(file, first, '\0');
  return first;
}

// Accepts both separators because a first argument may be written the Windows way. A text that
// ends in a separator gives an empty name, which sends SnapshotName on to its next source.
std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWithExe(std::string_view name) {
  if (name.size() < 4) return false;
  auto suffix = name.substr(name.size() - 4);
  // tolower is undefined for negative values, which a plain char of a UTF-8 name can have; hence
  // the casts.
  return suffix[0] == '.' && std::tolower(static_cast<unsigned char>(suffix[1])) == 'e' &&
         std::tolower(static_cast<unsigned char>(suffix[2])) == 'x' &&
         std::tolower(static_cast<unsigned char>(suffix[3])) == 'e';
}

std::string WithoutExe(std::string name) {
  if (EndsWithExe(name)) name.resize(name.size() - 4);
  return name;
}

// The name the snapshot reports: the executable's file name, as the original platform would show it.
std::string SnapshotName(pid_t pid, const ProcStat& stat, const std::string& exe) {
  // Tries the executable file, then the first argument, then the kernel's short name. The argument
  // loses its own ".exe" first, so that "Telvane.exe" does not come out as "Telvane.exe.exe".
  std::string name = BaseName(exe);
  if (name.empty()) name = WithoutExe(BaseName(FirstArgument(pid)));
  if (name.empty()) name = stat.command;
  return name + ".exe";
}

// Examples: exit(3) gives 3, a death by signal 11 gives 128 + 11 = 139, and SIGKILL after
// TerminateProcess(h, 7) gives 7. A child that exits by itself before the signal arrives keeps its
// own status even when terminated is set.
DWORD DecodeWaitStatus(int status, bool terminated, UINT terminateCode) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    if (terminated && WTERMSIG(status) == SIGKILL) return terminateCode;
    return 128u + static_cast<DWORD>(WTERMSIG(status));
  }
  return 0;
}

// One process behind any number of handles. It is a child (reaped with waitpid), this process
// itself (never seen as ended), or another process (watched through pidfd, or through /proc and
// its start time).
class ProcessObject : public KernelObject {
 public:
  ProcessObject(pid_t pid, bool child, bool self) : pid(pid), child(child), self(self) {}
  ~ProcessObject() override;

  bool IsWaitable() const override { return true; }
  // Goes through HasEnded, so the caller must hold WaitLock(). The answer is the same for each
  // asking thread.
  bool IsSignaledFor(DWORD) override { return HasEnded(); }
  // Another process ends without any code here being told; its end is noticed when HasEnded looks.
  bool ChangesUnannounced() const override { return !self; }

  // Looks whether the process has ended (reaping it when it is our child). WaitLock held.
  bool HasEnded();
  // Sends SIGKILL; false with errno set when it could not be sent. WaitLock held.
  bool Kill();

  const pid_t pid;
  const bool child;  // started by CreateProcessW: reaped here, its exit status is known
  const bool self;
  // Owned by this object and closed in its destructor. OpenProcess sets it; it stays -1 for
  // children and for this process.
  int pidfd = -1;                      // for processes that are not our children
  unsigned long long startTime = 0;    // identity check when no pidfd could be had
  // Guarded by WaitLock().
  bool ended = false;
  // Meaningful once ended is true.
  DWORD exitCode = 0;
  // Set by TerminateProcess together with terminateCode, so that a death by SIGKILL is reported
  // with the caller's code.
  bool terminated = false;
  UINT terminateCode = 0;
};

// Once the end has been seen it is kept and never looked up again. After reaping, the id can
// belong to a new process, and a second waitpid would fail and replace the real exit code.
bool ProcessObject::HasEnded() {
  if (self || ended) return ended;
  if (child) {
    int status = 0;
    // WNOHANG makes this a look, not a wait: the result is 0 while the child runs, and ended stays
    // false.
    pid_t result = waitpid(pid, &status, WNOHANG);
    if (result == pid) {
      ended = true;
      exitCode = DecodeWaitStatus(status, terminated, terminateCode);
    } else if (result < 0 && errno == ECHILD) {  // reaped by someone else: the status is lost
      ended = true;
      exitCode = terminated ? terminateCode : 0;
    }
    return ended;
  }
  if (pidfd >= 0) {
    // A process descriptor becomes readable when its process ends. The timeout of 0 returns at
    // once, and a failed poll (-1) counts as still running.
    pollfd poller{pidfd, POLLIN, 0};
    ended = poll(&poller, 1, 0) > 0;
  } else {
    ProcStat stat;
    // Any of three signs means the end: no entry, a dead state, or another start time. If the
    // object was made with start time 5000 and the id now shows 9000, the id belongs to a later
    // process.
    ended = !ReadProcStat(pid, &stat) || IsGone(stat) || stat.startTime != startTime;
  }
  // The system gives an exit status to the parent alone, so the code is 0 unless TerminateProcess
  // was used through this object.
  if (ended) exitCode = terminated ? terminateCode : 0;
  return ended;
}

// The caller must have seen HasEnded() return false and must keep WaitLock() in between, because a
// child is reaped under that lock and its id is free afterwards.
bool ProcessObject::Kill() {
  if (child) return kill(pid, SIGKILL) == 0;  // not yet reaped (HasEnded said so), so the id is still ours
  if (pidfd >= 0) return SignalPidfd(pidfd, SIGKILL) == 0;
  return kill(pid, SIGKILL) == 0;
}

// Our children, so that OpenProcess on one of them shares its state (and its exit code). WaitLock held.
std::map<pid_t, std::weak_ptr<ProcessObject>>& Children() {
  // Allocated once and never freed, so objects destroyed while the program exits still find the
  // table. Weak pointers keep an entry from holding its object alive.
  static auto* children = new std::map<pid_t, std::weak_ptr<ProcessObject>>;
  return *children;
}

ProcessObject::~ProcessObject() {
  if (pidfd >= 0) close(pidfd);
  if (!child) return;
  bool reaped = false;
  {
    std::lock_guard guard(WaitLock());
    reaped = HasEnded();
    auto found = Children().find(pid);
    // The entry is removed only when it has expired. If this child was reaped earlier, its id may
    // have gone to a newer child, whose live entry must stay.
    if (found != Children().end() && found->second.expired()) Children().erase(found);
  }
  // Nobody holds the child any more: reap it when it ends, so that it never lingers as a zombie.
  if (!reaped) {
    // The thread gets a copy of the id because the object is gone by the time waitpid returns. It
    // blocks until the child ends and drops the status.
    std::thread([pid = pid] { waitpid(pid, nullptr, 0); }).detach();
  }
}

std::shared_ptr<ProcessObject> CurrentProcess() {
  static auto* current =
      new std::shared_ptr<ProcessObject>(std::make_shared<ProcessObject>(getpid(), false, true));
  return *current;
}

// Leaves the last error set, so callers just return their own failure value.
std::shared_ptr<ProcessObject> ProcessOrError(HANDLE handle) {
  auto object = ObjectFromHandleAs<ProcessObject>(handle);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// The entries are filled before the handle exists and do not change afterwards. The mutex guards
// the cursor, as several threads may walk one snapshot.
class SnapshotObject : public KernelObject {
 public:
  std::mutex lock;
  std::vector<PROCESSENTRY32W> entries;
  size_t next = 0;
};

void CopyName(const std::string& utf8, WCHAR (&target)[MAX_PATH]) {
  std::wstring wide = Utf8ToWide(utf8);
  // Cuts a long name so that the terminating NUL always fits.
  size_t length = std::min(wide.size(), static_cast<size_t>(MAX_PATH - 1));
  std::copy_n(wide.begin(), length, target);
  target[length] = L'\0';
}

std::vector<PROCESSENTRY32W> ListProcesses() {
  std::vector<PROCESSENTRY32W> entries;
  DIR* proc = opendir("/proc");
  // An unreadable /proc gives an empty list, and Process32FirstW then reports ERROR_NO_MORE_FILES.
  if (!proc) return entries;
  while (dirent* item = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(item->d_name, &end, 10);
    // /proc also holds entries that are no processes: "self" parses as 0 and is skipped, and a
    // name with anything after the digits fails the second test.
    if (pid <= 0 || *end != '\0') continue;
    ProcStat stat;
    if (!ReadProcStat(static_cast<pid_t>(pid), &stat) || IsGone(stat)) continue;
    // Zero-filled, so szExePath is an empty text when no path is copied and is terminated when one
    // is.
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    entry.th32ProcessID = static_cast<DWORD>(pid);
    entry.th32ParentProcessID = stat.parent;
    entry.cntThreads = stat.threads;
    entry.pcPriClassBase = 8;  // normal priority
    const long long owner = ReadEffectiveUid(static_cast<pid_t>(pid));
    if (owner < 0) continue;  // ended meanwhile
    entry.th32OwnerId = static_cast<DWORD>(owner);
    const std::string exe = ReadExecutablePath(static_cast<pid_t>(pid));
    CopyName(SnapshotName(static_cast<pid_t>(pid), stat, exe), entry.szExeFile);
    const std::wstring path = exe.empty() ? std::wstring() : ToWindowsPath(exe);
    // A path of MAX_PATH characters or more is left out whole, since a cut path could name a
    // different file.
    if (path.size() < MAX_PATH) std::copy(path.begin(), path.end(), entry.szExePath);
    entries.push_back(entry);
  }
  closedir(proc);
  // The order in which readdir returns entries is not guaranteed; sorting gives the snapshot a
  // fixed one.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.th32ProcessID < b.th32ProcessID; });
  return entries;
}

BOOL NextSnapshotEntry(HANDLE snapshot, LPPROCESSENTRY32W entry, bool restart) {
  auto object = ObjectFromHandleAs<SnapshotObject>(snapshot);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The caller sets dwSize before the call. The copy below overwrites the whole entry with one
  // whose dwSize is the full size, so the same variable can be passed again for the next one.
  if (!entry || entry->dwSize < sizeof(PROCESSENTRY32W)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard guard(object->lock);
  if (restart) object->next = 0;
  // Also covers an empty snapshot. The cursor stays at the end, so further calls without a restart
  // fail the same way.
  if (object->next >= object->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *entry = object->entries[object->next++];
  return TRUE;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  // Folders usually carry the execute permission too, so access alone would accept them; the file
  // type must be checked as well.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The child changes to its own folder before the program is started, so a relative path found from
// here would be looked up in the wrong place. With "/home/u" as current folder, "./tool" becomes
// "/home/u/./tool". When the current folder cannot be read, the path is returned unchanged.
std::string AbsoluteFromHere(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

// The file to run for a program name, see CreateProcessW; empty when nothing fits.
std::string ResolveProgram(std::wstring_view name, bool search) {
  const std::string native = ToNativePath(name);
  // "Telvane.exe" gives the forms "Telvane" and "Telvane.exe", tried in that order; "Telvane"
  // gives just one.
  std::vector<std::string> forms{WithoutExe(native)};
  if (forms[0] != native) forms.push_back(native);
  // A name with a separator or a drive already says where the file is, so it is not searched for.
  const bool bare = name.find_first_of(L"\\/") == std::wstring_view::npos && !HasDrivePrefix(name);
  if (!bare || !search) {
    for (const auto& form : forms) {
      if (IsExecutableFile(form)) return AbsoluteFromHere(form);
    }
    return {};
  }
  // A bare name is looked for in the program folder, then the current folder, then along PATH.
  // Both forms are tried in one folder before the next, so an earlier folder wins over a
  // better-fitting form.
  std::vector<std::string> folders{ProgramFolderNative(), "."};
  if (const char* path = std::getenv("PATH")) {
    std::istringstream list(path);
    // An empty element in PATH stands for the current folder, as in the shell.
    for (std::string folder; std::getline(list, folder, ':');) folders.push_back(folder.empty() ? "." : folder);
  }
  for (const auto& folder : folders) {
    for (const auto& form : forms) {
      std::string candidate = folder.ends_with('/') ? folder + form : folder + "/" + form;
      if (IsExecutableFile(candidate)) return AbsoluteFromHere(candidate);
    }
  }
  return {};
}

// The child's environment from a Windows environment block.
std::vector<std::string> EnvironmentFromBlock(LPVOID block, bool wide) {
  // Each step skips a text and its NUL, and the empty text ends the walk: "A=1", "B=2", "" gives
  // two variables. A block without that empty text would be read past its end. A block that starts
  // with it gives the child an empty environment.
  std::vector<std::string> variables;
  if (wide) {
    for (auto* text = static_cast<const wchar_t*>(block); *text; text += wcslen(text) + 1) {
      variables.push_back(WideToUtf8(text));
    }
  } else {
    for (auto* text = static_cast<const char*>(block); *text; text += strlen(text) + 1) {
      variables.emplace_back(text);
    }
  }
  return variables;
}

// The pointers lead into the strings of texts, which must outlive the list and must not be changed
// or moved meanwhile. The closing null is how posix_spawn finds the end.
std::vector<char*> PointerList(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Ties the two posix_spawn structures to a scope so that each return path frees them. Copying is
// barred because two copies would destroy the same data.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

void ConfigureSpawn(SpawnSettings& spawn, bool inheritHandles, DWORD flags, const std::string& folder) {
  // The actions run in the child, in the order added, before the program starts.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&spawn.actions, folder.c_str());
  if (!inheritHandles) posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
  // Without these two flags the signal mask and the default set given below would be ignored.
  short spawnFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // A session leader already heads a process group of its own, so the group flag matters only when
  // no new session is asked for.
  if (flags & (DETACHED_PROCESS | CREATE_NO_WINDOW | CREATE_NEW_CONSOLE)) {
    spawnFlags |= POSIX_SPAWN_SETSID;
  } else if (flags & CREATE_NEW_PROCESS_GROUP) {
    spawnFlags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a new group whose id is the child's own process id.
    posix_spawnattr_setpgroup(&spawn.attributes, 0);
  }
  posix_spawnattr_setflags(&spawn.attributes, spawnFlags);
  // The child starts with no blocked and no ignored signals, whatever this thread has set up.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The handling of SIGKILL and SIGSTOP cannot be changed, so they are taken out of the set to be
  // reset.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&spawn.attributes, &none);
  posix_spawnattr_setsigdefault(&spawn.attributes, &all);
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> arguments;
  auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  size_t i = 0;
  const size_t n = line.size();
  while (i < n && blank(line[i])) ++i;
  // A blank line gives no arguments; CreateProcessW then falls back to the application name.
  if (i >= n) return arguments;
  // The program name ends at its closing quote or at the first blank; backslashes are plain characters in it.
  std::wstring argument;
  // An unclosed quote takes the rest of the line. Text directly after the closing quote starts the
  // next argument: "a"b gives a and b.
  if (line[i] == L'"') {
    for (++i; i < n && line[i] != L'"'; ++i) argument += line[i];
    if (i < n) ++i;
  } else {
    for (; i < n && !blank(line[i]); ++i) argument += line[i];
  }
  arguments.push_back(argument);
  for (;;) {
    while (i < n && blank(line[i])) ++i;
    if (i >= n) break;
    argument.clear();
    bool quoted = false;
    while (i < n) {
      const wchar_t c = line[i];
      if (c == L'\\') {
        size_t count = 0;
        for (; i < n && line[i] == L'\\'; ++i) ++count;
        // Backslashes matter only in front of a quote, where each pair becomes one. Three and a
        // quote give one backslash and a literal quote; two and a quote give one backslash, and
        // the quote is left for the next turn to open or close a group. In C:\dir they stay as
        // they are.
        if (i < n && line[i] == L'"') {
          argument.append(count / 2, L'\\');
          if (count % 2) {
            argument += L'"';
            ++i;
          }
        } else {
          argument.append(count, L'\\');
        }
      } else if (c == L'"') {
        if (quoted && i + 1 < n && line[i + 1] == L'"') {  // "" inside quotes is one quote
          argument += L'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if (!quoted && blank(c)) {
        break;
      } else {
        argument += c;
        ++i;
      }
    }
    // Also adds an empty argument, so "" on the command line is not lost.
    arguments.push_back(argument);
  }
  return arguments;
}

std::shared_ptr<KernelObject> CurrentProcessObject() { return CurrentProcess(); }

// The effective id, to match th32OwnerId, which comes from the second number of the "Uid:" line.
DWORD CurrentUserId() { return static_cast<DWORD>(geteuid()); }

}  // namespace win

using win::ProcessObject;

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                    LPSTARTUPINFOW, LPPROCESS_INFORMATION processInformation) {
  std::vector<std::wstring> arguments;
  if (commandLine) arguments = win::SplitCommandLine(commandLine);
  // Without a usable command line the application name also serves as argument zero.
  if (arguments.empty() && applicationName) arguments.emplace_back(applicationName);
  if (arguments.empty() || !processInformation || (creationFlags & CREATE_SUSPENDED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A given application name is taken relative to the current folder and not searched for; a name
  // from the command line is.
  const std::string program =
      win::ResolveProgram(applicationName ? std::wstring_view(applicationName) : arguments[0], !applicationName);
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }

  std::vector<std::string> argv;
  // Argument zero follows the command line, not the file that was found. It is turned into a Linux
  // path without ".exe"; the other arguments are passed on as UTF-8 text, with any paths in them
  // unconverted.
  argv.push_back(win::WithoutExe(win::ToNativePath(arguments[0])));
  for (size_t i = 1; i < arguments.size(); ++i) argv.push_back(win::WideToUtf8(arguments[i]));
  std::vector<std::string> envp;
  if (environment) envp = win::EnvironmentFromBlock(environment, creationFlags & CREATE_UNICODE_ENVIRONMENT);
  // The pointer lists are built after argv and envp are complete, since a later push_back could
  // move the strings.
  auto argvPointers = win::PointerList(argv);
  auto envpPointers = win::PointerList(envp);

  win::SpawnSettings spawn;
  win::ConfigureSpawn(spawn, inheritHandles, creationFlags,
                      currentDirectory ? win::ToNativePath(currentDirectory) : std::string());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attributes, argvPointers.data(),
                       environment ? envpPointers.data() : environ);
  // posix_spawn returns the error number itself instead of setting errno.
  if (rc != 0) {
    SetLastError(win::ErrnoToWin32(rc));
    return FALSE;
  }

  auto process = std::make_shared<ProcessObject>(pid, true, false);
  {
    std::lock_guard guard(win::WaitLock());
    // Drops entries whose objects are gone. The assignment after it replaces a leftover entry when
    // the system has reused the id.
    std::erase_if(win::Children(), [](const auto& item) { return item.second.expired(); });
    win::Children()[pid] = process;
  }
  // Both handles share one object, so the child's state lives until both are closed.
  processInformation->hProcess = win::NewHandle(process);
  processInformation->hThread = win::NewHandle(process);
  processInformation->dwProcessId = static_cast<DWORD>(pid);
  processInformation->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

// The access rights and the inherit flag are ignored; the id alone decides.
HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  const auto pid = static_cast<pid_t>(processId);
  if (pid <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (pid == getpid()) return win::NewHandle(win::CurrentProcess());
  std::shared_ptr<ProcessObject> child;
  {
    std::lock_guard guard(win::WaitLock());
    auto found = win::Children().find(pid);
    // An expired entry gives null, and the child is then opened like any other process, without
    // its exit status.
    if (found != win::Children().end()) child = found->second.lock();
  }
  if (child) return win::NewHandle(std::move(child));

  auto process = std::make_shared<ProcessObject>(pid, false, false);
  process->pidfd = win::OpenPidfd(pid);
  if (process->pidfd < 0) {
    // Without process descriptors, the start time tells this process from a later one with the same id.
    win::ProcStat stat;
    // errno still belongs to OpenPidfd here and must be tested before ReadProcStat can change it.
    // ESRCH means that no such process exists; other errors, such as a kernel without the call,
    // fall back to the start time.
    if (errno == ESRCH || !win::ReadProcStat(pid, &stat)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    process->startTime = stat.startTime;
  }
  return win::NewHandle(std::move(process));
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  auto object = win::ProcessOrError(process);
  if (!object) return FALSE;
  // _exit skips exit handlers and static destructors, and the parent sees just the low 8 bits of
  // the code.
  if (object->self) _exit(static_cast<int>(exitCode));
  // Declared after object and therefore released before it: dropping the last reference runs the
  // destructor, which takes this lock itself.
  std::lock_guard guard(win::WaitLock());
  if (object->HasEnded()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Undone below when the signal cannot be sent; otherwise a later SIGKILL from elsewhere would be
  // reported with this code instead of 128 + 9 = 137.
  object->terminated = true;
  object->terminateCode = exitCode;
  if (!object->Kill()) {
    object->terminated = false;
    win::SetLastErrorFromErrno();
    return FALSE;
  }
  // The signal has been sent, but the process may still run for a moment; wait on the handle to be
  // sure that it is gone.
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto object = win::ProcessOrError(process);
  if (!object) return FALSE;
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // HasEnded must run before exitCode is read, because it fills it in.
  std::lock_guard guard(win::WaitLock());
  *exitCode = object->HasEnded() ? object->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD GetProcessId(HANDLE process) {
  auto object = win::ProcessOrError(process);
  return object ? static_cast<DWORD>(object->pid) : 0;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE GetCurrentProcess() { return win::CurrentProcessPseudoHandle(); }

namespace {

// The executable path of a live process in the program's form; empty with the last error set otherwise.
std::wstring ImagePath(HANDLE process) {
  auto object = win::ProcessOrError(process);
  if (!object) return {};
  std::string path = win::ReadExecutablePath(object->pid);
  // Read first, then check: a process still alive after the read cannot have handed its id to another.
  bool ended = false;
  {
    std::lock_guard guard(win::WaitLock());
    ended = object->HasEnded();
  }
  // An ended process and an unreadable path give the same error.
  if (ended || path.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }
  return win::ToWindowsPath(path);
}

}  // namespace

BOOL QueryFullProcessImageNameW(HANDLE process, DWORD, LPWSTR buffer, LPDWORD size) {
  if (!buffer || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::wstring path = ImagePath(process);
  if (path.empty()) return FALSE;
  // size must have room for the NUL: a path of 5 characters needs at least 6, and 5 is stored on
  // success. On failure size is left as it was.
  if (path.size() + 1 > *size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = L'\0';
  *size = static_cast<DWORD>(path.size());
  return TRUE;
}

DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR buffer, DWORD size) {
  if (module || !buffer || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring path = ImagePath(process);
  if (path.empty()) return 0;
  // With size 4 the path "\opt\x" is cut to "\op" and a NUL; the result is 3 and the last error
  // tells of the cut. A size of 0 was refused above, as size - 1 would wrap around.
  const size_t copied = std::min(path.size(), static_cast<size_t>(size - 1));
  std::copy_n(path.begin(), copied, buffer);
  buffer[copied] = L'\0';
  if (copied < path.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<DWORD>(copied);
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // Failure is INVALID_HANDLE_VALUE here, not null as in OpenProcess.
    return INVALID_HANDLE_VALUE;
  }
  auto snapshot = std::make_shared<win::SnapshotObject>();
  snapshot->entries = win::ListProcesses();
  return win::NewHandle(std::move(snapshot));
}

// Rewinds the cursor, so one snapshot can be walked again from the start.
BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return win::NextSnapshotEntry(snapshot, entry, true);
}

BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return win::NextSnapshotEntry(snapshot, entry, false);
}

namespace win {

// Returns 0 when this process holds the lock, 1 when another holder has it and -1 on other errors.
// holder gets the id written in the file when the lock is busy, or 0 when none can be read.
int TakeProcessLock(const std::string& path, DWORD* holder) {
  static std::mutex lock;
  static std::map<std::string, int> held;  // lock file -> descriptor, open for the process's life
  std::lock_guard<std::mutex> guard(lock);
  if (holder != nullptr) *holder = 0;
  // A second open of the file would be refused by our own lock, so a repeated request is answered
  // from the table. Paths are compared as texts, so name a lock file the same way each time.
  if (held.count(path) != 0) return 0;
  // No O_TRUNC: it would wipe the holder's id before the lock is ours. O_CLOEXEC keeps started
  // programs from inheriting the descriptor and holding the lock after this process has ended.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Tested at once, since pread and close may change errno.
    const bool busy = errno == EWOULDBLOCK;
    if (busy && holder != nullptr) {
      // Zero-filled and read one byte short, so the text is terminated; strtoul stops at the
      // newline after the id.
      char text[32] = {};
      const ssize_t got = pread(fd, text, sizeof(text) - 1, 0);
      if (got > 0) *holder = static_cast<DWORD>(std::strtoul(text, nullptr, 10));
    }
    close(fd);
    return busy ? 1 : -1;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  // Without the id (a full disk) the lock still holds; a refused second start then names no process.
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, pid.data(), pid.size(), 0);
  // The descriptor stays open on purpose, as closing it would release the lock. The system
  // releases it when the process ends, so a leftover file does not block the next start.
  held[path] = fd;
  return 0;
}

}  // namespace win
