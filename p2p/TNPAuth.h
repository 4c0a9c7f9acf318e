// Authentication of TNP requests and the key of a camera's media. A camera with a password expects every
// request to carry a fresh nonce and an HMAC-SHA1 proof keyed by the password; the same password keys the AES
// decryption of its I-frame starts and, with TNP version 2 or later, of its audio.
#pragma once

#include <cstdint>
#include <string>

#include "p2p/QNCrypto.h"

namespace quillon {

class QNCamera;

constexpr int kAuthFieldSize = 32;
constexpr int kAuthInfoLength = 15;
constexpr int kConnectNonceLength = 15;
constexpr int kRequestNonceLength = 8;
constexpr int kAuthSuffixLength = 7;

// n characters of A-Z, a-z, 0-9, drawn from OpenSSL's random generator.
std::string randomText(int n);

// The user name the camera firmware proves requests for (setting "authUser", environment QUILLON_AUTH_USER).
std::string authUserName();

// The first 15 characters of Base64(HMAC-SHA1(key, "user=" + user name + "&nonce=" + nonce)).
std::string makeAuthInfo(const std::string& nonce, const std::string& key);

// The 32-byte field of a request: nonce, ",", authentication text, zero bytes up to 32 (cut to 31 characters
// so that a zero byte always ends it).
void buildAuthField(const std::string& nonce, const std::string& authInfo, uint8_t out[kAuthFieldSize]);

// The AES-128 key of a camera's media: the first 16 bytes of password + "0", zero-padded when shorter.
void mediaKey(const std::string& sessionPassword, uint8_t key[kAesBlockSize]);

// Fresh nonce and authentication text for a connect attempt, from the camera's password.
void prepareConnectAuth(QNCamera& camera);

// Decrypts, in place, bytes 4 to 35 of an I-frame of 36 bytes or more from a camera with a password.
void decryptVideoFrameStart(QNCamera& camera, uint8_t* data, uint32_t size, bool isIFrame);
// Decrypts, in place, the whole 16-byte blocks of audio from a camera whose media is encrypted.
void decryptAudioFrame(QNCamera& camera, uint8_t* data, uint32_t size);

}  // namespace quillon
