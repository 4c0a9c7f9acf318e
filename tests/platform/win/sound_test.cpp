// PlaySound: which WAV files play, and one sound at a time: asynchronous starts return at once, a new sound
// replaces the one playing, a null name stops it. The tests ask for no device, so the sounds play silently and
// keep their time.
#include "platform/win/sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

// The tests build WAV images in memory and either parse them directly or write them to the
// temporary directory and play them by path. win::PlayingSound gives the path of the current
// sound, or an empty string when there is none, and the tests follow starts, replacements and
// stops through it. That state outlives a single test, so the fixture stops any sound left over.
// Sounds of 60 s are sure to be still playing when checked, while those of 100 ms are short enough
// to wait for.
std::string Wav(int rate, int channels, int bits, size_t dataBytes, int format = 1, long long announced = -1) {
  // RIFF numbers are little-endian, lowest byte first. The braces build the string from single
  // characters, so zero bytes are kept.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string fmt = u16(uint16_t(format)) + u16(uint16_t(channels)) + u32(uint32_t(rate)) +
                    u32(uint32_t(rate * channels * bits / 8)) + u16(uint16_t(channels * bits / 8)) +
                    u16(uint16_t(bits));
  // A LIST chunk of odd size comes before fmt. Its pad byte is not counted in its size, so a
  // reader must step over 4 + 4 + 3 + 1 = 12 bytes to reach fmt. A non-negative announced replaces
  // the true size in the data header.
  std::string body = "WAVE" + std::string("LIST") + u32(3) + "abc" + std::string(1, '\0') + "fmt " +
                     u32(uint32_t(fmt.size())) + fmt + "data" +
                     u32(uint32_t(announced < 0 ? (long long)dataBytes : announced)) + std::string(dataBytes, '\x10');
  return "RIFF" + u32(uint32_t(body.size())) + body;
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
  const std::string path = testing::TempDir() + name;
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before anyone opens the path.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(Sound, WavFormats) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    // Data bytes divided by bytes per second: 16000 / (8000 * 2) is 1000 ms, 2001 / (10000 * 2)
    // rounds down to 100 ms, and the cut file has 800 / 16000, or 50 ms.
    int durationMs;
  } cases[] = {
      {"16-bit mono", Wav(8000, 1, 16, 16000), true, 1000},
      {"8-bit stereo, odd chunk padded", Wav(10000, 2, 8, 2001), true, 100},
      {"data longer than the file is cut", Wav(8000, 1, 16, 800, 1, 1000000), true, 50},
      {"compressed format", Wav(8000, 1, 16, 800, 2), false, 0},
      {"24-bit", Wav(8000, 1, 24, 800), false, 0},
      {"not RIFF", "RIFX" + Wav(8000, 1, 16, 80).substr(4), false, 0},
      {"truncated header", Wav(8000, 1, 16, 80).substr(0, 30), false, 0},
      {"empty", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win::WavSound w;
    ASSERT_EQ(win::ParseWav(c.bytes, &w), c.ok);
    if (c.ok) {
      EXPECT_EQ(w.DurationMs(), c.durationMs);
    }
  }
}

class SoundPlay : public testing::Test {
 protected:
  void SetUp() override { setenv("TELVANE_SOUND_DEVICE", "none", 1); }
  void TearDown() override { PlaySoundA(nullptr, nullptr, 0); }
  // Polls for about two seconds, then asks once more for the result, so f must be repeatable and
  // stay true once it has become true.
  static bool Eventually(const std::function<bool()>& f) {
    for (int i = 0; i < 400 && !f(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return f();
  }
};

TEST_F(SoundPlay, ANewSoundReplacesThePlayingOneAndNullStops) {
  const std::string a = WriteFile("a.wav", Wav(8000, 1, 16, 960000));  // 60 s
  const std::string b = WriteFile("b.wav", Wav(8000, 1, 16, 960000));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PlaySoundA(a.c_str(), nullptr, SND_FILENAME | SND_ASYNC));
  // The limit is generous for a slow machine but well below the 60 s that a synchronous call would
  // take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "asynchronous: returns at once";
  EXPECT_EQ(win::PlayingSound(), a);
  // With SND_NOSTOP the call gives way to the sound already playing. The same call without the
  // flag then takes its place.
  EXPECT_FALSE(PlaySoundA(b.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NOSTOP));
  ASSERT_TRUE(PlaySoundA(b.c_str(), nullptr, SND_FILENAME | SND_ASYNC));
  EXPECT_EQ(win::PlayingSound(), b);
  ASSERT_TRUE(PlaySoundW(nullptr, nullptr, 0));
  EXPECT_EQ(win::PlayingSound(), "");
}

TEST_F(SoundPlay, SynchronousSoundsTakeTheirTimeAndUnreadableOnesFail) {
  const std::string shortSound = WriteFile("short.wav", Wav(8000, 1, 16, 1600));  // 100 ms
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PlaySoundA(shortSound.c_str(), nullptr, SND_FILENAME | SND_SYNC));
  // Ten milliseconds less than the sound's length, to allow for timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
  EXPECT_EQ(win::PlayingSound(), "");

  const std::string async = WriteFile("async.wav", Wav(8000, 1, 16, 1600));
  ASSERT_TRUE(PlaySoundW(L"", nullptr, SND_PURGE));
  ASSERT_TRUE(PlaySoundA(async.c_str(), nullptr, SND_FILENAME | SND_ASYNC));
  EXPECT_TRUE(Eventually([] { return win::PlayingSound().empty(); })) << "an asynchronous sound ends by itself";

  // Even for an asynchronous start, a file that is missing or cannot be parsed has to be noticed
  // before the call returns, because the result is the only report.
  EXPECT_FALSE(PlaySoundA((testing::TempDir() + "missing.wav").c_str(), nullptr, SND_FILENAME | SND_ASYNC));
  EXPECT_FALSE(PlaySoundA(WriteFile("bad.wav", "not a sound").c_str(), nullptr, SND_FILENAME | SND_ASYNC));
}

}  // namespace
