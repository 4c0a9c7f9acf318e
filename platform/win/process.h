// Processes: create, open, terminate, wait, exit codes, image paths and the Toolhelp process snapshot.
//
// Executable names. The program names executables the Windows way ("Telvane.exe"); here executables have no
// suffix. CreateProcessW treats a trailing ".exe" (any letter case) as that suffix and starts the file
// without it (the name as given is used only when no such file exists). The snapshot reports every
// executable's file name with ".exe" appended ("Telvane" runs as "Telvane.exe"), so that the program's
// comparisons with "Telvane.exe" and "Borlent.exe" keep working. The name is that of the executable file the
// process runs (symbolic links resolved), or of its first argument when the file cannot be read.
//
// Exit codes: a process ended by TerminateProcess reports the code given there; one that called exit reports
// its status; one ended by another signal reports 128 + the signal number. The exit code of a process that
// is not a child of this one cannot be known and reads as 0.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/handle.h"
#include "platform/win/types.h"

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_VM_READ 0x0010u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define PROCESS_ALL_ACCESS 0x001FFFFFu

// Creation flags. DETACHED_PROCESS, CREATE_NO_WINDOW and CREATE_NEW_CONSOLE start the child in a session of
// its own (no controlling terminal); CREATE_NEW_PROCESS_GROUP in a process group of its own. CREATE_SUSPENDED
// is not supported (ERROR_INVALID_PARAMETER); the other flags are accepted and have no effect here.
#define DEBUG_PROCESS 0x00000001u
#ifndef CREATE_SUSPENDED
#define CREATE_SUSPENDED 0x00000004u
#endif
#define CREATE_NEW_CONSOLE 0x00000010u
#define DETACHED_PROCESS 0x00000008u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
#define CREATE_UNICODE_ENVIRONMENT 0x00000400u
#define CREATE_DEFAULT_ERROR_MODE 0x04000000u
#define CREATE_NO_WINDOW 0x08000000u

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u

// Only cb is read; the window fields have no meaning without a window system here and the standard handles
// are inherited from this process.
struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
typedef STARTUPINFOW* LPSTARTUPINFOW;
typedef STARTUPINFOW STARTUPINFO;
typedef STARTUPINFOW* LPSTARTUPINFO;

// hThread is a second handle to the process (its main thread ends with it); dwThreadId is the process id.
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// Starts a program. The command line is split into arguments the Windows way (blanks separate, double quotes
// group, backslashes escape only before a quote). The program is applicationName when given, otherwise the
// first argument; "\" and "/" are both separators and a trailing ".exe" is mapped as described above; a
// name without a separator is looked up in PATH. Without inheritHandles the child gets no descriptors beyond
// the standard three. environment is a block of NUL-terminated "NAME=value" texts ending in an empty one,
// wide with CREATE_UNICODE_ENVIRONMENT, otherwise UTF-8; null keeps this process's environment.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);
inline BOOL CreateProcess(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                          LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                          LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                          LPPROCESS_INFORMATION processInformation) {
  return CreateProcessW(applicationName, commandLine, processAttributes, threadAttributes, inheritHandles,
                        creationFlags, environment, currentDirectory, startupInfo, processInformation);
}

// Any process of the system by id (child or not). NULL with ERROR_INVALID_PARAMETER when none has that id.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// Kills the process (it cannot refuse); waits on its handle return once it is gone. FALSE with
// ERROR_ACCESS_DENIED when it has already ended or may not be signalled by this user.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// STILL_ACTIVE while it runs.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
DWORD GetProcessId(HANDLE process);
DWORD GetCurrentProcessId();
// The pseudo handle of the current process.
HANDLE GetCurrentProcess();
// The process's default heap (one pseudo handle).
HANDLE GetProcessHeap();
// Gives the heap's free pages back to the system, so that the memory of a burst that has been freed no longer
// counts against the process. Returns the bytes the heap still holds free, 0 for an unknown heap.
SIZE_T HeapCompact(HANDLE heap, DWORD flags);

// The full path of the process's executable file, in the program's form ("\opt\telvane\Telvane", see
// path.h; no ".exe": CreateProcessW takes it back as it is). size is the
// buffer's length in characters on entry and the path's length on success; a buffer too small gives FALSE
// with ERROR_INSUFFICIENT_BUFFER. Fails for a process that has ended.
BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR buffer, LPDWORD size);
inline BOOL QueryFullProcessImageName(HANDLE process, DWORD flags, LPWSTR buffer, LPDWORD size) {
  return QueryFullProcessImageNameW(process, flags, buffer, size);
}
// The same path for the main module (module must be null), cut to the buffer; returns the characters copied
// (0 on failure).
DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR buffer, DWORD size);
inline DWORD K32GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR buffer, DWORD size) {
  return GetModuleFileNameExW(process, module, buffer, size);
}
inline DWORD GetModuleFileNameEx(HANDLE process, HMODULE module, LPWSTR buffer, DWORD size) {
  return GetModuleFileNameExW(process, module, buffer, size);
}

// Toolhelp snapshot of the running processes (ended processes waiting to be reaped are left out). Besides the
// original entry, each carries who runs the process and its executable's full path, so that a program can tell its
// own processes from another user's or another folder's that merely share a name.
#define TH32CS_SNAPPROCESS 0x00000002u

struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];  // the executable's file name with ".exe" appended, see the top of this file
  DWORD th32OwnerId;          // the user the process runs as (effective id); compare with win::CurrentUserId()
  // The executable's full path in the program's form (as QueryFullProcessImageNameW gives it); empty when it
  // cannot be read (another user's process) or does not fit, never cut.
  WCHAR szExePath[MAX_PATH];
};
typedef PROCESSENTRY32W* LPPROCESSENTRY32W;
typedef PROCESSENTRY32W PROCESSENTRY32;
typedef PROCESSENTRY32W* LPPROCESSENTRY32;

// Only TH32CS_SNAPPROCESS is supported (INVALID_HANDLE_VALUE with ERROR_INVALID_PARAMETER otherwise); the
// process id argument is ignored. Close the snapshot with CloseHandle.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// entry->dwSize must be at least sizeof(PROCESSENTRY32W). FALSE with ERROR_NO_MORE_FILES after the last one.
BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);
inline BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32W entry) { return Process32FirstW(snapshot, entry); }
inline BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32W entry) { return Process32NextW(snapshot, entry); }

namespace win {
// The user this process runs as (effective id), as snapshot entries name their owner.
DWORD CurrentUserId();
// The kernel object of the current process (what GetCurrentProcess's pseudo handle stands for).
std::shared_ptr<KernelObject> CurrentProcessObject();
// Splits a command line into arguments the way the original platform's programs do.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);
}  // namespace win
