// Request authentication, the crypto module and the decryption of camera media. Expected values were computed
// with the openssl command line:
//   printf %s "user=tnp_viewer&nonce=AbCdEfGhXyZ1234" | openssl dgst -sha1 -hmac s3cret-pass -binary | base64
//   printf 00112233445566778899aabbccddeeff | xxd -r -p |
//     openssl enc -aes-128-ecb -nopad -K 000102030405060708090a0b0c0d0e0f | xxd -p
//   printf AAAAAAAAAAAAAAAA | openssl enc -aes-128-ecb -nopad -K 61626330000000000000000000000000 | xxd -p
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "p2p/QNCamera.h"
#include "p2p/QNCrypto.h"
#include "p2p/TNPAuth.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes hex(const std::string& text) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

TEST(TNPAuth, AuthInfoMatchesTheOpensslVector) {
  EXPECT_EQ(makeAuthInfo("AbCdEfGhXyZ1234", "s3cret-pass"), "VGJylt+xItDO/+t");
  EXPECT_EQ(makeAuthInfo("AbCdEfGhXyZ1234", ""), "3PpoF2SFS9lMAY6");  // 15 characters also for an empty key
}

TEST(TNPAuth, AuthFieldIsNonceCommaInfoAndZerosToThirtyTwo) {
  uint8_t field[kAuthFieldSize];
  buildAuthField("AbCdEfGhXyZ1234", "VGJylt+xItDO/+t", field);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field)), "AbCdEfGhXyZ1234,VGJylt+xItDO/+t");
  EXPECT_EQ(field[31], 0);

  buildAuthField("", "", field);  // a camera without password
  EXPECT_EQ(field[0], ',');
  EXPECT_EQ(Bytes(31, 0), Bytes(field + 1, field + 32));

  buildAuthField(std::string(40, 'n'), "x", field);  // never more than 31 characters and a zero
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(field)), 31u);
}

TEST(TNPAuth, RandomTextsUseTheAlphabetAndDiffer) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string text = randomText(8);
    ASSERT_EQ(text.size(), 8u);
    EXPECT_EQ(std::string::npos, text.find_first_not_of(alphabet));
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 50u);  // two texts made in the same millisecond still differ
  EXPECT_EQ(randomText(0), "");
}

TEST(QNCrypto, HmacByDigestName) {
  std::vector<uint8_t> digest;
  ASSERT_EQ(hmacDigest("md5", "key", "data", digest), 0);
  EXPECT_EQ(hex("9d5c73ef85594d34ec4438b7c97e51d8"), digest);
  ASSERT_EQ(hmacDigest("sha256", "key", "data", digest), 0);
  EXPECT_EQ(hex("5031fe3d989c6d1537a013fa6e739da23463fdaec3b70137d828e36ace221bd0"), digest);
  for (const char* name : {"sha1", "sha224", "sha384", "sha512"})
    EXPECT_EQ(hmacDigest(name, "k", "d", digest), 0) << name;
  EXPECT_EQ(hmacDigest("sha", "key", "data", digest), -1);  // SHA-0 is gone from OpenSSL 3
  EXPECT_EQ(hmacDigest("sha3-256", "key", "data", digest), -1);
  EXPECT_EQ(hmacDigest(nullptr, "key", "data", digest), -1);
}

TEST(QNCrypto, Base64WithoutLineBreaks) {
  Bytes bytes(60, 0xAB);
  char text[128];
  int length = base64Encode(bytes.data(), 60, text, sizeof text);
  EXPECT_EQ(length, 80);
  EXPECT_EQ(std::strchr(text, '\n'), nullptr);
  EXPECT_EQ(base64Encode(reinterpret_cast<const uint8_t*>("ab"), 2, text, sizeof text), 4);
  EXPECT_STREQ("YWI=", text);
  EXPECT_EQ(base64Encode(bytes.data(), 60, text, 80), 0);  // no room for the terminating zero
}

TEST(QNCrypto, AesKnownAnswers) {
  Bytes key = hex("000102030405060708090a0b0c0d0e0f");
  Bytes cipher = hex("69c4e0d86a7b0430d8cdb78070b4c55a");
  Bytes plain(16);
  EXPECT_EQ(aesDecryptBlocks(cipher.data(), 16, plain.data(), key.data()), 16);
  EXPECT_EQ(hex("00112233445566778899aabbccddeeff"), plain);

  std::string keyText(key.begin(), key.end());
  std::string encrypted = aesEncryptText(keyText, std::string(plain.begin(), plain.end()));
  EXPECT_EQ(std::string(cipher.begin(), cipher.end()), encrypted);
  EXPECT_EQ(std::string(plain.begin(), plain.end()), aesDecryptText(keyText, encrypted));

  EXPECT_EQ(aesEncryptText(keyText, std::string(17, 'x')).size(), 32u);  // zero-padded to whole blocks
  EXPECT_EQ(aesEncryptText("short", "text"), "");                        // a key AES cannot take
  EXPECT_EQ(aesDecryptBlocks(nullptr, 16, plain.data(), key.data()), 0);
  EXPECT_EQ(aesDecryptBlocks(cipher.data(), 0, plain.data(), key.data()), 0);
}

TEST(QNCrypto, BlockDecryptionStaysInsideItsBuffers) {
  // 20 bytes: one whole block is decrypted, the 4 bytes after it are copied; nothing beyond 20 is touched.
  Bytes key = hex("000102030405060708090a0b0c0d0e0f");
  Bytes input = hex("69c4e0d86a7b0430d8cdb78070b4c55a");
  input.insert(input.end(), {1, 2, 3, 4});
  Bytes output(24, 0xEE);
  EXPECT_EQ(aesDecryptBlocks(input.data(), 20, output.data(), key.data()), 20);
  EXPECT_EQ(hex("00112233445566778899aabbccddeeff01020304eeeeeeee"), output);
}

TEST(TNPAuth, MediaKeyIsPasswordAndZeroCutOrPaddedToSixteen) {
  uint8_t key[16];
  mediaKey("abc", key);
  EXPECT_EQ(hex("61626330000000000000000000000000"), Bytes(key, key + 16));
  mediaKey("0123456789abcdefXYZ", key);
  EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>("0123456789abcdef"), reinterpret_cast<const uint8_t*>("0123456789abcdef") + 16),
            Bytes(key, key + 16));
}

class MediaDecryption : public ::testing::Test {
 protected:
  void SetUp() override {
    camera.setPassword("abc");
    camera.setSessionPassword("abc");
  }
  QNCamera camera;
  const Bytes block = hex("8cb566f2f73cc38dc4a0866f701e01aa");  // "AAAAAAAAAAAAAAAA" under "abc0"
};

TEST_F(MediaDecryption, IFramesOf36BytesOrMoreHaveBytes4To35Decrypted) {
  Bytes frame = {9, 8, 7, 6};
  frame.insert(frame.end(), block.begin(), block.end());
  frame.insert(frame.end(), block.begin(), block.end());
  frame.push_back(0x55);
  Bytes shortFrame(frame.begin(), frame.begin() + 35);

  decryptVideoFrameStart(camera, frame.data(), static_cast<uint32_t>(frame.size()), true);
  Bytes expected = {9, 8, 7, 6};
  expected.insert(expected.end(), 32, 'A');
  expected.push_back(0x55);
  EXPECT_EQ(expected, frame);

  Bytes untouched = shortFrame;
  decryptVideoFrameStart(camera, shortFrame.data(), 35, true);
  EXPECT_EQ(untouched, shortFrame);  // 35 bytes: as received

  Bytes pFrame(frame.begin(), frame.end());
  decryptVideoFrameStart(camera, pFrame.data(), static_cast<uint32_t>(pFrame.size()), false);
  EXPECT_EQ(frame, pFrame);

  QNCamera open;  // no password: nothing to decrypt
  Bytes plain = untouched;
  decryptVideoFrameStart(open, plain.data(), 35, true);
  EXPECT_EQ(untouched, plain);
}

TEST_F(MediaDecryption, AudioHasItsWholeBlocksDecryptedWhenTheMediaIsEncrypted) {
  Bytes audio = block;
  audio.insert(audio.end(), block.begin(), block.end());
  audio.insert(audio.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  Bytes received = audio;

  camera.encryptedMedia = false;  // the last header had version 1
  decryptAudioFrame(camera, audio.data(), 40);
  EXPECT_EQ(received, audio);

  camera.encryptedMedia = true;
  decryptAudioFrame(camera, audio.data(), 40);
  Bytes expected(32, 'A');
  expected.insert(expected.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(expected, audio);
}

TEST(TNPAuth, ConnectAttemptsGetANonceAndAuthTextOnlyWithAPassword) {
  QNCamera open;
  prepareConnectAuth(open);
  EXPECT_EQ(open.authNonce(), "");
  QNCamera locked;
  locked.setPassword("pw");
  prepareConnectAuth(locked);
  EXPECT_EQ(locked.authNonce().size(), 15u);
  EXPECT_EQ(makeAuthInfo(locked.authNonce(), "pw"), locked.authInfo());
}

}  // namespace
}  // namespace quillon::test
