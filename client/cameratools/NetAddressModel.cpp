/*
 * Checks IPv4 settings and lists the machine's network adapters that have an address. The numeric
 * checks work on host-order values from ParseIpv4(), where the mask splits an address into network
 * and host bits. The adapter list comes from a source set through SetAdapterSource(), or else from
 * getifaddrs() and the kernel's route table. That source is the one piece of shared state and is
 * guarded by g_adapterLock.
 */
#include "client/cameratools/NetAddressModel.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "BaseClass/AddressCheck.h"
#include "platform/win/codepage.h"

bool ParseIpv4(const std::string& text, uint32_t* value) {
  if (!IsValidIpAddress(win::AnsiToWide(text).c_str())) return false;
  in_addr parsed{};
  if (inet_aton(text.c_str(), &parsed) == 0) return false;
  *value = ntohl(parsed.s_addr);
  return *value != 0xFFFFFFFFu;
}

std::string FormatIpv4(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF,
                value & 0xFF);
  return text;
}

bool IsContiguousMask(uint32_t mask) {
  // Masks of 31 and 32 bits are refused along with zero: they leave no host address between the
  // network and broadcast addresses.
  if (mask == 0 || mask >= 0xFFFFFFFEu) return false;
  const uint32_t hosts = ~mask;
  return (hosts & (hosts + 1)) == 0;
}

namespace {

bool IsHostOf(uint32_t address, uint32_t mask) {
  const uint32_t host = address & ~mask;
  // Rules out the network address and the broadcast address, .0 and .255 under 255.255.255.0.
  return host != 0 && host != ~mask;
}

}  // namespace

int CheckNetSettings(const std::string& address, const std::string& mask, const std::string& gateway) {
  uint32_t addressValue = 0;
  uint32_t maskValue = 0;
  uint32_t gatewayValue = 0;
  // The mask comes first because the tests of the address and the gateway are meaningless without
  // a good one. The first failure decides the code returned.
  if (!ParseIpv4(mask, &maskValue) || !IsContiguousMask(maskValue)) return kNetBadMask;
  if (!ParseIpv4(address, &addressValue) || !IsHostOf(addressValue, maskValue)) return kNetBadAddress;
  if (!ParseIpv4(gateway, &gatewayValue)) return kNetBadGateway;
  if ((gatewayValue & maskValue) != (addressValue & maskValue)) return kNetGatewayElsewhere;
  if (!IsHostOf(gatewayValue, maskValue)) return kNetBadGateway;
  return kNetSettingsOk;
}

bool NextHostAddress(uint32_t start, uint32_t mask, uint32_t* address) {
  const uint32_t network = start & mask;
  uint32_t candidate = start;
  if (candidate == network) ++candidate;
  if ((candidate & mask) != network || !IsHostOf(candidate, mask)) return false;
  *address = candidate;
  return true;
}

bool IsValidNetParams(const std::string& address, const std::string& mask, const std::string& gateway) {
  if (address == "0.0.0.0" || address.size() < 7 || address == "127.0.0.1") return false;
  if (mask == "0.0.0.0" || mask.size() < 7 || !mask.starts_with("255.")) return false;
  return gateway != "0.0.0.0" && gateway.size() >= 7;
}

namespace {

std::mutex g_adapterLock;
std::function<std::vector<NetAdapter>()> g_adapterSource;

std::string Gateway(const std::string& interfaceName) {
  std::ifstream routes("/proc/net/route");
  std::string line;
  // The first line holds the column titles.
  std::getline(routes, line);
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway;
    fields >> name >> destination >> gateway;
    if (name != interfaceName || destination != "00000000") continue;
    in_addr a{};
    // The table prints the address as the number it is in memory, so it goes into s_addr without a
    // byte swap: on a little-endian machine "0101A8C0" is 192.168.1.1.
    a.s_addr = static_cast<in_addr_t>(std::stoul(gateway, nullptr, 16));
    return inet_ntoa(a);
  }
  return "0.0.0.0";
}

// The system's adapters in interface order, each with its IPv4 addresses.
std::vector<NetAdapter> SystemAdapters() {
  std::vector<NetAdapter> adapters;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return adapters;
  // getifaddrs() returns an entry for each address of an interface, so a name can come up several
  // times; the map leads back to the adapter made at the first.
  std::map<std::string, size_t> index;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_name == nullptr) continue;
    auto it = index.find(i->ifa_name);
    if (it == index.end()) {
      it = index.emplace(i->ifa_name, adapters.size()).first;
      NetAdapter adapter;
      adapter.name = adapter.description = i->ifa_name;
      adapter.typeName = (i->ifa_flags & IFF_LOOPBACK) != 0 ? "LOOPBACK" : "ETHERNET";
      adapters.push_back(adapter);
    }
    // Taken after the push_back, which may move the elements.
    NetAdapter& adapter = adapters[it->second];
    if (i->ifa_addr == nullptr) continue;
    if (i->ifa_addr->sa_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
      std::string mac;
      for (int b = 0; b < link->sll_halen && b < 8; ++b) {
        char part[4];
        std::snprintf(part, sizeof(part), b == 0 ? "%02X" : "-%02X", link->sll_addr[b]);
        mac += part;
      }
      adapter.mac = mac;
    } else if (i->ifa_addr->sa_family == AF_INET) {
      NetAdapterIp entry;
      entry.address = inet_ntoa(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr);
      if (i->ifa_netmask != nullptr) entry.mask = inet_ntoa(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr);
      entry.gateway = Gateway(adapter.name);
      adapter.addresses.push_back(entry);
    }
  }
  freeifaddrs(list);
  return adapters;
}

}  // namespace

void SetAdapterSource(std::function<std::vector<NetAdapter>()> source) {
  std::lock_guard<std::mutex> lock(g_adapterLock);
  g_adapterSource = std::move(source);
}

int GetAdapterList(std::vector<NetAdapter>* adapters) {
  std::function<std::vector<NetAdapter>()> source;
  {
    std::lock_guard<std::mutex> lock(g_adapterLock);
    // Copied under the lock and called outside it, so a slow source does not block
    // SetAdapterSource() and may even call it.
    source = g_adapterSource;
  }
  adapters->clear();
  for (NetAdapter& adapter : source ? source() : SystemAdapters()) {
    adapter.address.clear();
    for (const NetAdapterIp& entry : adapter.addresses) {
      if (!entry.address.empty() && entry.address != "0.0.0.0") {
        adapter.address = entry.address;
        break;
      }
    }
    if (!adapter.address.empty()) adapters->push_back(adapter);
  }
  return static_cast<int>(adapters->size());
}
