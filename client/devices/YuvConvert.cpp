/*
 * Turns planar 4:2:0 frames into interleaved 24-bit pixels with integer arithmetic. FrameToBgr24
 * takes the line lengths from the record's header, checks that the planes and the output fit, and
 * passes plane pointers to Yuv420ToBgr24. That function goes through the picture two rows at a
 * time: SpreadChroma looks up the terms of one chroma row, and ConvertRow combines them with each
 * luma row of the pair. The tables must be filled before SpreadChroma runs, which Yuv420ToBgr24
 * sees to.
 */
#include "client/devices/YuvConvert.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int kShift = 13;

struct YuvTables {
  int32_t luma[256];
  int32_t blueU[256];
  int32_t greenU[256];
  int32_t greenV[256];
  int32_t redV[256];
};

YuvTables g_tables;
std::once_flag g_tablesOnce;

void FillTables() {
  for (int i = 0; i < 256; ++i) {
    // The factors carry 13 fraction bits that Clamp shifts away, cutting off rather than rounding:
    // luma 235 with neutral chroma 128 gives 219 * 9535 = 2088165, which shifts down to 254.
    g_tables.luma[i] = (i - 16) * 9535;
    g_tables.blueU[i] = (i - 128) * 16531;
    g_tables.greenU[i] = (i - 128) * 3203;
    g_tables.greenV[i] = (i - 128) * 6660;
    g_tables.redV[i] = (i - 128) * 13074;
  }
}

constexpr int32_t kLumaFactor = 9535;  // the luma table's step: luma[i] = (i - 16) * kLumaFactor

inline uint8_t Clamp(int32_t value) {
  // The shift comes before the range test and keeps the sign, so a negative sum is still negative
  // here and becomes 0.
  value >>= kShift;
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The chroma terms of a pair of rows, spread to one entry per pixel so that the row loops below are plain
// element-wise arithmetic the compiler turns into vector code. Grown, never shrunk (no allocation in a pass of
// steady size).
struct RowTerms {
  std::vector<int32_t> red, green, blue;
  void Fit(int width) {
    // The three vectors are resized together, so the size of red stands for all of them.
    if (static_cast<int>(red.size()) >= width) return;
    red.resize(width), green.resize(width), blue.resize(width);
  }
};

// Needs a width of at least 2, because the odd-column loop reads the entry before x. With width 5
// and chromaWidth 2, the pairs fill entries 0 to 3 and entry 4 copies entry 3.
void SpreadChroma(RowTerms& terms, const uint8_t* u, const uint8_t* v, int width, int chromaWidth) {
  const YuvTables& t = g_tables;
  int32_t* __restrict red = terms.red.data();
  int32_t* __restrict green = terms.green.data();
  int32_t* __restrict blue = terms.blue.data();
  const int pairs = std::min(width / 2, chromaWidth);
  for (int i = 0; i < pairs; ++i) {
    red[2 * i] = red[2 * i + 1] = t.redV[v[i]];
    // Both chroma parts of green are summed here as positive factors; the row code subtracts the
    // sum.
    green[2 * i] = green[2 * i + 1] = t.greenV[v[i]] + t.greenU[u[i]];
    blue[2 * i] = blue[2 * i + 1] = t.blueU[u[i]];
  }
  // An odd last column reuses the sample before it.
  for (int x = 2 * pairs; x < width; ++x) {
    red[x] = red[x - 1];
    green[x] = green[x - 1];
    blue[x] = blue[x - 1];
  }
}

// Starting at from lets the vector version hand over the pixels left after its last full block of
// 16.
void ConvertRowPlain(RowTerms& terms, uint8_t* __restrict out, const uint8_t* __restrict y, int from, int width) {
  for (int x = from; x < width; ++x) {
    const int32_t c = (static_cast<int32_t>(y[x]) - 16) * kLumaFactor;
    out[3 * x] = Clamp(c + terms.red[x]);
    out[3 * x + 1] = Clamp(c - terms.green[x]);
    out[3 * x + 2] = Clamp(c + terms.blue[x]);
  }
}

#if defined(__x86_64__)
// 16 pixels at a time: the products in 32 bits (madd of 16-bit pairs), the clamp by saturating packs, and the
// three planes interleaved into 48 bytes by byte shuffles. Taken only where the processor has SSSE3.
struct InterleaveMasks {
  __m128i m[3][3];  // [output chunk][plane]
  InterleaveMasks() {
    for (int chunk = 0; chunk < 3; ++chunk) {
      for (int plane = 0; plane < 3; ++plane) {
        alignas(16) int8_t bytes[16];
        for (int k = 0; k < 16; ++k) {
          const int position = chunk * 16 + k;
          // A shuffle index with its top bit set writes zero, so the three shuffled planes can
          // simply be ORed together. Output byte 16 (chunk 1, k 0) has remainder 1 and quotient 5:
          // plane 1 supplies its byte 5, the middle byte of pixel 5, and the other two planes
          // supply zero.
          bytes[k] = position % 3 == plane ? static_cast<int8_t>(position / 3) : static_cast<int8_t>(-128);
        }
        m[chunk][plane] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
      }
    }
  }
};

__attribute__((target("ssse3"))) inline __m128i Channel8(__m128i c0, __m128i c1, const int32_t* terms, int sign) {
  const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(terms));
  const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(terms + 4));
  const __m128i v0 = _mm_srai_epi32(sign > 0 ? _mm_add_epi32(c0, t0) : _mm_sub_epi32(c0, t0), kShift);
  const __m128i v1 = _mm_srai_epi32(sign > 0 ? _mm_add_epi32(c1, t1) : _mm_sub_epi32(c1, t1), kShift);
  // After the shift the sums lie within a few hundred of zero, so packing to 16 bits loses
  // nothing; the cut to 0..255 comes later in the unsigned pack.
  return _mm_packs_epi32(v0, v1);  // 8 x int16
}

__attribute__((target("ssse3"))) void ConvertRowSsse3(RowTerms& terms, uint8_t* out, const uint8_t* y, int width) {
  static const InterleaveMasks masks;
  const __m128i zero = _mm_setzero_si128();
  const __m128i offset = _mm_set1_epi16(16);
  // The factor has to stay below 32768, since madd reads it as a signed 16-bit number.
  const __m128i factor = _mm_set1_epi32(kLumaFactor);  // (kLumaFactor, 0) pairs for madd
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
    __m128i planes[3][2];
    for (int half = 0; half < 2; ++half) {
      // Widening to 16 bits first lets luma below 16 go negative, as in the plain version: 0
      // becomes -16.
      const __m128i y16 = _mm_sub_epi16(half == 0 ? _mm_unpacklo_epi8(luma, zero) : _mm_unpackhi_epi8(luma, zero),
                                        offset);
      const __m128i c0 = _mm_madd_epi16(_mm_unpacklo_epi16(y16, zero), factor);
      const __m128i c1 = _mm_madd_epi16(_mm_unpackhi_epi16(y16, zero), factor);
      const int at = x + 8 * half;
      planes[0][half] = Channel8(c0, c1, terms.red.data() + at, 1);
      planes[1][half] = Channel8(c0, c1, terms.green.data() + at, -1);
      planes[2][half] = Channel8(c0, c1, terms.blue.data() + at, 1);
    }
    // The unsigned pack turns negatives into 0 and values above 255 into 255, which matches Clamp.
    const __m128i p0 = _mm_packus_epi16(planes[0][0], planes[0][1]);
    const __m128i p1 = _mm_packus_epi16(planes[1][0], planes[1][1]);
    const __m128i p2 = _mm_packus_epi16(planes[2][0], planes[2][1]);
    for (int chunk = 0; chunk < 3; ++chunk) {
      const __m128i bytes = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(p0, masks.m[chunk][0]),
                                                      _mm_shuffle_epi8(p1, masks.m[chunk][1])),
                                         _mm_shuffle_epi8(p2, masks.m[chunk][2]));
      // The three stores cover 48 bytes from 3 * x, and the loop condition x + 16 <= width keeps
      // them inside the row's 3 * width bytes.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x + 16 * chunk), bytes);
    }
  }
  // Finishes the rest of the row: at width 20 the loop stops with x at 16 and pixels 16 to 19 are
  // done here. A row narrower than 16 is done here entirely.
  ConvertRowPlain(terms, out, y, x, width);
}

bool HasSsse3() {
  // The query runs while globals are being initialised, so the processor data is set up explicitly
  // first.
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}
const bool g_hasSsse3 = HasSsse3();
#endif

void ConvertRow(RowTerms& terms, uint8_t* out, const uint8_t* y, int width) {
#if defined(__x86_64__)
  if (g_hasSsse3) {
    ConvertRowSsse3(terms, out, y, width);
    return;
  }
#endif
  ConvertRowPlain(terms, out, y, 0, width);
}

}  // namespace

void InitYuvTables() { std::call_once(g_tablesOnce, FillTables); }

int Yuv420ToBgr24(uint8_t* output, int outputStride, const uint8_t* luma, const uint8_t* chromaU,
                  const uint8_t* chromaV, int lumaStride, int chromaStride, int width, int height) {
  if (output == nullptr || luma == nullptr || chromaU == nullptr || chromaV == nullptr) return -1;
  // The minimum of 2 gives at least one chroma column and one chroma row, which the sample index
  // below and the odd-column copy in SpreadChroma rely on.
  if (width < 2 || height < 2 || lumaStride < width || chromaStride < width / 2 || outputStride < 3 * width) {
    return -1;
  }
  InitYuvTables();
  const int chromaWidth = width / 2;
  const int chromaRows = height / 2;
  // One scratch per thread keeps concurrent calls apart and is reused from frame to frame.
  thread_local RowTerms terms;
  terms.Fit(width);
  for (int chromaRow = 0; chromaRow * 2 < height; ++chromaRow) {
    // With height 5 there are 2 chroma rows but 3 passes; the last pass is held to chroma row 1,
    // so luma row 4 shares it with rows 2 and 3.
    const int sample = std::min(chromaRow, chromaRows - 1);
    SpreadChroma(terms, chromaU + static_cast<size_t>(sample) * chromaStride,
                 chromaV + static_cast<size_t>(sample) * chromaStride, width, chromaWidth);
    for (int row = chromaRow * 2; row < std::min(chromaRow * 2 + 2, height); ++row) {
      ConvertRow(terms, output + static_cast<size_t>(row) * outputStride, luma + static_cast<size_t>(row) * lumaStride,
                 width);
    }
  }
  return 0;
}

size_t FrameRecordBytes(int height, int lumaStride) {
  if (height <= 0 || lumaStride <= 0) return kFrameHeaderBytes;
  // For height 1080 and line length 1920 each chroma plane takes 1080 * 960 / 2 = 518400 bytes,
  // and the whole record 16 + 2073600 + 1036800 = 3110416.
  const size_t chromaPlane = static_cast<size_t>(height) * static_cast<size_t>(lumaStride / 2) / 2;
  return kFrameHeaderBytes + static_cast<size_t>(height) * static_cast<size_t>(lumaStride) + 2 * chromaPlane;
}

int FrameToBgr24(int width, int height, const uint8_t* record, size_t recordBytes, uint8_t* output,
                 int outputStride, size_t outputBytes) {
  if (record == nullptr || output == nullptr || recordBytes < kFrameHeaderBytes || width < 2 || height < 2) return 0;
  int32_t header[4];
  // Copying the header out avoids asking any alignment of the record pointer.
  std::memcpy(header, record, sizeof header);
  const int lumaStride = header[0];
  const int chromaStride = header[1];
  // As width is at least 2, this also turns away zero and negative line lengths before they are
  // cast to size_t.
  if (lumaStride < width || chromaStride < width / 2 || chromaStride > lumaStride) return 0;
  const size_t lumaBytes = static_cast<size_t>(height) * static_cast<size_t>(lumaStride);
  const size_t chromaBytes = static_cast<size_t>(height) * static_cast<size_t>(chromaStride) / 2;
  // The subtraction cannot wrap, because records shorter than the header were refused above.
  if (recordBytes - kFrameHeaderBytes < lumaBytes + 2 * chromaBytes) return 0;
  if (outputStride < 3 * width ||
      outputBytes < static_cast<size_t>(outputStride) * static_cast<size_t>(height - 1) + 3 * static_cast<size_t>(width)) {
    return 0;
  }
  const uint8_t* luma = record + kFrameHeaderBytes;
  const uint8_t* chromaU = luma + lumaBytes;
  const uint8_t* chromaV = chromaU + chromaBytes;
  return Yuv420ToBgr24(output, outputStride, luma, chromaU, chromaV, lumaStride, chromaStride, width, height) == 0 ? 1
                                                                                                                  : 0;
}
