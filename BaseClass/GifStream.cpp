/*
 * Cuts a GIF byte buffer into per-frame pieces by walking its blocks, without decoding any pixels.
 * ParseGifLayout reads the header, then records each picture as a span of offsets into the
 * caller's buffer, together with the timing and disposal that apply to it. BuildFrameGif turns one
 * such span into a standalone GIF. A truncated or unknown block ends the walk, yet the frames
 * found before it remain usable.
 */
#include "BaseClass/GifStream.h"

#include <cstring>

namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kLabelPlainText = 0x01;
constexpr uint8_t kLabelGraphicControl = 0xF9;
constexpr uint8_t kLabelComment = 0xFE;
constexpr uint8_t kLabelApplication = 0xFF;
constexpr size_t kScreenHeaderBytes = 13;
constexpr size_t kGraphicControlBytes = 8;
constexpr size_t kImageDescriptorBytes = 10;

int Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// End of a chain of sub-blocks starting at pos (one past its zero-length terminator); 0 when it runs past size.
size_t SkipSubBlocks(const uint8_t* data, size_t size, size_t pos) {
  while (pos < size) {
    const size_t length = data[pos];
    if (length == 0) return pos + 1;
    // Steps over the length byte and its payload: 02 AA BB 00 at pos 10 leads to 13, where the
    // zero is found and 14 returned. A real end is never 0, so 0 can stand for failure.
    pos += length + 1;
  }
  return 0;
}

// Bytes of an extension's fixed part, introducer and label included.
size_t ExtensionHeaderBytes(uint8_t label) {
  switch (label) {
    case kLabelPlainText: return 15;    // 21 01 0C + 12 bytes
    case kLabelApplication: return 14;  // 21 FF 0B + 11 bytes
    // Comments and unknown labels have no fixed part here: their sub-blocks are read directly
    // after the label.
    case kLabelComment:
    default: return 2;
  }
}

}  // namespace

bool IsGifData(const uint8_t* data, size_t size) {
  return size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

bool ParseGifLayout(const uint8_t* data, size_t size, GIF_LAYOUT* layout) {
  *layout = GIF_LAYOUT{};
  if (!IsGifData(data, size) || size < kScreenHeaderBytes) return false;
  layout->width = Read16(data + 6);
  layout->height = Read16(data + 8);
  const uint8_t packed = data[10];
  if (packed & 0x80) {
    // The low three bits give the table size as a power of two: a value of 7 means 256 colours,
    // 768 bytes and a header of 781.
    layout->globalTableBytes = 3 * (1 << ((packed & 7) + 1));
    const size_t entry = kScreenHeaderBytes + 3u * data[11];
    if (entry + 3 <= size) {
      layout->background = data[entry] | (data[entry + 1] << 8) | (data[entry + 2] << 16);
    }
  }
  layout->headerBytes = kScreenHeaderBytes + layout->globalTableBytes;
  if (layout->headerBytes > size) return false;

  GIF_FRAME_SPAN pending;  // the frame being gathered: a graphic control extension seen, image not yet
  bool havePending = false;
  size_t pos = layout->headerBytes;
  while (pos < size) {
    const uint8_t kind = data[pos];
    if (kind == kExtensionIntroducer) {
      if (pos + 2 > size) break;
      const uint8_t label = data[pos + 1];
      if (label == kLabelGraphicControl) {
        if (pos + kGraphicControlBytes > size) break;
        // A second graphic control extension before any picture replaces the first. Flags of 0x09
        // give disposal 2 and a transparent colour.
        pending = GIF_FRAME_SPAN{};
        pending.begin = pos;
        pending.delay = static_cast<uint32_t>(Read16(data + pos + 4));
        pending.disposal = (data[pos + 3] >> 2) & 7;
        pending.transparent = (data[pos + 3] & 1) != 0;
        havePending = true;
        pos += kGraphicControlBytes;
        continue;
      }
      const size_t header = ExtensionHeaderBytes(label);
      if (pos + header > size) break;
      const size_t end = SkipSubBlocks(data, size, pos + header);
      if (end == 0) break;
      if (label == kLabelPlainText) {
        // Text drawn on the screen counts as the frame's picture.
        GIF_FRAME_SPAN frame = havePending ? pending : GIF_FRAME_SPAN{};
        if (!havePending) frame.begin = pos;
        frame.left = Read16(data + pos + 3);
        frame.top = Read16(data + pos + 5);
        frame.width = Read16(data + pos + 7);
        frame.height = Read16(data + pos + 9);
        frame.end = end;
        layout->frames.push_back(frame);
        havePending = false;
      }
      // A pending frame survives comment and application extensions, so one lying between the
      // control extension and its image becomes part of the frame's span.
      pos = end;
    } else if (kind == kImageSeparator) {
      if (pos + kImageDescriptorBytes > size) break;
      const uint8_t imagePacked = data[pos + 9];
      size_t next = pos + kImageDescriptorBytes;
      // A local colour table sits between descriptor and pixel data: packed 0x81 adds 3 * 4 = 12
      // bytes.
      if (imagePacked & 0x80) next += 3u * (1u << ((imagePacked & 7) + 1));
      next += 1;  // LZW minimum code size
      if (next > size) break;
      const size_t end = SkipSubBlocks(data, size, next);
      if (end == 0) break;
      GIF_FRAME_SPAN frame = havePending ? pending : GIF_FRAME_SPAN{};
      if (!havePending) frame.begin = pos;
      frame.left = Read16(data + pos + 1);
      frame.top = Read16(data + pos + 3);
      frame.width = Read16(data + pos + 5);
      frame.height = Read16(data + pos + 7);
      frame.end = end;
      layout->frames.push_back(frame);
      havePending = false;
      pos = end;
    } else {
      break;  // the trailer, or a byte that starts no block
    }
  }
  // The result is true even when the walk broke off early or found no picture, so callers have to
  // look at frames as well.
  return true;
}

// The offsets are used unchecked: layout and frame must come from a ParseGifLayout run over this
// same data.
std::string BuildFrameGif(const uint8_t* data, const GIF_LAYOUT& layout, const GIF_FRAME_SPAN& frame) {
  std::string gif;
  gif.reserve(layout.headerBytes + (frame.end - frame.begin) + 1);
  gif.append(reinterpret_cast<const char*>(data), layout.headerBytes);
  gif.append(reinterpret_cast<const char*>(data + frame.begin), frame.end - frame.begin);
  gif.push_back(static_cast<char>(kTrailer));
  return gif;
}
