// Scrambling of the credentials the program must give back later (the database password in the settings file,
// remembered login passwords, the auto-run data). The scrambled text is bound to an account name: it
// unscrambles only under the same name. The format is shared with the other clients that read these files.
#pragma once

// Account name and secret together, with the "\r\n" between them, hold at most this many bytes.
constexpr int kMaxCredentialBytes = 2301;

// Writes the scrambled Base64 text into out, cut to outSize - 1 and NUL-terminated. Returns false (out left
// empty) only when name and secret exceed kMaxCredentialBytes together.
bool ScrambleCredential(const char* accountName, const char* secret, char* out, int outSize);

// True and the NUL-terminated secret when the text unscrambles to this account's name; false otherwise.
bool UnscrambleCredential(const char* accountName, const char* scrambled, char* out, int outSize);
