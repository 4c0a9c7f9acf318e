/*
 * Decodes a JPEG from memory into a one-row buffer, drops the pixels and reports only whether
 * libjpeg got through without an error or a warning. IsWholeJpeg sets up and tears down the
 * decompressor around Decode, which makes the decoding calls. A fatal error inside them jumps from
 * OnError back to the setjmp in Decode.
 */
#include "platform/kits/JpegCheck.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <vector>

namespace kits {
namespace {

struct ErrorManager {
  // Must stay the first member: libjpeg hands back a pointer to it, which OnError casts to the
  // whole ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf back;
};

[[noreturn]] void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->back, 1); }
// Warnings (level -1) are counted, nothing is printed.
void CountWarning(j_common_ptr info, int level) {
  if (level < 0) ++info->err->num_warnings;
}

// Everything with a destructor lives in the caller, before setjmp.
bool Decode(jpeg_decompress_struct& info, ErrorManager& errors, const unsigned char* data, size_t size, int maxSide,
            std::vector<unsigned char>& row, int* width, int* height) {
  if (setjmp(errors.back) != 0) return false;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  if (info.image_width > static_cast<JDIMENSION>(maxSide) || info.image_height > static_cast<JDIMENSION>(maxSide))
    return false;
  jpeg_start_decompress(&info);
  // Room for one row, overwritten by each line: 640 pixels of 3 components take 1920 bytes.
  row.resize(static_cast<size_t>(info.output_width) * static_cast<size_t>(info.output_components));
  while (info.output_scanline < info.output_height) {
    JSAMPROW line = row.data();
    if (jpeg_read_scanlines(&info, &line, 1) != 1) return false;
  }
  jpeg_finish_decompress(&info);
  *width = static_cast<int>(info.image_width);
  *height = static_cast<int>(info.image_height);
  // Checked after jpeg_finish_decompress, which reads on to the end marker and may still add
  // warnings.
  return errors.base.num_warnings == 0;
}

}  // namespace

bool IsWholeJpeg(const unsigned char* data, size_t size, int maxSide, int* width, int* height) {
  if (data == nullptr || size < 4) return false;
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  std::vector<unsigned char> row;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = &OnError;
  errors.base.emit_message = &CountWarning;
  jpeg_create_decompress(&info);
  int w = 0, h = 0;
  const bool whole = Decode(info, errors, data, size, maxSide, row, &w, &h);
  jpeg_destroy_decompress(&info);
  if (whole) {
    *width = w;
    *height = h;
  }
  return whole;
}

}  // namespace kits
