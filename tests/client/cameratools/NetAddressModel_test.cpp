// The address arithmetic of the batch address change: which static settings fit together, the addresses the
// manual mode hands out within a subnet, and which of this computer's networks the automatic mode accepts.
#include <gtest/gtest.h>

#include "client/NetAddressModel.h"
#include "platform/win/adapters.h"

namespace {

// Each failing row breaks one rule, so the expected code names its cause. An empty or all-zero
// gateway means none and passes. A gateway on the network or broadcast address is kNetBadGateway,
// one in another subnet kNetGatewayElsewhere.
TEST(NetAddressModel, StaticSettingsMustFitTogether) {
  struct Case {
    const char* address;
    const char* mask;
    const char* gateway;
    int result;
  } cases[] = {
      {"192.168.1.20", "255.255.255.0", "192.168.1.1", kNetSettingsOk},
      {"10.1.2.3", "255.0.0.0", "10.0.0.1", kNetSettingsOk},
      {"", "255.255.255.0", "192.168.1.1", kNetBadAddress},
      {"192.168.1.0", "255.255.255.0", "192.168.1.1", kNetBadAddress},    // the network itself
      {"192.168.1.255", "255.255.255.0", "192.168.1.1", kNetBadAddress},  // its broadcast
      {"0.0.0.0", "255.255.255.0", "192.168.1.1", kNetBadAddress},
      {"192.168.1.20", "255.0.255.0", "192.168.1.1", kNetBadMask},  // not contiguous
      {"192.168.1.20", "0.0.0.0", "192.168.1.1", kNetBadMask},
      {"192.168.1.20", "255.255.255.255", "192.168.1.1", kNetBadMask},
      {"192.168.1.20", "", "192.168.1.1", kNetBadMask},
      {"192.168.1.20", "255.255.255.0", "", kNetSettingsOk},  // no router
      {"192.168.1.20", "255.255.255.0", "0.0.0.0", kNetSettingsOk},
      {"192.168.1.20", "255.255.255.0", "192.168.1.0", kNetBadGateway},
      {"192.168.1.20", "255.255.255.0", "192.168.1.255", kNetBadGateway},
      {"192.168.1.20", "255.255.255.0", "192.168.2.1", kNetGatewayElsewhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " " + c.mask + " " + c.gateway);
    EXPECT_EQ(CheckNetSettings(c.address, c.mask, c.gateway), c.result);
  }
}

TEST(NetAddressModel, ManualAddressesSkipNetworkAndBroadcastAndStopAtTheSubnetEnd) {
  uint32_t start = 0;
  uint32_t mask = 0;
  ASSERT_TRUE(ParseIpv4("255.255.255.0", &mask));
  ASSERT_TRUE(ParseIpv4("192.168.1.253", &start));
  std::vector<std::string> given;
  uint32_t next = start;
  // Four turns are allowed, but only two hosts are left. Hosts 253 and 254 are handed out, then
  // the search starts at 255, the broadcast address, and NextHostAddress returns false.
  for (int i = 0; i < 4; ++i) {
    uint32_t address = 0;
    if (!NextHostAddress(next, mask, &address)) break;
    given.push_back(FormatIpv4(address));
    // NextHostAddress may return its own starting point, as it does for 253, so the next search
    // has to begin one higher or it would hand out the same address again.
    next = address + 1;
  }
  EXPECT_EQ(given, (std::vector<std::string>{"192.168.1.253", "192.168.1.254"}));
  uint32_t address = 0;
  ASSERT_TRUE(ParseIpv4("10.0.0.0", &start));
  ASSERT_TRUE(ParseIpv4("255.255.255.0", &mask));
  ASSERT_TRUE(NextHostAddress(start, mask, &address));
  EXPECT_EQ(FormatIpv4(address), "10.0.0.1") << "a start at the network address moves to its first host";
}

// Unlike the static settings above, this check needs a gateway: all zeros is refused. A loopback
// address, a mask with a gap and an address of three parts are refused too.
TEST(NetAddressModel, TheAutomaticModeAcceptsOnlyAUsableNetwork) {
  struct Case {
    const char* address;
    const char* mask;
    const char* gateway;
    bool valid;
  } cases[] = {
      {"192.168.1.5", "255.255.255.0", "192.168.1.1", true},
      {"192.168.1.5", "0.255.255.0", "192.168.1.1", false},
      {"127.0.0.1", "255.0.0.0", "127.0.0.254", false},
      {"0.0.0.0", "255.255.255.0", "192.168.1.1", false},
      {"192.168.1.5", "255.255.255.0", "0.0.0.0", false},
      {"1.1.1.1", "255.0.0.0", "1.0.0.1", true},
      {"1.1.1", "255.0.0.0", "1.0.0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(IsValidNetParams(c.address, c.mask, c.gateway), c.valid);
  }
}

}  // namespace

namespace {

// Builds one made-up adapter. The description is derived from the name but differs from it, so a
// test can tell whether the two fields were mixed up. The MAC stays empty unless the test sets it.
win::AdapterInfo Adapter(const std::string& name, UINT type, std::vector<win::AdapterAddress> addresses,
                         const std::string& gateway = "") {
  win::AdapterInfo adapter;
  adapter.name = name;
  adapter.description = name + " card";
  adapter.type = type;
  adapter.addresses = std::move(addresses);
  adapter.gateway = gateway;
  return adapter;
}

TEST(NetAddressModel, AdaptersAreListedByTheirFirstUsableAddress) {
  win::AdapterInfo a = Adapter("a", MIB_IF_TYPE_ETHERNET, {{"0.0.0.0", "0.0.0.0"}, {"10.0.0.5", "255.0.0.0"}}, "10.0.0.1");
  a.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  // The function stands in for the system's adapter list until an empty one is set. Adapter b has
  // only an unset address and c has none, so of the three only a is listed.
  win::SetAdapterSource([a] {
    return std::vector<win::AdapterInfo>{a, Adapter("b", MIB_IF_TYPE_ETHERNET, {{"0.0.0.0", "0.0.0.0"}}),
                                         Adapter("c", MIB_IF_TYPE_ETHERNET, {})};
  });
  std::vector<NetAdapter> adapters;
  EXPECT_EQ(GetAdapterList(&adapters), 1);
  ASSERT_EQ(adapters.size(), 1u);
  const NetAdapter& listed = adapters[0];
  EXPECT_EQ(listed.name, "a");
  EXPECT_EQ(listed.description, "a card");
  EXPECT_EQ(listed.address, "10.0.0.5");
  EXPECT_EQ(listed.mac, "00-1A-2B-3C-4D-5E");
  ASSERT_EQ(listed.addresses.size(), 2u) << "every entry is kept, the unusable one too";
  EXPECT_EQ(listed.addresses[1].mask, "255.0.0.0");
  // The adapter has one gateway, and it is repeated in each of its address entries.
  EXPECT_EQ(listed.addresses[0].gateway, "10.0.0.1");
  EXPECT_EQ(listed.addresses[1].gateway, "10.0.0.1");
  win::SetAdapterSource({});
  EXPECT_GE(GetAdapterList(&adapters), 0) << "the system's list reads";
}

// Twelve adapters with two addresses each make the list long. The count and the last adapter's two
// addresses show that nothing was cut off at the end.
TEST(NetAddressModel, AChainLongerThanTheFirstBufferIsReadWhole) {
  win::SetAdapterSource([] {
    std::vector<win::AdapterInfo> list;
    for (int i = 0; i < 12; ++i)
      list.push_back(Adapter("eth" + std::to_string(i), MIB_IF_TYPE_ETHERNET,
                             {{"10.0." + std::to_string(i) + ".1", "255.255.255.0"}, {"10.1." + std::to_string(i) + ".1", "255.255.255.0"}}));
    return list;
  });
  std::vector<NetAdapter> adapters;
  EXPECT_EQ(GetAdapterList(&adapters), 12);
  ASSERT_EQ(adapters.size(), 12u);
  EXPECT_EQ(adapters[11].address, "10.0.11.1");
  EXPECT_EQ(adapters[11].addresses.size(), 2u);

  win::SetAdapterSource([] { return std::vector<win::AdapterInfo>{}; });
  // Three leftover entries go in first, so an empty list afterwards proves that the call cleared
  // it.
  adapters.resize(3);
  EXPECT_EQ(GetAdapterList(&adapters), 0);
  EXPECT_TRUE(adapters.empty()) << "a failing read leaves the list empty";
  win::SetAdapterSource({});
}

// Type 71 has no name of its own and falls back to "Unknow", spelled as the code returns it.
TEST(NetAddressModel, AdapterTypesHaveTheirNames) {
  const struct {
    UINT type;
    const char* name;
  } cases[] = {{1, "OTHER"}, {6, "ETHERNET"}, {9, "TOKENRING"}, {15, "FDDI"}, {23, "PPP"},
               {24, "LOOPBACK"}, {28, "SLIP"}, {71, "Unknow"}};
  win::SetAdapterSource([&cases] {
    std::vector<win::AdapterInfo> list;
    // Each adapter gets a usable address. Without one it would not be listed, and the index
    // comparison below would no longer match the cases.
    for (const auto& c : cases) list.push_back(Adapter(c.name, c.type, {{"10.0.0.5", "255.0.0.0"}}));
    return list;
  });
  std::vector<NetAdapter> adapters;
  ASSERT_EQ(GetAdapterList(&adapters), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(adapters[i].typeName, cases[i].name) << cases[i].type;
  win::SetAdapterSource({});
}

}  // namespace
