// Starting and ending the watchdog Borlent. The start-up starts it once the main window shows, unless it runs
// already or the marker "nowatch.txt" exists in the program folder; every orderly close ends it first, so that
// it does not start the client again. A watchdog counts, for the start and for the end, only when it is a process
// of this user running the Borlent of this program's folder.
#pragma once

#include <json/json.h>

#include <functional>
#include <string>

#include "platform/win/cstring.h"
#include "platform/win/types.h"

using WatchdogLog = std::function<void(Json::Value& entry, int level)>;

// True when a watchdog runs or was started (or no folder could be derived from the program path); false when
// the marker switched it off. markerFolder ends with a separator; programPath is the running program's file,
// whose folder holds the watchdog started and the one that counts as running.
bool StartWatcher(const CString& markerFolder, const CString& programPath, HWND owner, const WatchdogLog& log);

// Ends one running watchdog: 0 a watchdog process was terminated; 2 none was found; -2 one was found but could not
// be opened; -1 the process snapshot failed. A process counts only when its executable is named "Borlent.exe"
// (exact letter case), is the Borlent of the program folder (folder ends with a separator, native form, links
// resolved) and runs as this user.
int TerminProcessByName(const std::string& programFolder, const WatchdogLog& log);

// Up to 20 calls of TerminProcessByName, stopping at the first result that is not 0, 100 ms apart.
void EndWatchdogLoop(const std::string& programFolder, const WatchdogLog& log);
