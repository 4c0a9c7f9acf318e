// GDI+ on Qt: pictures (Image, Bitmap) from files and memory streams, and Graphics that draw them (and simple
// shapes and text) onto a device context or another picture. Pictures decode with Qt's image readers (BMP, PNG,
// JPEG, GIF first frame, ICO), by content, whatever the file is called.
//
// Kept from the original: failures are Status results (GetLastStatus after a constructor); DrawImage source
// rectangles are in pixels; a Graphics on an HDC draws in the DC's logical coordinates within its clipping;
// GdiplusStartup/GdiplusShutdown only have to be called in pairs.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/gdi.h"

// Forward declarations are enough here because the header uses these Qt types only by reference or
// inside unique_ptr. That is why Image and Font declare their destructors and leave the bodies to
// a source file that includes the Qt headers: a destructor defaulted in the class would have to
// delete an incomplete type and would not compile.
class QByteArray;
class QFont;
class QImage;

// A success code although it is not zero: SUCCEEDED accepts it, while a comparison with S_OK does
// not.
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005L)
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057L)
#endif
#define E_POINTER ((HRESULT)0x80004003L)

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

// The part of the COM stream interface that pictures are read through.
struct IStream {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG size, ULONG* written) = 0;
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;

 protected:
  // Protected, so code holding an IStream pointer cannot delete it. A stream's lifetime goes
  // through AddRef and Release alone.
  virtual ~IStream() = default;
};
typedef IStream* LPSTREAM;

// A stream over a copy of the given bytes (reference count 1; Release frees it).
IStream* SHCreateMemStream(const BYTE* data, UINT size);

namespace Gdiplus {

// Single precision: whole numbers are exact only up to 16777216 (2 to the 24th), which is ample
// for pixel coordinates but not for arbitrary INT values.
typedef float REAL;
typedef DWORD ARGB;
typedef INT PixelFormat;

// Ok is zero, so a plain truth test on a Status is true on failure.
enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};

// In these four values the second-lowest byte is the number of bits per pixel: 0x18 is 24 and 0x20
// is 32. Keep the values as they are, since callers may compare or store them as plain integers.
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

enum Unit { UnitWorld, UnitDisplay, UnitPixel, UnitPoint, UnitInch, UnitDocument, UnitMillimeter };
// Starting at -1 makes Default 0, and the rest count up from there, so NearestNeighbor is 5.
// Inserting an enumerator in the middle would shift every value after it.
enum InterpolationMode {
  InterpolationModeInvalid = -1,
  InterpolationModeDefault,
  InterpolationModeLowQuality,
  InterpolationModeHighQuality,
  InterpolationModeBilinear,
  InterpolationModeBicubic,
  InterpolationModeNearestNeighbor,
  InterpolationModeHighQualityBilinear,
  InterpolationModeHighQualityBicubic,
};
enum SmoothingMode {
  SmoothingModeInvalid = -1,
  SmoothingModeDefault,
  SmoothingModeHighSpeed,
  SmoothingModeHighQuality,
  SmoothingModeNone,
  SmoothingModeAntiAlias,
};
enum PixelOffsetMode {
  PixelOffsetModeInvalid = -1,
  PixelOffsetModeDefault,
  PixelOffsetModeHighSpeed,
  PixelOffsetModeHighQuality,
  PixelOffsetModeNone,
  PixelOffsetModeHalf,
};
enum CompositingMode { CompositingModeSourceOver, CompositingModeSourceCopy };
enum CompositingQuality {
  CompositingQualityInvalid = -1,
  CompositingQualityDefault,
  CompositingQualityHighSpeed,
  CompositingQualityHighQuality,
  CompositingQualityGammaCorrected,
  CompositingQualityAssumeLinear,
};
enum TextRenderingHint {
  TextRenderingHintSystemDefault,
  TextRenderingHintSingleBitPerPixelGridFit,
  TextRenderingHintSingleBitPerPixel,
  TextRenderingHintAntiAliasGridFit,
  TextRenderingHintAntiAlias,
  TextRenderingHintClearTypeGridFit,
};
// Bit flags, which is why Font takes the style as an INT: bold with underline is 1 | 4 = 5, a
// value that has no enumerator of its own.
enum FontStyle {
  FontStyleRegular = 0,
  FontStyleBold = 1,
  FontStyleItalic = 2,
  FontStyleBoldItalic = 3,
  FontStyleUnderline = 4,
  FontStyleStrikeout = 8,
};
enum StringAlignment { StringAlignmentNear, StringAlignmentCenter, StringAlignmentFar };
// Also bit flags. LockBits takes them as a UINT so that reading and writing can be combined as 1 |
// 2 = 3.
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };

struct Point {
  Point() = default;
  Point(INT x, INT y) : X(x), Y(y) {}
  INT X = 0, Y = 0;
};
struct PointF {
  PointF() = default;
  PointF(REAL x, REAL y) : X(x), Y(y) {}
  REAL X = 0, Y = 0;
};
struct Size {
  Size() = default;
  Size(INT w, INT h) : Width(w), Height(h) {}
  INT Width = 0, Height = 0;
};
struct SizeF {
  SizeF() = default;
  SizeF(REAL w, REAL h) : Width(w), Height(h) {}
  REAL Width = 0, Height = 0;
};
// Holds a position and a size, unlike a GDI RECT, which holds two corners. The right and bottom
// edges are exclusive: X = 10 with Width = 5 covers columns 10 to 14, and GetRight returns 15.
// Converting from a RECT means subtracting left from right and top from bottom.
struct Rect {
  Rect() = default;
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
  INT GetLeft() const { return X; }
  INT GetTop() const { return Y; }
  INT GetRight() const { return X + Width; }
  INT GetBottom() const { return Y + Height; }
  // A negative width or height counts as empty too; nothing in this type swaps the edges to make
  // the size positive.
  BOOL IsEmptyArea() const { return Width <= 0 || Height <= 0; }
  INT X = 0, Y = 0, Width = 0, Height = 0;
};
struct RectF {
  RectF() = default;
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
  REAL GetLeft() const { return X; }
  REAL GetTop() const { return Y; }
  REAL GetRight() const { return X + Width; }
  REAL GetBottom() const { return Y + Height; }
  REAL X = 0, Y = 0, Width = 0, Height = 0;
};

class Color {
 public:
  // The enumerators convert to ARGB and from there to Color, so Color::Red can be passed wherever
  // a Color is expected. Transparent has white colour channels under its zero alpha, so it does
  // not compare equal to a value of 0.
  enum : ARGB { Black = 0xFF000000u, White = 0xFFFFFFFFu, Red = 0xFFFF0000u, Green = 0xFF008000u,
                Blue = 0xFF0000FFu, Transparent = 0x00FFFFFFu };
  // A default Color is opaque black, not transparent.
  Color() : m_argb(Black) {}
  Color(BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(a, r, g, b)) {}
  // Deliberately usable as an implicit conversion from 0xAARRGGBB. A COLORREF keeps red in its low
  // byte and has no alpha, so it must go through SetFromCOLORREF instead.
  Color(ARGB argb) : m_argb(argb) {}
  // Each channel is widened to the unsigned ARGB type before shifting, because a BYTE would
  // promote to signed int and an alpha of 255 shifted by 24 does not fit there. For example (255,
  // 0, 128, 0) gives 0xFF008000, the value of Green.
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
  }
  BYTE GetA() const { return static_cast<BYTE>(m_argb >> 24); }
  BYTE GetAlpha() const { return GetA(); }
  // The cast keeps the low eight bits after the shift and so drops the alpha: 0x80FF0010 shifted
  // by 16 is 0x80FF, which becomes 0xFF.
  BYTE GetR() const { return static_cast<BYTE>(m_argb >> 16); }
  BYTE GetRed() const { return GetR(); }
  BYTE GetG() const { return static_cast<BYTE>(m_argb >> 8); }
  BYTE GetGreen() const { return GetG(); }
  BYTE GetB() const { return static_cast<BYTE>(m_argb); }
  BYTE GetBlue() const { return GetB(); }
  ARGB GetValue() const { return m_argb; }
  void SetValue(ARGB argb) { m_argb = argb; }
  // A COLORREF carries no alpha, so the colour becomes fully opaque and any earlier alpha is lost.
  void SetFromCOLORREF(COLORREF c) { m_argb = MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c)); }
  // Drops the alpha without blending: half-transparent red comes out as full red. Only opaque
  // colours survive a round trip through COLORREF.
  COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }

 private:
  ARGB m_argb;
};

// Describes the pixels of a locked rectangle: Stride is the distance in bytes from one row to the
// next, so step through rows with it and not with Width times the pixel size. Keep the structure
// from LockBits until it has been passed to UnlockBits.
struct BitmapData {
  UINT Width = 0;
  UINT Height = 0;
  INT Stride = 0;
  // The type is written with its namespace because the member has the same name; unqualified, the
  // name would change meaning inside the structure and compilers may reject it.
  Gdiplus::PixelFormat PixelFormat = 0;
  void* Scan0 = nullptr;
  UINT_PTR Reserved = 0;
};

struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

// Owns its pixels through m_picture and cannot be copied; Clone is the way to duplicate one.
// Constructors cannot return a Status, so a failed load is left in m_lastStatus, and reading it
// clears it: store the result if it is needed twice.
class Image {
 public:
  // A literal nullptr matches this constructor and the stream one equally well and does not
  // compile; cast it to the type that is meant.
  explicit Image(const WCHAR* fileName, BOOL useEmbeddedColorManagement = FALSE);
  explicit Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  // Virtual because a Bitmap may be held and deleted through an Image pointer.
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  // Null only when out of memory; check GetLastStatus as on Windows.
  static Image* FromFile(const WCHAR* fileName, BOOL useEmbeddedColorManagement = FALSE);
  static Image* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);

  UINT GetWidth() const;
  UINT GetHeight() const;
  PixelFormat GetPixelFormat() const;
  // The status of the last call, reset to Ok by reading it.
  Status GetLastStatus() const;
  virtual Image* Clone() const;

  // The pixels (premultiplied ARGB32), for the layer.
  const QImage& Picture() const;
  QImage& Picture();

 protected:
  Image();
  // Returns what it stores, so a method can record and return a result in one statement. It is
  // const so that const methods such as GetPixel can report failures as well.
  Status SetStatus(Status status) const { return m_lastStatus = status; }
  void Decode(const QByteArray& bytes);

  std::unique_ptr<QImage> m_picture;
  // Kept separately from the picture, whose pixels are premultiplied ARGB32. Do not use this field
  // to work out the memory layout of Picture().
  PixelFormat m_format = PixelFormat32bppARGB;
  // Mutable because GetLastStatus is const and yet resets it. Const calls on an Image can
  // therefore still write to it, which matters if two threads share one.
  mutable Status m_lastStatus = Ok;
};

class Bitmap : public Image {
 public:
  explicit Bitmap(const WCHAR* fileName, BOOL useEmbeddedColorManagement = FALSE);
  explicit Bitmap(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  // Copies the pixels of a 32-bit (ARGB/PARGB/RGB) or 24-bit scan buffer.
  Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
  Bitmap(HBITMAP bitmap, HPALETTE palette);
  explicit Bitmap(const QImage& picture);
  // Hides the Image function of the same name, so that Bitmap::FromFile yields a Bitmap pointer
  // without a cast.
  static Bitmap* FromFile(const WCHAR* fileName, BOOL useEmbeddedColorManagement = FALSE);
  static Bitmap* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  static Bitmap* FromHBITMAP(HBITMAP bitmap, HPALETTE palette);

  Status GetPixel(INT x, INT y, Color* color) const;
  Status SetPixel(INT x, INT y, const Color& color);
  // 32bppARGB, 32bppPARGB, 32bppRGB and 24bppRGB views of a rectangle; written back on UnlockBits when locked
  // for writing.
  Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data);
  Status UnlockBits(BitmapData* data);
  // A GDI bitmap of the picture composed over `background`; the caller deletes it.
  Status GetHBITMAP(const Color& background, HBITMAP* bitmap);
  Bitmap* Clone(const Rect& rect, PixelFormat format) const;
  Bitmap* Clone(INT x, INT y, INT width, INT height, PixelFormat format) const;
  // The rectangle overloads above hide the inherited Clone, so without this override a plain
  // Clone() on a Bitmap would not compile. The result is typed as Image, so callers wanting Bitmap
  // methods have to cast it.
  Image* Clone() const override;

 private:
  // What has to be remembered from LockBits to UnlockBits: which rectangle, whether it is to be
  // written back, and the format of the pixels in the buffer.
  struct Lock {
    Rect rect;
    UINT flags = 0;
    PixelFormat format = 0;
    std::vector<BYTE> buffer;
  };
  // A single slot, so a bitmap keeps the state of one lock at a time. Destroying the bitmap frees
  // the lock together with its buffer.
  std::unique_ptr<Lock> m_lock;
};

class Brush {
 public:
  virtual ~Brush() = default;
  // The whole interface of a brush is one colour, so code that paints through a Brush pointer can
  // only fill evenly.
  virtual Color GetColor() const = 0;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& color) : m_color(color) {}
  Color GetColor() const override { return m_color; }
  // The GDI+ form of the getter beside the virtual one. The pointer is written without a check and
  // must not be null.
  Status GetColor(Color* color) const {
    *color = m_color;
    return Ok;
  }
  Status SetColor(const Color& color) {
    m_color = color;
    return Ok;
  }

 private:
  Color m_color;
};

class Pen {
 public:
  explicit Pen(const Color& color, REAL width = 1.0f) : m_color(color), m_width(width) {}
  Color GetColor() const { return m_color; }
  REAL GetWidth() const { return m_width; }
  Status SetColor(const Color& color) {
    m_color = color;
    return Ok;
  }
  // Stores the width as given, so zero and negative values are kept and returned by GetWidth.
  Status SetWidth(REAL width) {
    m_width = width;
    return Ok;
  }

 private:
  Color m_color;
  REAL m_width;
};

class FontFamily {
 public:
  // A null name becomes an empty string, because building a std::wstring from a null pointer is
  // undefined.
  explicit FontFamily(const WCHAR* name) : m_name(name != nullptr ? name : L"") {}
  const std::wstring& Name() const { return m_name; }

 private:
  std::wstring m_name;
};

class Font {
 public:
  Font(const WCHAR* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Font(HDC hdc, HFONT font);
  explicit Font(HDC hdc);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  // A constant: the class has no status field, so this gives no information about which face was
  // found.
  Status GetLastStatus() const { return Ok; }
  REAL GetSize() const { return m_size; }
  const QFont& QtFont() const;

 private:
  std::unique_ptr<QFont> m_font;
  REAL m_size = 0;
};

class StringFormat {
 public:
  StringFormat() = default;
  explicit StringFormat(INT flags) : m_flags(flags) {}
  Status SetAlignment(StringAlignment a) {
    m_align = a;
    return Ok;
  }
  Status SetLineAlignment(StringAlignment a) {
    m_lineAlign = a;
    return Ok;
  }
  StringAlignment GetAlignment() const { return m_align; }
  StringAlignment GetLineAlignment() const { return m_lineAlign; }
  INT GetFormatFlags() const { return m_flags; }

 private:
  INT m_flags = 0;
  StringAlignment m_align = StringAlignmentNear;
  // Alignment acts along a line of text and line alignment acts across the lines; with both at
  // Near, left-to-right text starts in the upper-left corner of its layout rectangle.
  StringAlignment m_lineAlign = StringAlignmentNear;
};

// Accepted for signature compatibility; colour adjustments are not applied.
class ImageAttributes {};
typedef BOOL (*DrawImageAbort)(void*);

// Draws on either a device context or a picture, depending on the constructor used. Both targets
// are held as raw pointers or handles, so the caller must keep the DC or Image alive for as long
// as the Graphics is in use.
class Graphics {
 public:
  explicit Graphics(HDC hdc);
  explicit Graphics(Image* image);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  // The caller deletes the result. Plain new throws when memory runs out, so the pointer is not
  // null and problems with the target have to be looked up in GetLastStatus.
  static Graphics* FromHDC(HDC hdc) { return new Graphics(hdc); }
  static Graphics* FromImage(Image* image) { return new Graphics(image); }
  Status GetLastStatus() const;

  Status SetInterpolationMode(InterpolationMode mode);
  InterpolationMode GetInterpolationMode() const { return m_interpolation; }
  Status SetSmoothingMode(SmoothingMode mode);
  SmoothingMode GetSmoothingMode() const { return m_smoothing; }
  // No field holds a pixel offset mode, and none holds a compositing quality, so neither has a
  // getter, unlike the interpolation, smoothing and compositing modes.
  Status SetPixelOffsetMode(PixelOffsetMode mode);
  Status SetCompositingMode(CompositingMode mode);
  CompositingMode GetCompositingMode() const { return m_compositing; }
  Status SetCompositingQuality(CompositingQuality quality);
  Status SetTextRenderingHint(TextRenderingHint hint);
  Status TranslateTransform(REAL dx, REAL dy);
  Status ScaleTransform(REAL sx, REAL sy);
  Status ResetTransform();

  Status Clear(const Color& color);
  // The coordinates must be all INT or all REAL. A mixed call such as (image, 1, 2.5f) fits both
  // overloads equally badly and is ambiguous, as is one with double arguments.
  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, REAL x, REAL y);
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
  Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
  Status DrawImage(Image* image, const Rect& dest);
  Status DrawImage(Image* image, const RectF& dest);
  // Three points: the destination of the picture's upper-left, upper-right and lower-left corners.
  Status DrawImage(Image* image, const Point* points, INT count);
  Status DrawImage(Image* image, const PointF* points, INT count);
  Status DrawImage(Image* image, INT x, INT y, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit srcUnit);
  Status DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit srcUnit,
                   const ImageAttributes* attributes = nullptr, DrawImageAbort abort = nullptr, void* data = nullptr);
  Status DrawImage(Image* image, const RectF& dest, REAL srcX, REAL srcY, REAL srcWidth, REAL srcHeight,
                   Unit srcUnit, const ImageAttributes* attributes = nullptr, DrawImageAbort abort = nullptr,
                   void* data = nullptr);

  Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
  Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
  Status FillRectangle(const Brush* brush, const Rect& rect);
  Status FillRectangle(const Brush* brush, const RectF& rect);
  Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
  Status DrawRectangle(const Pen* pen, const Rect& rect);
  Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
  Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
  Status FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height);
  Status DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height);
  Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush);
  Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                    const StringFormat* format, const Brush* brush);

  // A device context on the Graphics' target (an image-backed Graphics gets a DC on its picture).
  HDC GetHDC();
  void ReleaseHDC(HDC hdc);

 private:
  // Declared here without a body, so it can be instantiated only where the definition is visible.
  // That is enough because it is private and used by the class's own methods.
  template <class Fn>
  Status Paint(const RectF& bounds, Fn paint);
  Status DrawPicture(Image* image, const RectF& dest, const RectF& source);

  HDC m_hdc = nullptr;
  Image* m_image = nullptr;
  // Owned by the Graphics and destroyed with it, so a DC taken from an image-backed Graphics must
  // not be used after that.
  std::unique_ptr<CDC> m_imageDc;
  // The starting value is a concrete mode, so a new Graphics reports Bilinear and not Default.
  InterpolationMode m_interpolation = InterpolationModeBilinear;
  SmoothingMode m_smoothing = SmoothingModeNone;
  CompositingMode m_compositing = CompositingModeSourceOver;
  TextRenderingHint m_textHint = TextRenderingHintSystemDefault;
  // The transform is an offset and a scale for each axis, with 0, 0, 1, 1 as the identity.
  // Rotation and shear cannot be expressed with these fields.
  REAL m_dx = 0, m_dy = 0, m_sx = 1, m_sy = 1;
  mutable Status m_lastStatus = Ok;
};

}  // namespace Gdiplus
