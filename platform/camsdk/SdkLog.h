// The layer's own log lines, handed to the hook of SdkSettings.h.
#pragma once

namespace camsdk {

void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace camsdk
