/*
 * Plays WAV files, one sound at a time for the whole process. PlaySoundW and PlaySoundA turn the
 * name into a native path; Start reads and checks the file, takes a generation from the single
 * Player, then plays on the calling thread or on one of its own. Starting or stopping moves the
 * generation on, and playback that holds an older number notices this and gives up. Begin must
 * therefore come before Play, which needs its number. The generation and the playing path are
 * shared between threads under the player's mutex.
 */
#include "platform/win/sound.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/win/path.h"
#include "platform/win/thread.h"

namespace win {
namespace {

// A file of exactly this size is still accepted; one byte more is refused.
constexpr size_t kMaxWavBytes = 64u * 1024 * 1024;

// Little-endian, so the bytes 44 AC 00 00 read as 0xAC44 = 44100. Each byte goes through uint8_t
// because a signed char of 0x80 or more would otherwise spread its sign over the higher bits. The
// caller makes sure that four bytes exist at the offset.
uint32_t U32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t U16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// The few libasound calls the player needs, loaded on first use; absent library: silent playing.
struct Alsa {
  using Open = int (*)(void**, const char*, int, int);
  using SetParams = int (*)(void*, int, int, unsigned, unsigned, int, unsigned);
  using Write = long (*)(void*, const void*, unsigned long);
  using Recover = int (*)(void*, int, int);
  using Close = int (*)(void*);
  Open open = nullptr;
  SetParams setParams = nullptr;
  Write write = nullptr;
  Recover recover = nullptr;
  Close drop = nullptr;
  Close drain = nullptr;
  Close close = nullptr;
  bool ok = false;

  // The static's initialiser runs once even when several threads arrive together. The library is
  // not closed again, so the pointers stay valid for the life of the process.
  static const Alsa& Get() {
    static const Alsa alsa = [] {
      Alsa a;
      void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
      if (!lib) return a;
      a.open = reinterpret_cast<Open>(dlsym(lib, "snd_pcm_open"));
      a.setParams = reinterpret_cast<SetParams>(dlsym(lib, "snd_pcm_set_params"));
      a.write = reinterpret_cast<Write>(dlsym(lib, "snd_pcm_writei"));
      a.recover = reinterpret_cast<Recover>(dlsym(lib, "snd_pcm_recover"));
      a.drop = reinterpret_cast<Close>(dlsym(lib, "snd_pcm_drop"));
      a.drain = reinterpret_cast<Close>(dlsym(lib, "snd_pcm_drain"));
      a.close = reinterpret_cast<Close>(dlsym(lib, "snd_pcm_close"));
      // One missing function makes the whole table unusable, so callers test ok alone and not each
      // pointer.
      a.ok = a.open && a.setParams && a.write && a.recover && a.drop && a.drain && a.close;
      return a;
    }();
    return alsa;
  }
};

// ALSA's stable values: playback stream, interleaved access, U8 and S16_LE sample formats.
constexpr int kPlayback = 0, kInterleaved = 3, kFormatU8 = 1, kFormatS16 = 2;

// One sound at a time: each start takes a new generation; a playing sound ends as soon as its generation is old.
class Player {
 public:
  static Player& Get() {
    static Player* player = new Player;  // never destroyed: an asynchronous sound may outlive main
    return *player;
  }

  // The new name and number are set under one lock, so no reader sees one without the other. The
  // notification ends a silent wait early; playback on a device finds out at its next check.
  uint64_t Begin(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = name;
    changed_.notify_all();
    return ++generation_;
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    playing_.clear();
    changed_.notify_all();
  }

  bool Current(uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation == generation_;
  }

  void End(uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A replaced sound ends late: if sound 1 gives way to sound 2, End(1) must not clear the name
    // of sound 2.
    if (generation == generation_) playing_.clear();
  }

  std::string Playing() {
    std::lock_guard<std::mutex> lock(mutex_);
    return playing_;
  }

  bool Busy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !playing_.empty();
  }

  // Waits up to ms unless the generation moves on; true when it is still current.
  bool WaitCurrent(uint64_t generation, int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate keeps a spurious wake-up from cutting the wait short.
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return generation != generation_; });
    return generation == generation_;
  }

  // Plays at least once. The device is tried again on each round of a loop, and a loop ends only
  // when a newer start or a stop moves the generation on.
  void Play(const WavSound& sound, uint64_t generation, bool loop) {
    do {
      if (!PlayOnDevice(sound, generation)) PlaySilently(sound, generation);
    } while (loop && Current(generation));
    End(generation);
  }

 private:
  // False means that nothing was played and the caller should keep the time silently. A write that
  // fails later still gives true, so the sound is not followed by a silent repeat.
  bool PlayOnDevice(const WavSound& sound, uint64_t generation) {
    const char* device = std::getenv("TELVANE_SOUND_DEVICE");
    if (!device || !*device) device = "default";
    if (std::strcmp(device, "none") == 0) return false;
    const Alsa& alsa = Alsa::Get();
    if (!alsa.ok) return false;
    void* pcm = nullptr;
    if (alsa.open(&pcm, device, kPlayback, 0) < 0 || !pcm) return false;
    if (alsa.setParams(pcm, sound.bits == 8 ? kFormatU8 : kFormatS16, kInterleaved, unsigned(sound.channels),
                       unsigned(sound.rate), 1, 200000) < 0) {
      alsa.close(pcm);
      return false;
    }
    // ParseWav limits the format, so a frame has 1 to 4 bytes: 16-bit stereo gives 2 * 16 / 8 = 4.
    // An incomplete frame at the end is left out by the division below.
    const size_t frameBytes = size_t(sound.channels * sound.bits / 8);
    // At 44100 Hz this is 2205 frames. The lowest rate ParseWav accepts, 1000, still gives 50, so
    // a chunk is never empty.
    const size_t chunkFrames = size_t(sound.rate / 20);  // 50 ms between checks for a newer sound
    size_t done = 0;
    const size_t frames = sound.samples.size() / frameBytes;
    bool cut = false;
    while (done < frames) {
      if (!Current(generation)) {
        cut = true;
        break;
      }
      const size_t want = std::min(chunkFrames, frames - done);
      long n = alsa.write(pcm, sound.samples.data() + done * frameBytes, want);
      // A successful recovery, as after an underrun, counts as zero frames written, so the same
      // chunk is tried again. A short write likewise advances only by what was taken.
      if (n < 0) n = alsa.recover(pcm, int(n), 1) < 0 ? -1 : 0;
      if (n < 0) break;
      done += size_t(n);
    }
    // Drop discards what is still buffered so that a replaced sound falls silent at once; drain
    // waits until the buffer has been heard.
    if (cut)
      alsa.drop(pcm);
    else
      alsa.drain(pcm);
    alsa.close(pcm);
    return true;
  }

  void PlaySilently(const WavSound& sound, uint64_t generation) { WaitCurrent(generation, sound.DurationMs()); }

  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t generation_ = 0;
  // Empty means idle; Busy depends on End or Stop clearing it.
  std::string playing_;
};

BOOL Start(const std::string& path, DWORD flags) {
  Player& player = Player::Get();
  // Tested before the flags, so a stop request works even with SND_NOSTOP.
  if (path.empty()) {
    player.Stop();
    return TRUE;
  }
  if (flags & SND_MEMORY) return FALSE;
  if ((flags & SND_NOSTOP) && player.Busy()) return FALSE;
  std::ifstream in(path, std::ios::binary);
  if (!in) return FALSE;
  // Read in pieces up to one byte past the bound: a short sound costs its own size, not the bound's.
  std::string bytes;
  char piece[64 * 1024];
  // The last read usually comes up short and fails the stream, yet gcount still tells how many
  // bytes arrived; the next read then gives zero and ends the loop.
  while (bytes.size() <= kMaxWavBytes && in.read(piece, sizeof piece).gcount() > 0)
    bytes.append(piece, size_t(in.gcount()));
  WavSound sound;
  if (bytes.size() > kMaxWavBytes || !ParseWav(bytes, &sound)) {
    player.Stop();
    return FALSE;
  }
  // Taken on the calling thread, before any new thread runs, so the order of the calls decides
  // which sound is newest, not the order in which threads get going.
  const uint64_t generation = player.Begin(path);
  // A loop without SND_ASYNC would hold the caller until another thread stopped it, so it plays
  // once.
  const bool loop = (flags & SND_LOOP) && (flags & SND_ASYNC);
  if (flags & SND_ASYNC) {
    RunOnOwnThread([sound = std::move(sound), generation, loop] { Player::Get().Play(sound, generation, loop); });
  } else {
    player.Play(sound, generation, false);
  }
  return TRUE;
}

}  // namespace

// 88200 bytes of 16-bit stereo at 44100 Hz are 22050 frames, hence 500 ms. The 64-bit arithmetic
// leaves room for the multiplication by 1000, and an unset format gives 0 instead of a division by
// zero.
int WavSound::DurationMs() const {
  const long long frameBytes = (long long)channels * bits / 8;
  if (rate <= 0 || frameBytes <= 0) return 0;
  return int((long long)samples.size() / frameBytes * 1000 / rate);
}

// Walks the chunks after the 12-byte header, skipping unknown ones, and stops at the first data
// chunk. The result is written only on success.
bool ParseWav(const std::string& b, WavSound* out) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
  WavSound w;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string id = b.substr(at, 4);
    const uint64_t size = U32(b, at + 4);
    const size_t body = at + 8;
    // The loop condition guarantees body <= b.size(), so the subtraction cannot wrap.
    const size_t present = size_t(std::min<uint64_t>(size, b.size() - body));
    if (id == "fmt ") {
      if (present < 16 || U16(b, body) != 1) return false;  // PCM only
      w.channels = U16(b, body + 2);
      w.rate = int(U32(b, body + 4));
      w.bits = U16(b, body + 14);
      if ((w.channels != 1 && w.channels != 2) || (w.bits != 8 && w.bits != 16) || w.rate < 1000 || w.rate > 192000)
        return false;
      haveFormat = true;
    } else if (id == "data") {
      // Samples mean nothing without a format, so the format chunk has to come first.
      if (!haveFormat) return false;
      w.samples = b.substr(body, present);
      *out = std::move(w);
      return true;
    }
    // Chunks are padded to even length: a 5-byte body at 20 ends at 25, and the next chunk starts
    // at 26.
    at = body + present + (present & 1);
  }
  return false;
}

std::string PlayingSound() { return Player::Get().Playing(); }

}  // namespace win

BOOL PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags) {
  if (!sound) return win::Start({}, flags);
  if ((flags & SND_PURGE) && !*sound) return win::Start({}, flags);
  return win::Start(win::ToNativePath(sound), flags);
}

BOOL PlaySoundA(LPCSTR sound, HMODULE, DWORD flags) {
  if (!sound) return win::Start({}, flags);
  return win::Start(win::ToNativePath(sound), flags);
}
