// Borlent: keeps the client running. Started by the client with no arguments; ends only through its restart
// limit or when it is killed.
#include <string>

#include "platform/win/path.h"
#include "watchdog/Watchdog.h"
#include "watchdog/Win32SystemApi.h"

int main(int /*argc*/, char** /*argv*/) {
  CWin32Clock clock;
  CWin32ProcessApi processes;
  CWatchdogLog log(clock);
  // The folder of the executable file itself: the client it keeps running is the one beside it.
  const std::string exe = win::ExecutablePathNative();
  const std::string folder = exe.substr(0, exe.rfind('/') + 1);
  CWatchdog watchdog(processes, clock, log, folder.empty() ? std::wstring() : win::ToWindowsPath(folder));
  return watchdog.main();
}
