/*
 * Keeps one GDI+ bitmap and paints it onto the caller's device contexts. Load replaces the bitmap,
 * and the drawing methods read it through a Graphics object made for the single call.
 * ScaleImageToBitmap draws into a GDI bitmap of its own instead and hands that to the caller. All
 * of them share m_pBitmap, where null means no picture, so each public drawing method tests it
 * first.
 */
#include "BaseClass/ImageEx.h"

#include "core/PictureSize.h"

CImageEx::CImageEx() = default;

CImageEx::~CImageEx() { FreeBitmap(); }

void CImageEx::FreeBitmap() {
  delete m_pBitmap;
  // The reset keeps the destructor or the next Load from deleting the same bitmap twice.
  m_pBitmap = nullptr;
}

bool CImageEx::Load(const wchar_t* path) {
  // The old picture goes before any check, so a failed Load leaves none rather than the previous
  // one.
  FreeBitmap();
  // Thumbnails and record pictures come from outside: one that declares a size no camera takes is not decoded.
  if (path == nullptr || CheckPictureFile(path) == kPictureTooLarge) return false;
  m_pBitmap = Gdiplus::Bitmap::FromFile(path);
  if (m_pBitmap == nullptr) return false;
  // FromFile can return an object even when decoding failed, so the status decides. Refusing a
  // zero size here keeps the drawing code from working with an empty source.
  if (m_pBitmap->GetLastStatus() != Gdiplus::Ok || m_pBitmap->GetWidth() == 0 || m_pBitmap->GetHeight() == 0) {
    FreeBitmap();
    return false;
  }
  return true;
}

int CImageEx::GetWidth() const { return m_pBitmap != nullptr ? static_cast<int>(m_pBitmap->GetWidth()) : 0; }

int CImageEx::GetHeight() const { return m_pBitmap != nullptr ? static_cast<int>(m_pBitmap->GetHeight()) : 0; }

bool CImageEx::Draw(CDC* dc, const RECT& rect) {
  if (m_pBitmap == nullptr || dc == nullptr) return false;
  Gdiplus::Graphics graphics(dc->GetSafeHdc());
  graphics.DrawImage(m_pBitmap, Gdiplus::Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
                     0, 0, GetWidth(), GetHeight(), Gdiplus::UnitPixel);
  return true;
}

bool CImageEx::DrawPart(CDC* dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                        int srcHeight) {
  if (m_pBitmap == nullptr || dc == nullptr) return false;
  Gdiplus::Graphics graphics(dc->GetSafeHdc());
  graphics.DrawImage(m_pBitmap, Gdiplus::Rect(x, y, width, height), srcX, srcY, srcWidth, srcHeight,
                     Gdiplus::UnitPixel);
  return true;
}

void CImageEx::DrawPartIfVisible(Gdiplus::Graphics& graphics, const RECT& dst, const RECT& src) {
  // A zero border makes its strips empty, and a target narrower than left + right has no middle
  // column; such pieces are skipped. The caller has already checked m_pBitmap.
  if (dst.right <= dst.left || dst.bottom <= dst.top || src.right <= src.left || src.bottom <= src.top) return;
  graphics.DrawImage(m_pBitmap, Gdiplus::Rect(dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top),
                     src.left, src.top, src.right - src.left, src.bottom - src.top, Gdiplus::UnitPixel);
}

bool CImageEx::DrawNineGrid(CDC* dc, int x, int y, int width, int height, int left, int top, int right,
                            int bottom) {
  if (m_pBitmap == nullptr || dc == nullptr) return false;
  const int W = GetWidth();
  const int H = GetHeight();
  if (width == kNineGridOwnSize) width = W;
  if (height == kNineGridOwnSize) height = H;
  // x2 and y2 are the far edges of the target. With a picture 30 wide, borders of 10, x = 100 and
  // width = 200, x2 is 300: source columns 10 to 20 stretch over 110 to 290, while the corners
  // keep their 10 pixels.
  const int x2 = x + width, y2 = y + height;
  Gdiplus::Graphics graphics(dc->GetSafeHdc());
  // The order of the original skin painter: corners and edges around, the centre last.
  DrawPartIfVisible(graphics, {x, y, x + left, y + top}, {0, 0, left, top});
  DrawPartIfVisible(graphics, {x, y + top, x + left, y2 - bottom}, {0, top, left, H - bottom});
  DrawPartIfVisible(graphics, {x + left, y, x2 - right, y + top}, {left, 0, W - right, top});
  DrawPartIfVisible(graphics, {x2 - right, y, x2, y + top}, {W - right, 0, W, top});
  DrawPartIfVisible(graphics, {x2 - right, y + top, x2, y2 - bottom}, {W - right, top, W, H - bottom});
  DrawPartIfVisible(graphics, {x + left, y2 - bottom, x2 - right, y2}, {left, H - bottom, W - right, H});
  DrawPartIfVisible(graphics, {x2 - right, y2 - bottom, x2, y2}, {W - right, H - bottom, W, H});
  DrawPartIfVisible(graphics, {x, y2 - bottom, x + left, y2}, {0, H - bottom, left, H});
  DrawPartIfVisible(graphics, {x + left, y + top, x2 - right, y2 - bottom}, {left, top, W - right, H - bottom});
  return true;
}

int CImageEx::ScaleImageToBitmap(CDC* dc, HBITMAP& bitmap, int width, int height) {
  if (m_pBitmap == nullptr || GetWidth() == 0) return -1;
  // Each side falls back by itself, so giving only a width keeps the picture's own height and does
  // not preserve the proportions.
  if (width <= 0) width = GetWidth();
  if (height <= 0) height = GetHeight();
  CBitmap scaled;
  if (!scaled.CreateCompatibleBitmap(dc, width, height)) return -1;
  CDC memDc;
  memDc.CreateCompatibleDC(dc);
  CBitmap* old = memDc.SelectObject(&scaled);
  {
    // The inner block ends the Graphics object before the bitmap leaves the DC, so that drawing
    // GDI+ still holds back reaches the bitmap.
    Gdiplus::Graphics graphics(memDc.GetSafeHdc());
    graphics.DrawImage(m_pBitmap, Gdiplus::Rect(0, 0, width, height), 0, 0, GetWidth(), GetHeight(),
                       Gdiplus::UnitPixel);
  }
  memDc.SelectObject(old);
  bitmap = static_cast<HBITMAP>(scaled);
  // Without Detach the destructor of scaled would delete the handle just given to the caller.
  scaled.Detach();
  return 0;
}
