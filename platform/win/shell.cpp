/*
 * Opens a web address, a program or a document and tells the caller only whether the launch
 * worked. ShellExecuteW sorts its target in a fixed order: a web address goes to the viewer at
 * once, any other name becomes a native path and is tried as a program of the program folder, and
 * what remains must exist to reach the viewer. Both launch helpers go through a short-lived middle
 * process whose exit status carries the outcome back.
 */
#include "platform/win/shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/file.h"
#include "platform/win/path.h"
#include "platform/win/process.h"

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
  while (waitpid(middle, &status, 0) < 0) {}
  // The middle child exits with 0 once the spawn worked and with 127 when it did not, so true
  // means the viewer was launched; how the viewer itself ends is not seen here.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The program runs detached in a session of its own, the same way as a viewer.
bool StartProgramDetached(const std::string& program, const std::vector<std::string>& arguments) {
  const pid_t middle = fork();
  if (middle < 0) return false;
  if (middle == 0) {
    setsid();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // No PATH search here, unlike the viewer's posix_spawnp: the program is already the resolved
    // path from ProgramFolderExecutable.
    const int rc = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    _exit(rc == 0 ? 0 : 127);
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0) {}
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::string native = win::ToNativePath(path);
  const size_t slash = native.rfind('/');
  // The trailing slash is kept for prefix comparisons: "/opt/app/" is no prefix of "/opt/app2/x".
  return slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
}

// The executable file a name of the program folder stands for ("Borlent.exe" is the file "Borlent"); empty when
// the name is no executable file directly in the program folder.
std::string ProgramFolderExecutable(const std::string& native) {
  std::string candidate = native;
  struct stat info {};
  // The exact name wins; ".exe" is dropped only when no such file exists. The length test keeps a
  // bare ".exe" from becoming an empty path.
  if (stat(candidate.c_str(), &info) != 0 && candidate.size() > 4) {
    std::string suffix = candidate.substr(candidate.size() - 4);
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (suffix == ".exe") candidate.resize(candidate.size() - 4);
  }
  if (stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IXUSR) == 0) return {};
  // Links and ".." are resolved before the folders are compared, so a link in the program folder
  // that points elsewhere is refused.
  char* real = realpath(candidate.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string resolved(real);
  free(real);
  const std::string folder = ProgramFolder();
  if (folder.empty() || resolved.compare(0, folder.size(), folder) != 0) return {};
  // With the folder "/opt/app/" (9 characters), "/opt/app/Borlent" has no slash from index 9 on
  // and passes, while "/opt/app/bin/x" has one and is refused.
  if (resolved.find('/', folder.size()) != std::string::npos) return {};
  return resolved;
}

bool IsWebAddress(const wchar_t* file) {
  return wcsncasecmp(file, L"http://", 7) == 0 || wcsncasecmp(file, L"https://", 8) == 0;
}

}  // namespace

HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT showCommand) {
  (void)hwnd;
  (void)directory;
  (void)showCommand;
  if (operation != nullptr && wcscasecmp(operation, L"open") != 0) return Result(SE_ERR_NOASSOC);
  if (file == nullptr || *file == L'\0') return Result(SE_ERR_FNF);
  const char* configured = std::getenv("TELVANE_OPEN_COMMAND");
  // An empty variable counts as unset. The value is one program name, so it cannot carry options.
  const std::string viewer = (configured != nullptr && *configured != '\0') ? configured : "xdg-open";
  // A web address goes to the desktop's browser as it stands, one argument.
  if (IsWebAddress(file)) {
    return StartViewerDetached(viewer, win::WideToUtf8(file)) ? Result(42) : Result(SE_ERR_NOASSOC);
  }
  const std::string native = win::ToNativePath(file);
  const std::string program = ProgramFolderExecutable(native);
  if (!program.empty()) {
    std::vector<std::string> arguments;
    if (parameters != nullptr) {
      for (const std::wstring& argument : win::SplitCommandLine(parameters))
        arguments.push_back(win::WideToUtf8(argument));
    }
    return StartProgramDetached(program, arguments) ? Result(42) : Result(SE_ERR_NOASSOC);
  }
  struct stat info {};
  // A missing file has to be reported here, since a failure of the viewer after its launch goes
  // unnoticed.
  if (stat(native.c_str(), &info) != 0) return Result(SE_ERR_FNF);
  return StartViewerDetached(viewer, native) ? Result(42) : Result(SE_ERR_NOASSOC);
}
