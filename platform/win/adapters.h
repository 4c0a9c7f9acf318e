// The IP helper's adapter chain (GetAdaptersInfo) over the system's interface list (win::ListAdapters).
// The chain is written into the caller's buffer: adapters linked by Next, each adapter's further addresses and
// gateways as IP_ADDR_STRING entries behind the adapters, all inside the buffer the caller passed.
// As on Windows: loopback is not listed, an adapter without an IPv4 address lists "0.0.0.0" with mask "0.0.0.0",
// and one without a gateway lists the gateway "0.0.0.0".
#pragma once

#include <functional>
#include <vector>

#include "platform/win/error.h"
#include "platform/win/socket.h"
#include "platform/win/types.h"

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8

#define MIB_IF_TYPE_OTHER 1
#define MIB_IF_TYPE_ETHERNET 6
#define MIB_IF_TYPE_TOKENRING 9
#define MIB_IF_TYPE_FDDI 15
#define MIB_IF_TYPE_PPP 23
#define MIB_IF_TYPE_LOOPBACK 24
#define MIB_IF_TYPE_SLIP 28
#define IF_TYPE_IEEE80211 71

#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111u
#endif
#ifndef ERROR_NO_DATA
#define ERROR_NO_DATA 232u
#endif

struct IP_ADDRESS_STRING {
  char String[16];  // dotted IPv4, zero-terminated
};
typedef IP_ADDRESS_STRING IP_MASK_STRING;

struct IP_ADDR_STRING {
  IP_ADDR_STRING* Next;
  IP_ADDRESS_STRING IpAddress;
  IP_MASK_STRING IpMask;
  DWORD Context;
};
typedef IP_ADDR_STRING* PIP_ADDR_STRING;

struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
  UINT DhcpEnabled;
  PIP_ADDR_STRING CurrentIpAddress;
  IP_ADDR_STRING IpAddressList;
  IP_ADDR_STRING GatewayList;
  IP_ADDR_STRING DhcpServer;
  BOOL HaveWins;
  IP_ADDR_STRING PrimaryWinsServer;
  IP_ADDR_STRING SecondaryWinsServer;
  int64_t LeaseObtained;
  int64_t LeaseExpires;
};
typedef IP_ADAPTER_INFO* PIP_ADAPTER_INFO;

// Fills the buffer with the adapter chain. ERROR_SUCCESS; ERROR_BUFFER_OVERFLOW with *size set to the bytes
// needed when the buffer is missing or too small; ERROR_NO_DATA when no adapter is listed;
// ERROR_INVALID_PARAMETER when size is null.
ULONG GetAdaptersInfo(PIP_ADAPTER_INFO adapters, ULONG* size);

namespace win {
// Replaces where GetAdaptersInfo takes its adapters from (tests); an empty function restores the system's list.
void SetAdapterSource(std::function<std::vector<AdapterInfo>()> source);
}  // namespace win
