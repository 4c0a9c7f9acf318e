// PlaySound: the program's alarm and test sounds, WAV files by name.
//
// - SND_ASYNC returns at once and the sound plays on a thread of the layer; a new sound, synchronous or not,
//   replaces the one still playing; PlaySound(NULL, ...) stops it.
// - Sounds go to the ALSA device TELVANE_SOUND_DEVICE names ("default" when unset), through libasound loaded at
//   run time. Without the library or a device ("none" asks for none) the sound plays silently: it still takes
//   its time and can be replaced, so callers see the same behaviour everywhere.
// - Only PCM WAV files (8 or 16 bits, one or two channels) play; anything else gives FALSE.
#pragma once

#include <string>

#include "platform/win/types.h"

#define SND_SYNC 0x0000u
#define SND_ASYNC 0x0001u
#define SND_NODEFAULT 0x0002u
#define SND_MEMORY 0x0004u
#define SND_LOOP 0x0008u
#define SND_NOSTOP 0x0010u
#define SND_PURGE 0x0040u
#define SND_FILENAME 0x00020000u

// TRUE when the sound started (or, synchronous, played); FALSE for a file that cannot be read or played, for
// SND_MEMORY and resource names, and with SND_NOSTOP while another sound plays.
BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);
BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);
inline BOOL PlaySound(LPCWSTR sound, HMODULE module, DWORD flags) { return PlaySoundW(sound, module, flags); }

namespace win {

struct WavSound {
  int rate = 0;
  int channels = 0;
  int bits = 0;
  std::string samples;  // interleaved, little-endian
  int DurationMs() const;
};
// Reads a PCM WAV file's format and samples; false when it is not one. A data chunk longer than the file is cut
// to the bytes present.
bool ParseWav(const std::string& bytes, WavSound* out);

// The file playing now (native path), empty when none; for tests and diagnostics.
std::string PlayingSound();

}  // namespace win
