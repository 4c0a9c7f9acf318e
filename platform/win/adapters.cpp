/*
 * Turns a list of network adapters, taken from a replaceable source or from the system, into
 * linked C records in one caller-supplied block. GetAdaptersInfo fetches the list, computes the
 * exact byte count and only then writes, so a failing call leaves the records untouched. The list
 * is fetched anew on each call, so a size reported by one call can be too small for the next.
 */
#include "platform/win/adapters.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_sourceLock;
std::function<std::vector<win::AdapterInfo>()> g_source;

void CopyText(char* to, size_t capacity, const std::string& text) {
  // Keeps one byte for the terminator: a 16-byte field takes at most 15 characters. A capacity of
  // 0 would wrap around, so it must be at least 1.
  const size_t length = std::min(text.size(), capacity - 1);
  std::memcpy(to, text.data(), length);
  to[length] = '\0';
}

void FillEntry(IP_ADDR_STRING* entry, const std::string& address, const std::string& mask) {
  std::memset(entry, 0, sizeof *entry);
  CopyText(entry->IpAddress.String, sizeof entry->IpAddress.String, address.empty() ? "0.0.0.0" : address);
  CopyText(entry->IpMask.String, sizeof entry->IpMask.String, mask.empty() ? "0.0.0.0" : mask);
}

}  // namespace

namespace win {
void SetAdapterSource(std::function<std::vector<AdapterInfo>()> source) {
  std::lock_guard<std::mutex> lock(g_sourceLock);
  g_source = std::move(source);
}
}  // namespace win

ULONG GetAdaptersInfo(PIP_ADAPTER_INFO adapters, ULONG* size) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  std::function<std::vector<win::AdapterInfo>()> source;
  {
    // Only the copy is made under the lock; the source runs after it is released and may therefore
    // call SetAdapterSource itself without deadlock.
    std::lock_guard<std::mutex> lock(g_sourceLock);
    source = g_source;
  }
  const std::vector<win::AdapterInfo> list = source ? source() : win::ListAdapters();
  if (list.empty()) return ERROR_NO_DATA;

  // The first address of each adapter lives in its record; the others follow all records.
  size_t extraEntries = 0;
  for (const win::AdapterInfo& adapter : list) extraEntries += adapter.addresses.size() > 1 ? adapter.addresses.size() - 1 : 0;
  // Two adapters with 3 and 0 addresses need 2 records plus 2 extra entries.
  const size_t needed = list.size() * sizeof(IP_ADAPTER_INFO) + extraEntries * sizeof(IP_ADDR_STRING);
  if (adapters == nullptr || *size < needed) {
    *size = static_cast<ULONG>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }

  std::memset(adapters, 0, needed);
  auto* extra = reinterpret_cast<IP_ADDR_STRING*>(reinterpret_cast<char*>(adapters) + list.size() * sizeof(IP_ADAPTER_INFO));
  for (size_t i = 0; i < list.size(); ++i) {
    const win::AdapterInfo& from = list[i];
    IP_ADAPTER_INFO& to = adapters[i];
    to.Next = i + 1 < list.size() ? &adapters[i + 1] : nullptr;
    to.ComboIndex = to.Index = static_cast<DWORD>(i + 1);
    CopyText(to.AdapterName, sizeof to.AdapterName, from.name);
    CopyText(to.Description, sizeof to.Description, from.description);
    to.AddressLength = static_cast<UINT>(std::min<size_t>(from.mac.size(), MAX_ADAPTER_ADDRESS_LENGTH));
    std::memcpy(to.Address, from.mac.data(), to.AddressLength);
    to.Type = from.type;
    if (from.addresses.empty()) {
      FillEntry(&to.IpAddressList, "", "");
    } else {
      FillEntry(&to.IpAddressList, from.addresses[0].address, from.addresses[0].mask);
      IP_ADDR_STRING* last = &to.IpAddressList;
      for (size_t a = 1; a < from.addresses.size(); ++a) {
        // FillEntry clears Next, so it must run before the entry is linked onward. The extra
        // pointer carries on across adapters, using up exactly the entries counted above.
        FillEntry(extra, from.addresses[a].address, from.addresses[a].mask);
        last->Next = extra;
        last = extra++;
      }
    }
    FillEntry(&to.GatewayList, from.gateway, from.gateway.empty() ? "" : "255.255.255.255");
    FillEntry(&to.DhcpServer, "", "");
    FillEntry(&to.PrimaryWinsServer, "", "");
    FillEntry(&to.SecondaryWinsServer, "", "");
  }
  return ERROR_SUCCESS;
}
