/*
 * Maps true-colour images onto a shared palette and writes them as one looping GIF in memory.
 * RampPalette can supply the palette, ToIndexed turns an image into indices of it, and EncodeGif
 * writes the header, the colour table and the frames, sending a frame's indices through
 * LzwSubBlocks, which packs its codes with BitWriter. EncodeGif does not look at the frames' own
 * colour tables, so ToIndexed and EncodeGif have to be given the same palette in the same order.
 */
#include "resources/skin/GifWriter.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace skin {
namespace {

constexpr int kMaxCodes = 4096;

void PutLe16(QByteArray& out, int value) {
  out.append(static_cast<char>(value & 0xFF));
  out.append(static_cast<char>((value >> 8) & 0xFF));
}

// Codes go out least significant bit first, as GIF requires.
class BitWriter {
 public:
  void Put(int code, int bits) {
    // Fewer than 8 bits are pending on entry and a GIF code has at most 12, so the accumulator
    // cannot overflow. With code 4 pending in 3 bits, a 3-bit code 5 gives 4 | 5 << 3 = 44.
    m_acc |= static_cast<uint32_t>(code) << m_bits;
    m_bits += bits;
    while (m_bits >= 8) {
      m_bytes.append(static_cast<char>(m_acc & 0xFF));
      m_acc >>= 8;
      m_bits -= 8;
    }
  }
  QByteArray Finish() {
    // The last partial byte is filled up with zero bits.
    if (m_bits > 0) m_bytes.append(static_cast<char>(m_acc & 0xFF));
    m_acc = 0;
    m_bits = 0;
    return m_bytes;
  }

 private:
  QByteArray m_bytes;
  uint32_t m_acc = 0;
  int m_bits = 0;
};

int BitsFor(qsizetype colours) {
  // 5 colours need 3 bits, 256 need 8, and a single colour still gets 1.
  int bits = 1;
  while ((qsizetype{1} << bits) < colours) ++bits;
  return bits;
}

int Distance(QRgb a, QRgb b) {
  const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
  return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}

}  // namespace

QImage ToIndexed(const QImage& image, const QList<QRgb>& palette) {
  const QImage source = image.convertToFormat(QImage::Format_RGB32);
  QImage out(source.size(), QImage::Format_Indexed8);
  out.setColorTable(palette);
  QHash<QRgb, uchar> nearest;
  for (int y = 0; y < source.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    uchar* line = out.scanLine(y);
    for (int x = 0; x < source.width(); ++x) {
      const QRgb colour = in[x] | 0xFF000000u;
      auto found = nearest.constFind(colour);
      if (found == nearest.constEnd()) {
        // The search runs once per distinct colour. The strict comparison keeps the lower index on
        // a tie, as happens where two ramps share a stop.
        int best = 0;
        for (int i = 1; i < palette.size(); ++i) {
          if (Distance(colour, palette[i]) < Distance(colour, palette[best])) best = i;
        }
        found = nearest.insert(colour, static_cast<uchar>(best));
      }
      line[x] = *found;
    }
  }
  return out;
}

QList<QRgb> RampPalette(const QList<QRgb>& stops) {
  QList<QRgb> palette;
  if (stops.size() < 2) return stops;
  const int ramps = static_cast<int>(stops.size()) - 1;
  for (int r = 0; r < ramps; ++r) {
    // Dividing what is left by the ramps left spreads the remainder: four stops give 85, 85 and 86
    // entries, 256 in sum.
    const int steps = (256 - static_cast<int>(palette.size())) / (ramps - r);
    for (int s = 0; s < steps; ++s) {
      const double t = steps > 1 ? static_cast<double>(s) / (steps - 1) : 0.0;
      auto mix = [t](int a, int b) { return static_cast<int>(a + (b - a) * t + 0.5); };
      palette.append(qRgb(mix(qRed(stops[r]), qRed(stops[r + 1])), mix(qGreen(stops[r]), qGreen(stops[r + 1])),
                          mix(qBlue(stops[r]), qBlue(stops[r + 1]))));
    }
  }
  return palette;
}

QByteArray LzwSubBlocks(const uchar* indices, qsizetype count, int minCodeSize) {
  const int clearCode = 1 << minCodeSize;
  const int endCode = clearCode + 1;
  // The string table as (prefix code, next index) -> code; -1 marks a free slot.
  std::vector<int16_t> table(static_cast<size_t>(kMaxCodes) * 256, -1);
  int nextCode = endCode + 1;
  int codeSize = minCodeSize + 1;
  BitWriter bits;
  auto reset = [&] {
    std::fill(table.begin(), table.end(), int16_t{-1});
    nextCode = endCode + 1;
    codeSize = minCodeSize + 1;
  };

  bits.Put(clearCode, codeSize);
  if (count > 0) {
    int prefix = indices[0];
    for (qsizetype i = 1; i < count; ++i) {
      const uchar c = indices[i];
      // A reference, so that a miss is filled below without a second lookup. Indices 1, 1, 1 with
      // minCodeSize 2 give the codes 4 (clear), 1, 6, 5 (end): the pair (1, 1) becomes code 6 at
      // the first miss and is found at the next step.
      int16_t& slot = table[static_cast<size_t>(prefix) * 256 + c];
      if (slot >= 0) {
        prefix = slot;
        continue;
      }
      bits.Put(prefix, codeSize);
      if (nextCode < kMaxCodes) {
        slot = static_cast<int16_t>(nextCode++);
        // The decoder widens its codes one entry later than we add them.
        if (nextCode > (1 << codeSize) && codeSize < 12) ++codeSize;
      } else {
        // The table is full at 4096 codes. The clear code must go out before reset() narrows
        // codeSize, as the decoder still reads at the old width.
        bits.Put(clearCode, codeSize);
        reset();
      }
      prefix = c;
    }
    bits.Put(prefix, codeSize);
  }
  bits.Put(endCode, codeSize);

  const QByteArray data = bits.Finish();
  QByteArray out;
  for (qsizetype at = 0; at < data.size(); at += 255) {
    const qsizetype length = std::min<qsizetype>(255, data.size() - at);
    out.append(static_cast<char>(length));
    out.append(data.constData() + at, length);
  }
  out.append('\0');
  return out;
}

QByteArray EncodeGif(const QSize& screen, const QList<QRgb>& palette, int backgroundIndex,
                     const std::vector<GifFrame>& frames) {
  // GIF knows no code size below 2, so even two colours get a table of four entries.
  const int tableBits = std::max(2, BitsFor(std::max<qsizetype>(palette.size(), 2)));
  QByteArray out("GIF89a");
  PutLe16(out, screen.width());
  PutLe16(out, screen.height());
  // Both size fields hold the bits less one: 256 colours give 0x80 | 7 << 4 | 7 = 0xF7.
  out.append(static_cast<char>(0x80 | ((tableBits - 1) << 4) | (tableBits - 1)));
  out.append(static_cast<char>(backgroundIndex));
  out.append('\0');
  for (int i = 0; i < (1 << tableBits); ++i) {
    const QRgb colour = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
    out.append(static_cast<char>(qRed(colour)));
    out.append(static_cast<char>(qGreen(colour)));
    out.append(static_cast<char>(qBlue(colour)));
  }
  // Loop for ever.
  out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
  PutLe16(out, 0);
  out.append('\0');

  for (const GifFrame& frame : frames) {
    out.append("\x21\xF9\x04", 3);
    const bool transparent = frame.transparentIndex >= 0;
    out.append(static_cast<char>(((frame.disposal & 7) << 2) | (transparent ? 1 : 0)));
    PutLe16(out, frame.delayCs);
    out.append(static_cast<char>(transparent ? frame.transparentIndex : 0));
    out.append('\0');

    out.append('\x2C');
    PutLe16(out, frame.offset.x());
    PutLe16(out, frame.offset.y());
    PutLe16(out, frame.pixels.width());
    PutLe16(out, frame.pixels.height());
    out.append('\0');  // no local colour table, not interlaced

    // QImage pads its scan lines to 4 bytes, so the rows are copied by width; the padding would
    // otherwise enter the code stream as pixels.
    std::vector<uchar> indices;
    indices.reserve(static_cast<size_t>(frame.pixels.width()) * frame.pixels.height());
    for (int y = 0; y < frame.pixels.height(); ++y) {
      const uchar* line = frame.pixels.constScanLine(y);
      indices.insert(indices.end(), line, line + frame.pixels.width());
    }
    out.append(static_cast<char>(tableBits));
    out.append(LzwSubBlocks(indices.data(), static_cast<qsizetype>(indices.size()), tableBits));
  }
  out.append('\x3B');
  return out;
}

}  // namespace skin
