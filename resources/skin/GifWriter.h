// A small GIF89a writer for the skin's animations: frames of indexed pixels sharing one global colour table,
// each with its graphic control extension (delay, disposal), LZW-compressed, looping for ever.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>

#include <vector>

namespace skin {

struct GifFrame {
  QImage pixels;       // Format_Indexed8, indices into the animation's colour table
  int delayCs = 10;    // display time in hundredths of a second
  int disposal = 1;    // 1 leave, 2 restore to background, 3 restore to previous
  QPoint offset;       // position of the frame on the logical screen
  int transparentIndex = -1;
};

// The image mapped onto the palette: every pixel becomes the index of the nearest palette colour.
QImage ToIndexed(const QImage& image, const QList<QRgb>& palette);

// A palette of 256 colours spread along the ramps between consecutive stops, for antialiased drawings in a
// few hues.
QList<QRgb> RampPalette(const QList<QRgb>& stops);

// The whole GIF file. The palette holds at most 256 colours; it is padded to a power of two.
QByteArray EncodeGif(const QSize& screen, const QList<QRgb>& palette, int backgroundIndex,
                     const std::vector<GifFrame>& frames);

// LZW code stream of GIF for the indices (each below 2^minCodeSize), packed into data sub-blocks and
// ended by the zero-length block. Exposed for tests.
QByteArray LzwSubBlocks(const uchar* indices, qsizetype count, int minCodeSize);

}  // namespace skin
