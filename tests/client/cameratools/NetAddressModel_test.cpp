// The address arithmetic of the batch address change: which static settings fit together, the addresses the
// manual mode hands out within a subnet, and which of this computer's networks the automatic mode accepts.
#include <gtest/gtest.h>

#include "client/cameratools/NetAddressModel.h"

namespace {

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
      {"192.168.1.20", "255.255.255.0", "", kNetBadGateway},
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
  for (int i = 0; i < 4; ++i) {
    uint32_t address = 0;
    if (!NextHostAddress(next, mask, &address)) break;
    given.push_back(FormatIpv4(address));
    next = address + 1;
  }
  EXPECT_EQ(given, (std::vector<std::string>{"192.168.1.253", "192.168.1.254"}));
  uint32_t address = 0;
  ASSERT_TRUE(ParseIpv4("10.0.0.0", &start));
  ASSERT_TRUE(ParseIpv4("255.255.255.0", &mask));
  ASSERT_TRUE(NextHostAddress(start, mask, &address));
  EXPECT_EQ(FormatIpv4(address), "10.0.0.1") << "a start at the network address moves to its first host";
}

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
