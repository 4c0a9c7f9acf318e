// This computer's network as the address tools need it, and free-address proposals in its subnet.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace camsdk {

struct NetworkParams {
  std::string address;  // first IPv4 address of an interface that is up, not loopback when there is one
  std::string mask;
  std::string gateway;  // default route of that interface, empty when none
  std::string dns1;
  std::string dns2;
};
NetworkParams ReadNetworkParams();
// Replaces where ReadNetworkParams looks (tests: a network within 127.0.0.0/8); an empty function restores the
// system's.
void SetNetworkParamsSource(std::function<NetworkParams()> source);

// A host address of the subnet of `params` that is none of `taken`, its own address, gateway, network or
// broadcast address, searched from the top of the subnet down; empty when there is none.
std::string ProposeFreeAddress(const NetworkParams& params, const std::set<std::string>& taken);

}  // namespace camsdk
