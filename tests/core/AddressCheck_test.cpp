/*
 * Exercises the three text checks of AddressCheck.h through tables of accepted and refused inputs.
 * IsNumberInRange takes only digits, so "-1" fails even where the range admits it, and a 26-digit
 * number is refused. The address and domain tests stream the offending text, so a failing row
 * names itself.
 */
#include "core/AddressCheck.h"

#include <gtest/gtest.h>

namespace {

TEST(AddressCheck, NumberInRange) {
  EXPECT_TRUE(IsNumberInRange(CString(L"0"), 0, 255));
  EXPECT_TRUE(IsNumberInRange(CString(L"255"), 0, 255));
  EXPECT_FALSE(IsNumberInRange(CString(L"256"), 0, 255));
  EXPECT_FALSE(IsNumberInRange(CString(L""), 0, 255));
  EXPECT_FALSE(IsNumberInRange(CString(L"-1"), -5, 5));
  EXPECT_FALSE(IsNumberInRange(CString(L"1a"), 0, 255));
  EXPECT_FALSE(IsNumberInRange(CString(L"99999999999999999999999999"), 0, 255));
}

TEST(AddressCheck, IpAddresses) {
  const struct {
    const wchar_t* text;
    bool valid;
  } cases[] = {
      {L"192.0.2.10", true},  {L"0.0.0.0", false},     {L"10.0.0", false},    {L"1.2.3.4.5", false},
      {L"1.2.3.256", false},  {L"192.0.2.01", true},   {L"192.0.2.00", false}, {L"10.0.0.0", true},
      {L"1..2.3", false},     {L"a.b.c.d", false},     {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidIpAddress(c.text), c.valid) << c.text;
  EXPECT_FALSE(IsValidIpAddress(nullptr));
}

TEST(AddressCheck, DomainNames) {
  const struct {
    const wchar_t* text;
    bool valid;
  } cases[] = {
      {L"ntp.example.com", true}, {L"NTP.Example.COM", true}, {L"localhost", false}, {L"time.abc.c0m", false},
      {L"-ntp.example.com", false}, {L"ntp.example.com.", false}, {L"ntp.example.info", false},
      {L"ntp_1.example.com", false}, {L"a.cn", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidDomainName(CString(c.text)), c.valid) << c.text;
}

}  // namespace
