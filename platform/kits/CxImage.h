// CxImage: the imaging kit's picture class on Qt's codecs. Loads and decodes BMP, JPEG, GIF (first image) and
// PNG; saves and encodes BMP, JPEG and PNG; crops, resamples, and draws onto device contexts through
// platform/ui.
//
// Kept from the kit:
// - Failures are false (or 0 from the drawing calls) with a text in GetLastError(); no exception leaves a call.
// - Format CXIMAGE_FORMAT_UNKNOWN detects the format from the data; a named format decodes only data of that
//   format (a PNG file loaded as JPEG fails).
// - Coordinates are top-down (y = 0 is the top line). Crop takes left, top, right, bottom with right and bottom
//   excluded, clamped to the picture. Resample mode 1 samples the nearest pixel; 0 (bilinear) and 2 (bicubic)
//   both smooth.
// - 24-bit pixel arrays are B, G, R bytes per pixel (32-bit: B, G, R, A), as in a Windows DIB. An array that is
//   not flipped is stored bottom-up: its first line is the picture's bottom line.
// - Draw blends a picture that has transparency over what is there and copies an opaque one; Stretch always
//   copies with the given raster operation and the DC's stretch mode (HALFTONE smooths).
// - JPEG quality is 1..100, 90 unless set.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/gdi.h"
#include "platform/win/types.h"

class QImage;

enum ENUM_CXIMAGE_FORMATS {
  CXIMAGE_FORMAT_UNKNOWN = 0,
  CXIMAGE_FORMAT_BMP = 1,
  CXIMAGE_FORMAT_GIF = 2,
  CXIMAGE_FORMAT_JPG = 3,
  CXIMAGE_FORMAT_PNG = 4,
  CMAX_IMAGE_FORMATS = 5
};

class CxImage {
 public:
  explicit CxImage(DWORD imagetype = CXIMAGE_FORMAT_UNKNOWN);
  CxImage(const TCHAR* filename, DWORD imagetype);
  CxImage(BYTE* buffer, DWORD size, DWORD imagetype);
  CxImage(const CxImage& src);
  CxImage& operator=(const CxImage& src);
  virtual ~CxImage();

  // Frees the picture; the object stays usable.
  bool Destroy();
  bool IsValid() const;
  DWORD GetWidth() const;
  DWORD GetHeight() const;
  // The format of the last load or decode (or the one given to the constructor).
  DWORD GetType() const { return m_type; }
  const char* GetLastError() const { return m_lastError.c_str(); }

  // Files: paths in the program's form ("RecvFile\UserFace\1_2.jpg").
  bool Load(const TCHAR* filename, DWORD imagetype = CXIMAGE_FORMAT_UNKNOWN);
  bool Save(const TCHAR* filename, DWORD imagetype);
  // Memory: Encode allocates `buffer` (free it with FreeMemory) and sets `size`.
  bool Decode(BYTE* buffer, DWORD size, DWORD imagetype);
  bool Encode(BYTE*& buffer, LONG& size, DWORD imagetype);
  void FreeMemory(void* memblock);
  void SetJpegQuality(BYTE quality);
  BYTE GetJpegQuality() const { return m_jpegQuality; }

  // A picture from raw pixels: 24 or 32 bits per pixel, `bytesperline` per line (at least width x bytes per
  // pixel); bFlipImage true when the array's first line is the picture's top.
  bool CreateFromArray(BYTE* pArray, DWORD dwWidth, DWORD dwHeight, DWORD dwBitsperpixel, DWORD dwBytesperline,
                       bool bFlipImage);
  // A GDI bitmap of the picture (the caller deletes it); null when there is no picture.
  HBITMAP MakeBitmap(HDC hdc = nullptr);

  // Both change this picture, or leave it alone and put the result into iDst when one is given.
  bool Crop(LONG left, LONG top, LONG right, LONG bottom, CxImage* iDst = nullptr);
  bool Crop(const RECT& rect, CxImage* iDst = nullptr);
  bool Resample(LONG newx, LONG newy, int mode = 1, CxImage* iDst = nullptr);

  // cx or cy below 0 draws at the picture's own size; pClipRect (logical) limits what is painted.
  LONG Draw(HDC hdc, LONG x = 0, LONG y = 0, LONG cx = -1, LONG cy = -1, RECT* pClipRect = nullptr,
            bool bSmooth = false);
  LONG Draw(HDC hdc, const RECT& rect, RECT* pClipRect = nullptr, bool bSmooth = false);
  LONG Stretch(HDC hdc, LONG xoffset, LONG yoffset, LONG xsize, LONG ysize, DWORD dwRop = SRCCOPY);
  LONG Stretch(HDC hdc, const RECT& rect, DWORD dwRop = SRCCOPY);

  // The pixels (ARGB32, not premultiplied), for the layer; a null image when there is no picture.
  const QImage& Picture() const;

 private:
  bool Fail(const char* reason);
  bool TakePicture(QImage picture, DWORD type);
  bool StorePicture(QImage picture, CxImage* iDst);
  bool EncodeTo(class QIODevice& device, DWORD imagetype);

  std::unique_ptr<QImage> m_picture;
  DWORD m_type = CXIMAGE_FORMAT_UNKNOWN;
  BYTE m_jpegQuality = 90;
  std::string m_lastError;
};
