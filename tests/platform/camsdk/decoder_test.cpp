// The player's decoding alone: clean clips decode frame for frame, damaged input never yields a picture that
// crashes or lingers (a clean key frame brings the right picture back), and frames copy out as YUV 4:2:0 planes
// of the size the position page expects; scaling into a window's own rows touches nothing past them.
#include "platform/camsdk/player/VideoDecoder.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/platform/camsdk/H264Clip.h"

namespace {

using camsdk::player::CopyYuv420;
using camsdk::player::FramePtr;
using camsdk::player::FrameScaler;
using camsdk::player::VideoDecoder;
using camsdktest::EncodedFrame;

constexpr uint8_t kRedLuma = 82, kBlueLuma = 41;  // BT.601 limited range

uint8_t LumaAt(const AVFrame& frame, int x, int y) { return frame.data[0][y * frame.linesize[0] + x]; }

void ExpectRedBlue(const AVFrame& frame) {
  EXPECT_NEAR(LumaAt(frame, frame.width / 4, frame.height / 2), kRedLuma, 6);
  EXPECT_NEAR(LumaAt(frame, frame.width * 3 / 4, frame.height / 2), kBlueLuma, 6);
}

class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clip = camsdktest::EncodeClip({});
    ASSERT_EQ(clip.size(), 10u);
    ASSERT_TRUE(clip[0].key);
    ASSERT_TRUE(decoder.Open(nullptr, 0));
  }
  std::vector<EncodedFrame> clip;
  VideoDecoder decoder;
};

TEST_F(DecoderTest, ACleanClipGivesOnePicturePerFrame) {
  int pictures = 0;
  for (const EncodedFrame& frame : clip) {
    FramePtr picture;
    ASSERT_EQ(decoder.Decode(frame.data.data(), static_cast<int>(frame.data.size()), picture),
              VideoDecoder::Result::Picture);
    ++pictures;
    EXPECT_EQ(picture->width, 160);
    EXPECT_EQ(picture->height, 90);
    ExpectRedBlue(*picture);
  }
  EXPECT_EQ(pictures, 10);
}

// Whatever arrives, decoding goes on without a crash, and the next clean key frame shows the right picture.
TEST_F(DecoderTest, DamagedInputNeverCrashesAndAKeyFrameRecovers) {
  const std::vector<uint8_t> key = clip[0].data;
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
  } cases[] = {
      {"no start code", [] { return std::vector<uint8_t>(300, 0xA7); }},
      {"bogus unit", [] {
         std::vector<uint8_t> b = {0, 0, 0, 1, 0x65};
         for (int i = 0; i < 500; ++i) b.push_back(static_cast<uint8_t>(i * 37));
         return b;
       }},
      {"key frame cut in half", [&] { return std::vector<uint8_t>(key.begin(), key.begin() + key.size() / 2); }},
      {"key frame with flipped bytes", [&] {
         std::vector<uint8_t> b = key;
         for (size_t i = 40; i < b.size(); i += 7) b[i] ^= 0x5A;
         return b;
       }},
      {"parameter sets damaged", [&] {
         std::vector<uint8_t> b = key;
         for (size_t i = 5; i < 20 && i < b.size(); ++i) b[i] = 0xFF;
         return b;
       }},
      {"one byte", [] { return std::vector<uint8_t>{0}; }},
      {"a frame before any key frame", [&] { return clip[1].data; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(decoder.Open(nullptr, 0));
    const std::vector<uint8_t> bad = c.bytes();
    FramePtr picture;
    for (int i = 0; i < 3; ++i) decoder.Decode(bad.data(), static_cast<int>(bad.size()), picture);
    decoder.Flush();
    picture.reset();
    ASSERT_EQ(decoder.Decode(key.data(), static_cast<int>(key.size()), picture), VideoDecoder::Result::Picture);
    ExpectRedBlue(*picture);
  }
  FramePtr none;
  EXPECT_EQ(decoder.Decode(nullptr, 10, none), VideoDecoder::Result::Error);
  EXPECT_EQ(decoder.Decode(key.data(), 0, none), VideoDecoder::Result::Error);
}

TEST(YuvCopyTest, PlanesFollowTheLumaStrideAndTooSmallAreasGiveTheNeededSize) {
  struct Case {
    int width, height;
    int64_t needed;  // luma stride x height + 2 x (stride / 2) x ((height + 1) / 2)
  } cases[] = {{160, 90, 160 * 90 + 2 * 80 * 45}, {5, 3, 6 * 3 + 2 * 3 * 2}, {2, 2, 4 + 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    std::vector<uint8_t> bgra(static_cast<size_t>(c.width * c.height * 4), 0x80);
    FramePtr frame = camsdk::player::FrameFromBgra(bgra.data(), c.width, c.height, c.width * 4);
    ASSERT_TRUE(frame);
    int stride = 0;
    EXPECT_EQ(CopyYuv420(*frame, nullptr, 0, &stride), -c.needed);
    std::vector<uint8_t> area(static_cast<size_t>(c.needed) + 16, 0xEE);
    EXPECT_EQ(CopyYuv420(*frame, area.data(), c.needed - 1, &stride), -c.needed);
    EXPECT_EQ(CopyYuv420(*frame, area.data(), c.needed, &stride), c.needed);
    EXPECT_EQ(stride, (c.width + 1) & ~1);
    EXPECT_EQ(area[static_cast<size_t>(c.needed)], 0xEE);  // nothing written past the planes
  }
}

TEST_F(DecoderTest, DecodedFramesCopyOutWithTheirColours) {
  FramePtr picture;
  ASSERT_EQ(decoder.Decode(clip[0].data.data(), static_cast<int>(clip[0].data.size()), picture),
            VideoDecoder::Result::Picture);
  std::vector<uint8_t> area(160 * 90 * 3 / 2);
  int stride = 0;
  ASSERT_EQ(CopyYuv420(*picture, area.data(), static_cast<int64_t>(area.size()), &stride), 160 * 90 * 3 / 2);
  EXPECT_NEAR(area[45 * 160 + 40], kRedLuma, 6);
  EXPECT_NEAR(area[45 * 160 + 120], kBlueLuma, 6);
  const uint8_t* v = area.data() + 160 * 90 + 80 * 45;  // the second chroma plane (red-difference)
  EXPECT_GT(v[20 * 80 + 20], 200);                      // red on the left
  EXPECT_LT(v[20 * 80 + 60], 128);
}

// The player scales straight into a window's surface: the picture lands in the given rows, opaque and in its
// colours, and not one byte past each row's width (the gap up to the stride, the memory after the last row) is
// written; widths that are not whole vector blocks are refused rather than risked.
TEST_F(DecoderTest, ScalingIntoGivenRowsStaysInsideThem) {
  FramePtr picture;
  ASSERT_EQ(decoder.Decode(clip[0].data.data(), static_cast<int>(clip[0].data.size()), picture),
            VideoDecoder::Result::Picture);
  struct Case {
    int width, height, gap;  // gap: bytes between one row's end and the next row's start
  };
  constexpr uint8_t kUntouched = 0xA5;
  for (const Case& c : {Case{16, 9, 0}, Case{240, 135, 0}, Case{480, 270, 0}, Case{160, 90, 64}, Case{32, 200, 4}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " gap " + std::to_string(c.gap));
    const int stride = c.width * 4 + c.gap;
    constexpr size_t kAfter = 4096;
    std::vector<uint8_t> memory(static_cast<size_t>(stride) * c.height + kAfter, kUntouched);
    FrameScaler scaler;
    ASSERT_TRUE(scaler.ToBgra(*picture, c.width, c.height, memory.data(), stride));
    for (int y = 0; y < c.height; ++y) {
      const uint8_t* row = memory.data() + static_cast<size_t>(y) * stride;
      for (int x = c.width * 4; x < stride; ++x) ASSERT_EQ(row[x], kUntouched) << "row " << y;
    }
    for (size_t i = static_cast<size_t>(stride) * c.height; i < memory.size(); ++i)
      ASSERT_EQ(memory[i], kUntouched) << "byte " << i << " after the rows";
    const uint8_t* middle = memory.data() + static_cast<size_t>(c.height / 2) * stride;
    const uint8_t* left = middle + (c.width / 4) * 4;       // B, G, R, A
    const uint8_t* right = middle + (c.width * 3 / 4) * 4;
    EXPECT_GT(left[2], 200);
    EXPECT_LT(left[0], 60);
    EXPECT_GT(right[0], 200);
    EXPECT_LT(right[2], 60);
    EXPECT_EQ(left[3], 255);
    EXPECT_EQ(right[3], 255);
  }
  std::vector<uint8_t> memory(100 * 4 * 50, kUntouched);
  FrameScaler scaler;
  EXPECT_FALSE(scaler.ToBgra(*picture, 100, 50, memory.data(), 100 * 4));
  EXPECT_EQ(memory[0], kUntouched);
}

// A pane's scaler meets one size after another (a layout change, a pane maximised and back), odd widths among
// them: the scaler keeps its context between frames of one size, so each new size must give a picture of exactly
// that size, red on the left and blue on the right, never one scaled for the size before.
TEST_F(DecoderTest, AScalerFollowsEverySizeItIsGiven) {
  FramePtr picture;
  ASSERT_EQ(decoder.Decode(clip[0].data.data(), static_cast<int>(clip[0].data.size()), picture),
            VideoDecoder::Result::Picture);
  FrameScaler scaler;
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{101, 57}, Size{101, 57}, Size{160, 90}, Size{101, 57}, Size{477, 269}, Size{75, 201}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const uint8_t* rows = scaler.ToBgra(*picture, size.width, size.height);
    ASSERT_NE(rows, nullptr);
    for (int y : {0, size.height / 2, size.height - 1}) {
      const uint8_t* row = rows + static_cast<size_t>(y) * size.width * 4;  // B, G, R, A
      for (int x : {0, size.width / 4 + 1}) {
        EXPECT_GT(row[x * 4 + 2], 200) << x << "," << y;
        EXPECT_LT(row[x * 4], 60) << x << "," << y;
      }
      for (int x : {size.width * 3 / 4 - 1, size.width - 1}) {
        EXPECT_GT(row[x * 4], 200) << x << "," << y;
        EXPECT_LT(row[x * 4 + 2], 60) << x << "," << y;
      }
    }
  }
}

}  // namespace
