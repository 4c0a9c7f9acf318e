/*
 * Finds the address this computer is seen under, preferring what the system's routing says over a
 * guess from the adapter list. ComputerAddress gathers both, the route to the server and the
 * adapter chain, and ChooseComputerAddress picks from them without any system call. A lookup that
 * fails gives an empty result, which the choice treats as nothing found, so callers get an address
 * in every case.
 */
#include "client/ComputerAddress.h"

#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "platform/win/adapters.h"
#include "platform/win/socket.h"

namespace {

constexpr const char* kLoopback = "127.0.0.1";
// Any port: a datagram socket is only connected to learn the route, nothing is sent.
constexpr uint16_t kProbePort = 9;

bool IsUsable(const std::string& address) {
  return !address.empty() && address != "0.0.0.0" && address.compare(0, 4, "127.") != 0;
}

// The local address of the route to the server; empty when the host is no dotted address or is this computer.
std::string RouteAddress(const std::string& serverHost) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(kProbePort);
  // inet_pton accepts only dotted addresses, so a host name ends here without a name lookup.
  if (inet_pton(AF_INET, serverHost.c_str(), &server.sin_addr) != 1 || !IsUsable(serverHost)) return {};
  const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (probe < 0) return {};
  std::string address;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  // Connecting a datagram socket makes the system choose the route and bind the local address,
  // which getsockname then reads.
  if (::connect(probe, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) != nullptr) address = text;
  }
  ::close(probe);
  return address;
}

std::vector<ComputerAdapter> AdapterChain() {
  ULONG size = 0;
  std::vector<std::max_align_t> buffer;
  // The first call has no buffer and only asks for the size.
  ULONG result = GetAdaptersInfo(nullptr, &size);
  // The chain can grow between two calls; each overflow updates size, so the next attempt
  // allocates enough for it.
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    // Elements of max_align_t align the buffer for the structures, and the extra one covers the
    // division's remainder: 650 bytes in 32-byte elements take 21, or 672 bytes.
    buffer.assign(size / sizeof(std::max_align_t) + 1, {});
    result = GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()), &size);
  }
  std::vector<ComputerAdapter> adapters;
  if (result != ERROR_SUCCESS) return adapters;
  for (const IP_ADAPTER_INFO* info = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data()); info != nullptr;
       info = info->Next) {
    ComputerAdapter adapter;
    for (const IP_ADDR_STRING* entry = &info->IpAddressList; entry != nullptr; entry = entry->Next) {
      adapter.addresses.emplace_back(entry->IpAddress.String);
    }
    adapter.hasGateway = IsUsable(info->GatewayList.IpAddress.String);
    adapters.push_back(adapter);
  }
  return adapters;
}

}  // namespace

std::string ChooseComputerAddress(const std::vector<ComputerAdapter>& adapters, const std::string& routeAddress) {
  if (IsUsable(routeAddress)) return routeAddress;
  // The second pass looks at all adapters again, so one without a gateway is used only when no
  // adapter with a gateway has a usable address.
  for (bool needGateway : {true, false}) {
    for (const ComputerAdapter& adapter : adapters) {
      if (needGateway && !adapter.hasGateway) continue;
      for (const std::string& address : adapter.addresses) {
        if (IsUsable(address)) return address;
      }
    }
  }
  return kLoopback;
}

std::string ComputerAddress(const std::string& serverHost) {
  return ChooseComputerAddress(AdapterChain(), RouteAddress(serverHost));
}
