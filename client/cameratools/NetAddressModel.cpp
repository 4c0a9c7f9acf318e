#include "client/cameratools/NetAddressModel.h"

#include <arpa/inet.h>

#include <cstdio>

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
  if (mask == 0 || mask >= 0xFFFFFFFEu) return false;
  const uint32_t hosts = ~mask;
  return (hosts & (hosts + 1)) == 0;
}

namespace {

bool IsHostOf(uint32_t address, uint32_t mask) {
  const uint32_t host = address & ~mask;
  return host != 0 && host != ~mask;
}

}  // namespace

int CheckNetSettings(const std::string& address, const std::string& mask, const std::string& gateway) {
  uint32_t addressValue = 0;
  uint32_t maskValue = 0;
  uint32_t gatewayValue = 0;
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
