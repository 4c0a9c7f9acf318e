// The server string: where each camera id is reached.
//   "CAMERA-ID=HOST:PORT[;CAMERA-ID=HOST:PORT...]"   HOST numeric IPv4, PORT 1-65535, blanks around entries ignored
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pppp {

struct ServerEntry {
  std::string cameraId;
  uint32_t addr = 0;  // network order
  uint16_t port = 0;  // host order
};

// Every entry, or empty when the string is empty or any entry is malformed.
std::optional<std::vector<ServerEntry>> parseServerString(std::string_view text);

// The entry for the camera id (the first when it is listed twice), or null.
const ServerEntry* findServerEntry(const std::vector<ServerEntry>& entries, std::string_view cameraId);

// "ID=127.0.0.1:PORT" for a device on this machine.
std::string loopbackServerEntry(std::string_view cameraId, uint16_t port);

}  // namespace pppp
