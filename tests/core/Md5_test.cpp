/*
 * Checks the MD5 functions through their streaming calls: a context is initialised, fed any number
 * of times and finished into 16 bytes, which are then turned into hex text. One helper runs that
 * whole sequence for a string, and the known-answer test compares its result with published
 * digests. The last test works on a context directly, because it looks at what finishing leaves
 * behind in it.
 */
#include "core/Md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Md5Hex(const std::string& data) {
  Md5Context context;
  Md5Init(&context);
  // Feed in uneven pieces so that block boundaries inside Md5Update are exercised.
  size_t done = 0;
  size_t piece = 1;
  // Piece sizes run 1, 4, 13, 40, 121. The 80-byte input goes in as 1, 4, 13, 40 and a last 22,
  // which crosses the 64-byte block edge at offset 58. Empty input skips the loop, so Md5Final
  // directly follows Md5Init.
  while (done < data.size()) {
    const size_t n = std::min(piece, data.size() - done);
    Md5Update(&context, reinterpret_cast<const unsigned char*>(data.data() + done), static_cast<unsigned>(n));
    done += n;
    piece = piece * 3 + 1;
  }
  unsigned char digest[16];
  Md5Final(digest, &context);
  // 32 hex digits for the 16 bytes, plus the terminating zero.
  char hex[33];
  Md5ToHex(digest, hex);
  return hex;
}

TEST(Md5, Rfc1321TestSuite) {
  const struct {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.input), c.digest) << c.input;
}

TEST(Md5, FinalClearsTheContext) {
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, reinterpret_cast<const unsigned char*>("abc"), 3);
  unsigned char digest[16];
  Md5Final(digest, &context);
  const Md5Context zero{};
  // The whole object is compared, so neither hash state nor buffered input may remain after
  // Md5Final.
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
}

}  // namespace
