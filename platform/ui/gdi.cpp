// Device contexts: state, clipping, coordinate mapping, shapes and blits.
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/ui/gdi_qt.h"

using namespace ui;
using namespace ui::detail;

namespace {

// Implements device contexts on Qt images: an HDC is the address of a Dc kept in a mutex-guarded
// registry, and drawing goes to a plain QImage or to the image of a locked surface. A drawing call
// looks the Dc up, opens a PictureAccess, maps logical to picture coordinates, cuts the result to
// the clip and marks the changed rectangle dirty. Shapes run through DrawShape and PaintOnDc,
// raster operations through per-pixel loops. Blits between DCs copy the source first, so its lock
// is gone before the destination's is taken. CDC wraps the handles, and a Dc remembers the CDC
// that owns it.
std::mutex g_dcMutex;
// The caller must hold g_dcMutex while using the map. It is not destroyed at exit, so DCs released
// by static objects late in the shutdown still find it.
std::unordered_map<const void*, DcPtr>& DcRegistry() {
  static auto* registry = new std::unordered_map<const void*, DcPtr>();
  return *registry;
}

// Brushes may be given as (HBRUSH)(COLOR_xxx + 1), as on Windows.
std::shared_ptr<BrushObject> ResolveBrush(HBRUSH handle) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  // Real handles are object addresses and thus far above the colour indices, so a small value can
  // be taken as index plus one: 6 means system colour 5. Zero stays an invalid handle.
  if (value > 0 && value <= COLOR_HOTLIGHT + 1) handle = GetSysColorBrush(static_cast<int>(value - 1));
  return LookupBrush(reinterpret_cast<HGDIOBJ>(handle));
}

// Accepts the corners in either order, so (10, 0, 4, 3) becomes left 4, top 0, width 6, height 3.
// Right and bottom are exclusive, as in a RECT.
QRect LogicalRect(int left, int top, int right, int bottom) {
  return QRect(QPoint(std::min(left, right), std::min(top, bottom)),
               QSize(std::abs(right - left), std::abs(bottom - top)));
}

// Boolean raster operations on the colour bits of 0x00RRGGBB values. Truth tables are indexed by
// (pattern, source, destination) bits as in the ternary raster-operation codes.
uint32_t Rop3(uint8_t table, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t result = 0;
  // Works on all 24 bits at once: each set table bit i adds the places where p, s and d match the
  // three bits of i. SRCCOPY has table 0xCC, bits 2, 3, 6 and 7, exactly the ones with s set, so
  // the result is s.
  for (int i = 0; i < 8; ++i) {
    if (((table >> i) & 1) == 0) continue;
    result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  // The complements also set the top byte, which is masked off here; callers add their own alpha.
  return result & 0xFFFFFFu;
}

// The same method with two inputs. R2 codes start at 1, so the truth table is the code minus one:
// R2_XORPEN is 7, table 0110, which picks the bits where pen and d differ. Codes out of range are
// clamped to black or white.
uint32_t Rop2(int rop2, uint32_t pen, uint32_t d) {
  const int table = std::clamp(rop2, R2_BLACK, R2_WHITE) - 1;
  uint32_t result = 0;
  for (int i = 0; i < 4; ++i) {
    if (((table >> i) & 1) == 0) continue;
    result |= ((i & 2) ? pen : ~pen) & ((i & 1) ? d : ~d);
  }
  return result & 0xFFFFFFu;
}

bool UsesSource(DWORD rop) {
  const uint8_t t = static_cast<uint8_t>(rop >> 16);
  // Compares the table's half for source 1 with its half for source 0; if they are equal the
  // source has no effect. SRCCOPY (0xCC) gives 0x33 against 0, so it needs a source; PATCOPY
  // (0xF0) gives 0x30 twice, so it does not.
  return ((t >> 2) & 0x33) != (t & 0x33);
}

// Per-pixel work on the picture inside `clip` (picture coordinates).
template <class Fn>
void ForEachPixel(QImage& image, const QRegion& clip, Fn fn) {
  // Pictures of 32-bit depth are changed in place through the row pointer. Other depths go through
  // pixel and setPixel, which is slower but leaves the format to Qt.
  const bool direct = image.depth() == 32;
  for (const QRect& r : clip) {
    // Cutting to the picture keeps the row access in bounds even if the clip is larger; an empty
    // area has bottom below top and the loops do nothing.
    const QRect area = r & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
      if (direct) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) fn(x, y, line[x]);
      } else {
        for (int x = area.left(); x <= area.right(); ++x) {
          QRgb pixel = image.pixel(x, y);
          fn(x, y, pixel);
          image.setPixel(x, y, pixel);
        }
      }
    }
  }
}

uint32_t Rgb24(QRgb c) { return c & 0xFFFFFFu; }  // 0x00RRGGBB of a QRgb
QRgb OpaqueRgb(uint32_t rgb) { return 0xFF000000u | rgb; }
// A COLORREF has red in its low byte and a QRgb has it in the third, so 0x000000FF becomes
// 0x00FF0000. The unused int keeps this overload apart from the QRgb one, as both arguments are
// plain 32-bit numbers.
uint32_t Rgb24(COLORREF c, int) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Colours in a premultiplied picture are scaled by alpha, so they must be divided back before they
// are reported as a COLORREF.
QRgb Unpremultiplied(const QImage& image, QRgb pixel) {
  return image.format() == QImage::Format_ARGB32_Premultiplied ? qUnpremultiply(pixel) : pixel;
}

// Paints a shape with the DC's pen and brush, honouring the pen's raster operation: copy-pen draws directly;
// other operations draw the shape into a layer and combine its pixels with the picture.
bool DrawShape(HDC hdc, const QRectF& bounds, const std::function<void(QPainter&, Dc&)>& shape) {
  return PaintOnDc(hdc, bounds, [&](QPainter& painter, Dc& dc) {
    if (dc.state.rop2 == R2_COPYPEN) {
      shape(painter, dc);
      return;
    }
    if (dc.state.rop2 == R2_NOP) return;
    // PaintOnDc opens its painter on a QImage, which makes this cast valid.
    auto* image = static_cast<QImage*>(painter.device());
    const QRegion clip = dc.PictureClip(image->rect());
    // The layer covers just the shape's mapped bounds, widened by two pixels for rounding and cut
    // to the clip, to keep it small.
    const QRect area = painter.transform().mapRect(bounds).toAlignedRect().adjusted(-2, -2, 2, 2) & clip.boundingRect();
    if (area.isEmpty()) return;
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
      QPainter layerPainter(&layer);
      // Appending the shift after the DC's own transform moves the area's corner to the layer's
      // (0, 0) while the scaling stays the same.
      layerPainter.setTransform(painter.transform() * QTransform::fromTranslate(-area.left(), -area.top()));
      shape(layerPainter, dc);
    }
    const int rop2 = dc.state.rop2;
    ForEachPixel(*image, clip & area, [&](int x, int y, QRgb& pixel) {
      const QRgb pen = layer.pixel(x - area.left(), y - area.top());
      // Transparent layer pixels were not touched by the shape. Since the layer collects the whole
      // shape first, a pixel crossed twice is combined with the picture once, which matters for
      // XOR.
      if (qAlpha(pen) == 0) return;
      pixel = OpaqueRgb(Rop2(rop2, Rgb24(pen), Rgb24(pixel)));
    });
  });
}

void ApplyPenAndBrush(QPainter& painter, const Dc& dc) {
  painter.setPen(PenFor(dc.state));
  painter.setBrush(BrushFor(dc.state.brush.get(), dc.state));
  // Antialiased edges would leave half-transparent pixels, which the raster operations in
  // DrawShape cannot combine properly.
  painter.setRenderHint(QPainter::Antialiasing, false);
}

// Hatched brushes paint their background in the background colour in opaque mode.
void FillHatchBackground(QPainter& painter, const Dc& dc, const QPainterPath& path) {
  const BrushObject* brush = dc.state.brush.get();
  if (brush != nullptr && brush->brush.lbStyle == BS_HATCHED && dc.state.bkMode == OPAQUE)
    painter.fillPath(path, ToQColor(dc.state.bkColor));
}

// A source DC's pixels at the requested size; areas outside its picture read as black.
QImage SourcePixels(HDC src, int x, int y, int width, int height) {
  return CopyFromDc(src, QRect(x, y, width, height));
}

// Writes `pixels` (already at the destination size, unmirrored) into a logical destination rectangle, with
// the given raster operation.
bool PutPixels(HDC dst, QRect logical, QImage pixels, DWORD rop, bool mirrorX, bool mirrorY) {
  DcPtr dc = LookupDc(dst);
  if (!dc) return FALSE;
  // Holds the surface lock, if there is one, until the function returns; the pixels passed in are
  // already a copy and need no source lock.
  PictureAccess access(*dc);
  if (access.image() == nullptr) return FALSE;
  QImage& image = *access.image();
  const QTransform toPicture = dc->LogicalToPicture();
  const QRect target = toPicture.mapRect(QRectF(logical)).toAlignedRect();
  if (target.isEmpty()) return TRUE;
  // The logical size differs from the picture size when the mapping scales, so the pixels are
  // stretched to fit here.
  if (pixels.size() != target.size()) pixels = pixels.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (mirrorX || mirrorY) {
    pixels = pixels.mirrored(mirrorX, mirrorY);
  }
  // An empty clip is a success with nothing to draw, not an error.
  const QRegion clip = dc->PictureClip(image.rect()) & target;
  if (clip.isEmpty()) return TRUE;
  if (rop == SRCCOPY) {
    QPainter painter(&image);
    painter.setClipRegion(clip);
    // Source mode replaces the destination pixels, alpha included, where the default mode would
    // blend them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(target.topLeft(), pixels);
  } else {
    const uint8_t table = static_cast<uint8_t>(rop >> 16);
    const BrushObject* brush = dc->state.brush.get();
    // Other raster operations take one colour for the pattern, the brush's lbColor; hatches and
    // bitmaps do not enter the calculation.
    const uint32_t pattern = brush != nullptr ? Rgb24(brush->brush.lbColor, 0) : 0;
    pixels = pixels.convertToFormat(QImage::Format_RGB32);
    ForEachPixel(image, clip, [&](int x, int y, QRgb& pixel) {
      // The loop runs in picture coordinates while pixels starts at the target's corner, hence the
      // subtraction.
      const QRgb s = pixels.pixel(x - target.left(), y - target.top());
      pixel = OpaqueRgb(Rop3(table, pattern, Rgb24(s), Rgb24(pixel)));
    });
  }
  access.MarkDirty(clip.boundingRect());
  return TRUE;
}

int RegionType(const QRegion& region) {
  if (region.isEmpty()) return NULLREGION;
  return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The whole device when no clip region is set.
QRegion CurrentClip(const Dc& dc) {
  if (dc.state.clip) return *dc.state.clip;
  // Stands in for "no limit" so that a rectangle can be subtracted from it. It reaches about a
  // billion either way, half the int range, which keeps right and bottom from overflowing.
  return QRegion(QRect(-0x3FFFFFFF, -0x3FFFFFFF, 0x7FFFFFFE, 0x7FFFFFFE));
}

QImage::Format DibFormat(WORD bitCount) {
  if (bitCount == 32) return QImage::Format_RGB32;
  // DIB rows store blue first in memory, which is Qt's BGR888 and not RGB888.
  if (bitCount == 24) return QImage::Format_BGR888;
  return QImage::Format_Invalid;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The layer side.

namespace ui::detail {

// Both CDCs lose their handle before the members are destroyed. Otherwise the wrapper's destructor
// would try to delete this DC again, and an owner would keep a dangling handle.
Dc::~Dc() {
  if (wrapper) wrapper->m_hDC = nullptr;
  if (owner != nullptr) owner->m_hDC = nullptr;
}

QTransform Dc::LogicalToDevice() const {
  double sx = 1.0, sy = 1.0;
  // A zero window extent would divide by zero, so it falls back to a scale of 1, as do the other
  // mapping modes.
  if ((state.mapMode == MM_ISOTROPIC || state.mapMode == MM_ANISOTROPIC) && state.windowExt.width() != 0 &&
      state.windowExt.height() != 0) {
    sx = static_cast<double>(state.viewportExt.width()) / state.windowExt.width();
    sy = static_cast<double>(state.viewportExt.height()) / state.windowExt.height();
  }
  // The window origin lands on the viewport origin. With window origin 10, extents 100 to 200 and
  // viewport origin 5, the offset is 5 - 10 * 2 = -15, so logical 10 maps to 20 - 15 = 5.
  return QTransform(sx, 0, 0, sy, state.viewportOrg.x() - state.windowOrg.x() * sx,
                    state.viewportOrg.y() - state.windowOrg.y() * sy);
}

// Both clips are kept in device coordinates and shifted by origin into the picture. The base clip
// applies as well as the selected one, so a program that resets its clip region still cannot paint
// outside the base clip.
QRegion Dc::PictureClip(const QRect& pictureRect) const {
  QRegion clip(pictureRect);
  if (baseClip) clip &= baseClip->translated(origin);
  if (state.clip) clip &= state.clip->translated(origin);
  return clip;
}

HDC RegisterDc(DcPtr dc) {
  // The address is read before the pointer is moved into the map. It serves as key and as handle,
  // so it stays valid as long as the map holds the Dc.
  const void* key = dc.get();
  std::lock_guard lock(g_dcMutex);
  DcRegistry()[key] = std::move(dc);
  return reinterpret_cast<HDC>(const_cast<void*>(key));
}

// Returns a shared pointer, so the Dc survives until the caller is done even if another thread
// deletes the handle in between.
DcPtr LookupDc(HDC hdc) {
  if (hdc == nullptr) return nullptr;
  std::lock_guard lock(g_dcMutex);
  auto it = DcRegistry().find(hdc);
  return it != DcRegistry().end() ? it->second : nullptr;
}

// Picks the picture behind a DC: an attached image directly and without a lock, otherwise the
// target surface with its mutex held for the life of this object. image() is null when there is
// nothing to draw on, and callers must test it.
PictureAccess::PictureAccess(const Dc& dc) {
  if (dc.image != nullptr) {
    m_image = dc.image->isNull() ? nullptr : dc.image;
    return;
  }
  m_surface = dc.TargetSurface();
  if (!m_surface) return;
  m_lock = std::unique_lock(m_surface->Mutex());
  m_image = m_surface->Image().isNull() ? nullptr : &m_surface->Image();
}

// Just surfaces track dirty areas; for an attached image this does nothing.
void PictureAccess::MarkDirty(const QRect& rect) const {
  if (m_surface) m_surface->MarkDirty(rect);
}

QPen PenFor(const DcState& state) {
  const PenObject* pen = state.pen.get();
  // A missing pen and PS_NULL both become NoPen, which DrawOpenLine and Rectangle test for.
  if (pen == nullptr || (pen->pen.lopnStyle & PS_STYLE_MASK) == PS_NULL) return QPen(Qt::NoPen);
  const int width = pen->pen.lopnWidth.x;
  QPen qpen(ToQColor(pen->pen.lopnColor));
  // Width 0 means one pixel in GDI, so it is raised to 1 here.
  qpen.setWidth(std::max(1, width));
  switch (pen->pen.lopnStyle & PS_STYLE_MASK) {
    case PS_DASH: qpen.setStyle(Qt::DashLine); break;
    case PS_DOT: qpen.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: qpen.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: qpen.setStyle(Qt::DashDotDotLine); break;
    default: qpen.setStyle(Qt::SolidLine); break;
  }
  // Thin pens do not paint their end point; wide pens have round ends and joins.
  qpen.setCapStyle(width <= 1 ? Qt::FlatCap : Qt::RoundCap);
  qpen.setJoinStyle(width <= 1 ? Qt::MiterJoin : Qt::RoundJoin);
  return qpen;
}

QBrush BrushFor(const BrushObject* brush, const DcState& state) {
  if (brush == nullptr) return QBrush(Qt::NoBrush);
  const QColor color = ToQColor(brush->brush.lbColor);
  switch (brush->brush.lbStyle) {
    case BS_SOLID: return QBrush(color);
    case BS_HATCHED: {
      static const Qt::BrushStyle styles[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                              Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      // lbHatch is the index, so the order of the table is part of the mapping; values above 5
      // take the last style instead of reading past the end.
      return QBrush(color, styles[std::min<ULONG_PTR>(brush->brush.lbHatch, 5)]);
    }
    case BS_PATTERN: {
      QBrush pattern(brush->pattern);
      // Shifts the tiling to the brush origin, so that neighbouring fills can be lined up by
      // setting it.
      pattern.setTransform(QTransform::fromTranslate(state.brushOrg.x(), state.brushOrg.y()));
      return pattern;
    }
    default: return QBrush(Qt::NoBrush);
  }
}

QFont FontFor(const DcState& state) { return state.font ? state.font->font : QFont(); }

}  // namespace ui::detail

// Runs paint with a painter that is clipped and mapped for the DC, then marks the bounds dirty.
// False means no DC or no picture. The picture's lock is held while paint runs, so paint must not
// open the same DC's picture again.
bool ui::PaintOnDc(HDC hdc, const QRectF& logicalBounds, const std::function<void(QPainter&, Dc&)>& paint,
                   const QRegion* extraClipLogical) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return false;
  PictureAccess access(*dc);
  if (access.image() == nullptr) return false;
  QImage& image = *access.image();
  const QTransform toPicture = dc->LogicalToPicture();
  QRegion clip = dc->PictureClip(image.rect());
  if (extraClipLogical != nullptr) clip &= toPicture.map(*extraClipLogical);
  // Nothing visible counts as success, and paint is not called at all in that case.
  if (clip.isEmpty()) return true;
  {
    QPainter painter(&image);
    // The clip is in picture coordinates, so it must be set before the transform; afterwards Qt
    // would map it a second time.
    painter.setClipRegion(clip);
    painter.setTransform(toPicture);
    paint(painter, *dc);
  }
  // The painter is closed before this point. Two pixels of margin cover rounding; what paint draws
  // beyond logicalBounds is not reported as changed.
  const QRect changed = toPicture.mapRect(logicalBounds).toAlignedRect().adjusted(-2, -2, 2, 2) & clip.boundingRect();
  access.MarkDirty(changed);
  return true;
}

// The result has the logical size requested, whatever the DC's scale, and does not depend on the
// DC's lock any more. It is a null image for an unknown DC, an empty rectangle or a DC without a
// picture.
QImage ui::CopyFromDc(HDC hdc, const QRect& logicalRect) {
  DcPtr dc = LookupDc(hdc);
  if (!dc || logicalRect.isEmpty()) return QImage();
  PictureAccess access(*dc);
  if (access.image() == nullptr) return QImage();
  const QImage& picture = *access.image();
  const QRect area = dc->LogicalToPicture().mapRect(QRectF(logicalRect)).toAlignedRect();
  QImage copy;
  if (picture.format() == QImage::Format_ARGB32_Premultiplied && picture.rect().contains(area)) {
    // Wholly inside the picture: the whole picture is shared (copied only if either side is drawn on while the
    // other lives), a part is copied once.
    copy = area == picture.rect() ? picture : picture.copy(area);
  } else {
    // What lies outside the picture reads as opaque black.
    copy = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    copy.fill(QColor(0, 0, 0, 255));
    QPainter painter(&copy);
    // Source mode takes over the picture's pixels where it covers the copy; outside it the black
    // from the fill remains.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), picture, area);
  }
  // With a scale of 2, a request for 10 by 10 units reads 20 by 20 pixels and is reduced to 10 by
  // 10 here.
  if (copy.size() != logicalRect.size()) copy = copy.scaled(logicalRect.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return copy;
}

// ---------------------------------------------------------------------------------------------------------------
// Device contexts.

namespace {
// Starts with the stock objects selected, so the first SelectObject has a previous object to
// return and the drawing code finds a pen and a brush.
DcPtr NewDc() {
  auto dc = std::make_shared<Dc>();
  dc->state.pen = LookupPen(GetStockObject(BLACK_PEN));
  dc->state.brush = LookupBrush(GetStockObject(WHITE_BRUSH));
  dc->state.font = LookupFont(GetStockObject(SYSTEM_FONT));
  return dc;
}
}  // namespace

// The DC passed in is ignored. The stock bitmap gives the new DC something to draw on until the
// program selects its own, and the memory flag is what permits that selection.
HDC CreateCompatibleDC(HDC) {
  DcPtr dc = NewDc();
  dc->memory = true;
  dc->state.bitmap = StockBitmap();
  return RegisterDc(std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
  // Declared before the lock so that it is destroyed after it. The Dc's destruction then runs
  // outside g_dcMutex, where it can look up or delete other DCs without deadlock.
  DcPtr doomed;
  std::lock_guard lock(g_dcMutex);
  auto it = DcRegistry().find(hdc);
  if (it == DcRegistry().end()) return FALSE;
  doomed = std::move(it->second);
  DcRegistry().erase(it);
  return TRUE;
}

// Returns the new depth, which is the level number RestoreDC accepts; 0 is left to mean failure.
int SaveDC(HDC hdc) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->state);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDc) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return FALSE;
  const int depth = static_cast<int>(dc->saved.size());
  // Negative levels count back from the top: with three saved states -1 is level 3 and -3 is level
  // 1.
  const int level = savedDc < 0 ? depth + 1 + savedDc : savedDc;
  if (level < 1 || level > depth) return FALSE;
  dc->state = dc->saved[static_cast<size_t>(level - 1)];
  // Drops the restored level and the ones above it, so going back to level 1 of three leaves the
  // stack empty.
  dc->saved.resize(static_cast<size_t>(level - 1));
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  DcPtr dc = LookupDc(hdc);
  // The fallback size answers for memory DCs and for handles that are not known; other DCs report
  // the size of their picture.
  QSize size(1920, 1080);
  if (dc) {
    PictureAccess access(*dc);
    if (access.image() != nullptr && !dc->memory) size = access.image()->size();
  }
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case HORZRES: return size.width();
    case VERTRES: return size.height();
    // Millimetres at 96 pixels per inch: width * 25.4 / 96, kept in integers as 254 / 960. 1920
    // pixels give 508 mm.
    case HORZSIZE: return size.width() * 254 / 960;
    case VERTSIZE: return size.height() * 254 / 960;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    default: return 0;
  }
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ handle) {
  DcPtr dc = LookupDc(hdc);
  // Both lookups come before any change, so a bad handle leaves the DC as it was.
  ObjectPtr object = LookupObject(handle);
  if (!dc || !object) return nullptr;
  DcState& state = dc->state;
  // A handle is the object's address, so the previous one is read off the pointer; each case must
  // do this before it replaces the pointer.
  auto previous = [](const auto& current) { return reinterpret_cast<HGDIOBJ>(current.get()); };
  switch (object->type) {
    case OBJ_PEN: {
      HGDIOBJ old = previous(state.pen);
      state.pen = std::static_pointer_cast<PenObject>(object);
      return old;
    }
    case OBJ_BRUSH: {
      HGDIOBJ old = previous(state.brush);
      state.brush = std::static_pointer_cast<BrushObject>(object);
      return old;
    }
    case OBJ_FONT: {
      HGDIOBJ old = previous(state.font);
      state.font = std::static_pointer_cast<FontObject>(object);
      return old;
    }
    case OBJ_BITMAP: {
      // A window or image DC has a fixed picture, so a bitmap can go into a memory DC alone.
      if (!dc->memory) return nullptr;
      HGDIOBJ old = previous(state.bitmap);
      state.bitmap = std::static_pointer_cast<BitmapObject>(object);
      return old;
    }
    case OBJ_REGION:
      // For a region the result is the region type cast to a handle, not a previous object.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(hdc, reinterpret_cast<HRGN>(handle))));
    default: return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return nullptr;
  // Regions are not answered here, and neither is any other type outside these four; they give
  // null.
  switch (type) {
    case OBJ_PEN: return reinterpret_cast<HGDIOBJ>(dc->state.pen.get());
    case OBJ_BRUSH: return reinterpret_cast<HGDIOBJ>(dc->state.brush.get());
    case OBJ_FONT: return reinterpret_cast<HGDIOBJ>(dc->state.font.get());
    case OBJ_BITMAP: return reinterpret_cast<HGDIOBJ>(dc->state.bitmap.get());
    default: return nullptr;
  }
}

// Attribute setters: the previous value, or the failure value for an unknown DC.
#define DC_ATTRIBUTE(Type, Setter, Getter, field, failure)       \
  Type Setter(HDC hdc, Type value) {                              \
    DcPtr dc = LookupDc(hdc);                                     \
    if (!dc) return failure;                                      \
    Type old = dc->state.field;                                   \
    dc->state.field = value;                                      \
    return old;                                                   \
  }                                                               \
  Type Getter(HDC hdc) {                                          \
    DcPtr dc = LookupDc(hdc);                                     \
    return dc ? dc->state.field : failure;                        \
  }
// Each line expands to a setter and a getter that differ in the field and the failure value.
// Colours fail with CLR_INVALID because 0 is black, a valid colour.
DC_ATTRIBUTE(COLORREF, SetTextColor, GetTextColor, textColor, CLR_INVALID)
DC_ATTRIBUTE(COLORREF, SetBkColor, GetBkColor, bkColor, CLR_INVALID)
DC_ATTRIBUTE(UINT, SetTextAlign, GetTextAlign, textAlign, GDI_ERROR)
DC_ATTRIBUTE(int, SetROP2, GetROP2, rop2, 0)
DC_ATTRIBUTE(int, SetStretchBltMode, GetStretchBltMode, stretchMode, 0)
DC_ATTRIBUTE(int, SetMapMode, GetMapMode, mapMode, 0)
#undef DC_ATTRIBUTE

int SetBkMode(HDC hdc, int mode) {
  DcPtr dc = LookupDc(hdc);
  // An unknown mode is refused and the old one kept; 0 is neither of the two modes, so it is clear
  // as a failure.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->state.bkMode, mode);
}

int GetBkMode(HDC hdc) {
  DcPtr dc = LookupDc(hdc);
  return dc ? dc->state.bkMode : 0;
}

int SetPolyFillMode(HDC hdc, int mode) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return 0;
  // Stored unchecked; Polygon treats every value except WINDING as odd-even filling.
  return std::exchange(dc->state.polyFillMode, mode);
}

namespace {
// Shared by the origin and current-position setters; field names the member to change. With offset
// the values are added to the old point instead of replacing it.
BOOL SetPoint(HDC hdc, QPoint DcState::*field, int x, int y, LPPOINT old, bool offset) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return FALSE;
  QPoint& p = dc->state.*field;
  // Written before p changes, because p is a reference into the state.
  if (old != nullptr) *old = POINT{p.x(), p.y()};
  p = offset ? p + QPoint(x, y) : QPoint(x, y);
  return TRUE;
}
BOOL GetPoint(HDC hdc, QPoint DcState::*field, LPPOINT out) {
  DcPtr dc = LookupDc(hdc);
  // On failure the caller's point is left untouched, so it needs a value beforehand if the result
  // is not tested.
  if (!dc || out == nullptr) return FALSE;
  *out = POINT{(dc->state.*field).x(), (dc->state.*field).y()};
  return TRUE;
}
BOOL SetExtent(HDC hdc, QSize DcState::*field, int cx, int cy, SIZE* old) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return FALSE;
  QSize& s = dc->state.*field;
  // The old extent is reported even when the new one is refused or ignored below.
  if (old != nullptr) *old = SIZE{s.width(), s.height()};
  // Extents only count in the scalable mapping modes, as on Windows.
  if (dc->state.mapMode == MM_ISOTROPIC || dc->state.mapMode == MM_ANISOTROPIC) {
    // A zero extent would make the mapping divide by zero or collapse to nothing.
    if (cx == 0 || cy == 0) return FALSE;
    s = QSize(cx, cy);
  }
  return TRUE;
}
BOOL GetExtent(HDC hdc, QSize DcState::*field, SIZE* out) {
  DcPtr dc = LookupDc(hdc);
  if (!dc || out == nullptr) return FALSE;
  *out = SIZE{(dc->state.*field).width(), (dc->state.*field).height()};
  return TRUE;
}
}  // namespace

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetPoint(hdc, &DcState::windowOrg, x, y, old, false); }
BOOL GetWindowOrgEx(HDC hdc, LPPOINT org) { return GetPoint(hdc, &DcState::windowOrg, org); }
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetPoint(hdc, &DcState::viewportOrg, x, y, old, false); }
BOOL GetViewportOrgEx(HDC hdc, LPPOINT org) { return GetPoint(hdc, &DcState::viewportOrg, org); }
// The two offset calls pass true and so move the origin relative to where it is; the other origin
// setters place it.
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) { return SetPoint(hdc, &DcState::viewportOrg, dx, dy, old, true); }
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) { return SetPoint(hdc, &DcState::windowOrg, dx, dy, old, true); }
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetPoint(hdc, &DcState::brushOrg, x, y, old, false); }
BOOL SetWindowExtEx(HDC hdc, int cx, int cy, SIZE* old) { return SetExtent(hdc, &DcState::windowExt, cx, cy, old); }
BOOL GetWindowExtEx(HDC hdc, SIZE* ext) { return GetExtent(hdc, &DcState::windowExt, ext); }
BOOL SetViewportExtEx(HDC hdc, int cx, int cy, SIZE* old) { return SetExtent(hdc, &DcState::viewportExt, cx, cy, old); }
BOOL GetViewportExtEx(HDC hdc, SIZE* ext) { return GetExtent(hdc, &DcState::viewportExt, ext); }

BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
  DcPtr dc = LookupDc(hdc);
  if (!dc || points == nullptr) return FALSE;
  const QTransform t = dc->LogicalToDevice();
  for (int i = 0; i < count; ++i) {
    const QPointF p = t.map(QPointF(points[i].x, points[i].y));
    // Rounds to the nearest unit; a plain cast would cut towards zero and shift negative
    // coordinates the other way from positive ones.
    points[i] = POINT{static_cast<LONG>(std::lround(p.x())), static_cast<LONG>(std::lround(p.y()))};
  }
  return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
  DcPtr dc = LookupDc(hdc);
  if (!dc || points == nullptr) return FALSE;
  bool invertible = false;
  const QTransform t = dc->LogicalToDevice().inverted(&invertible);
  // A mapping that collapses an axis has no way back; the points are then left as they were.
  if (!invertible) return FALSE;
  for (int i = 0; i < count; ++i) {
    const QPointF p = t.map(QPointF(points[i].x, points[i].y));
    points[i] = POINT{static_cast<LONG>(std::lround(p.x())), static_cast<LONG>(std::lround(p.y()))};
  }
  return TRUE;
}

// ---------------------------------------------------------------------------------------------------------------
// Clipping.

int ExtSelectClipRgn(HDC hdc, HRGN region, int mode) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return ERROR;
  if (region == nullptr) {
    // A null region means "no clip" and makes sense just for a copy, where it lifts the selected
    // clip; other modes need a real operand.
    if (mode != RGN_COPY) return ERROR;
    dc->state.clip.reset();
    return SIMPLEREGION;
  }
  if (!LookupRegion(region)) return ERROR;
  const QRegion given = RegionOf(region);
  // The region is taken in device coordinates as it stands, without the logical mapping, and
  // combined with the current clip or with the whole device.
  const QRegion current = CurrentClip(*dc);
  QRegion result;
  switch (mode) {
    case RGN_AND: result = current & given; break;
    case RGN_OR: result = current | given; break;
    case RGN_XOR: result = current ^ given; break;
    case RGN_DIFF: result = current - given; break;
    case RGN_COPY: result = given; break;
    default: return ERROR;
  }
  dc->state.clip = result;
  return RegionType(result);
}

int SelectClipRgn(HDC hdc, HRGN region) { return ExtSelectClipRgn(hdc, region, RGN_COPY); }

namespace {
int CombineClipRect(HDC hdc, int left, int top, int right, int bottom, bool exclude) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return ERROR;
  // Mapped to device coordinates on the spot, so a later change of the origins or extents does not
  // move the clip.
  const QRegion rect(dc->LogicalToDevice().mapRect(QRectF(LogicalRect(left, top, right, bottom))).toAlignedRect());
  const QRegion current = CurrentClip(*dc);
  dc->state.clip = exclude ? current - rect : current & rect;
  return RegionType(*dc->state.clip);
}
}  // namespace

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) { return CombineClipRect(hdc, l, t, r, b, false); }
int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) { return CombineClipRect(hdc, l, t, r, b, true); }

int GetClipBox(HDC hdc, LPRECT rect) {
  DcPtr dc = LookupDc(hdc);
  if (!dc || rect == nullptr) return ERROR;
  QRect pictureRect;
  {
    PictureAccess access(*dc);
    if (access.image() != nullptr) pictureRect = access.image()->rect();
  }
  // Taking the origin off again turns picture coordinates into device coordinates, which the
  // inverse mapping below expects.
  const QRegion clip = dc->PictureClip(pictureRect).translated(-dc->origin);
  bool invertible = false;
  const QTransform toLogical = dc->LogicalToDevice().inverted(&invertible);
  const QRect box = invertible ? toLogical.mapRect(QRectF(clip.boundingRect())).toAlignedRect() : QRect();
  *rect = clip.isEmpty() ? RECT{0, 0, 0, 0} : RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
  // Without a picture the clip is empty and the type is NULLREGION.
  return RegionType(clip);
}

BOOL PtVisible(HDC hdc, int x, int y) {
  RECT box{};
  if (GetClipBox(hdc, &box) == ERROR) return FALSE;
  DcPtr dc = LookupDc(hdc);
  PictureAccess access(*dc);
  if (access.image() == nullptr) return FALSE;
  const QPoint p = dc->LogicalToPicture().map(QPoint(x, y));
  return dc->PictureClip(access.image()->rect()).contains(p);
}

BOOL RectVisible(HDC hdc, const RECT* rect) {
  DcPtr dc = LookupDc(hdc);
  if (!dc || rect == nullptr) return FALSE;
  PictureAccess access(*dc);
  if (access.image() == nullptr) return FALSE;
  // Widened to whole pixels, so a rectangle that touches a visible pixel in part counts as
  // visible.
  const QRect r = dc->LogicalToPicture().mapRect(QRectF(LogicalRect(rect->left, rect->top, rect->right, rect->bottom))).toAlignedRect();
  return dc->PictureClip(access.image()->rect()).intersects(r);
}

// ---------------------------------------------------------------------------------------------------------------
// Lines and shapes.

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) { return SetPoint(hdc, &DcState::currentPos, x, y, old, false); }
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pos) { return GetPoint(hdc, &DcState::currentPos, pos); }

namespace {
// A thin line without its end point, as GDI draws it.
void DrawOpenLine(QPainter& painter, QPoint from, QPoint to) {
  // A line from a point to itself has no pixels once its end point is left out.
  if (from == to) return;
  const QPen pen = painter.pen();
  if (pen.style() == Qt::NoPen) return;
  // Wide pens draw the full length, with the round caps set in PenFor.
  if (pen.width() > 1) {
    painter.drawLine(from, to);
    return;
  }
  // Shorten by one pixel along the major axis so the end point stays unpainted.
  const int dx = to.x() - from.x(), dy = to.y() - from.y();
  // The number of pixels along the longer axis. From (0, 0) to (4, 2) it is 4, and the last
  // painted point is 3/4 of the way, (3, 1.5), rounded to (3, 2).
  const int steps = std::max(std::abs(dx), std::abs(dy));
  const QPointF last(from.x() + dx * (steps - 1.0) / steps, from.y() + dy * (steps - 1.0) / steps);
  QPen square = pen;
  // The pen's flat cap could leave out the last pixel of the shortened line; a square cap covers
  // it.
  square.setCapStyle(Qt::SquareCap);
  painter.setPen(square);
  // With one step the shortened line has no length, so its start is drawn as a point.
  if (steps == 1)
    painter.drawPoint(from);
  else
    painter.drawLine(QPointF(from), QPoint(std::lround(last.x()), std::lround(last.y())));
  // Put back for the next segment, which reads width and style from the painter's pen.
  painter.setPen(pen);
}

QRectF PointsBounds(const POINT* points, int count) {
  QPolygon polygon;
  for (int i = 0; i < count; ++i) polygon << QPoint(points[i].x, points[i].y);
  return QRectF(polygon.boundingRect()).adjusted(-1, -1, 1, 1);
}
}  // namespace

BOOL LineTo(HDC hdc, int x, int y) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return FALSE;
  const QPoint from = dc->state.currentPos, to(x, y);
  DrawShape(hdc, QRectF(QRect(from, to).normalized()).adjusted(-8, -8, 8, 8), [&](QPainter& painter, Dc& d) {
    ApplyPenAndBrush(painter, d);
    DrawOpenLine(painter, from, to);
  });
  // The position moves even if nothing was visible, so a chain of calls goes on from the right
  // point.
  dc->state.currentPos = to;
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  // Checked here because the result of DrawShape is dropped; a single point makes no line.
  if (!LookupDc(hdc) || points == nullptr || count < 2) return FALSE;
  DrawShape(hdc, PointsBounds(points, count).adjusted(-8, -8, 8, 8), [&](QPainter& painter, Dc& d) {
    ApplyPenAndBrush(painter, d);
    // Each segment leaves its end open and the next one paints that pixel as its start, so just
    // the very last point stays unpainted.
    for (int i = 1; i < count; ++i)
      DrawOpenLine(painter, QPoint(points[i - 1].x, points[i - 1].y), QPoint(points[i].x, points[i].y));
  });
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  if (!LookupDc(hdc) || points == nullptr || count < 2) return FALSE;
  QPolygon polygon;
  for (int i = 0; i < count; ++i) polygon << QPoint(points[i].x, points[i].y);
  DrawShape(hdc, PointsBounds(points, count).adjusted(-8, -8, 8, 8), [&](QPainter& painter, Dc& d) {
    ApplyPenAndBrush(painter, d);
    const Qt::FillRule rule = d.state.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    // The path serves the hatch background, which has to be filled by the same rule as the polygon
    // or the two would cover different areas.
    QPainterPath path;
    path.addPolygon(QPolygonF(polygon));
    path.closeSubpath();
    path.setFillRule(rule);
    FillHatchBackground(painter, d, path);
    painter.drawPolygon(polygon, rule);
  });
  return TRUE;
}

namespace {
// Rectangle-bounded shapes: the outline runs along the pixels left..right-1, top..bottom-1; without a pen the
// fill also stops one pixel short, as on Windows.
BOOL BoxShape(HDC hdc, int left, int top, int right, int bottom,
              const std::function<void(QPainter&, const QRectF&)>& draw,
              const std::function<void(QPainterPath&, const QRectF&)>& outline) {
  if (!LookupDc(hdc)) return FALSE;
  const QRect box = LogicalRect(left, top, right, bottom);
  // A box under two pixels in either direction has no room for an outline; it counts as drawn.
  if (box.width() < 2 || box.height() < 2) return TRUE;
  DrawShape(hdc, QRectF(box).adjusted(-8, -8, 8, 8), [&](QPainter& painter, Dc& d) {
    ApplyPenAndBrush(painter, d);
    // Qt draws the outline of a rectangle one pixel beyond its width. A box from 0 to 10 gets an
    // inner width of 9, which puts the outline on pixels 0 to 9.
    const QRectF inner(box.left(), box.top(), box.width() - 1, box.height() - 1);
    QPainterPath path;
    outline(path, inner);
    FillHatchBackground(painter, d, path);
    draw(painter, inner);
  });
  return TRUE;
}
}  // namespace

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return BoxShape(
      hdc, left, top, right, bottom,
      [](QPainter& painter, const QRectF& r) {
        const QPen pen = painter.pen();
        if (pen.style() == Qt::NoPen) {
          // fillRect covers exactly the width given, so without a pen the last column and row stay
          // free.
          painter.fillRect(r, painter.brush());
          return;
        }
        // With a pen the fill is widened to the full box and the outline painted over it, which
        // leaves no gap between the two.
        painter.fillRect(r.adjusted(0, 0, 1, 1), painter.brush());
        // Keeps drawRect from filling the inside a second time.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
      },
      [](QPainterPath& path, const QRectF& r) { path.addRect(r); });
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return BoxShape(
      hdc, left, top, right, bottom, [](QPainter& painter, const QRectF& r) { painter.drawEllipse(r); },
      [](QPainterPath& path, const QRectF& r) { path.addEllipse(r); });
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  // The arguments are the full width and height of the corner ellipse; Qt wants radii, so 20
  // becomes 10.
  const double rx = std::abs(width) / 2.0, ry = std::abs(height) / 2.0;
  return BoxShape(
      hdc, left, top, right, bottom, [&](QPainter& painter, const QRectF& r) { painter.drawRoundedRect(r, rx, ry); },
      [&](QPainterPath& path, const QRectF& r) { path.addRoundedRect(r, rx, ry); });
}

// Goes through PaintOnDc and not DrawShape, so neither the pen nor the raster operation has any
// influence. An empty rectangle is a success.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brushHandle) {
  auto brush = ResolveBrush(brushHandle);
  if (rect == nullptr || !brush || !LookupDc(hdc)) return 0;
  const QRect area = LogicalRect(rect->left, rect->top, rect->right, rect->bottom);
  if (area.isEmpty()) return 1;
  PaintOnDc(hdc, area, [&](QPainter& painter, Dc& dc) {
    // A hatch leaves gaps between its lines, so in opaque mode they are filled first with the
    // background colour.
    if (brush->brush.lbStyle == BS_HATCHED && dc.state.bkMode == OPAQUE) painter.fillRect(area, ToQColor(dc.state.bkColor));
    painter.fillRect(area, BrushFor(brush.get(), dc.state));
  });
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brushHandle) {
  auto brush = ResolveBrush(brushHandle);
  if (rect == nullptr || !brush || !LookupDc(hdc)) return 0;
  const QRect r = LogicalRect(rect->left, rect->top, rect->right, rect->bottom);
  if (r.isEmpty()) return 1;
  PaintOnDc(hdc, r, [&](QPainter& painter, Dc& dc) {
    const QBrush b = BrushFor(brush.get(), dc.state);
    // Four strips one logical unit wide, drawn inside the rectangle; bottom() and right() already
    // name the last row and column within it.
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), b);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), b);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), b);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), b);
  });
  return 1;
}

namespace {
// Applies `change` to every visible pixel of a logical region.
BOOL ChangePixels(HDC hdc, const QRegion& logical, const std::function<void(int, int, QRgb&)>& change) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return FALSE;
  PictureAccess access(*dc);
  if (access.image() == nullptr) return FALSE;
  // The region is mapped to the picture and cut to the clip before the loop, so `change` gets
  // picture coordinates, not logical ones.
  const QRegion area = dc->LogicalToPicture().map(logical) & dc->PictureClip(access.image()->rect());
  ForEachPixel(*access.image(), area, change);
  access.MarkDirty(area.boundingRect());
  return TRUE;
}
}  // namespace

BOOL InvertRect(HDC hdc, const RECT* rect) {
  if (rect == nullptr) return FALSE;
  return ChangePixels(hdc, QRegion(LogicalRect(rect->left, rect->top, rect->right, rect->bottom)),
                      [](int, int, QRgb& pixel) { pixel = OpaqueRgb(~pixel & 0xFFFFFFu); });
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  if (rect == nullptr) return FALSE;
  const QRect r = LogicalRect(rect->left, rect->top, rect->right, rect->bottom);
  if (r.isEmpty()) return TRUE;
  // Taking the rectangle shrunk by one from itself leaves a border one unit wide.
  QRegion border = QRegion(r) - QRegion(r.adjusted(1, 1, -1, -1));
  DcPtr dc = LookupDc(hdc);
  if (!dc) return FALSE;
  // The distance from logical to picture position. Removing it below ties the dots to the
  // rectangle's corner, so the pattern is the same wherever the rectangle stands.
  const QPoint shift = dc->LogicalToPicture().map(r.topLeft()) - r.topLeft();
  // A dotted frame drawn by inverting every other pixel, so drawing it twice removes it.
  return ChangePixels(hdc, border, [&](int x, int y, QRgb& pixel) {
    if (((x - shift.x() - r.left()) + (y - shift.y() - r.top())) % 2 == 0) pixel = OpaqueRgb(~pixel & 0xFFFFFFu);
  });
}

BOOL FillRgn(HDC hdc, HRGN regionHandle, HBRUSH brushHandle) {
  auto brush = ResolveBrush(brushHandle);
  if (!LookupRegion(regionHandle) || !brush) return FALSE;
  const QRegion region = RegionOf(regionHandle);
  return PaintOnDc(
      hdc, region.boundingRect(),
      [&](QPainter& painter, Dc& dc) { painter.fillRect(region.boundingRect(), BrushFor(brush.get(), dc.state)); },
      &region);
}

BOOL PaintRgn(HDC hdc, HRGN region) {
  DcPtr dc = LookupDc(hdc);
  // The selected brush's address is its handle, so it can be passed on as one.
  return dc && FillRgn(hdc, region, reinterpret_cast<HBRUSH>(dc->state.brush.get()));
}

BOOL FrameRgn(HDC hdc, HRGN regionHandle, HBRUSH brushHandle, int width, int height) {
  auto brush = ResolveBrush(brushHandle);
  if (!LookupRegion(regionHandle) || !brush) return FALSE;
  const QRegion region = RegionOf(regionHandle);
  // A pixel is inner if the region also holds the pixels `width` to its left and right and
  // `height` above and below. For a box over 0 to 9 and width 2 that leaves columns 2 to 7, and
  // the rest is the frame.
  const QRegion inner = region & region.translated(width, 0) & region.translated(-width, 0) &
                        region.translated(0, height) & region.translated(0, -height);
  const QRegion frame = region - inner;
  return PaintOnDc(
      hdc, frame.boundingRect(),
      [&](QPainter& painter, Dc& dc) { painter.fillRect(frame.boundingRect(), BrushFor(brush.get(), dc.state)); },
      &frame);
}

BOOL InvertRgn(HDC hdc, HRGN region) {
  if (!LookupRegion(region)) return FALSE;
  return ChangePixels(hdc, RegionOf(region), [](int, int, QRgb& pixel) { pixel = OpaqueRgb(~pixel & 0xFFFFFFu); });
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  // Set by the callback, which runs just for visible pixels; a clipped point therefore ends in
  // CLR_INVALID.
  bool painted = false;
  ChangePixels(hdc, QRegion(QRect(x, y, 1, 1)), [&](int, int, QRgb& pixel) {
    pixel = OpaqueRgb(Rgb24(color, 0));
    painted = true;
  });
  return painted ? (color & 0xFFFFFFu) : CLR_INVALID;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  PictureAccess access(*dc);
  if (access.image() == nullptr) return CLR_INVALID;
  const QPoint p = dc->LogicalToPicture().map(QPoint(x, y));
  // A point outside the clip cannot be read, even if the picture has a pixel there.
  if (!dc->PictureClip(access.image()->rect()).contains(p)) return CLR_INVALID;
  return ToColorRef(Unpremultiplied(*access.image(), access.image()->pixel(p)));
}

// ---------------------------------------------------------------------------------------------------------------
// Blits.

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return FALSE;
  // Negative extents are allowed: x 10 with width -4 covers 6 to 9.
  const QRect area = LogicalRect(x, y, x + width, y + height);
  if (rop == PATCOPY) {
    const BrushObject* brush = dc->state.brush.get();
    // PATCOPY paints with the real brush, hatch or bitmap included, while the operations below
    // know just its colour.
    PaintOnDc(hdc, area, [&](QPainter& painter, Dc& d) { painter.fillRect(area, BrushFor(brush, d.state)); });
    return TRUE;
  }
  // There is no source here, so an operation that depends on one is refused.
  if (UsesSource(rop)) return FALSE;
  const uint8_t table = static_cast<uint8_t>(rop >> 16);
  const BrushObject* brush = dc->state.brush.get();
  const uint32_t pattern = brush != nullptr ? Rgb24(brush->brush.lbColor, 0) : 0;
  return ChangePixels(hdc, QRegion(area), [&](int, int, QRgb& pixel) {
    // The source is passed as 0, which has no effect because the table was just shown not to
    // depend on it.
    pixel = OpaqueRgb(Rop3(table, pattern, 0, Rgb24(pixel)));
  });
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  // Decided before src is looked at, so fills such as BLACKNESS work with a null source DC.
  if (!UsesSource(rop)) return PatBlt(dst, x, y, width, height, rop);
  if (!LookupDc(dst) || !LookupDc(src)) return FALSE;
  // Unlike StretchBlt, negative extents do not mirror here; nothing is drawn.
  if (width <= 0 || height <= 0) return TRUE;
  QImage pixels = SourcePixels(src, xSrc, ySrc, width, height);
  if (pixels.isNull()) return FALSE;
  return PutPixels(dst, QRect(x, y, width, height), std::move(pixels), rop, false, false);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int widthSrc,
                int heightSrc, DWORD rop) {
  if (!UsesSource(rop)) return PatBlt(dst, x, y, width, height, rop);
  DcPtr dc = LookupDc(dst);
  if (!dc || !LookupDc(src)) return FALSE;
  if (width == 0 || height == 0 || widthSrc == 0 || heightSrc == 0) return TRUE;
  // Negative extents mirror; a mirror on both sides cancels out.
  const bool mirrorX = (width < 0) != (widthSrc < 0), mirrorY = (height < 0) != (heightSrc < 0);
  const QRect source = LogicalRect(xSrc, ySrc, xSrc + widthSrc, ySrc + heightSrc);
  const QRect target = LogicalRect(x, y, x + width, y + height);
  QImage pixels = SourcePixels(src, source.x(), source.y(), source.width(), source.height());
  if (pixels.isNull()) return FALSE;
  // The size in destination pixels, not logical units. Scaling to it here lets HALFTONE smoothing
  // take effect; PutPixels would otherwise do its own fast scaling.
  const QSize size = dc->LogicalToPicture().mapRect(QRectF(target)).toAlignedRect().size();
  const bool smooth = dc->state.stretchMode == HALFTONE;
  pixels = pixels.scaled(size, Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
  return PutPixels(dst, target, std::move(pixels), rop, mirrorX, mirrorY);
}

namespace {
// The source rectangle must lie inside the source picture (AlphaBlend and TransparentBlt fail otherwise).
bool SourceInside(HDC src, const QRect& logical) {
  DcPtr dc = LookupDc(src);
  if (!dc) return false;
  PictureAccess access(*dc);
  if (access.image() == nullptr) return false;
  // Tested in the source's picture coordinates, after its mapping, because that is where the
  // pixels are read.
  return access.image()->rect().contains(dc->LogicalToPicture().mapRect(QRectF(logical)).toAlignedRect());
}
}  // namespace

BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int widthSrc,
                int heightSrc, BLENDFUNCTION blend) {
  if (width < 0 || height < 0 || widthSrc < 0 || heightSrc < 0 || blend.BlendOp != AC_SRC_OVER) return FALSE;
  // The source test comes before the zero-size shortcut, so an invalid source DC fails even when
  // nothing would be drawn.
  if (!LookupDc(dst) || !SourceInside(src, QRect(xSrc, ySrc, widthSrc, heightSrc))) return FALSE;
  if (width == 0 || height == 0 || widthSrc == 0 || heightSrc == 0) return TRUE;
  QImage pixels = SourcePixels(src, xSrc, ySrc, widthSrc, heightSrc);
  if (pixels.isNull()) return FALSE;
  // Without per-pixel alpha the source counts as opaque.
  if ((blend.AlphaFormat & AC_SRC_ALPHA) == 0)
    pixels = pixels.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QRect target(x, y, width, height);
  return PaintOnDc(dst, target, [&](QPainter& painter, Dc& dc) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, dc.state.stretchMode == HALFTONE);
    // The constant alpha multiplies the per-pixel one: 255 leaves it unchanged and 128 gives about
    // half.
    painter.setOpacity(blend.SourceConstantAlpha / 255.0);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QRectF(target), pixels);
  });
}

BOOL TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int widthSrc,
                    int heightSrc, UINT transparentColor) {
  if (width < 0 || height < 0 || widthSrc < 0 || heightSrc < 0) return FALSE;
  DcPtr dc = LookupDc(dst);
  if (!dc || !SourceInside(src, QRect(xSrc, ySrc, widthSrc, heightSrc))) return FALSE;
  if (width == 0 || height == 0 || widthSrc == 0 || heightSrc == 0) return TRUE;
  // Copied before the destination's picture is opened, so the two pictures are not locked
  // together, even when both DCs share one.
  QImage pixels = SourcePixels(src, xSrc, ySrc, widthSrc, heightSrc);
  if (pixels.isNull()) return FALSE;
  PictureAccess access(*dc);
  if (access.image() == nullptr) return FALSE;
  const QRect target = dc->LogicalToPicture().mapRect(QRectF(x, y, width, height)).toAlignedRect();
  // Nearest-neighbour scaling whatever the stretch mode: smoothing would mix the key colour into
  // its neighbours, and those pixels would no longer match the key.
  pixels = pixels.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
  const uint32_t key = Rgb24(transparentColor, 0);
  const QRegion clip = dc->PictureClip(access.image()->rect()) & target;
  ForEachPixel(*access.image(), clip, [&](int px, int py, QRgb& pixel) {
    const QRgb s = pixels.pixel(px - target.left(), py - target.top());
    if (Rgb24(s) != key) pixel = OpaqueRgb(Rgb24(s));
  });
  access.MarkDirty(clip.boundingRect());
  return TRUE;
}

namespace {
// A top-down copy of a BI_RGB DIB of 24 or 32 bits per pixel.
QImage DibImage(const void* bits, const BITMAPINFO* info) {
  if (bits == nullptr || info == nullptr) return QImage();
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const QImage::Format format = DibFormat(h.biBitCount);
  if (format == QImage::Format_Invalid || h.biWidth <= 0 || h.biHeight == 0) return QImage();
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && h.biBitCount == 32)) return QImage();
  const int width = h.biWidth, height = std::abs(h.biHeight);
  // DIB rows are padded to four bytes. Three pixels of 24 bits are 72 bits, rounded up to 96, so
  // 12 bytes per row.
  const qsizetype stride = ((static_cast<qsizetype>(width) * h.biBitCount + 31) / 32) * 4;
  QImage view(static_cast<const uchar*>(bits), width, height, stride, format);
  // The view reads the caller's memory without owning it; the conversion makes a separate image,
  // which may outlive the bits.
  QImage copy = view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (format == QImage::Format_RGB32) copy = copy.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // A positive height means the first row in memory is the bottom one, so the copy is flipped.
  return h.biHeight > 0 ? copy.mirrored(false, true) : copy;
}
}  // namespace

namespace {

// Where a DIB's rows are read straight from the caller's memory.
struct DibRows {
  // Advanced to the source rectangle's corner, so row and column offsets count from that corner
  // and not from the DIB's.
  const uchar* first = nullptr;  // the first pixel of the source rectangle
  qsizetype stride = 0;
  int bytesPerPixel = 0;
};

// DIB pixels are blue, green, red (and an unused fourth byte); window pictures are opaque 0xFFRRGGBB.
template <int kBytes>
inline QRgb DibPixel(const uchar* p) {
  if constexpr (kBytes == 4) {
    QRgb value;
    // memcpy because the caller's bits need not be aligned for a 32-bit read.
    std::memcpy(&value, p, sizeof(value));
    return value | 0xFF000000u;
  } else {
    return 0xFF000000u | (static_cast<QRgb>(p[2]) << 16) | (static_cast<QRgb>(p[1]) << 8) | p[0];
  }
}

// A row of 32-bit DIB pixels made opaque on the way, in one pass (sixteen bytes at a time where the machine can).
void CopyOpaque(QRgb* __restrict line, const uchar* __restrict source, int count) {
  int i = 0;
#ifdef __SSE2__
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // Unaligned loads and stores, since neither pointer is sure to sit on a 16-byte border. Of ten
  // pixels this loop does eight and the one below does two; without SSE2 that one does them all.
  for (; i + 4 <= count; i += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i * 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + i), _mm_or_si128(pixels, opaque));
  }
#endif
  for (; i < count; ++i) line[i] = DibPixel<4>(source + i * 4);
}

// Copies (and, nearest-neighbour, scales) source rows into `target` (picture coordinates) inside `clip`.
template <int kBytes>
void CopyDibRows(QImage& image, const DibRows& rows, int widthSrc, int heightSrc, const QRect& target,
                 const QRegion& clip) {
  const int width = target.width(), height = target.height();
  // Each target column samples the source at its centre, as Qt's fast scaling does. The table lives on with the
  // thread: a video thread draws frames of one size again and again.
  thread_local std::vector<int> columns;
  columns.resize(static_cast<size_t>(width));
  for (int i = 0; i < width; ++i)
    columns[static_cast<size_t>(i)] = static_cast<int>((2LL * i + 1) * widthSrc / (2LL * width)) * kBytes;
  const bool sameWidth = widthSrc == width;
  for (const QRect& part : clip) {
    // A clip part may start in the middle of the target, so its first column is the distance from
    // the target's left edge.
    const int from = part.left() - target.left(), count = part.width();
    const int* column = columns.data() + from;
    for (int py = part.top(); py <= part.bottom(); ++py) {
      // Rows are sampled at their centre in the same way, and counted from the target's top even
      // if the clip begins lower.
      const int sy = static_cast<int>((2LL * (py - target.top()) + 1) * heightSrc / (2LL * height));
      const uchar* source = rows.first + sy * rows.stride;
      QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(py)) + part.left();
      // Equal widths make the column table the identity, so rows are copied straight through; the
      // height may still be scaled.
      if (sameWidth && kBytes == 4) {
        CopyOpaque(line, source + static_cast<qsizetype>(from) * 4, count);
      } else if (sameWidth) {
        source += static_cast<qsizetype>(from) * kBytes;
        for (int i = 0; i < count; ++i) line[i] = DibPixel<kBytes>(source + i * kBytes);
      } else {
        for (int i = 0; i < count; ++i) line[i] = DibPixel<kBytes>(source + column[i]);
      }
    }
  }
}

// The video path: a top-down 24- or 32-bit DIB copied (SRCCOPY) without mirroring onto a DC that maps logical
// to picture coordinates by a plain offset is drawn once, from the caller's rows into the locked picture, with
// no intermediate image. Returns false when the call does not fit; the general path takes it then. `lines` is
// the result for the caller when it fits.
bool StretchDibDirect(Dc& dc, const QRect& logicalTarget, const QRect& source, const void* bits,
                      const BITMAPINFO* info, DWORD rop, int& lines) {
  if (bits == nullptr || info == nullptr || rop != SRCCOPY) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // A top-down DIB has a negative height; bottom-up ones need flipping and are left to the general
  // path.
  if (h.biCompression != BI_RGB || (h.biBitCount != 24 && h.biBitCount != 32) || h.biHeight >= 0 || h.biWidth <= 0)
    return false;
  // The source must lie inside the DIB because the rows are read from raw memory without any
  // further bounds test.
  if (!QRect(0, 0, h.biWidth, -h.biHeight).contains(source) || source.isEmpty() || logicalTarget.isEmpty()) return false;
  const QTransform toPicture = dc.LogicalToPicture();
  if (toPicture.type() > QTransform::TxTranslate) return false;
  // HALFTONE with a change of size asks for smoothing, which the row copy does not do.
  if (dc.state.stretchMode == HALFTONE && source.size() != logicalTarget.size()) return false;
  PictureAccess access(dc);
  QImage* image = access.image();
  // The rows are written as 32-bit opaque pixels, so the picture must have one of the two formats
  // that can hold them.
  if (image == nullptr || (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied))
    return false;
  // Set before the clip test: a frame that is hidden entirely still counts as drawn and reports
  // its lines.
  lines = source.height();
  const QRect target = logicalTarget.translated(static_cast<int>(toPicture.dx()), static_cast<int>(toPicture.dy()));
  const QRegion clip = dc.PictureClip(image->rect()) & target;
  if (clip.isEmpty()) return true;
  DibRows rows;
  rows.bytesPerPixel = h.biBitCount / 8;
  rows.stride = ((static_cast<qsizetype>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  rows.first = static_cast<const uchar*>(bits) + source.top() * rows.stride + source.left() * rows.bytesPerPixel;
  if (rows.bytesPerPixel == 4)
    CopyDibRows<4>(*image, rows, source.width(), source.height(), target, clip);
  else
    CopyDibRows<3>(*image, rows, source.width(), source.height(), target, clip);
  access.MarkDirty(clip.boundingRect());
  return true;
}

}  // namespace

int StretchDIBits(HDC hdc, int x, int y, int width, int height, int xSrc, int ySrc, int widthSrc, int heightSrc,
                  const void* bits, const BITMAPINFO* info, UINT, DWORD rop) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return 0;
  // Negative extents mean mirroring and zero ones mean nothing to draw, so just positive sizes try
  // the direct path.
  if (width > 0 && height > 0 && widthSrc > 0 && heightSrc > 0) {
    int lines = 0;
    if (StretchDibDirect(*dc, QRect(x, y, width, height), QRect(xSrc, ySrc, widthSrc, heightSrc), bits, info, rop,
                         lines))
      return lines;
  }
  QImage dib = DibImage(bits, info);
  if (dib.isNull()) return 0;
  if (width == 0 || height == 0 || widthSrc == 0 || heightSrc == 0) return 0;
  // The source rectangle of a bottom-up DIB is measured from its lower-left corner.
  QRect source = LogicalRect(xSrc, ySrc, xSrc + widthSrc, ySrc + heightSrc);
  // With 100 rows and a source of 30 rows at 0, the rectangle spans 0 to 29 and moves to 100 - 29
  // - 1 = 70, the lowest 30 rows of the flipped copy.
  if (info->bmiHeader.biHeight > 0) source.moveTop(dib.height() - source.bottom() - 1);
  QImage part(source.size(), QImage::Format_ARGB32_Premultiplied);
  // Parts of the source rectangle outside the DIB stay black.
  part.fill(QColor(0, 0, 0, 255));
  {
    QPainter painter(&part);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), dib, source);
  }
  const QRect target = LogicalRect(x, y, x + width, y + height);
  const QSize size = dc->LogicalToPicture().mapRect(QRectF(target)).toAlignedRect().size();
  const bool smooth = dc->state.stretchMode == HALFTONE;
  // Scaled to destination pixels beforehand for the same reason as in StretchBlt: the smoothing
  // choice would be lost in PutPixels.
  part = part.scaled(size, Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
  const bool mirrorX = (width < 0) != (widthSrc < 0), mirrorY = (height < 0) != (heightSrc < 0);
  return PutPixels(hdc, target, std::move(part), UsesSource(rop) ? rop : SRCCOPY, mirrorX, mirrorY) ? std::abs(heightSrc) : 0;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  if (info == nullptr || lines == 0) return 0;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // The same width and height on both sides keep the copy unscaled in logical units.
  return StretchDIBits(hdc, x, y, w, h, xSrc, ySrc, w, h, bits, info, usage, SRCCOPY) != 0 ? static_cast<int>(lines) : 0;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT) {
  QImage picture = BitmapImage(reinterpret_cast<HBITMAP>(icon));
  if (picture.isNull() || !LookupDc(hdc)) return FALSE;
  // A size of zero or less takes the picture's own, axis by axis; DrawIcon relies on this by
  // passing 0 for both.
  const QRect target(x, y, cx > 0 ? cx : picture.width(), cy > 0 ? cy : picture.height());
  return PaintOnDc(hdc, target, [&](QPainter& painter, Dc&) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(target), picture);
  });
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) { return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

// ---------------------------------------------------------------------------------------------------------------
// CDC.

CDC::~CDC() {
  // Detach first, so that the Dc no longer names this object as owner when it is destroyed.
  if (m_hDC != nullptr) ::DeleteDC(Detach());
}

// Gives the owning CDC if there is one, else a wrapper made on first use and kept by the Dc.
// Repeated calls return the same wrapper, which must not be deleted by the caller and dies with
// the DC.
CDC* CDC::FromHandle(HDC hdc) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return nullptr;
  if (dc->owner != nullptr) return dc->owner;
  if (!dc->wrapper) {
    dc->wrapper = std::make_unique<CDC>();
    // Set directly and not through Attach, which would register the wrapper as the owner.
    dc->wrapper->m_hDC = dc->wrapper->m_hAttribDC = hdc;
  }
  return dc->wrapper.get();
}

BOOL CDC::Attach(HDC hdc) {
  DcPtr dc = LookupDc(hdc);
  if (!dc || m_hDC != nullptr) return FALSE;
  m_hDC = m_hAttribDC = hdc;
  // The first CDC attached stays the owner; a later one can use the handle but is not found by
  // FromHandle.
  if (dc->owner == nullptr) dc->owner = this;
  return TRUE;
}

HDC CDC::Detach() {
  HDC hdc = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  // Ownership is given up just if it was this object's; another CDC on the same handle keeps its
  // own. The DC stays alive, and the caller has to delete it.
  if (DcPtr dc = LookupDc(hdc); dc && dc->owner == this) dc->owner = nullptr;
  return hdc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  if (m_hDC != nullptr) return FALSE;
  // The result is owned by this object from here on, and the destructor deletes it.
  return Attach(::CreateCompatibleDC(dc != nullptr ? dc->m_hDC : nullptr));
}

BOOL CDC::DeleteDC() {
  if (m_hDC == nullptr) return FALSE;
  return ::DeleteDC(Detach());
}

// Draws straight into the caller's image, which is not owned and must outlive the DC. origin is
// where device (0, 0) lies in the image, and clip is in device coordinates.
BOOL CDC::AttachToImage(QImage* image, POINT origin, const RECT* clip) {
  if (image == nullptr || m_hDC != nullptr) return FALSE;
  DcPtr dc = NewDc();
  dc->image = image;
  dc->origin = QPoint(origin.x, origin.y);
  // Stored as the base clip, apart from the selectable one, so SelectClipRgn cannot remove it.
  if (clip != nullptr) dc->baseClip = LogicalRect(clip->left, clip->top, clip->right, clip->bottom);
  return Attach(RegisterDc(std::move(dc)));
}

BOOL CDC::AttachToSurface(std::shared_ptr<Surface> surface, POINT origin, const RECT* clip) {
  if (!surface || m_hDC != nullptr) return FALSE;
  DcPtr dc = NewDc();
  // Shares ownership of the surface, unlike the raw image pointer above, so the surface lives at
  // least as long as the DC.
  dc->surface = std::move(surface);
  dc->origin = QPoint(origin.x, origin.y);
  if (clip != nullptr) dc->baseClip = LogicalRect(clip->left, clip->top, clip->right, clip->bottom);
  return Attach(RegisterDc(std::move(dc)));
}

namespace {
template <class T, class Handle>
T* Select(HDC hdc, Handle* object) {
  if (object == nullptr) return nullptr;
  // SelectObject returns the previous object of the same kind, which is why the cast to T holds
  // for pens, brushes, fonts and bitmaps.
  return static_cast<T*>(CGdiObject::FromHandle(SelectObject(hdc, object->m_hObject)));
}
}  // namespace

CPen* CDC::SelectObject(CPen* pen) { return Select<CPen>(m_hDC, pen); }
CBrush* CDC::SelectObject(CBrush* brush) { return Select<CBrush>(m_hDC, brush); }
CFont* CDC::SelectObject(CFont* font) { return Select<CFont>(m_hDC, font); }
CBitmap* CDC::SelectObject(CBitmap* bitmap) { return Select<CBitmap>(m_hDC, bitmap); }
CGdiObject* CDC::SelectObject(CGdiObject* object) { return Select<CGdiObject>(m_hDC, object); }
// Returns a region type instead of a previous object, because the clip is combined into the state
// and not held as a selected object.
int CDC::SelectObject(CRgn* region) { return SelectClipRgn(region); }

CGdiObject* CDC::SelectStockObject(int index) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, GetStockObject(index)));
}

CPen* CDC::GetCurrentPen() const { return static_cast<CPen*>(CGdiObject::FromHandle(GetCurrentObject(m_hDC, OBJ_PEN))); }
CBrush* CDC::GetCurrentBrush() const { return static_cast<CBrush*>(CGdiObject::FromHandle(GetCurrentObject(m_hDC, OBJ_BRUSH))); }
CFont* CDC::GetCurrentFont() const { return static_cast<CFont*>(CGdiObject::FromHandle(GetCurrentObject(m_hDC, OBJ_FONT))); }
CBitmap* CDC::GetCurrentBitmap() const { return static_cast<CBitmap*>(CGdiObject::FromHandle(GetCurrentObject(m_hDC, OBJ_BITMAP))); }

CPoint CDC::SetWindowOrg(int x, int y) {
  // Starts as zero, so the wrapper returns (0, 0) if the DC is not valid; the other origin and
  // extent wrappers do the same.
  POINT old{};
  ::SetWindowOrgEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::GetWindowOrg() const {
  POINT p{};
  ::GetWindowOrgEx(m_hDC, &p);
  return p;
}
CPoint CDC::OffsetWindowOrg(int dx, int dy) {
  POINT old{};
  ::OffsetWindowOrgEx(m_hDC, dx, dy, &old);
  return old;
}
CPoint CDC::SetViewportOrg(int x, int y) {
  POINT old{};
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::GetViewportOrg() const {
  POINT p{};
  ::GetViewportOrgEx(m_hDC, &p);
  return p;
}
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  POINT old{};
  ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
  return old;
}
CSize CDC::SetWindowExt(int cx, int cy) {
  SIZE old{};
  ::SetWindowExtEx(m_hDC, cx, cy, &old);
  return old;
}
CSize CDC::GetWindowExt() const {
  SIZE s{};
  ::GetWindowExtEx(m_hDC, &s);
  return s;
}
CSize CDC::SetViewportExt(int cx, int cy) {
  SIZE old{};
  ::SetViewportExtEx(m_hDC, cx, cy, &old);
  return old;
}
CSize CDC::GetViewportExt() const {
  SIZE s{};
  ::GetViewportExtEx(m_hDC, &s);
  return s;
}
CPoint CDC::SetBrushOrg(int x, int y) {
  POINT old{};
  ::SetBrushOrgEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::MoveTo(int x, int y) {
  POINT old{};
  ::MoveToEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::GetCurrentPosition() const {
  POINT p{};
  ::GetCurrentPositionEx(m_hDC, &p);
  return p;
}

// As the framework does it: the background colour becomes `color` and stays so.
void CDC::FillSolidRect(const RECT* rect, COLORREF color) {
  ::SetBkColor(m_hDC, color);
  ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  // Turns position and size into the exclusive right and bottom of a RECT.
  const RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, color);
}

void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight) {
  // The reverse step: edges become a size for the overload that draws.
  Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
  // The top and left strips stop one short, and the right and bottom ones run full length. For a
  // box 10 wide the top covers 0 to 8, so the top-right and bottom-left corners get the
  // bottomRight colour. That colour also stays behind as the DC's background colour.
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
  FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

CSize CDC::GetTextExtent(LPCWSTR text, int count) const {
  SIZE size{};
  ::GetTextExtentPoint32(m_hDC, text, count, &size);
  return size;
}

int CDC::GetTextFace(CString& face) const {
  // Zero-filled, so face becomes an empty string if the call writes nothing.
  wchar_t buffer[LF_FACESIZE] = {};
  const int n = ::GetTextFace(m_hDC, LF_FACESIZE, buffer);
  face = buffer;
  return n;
}
