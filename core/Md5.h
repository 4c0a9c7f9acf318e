// MD5 message digest (RFC 1321). Program users' passwords are not stored with it any more (PasswordDigest.h
// reads its older digests).
#pragma once

#include <cstdint>

struct Md5Context {
  uint32_t state[4];
  uint32_t count[2];  // bit count, low word first
  unsigned char buffer[64];
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const unsigned char* data, unsigned int count);
void Md5Final(unsigned char digest[16], Md5Context* context);  // clears the context
void Md5Transform(uint32_t state[4], const unsigned char block[64]);
void Md5ToHex(const unsigned char digest[16], char out[33]);
