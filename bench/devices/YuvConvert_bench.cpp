// The position correction page's YUV 4:2:0 to 24-bit conversion against libswscale converting the same frames
// (yuv420p to bgr24, same size) in the same run, for a 3840 x 2160, a 1920 x 1080 and a 1280 x 720 frame. The
// page's pass runs every 30 ms and converts a 4K main frame and a 720p sub frame.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

#include "bench/common/RatioReport.h"
#include "client/devices/YuvConvert.h"

namespace {

// Both benchmarks build the same Frame for a given size and convert it again and again into its
// out buffer, differing only in the converter they call. The planes are filled before timing
// starts, from a fixed seed, so both sides read identical bytes. main then pairs the two timings
// of each size.
struct Frame {
  // u, v and out are sized from luma, so luma must stay declared before them. A quarter of luma
  // fits a chroma plane only when both sides are even: 1280 x 720 gives 921,600 luma bytes,
  // 230,400 for each of u and v, and 2,764,800 for out.
  Frame(int w, int h) : width(w), height(h), luma(static_cast<size_t>(w) * h), u(luma.size() / 4), v(luma.size() / 4),
                        out(luma.size() * 3) {
    uint32_t seed = 12345;
    // The product wraps modulo 2^32, and bits 16 to 23 are taken because the low bits of such a
    // generator repeat after short periods.
    const auto next = [&seed] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
    for (auto& b : luma) b = next();
    for (auto& b : u) b = next();
    for (auto& b : v) b = next();
  }
  int width;
  int height;
  std::vector<uint8_t> luma, u, v, out;
};

void BM_Yuv420ToBgr24(benchmark::State& state) {
  Frame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    Yuv420ToBgr24(frame.out.data(), frame.width * 3, frame.luma.data(), frame.u.data(), frame.v.data(), frame.width,
                  frame.width / 2, frame.width, frame.height);
    benchmark::DoNotOptimize(frame.out.data());
  }
}

void BM_SwsYuv420pToBgr24(benchmark::State& state) {
  Frame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // Created ahead of the loop, so that its setup is not timed.
  SwsContext* context = sws_getContext(frame.width, frame.height, AV_PIX_FMT_YUV420P, frame.width, frame.height,
                                       AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
  if (context == nullptr) {
    state.SkipWithError("no swscale context");
    return;
  }
  const uint8_t* planes[3] = {frame.luma.data(), frame.u.data(), frame.v.data()};
  const int strides[3] = {frame.width, frame.width / 2, frame.width / 2};
  uint8_t* outPlanes[1] = {frame.out.data()};
  const int outStrides[1] = {frame.width * 3};
  for (auto _ : state) {
    sws_scale(context, planes, strides, 0, frame.height, outPlanes, outStrides);
    benchmark::DoNotOptimize(frame.out.data());
  }
  sws_freeContext(context);
}

// The sizes become part of the name, as in BM_Yuv420ToBgr24/3840/2160, which main must spell
// exactly.
BENCHMARK(BM_Yuv420ToBgr24)->Args({3840, 2160})->Args({1920, 1080})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwsYuv420pToBgr24)->Args({3840, 2160})->Args({1920, 1080})->Args({1280, 720})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(
      argc, argv,
      {{"yuv420 to bgr24 3840x2160", "BM_Yuv420ToBgr24/3840/2160", "BM_SwsYuv420pToBgr24/3840/2160", 3.0},
       {"yuv420 to bgr24 1920x1080", "BM_Yuv420ToBgr24/1920/1080", "BM_SwsYuv420pToBgr24/1920/1080", 3.0},
       {"yuv420 to bgr24 1280x720", "BM_Yuv420ToBgr24/1280/720", "BM_SwsYuv420pToBgr24/1280/720", 3.0}});
}
