// Base64 with the standard alphabet (RFC 4648), "=" padding and no line breaks.
#pragma once

// Writes 4 * ((count + 2) / 3) characters and a NUL into out; returns the characters written.
int Base64Encode(const unsigned char* data, int count, char* out);

// Reads up to length characters or the first "="; characters outside the alphabet (line breaks, bytes of 128 and
// above) are skipped. Writes the bytes and a terminating NUL into out; returns the bytes written. out needs
// at least 3 * (length / 4) + 3 bytes.
int Base64Decode(const char* text, int length, unsigned char* out);
