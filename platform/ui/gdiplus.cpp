/*
 * Implements GDI+ images, fonts and drawing on top of Qt, plus an in-memory IStream to feed image
 * data in. Pictures from files, streams, raw pixels or GDI bitmaps are normalised to one
 * premultiplied 32-bit QImage format, which lets the pixel code treat scan lines as arrays of
 * QRgb. Drawing calls turn their arguments into floating-point rectangles and meet in
 * Graphics::Paint, which applies the shared transform and render settings to a painter on either
 * an image or a DC. Constructors don't report failure directly: they leave a status behind, and
 * GetLastStatus hands it out once and resets it to Ok.
 */
#include "platform/ui/gdiplus.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/ui/gdi_qt.h"
#include "platform/win/path.h"

// ---------------------------------------------------------------------------------------------------------------
// Memory streams.

namespace {

// Reference-counted byte buffer with one read/write position. It copies the caller's data on
// construction, so the source buffer may be freed as soon as the stream exists.
class MemoryStream final : public IStream {
 public:
  MemoryStream(const BYTE* data, UINT size) : m_bytes(data, data + size) {}
  ULONG AddRef() override { return ++m_refs; }
  // The decremented count is kept in a local because the object may be gone by the time the value
  // is returned.
  ULONG Release() override {
    const ULONG refs = --m_refs;
    if (refs == 0) delete this;
    return refs;
  }
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
    if (buffer == nullptr && size > 0) return E_POINTER;
    // The position may lie past the end after a Seek, so it is clamped before the subtraction;
    // otherwise the unsigned difference would wrap to a huge count. With 10 bytes, position 8 and
    // a request for 4, n is 2 and the call returns S_FALSE; at position 12, n is 0.
    const size_t n = std::min<size_t>(size, m_bytes.size() - std::min(m_position, m_bytes.size()));
    if (n > 0) std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    if (read != nullptr) *read = static_cast<ULONG>(n);
    return n == size ? S_OK : S_FALSE;
  }
  HRESULT Write(const void* buffer, ULONG size, ULONG* written) override {
    if (buffer == nullptr && size > 0) return E_POINTER;
    // Writing past the end grows the buffer, and resize fills any gap left by an earlier Seek with
    // zeros. With 4 bytes and position 6, writing 2 bytes gives a size of 8 with bytes 4 and 5
    // zero.
    if (m_position + size > m_bytes.size()) m_bytes.resize(m_position + size);
    if (size > 0) std::memcpy(m_bytes.data() + m_position, buffer, size);
    m_position += size;
    if (written != nullptr) *written = size;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    long long base = 0;
    if (origin == STREAM_SEEK_CUR) base = static_cast<long long>(m_position);
    else if (origin == STREAM_SEEK_END) base = static_cast<long long>(m_bytes.size());
    else if (origin != STREAM_SEEK_SET) return E_INVALIDARG;
    // A target beyond the end is accepted, and Read and Write both cope with it. A negative target
    // is rejected before m_position changes, so a failed Seek leaves the stream where it was.
    const long long target = base + move.QuadPart;
    if (target < 0) return E_INVALIDARG;
    m_position = static_cast<size_t>(target);
    if (position != nullptr) position->QuadPart = static_cast<ULONGLONG>(target);
    return S_OK;
  }

 private:
  // Private so that the object can live only on the heap and end through Release.
  ~MemoryStream() override = default;
  // Starts at 1: the creator already holds a reference and owes one Release without calling AddRef
  // first.
  std::atomic<ULONG> m_refs{1};
  std::vector<BYTE> m_bytes;
  // May exceed m_bytes.size(); see Seek.
  size_t m_position = 0;
};

// The rest of a stream from its current position.
QByteArray ReadAll(IStream* stream) {
  QByteArray bytes;
  char chunk[65536];
  for (;;) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(chunk, sizeof(chunk), &read);
    if (FAILED(hr)) break;
    bytes.append(chunk, static_cast<qsizetype>(read));
    // A short read marks the end. S_FALSE is a success code, so it passes the FAILED test above
    // and its bytes are still appended. A stream whose length is an exact multiple of the chunk
    // size takes one extra read that returns 0 bytes.
    if (read < sizeof(chunk)) break;
  }
  return bytes;
}

}  // namespace

IStream* SHCreateMemStream(const BYTE* data, UINT size) {
  // Null data is accepted with size 0 and gives an empty stream. The returned stream carries one
  // reference that belongs to the caller.
  if (data == nullptr && size > 0) return nullptr;
  return new MemoryStream(data, size);
}

namespace Gdiplus {

namespace {

// Decodes a whole encoded file held in memory and converts it to the premultiplied format used
// throughout. On failure it returns a null image, and the status tells empty input
// (InvalidParameter) from bytes no reader could decode (UnknownImageFormat).
QImage DecodePicture(const QByteArray& bytes, Status* status) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  // The reader works on the buffer through a pointer, so the buffer is declared first and outlives
  // it.
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  QImage picture = reader.read();
  if (picture.isNull()) {
    *status = bytes.isEmpty() ? InvalidParameter : UnknownImageFormat;
    return QImage();
  }
  *status = Ok;
  return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

PixelFormat FormatOf(const QImage& picture) {
  return picture.hasAlphaChannel() ? PixelFormat32bppARGB : PixelFormat32bppRGB;
}

int BytesPerPixel(PixelFormat format) { return format == PixelFormat24bppRGB ? 3 : 4; }

bool Supported(PixelFormat format) {
  return format == PixelFormat24bppRGB || format == PixelFormat32bppRGB || format == PixelFormat32bppARGB ||
         format == PixelFormat32bppPARGB;
}

// One pixel of a scan buffer <-> a premultiplied ARGB value.
QRgb ReadScanPixel(const BYTE* p, PixelFormat format) {
  switch (format) {
    case PixelFormat24bppRGB: return qRgb(p[2], p[1], p[0]);
    case PixelFormat32bppRGB: return qRgb(p[2], p[1], p[0]);
    case PixelFormat32bppPARGB: return qRgba(p[2], p[1], p[0], p[3]);
    default: return qPremultiply(qRgba(p[2], p[1], p[0], p[3]));
  }
}

// Inverse of ReadScanPixel. Formats other than PARGB receive straight colour, so a stored red 128
// with alpha 128 is written as red 255. For the RGB formats the transparency is lost: reading such
// a buffer back gives opaque pixels.
void WriteScanPixel(BYTE* p, PixelFormat format, QRgb premultiplied) {
  const QRgb c = format == PixelFormat32bppPARGB ? premultiplied : qUnpremultiply(premultiplied);
  p[0] = static_cast<BYTE>(qBlue(c));
  p[1] = static_cast<BYTE>(qGreen(c));
  p[2] = static_cast<BYTE>(qRed(c));
  // The 24-bit format has no fourth byte; writing one would overwrite the next pixel or run off
  // the end of the row.
  if (format != PixelFormat24bppRGB) p[3] = format == PixelFormat32bppRGB ? 255 : static_cast<BYTE>(qAlpha(c));
}

}  // namespace

// No global state is set up: the token is the constant 1, and GdiplusShutdown has nothing to undo.
// Version 1 is the one accepted.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput*) {
  if (token == nullptr || input == nullptr) return InvalidParameter;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  *token = 1;
  return Ok;
}

void GdiplusShutdown(ULONG_PTR) {}

// ---------------------------------------------------------------------------------------------------------------
// Image and Bitmap.

Image::Image() : m_picture(std::make_unique<QImage>()) {}

Image::Image(const WCHAR* fileName, BOOL) : Image() {
  if (fileName == nullptr) {
    SetStatus(InvalidParameter);
    return;
  }
  QFile file(QString::fromStdString(win::ToNativePath(fileName)));
  if (!file.open(QIODevice::ReadOnly)) {
    // An existing file that won't open is reported as AccessDenied, a missing one as FileNotFound.
    SetStatus(file.exists() ? AccessDenied : FileNotFound);
    return;
  }
  Decode(file.readAll());
}

Image::Image(IStream* stream, BOOL) : Image() {
  if (stream == nullptr) {
    SetStatus(InvalidParameter);
    return;
  }
  // Decoding starts at the stream's current position, not at its beginning, so a caller who has
  // just written to the stream must seek back first.
  Decode(ReadAll(stream));
}

Image::~Image() = default;

void Image::Decode(const QByteArray& bytes) {
  Status status = Ok;
  *m_picture = DecodePicture(bytes, &status);
  m_format = FormatOf(*m_picture);
  SetStatus(status);
}

// Returns an object even when loading fails. The caller owns it and has to check GetLastStatus to
// learn whether it holds a picture.
Image* Image::FromFile(const WCHAR* fileName, BOOL icm) { return new Image(fileName, icm); }
Image* Image::FromStream(IStream* stream, BOOL icm) { return new Image(stream, icm); }

UINT Image::GetWidth() const { return static_cast<UINT>(std::max(0, m_picture->width())); }
UINT Image::GetHeight() const { return static_cast<UINT>(std::max(0, m_picture->height())); }
PixelFormat Image::GetPixelFormat() const { return m_format; }
// Reading the status clears it, so a second call returns Ok unless something failed in between.
// Callers that need the value twice must keep it.
Status Image::GetLastStatus() const { return std::exchange(m_lastStatus, Ok); }
const QImage& Image::Picture() const { return *m_picture; }
QImage& Image::Picture() { return *m_picture; }

// Deep copy of the pixels and format. A pending error status isn't carried over to the copy.
Image* Image::Clone() const {
  auto* copy = new Image();
  *copy->m_picture = m_picture->copy();
  copy->m_format = m_format;
  return copy;
}

Bitmap::Bitmap(const WCHAR* fileName, BOOL icm) : Image(fileName, icm) {}
Bitmap::Bitmap(IStream* stream, BOOL icm) : Image(stream, icm) {}

// A size that isn't positive or an unsupported format leaves a null picture and InvalidParameter,
// which the scan0 constructor relies on to detect failure.
Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  if (width <= 0 || height <= 0 || !Supported(format)) {
    SetStatus(InvalidParameter);
    return;
  }
  *m_picture = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
  // New ARGB bitmaps are transparent black; opaque formats are black.
  m_picture->fill(format == PixelFormat32bppARGB || format == PixelFormat32bppPARGB ? QColor(Qt::transparent) : QColor(Qt::black));
  m_format = format;
}

// Copies the caller's pixels into a bitmap made by the delegated constructor, so later changes to
// the scan0 buffer don't show up here. A null scan0 leaves the bitmap with its initial fill.
Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) : Bitmap(width, height, format) {
  if (m_picture->isNull() || scan0 == nullptr) return;
  const int bytes = BytesPerPixel(format);
  for (int y = 0; y < height; ++y) {
    // The offset is computed as a signed value so that a negative stride works for bottom-up
    // buffers, where scan0 points at the top row. With stride -12, row 2 is read from scan0 - 24.
    const BYTE* line = scan0 + static_cast<ptrdiff_t>(y) * stride;
    auto* out = reinterpret_cast<QRgb*>(m_picture->scanLine(y));
    for (int x = 0; x < width; ++x) out[x] = ReadScanPixel(line + x * bytes, format);
  }
}

Bitmap::Bitmap(HBITMAP bitmap, HPALETTE) {
  QImage picture = ui::BitmapImage(bitmap);
  if (picture.isNull()) {
    SetStatus(InvalidParameter);
    return;
  }
  // GDI bitmaps carry no meaningful alpha: the picture is opaque.
  *m_picture = picture.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  m_format = PixelFormat32bppRGB;
}

Bitmap::Bitmap(const QImage& picture) {
  *m_picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The format comes from the source picture because the converted copy has an alpha channel even
  // when the source is opaque.
  m_format = FormatOf(picture);
  if (picture.isNull()) SetStatus(InvalidParameter);
}

Bitmap* Bitmap::FromFile(const WCHAR* fileName, BOOL icm) { return new Bitmap(fileName, icm); }
Bitmap* Bitmap::FromStream(IStream* stream, BOOL icm) { return new Bitmap(stream, icm); }
Bitmap* Bitmap::FromHBITMAP(HBITMAP bitmap, HPALETTE palette) { return new Bitmap(bitmap, palette); }

Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
  if (color == nullptr || !m_picture->valid(x, y)) return SetStatus(InvalidParameter);
  // Stored pixels are premultiplied while Color is straight, so the value is converted back. The
  // round trip through SetPixel is lossy at low alpha: with alpha 0 the colour is gone and reads
  // back as 0, 0, 0, 0.
  const QRgb c = qUnpremultiply(m_picture->pixel(x, y));
  *color = Color(static_cast<BYTE>(qAlpha(c)), static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)),
                 static_cast<BYTE>(qBlue(c)));
  return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
  if (!m_picture->valid(x, y)) return SetStatus(InvalidParameter);
  m_picture->setPixel(x, y, qPremultiply(qRgba(color.GetR(), color.GetG(), color.GetB(), color.GetA())));
  return Ok;
}

// Gives the caller a converted copy of an area, not a view of the picture. The copy is filled
// whatever the flags say, and edits reach the picture when UnlockBits writes them back. One lock
// can be open at a time; a second gets WrongState. The area must lie wholly inside the picture,
// and a null rect means all of it.
Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
  if (data == nullptr || !Supported(format)) return SetStatus(InvalidParameter);
  if (m_lock) return SetStatus(WrongState);
  const Rect area = rect != nullptr ? *rect : Rect(0, 0, m_picture->width(), m_picture->height());
  if (area.IsEmptyArea() || !m_picture->rect().contains(QRect(area.X, area.Y, area.Width, area.Height)))
    return SetStatus(InvalidParameter);
  auto lock = std::make_unique<Lock>();
  lock->rect = area;
  lock->flags = flags;
  lock->format = format;
  const int bytes = BytesPerPixel(format);
  // Rows are padded to a multiple of 4 bytes. Five pixels at 24 bits take 15 bytes, and (15 + 3) /
  // 4 * 4 gives a stride of 16.
  const int stride = ((area.Width * bytes + 3) / 4) * 4;
  lock->buffer.assign(static_cast<size_t>(stride) * area.Height, 0);
  for (int y = 0; y < area.Height; ++y) {
    // constScanLine reads without detaching a QImage that shares its data; scanLine would force a
    // copy of the pixels.
    const auto* in = reinterpret_cast<const QRgb*>(m_picture->constScanLine(area.Y + y)) + area.X;
    BYTE* out = lock->buffer.data() + static_cast<size_t>(y) * stride;
    for (int x = 0; x < area.Width; ++x) WriteScanPixel(out + x * bytes, format, in[x]);
  }
  *data = BitmapData{static_cast<UINT>(area.Width), static_cast<UINT>(area.Height), stride, format,
                     lock->buffer.data(), 0};
  // Moving the unique_ptr doesn't move the buffer itself, so the scan pointer already handed out
  // stays valid until UnlockBits resets the lock.
  m_lock = std::move(lock);
  return Ok;
}

// Ends the lock and, if it was taken with the write flag, converts the buffer back into the
// picture. Without that flag the caller's edits are dropped. Pass the structure LockBits filled in
// with its Stride unchanged: rows are found by that stride, but inside the bitmap's own buffer
// rather than through the structure's pointer.
Status Bitmap::UnlockBits(BitmapData* data) {
  if (!m_lock || data == nullptr) return SetStatus(WrongState);
  if (m_lock->flags & ImageLockModeWrite) {
    const Rect& area = m_lock->rect;
    const int bytes = BytesPerPixel(m_lock->format);
    for (int y = 0; y < area.Height; ++y) {
      auto* out = reinterpret_cast<QRgb*>(m_picture->scanLine(area.Y + y)) + area.X;
      const BYTE* in = m_lock->buffer.data() + static_cast<size_t>(y) * data->Stride;
      for (int x = 0; x < area.Width; ++x) out[x] = ReadScanPixel(in + x * bytes, m_lock->format);
    }
  }
  // Frees the buffer, so the pointer obtained from LockBits must not be used after this.
  m_lock.reset();
  return Ok;
}

// Flattens the picture over the background colour before making the GDI bitmap, so transparent
// areas show the background.
Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* bitmap) {
  if (bitmap == nullptr || m_picture->isNull()) return SetStatus(InvalidParameter);
  QImage composed(m_picture->size(), QImage::Format_ARGB32_Premultiplied);
  composed.fill(QColor(background.GetR(), background.GetG(), background.GetB(), background.GetA()));
  {
    // The inner scope ends the painter before the composed image is handed on, so painting is
    // finished by then.
    QPainter painter(&composed);
    painter.drawImage(0, 0, *m_picture);
  }
  *bitmap = ui::CreateBitmapFromImage(composed);
  return *bitmap != nullptr ? Ok : SetStatus(OutOfMemory);
}

Bitmap* Bitmap::Clone(const Rect& rect, PixelFormat format) const {
  return Clone(rect.X, rect.Y, rect.Width, rect.Height, format);
}

// Returns null, without recording a status, when the area is empty or reaches outside the picture.
// The pixels keep their stored form: the requested format changes just the reported one, and an
// unsupported format falls back to that of the source.
Bitmap* Bitmap::Clone(INT x, INT y, INT width, INT height, PixelFormat format) const {
  if (width <= 0 || height <= 0 || !m_picture->rect().contains(QRect(x, y, width, height))) return nullptr;
  auto* copy = new Bitmap(m_picture->copy(x, y, width, height));
  copy->m_format = Supported(format) ? format : m_format;
  return copy;
}

// A bitmap that failed to load has size 0 by 0, so its clone is null.
Image* Bitmap::Clone() const { return Clone(0, 0, m_picture->width(), m_picture->height(), m_format); }

// ---------------------------------------------------------------------------------------------------------------
// Fonts.

Font::Font(const WCHAR* familyName, REAL emSize, INT style, Unit unit) : m_font(std::make_unique<QFont>()), m_size(emSize) {
  m_font->setFamilies(ui::FamiliesForFace(QString::fromWCharArray(familyName != nullptr ? familyName : L"")));
  // Points at 96 dots per inch; world and pixel units are pixels.
  const double pixels = unit == UnitPoint ? emSize * 96.0 / 72.0
                        : unit == UnitInch ? emSize * 96.0
                        : unit == UnitMillimeter ? emSize * 96.0 / 25.4
                                                 : emSize;
  // Rounds to the nearest pixel: 12 points are 12 * 96 / 72 = 16 pixels, and 10 points are 13.33,
  // which becomes 13. The minimum of 1 is there because QFont rejects a pixel size of zero or
  // less.
  m_font->setPixelSize(std::max(1, static_cast<int>(pixels + 0.5)));
  m_font->setBold((style & FontStyleBold) != 0);
  m_font->setItalic((style & FontStyleItalic) != 0);
  m_font->setUnderline((style & FontStyleUnderline) != 0);
  m_font->setStrikeOut((style & FontStyleStrikeout) != 0);
}

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit)
    : Font(family != nullptr ? family->Name().c_str() : L"", emSize, style, unit) {}

Font::Font(HDC, HFONT font) : m_font(std::make_unique<QFont>(ui::FontOf(font))) {
  m_size = static_cast<REAL>(m_font->pixelSize());
}

// Uses the font currently selected into the DC.
Font::Font(HDC hdc) : Font(hdc, reinterpret_cast<HFONT>(GetCurrentObject(hdc, OBJ_FONT))) {}

Font::~Font() = default;

const QFont& Font::QtFont() const { return *m_font; }

// ---------------------------------------------------------------------------------------------------------------
// Graphics.

Graphics::Graphics(HDC hdc) : m_hdc(hdc) {
  if (!ui::detail::LookupDc(hdc)) m_lastStatus = InvalidParameter;
}

// Draws straight into the image's own picture and doesn't take ownership, so the image has to
// outlive this object.
Graphics::Graphics(Image* image) : m_image(image) {
  if (image == nullptr || image->Picture().isNull()) m_lastStatus = InvalidParameter;
}

Graphics::~Graphics() = default;

Status Graphics::GetLastStatus() const { return std::exchange(m_lastStatus, Ok); }

Status Graphics::SetInterpolationMode(InterpolationMode mode) {
  m_interpolation = mode;
  return Ok;
}
Status Graphics::SetSmoothingMode(SmoothingMode mode) {
  m_smoothing = mode;
  return Ok;
}
Status Graphics::SetPixelOffsetMode(PixelOffsetMode) { return Ok; }
Status Graphics::SetCompositingMode(CompositingMode mode) {
  m_compositing = mode;
  return Ok;
}
Status Graphics::SetCompositingQuality(CompositingQuality) { return Ok; }
Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
  m_textHint = hint;
  return Ok;
}
Status Graphics::TranslateTransform(REAL dx, REAL dy) {
  // The offset is scaled by the current factors because a point maps to x * m_sx + m_dx. Scaling
  // by 2 and then translating by 10 moves the origin 20 units; translating first and scaling
  // afterwards moves it 10.
  m_dx += dx * m_sx, m_dy += dy * m_sy;
  return Ok;
}
Status Graphics::ScaleTransform(REAL sx, REAL sy) {
  m_sx *= sx, m_sy *= sy;
  return Ok;
}
Status Graphics::ResetTransform() {
  m_dx = m_dy = 0, m_sx = m_sy = 1;
  return Ok;
}

// Runs `paint` with a painter in world coordinates on the target: a DC (its logical coordinates and clipping)
// or the picture of an image.
template <class Fn>
Status Graphics::Paint(const RectF& bounds, Fn paint) {
  const QTransform world(m_sx, 0, 0, m_sy, m_dx, m_dy);
  auto setUp = [&](QPainter& painter) {
    // The world transform is combined with the one the painter already has, not put in its place,
    // so the mapping of a DC's logical coordinates is kept.
    painter.setTransform(world, true);
    painter.setRenderHint(QPainter::Antialiasing, m_smoothing == SmoothingModeAntiAlias || m_smoothing == SmoothingModeHighQuality);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_interpolation != InterpolationModeNearestNeighbor);
    painter.setRenderHint(QPainter::TextAntialiasing, m_textHint != TextRenderingHintSingleBitPerPixel &&
                                                          m_textHint != TextRenderingHintSingleBitPerPixelGridFit);
    // SourceCopy replaces the target pixels including their alpha; any other mode blends over
    // them.
    painter.setCompositionMode(m_compositing == CompositingModeSourceCopy ? QPainter::CompositionMode_Source
                                                                         : QPainter::CompositionMode_SourceOver);
    // Runs last so that a callback can override the settings made above, as Clear does with the
    // composition mode and transform.
    paint(painter);
  };
  if (m_image != nullptr) {
    if (m_image->Picture().isNull()) return m_lastStatus = InvalidParameter;
    QPainter painter(&m_image->Picture());
    setUp(painter);
    return Ok;
  }
  // The bounds matter for DC targets alone; the image branch above has no use for them. They are
  // given in world units and mapped here, so callers pass them untransformed.
  const QRectF worldBounds = world.mapRect(QRectF(bounds.X, bounds.Y, bounds.Width, bounds.Height));
  // A false result isn't necessarily an error: if the DC is still known, the call counts as
  // successful, and InvalidParameter is kept for a DC that can't be found.
  if (!ui::PaintOnDc(m_hdc, worldBounds, [&](QPainter& painter, ui::detail::Dc&) { setUp(painter); }))
    return m_lastStatus = ui::detail::LookupDc(m_hdc) ? Ok : InvalidParameter;
  return Ok;
}

Status Graphics::DrawPicture(Image* image, const RectF& dest, const RectF& source) {
  if (image == nullptr || image->Picture().isNull()) return m_lastStatus = InvalidParameter;
  // A destination with no extent or an empty source draws nothing and counts as success, not as an
  // error.
  if (dest.Width == 0 || dest.Height == 0 || source.Width <= 0 || source.Height <= 0) return Ok;
  const QImage& picture = image->Picture();
  return Paint(dest, [&](QPainter& painter) {
    painter.drawImage(QRectF(dest.X, dest.Y, dest.Width, dest.Height), picture,
                      QRectF(source.X, source.Y, source.Width, source.Height));
  });
}

// Ignores the world transform and the compositing mode. An image is filled directly; on a DC the
// callback undoes what Paint has set up.
Status Graphics::Clear(const Color& color) {
  const QColor fill(color.GetR(), color.GetG(), color.GetB(), color.GetA());
  if (m_image != nullptr) {
    m_image->Picture().fill(fill);
    return Ok;
  }
  // The oversized bounds, from -1,000,000 to 1,000,000 on both axes, stand for the whole surface,
  // since the size of the device is known only inside the callback.
  return Paint(RectF(-1e6f, -1e6f, 2e6f, 2e6f), [&](QPainter& painter) {
    // Source mode makes the colour replace what is there, so a translucent clear colour doesn't
    // blend with old content.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The rectangle below is in device pixels, so the transform has to be removed first.
    painter.resetTransform();
    painter.fillRect(QRect(0, 0, painter.device()->width(), painter.device()->height()), fill);
  });
}

Status Graphics::DrawImage(Image* image, INT x, INT y) { return DrawImage(image, static_cast<REAL>(x), static_cast<REAL>(y)); }

Status Graphics::DrawImage(Image* image, REAL x, REAL y) {
  // Checked here because the size is read from the image before DrawPicture gets to test it. The
  // picture is drawn at one unit per pixel.
  if (image == nullptr) return m_lastStatus = InvalidParameter;
  return DrawImage(image, x, y, static_cast<REAL>(image->GetWidth()), static_cast<REAL>(image->GetHeight()));
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  return DrawImage(image, RectF(static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height)));
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) {
  return DrawImage(image, RectF(x, y, width, height));
}

Status Graphics::DrawImage(Image* image, const Rect& dest) {
  return DrawImage(image, RectF(static_cast<REAL>(dest.X), static_cast<REAL>(dest.Y), static_cast<REAL>(dest.Width),
                                static_cast<REAL>(dest.Height)));
}

Status Graphics::DrawImage(Image* image, const RectF& dest) {
  if (image == nullptr) return m_lastStatus = InvalidParameter;
  return DrawPicture(image, dest, RectF(0, 0, static_cast<REAL>(image->GetWidth()), static_cast<REAL>(image->GetHeight())));
}

Status Graphics::DrawImage(Image* image, const Point* points, INT count) {
  if (points == nullptr || count != 3) return m_lastStatus = InvalidParameter;
  PointF p[3];
  for (int i = 0; i < 3; ++i) p[i] = PointF(static_cast<REAL>(points[i].X), static_cast<REAL>(points[i].Y));
  return DrawImage(image, p, 3);
}

Status Graphics::DrawImage(Image* image, const PointF* points, INT count) {
  // The null-picture test also keeps w and h from being zero in the divisions below.
  if (image == nullptr || image->Picture().isNull() || points == nullptr || count != 3) return m_lastStatus = InvalidParameter;
  const QImage& picture = image->Picture();
  // Example: a 100 by 50 picture with points (10,10), (210,10) and (10,60) gets factors 2 and 1
  // and offset (10,10), so its lower-right corner (100,50) lands on (210,60). The fourth corner
  // follows from the other three.
  const double w = picture.width(), h = picture.height();
  // Maps the picture's corners onto the parallelogram upper-left, upper-right, lower-left.
  const QTransform place((points[1].X - points[0].X) / w, (points[1].Y - points[0].Y) / w,
                         (points[2].X - points[0].X) / h, (points[2].Y - points[0].Y) / h, points[0].X, points[0].Y);
  const QRectF bounds = place.mapRect(QRectF(0, 0, w, h));
  return Paint(RectF(static_cast<REAL>(bounds.x()), static_cast<REAL>(bounds.y()), static_cast<REAL>(bounds.width()),
                     static_cast<REAL>(bounds.height())),
               [&](QPainter& painter) {
                 // Combined in front of the world transform: picture coordinates go through place
                 // first and then through the world mapping.
                 painter.setTransform(place, true);
                 painter.drawImage(QPointF(0, 0), picture);
               });
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit) {
  // The destination takes the size of the source area, so any scaling comes from the world
  // transform alone.
  return DrawPicture(image, RectF(static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(srcWidth), static_cast<REAL>(srcHeight)),
                     RectF(static_cast<REAL>(srcX), static_cast<REAL>(srcY), static_cast<REAL>(srcWidth), static_cast<REAL>(srcHeight)));
}

Status Graphics::DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit,
                           const ImageAttributes*, DrawImageAbort, void*) {
  return DrawPicture(image,
                     RectF(static_cast<REAL>(dest.X), static_cast<REAL>(dest.Y), static_cast<REAL>(dest.Width), static_cast<REAL>(dest.Height)),
                     RectF(static_cast<REAL>(srcX), static_cast<REAL>(srcY), static_cast<REAL>(srcWidth), static_cast<REAL>(srcHeight)));
}

Status Graphics::DrawImage(Image* image, const RectF& dest, REAL srcX, REAL srcY, REAL srcWidth, REAL srcHeight, Unit,
                           const ImageAttributes*, DrawImageAbort, void*) {
  return DrawPicture(image, dest, RectF(srcX, srcY, srcWidth, srcHeight));
}

namespace {
QColor QtColor(const Color& c) { return QColor(c.GetR(), c.GetG(), c.GetB(), c.GetA()); }
QPen QtPen(const Pen* pen) {
  QPen qpen(QtColor(pen->GetColor()));
  // Negative widths become 0, which Qt draws as a cosmetic line one pixel wide whatever the
  // transform.
  qpen.setWidthF(std::max(0.0f, pen->GetWidth()));
  return qpen;
}
}  // namespace

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
  return FillRectangle(brush, RectF(static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height)));
}
Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
  return FillRectangle(brush, RectF(x, y, width, height));
}
Status Graphics::FillRectangle(const Brush* brush, const Rect& r) { return FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }
Status Graphics::FillRectangle(const Brush* brush, const RectF& r) {
  if (brush == nullptr) return m_lastStatus = InvalidParameter;
  return Paint(r, [&](QPainter& painter) { painter.fillRect(QRectF(r.X, r.Y, r.Width, r.Height), QtColor(brush->GetColor())); });
}

Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height) {
  if (pen == nullptr) return m_lastStatus = InvalidParameter;
  const RectF r(static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height));
  // The stroke is centred on the outline and reaches half the pen width outside it, so growing by
  // the full width on each side leaves room. A 20 by 20 rectangle at (10,10) with pen width 4 gets
  // bounds of 28 by 28 at (6,6).
  return Paint(RectF(r.X - pen->GetWidth(), r.Y - pen->GetWidth(), r.Width + 2 * pen->GetWidth(), r.Height + 2 * pen->GetWidth()),
               [&](QPainter& painter) {
                 painter.setPen(QtPen(pen));
                 painter.setBrush(Qt::NoBrush);
                 painter.drawRect(QRectF(r.X, r.Y, r.Width, r.Height));
               });
}
Status Graphics::DrawRectangle(const Pen* pen, const Rect& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }

Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) {
  return DrawLine(pen, static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2), static_cast<REAL>(y2));
}
Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  if (pen == nullptr) return m_lastStatus = InvalidParameter;
  // The extra unit keeps the bounds from being empty for horizontal and vertical lines, even with
  // a zero-width pen. From (0,5) to (10,5) with width 1, w is 2 and the bounds are 14 by 4 at
  // (-2,3).
  const REAL w = pen->GetWidth() + 1;
  return Paint(RectF(std::min(x1, x2) - w, std::min(y1, y2) - w, std::abs(x2 - x1) + 2 * w, std::abs(y2 - y1) + 2 * w),
               [&](QPainter& painter) {
                 painter.setPen(QtPen(pen));
                 painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
               });
}

Status Graphics::FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height) {
  if (brush == nullptr) return m_lastStatus = InvalidParameter;
  const RectF r(static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height));
  return Paint(r, [&](QPainter& painter) {
    // Without this the painter's current pen would add an outline to the filled shape.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QtColor(brush->GetColor()));
    painter.drawEllipse(QRectF(r.X, r.Y, r.Width, r.Height));
  });
}

Status Graphics::DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height) {
  if (pen == nullptr) return m_lastStatus = InvalidParameter;
  const REAL w = pen->GetWidth();
  const RectF r(static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height));
  return Paint(RectF(r.X - w, r.Y - w, r.Width + 2 * w, r.Height + 2 * w), [&](QPainter& painter) {
    painter.setPen(QtPen(pen));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(r.X, r.Y, r.Width, r.Height));
  });
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush) {
  if (text == nullptr || font == nullptr || brush == nullptr) return m_lastStatus = InvalidParameter;
  // A negative length means the text is null-terminated and is measured here; otherwise exactly
  // that many characters are taken.
  const QString string = QString::fromWCharArray(text, length < 0 ? static_cast<qsizetype>(wcslen(text)) : length);
  const QFontMetricsF metrics(font->QtFont());
  const RectF bounds(origin.X, origin.Y, static_cast<REAL>(metrics.horizontalAdvance(string)) + 2,
                     static_cast<REAL>(metrics.height()) + 2);
  return Paint(bounds, [&](QPainter& painter) {
    painter.setFont(font->QtFont());
    painter.setPen(QtColor(brush->GetColor()));
    // Qt places text by its baseline while origin is the top-left corner, hence the added ascent.
    painter.drawText(QPointF(origin.X, origin.Y + metrics.ascent()), string);
  });
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                            const StringFormat* format, const Brush* brush) {
  if (text == nullptr || font == nullptr || brush == nullptr) return m_lastStatus = InvalidParameter;
  const QString string = QString::fromWCharArray(text, length < 0 ? static_cast<qsizetype>(wcslen(text)) : length);
  // Lines wrap at word boundaries within the layout width. A null format means near alignment on
  // both axes, which is left and top here.
  int flags = Qt::TextWordWrap;
  const StringAlignment align = format != nullptr ? format->GetAlignment() : StringAlignmentNear;
  const StringAlignment lineAlign = format != nullptr ? format->GetLineAlignment() : StringAlignmentNear;
  flags |= align == StringAlignmentCenter ? Qt::AlignHCenter : align == StringAlignmentFar ? Qt::AlignRight : Qt::AlignLeft;
  flags |= lineAlign == StringAlignmentCenter ? Qt::AlignVCenter : lineAlign == StringAlignmentFar ? Qt::AlignBottom : Qt::AlignTop;
  return Paint(layout, [&](QPainter& painter) {
    painter.setFont(font->QtFont());
    painter.setPen(QtColor(brush->GetColor()));
    const QRectF box(layout.X, layout.Y, layout.Width, layout.Height);
    if (layout.Width > 0 && layout.Height > 0) {
      // Intersecting keeps any clipping already set on the painter; replacing it would let text
      // spill outside the clip region of the DC.
      painter.setClipRect(box, Qt::IntersectClip);
      painter.drawText(box, flags, string);
    } else {
      // With no usable box there is nothing to wrap, align or clip against, so the text is drawn
      // from the layout's top-left corner as in the PointF overload.
      painter.drawText(QPointF(layout.X, layout.Y + QFontMetricsF(font->QtFont()).ascent()), string);
    }
  });
}

// For a DC target this is the same handle the object was built with. For an image, a DC attached
// to its picture is created on the first call and reused until ReleaseHDC, so GDI calls on it draw
// into the same pixels.
HDC Graphics::GetHDC() {
  if (m_hdc != nullptr) return m_hdc;
  if (m_image == nullptr) return nullptr;
  if (!m_imageDc) {
    m_imageDc = std::make_unique<CDC>();
    m_imageDc->AttachToImage(&m_image->Picture());
  }
  return m_imageDc->m_hDC;
}

void Graphics::ReleaseHDC(HDC hdc) {
  // Destroys the image's temporary DC if the handle matches, after which the handle is invalid. A
  // DC supplied by the caller is left alone, since m_imageDc is empty in that case.
  if (m_imageDc && m_imageDc->m_hDC == hdc) m_imageDc.reset();
}

}  // namespace Gdiplus
