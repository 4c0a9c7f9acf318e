// This computer's address as the operation log records it beside each entry ("操作IP"): the address the
// database server sees this computer come from. Any thread.
#pragma once

#include <string>
#include <vector>

// One adapter of this computer as the choice needs it: its IPv4 addresses ("0.0.0.0" entries allowed) and
// whether it has a default gateway.
struct ComputerAdapter {
  std::vector<std::string> addresses;
  bool hasGateway = false;
};

// The address of a server that is another computer and the route to it leaves from (routeAddress, empty when
// there is none or it is a loopback address); else the first address of the first adapter with a gateway (the
// network this computer is seen on, not a bridge of its own); else the first adapter address at all; else
// "127.0.0.1".
std::string ChooseComputerAddress(const std::vector<ComputerAdapter>& adapters, const std::string& routeAddress);

// The same for the server at serverHost (a dotted IPv4 address; a name or a loopback address asks no route),
// with this computer's adapters read from the adapter chain (GetAdaptersInfo).
std::string ComputerAddress(const std::string& serverHost);
