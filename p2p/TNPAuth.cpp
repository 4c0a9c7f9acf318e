/*
 * Builds the proofs that TNP requests carry and undoes the encryption of camera media. randomText
 * supplies nonces, makeAuthInfo turns a nonce and a password into the authentication text, and
 * buildAuthField packs both into the request field. prepareConnectAuth stores a fresh pair in the
 * camera. The two decrypt functions derive the key with mediaKey on each call, so a changed
 * session password takes effect at the next frame.
 */
#include "p2p/TNPAuth.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "p2p/QNCamera.h"
#include "p2p/QNSettings.h"

namespace quillon {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr unsigned kAlphabetSize = sizeof kAlphabet - 1;
constexpr char kBuiltinAuthUser[] = "tnp_viewer";
constexpr uint32_t kVideoCipherOffset = 4;
constexpr uint32_t kVideoCipherBytes = 2 * kAesBlockSize;
}  // namespace

std::string randomText(int n) {
  std::string text;
  if (n <= 0) return text;
  text.reserve(static_cast<size_t>(n));
  // Bytes at or above the largest multiple of 62 are drawn again, so every character is equally likely.
  constexpr unsigned kLimit = 256 / kAlphabetSize * kAlphabetSize;
  uint8_t bytes[64];
  while (static_cast<int>(text.size()) < n) {
    if (RAND_bytes(bytes, sizeof bytes) != 1) continue;
    for (uint8_t byte : bytes) {
      // 62 * 4 = 248, so bytes 248 to 255 are skipped; 247 gives index 247 % 62 = 61, the final
      // '9'.
      if (byte >= kLimit) continue;
      text.push_back(kAlphabet[byte % kAlphabetSize]);
      if (static_cast<int>(text.size()) == n) break;
    }
  }
  return text;
}

std::string authUserName() {
  // Read once, on the first call; a later change of the setting has no effect until the process
  // restarts.
  static const std::string user = settingValue("authUser", "QUILLON_AUTH_USER", kBuiltinAuthUser);
  return user;
}

std::string makeAuthInfo(const std::string& nonce, const std::string& key) {
  std::string message = "user=" + authUserName() + "&nonce=" + nonce;
  std::vector<uint8_t> digest;
  if (hmacDigest("sha1", key.c_str(), message.c_str(), digest) != 0) return std::string(kAuthInfoLength, 'A');
  // A 20-byte SHA-1 digest makes 28 Base64 characters, which fit here before the cut to 15.
  char text[64];
  int length = base64Encode(digest.data(), static_cast<int>(digest.size()), text, sizeof text);
  return std::string(text, static_cast<size_t>(std::min(length, kAuthInfoLength)));
}

void buildAuthField(const std::string& nonce, const std::string& authInfo, uint8_t out[kAuthFieldSize]) {
  std::memset(out, 0, kAuthFieldSize);
  std::string field = nonce + "," + authInfo;
  // A 15-character nonce, the comma and 15 characters of text make exactly 31, so nothing is cut.
  std::memcpy(out, field.data(), std::min<size_t>(field.size(), kAuthFieldSize - 1));
}

void mediaKey(const std::string& sessionPassword, uint8_t key[kAesBlockSize]) {
  std::memset(key, 0, kAesBlockSize);
  std::string text = sessionPassword + "0";
  std::memcpy(key, text.data(), std::min<size_t>(text.size(), kAesBlockSize));
}

void prepareConnectAuth(QNCamera& camera) {
  if (!camera.needsAuth()) return;
  std::string nonce = randomText(kConnectNonceLength);
  camera.setAuthNonce(nonce);
  camera.setAuthInfo(makeAuthInfo(nonce, camera.password()));
}

void decryptVideoFrameStart(QNCamera& camera, uint8_t* data, uint32_t size, bool isIFrame) {
  if (!isIFrame || !data || size < kVideoCipherOffset + kVideoCipherBytes || !camera.needsAuth()) return;
  uint8_t key[kAesBlockSize];
  mediaKey(camera.sessionPassword(), key);
  aesDecryptBlocks(data + kVideoCipherOffset, kVideoCipherBytes, data + kVideoCipherOffset, key);
}

void decryptAudioFrame(QNCamera& camera, uint8_t* data, uint32_t size) {
  // Rounds down to whole blocks: of 100 bytes the first 96 are decrypted and the last 4 stay as
  // received.
  uint32_t whole = size / kAesBlockSize * kAesBlockSize;
  if (!data || whole == 0 || !camera.isEncrypted()) return;
  uint8_t key[kAesBlockSize];
  mediaKey(camera.sessionPassword(), key);
  aesDecryptBlocks(data, static_cast<int>(whole), data, key);
}

}  // namespace quillon
