#include "client/devices/YuvConvert.h"

#include <algorithm>
#include <cstring>
#include <mutex>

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
    g_tables.luma[i] = (i - 16) * 9535;
    g_tables.blueU[i] = (i - 128) * 16531;
    g_tables.greenU[i] = (i - 128) * 3203;
    g_tables.greenV[i] = (i - 128) * 6660;
    g_tables.redV[i] = (i - 128) * 13074;
  }
}

inline uint8_t Clamp(int32_t value) {
  value >>= kShift;
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

inline void Pixel(uint8_t* out, int32_t c, int32_t red, int32_t green, int32_t blue) {
  out[0] = Clamp(c + red);
  out[1] = Clamp(c - green);
  out[2] = Clamp(c + blue);
}

// One output row from one luma row and one chroma row.
void ConvertRow(uint8_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int chromaWidth) {
  const YuvTables& t = g_tables;
  const int pairs = std::min(width / 2, chromaWidth);
  int x = 0;
  for (int i = 0; i < pairs; ++i, x += 2) {
    const int32_t red = t.redV[v[i]];
    const int32_t green = t.greenV[v[i]] + t.greenU[u[i]];
    const int32_t blue = t.blueU[u[i]];
    Pixel(out + 3 * x, t.luma[y[x]], red, green, blue);
    Pixel(out + 3 * x + 3, t.luma[y[x + 1]], red, green, blue);
  }
  for (; x < width; ++x) {
    const int i = std::min(x / 2, chromaWidth - 1);
    Pixel(out + 3 * x, t.luma[y[x]], t.redV[v[i]], t.greenV[v[i]] + t.greenU[u[i]], t.blueU[u[i]]);
  }
}

}  // namespace

void InitYuvTables() { std::call_once(g_tablesOnce, FillTables); }

int Yuv420ToBgr24(uint8_t* output, int outputStride, const uint8_t* luma, const uint8_t* chromaU,
                  const uint8_t* chromaV, int lumaStride, int chromaStride, int width, int height) {
  if (output == nullptr || luma == nullptr || chromaU == nullptr || chromaV == nullptr) return -1;
  if (width < 2 || height < 2 || lumaStride < width || chromaStride < width / 2 || outputStride < 3 * width) {
    return -1;
  }
  InitYuvTables();
  const int chromaWidth = width / 2;
  const int chromaRows = height / 2;
  for (int row = 0; row < height; ++row) {
    const int chromaRow = std::min(row / 2, chromaRows - 1);
    ConvertRow(output + static_cast<size_t>(row) * outputStride, luma + static_cast<size_t>(row) * lumaStride,
               chromaU + static_cast<size_t>(chromaRow) * chromaStride,
               chromaV + static_cast<size_t>(chromaRow) * chromaStride, width, chromaWidth);
  }
  return 0;
}

size_t FrameRecordBytes(int height, int lumaStride) {
  if (height <= 0 || lumaStride <= 0) return kFrameHeaderBytes;
  const size_t chromaPlane = static_cast<size_t>(height) * static_cast<size_t>(lumaStride / 2) / 2;
  return kFrameHeaderBytes + static_cast<size_t>(height) * static_cast<size_t>(lumaStride) + 2 * chromaPlane;
}

int FrameToBgr24(int width, int height, const uint8_t* record, size_t recordBytes, uint8_t* output,
                 int outputStride, size_t outputBytes) {
  if (record == nullptr || output == nullptr || recordBytes < kFrameHeaderBytes || width < 2 || height < 2) return 0;
  int32_t header[4];
  std::memcpy(header, record, sizeof header);
  const int lumaStride = header[0];
  const int chromaStride = header[1];
  if (lumaStride < width || chromaStride < width / 2 || chromaStride > lumaStride) return 0;
  const size_t lumaBytes = static_cast<size_t>(height) * static_cast<size_t>(lumaStride);
  const size_t chromaBytes = static_cast<size_t>(height) * static_cast<size_t>(chromaStride) / 2;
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
