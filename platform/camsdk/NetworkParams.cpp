/*
 * Reads the machine's IPv4 address, mask, gateway and name servers from the interface list,
 * /proc/net/route and /etc/resolv.conf, and picks unused addresses in a subnet. The interface that
 * supplies the address also selects the route to look up, so the gateway belongs to the same
 * network. A replacement source, kept under a mutex, bypasses all the system reads. Addresses
 * travel as dotted text and become host-order integers for arithmetic.
 */
#include "platform/camsdk/NetworkParams.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

namespace camsdk {
namespace {

std::string Dotted(uint32_t hostOrder) {
  in_addr a{};
  a.s_addr = htonl(hostOrder);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

uint32_t Parse(const std::string& text) {
  in_addr a{};
  return ::inet_pton(AF_INET, text.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0;
}

std::string DefaultGateway(const std::string& interfaceName) {
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // heading
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway;
    fields >> name >> destination >> gateway;
    if (name != interfaceName || destination != "00000000") continue;
    // The kernel prints the address in memory (network) order as one hexadecimal word.
    const uint32_t raw = uint32_t(std::stoul(gateway, nullptr, 16));
    in_addr a{};
    // Stored without a byte swap: on a little-endian machine 0101A8C0 lies in memory as C0 A8 01
    // 01, which is 192.168.1.1.
    a.s_addr = raw;
    return Dotted(ntohl(a.s_addr));
  }
  return {};
}

void ReadDns(NetworkParams* p) {
  std::ifstream conf("/etc/resolv.conf");
  std::string line;
  while (std::getline(conf, line)) {
    std::istringstream fields(line);
    std::string key, value;
    fields >> key >> value;
    // IPv6 servers fail the IPv4 parse and are skipped, so they use up neither slot.
    if (key != "nameserver" || Parse(value) == 0) continue;
    if (p->dns1.empty())
      p->dns1 = value;
    else if (p->dns2.empty())
      p->dns2 = value;
  }
}

std::mutex g_sourceLock;
std::function<NetworkParams()> g_source;

}  // namespace

void SetNetworkParamsSource(std::function<NetworkParams()> source) {
  std::lock_guard<std::mutex> lock(g_sourceLock);
  g_source = std::move(source);
}

NetworkParams ReadNetworkParams() {
  {
    std::lock_guard<std::mutex> lock(g_sourceLock);
    // The source runs with the lock held, so it must not call this function or
    // SetNetworkParamsSource itself.
    if (g_source) return g_source();
  }
  NetworkParams p;
  ifaddrs* list = nullptr;
  std::string chosenInterface;
  if (::getifaddrs(&list) == 0) {
    for (int pass = 0; pass < 2 && p.address.empty(); ++pass) {
      for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        const bool loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        if (loopback != (pass == 1)) continue;  // real interfaces first, loopback as the last resort
        p.address = Dotted(ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr));
        if (i->ifa_netmask) p.mask = Dotted(ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr));
        chosenInterface = i->ifa_name;
        break;
      }
    }
    ::freeifaddrs(list);
  }
  if (!chosenInterface.empty()) p.gateway = DefaultGateway(chosenInterface);
  ReadDns(&p);
  return p;
}

std::string ProposeFreeAddress(const NetworkParams& params, const std::set<std::string>& taken) {
  const uint32_t address = Parse(params.address);
  const uint32_t mask = Parse(params.mask);
  if (address == 0 || mask == 0) return {};
  const uint32_t network = address & mask;
  const uint32_t broadcast = network | ~mask;
  const uint32_t gateway = Parse(params.gateway);
  // Never scan more than a /22 worth of candidates: a proposal, not a survey.
  uint32_t tried = 0;
  for (uint32_t candidate = broadcast - 1; candidate > network && tried < 1024; --candidate, ++tried) {
    if (candidate == address || candidate == gateway) continue;
    const std::string text = Dotted(candidate);
    if (!taken.count(text)) return text;
  }
  return {};
}

}  // namespace camsdk
