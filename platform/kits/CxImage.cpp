/*
 * Keeps one picture in a QImage and moves it between files, memory blocks, raw pixel arrays and
 * device contexts. Loading a file reads it whole and passes the bytes to Decode; saving and
 * encoding share EncodeTo. Decoded and raw pictures enter through TakePicture, cropped and
 * resampled ones through StorePicture, and both bring the pixels to one of two 32-bit formats.
 * Failing steps that report a reason go through Fail, which records the text and returns false.
 * Reading calls empty the object before they check their arguments, so a failed one leaves no
 * picture behind.
 */
#include "platform/kits/CxImage.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/ui/gdi_qt.h"
#include "platform/win/path.h"

namespace {

// Qt's name of a kit format; null for formats the kit does not know.
const char* QtFormat(DWORD type) {
  switch (type) {
    case CXIMAGE_FORMAT_BMP: return "bmp";
    case CXIMAGE_FORMAT_GIF: return "gif";
    case CXIMAGE_FORMAT_JPG: return "jpeg";
    case CXIMAGE_FORMAT_PNG: return "png";
    // Decode and EncodeTo use the null result as their test for an unsupported type. GIF has a
    // name here because it can be read, though EncodeTo refuses it.
    default: return nullptr;
  }
}

DWORD KitFormat(const QByteArray& qtFormat) {
  if (qtFormat == "bmp" || qtFormat == "dib") return CXIMAGE_FORMAT_BMP;
  if (qtFormat == "gif") return CXIMAGE_FORMAT_GIF;
  if (qtFormat == "jpeg" || qtFormat == "jpg") return CXIMAGE_FORMAT_JPG;
  if (qtFormat == "png") return CXIMAGE_FORMAT_PNG;
  // Detection may find a format that Qt can read but the kit has no number for; Decode turns this
  // result into a failure.
  return CXIMAGE_FORMAT_UNKNOWN;
}

// The kit keeps straight (not premultiplied) ARGB when a picture has transparency, RGB32 otherwise.
QImage Normalised(const QImage& picture) {
  // For 32-bit images the choice goes by format, not by pixel values: an ARGB32 picture whose
  // pixels are all opaque stays ARGB32.
  return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QString NativePath(const TCHAR* filename) { return QString::fromStdString(win::ToNativePath(filename)); }

}  // namespace

// m_picture points to a QImage from here on, a null image when there is no picture, so the other
// methods dereference it without a test.
CxImage::CxImage(DWORD imagetype) : m_picture(std::make_unique<QImage>()), m_type(imagetype) {}

// The delegated constructor runs first because Load needs m_picture. A failed load does not throw;
// IsValid() and GetLastError() tell the caller.
CxImage::CxImage(const TCHAR* filename, DWORD imagetype) : CxImage(imagetype) { Load(filename, imagetype); }

CxImage::CxImage(BYTE* buffer, DWORD size, DWORD imagetype) : CxImage(imagetype) { Decode(buffer, size, imagetype); }

// Copying a QImage shares its pixels until one side changes them, so this is cheap even for large
// pictures.
CxImage::CxImage(const CxImage& src)
    : m_picture(std::make_unique<QImage>(*src.m_picture)),
      m_type(src.m_type),
      m_jpegQuality(src.m_jpegQuality),
      m_lastError(src.m_lastError) {}

CxImage& CxImage::operator=(const CxImage& src) {
  if (this != &src) {
    *m_picture = *src.m_picture;
    m_type = src.m_type;
    m_jpegQuality = src.m_jpegQuality;
    m_lastError = src.m_lastError;
  }
  return *this;
}

// Defined here, where QImage is a complete type; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
CxImage::~CxImage() = default;

bool CxImage::Fail(const char* reason) {
  m_lastError = reason;
  return false;
}

// Type, JPEG quality and the last error text survive. CreateFromArray depends on the type being
// kept.
bool CxImage::Destroy() {
  *m_picture = QImage();
  return true;
}

bool CxImage::IsValid() const { return !m_picture->isNull(); }
DWORD CxImage::GetWidth() const { return static_cast<DWORD>(m_picture->width()); }
DWORD CxImage::GetHeight() const { return static_cast<DWORD>(m_picture->height()); }
// The QImage object is assigned to but not replaced, so the reference lasts as long as this
// CxImage, while its contents change with the next load, crop or resample.
const QImage& CxImage::Picture() const { return *m_picture; }

bool CxImage::TakePicture(QImage picture, DWORD type) {
  *m_picture = Normalised(picture);
  m_type = type;
  // A success here wipes the text of an earlier failure; StorePicture leaves the old text in
  // place.
  m_lastError.clear();
  return true;
}

bool CxImage::StorePicture(QImage picture, CxImage* iDst) {
  // Tested before the target is touched, so a failed crop or resample leaves both objects as they
  // were. The error text goes to this object, not to iDst.
  if (picture.isNull()) return Fail("out of memory");
  CxImage& target = iDst != nullptr ? *iDst : *this;
  *target.m_picture = Normalised(picture);
  // The target takes over the type but keeps its own JPEG quality and error text.
  if (iDst != nullptr) target.m_type = m_type;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Files and memory.

bool CxImage::Load(const TCHAR* filename, DWORD imagetype) {
  Destroy();
  if (filename == nullptr || *filename == 0) return Fail("no file name");
  QFile file(NativePath(filename));
  // The existence test runs only after a failed open, to choose the message.
  if (!file.open(QIODevice::ReadOnly)) return Fail(file.exists() ? "cannot open file" : "file not found");
  QByteArray bytes = file.readAll();
  return Decode(reinterpret_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), imagetype);
}

bool CxImage::Decode(BYTE* buffer, DWORD size, DWORD imagetype) {
  Destroy();
  if (buffer == nullptr || size == 0) return Fail("empty buffer");
  if (imagetype != CXIMAGE_FORMAT_UNKNOWN && QtFormat(imagetype) == nullptr) return Fail("unsupported format");
  // Wraps the caller's bytes without copying them. The reader and device end with this call, and
  // the decoded picture has its own pixels, so the caller may free the buffer afterwards.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
  QBuffer device(&bytes);
  device.open(QIODevice::ReadOnly);
  QImageReader reader;
  if (imagetype == CXIMAGE_FORMAT_UNKNOWN) {
    reader.setDevice(&device);
    reader.setDecideFormatFromContent(true);
  } else {
    // A named format reads only data of that format.
    reader.setAutoDetectImageFormat(false);
    reader.setFormat(QtFormat(imagetype));
    reader.setDevice(&device);
  }
  // The format is asked for before read(), so data of an unknown kind is refused without decoding
  // its pixels. On failure m_type keeps its earlier value.
  const DWORD type = imagetype != CXIMAGE_FORMAT_UNKNOWN ? imagetype : KitFormat(reader.format());
  if (type == CXIMAGE_FORMAT_UNKNOWN) return Fail("unknown image format");
  QImage picture = reader.read();
  if (picture.isNull()) return Fail("cannot decode the image");
  return TakePicture(std::move(picture), type);
}

bool CxImage::EncodeTo(QIODevice& device, DWORD imagetype) {
  if (!IsValid()) return Fail("no image");
  // Checked before the name lookup, which would accept GIF.
  if (imagetype == CXIMAGE_FORMAT_GIF) return Fail("GIF encoding is not available");
  const char* format = QtFormat(imagetype);
  if (format == nullptr) return Fail("unsupported format");
  QImageWriter writer(&device, format);
  // Set for JPEG only, because Qt's PNG writer takes the same setting as a compression level.
  if (imagetype == CXIMAGE_FORMAT_JPG) writer.setQuality(m_jpegQuality);
  // BMP and JPEG keep no transparency: the colours are written as they are.
  const QImage picture =
      imagetype == CXIMAGE_FORMAT_PNG ? *m_picture : m_picture->convertToFormat(QImage::Format_RGB32);
  if (!writer.write(picture)) return Fail("cannot encode the image");
  return true;
}

bool CxImage::Save(const TCHAR* filename, DWORD imagetype) {
  if (filename == nullptr || *filename == 0) return Fail("no file name");
  // Tested before the file is opened, so saving an empty object does not touch the disk.
  if (!IsValid()) return Fail("no image");
  // Written beside the target and renamed, so a failed save never leaves half a file.
  QSaveFile file(NativePath(filename));
  if (!file.open(QIODevice::WriteOnly)) return Fail("cannot create file");
  if (!EncodeTo(file, imagetype)) {
    // Drops the temporary file and leaves an existing target as it was. EncodeTo has already
    // recorded the reason, so there is no second Fail.
    file.cancelWriting();
    return false;
  }
  // The target appears or changes only here; write errors that came up along the way, such as a
  // full disk, are reported by this call too.
  if (!file.commit()) return Fail("cannot write file");
  return true;
}

bool CxImage::Encode(BYTE*& buffer, LONG& size, DWORD imagetype) {
  // Cleared first, so after any failure the caller holds null and 0 and has nothing to free.
  buffer = nullptr;
  size = 0;
  QByteArray bytes;
  QBuffer device(&bytes);
  device.open(QIODevice::WriteOnly);
  if (!EncodeTo(device, imagetype)) return false;
  // The length must fit the LONG that reports it; the later cast would otherwise give a wrong
  // size.
  if (bytes.size() > std::numeric_limits<LONG>::max()) return Fail("image too large");
  // The bytes array is freed on return, so the caller gets a block of its own. It comes from
  // malloc because FreeMemory uses free.
  buffer = static_cast<BYTE*>(std::malloc(static_cast<size_t>(bytes.size())));
  if (buffer == nullptr) return Fail("out of memory");
  std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
  size = static_cast<LONG>(bytes.size());
  return true;
}

// Uses no state of the object, so any CxImage can free a block that another one encoded. Null is
// accepted.
void CxImage::FreeMemory(void* memblock) { std::free(memblock); }

// Values outside the range are pulled to its ends: 0 becomes 1 and 255 becomes 100.
void CxImage::SetJpegQuality(BYTE quality) { m_jpegQuality = std::clamp<BYTE>(quality, 1, 100); }

// ---------------------------------------------------------------------------------------------------------------
// Pixels.

bool CxImage::CreateFromArray(BYTE* pArray, DWORD dwWidth, DWORD dwHeight, DWORD dwBitsperpixel,
                              DWORD dwBytesperline, bool bFlipImage) {
  Destroy();
  if (pArray == nullptr || dwWidth == 0 || dwHeight == 0) return Fail("empty array");
  if (dwBitsperpixel != 24 && dwBitsperpixel != 32) return Fail("unsupported bits per pixel");
  if (dwWidth > 65535 || dwHeight > 65535) return Fail("image too large");
  // Padding is allowed, missing bytes are not. A 24-bit line of 3 pixels needs at least 9 bytes,
  // and the 12 of a DIB line padded to four bytes pass too.
  if (static_cast<qsizetype>(dwBytesperline) < static_cast<qsizetype>(dwWidth) * (dwBitsperpixel / 8))
    return Fail("line length too short");
  // B, G, R (, A) bytes are Qt's BGR888 and, on a little-endian machine, ARGB32.
  const QImage view(pArray, static_cast<int>(dwWidth), static_cast<int>(dwHeight),
                    static_cast<qsizetype>(dwBytesperline),
                    dwBitsperpixel == 24 ? QImage::Format_BGR888 : QImage::Format_ARGB32);
  // The view only points into the caller's array. Both branches make a picture with its own
  // pixels, so the array may go away after the call.
  QImage picture = dwBitsperpixel == 24 ? view.convertToFormat(QImage::Format_RGB32) : view.copy();
  if (picture.isNull()) return Fail("out of memory");
  // Rows are still in array order here. The vertical mirror moves the first line of a three-line
  // array from row 0 to row 2.
  if (!bFlipImage) picture.mirror(false, true);
  // Raw pixels carry no file format, so the present type is passed back in unchanged.
  return TakePicture(std::move(picture), m_type);
}

HBITMAP CxImage::MakeBitmap(HDC) {
  if (!IsValid()) return nullptr;
  return ui::CreateBitmapFromImage(*m_picture);
}

bool CxImage::Crop(LONG left, LONG top, LONG right, LONG bottom, CxImage* iDst) {
  if (!IsValid()) return Fail("no image");
  const LONG w = m_picture->width(), h = m_picture->height();
  // Swapped edges are put in order, then cut to the picture. On a 100 x 80 picture, Crop(90, 10,
  // 120, 5) keeps x 90 to 100 and y 5 to 10, a 10 x 5 result. Without the clamp, QImage::copy
  // would add blank pixels for the part outside.
  const LONG x0 = std::clamp<LONG>(std::min(left, right), 0, w), x1 = std::clamp<LONG>(std::max(left, right), 0, w);
  const LONG y0 = std::clamp<LONG>(std::min(top, bottom), 0, h), y1 = std::clamp<LONG>(std::max(top, bottom), 0, h);
  // An area wholly outside the picture ends here too, since both of its edges clamp to the same
  // value.
  if (x0 == x1 || y0 == y1) return Fail("empty crop area");
  return StorePicture(m_picture->copy(x0, y0, x1 - x0, y1 - y0), iDst);
}

bool CxImage::Crop(const RECT& rect, CxImage* iDst) { return Crop(rect.left, rect.top, rect.right, rect.bottom, iDst); }

bool CxImage::Resample(LONG newx, LONG newy, int mode, CxImage* iDst) {
  if (!IsValid()) return Fail("no image");
  if (newx <= 0 || newy <= 0 || newx > 65535 || newy > 65535) return Fail("invalid size");
  // Anything other than 1 smooths, including values that are not among the documented modes.
  const Qt::TransformationMode transform = mode == 1 ? Qt::FastTransformation : Qt::SmoothTransformation;
  return StorePicture(m_picture->scaled(newx, newy, Qt::IgnoreAspectRatio, transform), iDst);
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing.

LONG CxImage::Draw(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, RECT* pClipRect, bool bSmooth) {
  if (!IsValid() || hdc == nullptr) return 0;
  // Each direction is replaced on its own, so cx = -1 with cy = 50 keeps the picture's width and
  // scales the height. Zero is different: it paints nothing and returns 0.
  if (cx < 0) cx = m_picture->width();
  if (cy < 0) cy = m_picture->height();
  if (cx == 0 || cy == 0) return 0;
  const QRectF target(x, y, cx, cy);
  QRegion clip;
  // RECT excludes its right and bottom edges, while a QRect built from two points includes the
  // second, hence the - 1. A clip from 10 to 20 covers pixels 10 to 19.
  if (pClipRect != nullptr)
    clip = QRegion(QRect(QPoint(pClipRect->left, pClipRect->top), QPoint(pClipRect->right - 1, pClipRect->bottom - 1)));
  const QImage& picture = *m_picture;
  const bool painted = ui::PaintOnDc(
      hdc, target,
      [&](QPainter& painter, ui::detail::Dc&) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, bSmooth);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(target, picture);
      },
      pClipRect != nullptr ? &clip : nullptr);
  return painted ? 1 : 0;
}

LONG CxImage::Draw(HDC hdc, const RECT& rect, RECT* pClipRect, bool bSmooth) {
  // A rect whose right is less than its left gives a negative width, which the other overload
  // takes as the picture's own width; the same goes for the height.
  return Draw(hdc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, pClipRect, bSmooth);
}

LONG CxImage::Stretch(HDC hdc, LONG xoffset, LONG yoffset, LONG xsize, LONG ysize, DWORD dwRop) {
  if (!IsValid() || hdc == nullptr) return 0;
  // Through a memory DC, so that the raster operation and the DC's stretch mode apply as for any blit.
  HBITMAP bitmap = ui::CreateBitmapFromImage(m_picture->convertToFormat(QImage::Format_RGB32));
  HDC memory = CreateCompatibleDC(nullptr);
  // Either creation may fail alone, so whichever handle exists is released before giving up.
  if (bitmap == nullptr || memory == nullptr) {
    if (memory != nullptr) DeleteDC(memory);
    if (bitmap != nullptr) DeleteObject(bitmap);
    return 0;
  }
  HGDIOBJ old = SelectObject(memory, bitmap);
  const BOOL ok = StretchBlt(hdc, xoffset, yoffset, xsize, ysize, memory, 0, 0, m_picture->width(),
                             m_picture->height(), dwRop);
  // The old bitmap goes back first, because GDI does not delete a bitmap that is still selected
  // into a DC. The result was stored in ok before this cleanup.
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
  return ok ? 1 : 0;
}

LONG CxImage::Stretch(HDC hdc, const RECT& rect, DWORD dwRop) {
  // Negative sizes are not replaced by the picture's own as in Draw; they reach StretchBlt as they
  // are.
  return Stretch(hdc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, dwRop);
}
