// The bytes a session puts on its connection.
//
// Handshake (client first):
//   hello      "TVPS" u8 version(1) u8 flags(bit 0 wake-up) u8 idLength u8 0, client nonce[16], id[idLength]
//   challenge  "TVPS" i32 status, device nonce[16]          status 0, or the code the device refuses with
//   proof      HMAC-SHA256(key, "session-proof" | client nonce | device nonce | id)   32 bytes
//   welcome    "TVPS" i32 status, u8 mode, u8[3] 0          status 0, or ERROR_PPPP_INVALID_KEY
// Then frames, each an 8-byte header and its payload:
//   u8 'F', u8 channel (0-7), u16 0, u32 payload length (1 - kMaxFramePayload)
// Integers are big-endian. An orderly end of the connection after a whole frame closes the session.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pppp::wire {

inline constexpr size_t kFrameHeaderSize = 8;
inline constexpr uint32_t kMaxFramePayload = 256 * 1024;
inline constexpr size_t kNonceSize = 16;
inline constexpr size_t kProofSize = 32;
inline constexpr size_t kHelloFixedSize = 24;
inline constexpr size_t kChallengeSize = 24;
inline constexpr size_t kWelcomeSize = 12;
inline constexpr uint8_t kFlagWakeUp = 0x01;

using Nonce = std::array<uint8_t, kNonceSize>;
using Proof = std::array<uint8_t, kProofSize>;

struct FrameHeader {
  uint8_t channel = 0;
  uint32_t length = 0;
};

void encodeFrameHeader(const FrameHeader& header, uint8_t out[kFrameHeaderSize]);
// Empty when the bytes are not a frame header of this protocol or the channel or length is out of range.
std::optional<FrameHeader> decodeFrameHeader(const uint8_t in[kFrameHeaderSize]);

struct Hello {
  uint8_t flags = 0;
  Nonce nonce{};
  std::string cameraId;
};
std::vector<uint8_t> encodeHello(const Hello& hello);
// Reads the fixed part; *idLength tells how many id bytes follow. Empty when malformed.
std::optional<Hello> decodeHelloFixed(const uint8_t in[kHelloFixedSize], size_t* idLength);

struct Challenge {
  int32_t status = 0;
  Nonce nonce{};
};
std::array<uint8_t, kChallengeSize> encodeChallenge(const Challenge& challenge);
std::optional<Challenge> decodeChallenge(const uint8_t in[kChallengeSize]);

struct Welcome {
  int32_t status = 0;
  uint8_t mode = 0;
};
std::array<uint8_t, kWelcomeSize> encodeWelcome(const Welcome& welcome);
std::optional<Welcome> decodeWelcome(const uint8_t in[kWelcomeSize]);

// The client's proof that it holds the key; the key itself is never sent. False when it could not be made.
bool makeProof(std::string_view key, const Nonce& clientNonce, const Nonce& deviceNonce, std::string_view cameraId,
               Proof* proof);
// Compares in constant time.
bool proofsEqual(const Proof& a, const Proof& b);
// A nonce from the system's cryptographic random source; false when it failed.
bool makeNonce(Nonce* nonce);

// True for a camera id the server string and the hello can carry (see PPPP_API.h).
bool isValidCameraId(std::string_view id);

}  // namespace pppp::wire
