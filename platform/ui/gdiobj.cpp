// GDI objects: the handle registry, stock objects, pens, brushes, fonts, bitmaps and regions.
#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "platform/ui/gdi_qt.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"

using namespace ui;
using namespace ui::detail;

namespace {

// Guards the map that turns handle values into objects. It is not recursive, so code that holds it
// must not call RegisterObject, LookupObject or DeleteObject.
std::mutex g_registryMutex;
// The map is allocated once and not freed, so it outlasts static destructors: an MFC object with
// static lifetime can still call DeleteObject while the program exits.
std::unordered_map<const void*, ObjectPtr>& Registry() {
  static auto* registry = new std::unordered_map<const void*, ObjectPtr>();
  return *registry;
}

// Null until SetBitmapResourceLoader is called; until then a picture asked for by resource id
// comes back as a null image.
ui::BitmapResourceLoader g_bitmapLoader = nullptr;

// Win32 passes a numeric resource id in the place of a name pointer. Values 1 to 65535 (nothing
// above the low 16 bits) count as ids, so 0x00000080 is an id and 0x00010000 is a real string
// pointer. Null is neither.
bool IsResourceId(LPCWSTR name) {
  const auto v = reinterpret_cast<uintptr_t>(name);
  return v != 0 && (v >> 16) == 0;
}

// Upcasts to GdiObject before registering, so the map key is the address of the base object.
// LookupAs later checks the type tag and casts back down.
template <class T>
HGDIOBJ RegisterNew(std::shared_ptr<T> object) {
  return RegisterObject(std::static_pointer_cast<GdiObject>(std::move(object)));
}

std::shared_ptr<GdiObject> MakeStock(int index);

// Stock objects live for the whole run and are never deleted.
HGDIOBJ StockHandle(int index) {
  // Filled once and then read without a lock; call_once makes later callers wait until the table
  // is complete. Indexes that MakeStock does not know keep a null handle. The first request builds
  // the whole table, fonts included, so it needs a running QGuiApplication even when it asks for a
  // pen.
  static std::array<HGDIOBJ, DC_PEN + 1> handles{};
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i <= DC_PEN; ++i) {
      auto object = MakeStock(i);
      if (object) {
        // Set before registration, so that DeleteObject cannot meet the handle without its stock
        // mark.
        object->stock = true;
        handles[static_cast<size_t>(i)] = RegisterObject(object);
      }
    }
  });
  return index >= 0 && index <= DC_PEN ? handles[static_cast<size_t>(index)] : nullptr;
}

// LOGPEN keeps the width in the x member of a POINT; y is left at 0.
std::shared_ptr<PenObject> NewPen(UINT style, int width, COLORREF color) {
  auto pen = std::make_shared<PenObject>();
  pen->pen = LOGPEN{style, POINT{width, 0}, color};
  return pen;
}

std::shared_ptr<BrushObject> NewBrush(UINT style, COLORREF color, ULONG_PTR hatch) {
  auto brush = std::make_shared<BrushObject>();
  brush->brush = LOGBRUSH{style, color, hatch};
  return brush;
}

LOGFONT MakeLogFont(int height, int weight, const wchar_t* face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  // The struct was zeroed, so leaving the last element untouched keeps the name terminated even
  // when the face is too long and gets cut.
  wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

std::shared_ptr<FontObject> NewFont(const LOGFONT& lf) {
  auto font = std::make_shared<FontObject>();
  font->logFont = lf;
  // A caller's LOGFONT may fill the name array without a terminator. The stored copy is the one
  // GetObject hands out, so it is terminated here, before the QFont is built from it.
  font->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  font->font = FontFromLogFont(font->logFont);
  return font;
}

std::shared_ptr<GdiObject> MakeStock(int index) {
  switch (index) {
    case WHITE_BRUSH: return NewBrush(BS_SOLID, RGB(255, 255, 255), 0);
    case LTGRAY_BRUSH: return NewBrush(BS_SOLID, RGB(192, 192, 192), 0);
    case GRAY_BRUSH: return NewBrush(BS_SOLID, RGB(128, 128, 128), 0);
    case DKGRAY_BRUSH: return NewBrush(BS_SOLID, RGB(64, 64, 64), 0);
    case BLACK_BRUSH: return NewBrush(BS_SOLID, RGB(0, 0, 0), 0);
    case NULL_BRUSH: return NewBrush(BS_NULL, 0, 0);
    case DC_BRUSH: return NewBrush(BS_SOLID, RGB(255, 255, 255), 0);
    case WHITE_PEN: return NewPen(PS_SOLID, 0, RGB(255, 255, 255));
    case BLACK_PEN: return NewPen(PS_SOLID, 0, RGB(0, 0, 0));
    case NULL_PEN: return NewPen(PS_NULL, 0, 0);
    case DC_PEN: return NewPen(PS_SOLID, 0, RGB(0, 0, 0));
    // The fonts of a Chinese system: a 16-pixel system font and the 9-point dialog font.
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: return NewFont(MakeLogFont(16, FW_BOLD, L"宋体"));
    case DEFAULT_GUI_FONT:
    case ANSI_VAR_FONT: return NewFont(MakeLogFont(-12, FW_NORMAL, L"宋体"));
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: return NewFont(MakeLogFont(-12, FW_NORMAL, L"Courier New"));
    default: return nullptr;
  }
}

// The classic look's system colours (the ones the program asks for).
COLORREF SysColor(int index) {
  // An unknown index gives 0, which cannot be told from a colour that really is black.
  switch (index) {
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
    case COLOR_INACTIVECAPTION: return RGB(191, 205, 219);
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
    case COLOR_MENUTEXT:
    case COLOR_WINDOWTEXT:
    case COLOR_CAPTIONTEXT:
    case COLOR_BTNTEXT:
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_ACTIVEBORDER: return RGB(180, 180, 180);
    case COLOR_INACTIVEBORDER: return RGB(244, 247, 252);
    case COLOR_APPWORKSPACE: return RGB(171, 171, 171);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_HOTLIGHT: return RGB(0, 102, 204);
    default: return 0;
  }
}

// Tells whether a face is one of the Chinese system faces, under its Chinese or English name.
// FamiliesForFace leaves these names out and lets the CJK family stand in for them.
bool IsChineseSystemFace(const QString& face) {
  static const QStringList faces = {"宋体", "新宋体", "黑体", "楷体", "仿宋", "微软雅黑", "SimSun", "NSimSun",
                                    "SimHei", "KaiTi", "FangSong", "Microsoft YaHei", "Microsoft YaHei UI",
                                    "MingLiU", "PMingLiU", "新細明體", "細明體"};
  return faces.contains(face, Qt::CaseInsensitive);
}

// Turns lfHeight into a Qt pixel size. A negative height is already the character height (-12
// gives 12) and 0 selects a default of 12. The font comes by value, so the trial size set below
// does not reach the caller's font.
int HeightToPixelSize(QFont font, LONG height) {
  if (height < 0) return static_cast<int>(-height);
  if (height == 0) return 12;
  // A positive height is the cell height (ascent + descent): find the character size that gives it.
  font.setPixelSize(static_cast<int>(height));
  // Measures the cell that the family produces when the requested height is used as the character
  // size; it usually comes out larger than asked.
  const int cell = QFontMetrics(font).height();
  if (cell <= 0) return static_cast<int>(height);
  // Scales the size by height / cell, rounded to nearest. With height 16 and a measured cell of 19
  // this is (256 + 9) / 19 = 13. The wide type keeps the square from overflowing, and the result
  // is at least 1 because setPixelSize needs a positive size.
  return std::max(1, static_cast<int>((static_cast<long long>(height) * height + cell / 2) / cell));
}

QImage LoadPictureBytes(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Raw bytes carry no file name, so the format is found from the content. Unreadable data gives a
  // null image, which LoadImage turns into a null handle.
  reader.setDecideFormatFromContent(true);
  return reader.read();
}

QImage LoadPictureFile(LPCWSTR name) {
  if (name == nullptr) return QImage();
  // Ids must be sorted out before the name is treated as text: an id is a small number, and
  // reading it as a string pointer would access an invalid address.
  if (IsResourceId(name)) {
    std::string bytes;
    if (g_bitmapLoader == nullptr || !g_bitmapLoader(static_cast<UINT>(reinterpret_cast<uintptr_t>(name)), bytes))
      return QImage();
    return LoadPictureBytes(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  }
  QImageReader reader(QString::fromStdString(win::ToNativePath(name)));
  // The content decides the format, not the extension, so a picture saved under the wrong suffix
  // still loads.
  reader.setDecideFormatFromContent(true);
  return reader.read();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Registry.

namespace ui::detail {

// Runs when the last reference goes, which may be well after the handle left the registry.
// Clearing the wrapper's handle first makes its own destructor, which runs next, return early from
// DeleteObject. Clearing the owner's handle matters because handles are addresses: a stale one
// could later match a new object at the same place and delete that instead.
GdiObject::~GdiObject() {
  if (wrapper) wrapper->m_hObject = nullptr;
  if (owner != nullptr) owner->m_hObject = nullptr;
}

HGDIOBJ RegisterObject(ObjectPtr object) {
  if (!object) return nullptr;
  // The object's own address is the handle. It stays unique while the registry holds the object,
  // but may be reused after deletion. It must be read before the pointer is moved into the map.
  const void* key = object.get();
  std::lock_guard lock(g_registryMutex);
  Registry()[key] = std::move(object);
  return reinterpret_cast<HGDIOBJ>(const_cast<void*>(key));
}

// Returns a shared reference taken under the lock, so the caller can go on using the object even
// if another thread deletes the handle meanwhile. Null and unknown handles give null.
ObjectPtr LookupObject(const void* handle) {
  if (handle == nullptr) return nullptr;
  std::lock_guard lock(g_registryMutex);
  auto it = Registry().find(handle);
  return it != Registry().end() ? it->second : nullptr;
}

// Shared by its users and marked stock, so DeleteObject leaves it registered. Its surface stays
// null, which is why code that takes a bitmap's surface has to check for null.
std::shared_ptr<BitmapObject> StockBitmap() {
  static std::shared_ptr<BitmapObject> stock = [] {
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->stock = true;
    RegisterObject(bitmap);
    return bitmap;
  }();
  return stock;
}

}  // namespace ui::detail

// ---------------------------------------------------------------------------------------------------------------
// Fonts.

QString ui::CjkFamily() {
  // The choice is made once and kept for the run. The names are tried in order of preference;
  // failing those, the first family that supports Simplified Chinese is taken. The result is empty
  // when there is none, and callers must allow for that.
  static std::once_flag once;
  static QString family;
  std::call_once(once, [] {
    const QStringList families = QFontDatabase::families();
    for (const char* preferred : {"WenQuanYi Zen Hei", "Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC",
                                  "AR PL UMing CN", "WenQuanYi Micro Hei"}) {
      if (families.contains(QString::fromUtf8(preferred), Qt::CaseInsensitive)) {
        family = QString::fromUtf8(preferred);
        return;
      }
    }
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    family = chinese.isEmpty() ? QString() : chinese.first();
  });
  return family;
}

// Builds the fallback list for Qt. If the CJK family is X, "Arial" gives Arial then X, while
// "SimSun" or an empty face gives just X.
QStringList ui::FamiliesForFace(const QString& face) {
  const QString cjk = CjkFamily();
  QStringList families;
  if (!face.isEmpty() && !IsChineseSystemFace(face)) families << face;
  // Chinese faces, an empty face and any Latin face all fall back on the CJK font for Chinese text.
  if (!cjk.isEmpty()) families << cjk;
  // Reached when no CJK family exists and the face is Chinese or empty. The face itself is used
  // then, so the list has at least one entry.
  if (families.isEmpty()) families << face;
  return families;
}

QFont ui::FontFromLogFont(const LOGFONT& lf) {
  QFont font;
  const QString face = QString::fromWCharArray(lf.lfFaceName, static_cast<qsizetype>(wcsnlen(lf.lfFaceName, LF_FACESIZE)));
  font.setFamilies(FamiliesForFace(face));
  // The families must be set before this, because a positive height is converted by measuring this
  // very font.
  font.setPixelSize(HeightToPixelSize(font, lf.lfHeight));
  // Zero means "don't care" in a LOGFONT and becomes normal weight. Other values pass straight
  // through, since Qt uses the same 1 to 1000 scale; the clamp keeps them inside it.
  const int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 1, 1000);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(lf.lfItalic != 0);
  font.setUnderline(lf.lfUnderline != 0);
  font.setStrikeOut(lf.lfStrikeOut != 0);
  if (lf.lfQuality == NONANTIALIASED_QUALITY) font.setStyleStrategy(QFont::NoAntialias);
  if (lf.lfWidth > 0) {
    // lfWidth asks for an average character width, while Qt takes a stretch in percent. Size,
    // weight and slant are set by now because they affect the average measured here. With lfWidth
    // 6 and an average of 8 the stretch is 600 / 8 = 75. A width of 0 keeps the natural
    // proportions.
    const int average = QFontMetrics(font).averageCharWidth();
    if (average > 0) font.setStretch(std::clamp<int>(lf.lfWidth * 100 / average, 1, 4000));
  }
  return font;
}

// ---------------------------------------------------------------------------------------------------------------
// Bitmaps and regions for the layer.

HBITMAP ui::CreateBitmapFromImage(const QImage& image) {
  if (image.isNull()) return nullptr;
  auto bitmap = std::make_shared<BitmapObject>();
  // Pictures arrive in many pixel formats; converting to 32-bit premultiplied ARGB gives the
  // surface a single one, and it matches the 32 bits per pixel that GetObject reports.
  bitmap->surface = std::make_shared<Surface>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  return reinterpret_cast<HBITMAP>(RegisterNew(bitmap));
}

// Null means either an unknown handle or the stock bitmap, which has no surface. BitmapImage turns
// both into a null image.
SurfacePtr ui::BitmapSurface(HBITMAP handle) {
  auto bitmap = LookupBitmap(handle);
  return bitmap ? bitmap->surface : nullptr;
}

QImage ui::BitmapImage(HBITMAP handle) {
  SurfacePtr surface = BitmapSurface(handle);
  return surface ? surface->Snapshot() : QImage();
}

// Copies the region out under its mutex, so the caller can work on it without holding a lock. An
// unknown handle looks like an empty region; callers that must tell them apart use LookupRegion
// first, as CombineRgn and EqualRgn do.
QRegion ui::RegionOf(HRGN handle) {
  auto region = LookupRegion(handle);
  if (!region) return QRegion();
  std::lock_guard lock(region->mutex);
  return region->region;
}

QFont ui::FontOf(HFONT handle) {
  auto font = LookupFont(handle);
  return font ? font->font : QFont();
}

void ui::SetBitmapResourceLoader(BitmapResourceLoader loader) { g_bitmapLoader = loader; }

// ---------------------------------------------------------------------------------------------------------------
// Win32 object calls.

HGDIOBJ GetStockObject(int index) { return StockHandle(index); }

BOOL DeleteObject(HGDIOBJ handle) {
  // Declared outside the locked block so that the last reference is dropped after the registry
  // mutex is released. The destructor touches MFC objects and may free large images, which should
  // not happen under that lock.
  ObjectPtr doomed;
  {
    std::lock_guard lock(g_registryMutex);
    auto it = Registry().find(handle);
    if (it == Registry().end()) return FALSE;
    // Reports success without doing anything, so callers may delete stock handles, or the shared
    // brushes from GetSysColorBrush, like their own.
    if (it->second->stock) return TRUE;
    doomed = std::move(it->second);
    Registry().erase(it);
  }
  // A DC that still has the object selected keeps it alive; the handle is gone either way.
  return TRUE;
}

// DC handles are resolved through LookupDc and tried first; other handles go to the object
// registry. The result is 0 when neither knows the handle.
DWORD GetObjectType(HGDIOBJ handle) {
  if (LookupDc(reinterpret_cast<HDC>(handle))) {
    auto dc = LookupDc(reinterpret_cast<HDC>(handle));
    return dc->memory ? OBJ_MEMDC : OBJ_DC;
  }
  ObjectPtr object = LookupObject(handle);
  return object ? object->type : 0;
}

int GetObject(HGDIOBJ handle, int size, LPVOID buffer) {
  ObjectPtr object = LookupObject(handle);
  if (!object) return 0;
  // Shared by the record types below. A null buffer asks for the full record size, whatever size
  // was passed. Otherwise at most size bytes are copied and their number is returned, so a small
  // buffer gets the start of the record; a size of 0 or less copies nothing.
  auto copyOut = [&](const auto& record) {
    const int needed = static_cast<int>(sizeof(record));
    if (buffer == nullptr) return needed;
    const int n = std::min(size, needed);
    if (n <= 0) return 0;
    std::memcpy(buffer, &record, static_cast<size_t>(n));
    return n;
  };
  switch (object->type) {
    case OBJ_PEN: return copyOut(static_cast<PenObject&>(*object).pen);
    case OBJ_BRUSH: return copyOut(static_cast<BrushObject&>(*object).brush);
    case OBJ_FONT: return copyOut(static_cast<FontObject&>(*object).logFont);
    case OBJ_BITMAP: {
      auto& bitmapObject = static_cast<BitmapObject&>(*object);
      // This local hides the size parameter inside the case only. copyOut captured the parameter
      // earlier, so it still limits the copy by the caller's buffer size.
      QSize size = bitmapObject.surface ? bitmapObject.surface->Size() : QSize(1, 1);
      // Rows are 4 bytes per pixel, so a bitmap 100 wide reports 400 bytes per row. The bits
      // pointer is null: the pixels cannot be reached through this record.
      BITMAP bm{0, size.width(), size.height(), size.width() * 4, 1, 32, nullptr};
      // The stock bitmap is described as 1x1 monochrome. Its row takes 2 bytes because GDI rows
      // are aligned to 16 bits.
      if (!bitmapObject.surface) bm.bmBitsPixel = 1, bm.bmWidthBytes = 2;
      return copyOut(bm);
    }
    default: return 0;
  }
}

// A negative width is raised to 0; the style is stored as given.
HPEN CreatePen(int style, int width, COLORREF color) {
  return reinterpret_cast<HPEN>(RegisterNew(NewPen(static_cast<UINT>(style), std::max(0, width), color)));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  return pen != nullptr ? CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  // The mask drops the top byte of the COLORREF, which holds no colour component.
  return reinterpret_cast<HBRUSH>(RegisterNew(NewBrush(BS_SOLID, color & 0xFFFFFF, 0)));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  // The range test relies on the hatch constants being consecutive, with HS_HORIZONTAL lowest and
  // HS_DIAGCROSS highest.
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  return reinterpret_cast<HBRUSH>(RegisterNew(NewBrush(BS_HATCHED, color & 0xFFFFFF, static_cast<ULONG_PTR>(hatch))));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  // The brush keeps its own picture of the bitmap, so the bitmap may be changed or deleted
  // afterwards. A bitmap without a surface cannot become a pattern.
  QImage pattern = BitmapImage(bitmap);
  if (pattern.isNull()) return nullptr;
  auto brush = NewBrush(BS_PATTERN, 0, 0);
  brush->pattern = pattern;
  return reinterpret_cast<HBRUSH>(RegisterNew(brush));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (brush == nullptr) return nullptr;
  switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    // Hands out the shared stock brush rather than a new one. The caller may still delete it,
    // since DeleteObject ignores stock objects.
    case BS_NULL: return reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    // For a pattern brush lbHatch carries a bitmap handle, not a hatch style.
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    default: return nullptr;
  }
}

HFONT CreateFontIndirect(const LOGFONT* font) {
  return font != nullptr ? reinterpret_cast<HFONT>(RegisterNew(NewFont(*font))) : nullptr;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (face != nullptr) wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

// The DC is not used, so it may be null; CreateBitmap relies on that. Each side must lie in 1 to
// 32767.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  auto bitmap = std::make_shared<BitmapObject>();
  bitmap->surface = std::make_shared<Surface>(width, height, Surface::Kind::Bitmap);
  // The image can be null when its memory cannot be allocated. Returning before registration lets
  // the unfinished object free itself.
  if (bitmap->surface->Image().isNull()) return nullptr;
  return reinterpret_cast<HBITMAP>(RegisterNew(bitmap));
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits) {
  HBITMAP handle = CreateCompatibleBitmap(nullptr, width, height);
  if (handle == nullptr || bits == nullptr || bitsPerPixel != 32) return handle;
  SurfacePtr surface = BitmapSurface(handle);
  // The handle is already registered, so the surface is reachable from elsewhere and its mutex is
  // held while the pixels are written.
  std::lock_guard lock(surface->Mutex());
  QImage& image = surface->Image();
  const auto* src = static_cast<const uchar*>(bits);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Input rows follow each other without padding, width * 4 bytes apart. The cast comes first so
    // that the product is computed in size_t; at the largest allowed size it would not fit an int.
    const auto* in = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * width * 4);
    // The input has plain alpha, and qPremultiply scales the colours by it: 0x80FF0000 becomes
    // 0x80800000.
    for (int x = 0; x < width; ++x) line[x] = qPremultiply(in[x]);
  }
  return handle;
}

// Bitmaps, icons and cursors take the same path and come back as a bitmap object, which is why
// DestroyIcon can simply call DeleteObject.
HANDLE LoadImage(HINSTANCE, LPCWSTR name, UINT type, int cx, int cy, UINT) {
  if (type != IMAGE_BITMAP && type != IMAGE_ICON && type != IMAGE_CURSOR) return nullptr;
  QImage image = LoadPictureFile(name);
  if (image.isNull()) return nullptr;
  // A side that is 0 or less keeps the picture's own size, and the proportions are not preserved:
  // cx 32 and cy 0 turn a 64x48 picture into 32x48.
  if (cx > 0 || cy > 0) {
    image = image.scaled(cx > 0 ? cx : image.width(), cy > 0 ? cy : image.height(), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
  }
  return reinterpret_cast<HANDLE>(CreateBitmapFromImage(image));
}

HBITMAP LoadBitmap(HINSTANCE instance, LPCWSTR name) {
  return reinterpret_cast<HBITMAP>(LoadImage(instance, name, IMAGE_BITMAP, 0, 0, 0));
}

BOOL DestroyIcon(HICON icon) { return DeleteObject(reinterpret_cast<HGDIOBJ>(icon)); }

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto region = std::make_shared<RegionObject>();
  // The corners may come in either order. GDI's right and bottom edges are exclusive, while this
  // QRect constructor takes the last pixel inside, hence the - 1: (0, 0, 10, 5) covers 0..9 by
  // 0..4. Equal edges give an empty region.
  region->region = QRegion(QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                                 QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1)));
  return reinterpret_cast<HRGN>(RegisterNew(region));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  return rect != nullptr ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

namespace {
// Flattens the path's curves into one polygon and rounds its points to whole pixels, because
// QRegion works on integer coordinates.
HRGN RegionFromPath(const QPainterPath& path, Qt::FillRule rule) {
  auto region = std::make_shared<RegionObject>();
  region->region = QRegion(path.toFillPolygon().toPolygon(), rule);
  return reinterpret_cast<HRGN>(RegisterNew(region));
}
}  // namespace

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  QPainterPath path;
  // The region covers the pixels left..right-1 and top..bottom-1, with corner ellipses of width x height.
  path.addRoundedRect(QRectF(left, top, right - left - 1, bottom - top - 1), width / 2.0, height / 2.0);
  return RegionFromPath(path, Qt::WindingFill);
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  auto region = std::make_shared<RegionObject>();
  // This QRect constructor takes a width and height, so the exclusive right and bottom edges need
  // no - 1 here.
  region->region = QRegion(QRect(left, top, right - left, bottom - top), QRegion::Ellipse);
  return reinterpret_cast<HRGN>(RegisterNew(region));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
  return rect != nullptr ? CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (points == nullptr || count < 2) return nullptr;
  QPolygon polygon;
  for (int i = 0; i < count; ++i) polygon << QPoint(points[i].x, points[i].y);
  auto region = std::make_shared<RegionObject>();
  // Any mode other than WINDING is treated as alternate filling. QRegion closes the polygon
  // itself, so the first point need not be repeated.
  region->region = QRegion(polygon, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  return reinterpret_cast<HRGN>(RegisterNew(region));
}

namespace {
// Maps a region to the GDI result codes. Emptiness is tested first because an empty region has no
// rectangles and would otherwise be reported as complex.
int RegionType(const QRegion& region) {
  if (region.isEmpty()) return NULLREGION;
  return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

// The target must already exist; its contents are replaced and its handle stays. For RGN_COPY the
// second source is ignored and may be null. On ERROR the target is left as it was.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
  auto target = LookupRegion(dst);
  if (!target || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  const QRegion a = src1 != nullptr ? RegionOf(src1) : QRegion();
  if (!LookupRegion(src1)) return ERROR;
  if (mode != RGN_COPY && !LookupRegion(src2)) return ERROR;
  // Both sources are copied out before the target is locked, and no two region locks are held
  // together. So dst may also be a source, as in CombineRgn(r, r, other, RGN_OR); locking r's
  // non-recursive mutex twice would hang.
  const QRegion b = mode != RGN_COPY ? RegionOf(src2) : QRegion();
  QRegion result;
  switch (mode) {
    case RGN_AND: result = a.intersected(b); break;
    case RGN_OR: result = a.united(b); break;
    case RGN_XOR: result = a.xored(b); break;
    case RGN_DIFF: result = a.subtracted(b); break;
    default: result = a; break;
  }
  std::lock_guard lock(target->mutex);
  target->region = result;
  return RegionType(result);
}

BOOL EqualRgn(HRGN a, HRGN b) {
  // Without this test two unknown handles would compare equal, since RegionOf gives an empty
  // region for each.
  if (!LookupRegion(a) || !LookupRegion(b)) return FALSE;
  return RegionOf(a) == RegionOf(b);
}

int OffsetRgn(HRGN handle, int dx, int dy) {
  auto region = LookupRegion(handle);
  if (!region) return ERROR;
  std::lock_guard lock(region->mutex);
  region->region.translate(dx, dy);
  return RegionType(region->region);
}

int GetRgnBox(HRGN handle, LPRECT rect) {
  auto region = LookupRegion(handle);
  if (!region || rect == nullptr) return ERROR;
  std::lock_guard lock(region->mutex);
  // QRect's right() and bottom() are the last pixels inside, so 1 is added for the RECT: a box 10
  // wide starting at 0 has right() 9 and returns 10. An empty region is reported as all zeros
  // explicitly.
  const QRect box = region->region.boundingRect();
  *rect = region->region.isEmpty() ? RECT{0, 0, 0, 0} : RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
  return RegionType(region->region);
}

BOOL PtInRegion(HRGN handle, int x, int y) {
  auto region = LookupRegion(handle);
  if (!region) return FALSE;
  std::lock_guard lock(region->mutex);
  return region->region.contains(QPoint(x, y));
}

// Any overlap is enough; the rectangle need not lie wholly inside the region.
BOOL RectInRegion(HRGN handle, const RECT* rect) {
  auto region = LookupRegion(handle);
  if (!region || rect == nullptr) return FALSE;
  std::lock_guard lock(region->mutex);
  return region->region.intersects(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
}

BOOL SetRectRgn(HRGN handle, int left, int top, int right, int bottom) {
  auto region = LookupRegion(handle);
  if (!region) return FALSE;
  std::lock_guard lock(region->mutex);
  // Changes the stored region in place, so the handle stays valid for those who hold it.
  region->region = QRegion(QRect(left, top, right - left, bottom - top));
  return TRUE;
}

DWORD GetSysColor(int index) { return SysColor(index); }

// Creates one brush per index on first use and returns the same handle from then on. The local
// mutex is held while RegisterNew takes the registry mutex, so the two must not be taken in the
// opposite order.
HBRUSH GetSysColorBrush(int index) {
  static std::mutex mutex;
  static std::unordered_map<int, HBRUSH> brushes;
  std::lock_guard lock(mutex);
  auto it = brushes.find(index);
  if (it != brushes.end()) return it->second;
  auto brush = NewBrush(BS_SOLID, SysColor(index), 0);
  // The stock mark stops callers' DeleteObject from removing the brush, which would leave a dead
  // handle in the cache.
  brush->stock = true;
  HBRUSH handle = reinterpret_cast<HBRUSH>(RegisterNew(brush));
  brushes[index] = handle;
  return handle;
}

// ---------------------------------------------------------------------------------------------------------------
// MFC object classes.

CGdiObject::~CGdiObject() { DeleteObject(); }

// Returns the MFC object that owns the handle or, if there is none, a wrapper made on first use to
// suit the object's type. The wrapper belongs to the GDI object, so the caller must not delete it
// or keep it after the handle is deleted.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ handle) {
  ObjectPtr object = LookupObject(handle);
  if (!object) return nullptr;
  std::lock_guard lock(object->wrapperMutex);
  if (object->owner != nullptr) return object->owner;
  if (!object->wrapper) {
    switch (object->type) {
      case OBJ_PEN: object->wrapper = std::make_unique<CPen>(); break;
      case OBJ_BRUSH: object->wrapper = std::make_unique<CBrush>(); break;
      case OBJ_FONT: object->wrapper = std::make_unique<CFont>(); break;
      case OBJ_BITMAP: object->wrapper = std::make_unique<CBitmap>(); break;
      case OBJ_REGION: object->wrapper = std::make_unique<CRgn>(); break;
      default: object->wrapper = std::make_unique<CGdiObject>(); break;
    }
    // Set directly instead of through Attach, which would lock wrapperMutex a second time and
    // record the wrapper as the owner.
    object->wrapper->m_hObject = handle;
  }
  return object->wrapper.get();
}

BOOL CGdiObject::Attach(HGDIOBJ handle) {
  // Creation functions return null on failure, so callers can pass their result straight in and
  // get FALSE back.
  if (handle == nullptr) return FALSE;
  ObjectPtr object = LookupObject(handle);
  if (!object) return FALSE;
  m_hObject = handle;
  std::lock_guard lock(object->wrapperMutex);
  // The first MFC object to attach becomes the owner and later ones do not replace it. Stock
  // handles get no owner because many objects may hold the same one.
  if (object->owner == nullptr && !object->stock) object->owner = this;
  return TRUE;
}

// Gives up the handle without deleting it; the caller is then responsible for it. An empty object
// just returns null. The owner link is cleared only if it points here, so another object's claim
// stays intact.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ handle = m_hObject;
  m_hObject = nullptr;
  if (ObjectPtr object = LookupObject(handle)) {
    std::lock_guard lock(object->wrapperMutex);
    if (object->owner == this) object->owner = nullptr;
  }
  return handle;
}

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  // Detaching first empties this object and removes the owner link before the handle is deleted,
  // so the destructor of the GDI object has nothing to write back here.
  return ::DeleteObject(Detach());
}

BOOL CGdiObject::CreateStockObject(int index) { return Attach(GetStockObject(index)); }

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
  return bitmap != nullptr && Attach(reinterpret_cast<HGDIOBJ>(::CreatePatternBrush(*bitmap)));
}

BOOL CFont::CreatePointFont(int pointSize, LPCWSTR face, CDC* dc) {
  LOGFONT lf{};
  // Holds tenths of a point for the moment; CreatePointFontIndirect converts it to pixels.
  lf.lfHeight = pointSize;
  lf.lfCharSet = DEFAULT_CHARSET;
  if (face != nullptr) wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* font, CDC* dc) {
  if (font == nullptr) return FALSE;
  LOGFONT lf = *font;
  // Without a usable DC the size is worked out for 96 dots per inch.
  const int dpi = dc != nullptr && dc->m_hDC != nullptr ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
  // Tenths of a point -> character height in pixels.
  lf.lfHeight = -std::abs(static_cast<int>((static_cast<long long>(font->lfHeight) * dpi + 360) / 720));
  return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(reinterpret_cast<HGDIOBJ>(::CreateCompatibleBitmap(dc != nullptr ? dc->m_hDC : nullptr, width, height)));
}

// The id travels in the pointer argument; IsResourceId recognises it further down and sends it to
// the resource loader. Id 0 becomes a null name and the call returns FALSE.
BOOL CBitmap::LoadBitmap(UINT resourceId) {
  return Attach(reinterpret_cast<HGDIOBJ>(
      ::LoadBitmap(nullptr, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(resourceId)))));
}

BOOL CBitmap::LoadBitmap(LPCWSTR resourceName) { return Attach(reinterpret_cast<HGDIOBJ>(::LoadBitmap(nullptr, resourceName))); }
