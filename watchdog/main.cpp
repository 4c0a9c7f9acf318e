// Borlent: keeps the client running. Started by the client with no arguments; ends only through its restart
// limit or when it is killed.
#include "watchdog/Watchdog.h"
#include "watchdog/Win32SystemApi.h"

int main(int /*argc*/, char** /*argv*/) {
  CWin32Clock clock;
  CWin32ProcessApi processes;
  CWatchdogLog log(clock);
  CWatchdog watchdog(processes, clock, log);
  return watchdog.main();
}
