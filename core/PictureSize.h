// Pictures that come from outside the program (files the operator picks, workbooks, cameras) are measured from
// their headers before anything decodes them: a few hundred bytes can declare a picture whose pixels take
// gigabytes and seconds to decode. JPEG, PNG, GIF and BMP are the formats the program reads; a picture of
// another format, or whose header gives no size, is refused as unreadable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// No camera or phone takes a picture this large; one that declares more is refused without decoding.
constexpr int64_t kMaxPicturePixels = 50'000'000;

// Results of CheckPictureBytes and CheckPictureFile.
constexpr int kPictureFits = 0;
constexpr int kPictureUnreadable = -1;  // no file, another format, or a header without a size (or a side of 0)
constexpr int kPictureTooLarge = -2;    // the header declares more than kMaxPicturePixels

// Width and height from the header of a JPEG, PNG, GIF (its logical screen) or BMP; false for anything else.
bool ReadPictureSize(const void* data, size_t size, int64_t& width, int64_t& height);

int CheckPictureBytes(const void* data, size_t size);
// Reads only the header (for a JPEG, the segment headers up to its frame header). The path is in the program's
// form.
int CheckPictureFile(const std::wstring& path);
