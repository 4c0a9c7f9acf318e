/*
 * Checks IPv4 settings, steps through the host addresses of a subnet and lists the adapters of
 * this computer. Texts pass through ParseIpv4 into host-order numbers, on which the mask and host
 * tests work with plain bit operations. CheckNetSettings combines these tests for one camera,
 * while IsValidNetParams compares texts only and GetAdapterList reads the system's adapter chain.
 */
#include "client/NetAddressModel.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdio>

#include "core/AddressCheck.h"
#include "platform/win/adapters.h"
#include "platform/win/codepage.h"

bool ParseIpv4(const std::string& text, uint32_t* value) {
  if (!IsValidIpAddress(win::AnsiToWide(text).c_str())) return false;
  in_addr parsed{};
  if (inet_aton(text.c_str(), &parsed) == 0) return false;
  *value = ntohl(parsed.s_addr);
  return *value != 0xFFFFFFFFu;
}

std::string FormatIpv4(uint32_t value) {
  // Room for the longest text, 15 characters, and the terminating null.
  char text[16];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF,
                value & 0xFF);
  return text;
}

bool IsContiguousMask(uint32_t mask) {
  // Refuses the empty mask and the prefixes 31 and 32, which leave no host bits between the
  // network and broadcast addresses.
  if (mask == 0 || mask >= 0xFFFFFFFEu) return false;
  const uint32_t hosts = ~mask;
  return (hosts & (hosts + 1)) == 0;
}

namespace {

bool IsHostOf(uint32_t address, uint32_t mask) {
  const uint32_t host = address & ~mask;
  // Host bits of all zeros name the network and of all ones the broadcast address; neither can be
  // given to a device.
  return host != 0 && host != ~mask;
}

}  // namespace

int CheckNetSettings(const std::string& address, const std::string& mask, const std::string& gateway) {
  uint32_t addressValue = 0;
  uint32_t maskValue = 0;
  uint32_t gatewayValue = 0;
  // The mask is checked first, because the tests of the address and gateway need a usable one.
  if (!ParseIpv4(mask, &maskValue) || !IsContiguousMask(maskValue)) return kNetBadMask;
  if (!ParseIpv4(address, &addressValue) || !IsHostOf(addressValue, maskValue)) return kNetBadAddress;
  // A network without a router has no gateway: an empty one (or 0.0.0.0) is no fault.
  if (gateway.empty() || gateway == "0.0.0.0") return kNetSettingsOk;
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

const char* AdapterTypeName(UINT type) {
  switch (type) {
    case MIB_IF_TYPE_OTHER: return "OTHER";
    case MIB_IF_TYPE_ETHERNET: return "ETHERNET";
    case MIB_IF_TYPE_TOKENRING: return "TOKENRING";
    case MIB_IF_TYPE_FDDI: return "FDDI";
    case MIB_IF_TYPE_PPP: return "PPP";
    case MIB_IF_TYPE_LOOPBACK: return "LOOPBACK";
    case MIB_IF_TYPE_SLIP: return "SLIP";
    default: return "Unknow";
  }
}

}  // namespace

int GetAdapterList(std::vector<NetAdapter>* adapters) {
  adapters->clear();
  ULONG size = 704;
  // Elements of max_align_t give the storage the alignment the adapter records need; the extra
  // element makes up for the division rounding down.
  std::vector<std::max_align_t> buffer(size / sizeof(std::max_align_t) + 1);
  ULONG result = GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()), &size);
  // On overflow the call has put the needed size into size, so the second attempt uses a buffer of
  // that length.
  if (result == ERROR_BUFFER_OVERFLOW && size != 0) {
    buffer.assign(size / sizeof(std::max_align_t) + 1, {});
    result = GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()), &size);
  }
  if (result != ERROR_SUCCESS) return 0;

  // The records and their Next pointers lie inside buffer, which therefore has to stay unchanged
  // until the loop ends.
  for (const IP_ADAPTER_INFO* info = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data()); info != nullptr;
       info = info->Next) {
    NetAdapter adapter;
    adapter.name = info->AdapterName;
    adapter.description = info->Description;
    for (UINT b = 0; b < info->AddressLength && b < MAX_ADAPTER_ADDRESS_LENGTH; ++b) {
      // Holds a dash, two hex digits and the terminating null.
      char part[4];
      std::snprintf(part, sizeof(part), b == 0 ? "%02X" : "-%02X", info->Address[b]);
      adapter.mac += part;
    }
    adapter.typeName = AdapterTypeName(info->Type);
    for (const IP_ADDR_STRING* entry = &info->IpAddressList; entry != nullptr; entry = entry->Next) {
      NetAdapterIp ip{entry->IpAddress.String, entry->IpMask.String, info->GatewayList.IpAddress.String};
      if (adapter.address.empty() && !ip.address.empty() && ip.address != "0.0.0.0") adapter.address = ip.address;
      adapter.addresses.push_back(ip);
    }
    if (!adapter.address.empty()) adapters->push_back(adapter);
  }
  return static_cast<int>(adapters->size());
}
