// YUV 4:2:0 to 24-bit colour for the position correction page's composite: integer table lookup with the
// BT.601 limited-range coefficients scaled by 8192, one chroma sample per 2 x 2 block (u from the first chroma
// plane, v from the second). Byte 0 of a pixel carries the red-coefficient value, byte 2 the blue one; the
// page hands the pixels to the image unchanged. Rows go 16 pixels at a time through SSSE3 where the processor
// has it (the same integers: products in 32 bits, saturating packs as the clamp). Plain code, any thread (the
// tables are filled once and then only read; each thread keeps its own row scratch).
#pragma once

#include <cstddef>
#include <cstdint>

// Fills the five conversion tables (idempotent; Yuv420ToBgr24 fills them on first use too).
void InitYuvTables();

// Converts one frame. The luma plane has height lines of lumaStride bytes, each chroma plane height / 2 lines
// of chromaStride bytes (an odd last row or column reuses the chroma sample before it). Pixel (x, y) goes to
// output + y * outputStride + 3x. Frames smaller than 2 x 2, or strides too short for the width, are refused
// and nothing is written: 0 converted, -1 refused.
int Yuv420ToBgr24(uint8_t* output, int outputStride, const uint8_t* luma, const uint8_t* chromaU,
                  const uint8_t* chromaV, int lumaStride, int chromaStride, int width, int height);

// The frame record the player's YUV capture fills: a 16-byte header {luma line length, first chroma line
// length, second chroma line length, 0} and the planes (luma height x luma line, each chroma plane height x
// chroma line / 2 bytes; the second plane is read with the first plane's line length).
constexpr size_t kFrameHeaderBytes = 16;
// The bytes a record of that size and luma line length takes.
size_t FrameRecordBytes(int height, int lumaStride);

// Converts a frame record of recordBytes bytes into an output of outputBytes bytes: 1 converted, 0 refused
// (a header or size that does not fit the record or the output; nothing is read or written outside them).
int FrameToBgr24(int width, int height, const uint8_t* record, size_t recordBytes, uint8_t* output,
                 int outputStride, size_t outputBytes);
