// Address arithmetic of the batch address change: the checks of the address dialog, the addresses the manual mode
// hands out and the usability test of this computer's network. Plain functions on host-order IPv4 values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Results of CheckNetSettings.
enum : int {
  kNetSettingsOk = 0,
  kNetBadAddress = -1,      // not a usable host address (also the subnet's network or broadcast address)
  kNetBadMask = -2,         // not a contiguous mask of 1 to 30 bits
  kNetBadGateway = -3,      // not a usable host address
  kNetGatewayElsewhere = -4,  // outside the address's subnet
};

// A dotted IPv4 text in host order; false for anything the system's parser refuses, and for 255.255.255.255.
bool ParseIpv4(const std::string& text, uint32_t* value);
std::string FormatIpv4(uint32_t value);

// True for a mask of contiguous leading ones (0 < prefix < 31).
bool IsContiguousMask(uint32_t mask);

// The static settings a camera is given: address, mask and gateway must fit together; an empty gateway (or
// 0.0.0.0) is a network without a router and fits any address.
int CheckNetSettings(const std::string& address, const std::string& mask, const std::string& gateway);

// The address handed to the next camera in manual mode, starting at (and including) start: network and
// broadcast addresses of the subnet are passed over. false when the subnet has no address left.
bool NextHostAddress(uint32_t start, uint32_t mask, uint32_t* address);

// This computer's network as the automatic mode accepts it (texts compared whole).
bool IsValidNetParams(const std::string& address, const std::string& mask, const std::string& gateway);

// One address of a network adapter of this computer.
struct NetAdapterIp {
  std::string address;
  std::string mask;
  std::string gateway;  // the adapter's first gateway, the same in every entry of one adapter
};

// A network adapter of this computer.
struct NetAdapter {
  std::string name;
  std::string description;
  std::string mac;       // every byte as "%02X", joined by "-"
  std::string typeName;  // "ETHERNET", "LOOPBACK", ...
  std::string address;   // the first entry address that is neither empty nor "0.0.0.0"
  std::vector<NetAdapterIp> addresses;
};

// Fills the list with this computer's adapters that have an address, read from the system's adapter chain
// (GetAdaptersInfo; tests replace its source with win::SetAdapterSource); returns their number.
int GetAdapterList(std::vector<NetAdapter>* adapters);
