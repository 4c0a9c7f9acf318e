// A picture fetched on a login of its own, for IP_NET_DVR_CaptureJPEGPictureWithIp.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/types.h"

namespace camsdk {

// Connects, logs in, asks one JPEG and writes it to nativePath (through a temporary file, so a failed fetch
// leaves no half picture). IPC_OK or a negative code.
LONG FetchSnapshot(const std::string& host, uint16_t port, int channel, int quality, const std::string& user,
                   const std::string& password, const std::string& nativePath);

}  // namespace camsdk
