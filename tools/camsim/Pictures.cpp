/*
 * Prepares the JPEG pictures the simulated camera hands out and keeps them for the process. The
 * first call of PictureFor runs MakePictures, which decodes a stock picture from the data folder,
 * or draws a gradient if that fails or is too small, and derives the other kinds by cropping,
 * mirroring, tinting and halving it. Later calls return references into the same map.
 */
#include "tools/camsim/Pictures.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#ifndef CAMSIM_DATA_DIR
#define CAMSIM_DATA_DIR "tools/camsim/data"
#endif

namespace camsim {
namespace {

// An RGB picture, three bytes a pixel, rows top down.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  // Does no range check. Rows have no padding: at width 512, pixel (2, 1) starts at byte 514 * 3 =
  // 1542.
  unsigned char* at(int x, int y) { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// A file that cannot be opened gives an empty string, which Decode turns into an empty image.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A corrupt stock picture must not end the process: the error handler jumps back to Decode.
struct ErrorManager {
  // Has to stay the first member: libjpeg knows only this part, and OnError casts its address back
  // to the whole ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf back;
};

[[noreturn]] void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->back, 1); }

// Empty when the bytes are no JPEG. Everything with a destructor exists before setjmp.
Image Decode(const std::string& jpeg) {
  Image image;
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  // Set after jpeg_std_error, which fills in all handlers, among them a default error_exit that
  // ends the process.
  errors.base.error_exit = &OnError;
  if (jpeg.size() < 4) return image;
  // A libjpeg error below returns here with 1. The image may be half filled by then, so it is
  // emptied and callers see a width of 0.
  if (setjmp(errors.back) != 0) {
    jpeg_destroy_decompress(&info);
    image.rgb.clear();
    image.width = image.height = 0;
    return image;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), (unsigned long)jpeg.size());
  jpeg_read_header(&info, TRUE);
  // Belongs between these two calls: reading the header sets the default output format, and
  // starting the decompression fixes it together with the output size.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image.width = int(info.output_width);
  image.height = int(info.output_height);
  image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
  while (info.output_scanline < info.output_height) {
    unsigned char* row = image.at(0, int(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

std::string Encode(Image& image) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&info, &out, &outSize);
  info.image_width = JDIMENSION(image.width);
  info.image_height = JDIMENSION(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    unsigned char* row = image.at(0, int(info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(out), outSize);
  jpeg_destroy_compress(&info);
  // Destroying the compressor does not release the buffer that jpeg_mem_dest allocated, so it is
  // freed here, after the bytes are copied.
  std::free(out);
  return bytes;
}

Image Plain(int width, int height) {
  Image image{width, height, std::vector<unsigned char>(size_t(width) * size_t(height) * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = image.at(x, y);
      p[0] = 96;
      p[1] = (unsigned char)(64 + y % 128);
      p[2] = (unsigned char)(64 + x % 128);
    }
  return image;
}

// Moves the start inside the source, then cuts the size to what is left: from a width of 512, left
// 500 and width 100 give 12 columns. The source must not be empty, or the upper clamp limit would
// be -1.
Image Crop(Image& source, int left, int top, int width, int height) {
  left = std::clamp(left, 0, source.width - 1);
  top = std::clamp(top, 0, source.height - 1);
  width = std::min(width, source.width - left);
  height = std::min(height, source.height - top);
  Image out{width, height, std::vector<unsigned char>(size_t(width) * size_t(height) * 3)};
  for (int y = 0; y < height; ++y) std::copy_n(source.at(left, top + y), size_t(width) * 3, out.at(0, y));
  return out;
}

// Works on its own copy, so the caller's picture stays as it was. The middle column of an odd
// width keeps its place.
Image Flip(Image source) {
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width / 2; ++x)
      std::swap_ranges(source.at(x, y), source.at(x, y) + 3, source.at(source.width - 1 - x, y));
  return source;
}

Image Tint(Image source, int red, int green, int blue) {
  const int shift[3] = {red, green, blue};
  // With three bytes a pixel and no padding, i % 3 is the channel. The clamp keeps bright or dark
  // values from wrapping around.
  for (size_t i = 0; i < source.rgb.size(); ++i)
    source.rgb[i] = (unsigned char)std::clamp(int(source.rgb[i]) + shift[i % 3], 0, 255);
  return source;
}

// Every other pixel of every other row: half the size.
Image Halve(Image& source) {
  Image out{source.width / 2, source.height / 2, {}};
  out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) std::copy_n(source.at(x * 2, y * 2), 3, out.at(x, y));
  return out;
}

std::map<int, std::string> MakePictures() {
  std::string stock = ReadFile(DataFolder() + "/face-astronaut.jpg");
  Image face = Decode(stock);
  // Also catches the empty image of a failed Decode. The minimum keeps the crops below from
  // shrinking to nothing: at 64, the plate area is 12 rows high and 6 after halving.
  if (face.width < 64 || face.height < 64) {
    face = Plain(512, 512);
    stock = Encode(face);
  }
  const int w = face.width, h = face.height;
  Image flipped = Flip(face);
  Image plateArea = Crop(face, w * 3 / 16, h * 9 / 16, w * 5 / 8, h * 3 / 16);
  std::map<int, std::string> pictures;
  pictures[0] = stock;  // the full picture is the stock JPEG itself
  Image faceCrop = Crop(face, w * 9 / 32, h / 25, w * 7 / 16, h * 15 / 32);
  pictures[1] = Encode(faceCrop);
  Image body = Tint(Crop(face, w / 8, h * 3 / 16, w * 3 / 4, h * 13 / 16), 0, 20, 0);
  pictures[2] = Encode(body);
  Image vehicle = Tint(Crop(flipped, 0, h * 5 / 16, w, h * 9 / 16), 40, 0, 0);
  pictures[3] = Encode(vehicle);
  Image plate = Tint(Halve(plateArea), 0, 0, 60);
  pictures[4] = Encode(plate);
  Image nonMotor = Tint(Crop(flipped, w / 4, h / 8, w / 2, h * 3 / 4), 0, 0, 40);
  pictures[5] = Encode(nonMotor);
  return pictures;
}

}  // namespace

std::string DataFolder() {
  const char* fromEnv = std::getenv("TELVANE_CAMSIM_DATA");
  // A variable that is set but empty counts as not set.
  return (fromEnv && *fromEnv) ? fromEnv : CAMSIM_DATA_DIR;
}

const std::string& PictureFor(int kind) {
  // Built by the first caller while concurrent ones wait, and constant afterwards, so the returned
  // references stay valid.
  static const std::map<int, std::string> pictures = MakePictures();
  if (kind >= 1000) return pictures.at(0);
  // Below 1000 only the last digit counts: 23 gives picture 3, while 7 has no entry and gives the
  // full picture.
  auto it = pictures.find(kind % 10);
  return it == pictures.end() ? pictures.at(0) : it->second;
}

}  // namespace camsim
