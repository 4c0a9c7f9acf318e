#include "core/PictureSize.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/win/path.h"

namespace {

// Bytes at an offset of a picture held in memory or in a file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // False when fewer than n bytes lie at the offset.
  virtual bool Read(uint64_t offset, unsigned char* out, size_t n) = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : m_data(static_cast<const unsigned char*>(data)), m_size(size) {}
  bool Read(uint64_t offset, unsigned char* out, size_t n) override {
    if (m_data == nullptr || offset > m_size || n > m_size - offset) return false;
    std::memcpy(out, m_data + offset, n);
    return true;
  }

 private:
  const unsigned char* m_data;
  size_t m_size;
};

class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& nativePath) : m_file(std::fopen(nativePath.c_str(), "rb")) {}
  ~FileSource() override {
    if (m_file != nullptr) std::fclose(m_file);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  bool IsOpen() const { return m_file != nullptr; }
  bool Read(uint64_t offset, unsigned char* out, size_t n) override {
    return fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, n, m_file) == n;
  }

 private:
  FILE* m_file;
};

uint32_t BigEndian16(const unsigned char* b) { return (uint32_t{b[0]} << 8) | b[1]; }
uint32_t BigEndian32(const unsigned char* b) { return (BigEndian16(b) << 16) | BigEndian16(b + 2); }
uint32_t LittleEndian16(const unsigned char* b) { return (uint32_t{b[1]} << 8) | b[0]; }
uint32_t LittleEndian32(const unsigned char* b) { return (LittleEndian16(b + 2) << 16) | LittleEndian16(b); }

// A frame header further into the file than this is not looked for: the segments before it (metadata, tables)
// take a few hundred kilobytes in any picture a camera or phone writes.
constexpr uint64_t kMaxJpegHeaderBytes = 16u << 20;

// The frame header markers that carry the picture's size (all SOFn but DHT, JPG and DAC).
bool IsFrameMarker(unsigned char marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments up to the first frame header. Bytes between segments are skipped up to the next marker,
// as decoders do; the scan data or the end of the picture before a frame header leaves the size unknown.
bool JpegSize(ByteSource& source, int64_t& width, int64_t& height) {
  uint64_t pos = 2;
  unsigned char b[9];
  for (;;) {
    if (pos > kMaxJpegHeaderBytes || !source.Read(pos, b, 1)) return false;
    if (b[0] != 0xFF) {
      ++pos;
      continue;
    }
    // Fill bytes: any number of 0xFF before the marker.
    unsigned char marker = 0xFF;
    while (marker == 0xFF) {
      if (!source.Read(++pos, &marker, 1)) return false;
    }
    ++pos;
    if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) return false;
    if (!source.Read(pos, b, 2)) return false;
    const uint32_t length = BigEndian16(b);
    if (length < 2) return false;
    if (IsFrameMarker(marker)) {
      if (length < 7 || !source.Read(pos, b, 7)) return false;
      height = BigEndian16(b + 3);
      width = BigEndian16(b + 5);
      return true;
    }
    pos += length;
  }
}

bool SizeOf(ByteSource& source, int64_t& width, int64_t& height) {
  unsigned char b[26] = {};
  if (!source.Read(0, b, 2)) return false;
  if (b[0] == 0xFF && b[1] == 0xD8) return JpegSize(source, width, height);
  if (b[0] == 'B' && b[1] == 'M') {
    if (!source.Read(0, b, 26)) return false;
    if (LittleEndian32(b + 14) == 12) {  // the oldest header: 16-bit sides
      width = LittleEndian16(b + 18);
      height = LittleEndian16(b + 20);
    } else {
      width = static_cast<int32_t>(LittleEndian32(b + 18));
      height = static_cast<int32_t>(LittleEndian32(b + 22));
      if (height < 0) height = -height;  // a top-down picture
    }
    return true;
  }
  if (!source.Read(0, b, 10)) return false;
  if (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0) {
    width = LittleEndian16(b + 6);
    height = LittleEndian16(b + 8);
    return true;
  }
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::memcmp(b, kPng, 8) == 0) {
    if (!source.Read(0, b, 24) || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
    width = BigEndian32(b + 16);
    height = BigEndian32(b + 20);
    return true;
  }
  return false;
}

int Check(ByteSource& source) {
  int64_t width = 0, height = 0;
  if (!SizeOf(source, width, height) || width <= 0 || height <= 0) return kPictureUnreadable;
  // Divided, not multiplied: two sides of up to 2^32 would overflow the product.
  return width > kMaxPicturePixels / height ? kPictureTooLarge : kPictureFits;
}

}  // namespace

bool ReadPictureSize(const void* data, size_t size, int64_t& width, int64_t& height) {
  MemorySource source(data, size);
  return SizeOf(source, width, height);
}

int CheckPictureBytes(const void* data, size_t size) {
  MemorySource source(data, size);
  return Check(source);
}

int CheckPictureFile(const std::wstring& path) {
  FileSource source(win::ToNativePath(path));
  if (!source.IsOpen()) return kPictureUnreadable;
  return Check(source);
}
