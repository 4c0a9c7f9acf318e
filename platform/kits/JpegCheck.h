// A whole-picture check of JPEG data with the JPEG library itself: every scan line is decoded, and a picture the
// decoder had to patch up (cut short, damaged entropy data, a missing end marker) counts as no picture. Viewers
// show such data with a grey or smeared part; a camera that is sent it refuses it or stores a broken face.
#pragma once

#include <cstddef>

namespace kits {

// True, with the picture's size, when the bytes are one JPEG picture that decodes without a single warning and
// whose sides are at most maxSide pixels (larger pictures are refused from their header, before decoding).
bool IsWholeJpeg(const unsigned char* data, size_t size, int maxSide, int* width, int* height);

}  // namespace kits
