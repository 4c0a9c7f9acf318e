/*
 * Calls the frame header and handshake codecs, the key proof and the server string parser
 * directly, without a device, a connection or an initialised library. Valid input has to come back
 * unchanged, and values just past a limit have to be refused.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "platform/pppp/PPPP_API.h"
#include "platform/pppp/ServerString.h"
#include "platform/pppp/Wire.h"

namespace pppp {
namespace {

TEST(PpppFrameHeader, RoundTripsAndRefusesWhatIsOutOfRange) {
  uint8_t bytes[wire::kFrameHeaderSize];
  // The quotient, 262144, is the longest frame allowed; in the table below it appears as the bytes
  // 0, 4, 0, 0.
  wire::encodeFrameHeader({5, 1048576 / 4}, bytes);
  auto decoded = wire::decodeFrameHeader(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->channel, 5);
  EXPECT_EQ(decoded->length, 262144u);

  // A header is the mark, the channel, two reserved zero bytes and a length with its highest byte
  // first. The bytes 0, 4, 0, 1 make 262145, one more than allowed.
  struct Case {
    const char* what;
    uint8_t bytes[8];
    bool valid;
  } cases[] = {
      {"smallest frame", {'F', 0, 0, 0, 0, 0, 0, 1}, true},
      {"largest frame, last channel", {'F', 7, 0, 0, 0, 4, 0, 0}, true},
      {"empty frame", {'F', 0, 0, 0, 0, 0, 0, 0}, false},
      {"one byte too long", {'F', 0, 0, 0, 0, 4, 0, 1}, false},
      {"length with the top bit set", {'F', 0, 0, 0, 0x80, 0, 0, 1}, false},
      {"channel 8", {'F', 8, 0, 0, 0, 0, 0, 1}, false},
      {"wrong mark", {'G', 0, 0, 0, 0, 0, 0, 1}, false},
      {"reserved bytes set", {'F', 0, 1, 0, 0, 0, 0, 1}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(wire::decodeFrameHeader(c.bytes).has_value(), c.valid) << c.what;
}

TEST(PpppHandshake, MessagesRoundTripAndHelloRefusesBadIds) {
  wire::Hello hello;
  hello.flags = wire::kFlagWakeUp;
  hello.nonce.fill(0x5A);
  hello.cameraId = "TLVN-000001-ABCDE";
  auto bytes = wire::encodeHello(hello);
  size_t idLength = 0;
  // Decodes the fixed part only and reports how long the id after it is, so a bad length is
  // refused before any id byte is read.
  auto fixed = wire::decodeHelloFixed(bytes.data(), &idLength);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->flags, wire::kFlagWakeUp);
  EXPECT_EQ(fixed->nonce, hello.nonce);
  EXPECT_EQ(idLength, hello.cameraId.size());
  EXPECT_EQ(std::string(bytes.begin() + wire::kHelloFixedSize, bytes.end()), hello.cameraId);

  bytes[6] = 0;  // no id
  EXPECT_FALSE(wire::decodeHelloFixed(bytes.data(), &idLength));
  bytes[6] = PPPP_MAX_ID_LENGTH + 1;
  EXPECT_FALSE(wire::decodeHelloFixed(bytes.data(), &idLength));

  // The encoded temporary lives until the end of the full expression, so its data() stays valid
  // during the decode.
  auto challenge = wire::decodeChallenge(wire::encodeChallenge({ERROR_PPPP_MAX_SESSION, hello.nonce}).data());
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->status, ERROR_PPPP_MAX_SESSION);
  auto welcome = wire::decodeWelcome(wire::encodeWelcome({0, PPPP_MODE_RELAY}).data());
  ASSERT_TRUE(welcome);
  EXPECT_EQ(welcome->mode, PPPP_MODE_RELAY);
}

TEST(PpppHandshake, ProofDependsOnKeyNoncesAndId) {
  wire::Nonce a{}, b{};
  a.fill(1);
  b.fill(2);
  wire::Proof base, other;
  ASSERT_TRUE(wire::makeProof("key-one", a, b, "CAM-1", &base));
  // Equal input must give equal proofs first; otherwise the mismatches below would show nothing.
  // Each of them changes one thing: the key, the order of the nonces or the id.
  ASSERT_TRUE(wire::makeProof("key-one", a, b, "CAM-1", &other));
  EXPECT_TRUE(wire::proofsEqual(base, other));
  ASSERT_TRUE(wire::makeProof("key-two", a, b, "CAM-1", &other));
  EXPECT_FALSE(wire::proofsEqual(base, other));
  ASSERT_TRUE(wire::makeProof("key-one", b, a, "CAM-1", &other));
  EXPECT_FALSE(wire::proofsEqual(base, other));
  ASSERT_TRUE(wire::makeProof("key-one", a, b, "CAM-2", &other));
  EXPECT_FALSE(wire::proofsEqual(base, other));
  ASSERT_TRUE(wire::makeProof("", a, b, "CAM-1", &other));
  EXPECT_FALSE(wire::proofsEqual(base, other));
}

TEST(PpppServerString, ParsesEntriesAndRefusesMalformedOnes) {
  auto entries = parseServerString(" CAM-1=127.0.0.1:4000 ; CAM-2 = 10.1.2.3 : 65535 ;");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  const ServerEntry* second = findServerEntry(*entries, "CAM-2");
  ASSERT_NE(second, nullptr);
  // The address is stored in network byte order, as inet_addr returns it.
  EXPECT_EQ(second->addr, inet_addr("10.1.2.3"));
  EXPECT_EQ(second->port, 65535);
  EXPECT_EQ(findServerEntry(*entries, "cam-2"), nullptr) << "ids match exactly";
  EXPECT_EQ(findServerEntry(*entries, "CAM-3"), nullptr);

  // One bad entry spoils the whole string, even after a good one. Ports 0 and 65536 lie just
  // outside the accepted range.
  const char* malformed[] = {
      "",
      " ; ",
      "127.0.0.1:4000",
      "CAM-1=127.0.0.1",
      "CAM-1=localhost:4000",
      "CAM-1=127.0.0.1:0",
      "CAM-1=127.0.0.1:65536",
      "CAM-1=127.0.0.1:40x0",
      "=127.0.0.1:4000",
      "CAM 1=127.0.0.1:4000",
      "CAM-1=127.0.0.1:4000;CAM-2=::1:4000",
      "THIS-CAMERA-ID-IS-FAR-TOO-LONG-TO-BE-CARRIED=127.0.0.1:4000",
  };
  for (const char* text : malformed) EXPECT_FALSE(parseServerString(text)) << '"' << text << '"';
}

}  // namespace
}  // namespace pppp
