/*
 * Runs Base64Encode and Base64Decode through std::string helpers that also check the terminating
 * NUL both functions write. The returned length excludes that NUL, so each helper trims its buffer
 * to it before comparing.
 */
#include "core/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Encode(const std::string& bytes) {
  // Four characters per started group of three bytes, plus the NUL: 4 bytes need 4 * 2 + 1 = 9.
  // The '?' fill makes a missing terminator visible.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '?');
  const int n = Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()), out.data());
  EXPECT_EQ(out[n], '\0');
  out.resize(n);
  return out;
}

std::string Decode(const std::string& text) {
  std::string out(text.size() + 4, '?');
  const int n = Base64Decode(text.data(), int(text.size()), reinterpret_cast<unsigned char*>(out.data()));
  EXPECT_EQ(out[n], '\0');
  out.resize(n);
  return out;
}

struct Vector {
  const char* plain;
  const char* encoded;
};

// RFC 4648, section 10.
const Vector kRfcVectors[] = {{"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
                              {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                              {"foobar", "Zm9vYmFy"}};

TEST(Base64, RfcVectorsRoundTrip) {
  for (const Vector& v : kRfcVectors) {
    EXPECT_EQ(Encode(v.plain), v.encoded) << v.plain;
    EXPECT_EQ(Decode(v.encoded), v.plain) << v.encoded;
  }
}

TEST(Base64, DecodeSkipsForeignCharactersAndStopsAtPadding) {
  EXPECT_EQ(Decode("Zm9v\r\nYmFy"), "foobar");
  EXPECT_EQ(Decode("Zg==Zm9v"), "f");                 // nothing after the padding counts
  // The literal is split because a hex escape takes every hex digit after it, so "\xff9" would be
  // read as one escape.
  EXPECT_EQ(Decode(std::string("Zm\x80\xff" "9v")), "foo");  // bytes of 128 and above are skipped
  EXPECT_EQ(Decode("Zm9vY"), "foo");                  // a lone trailing character gives no byte
}

TEST(Base64, AllByteValuesRoundTrip) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  EXPECT_EQ(Decode(Encode(bytes)), bytes);
}

}  // namespace
