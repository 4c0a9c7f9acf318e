/*
 * Implements global memory blocks, streams over them and picture loading on top of Qt. Blocks live
 * in one mutex-guarded table, and a stream keeps only a handle, which it looks up again on each
 * read and write. OleLoadPicture drains a stream into bytes, checks their signature, decodes the
 * first image and wraps it in a reference-counted picture that measures itself in HIMETRIC and
 * paints through Render. The table's mutex is not recursive, so code holding it must not call the
 * Global functions or release a stream that owns its block.
 */
#include "platform/ui/olepicture.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/ui/gdi_qt.h"
#include "platform/win/error.h"

// ---------------------------------------------------------------------------------------------------------------
// Global memory blocks.

namespace {

// Plain data with no destructor: erasing the record does not free the bytes, which
// BlockTable::Remove does itself.
struct GlobalBlock {
  BYTE* bytes = nullptr;  // malloc'ed; never null, even for an empty block
  SIZE_T size = 0;
  bool moveable = false;
  // Counts GlobalLock calls on a moveable block. While it is above 0 someone may hold the bytes
  // pointer, so the block must not be resized.
  int locks = 0;
};

// Every live block by its handle: the bytes pointer for fixed blocks, the record itself for moveable ones.
class BlockTable {
 public:
  // Built on first use, so blocks can be allocated during static initialization of other files.
  static BlockTable& Instance() {
    static BlockTable table;
    return table;
  }
  std::mutex& Mutex() { return m_mutex; }
  // Callers hold Mutex().
  GlobalBlock* Find(HGLOBAL handle) {
    auto it = m_blocks.find(handle);
    return it != m_blocks.end() ? it->second.get() : nullptr;
  }
  HGLOBAL Add(std::unique_ptr<GlobalBlock> block) {
    // Computed before the record is moved into the map. A moveable block needs the record's
    // address, since realloc may move its bytes while the handle has to stay the same; unique_ptr
    // keeps that address fixed when the map rehashes.
    HGLOBAL handle = block->moveable ? static_cast<HGLOBAL>(block.get()) : static_cast<HGLOBAL>(block->bytes);
    m_blocks.emplace(handle, std::move(block));
    return handle;
  }
  void Remove(HGLOBAL handle) {
    auto it = m_blocks.find(handle);
    if (it == m_blocks.end()) return;
    // The bytes go first, while the record that points to them still exists. For a moveable block
    // the handle is dead as soon as the record is erased.
    std::free(it->second->bytes);
    m_blocks.erase(it);
  }

 private:
  std::mutex m_mutex;
  std::unordered_map<HGLOBAL, std::unique_ptr<GlobalBlock>> m_blocks;
};

// Grows or shrinks a moveable, unlocked block; false otherwise. Callers hold the table's mutex.
bool ResizeBlock(GlobalBlock& block, SIZE_T size) {
  // A fixed block's handle is its bytes pointer, so moving the bytes would change the handle. A
  // locked block has given its pointer away, and that pointer would dangle.
  if (!block.moveable || block.locks > 0) return false;
  // At least one byte is asked for, because realloc with size 0 may free the block. On failure the
  // old bytes are untouched and still owned by the record, hence the separate local pointer.
  BYTE* bytes = static_cast<BYTE*>(std::realloc(block.bytes, std::max<SIZE_T>(size, 1)));
  if (bytes == nullptr) return false;
  // Only the added tail is cleared. A stream that seeks past its end and then writes therefore
  // leaves zeros in the gap.
  if (size > block.size) std::memset(bytes + block.size, 0, size - block.size);
  block.bytes = bytes;
  block.size = size;
  return true;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  auto block = std::make_unique<GlobalBlock>();
  // An empty request still allocates one byte: malloc(0) may return null, which would look like a
  // failure, and a fixed block needs a unique address as its handle. The recorded size stays 0.
  block->bytes = static_cast<BYTE*>((flags & GMEM_ZEROINIT) != 0 ? std::calloc(std::max<SIZE_T>(bytes, 1), 1)
                                                                  : std::malloc(std::max<SIZE_T>(bytes, 1)));
  if (block->bytes == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block->size = bytes;
  block->moveable = (flags & GMEM_MOVEABLE) != 0;
  BlockTable& table = BlockTable::Instance();
  std::lock_guard lock(table.Mutex());
  return table.Add(std::move(block));
}

// For a moveable block, each successful call needs a matching GlobalUnlock. The pointer is used
// after the mutex is released; the lock count, not the mutex, keeps the bytes from moving.
LPVOID GlobalLock(HGLOBAL handle) {
  BlockTable& table = BlockTable::Instance();
  std::lock_guard lock(table.Mutex());
  GlobalBlock* block = table.Find(handle);
  if (block == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (block->moveable) ++block->locks;
  return block->bytes;
}

BOOL GlobalUnlock(HGLOBAL handle) {
  BlockTable& table = BlockTable::Instance();
  std::lock_guard lock(table.Mutex());
  GlobalBlock* block = table.Find(handle);
  if (block == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!block->moveable) return TRUE;  // fixed blocks count as always locked
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  // FALSE means the count reached zero, and the last error tells that apart from a failure. After
  // two locks, the first unlock returns TRUE, the second FALSE with ERROR_SUCCESS, and a third
  // FALSE with ERROR_NOT_LOCKED.
  if (--block->locks > 0) return TRUE;
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

// Success is a null return; a failure hands the handle back. The lock count is not consulted, so
// pointers from GlobalLock die here too.
HGLOBAL GlobalFree(HGLOBAL handle) {
  BlockTable& table = BlockTable::Instance();
  std::lock_guard lock(table.Mutex());
  if (table.Find(handle) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return handle;
  }
  table.Remove(handle);
  return nullptr;
}

SIZE_T GlobalSize(HGLOBAL handle) {
  BlockTable& table = BlockTable::Instance();
  std::lock_guard lock(table.Mutex());
  GlobalBlock* block = table.Find(handle);
  if (block == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // The size asked for, not the one byte really held by an empty block.
  return block->size;
}

// ---------------------------------------------------------------------------------------------------------------
// Streams on global memory.

namespace {

// Holds a handle rather than a pointer, so the block may move between calls and a block freed
// elsewhere is noticed as E_FAIL in Read and Write.
class HGlobalStream final : public IStream {
 public:
  HGlobalStream(HGLOBAL block, SIZE_T size, bool deleteOnRelease)
      : m_block(block), m_size(size), m_deleteOnRelease(deleteOnRelease) {}

  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG refs = --m_refs;
    // The private destructor makes this the only way to destroy the stream, so it must be created
    // with new.
    if (refs == 0) delete this;
    return refs;
  }

  HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
    if (buffer == nullptr && size > 0) return E_POINTER;
    BlockTable& table = BlockTable::Instance();
    std::lock_guard lock(table.Mutex());
    GlobalBlock* block = table.Find(m_block);
    if (block == nullptr) return E_FAIL;
    // The stream may be shorter than the block; never read past either.
    const SIZE_T end = std::min(m_size, block->size);
    // A position at or past the end gives 0 instead of wrapping the unsigned subtraction. With 10
    // bytes and position 8, a read of 4 copies 2, moves to 10 and returns S_FALSE.
    const SIZE_T n = m_position < end ? std::min<SIZE_T>(size, end - m_position) : 0;
    if (n > 0) std::memcpy(buffer, block->bytes + m_position, n);
    m_position += n;
    if (read != nullptr) *read = static_cast<ULONG>(n);
    return n == size ? S_OK : S_FALSE;
  }

  HRESULT Write(const void* buffer, ULONG size, ULONG* written) override {
    if (written != nullptr) *written = 0;
    if (buffer == nullptr && size > 0) return E_POINTER;
    BlockTable& table = BlockTable::Instance();
    std::lock_guard lock(table.Mutex());
    GlobalBlock* block = table.Find(m_block);
    if (block == nullptr) return E_FAIL;
    const SIZE_T end = m_position + size;
    // Growing fails for a fixed or locked block, and then nothing is written and the position
    // stays. Writes that fit inside the block work for those too.
    if (end > block->size && !ResizeBlock(*block, end)) return STG_E_MEDIUMFULL;
    if (size > 0) std::memcpy(block->bytes + m_position, buffer, size);
    m_position = end;
    // Overwriting in the middle must not shorten the stream, so the size only grows.
    m_size = std::max(m_size, end);
    if (written != nullptr) *written = size;
    return S_OK;
  }

  // Works out the target from the chosen origin and moves only if it is not negative. A target
  // past the end is accepted: reads there return nothing, and a write extends the block.
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    long long base = 0;
    if (origin == STREAM_SEEK_CUR) base = static_cast<long long>(m_position);
    else if (origin == STREAM_SEEK_END) base = static_cast<long long>(m_size);
    else if (origin != STREAM_SEEK_SET) return E_INVALIDARG;
    const long long target = base + move.QuadPart;
    if (target < 0) return E_INVALIDARG;
    m_position = static_cast<SIZE_T>(target);
    if (position != nullptr) position->QuadPart = static_cast<ULONGLONG>(target);
    return S_OK;
  }

 private:
  ~HGlobalStream() override {
    if (m_deleteOnRelease) GlobalFree(m_block);
  }

  // Starts at 1, the reference handed to whoever created the stream.
  std::atomic<ULONG> m_refs{1};
  HGLOBAL m_block;
  SIZE_T m_size;
  SIZE_T m_position = 0;
  bool m_deleteOnRelease;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, LPSTREAM* stream) {
  if (stream == nullptr) return E_INVALIDARG;
  *stream = nullptr;
  if (block == nullptr) {
    // Moveable, so that writes can grow it from empty. This must happen before the mutex is taken
    // below, as GlobalAlloc locks it too.
    block = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (block == nullptr) return E_OUTOFMEMORY;
  }
  SIZE_T size = 0;
  {
    BlockTable& table = BlockTable::Instance();
    std::lock_guard lock(table.Mutex());
    GlobalBlock* known = table.Find(block);
    if (known == nullptr) return E_INVALIDARG;
    // The whole block counts as stream content from the start, so a first read returns its bytes
    // without any write.
    size = known->size;
  }
  *stream = new HGlobalStream(block, size, deleteOnRelease != FALSE);
  return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Pictures.

// {7BF80980-BF32-101A-8BBB-00AA00300CAB}
const IID IID_IPicture = {0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

namespace ui {

constexpr LONG kScreenDpi = 96;
// HIMETRIC units are hundredths of a millimetre, and an inch is 25.40 mm.
constexpr LONG kHimetricPerInch = 2540;

// Multiplies in double, so a large count cannot overflow LONG, and rounds to nearest. 96 pixels
// give 2540; 1 pixel gives 26.46, stored as 26, which HimetricToPixels turns back into 1.
LONG PixelsToHimetric(LONG pixels) {
  return static_cast<LONG>(std::lround(static_cast<double>(pixels) * kHimetricPerInch / kScreenDpi));
}

LONG HimetricToPixels(LONG himetric) {
  return static_cast<LONG>(std::lround(static_cast<double>(himetric) * kScreenDpi / kHimetricPerInch));
}

}  // namespace ui

namespace {

enum class PictureFormat { Unknown, Bmp, Jpeg, Gif, Icon };

// Looks only at leading signature bytes, with the length tested before each access. It also limits
// what is accepted: PNG data ends up Unknown, so DecodePicture refuses it although Qt could read
// it.
PictureFormat SniffFormat(const QByteArray& bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  if (n >= 6 && (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))) return PictureFormat::Gif;
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return PictureFormat::Jpeg;
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return PictureFormat::Bmp;
  if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0) return PictureFormat::Icon;
  return PictureFormat::Unknown;
}

// GIF stores its numbers low byte first: bytes 0x2C 0x01 give 44 + 256 = 300.
int Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// The rectangle of a GIF's first image descriptor, walking past the extensions before it; empty when the data
// ends first or holds an unknown block.
QRect FirstGifImageRect(const QByteArray& bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  if (n < 13) return QRect();
  // Skips the 6-byte signature and the 7-byte screen descriptor. Byte 10 of these says whether a
  // global colour table follows and how long it is: 0xF7 has the top bit set and 7 in the low
  // bits, so 3 * 256 = 768 bytes are added and the walk starts at 781.
  qsizetype pos = 13;
  if ((b[10] & 0x80) != 0) pos += 3 * (qsizetype{1} << ((b[10] & 7) + 1));
  while (pos < n) {
    if (b[pos] == 0x2C) {
      // The descriptor is the 0x2C byte, four 16-bit numbers (left, top, width, height) and a
      // flags byte, so offset 9 must still lie inside the data.
      if (pos + 9 >= n) return QRect();
      return QRect(Le16(b + pos + 1), Le16(b + pos + 3), Le16(b + pos + 5), Le16(b + pos + 7));
    }
    // Anything but an extension ends the search, including the trailer of a GIF that has no image.
    if (b[pos] != 0x21 || pos + 2 >= n) return QRect();
    pos += 2;  // introducer and label, then the sub-blocks up to the terminator
    while (pos < n && b[pos] != 0) pos += 1 + b[pos];
    // Steps over the zero terminator. For 21 F9 04 and four data bytes then 00, the position goes
    // from the 21 to the 04, on to the 00, and here to the next block, 8 bytes in all.
    ++pos;
  }
  return QRect();
}

QImage DecodeFirstImage(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Picks the decoder from the bytes themselves, as there is no file name to go by. A failed read
  // gives a null image, which DecodePicture checks.
  reader.setDecideFormatFromContent(true);
  return reader.read();
}

// What the system's loader makes of the bytes; a null image when it does not know them.
QImage DecodePicture(const QByteArray& bytes) {
  const PictureFormat format = SniffFormat(bytes);
  if (format == PictureFormat::Unknown) return QImage();
  QImage picture = DecodeFirstImage(bytes);
  if (picture.isNull()) return QImage();
  if (format == PictureFormat::Gif) {
    // The decoded image covers the GIF's whole screen, but the picture should be just the first
    // frame. A 100x80 screen with a 40x30 frame at (10, 5) is cut to 40x30. The intersection keeps
    // a frame that sticks out within the image, and an empty result leaves the image whole.
    const QRect frame = FirstGifImageRect(bytes) & picture.rect();
    if (!frame.isEmpty() && frame != picture.rect()) picture = picture.copy(frame);
  }
  // The same format as the buffer in Render, so pixels are copied there without another
  // conversion.
  return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

class QtPicture final : public IPicture {
 public:
  explicit QtPicture(QImage picture)
      : m_picture(std::move(picture)),
        m_hmWidth(ui::PixelsToHimetric(m_picture.width())),
        m_hmHeight(ui::PixelsToHimetric(m_picture.height())) {}

  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG refs = --m_refs;
    if (refs == 0) delete this;
    return refs;
  }
  HRESULT get_Type(SHORT* type) override {
    if (type == nullptr) return E_POINTER;
    *type = PICTYPE_BITMAP;
    return S_OK;
  }
  HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override {
    if (width == nullptr) return E_POINTER;
    *width = m_hmWidth;
    return S_OK;
  }
  HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override {
    if (height == nullptr) return E_POINTER;
    *height = m_hmHeight;
    return S_OK;
  }
  HRESULT Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                 OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT) override;

 private:
  ~QtPicture() override = default;
  // The source rectangle in pixels (top-down), and whether it runs right-to-left or bottom-to-top.
  QRect SourcePixels(LONG xSrc, LONG ySrc, LONG cxSrc, LONG cySrc, bool* mirrorX, bool* mirrorY) const;

  std::atomic<ULONG> m_refs{1};
  // Must stay declared before the two HIMETRIC sizes: members are initialized in declaration
  // order, and the sizes are computed from it.
  const QImage m_picture;
  const LONG m_hmWidth, m_hmHeight;
};

QRect QtPicture::SourcePixels(LONG xSrc, LONG ySrc, LONG cxSrc, LONG cySrc, bool* mirrorX, bool* mirrorY) const {
  // The scale comes from the stored, rounded HIMETRIC size, so the full extent maps to exactly the
  // full pixel width. The lower bound of 1 avoids dividing by zero.
  const double sx = static_cast<double>(m_picture.width()) / std::max<LONG>(m_hmWidth, 1);
  const double sy = static_cast<double>(m_picture.height()) / std::max<LONG>(m_hmHeight, 1);
  const double x0 = xSrc * sx, x1 = (static_cast<double>(xSrc) + cxSrc) * sx;
  // HIMETRIC y grows upwards from the picture's bottom edge.
  const double y0 = (static_cast<double>(m_hmHeight) - ySrc) * sy;
  // For a 96-pixel, 2540-unit picture, ySrc = 2540 with cySrc = -2540 gives y0 = 0 and y1 = 96:
  // upright. ySrc = 0 with cySrc = 2540 gives 96 and 0, so the part is flipped.
  const double y1 = (static_cast<double>(m_hmHeight) - ySrc - cySrc) * sy;
  *mirrorX = x1 < x0;
  *mirrorY = y1 < y0;
  const int left = static_cast<int>(std::lround(std::min(x0, x1)));
  const int right = static_cast<int>(std::lround(std::max(x0, x1)));
  const int top = static_cast<int>(std::lround(std::min(y0, y1)));
  const int bottom = static_cast<int>(std::lround(std::max(y0, y1)));
  // This QRect constructor takes the last pixel inside, hence the -1. An extent that rounds to no
  // pixels comes out empty, which Render rejects.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

HRESULT QtPicture::Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                          OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT) {
  // Negative extents are allowed and mean mirroring; only zero ones are refused. The final
  // rectangle parameter is unnamed and has no effect.
  if (hdc == nullptr || cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0) return E_INVALIDARG;
  bool mirrorX = false, mirrorY = false;
  const QRect source = SourcePixels(xSrc, ySrc, cxSrc, cySrc, &mirrorX, &mirrorY);
  if (source.isEmpty()) return E_INVALIDARG;
  // A negative destination extent mirrors too; two mirrors cancel out.
  mirrorX = mirrorX != (cx < 0);
  // Comparing the flags as unequal acts as an exclusive or: a flipped source drawn with a negative
  // height ends upright.
  mirrorY = mirrorY != (cy < 0);
  // Parts of the source outside the picture draw nothing, as with a clipped blit.
  QImage part(source.size(), QImage::Format_ARGB32_Premultiplied);
  part.fill(Qt::transparent);
  {
    QPainter painter(&part);
    // Source mode copies colour and alpha as they are, so the buffer holds the exact pixels before
    // they are blended once onto the target.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), m_picture, source);
  }
  if (mirrorX || mirrorY) part = part.mirrored(mirrorX, mirrorY);
  // Turns negative extents into a normal rectangle, since the mirroring is already done in the
  // pixels. x = 100 with cx = -40 covers 60 to 100.
  const QRectF target = QRectF(x, y, cx, cy).normalized();
  const bool painted = ui::PaintOnDc(hdc, target, [&](QPainter& painter, ui::detail::Dc& dc) {
    // Scaling is smoothed only in the HALFTONE stretch mode; other modes keep hard pixel edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, dc.state.stretchMode == HALFTONE);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(target, part);
  });
  return painted ? S_OK : E_FAIL;
}

// The stream's bytes from its position: `size` of them, or all that remain when size is 0.
QByteArray ReadStream(IStream* stream, LONG size) {
  QByteArray bytes;
  char chunk[65536];
  for (;;) {
    ULONG want = sizeof(chunk);
    // Never asks for more than is still due, so the stream is left just after the picture. A size
    // of 100000 is read as 65536 and then 34464, after which want is 0 and the loop ends.
    if (size > 0) want = static_cast<ULONG>(std::min<qsizetype>(want, size - bytes.size()));
    if (want == 0) break;
    ULONG read = 0;
    // S_FALSE counts as success, so a short last read is kept and the next one, returning 0 bytes,
    // ends the loop. A stream that fails or ends early yields what was read so far, and the
    // decoder judges it.
    if (FAILED(stream->Read(chunk, want, &read)) || read == 0) break;
    bytes.append(chunk, static_cast<qsizetype>(read));
  }
  return bytes;
}

}  // namespace

// The output is cleared before the other checks, so it is null on every later failure. The BOOL is
// ignored. On success the caller owns the picture's single reference and must release it; the
// stream is not kept.
HRESULT OleLoadPicture(LPSTREAM stream, LONG size, BOOL, REFIID riid, LPVOID* picture) {
  if (picture == nullptr) return E_POINTER;
  *picture = nullptr;
  if (stream == nullptr || size < 0) return E_INVALIDARG;
  if (!IsEqualIID(riid, IID_IPicture)) return E_NOINTERFACE;
  // Reading moves the stream even when decoding then fails, so a caller who wants to try again
  // must seek back first.
  QImage decoded = DecodePicture(ReadStream(stream, size));
  if (decoded.isNull()) return CTL_E_INVALIDPICTURE;
  *picture = static_cast<IPicture*>(new QtPicture(std::move(decoded)));
  return S_OK;
}
