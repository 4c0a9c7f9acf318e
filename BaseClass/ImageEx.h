// CImageEx: one picture (read through GDI+) that draws itself whole, in part, as a nine-grid skin, or into a
// new bitmap. Without a picture every drawing call does nothing and reports failure.
#pragma once

#include "platform/ui/gdi.h"
#include "platform/ui/gdiplus.h"

class CImageEx {
 public:
  CImageEx();
  virtual ~CImageEx();
  CImageEx(const CImageEx&) = delete;
  CImageEx& operator=(const CImageEx&) = delete;

  // Replaces the picture with the file's; false (and no picture) when it does not load or its header declares
  // more than kMaxPicturePixels.
  bool Load(const wchar_t* path);
  int GetWidth() const;
  int GetHeight() const;

  // The whole picture stretched into the rectangle.
  bool Draw(CDC* dc, const RECT& rect);
  bool DrawPart(CDC* dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight);
  // Corners unscaled, edges stretched along one axis, centre stretched both ways. A width or height of
  // kNineGridOwnSize means the picture's own.
  bool DrawNineGrid(CDC* dc, int x, int y, int width, int height, int left, int top, int right, int bottom);
  // A new bitmap compatible with the DC holding the picture scaled to width x height (0 or less: the
  // picture's own size); the caller owns it. 0, or -1 without a picture.
  int ScaleImageToBitmap(CDC* dc, HBITMAP& bitmap, int width, int height);

  static constexpr int kNineGridOwnSize = -10;

  Gdiplus::Bitmap* m_pBitmap = nullptr;
  RECT m_rcBorder = {0, 0, 0, 0};  // nine-grid borders left, top, right, bottom

 private:
  void FreeBitmap();
  void DrawPartIfVisible(Gdiplus::Graphics& graphics, const RECT& dst, const RECT& src);
};
