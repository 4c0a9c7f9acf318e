// The layer's own log lines, handed to the hook of SdkSettings.h.
#pragma once

namespace camsdk {

// A line of no login (search, recording files, the player).
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A line about one login or real play, keyed by its handle so that the program can bound each camera's share.
void LogFor(long long login, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace camsdk
