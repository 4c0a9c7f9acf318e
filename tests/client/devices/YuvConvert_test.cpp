// The YUV 4:2:0 conversion: the golden pixels of black, near-white, clamped white, grey and a pixel whose red
// value clamps from below; one chroma sample per 2 x 2 block; odd widths and heights reusing the chroma sample
// before them within exactly sized buffers; and frame records whose header or size does not fit refused.
#include "client/devices/YuvConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Runs the converter on a 2 x 2 frame of one colour and returns the first pixel. The addresses of
// the two chroma parameters serve as one-byte planes, which is all a 2 x 2 frame needs. The output
// line of 6 bytes is 2 pixels of 3 bytes. The bytes are widened to int so that a mismatch prints
// as numbers.
std::array<int, 3> Convert(uint8_t y, uint8_t u, uint8_t v) {
  const uint8_t luma[4] = {y, y, y, y};
  uint8_t out[2 * 6] = {};
  EXPECT_EQ(Yuv420ToBgr24(out, 6, luma, &u, &v, 2, 1, 2, 2), 0);
  return {out[0], out[1], out[2]};
}

TEST(YuvConvert, GoldenPixels) {
  // The last case worked through: luma 100 gives 84 * 9535 = 800940, with chroma offsets u 72 and
  // v -78. The first byte is 800940 - 78 * 13074, which is negative and clamps to 0. The second is
  // 1089804 >> 13 = 133 and the third 1991172 >> 13 = 243.
  struct Case {
    uint8_t y, u, v;
    std::array<int, 3> bytes;
  } cases[] = {{16, 128, 128, {0, 0, 0}},       {235, 128, 128, {254, 254, 254}}, {236, 128, 128, {255, 255, 255}},
               {128, 128, 128, {130, 130, 130}}, {100, 200, 50, {0, 133, 243}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.y) << "," << int(c.u) << "," << int(c.v));
    EXPECT_EQ(Convert(c.y, c.u, c.v), c.bytes);
  }
}

// Exactly sized heap planes, so that a read or write past them is a sanitizer report.
struct OddFrame {
  // The chroma sizes round down, so a 5 x 3 frame owns 2 x 1 samples and has none for its last
  // column and last row.
  OddFrame(int w, int h) : width(w), height(h) {
    luma = std::make_unique<uint8_t[]>(static_cast<size_t>(w) * h);
    u = std::make_unique<uint8_t[]>(static_cast<size_t>(w / 2) * (h / 2));
    v = std::make_unique<uint8_t[]>(static_cast<size_t>(w / 2) * (h / 2));
    out = std::make_unique<uint8_t[]>(static_cast<size_t>(w) * h * 3);
    std::fill_n(luma.get(), w * h, 128);
    for (int i = 0; i < (w / 2) * (h / 2); ++i) {
      // The u samples rise by one per block while v stays neutral. One step already shows: 100
      // gives a blue of 73 and 101 gives 75.
      u[i] = static_cast<uint8_t>(100 + i);
      v[i] = 128;
    }
  }
  int Run() { return Yuv420ToBgr24(out.get(), width * 3, luma.get(), u.get(), v.get(), width, width / 2, width, height); }
  // Blue is the third byte of a pixel and depends on luma and u only, so it reveals which u sample
  // was used.
  int Blue(int x, int y) { return out[(static_cast<size_t>(y) * width + x) * 3 + 2]; }
  int width, height;
  std::unique_ptr<uint8_t[]> luma, u, v, out;
};

TEST(YuvConvert, OddEdgesReuseTheChromaSampleBeforeThem) {
  OddFrame frame(5, 3);  // chroma 2 x 1
  ASSERT_EQ(frame.Run(), 0);
  EXPECT_EQ(frame.Blue(0, 0), frame.Blue(1, 1)) << "a 2 x 2 block shares its chroma";
  EXPECT_NE(frame.Blue(1, 0), frame.Blue(2, 0)) << "the next block has its own";
  // Column 4 would ask for chroma sample 4 / 2 = 2, but the line ends at sample 1, so it shares
  // the sample of columns 2 and 3.
  EXPECT_EQ(frame.Blue(4, 0), frame.Blue(3, 0)) << "the odd last column reuses the sample before it";
  EXPECT_EQ(frame.Blue(4, 2), frame.Blue(3, 1)) << "and the odd last row too";
}

// Every pixel of a frame wide enough for the vector path (and with a ragged tail) against the formula itself.
TEST(YuvConvert, WideFramesMatchTheFormulaEverywhere) {
  const int width = 53, height = 6;
  std::vector<uint8_t> luma(width * height), u((width / 2) * (height / 2)), v(u.size());
  uint32_t seed = 7;
  // A fixed seed and wrapping unsigned arithmetic give the same bytes on each run, so a failing
  // pixel can be reproduced.
  const auto next = [&seed] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
  for (auto& b : luma) b = next();
  for (size_t i = 0; i < u.size(); ++i) u[i] = next(), v[i] = next();
  std::vector<uint8_t> out(width * height * 3);
  ASSERT_EQ(Yuv420ToBgr24(out.data(), width * 3, luma.data(), u.data(), v.data(), width, width / 2, width, height), 0);
  const auto clamp = [](int value) { return std::clamp(value >> 13, 0, 255); };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Column 52 would map to chroma column 26, one past the last, hence the minimum with 25.
      const int chroma = (y / 2) * (width / 2) + std::min(x / 2, width / 2 - 1);
      const int c = (luma[y * width + x] - 16) * 9535, cu = u[chroma] - 128, cv = v[chroma] - 128;
      const uint8_t* pixel = &out[(y * width + x) * 3];
      ASSERT_EQ(pixel[0], clamp(c + cv * 13074)) << x << "," << y;
      ASSERT_EQ(pixel[1], clamp(c - cv * 6660 - cu * 3203)) << x << "," << y;
      ASSERT_EQ(pixel[2], clamp(c + cu * 16531)) << x << "," << y;
    }
  }
}

TEST(YuvConvert, RefusesWhatDoesNotFit) {
  uint8_t plane[16] = {};
  uint8_t out[64] = {};
  EXPECT_EQ(Yuv420ToBgr24(out, 3, plane, plane, plane, 1, 1, 1, 1), -1) << "smaller than 2 x 2";
  EXPECT_EQ(Yuv420ToBgr24(out, 6, plane, plane, plane, 1, 1, 2, 2), -1) << "luma line shorter than the width";
  EXPECT_EQ(Yuv420ToBgr24(out, 5, plane, plane, plane, 2, 1, 2, 2), -1) << "output line too short";

  const int width = 4, height = 4;
  std::vector<uint8_t> record(FrameRecordBytes(height, width), 0);
  const int32_t header[4] = {width, width / 2, width / 2, 0};
  std::memcpy(record.data(), header, sizeof header);
  std::vector<uint8_t> output(width * height * 3);
  // FrameToBgr24 answers 1 for success and 0 for a refusal, unlike Yuv420ToBgr24 with its 0 and
  // -1.
  EXPECT_EQ(FrameToBgr24(width, height, record.data(), record.size(), output.data(), width * 3, output.size()), 1);
  EXPECT_EQ(FrameToBgr24(width, height, record.data(), record.size() - 1, output.data(), width * 3, output.size()), 0)
      << "a record one byte short";
  EXPECT_EQ(FrameToBgr24(width, height, record.data(), record.size(), output.data(), width * 3, output.size() - 1), 0)
      << "an output one byte short";
  const int32_t wide[4] = {4096, 2048, 2048, 0};
  // Only the header changes; both buffers keep the sizes that were accepted above, so the refusal
  // can come from the line lengths alone.
  std::memcpy(record.data(), wide, sizeof wide);
  EXPECT_EQ(FrameToBgr24(width, height, record.data(), record.size(), output.data(), width * 3, output.size()), 0)
      << "a header whose lines run past the record";
}

}  // namespace
