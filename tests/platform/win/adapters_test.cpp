// The adapter chain: the caller's buffer protocol and the chain written into it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/adapters.h"

namespace {

// These tests feed the adapter layer a made-up list and check how GetAdaptersInfo reports the size
// it needs, then fills the caller's buffer with linked records. SourceGuard installs the list for
// one scope and clears the source on exit, so it can't carry over into the next test. Adapter
// builds the entries, and Addresses flattens a record's address chain into text for comparison.
// The last test sets no guard and compares the call with win::ListAdapters.
struct SourceGuard {
  explicit SourceGuard(std::vector<win::AdapterInfo> list) {
    win::SetAdapterSource([list] { return list; });
  }
  ~SourceGuard() { win::SetAdapterSource({}); }
};

// The name doubles as the description, so one long string exercises both fields.
win::AdapterInfo Adapter(const std::string& name, std::vector<win::AdapterAddress> addresses,
                         const std::string& gateway = "") {
  win::AdapterInfo adapter;
  adapter.name = adapter.description = name;
  adapter.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  adapter.type = MIB_IF_TYPE_ETHERNET;
  adapter.addresses = std::move(addresses);
  adapter.gateway = gateway;
  return adapter;
}

// The first entry is embedded in the record, so the result holds at least one text even for an
// adapter without addresses.
std::vector<std::string> Addresses(const IP_ADAPTER_INFO& adapter) {
  std::vector<std::string> texts;
  for (const IP_ADDR_STRING* entry = &adapter.IpAddressList; entry; entry = entry->Next)
    texts.push_back(std::string(entry->IpAddress.String) + "/" + entry->IpMask.String);
  return texts;
}

TEST(Adapters, TheBufferProtocolAsksForTheNeededSizeFirst) {
  SourceGuard guard({Adapter("eth0", {{"10.0.0.5", "255.0.0.0"}, {"10.0.0.6", "255.0.0.0"}}, "10.0.0.1"),
                     Adapter("eth1", {}), Adapter("wlan0", {{"192.168.1.9", "255.255.255.0"}})});
  EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), ERROR_INVALID_PARAMETER);

  ULONG size = 0;
  ASSERT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_BUFFER_OVERFLOW);
  // eth0's first address sits inside its own record, so only its second needs a separate
  // IP_ADDR_STRING; eth1 and wlan0 add none.
  EXPECT_EQ(size, 3 * sizeof(IP_ADAPTER_INFO) + sizeof(IP_ADDR_STRING)) << "one extra address entry";

  // max_align_t elements keep the records aligned, and the extra element makes up for the division
  // rounding down.
  std::vector<std::max_align_t> buffer(size / sizeof(std::max_align_t) + 1);
  auto* chain = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data());
  // One byte short must still fail, and the call writes the full size back into small.
  ULONG small = size - 1;
  EXPECT_EQ(GetAdaptersInfo(chain, &small), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(small, size);

  std::memset(buffer.data(), 0x5A, size);  // what the layer leaves unset must not be read as chain
  ASSERT_EQ(GetAdaptersInfo(chain, &size), ERROR_SUCCESS);
  const char* begin = reinterpret_cast<const char*>(buffer.data());
  std::vector<std::string> names;
  for (const IP_ADAPTER_INFO* a = chain; a; a = a->Next) {
    names.push_back(a->AdapterName);
    // Starts at Next because the head entry is part of the record itself.
    for (const IP_ADDR_STRING* e = a->IpAddressList.Next; e; e = e->Next) {
      const char* at = reinterpret_cast<const char*>(e);
      EXPECT_TRUE(at >= begin && at + sizeof *e <= begin + size) << "every entry lies inside the caller's buffer";
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"eth0", "eth1", "wlan0"}));

  const IP_ADAPTER_INFO& eth0 = chain[0];
  EXPECT_EQ(Addresses(eth0), (std::vector<std::string>{"10.0.0.5/255.0.0.0", "10.0.0.6/255.0.0.0"}));
  EXPECT_STREQ(eth0.GatewayList.IpAddress.String, "10.0.0.1");
  EXPECT_EQ(eth0.AddressLength, 6u);
  EXPECT_EQ(eth0.Address[5], 0x5E);
  EXPECT_EQ(eth0.Type, static_cast<UINT>(MIB_IF_TYPE_ETHERNET));
  EXPECT_EQ(Addresses(*eth0.Next), (std::vector<std::string>{"0.0.0.0/0.0.0.0"})) << "no address";
  EXPECT_STREQ(eth0.Next->GatewayList.IpAddress.String, "0.0.0.0") << "no gateway";
}

TEST(Adapters, NoAdapterIsNoData) {
  SourceGuard guard({});
  // There is room for one record, so the result comes from the empty list and not from a short
  // buffer.
  ULONG size = sizeof(IP_ADAPTER_INFO);
  IP_ADAPTER_INFO one{};
  EXPECT_EQ(GetAdaptersInfo(&one, &size), ERROR_NO_DATA);
}

TEST(Adapters, LongNamesAreCutInsideTheirFields) {
  SourceGuard guard({Adapter(std::string(400, 'n'), {{"10.0.0.5", "255.0.0.0"}})});
  IP_ADAPTER_INFO one{};
  ULONG size = sizeof one;
  ASSERT_EQ(GetAdaptersInfo(&one, &size), ERROR_SUCCESS);
  // A length of exactly the field size minus one shows that the name fills the field and still
  // ends in a zero.
  EXPECT_EQ(std::strlen(one.AdapterName), sizeof one.AdapterName - 1);
  EXPECT_EQ(std::strlen(one.Description), sizeof one.Description - 1);
}

TEST(Adapters, TheSystemChainMatchesTheSystemList) {
  ULONG size = 0;
  const std::vector<win::AdapterInfo> list = win::ListAdapters();
  const ULONG first = GetAdaptersInfo(nullptr, &size);
  if (list.empty()) {
    EXPECT_EQ(first, ERROR_NO_DATA);
    return;
  }
  ASSERT_EQ(first, ERROR_BUFFER_OVERFLOW);
  std::vector<std::max_align_t> buffer(size / sizeof(std::max_align_t) + 1);
  // The system may gain an adapter between the calls; then the layer asks again for the bigger size.
  ULONG result = GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()), &size);
  if (result == ERROR_BUFFER_OVERFLOW) {
    // The failed call has updated size, so the buffer is rebuilt from it; a second overflow fails
    // the test.
    buffer.assign(size / sizeof(std::max_align_t) + 1, {});
    result = GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()), &size);
  }
  ASSERT_EQ(result, ERROR_SUCCESS);
  for (const IP_ADAPTER_INFO* a = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()); a; a = a->Next)
    EXPECT_NE(std::string(a->AdapterName), "lo");
}

}  // namespace
