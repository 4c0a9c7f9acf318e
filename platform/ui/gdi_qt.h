// The Qt side of the GDI layer, for the rest of platform/ui and the kits above it (GDI+, CxImage, the window
// side): what stands behind HDC and HGDIOBJ handles, and how to paint on a DC with a QPainter.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/surface.h"

namespace ui {

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF ToColorRef(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

// The CJK family that the Chinese system faces resolve to; the font families for a LOGFONT face name.
QString CjkFamily();
QStringList FamiliesForFace(const QString& face);
QFont FontFromLogFont(const LOGFONT& font);

// What stands behind the handles.
namespace detail {

struct GdiObject {
  explicit GdiObject(DWORD objectType) : type(objectType) {}
  virtual ~GdiObject();
  const DWORD type;
  bool stock = false;
  CGdiObject* owner = nullptr;  // the MFC object that created or attached the handle
  std::mutex wrapperMutex;
  std::unique_ptr<CGdiObject> wrapper;
};

struct PenObject : GdiObject {
  PenObject() : GdiObject(OBJ_PEN) {}
  LOGPEN pen{};
};

struct BrushObject : GdiObject {
  BrushObject() : GdiObject(OBJ_BRUSH) {}
  LOGBRUSH brush{};
  QImage pattern;  // BS_PATTERN
};

struct FontObject : GdiObject {
  FontObject() : GdiObject(OBJ_FONT) {}
  LOGFONT logFont{};
  QFont font;
};

struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(OBJ_BITMAP) {}
  SurfacePtr surface;  // null for the 1x1 stock bitmap of a fresh memory DC
};

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(OBJ_REGION) {}
  mutable std::mutex mutex;
  QRegion region;
};

using ObjectPtr = std::shared_ptr<GdiObject>;
HGDIOBJ RegisterObject(ObjectPtr object);
ObjectPtr LookupObject(const void* handle);  // any GDI handle
template <class T>
std::shared_ptr<T> LookupAs(const void* handle, DWORD type) {
  ObjectPtr object = LookupObject(handle);
  if (!object || object->type != type) return nullptr;
  return std::static_pointer_cast<T>(object);
}
inline std::shared_ptr<PenObject> LookupPen(const void* h) { return LookupAs<PenObject>(h, OBJ_PEN); }
inline std::shared_ptr<BrushObject> LookupBrush(const void* h) { return LookupAs<BrushObject>(h, OBJ_BRUSH); }
inline std::shared_ptr<FontObject> LookupFont(const void* h) { return LookupAs<FontObject>(h, OBJ_FONT); }
inline std::shared_ptr<BitmapObject> LookupBitmap(const void* h) { return LookupAs<BitmapObject>(h, OBJ_BITMAP); }
inline std::shared_ptr<RegionObject> LookupRegion(const void* h) { return LookupAs<RegionObject>(h, OBJ_REGION); }
std::shared_ptr<BitmapObject> StockBitmap();

struct DcState {
  std::shared_ptr<PenObject> pen;
  std::shared_ptr<BrushObject> brush;
  std::shared_ptr<FontObject> font;
  std::shared_ptr<BitmapObject> bitmap;  // memory DCs
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  UINT textAlign = TA_LEFT | TA_TOP;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  int polyFillMode = ALTERNATE;
  int mapMode = MM_TEXT;
  QPoint windowOrg, viewportOrg, brushOrg, currentPos;
  QSize windowExt{1, 1}, viewportExt{1, 1};
  std::optional<QRegion> clip;  // device coordinates
};

struct Dc {
  ~Dc();
  bool memory = false;
  SurfacePtr surface;        // window surfaces (memory DCs draw into the selected bitmap's surface)
  QImage* image = nullptr;   // an attached image, not owned
  QPoint origin;             // device (0, 0) in the picture
  std::optional<QRect> baseClip;  // device coordinates
  DcState state;
  std::vector<DcState> saved;
  CDC* owner = nullptr;
  std::unique_ptr<CDC> wrapper;

  SurfacePtr TargetSurface() const { return memory ? (state.bitmap ? state.bitmap->surface : nullptr) : surface; }
  QTransform LogicalToDevice() const;
  QTransform LogicalToPicture() const { return LogicalToDevice() * QTransform::fromTranslate(origin.x(), origin.y()); }
  // The area that may be painted, in picture coordinates.
  QRegion PictureClip(const QRect& pictureRect) const;
};
using DcPtr = std::shared_ptr<Dc>;
HDC RegisterDc(DcPtr dc);
DcPtr LookupDc(HDC hdc);

// Locks the DC's picture for one operation. image() is null when the DC draws nowhere.
class PictureAccess {
 public:
  explicit PictureAccess(const Dc& dc);
  QImage* image() const { return m_image; }
  const Surface* surface() const { return m_surface.get(); }
  // Reports a changed area (picture coordinates) to the window side.
  void MarkDirty(const QRect& rect) const;

 private:
  SurfacePtr m_surface;
  std::unique_lock<std::recursive_mutex> m_lock;
  QImage* m_image = nullptr;
};

// QPainter translations of the selected objects.
QPen PenFor(const DcState& state);
QBrush BrushFor(const BrushObject* brush, const DcState& state);
QFont FontFor(const DcState& state);

}  // namespace detail

// Runs `paint` with a QPainter on the DC's picture, already set to logical coordinates and clipped (plus
// `extraClip`, logical, when given), under the picture's lock; `logicalBounds` is what it may change (it is
// reported to the window side). False when the DC is unknown or draws nowhere.
bool PaintOnDc(HDC hdc, const QRectF& logicalBounds, const std::function<void(QPainter&, detail::Dc&)>& paint,
               const QRegion* extraClipLogical = nullptr);

// A copy of a DC's pixels in a logical rectangle (areas outside its picture read as black); null image when
// the DC is unknown or has no picture.
QImage CopyFromDc(HDC hdc, const QRect& logicalRect);

// Bitmaps <-> images.
HBITMAP CreateBitmapFromImage(const QImage& image);  // copies; keeps alpha
SurfacePtr BitmapSurface(HBITMAP bitmap);
QImage BitmapImage(HBITMAP bitmap);  // a copy; null when unknown
QRegion RegionOf(HRGN region);
QFont FontOf(HFONT font);

}  // namespace ui
