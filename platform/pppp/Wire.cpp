/*
 * Turns handshake messages and frame headers into bytes and back, working only on memory; moving
 * the bytes over a connection is left to the caller. Each decoder checks the mark and ranges it
 * relies on and returns an empty optional for a malformed message, while the encoders write the
 * values they are given. Hello and challenge carry the two nonces that makeProof combines with the
 * key and the camera id, so each end can compute the proof for itself and proofsEqual can compare
 * the results.
 */
#include "platform/pppp/Wire.h"

#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "platform/pppp/PPPP_API.h"

namespace pppp::wire {

namespace {

constexpr uint8_t kMagic[4] = {'T', 'V', 'P', 'S'};
constexpr uint8_t kVersion = 1;
constexpr uint8_t kFrameMark = 'F';

void putU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Each byte is widened to uint32_t before the shift; left as a promoted int, a first byte of 0x80
// or more would be shifted into the sign bit. Bytes 00 04 00 00 give 262144, the largest payload
// length a frame may have.
uint32_t getU32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

bool hasMagic(const uint8_t* p) { return std::memcmp(p, kMagic, sizeof kMagic) == 0; }

}  // namespace

void encodeFrameHeader(const FrameHeader& header, uint8_t out[kFrameHeaderSize]) {
  out[0] = kFrameMark;
  out[1] = header.channel;
  out[2] = 0;
  out[3] = 0;
  putU32(out + 4, header.length);
}

std::optional<FrameHeader> decodeFrameHeader(const uint8_t in[kFrameHeaderSize]) {
  FrameHeader h{in[1], getU32(in + 4)};
  if (in[0] != kFrameMark || in[2] != 0 || in[3] != 0) return std::nullopt;
  if (h.channel >= PPPP_CHANNEL_COUNT || h.length == 0 || h.length > kMaxFramePayload) return std::nullopt;
  return h;
}

std::vector<uint8_t> encodeHello(const Hello& hello) {
  std::vector<uint8_t> out(kHelloFixedSize + hello.cameraId.size());
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  out[4] = kVersion;
  out[5] = hello.flags;
  // The length has a single byte here, so the id must already be within PPPP_MAX_ID_LENGTH;
  // decodeHelloFixed also refuses a length of 0.
  out[6] = static_cast<uint8_t>(hello.cameraId.size());
  out[7] = 0;
  std::memcpy(out.data() + 8, hello.nonce.data(), kNonceSize);
  std::memcpy(out.data() + kHelloFixedSize, hello.cameraId.data(), hello.cameraId.size());
  return out;
}

std::optional<Hello> decodeHelloFixed(const uint8_t in[kHelloFixedSize], size_t* idLength) {
  if (!hasMagic(in) || in[4] != kVersion || in[6] == 0 || in[6] > PPPP_MAX_ID_LENGTH) return std::nullopt;
  Hello h;
  h.flags = in[5];
  std::memcpy(h.nonce.data(), in + 8, kNonceSize);
  *idLength = in[6];
  return h;
}

std::array<uint8_t, kChallengeSize> encodeChallenge(const Challenge& challenge) {
  std::array<uint8_t, kChallengeSize> out{};
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  // A negative status survives the unsigned trip: -5 travels as FF FF FF FB, and decodeChallenge
  // casts it back to -5.
  putU32(out.data() + 4, static_cast<uint32_t>(challenge.status));
  std::memcpy(out.data() + 8, challenge.nonce.data(), kNonceSize);
  return out;
}

std::optional<Challenge> decodeChallenge(const uint8_t in[kChallengeSize]) {
  if (!hasMagic(in)) return std::nullopt;
  Challenge c;
  c.status = static_cast<int32_t>(getU32(in + 4));
  std::memcpy(c.nonce.data(), in + 8, kNonceSize);
  return c;
}

std::array<uint8_t, kWelcomeSize> encodeWelcome(const Welcome& welcome) {
  std::array<uint8_t, kWelcomeSize> out{};
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  putU32(out.data() + 4, static_cast<uint32_t>(welcome.status));
  out[8] = welcome.mode;
  return out;
}

std::optional<Welcome> decodeWelcome(const uint8_t in[kWelcomeSize]) {
  if (!hasMagic(in) || in[9] != 0 || in[10] != 0 || in[11] != 0) return std::nullopt;
  return Welcome{static_cast<int32_t>(getU32(in + 4)), in[8]};
}

bool makeProof(std::string_view key, const Nonce& clientNonce, const Nonce& deviceNonce, std::string_view cameraId,
               Proof* proof) {
  static constexpr std::string_view kLabel = "session-proof";
  uint8_t message[kLabel.size() + 2 * kNonceSize + PPPP_MAX_ID_LENGTH];
  // Must come before the copies, because the message buffer has room for an id of at most
  // PPPP_MAX_ID_LENGTH bytes.
  if (cameraId.size() > PPPP_MAX_ID_LENGTH) return false;
  uint8_t* p = message;
  std::memcpy(p, kLabel.data(), kLabel.size());
  p += kLabel.size();
  std::memcpy(p, clientNonce.data(), kNonceSize);
  p += kNonceSize;
  std::memcpy(p, deviceNonce.data(), kNonceSize);
  p += kNonceSize;
  // The id goes last as the only part of variable length. The label takes 13 bytes and the nonces
  // 32, so it starts at offset 45 and no separator is needed.
  std::memcpy(p, cameraId.data(), cameraId.size());
  p += cameraId.size();
  unsigned int length = 0;
  // HMAC accepts an empty key; a null pointer with length 0 is not accepted by every version.
  static const unsigned char kEmpty = 0;
  const void* keyBytes = key.empty() ? static_cast<const void*>(&kEmpty) : key.data();
  return HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()), message, static_cast<size_t>(p - message),
              proof->data(), &length) != nullptr &&
         length == kProofSize;
}

bool proofsEqual(const Proof& a, const Proof& b) { return CRYPTO_memcmp(a.data(), b.data(), kProofSize) == 0; }

// RAND_bytes can also return -1, so the result is compared with 1 instead of being used as a truth
// value.
bool makeNonce(Nonce* nonce) { return RAND_bytes(nonce->data(), static_cast<int>(nonce->size())) == 1; }

bool isValidCameraId(std::string_view id) {
  if (id.empty() || id.size() > PPPP_MAX_ID_LENGTH) return false;
  // A byte of 0x80 or more fails whether char is signed (negative, so below the space) or unsigned
  // (above '~').
  for (char c : id)
    if (c <= ' ' || c > '~' || c == '=' || c == ';') return false;
  return true;
}

}  // namespace pppp::wire
