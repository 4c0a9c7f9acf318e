// MD5 message digest (RFC 1321) and the program users' password digest built on it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/cstring.h"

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

// Passwords hold at most 127 bytes in the ANSI code page.
constexpr int kMaxPasswordBytes = 127;

// The stored form of a program user's password: 32 lower-case hex digits of the MD5 of its ANSI (936) bytes.
// Returns false, leaving out empty, when the password does not fit the 127-byte limit.
bool MakePasswordDigest(const CString& password, std::string& out);
