// The texts of the camera tools' fixed batch commands, built without a window: the clock synchronisation, the
// account password and the lens focus lock and storage format bodies.
#pragma once

#include <ctime>
#include <string>

// The body of command 1005 for the moment `now`: "Time" is the local time (daylight saving included) in the
// process's time zone, "UTCTime" the UTC time, "TimeZone" 720 plus the zone's standard offset in minutes east of
// UTC. A clock at 1971 or earlier sends the year 2018 in both times.
std::string BuildTimeSyncText(std::time_t now);

// The body of command 223 giving the account `user` the password, as XML (quotes, "&" and "<" escaped).
std::string BuildAccountPasswordText(const std::string& user, const std::string& password);

// The lens focus lock (preset 104) and the storage card format.
extern const char* const kFocusLockCommand;
extern const char* const kFormatSdCommand;
