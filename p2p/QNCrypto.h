// The small crypto module of the library, on OpenSSL: keyed digests for request authentication, Base64, and
// AES-128 in ECB mode one 16-byte block at a time for camera media. No function here reads or writes past the
// buffers it is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

constexpr int kAesBlockSize = 16;

// HMAC of data keyed by key (both taken up to their terminating zero) with the named digest ("sha512",
// "sha256", "sha1", "md5", "sha224", "sha384", "sha"). 0 with the digest bytes; -1 for another name or a
// digest this OpenSSL does not have.
int hmacDigest(const char* digestName, const char* key, const char* data, std::vector<uint8_t>& digest);

// Base64 of the bytes without line breaks, written into output with a terminating zero. Returns the length of
// the text; 0 when output (of outputSize bytes) cannot hold it.
int base64Encode(const uint8_t* bytes, int length, char* output, int outputSize);

// AES-128 decryption of the whole 16-byte blocks of input into output (both of length bytes; they may be the
// same buffer). A trailing partial block is copied unchanged. Returns the bytes written: 0 when a pointer is
// missing, the length is 0 or below, or the key cannot be set.
int aesDecryptBlocks(const uint8_t* input, int length, uint8_t* output, const uint8_t key[kAesBlockSize]);

// Decrypts each whole 16-byte block of cipher with key (16, 24 or 32 bytes, AES of that size); empty when the
// key cannot be set.
std::string aesDecryptText(const std::string& key, const std::string& cipher);
// Pads plain with zero bytes to a multiple of 16 and encrypts it block by block; empty when the key cannot be
// set.
std::string aesEncryptText(const std::string& key, const std::string& plain);

}  // namespace quillon
