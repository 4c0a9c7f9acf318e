#include "platform/win/shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "platform/win/path.h"

extern char** environ;

namespace {

HINSTANCE Result(intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

// The viewer runs detached: a middle child starts it and ends at once, so no zombie is left behind.
bool StartViewerDetached(const std::string& viewer, const std::string& nativePath) {
  const pid_t middle = fork();
  if (middle < 0) return false;
  if (middle == 0) {
    setsid();
    char* argv[] = {const_cast<char*>(viewer.c_str()), const_cast<char*>(nativePath.c_str()), nullptr};
    pid_t viewerPid = 0;
    const int rc = posix_spawnp(&viewerPid, viewer.c_str(), nullptr, nullptr, argv, environ);
    _exit(rc == 0 ? 0 : 127);
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT showCommand) {
  (void)hwnd;
  (void)parameters;
  (void)directory;
  (void)showCommand;
  if (operation != nullptr && std::wcscmp(operation, L"open") != 0) return Result(SE_ERR_NOASSOC);
  if (file == nullptr || *file == L'\0') return Result(SE_ERR_FNF);
  const std::string native = win::ToNativePath(file);
  struct stat info {};
  if (stat(native.c_str(), &info) != 0) return Result(SE_ERR_FNF);
  const char* configured = std::getenv("TELVANE_OPEN_COMMAND");
  const std::string viewer = (configured != nullptr && *configured != '\0') ? configured : "xdg-open";
  return StartViewerDetached(viewer, native) ? Result(42) : Result(SE_ERR_NOASSOC);
}
