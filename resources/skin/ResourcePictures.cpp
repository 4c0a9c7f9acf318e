// Draws the pictures that the resource script embeds in the program (bitmaps, icons and cursors) into the folder
// given as the only argument. Run at build time (resources/CMakeLists.txt) before the script is compiled.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "resources/skin/SkinPainter.h"

namespace skin {
namespace {

// ---- Bitmaps -------------------------------------------------------------------------------------------

// The built-in check-box strip (64 x 16): unchecked, unchecked, checked, unchecked. The control shows images
// 0 and 2; the other two repeat the unchecked look so that no state shows anything unexpected.
QImage CheckBoxStrip() {
  return MakeStrip(16, 16, [](QPainter& p, const QRectF& cell, State state) {
    DrawCheckBox(p, cell, state == State::Selected ? State::Selected : State::Normal, false);
  }, colours::kBackground);
}

// A solid triangle pointing left or right, drawn pixel by pixel so that no blended edge meets the
// transparent colour: the tip at column `tip`, three columns deep, rows 1 to 7 of a 9-pixel cell.
void FillArrowHead(QImage& image, int tip, bool left, QRgb colour) {
  for (int y = 1; y <= 7; ++y) {
    const int depth = 3 - std::abs(y - 4);  // 0 at the top and bottom rows, 3 in the middle
    for (int d = 0; d <= depth; ++d) image.setPixel(left ? tip + 3 - d : tip - 3 + d, y, colour);
  }
}

// The calendar toolbar's glyphs (100 x 9): ten 10 x 9 cells on magenta, the transparent colour: double left,
// left, blank, right, double right, then the same five highlighted.
QImage CalendarToolbarGlyphs() {
  QImage strip(100, 9, QImage::Format_RGB32);
  strip.fill(qRgb(255, 0, 255));
  const QRgb normal = qRgb(32, 44, 66);
  const QRgb highlighted = qRgb(0, 110, 220);
  for (int half = 0; half < 2; ++half) {
    const int x = half * 50;
    const QRgb colour = half == 0 ? normal : highlighted;
    FillArrowHead(strip, x + 1, true, colour);  // double left: two heads side by side
    FillArrowHead(strip, x + 5, true, colour);
    FillArrowHead(strip, x + 13, true, colour);  // left
    FillArrowHead(strip, x + 36, false, colour);  // right
    FillArrowHead(strip, x + 44, false, colour);  // double right
    FillArrowHead(strip, x + 48, false, colour);
  }
  return strip;
}

// The device trees' pictures (320 x 16): twenty 16 x 16 cells on magenta, the transparent colour. 0 an offline
// camera, 1 an online camera, 3 an open and 4 a closed organisation, 11 a camera in state 11; the other cells
// repeat the offline camera so that no state shows anything unexpected.
QImage TreeImages() {
  QImage strip(320, 16, QImage::Format_RGB32);
  strip.fill(qRgb(255, 0, 255));
  QPainter p(&strip);
  auto camera = [&p](int cell, const QColor& body) {
    const int x = cell * 16;
    p.fillRect(QRect(x + 2, 5, 9, 7), body);
    p.fillRect(QRect(x + 11, 6, 3, 5), body.darker(130));
    p.fillRect(QRect(x + 5, 12, 2, 3), body.darker(130));
  };
  auto folder = [&p](int cell, bool open) {
    const int x = cell * 16;
    p.fillRect(QRect(x + 1, 3, 6, 2), QColor(230, 180, 60));
    p.fillRect(QRect(x + 1, 5, 14, 9), open ? QColor(250, 210, 90) : QColor(230, 180, 60));
  };
  for (int cell = 0; cell < 20; ++cell) camera(cell, QColor(140, 146, 156));
  p.fillRect(QRect(16, 0, 16, 16), QColor(255, 0, 255));
  camera(1, QColor(40, 200, 90));
  for (int cell : {3, 4}) p.fillRect(QRect(cell * 16, 0, 16, 16), QColor(255, 0, 255));
  folder(3, true);
  folder(4, false);
  p.fillRect(QRect(11 * 16, 0, 16, 16), QColor(255, 0, 255));
  camera(11, QColor(240, 150, 40));
  return strip;
}

// ---- The program icon ----------------------------------------------------------------------------------

// 32 x 32 with alpha: a dark blue rounded tile with a camera lens (white ring, blue glass, a light glint).
QImage ProgramIcon() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(22, 64, 128));
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(16, 16), 10, 10);
  p.setBrush(QColor(40, 130, 220));
  p.drawEllipse(QPointF(16, 16), 7, 7);
  p.setBrush(QColor(10, 30, 70));
  p.drawEllipse(QPointF(16, 16), 3.5, 3.5);
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(QPointF(13, 13), 1.6, 1.6);
  return image;
}

// ---- The main pages' tab icons ---------------------------------------------------------------------

// 16 x 16 with alpha, drawn in the accent colour of selected tabs so that they read on the dark strip both on
// a selected and on a plain tab.
enum class TabIcon { Camera, Face, Records, Settings, Schedule, Group, Temperature };

QImage TabIconImage(TabIcon kind) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = colours::kAccent;
  const QPen line(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (kind) {
    case TabIcon::Camera:
      DrawCamera(p, QRectF(1, 2, 14, 12), ink);
      break;
    case TabIcon::Face:
      DrawPerson(p, QRectF(1, 1, 14, 14), ink, Qt::transparent);
      break;
    case TabIcon::Records:  // a sheet with lines of text
      p.setPen(line);
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(2.75, 1.75, 10.5, 12.5), 1.5, 1.5);
      for (qreal y : {5.5, 8.0, 10.5}) p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
      break;
    case TabIcon::Settings: {  // a gear: eight teeth round a ring
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.translate(8, 8);
      for (int tooth = 0; tooth < 8; ++tooth) {
        p.drawRoundedRect(QRectF(-1.6, -7.2, 3.2, 4), 0.8, 0.8);
        p.rotate(45);
      }
      p.resetTransform();
      p.setPen(QPen(ink, 2.2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(8, 8), 3.9, 3.9);
      break;
    }
    case TabIcon::Schedule:  // a clock at ten past
      p.setPen(line);
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(8, 8), 6.25, 6.25);
      p.drawLine(QPointF(8, 8), QPointF(8, 4));
      p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
      break;
    case TabIcon::Group:  // an organisation: one box above two, joined
      p.setPen(line);
      p.setBrush(Qt::NoBrush);
      p.drawLine(QPointF(8, 5.5), QPointF(8, 8));
      p.drawLine(QPointF(4, 8), QPointF(12, 8));
      p.drawLine(QPointF(4, 8), QPointF(4, 10));
      p.drawLine(QPointF(12, 8), QPointF(12, 10));
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.drawRoundedRect(QRectF(5, 1, 6, 4.5), 1, 1);
      p.drawRoundedRect(QRectF(1, 10, 6, 4.5), 1, 1);
      p.drawRoundedRect(QRectF(9, 10, 6, 4.5), 1, 1);
      break;
    case TabIcon::Temperature:  // a thermometer with its red column
      p.setPen(QPen(ink, 1.4));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(6.2, 1.2, 3.6, 9.5), 1.8, 1.8);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.drawEllipse(QPointF(8, 12), 3.3, 3.3);
      p.setBrush(colours::kAlarm);
      p.drawEllipse(QPointF(8, 12), 1.9, 1.9);
      p.drawRect(QRectF(7.3, 5, 1.4, 6));
      break;
  }
  return image;
}

// ---- Cursors -------------------------------------------------------------------------------------------

struct Cursor {
  QImage image;  // 32 x 32, alpha
  QPoint hotSpot;
};

QImage CursorCanvas() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

void StrokeHand(QPainter& p, const QPainterPath& hand) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::white);
  p.drawPath(hand.simplified());
}

// The pointing hand shown over the time bar's rows: the index finger up; the hot spot is its tip.
Cursor PointingHand() {
  QImage image = CursorCanvas();
  QPainter p(&image);
  QPainterPath hand;
  hand.addRoundedRect(QRectF(10, 1.5, 5, 16), 2.5, 2.5);   // index finger
  hand.addRoundedRect(QRectF(14.5, 10, 4.5, 9), 2.2, 2.2);  // the folded fingers
  hand.addRoundedRect(QRectF(18.5, 11, 4.5, 8.5), 2.2, 2.2);
  hand.addRoundedRect(QRectF(22.5, 12.5, 4, 7.5), 2, 2);
  hand.addRoundedRect(QRectF(5, 14, 7, 4.5), 2.2, 2.2);     // thumb
  hand.addRoundedRect(QRectF(8, 16, 18.5, 12.5), 5, 5);     // palm
  StrokeHand(p, hand);
  return {image, QPoint(12, 2)};
}

// The grabbing hand shown while a row is dragged: a closed fist seen from above; the hot spot is its centre.
Cursor GrabbingHand() {
  QImage image = CursorCanvas();
  QPainter p(&image);
  QPainterPath hand;
  for (int finger = 0; finger < 4; ++finger) {
    hand.addRoundedRect(QRectF(8 + finger * 4.5, 8, 4.5, 7), 2.2, 2.2);  // knuckles
  }
  hand.addRoundedRect(QRectF(4.5, 13, 6, 5), 2.4, 2.4);  // thumb
  hand.addRoundedRect(QRectF(7.5, 12, 18.5, 14), 5, 5);  // palm
  StrokeHand(p, hand);
  return {image, QPoint(16, 16)};
}

void PutU16(QByteArray& out, unsigned value) {
  out.append(static_cast<char>(value & 0xFF));
  out.append(static_cast<char>((value >> 8) & 0xFF));
}

void PutU32(QByteArray& out, unsigned value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

// A cursor file with one 32-bit image: the directory (type 2 with the hot spot), then the image as a
// device-independent bitmap of twice the height (colour rows bottom-up, then the 1-bit AND mask).
QByteArray EncodeCursor(const Cursor& cursor) {
  const QImage image = cursor.image.convertToFormat(QImage::Format_ARGB32);
  const int width = image.width(), height = image.height();
  const int maskStride = ((width + 31) / 32) * 4;
  const unsigned colourBytes = static_cast<unsigned>(width * height * 4);
  const unsigned maskBytes = static_cast<unsigned>(maskStride * height);
  const unsigned imageBytes = 40 + colourBytes + maskBytes;

  QByteArray out;
  PutU16(out, 0);  // reserved
  PutU16(out, 2);  // cursor
  PutU16(out, 1);  // one image
  out.append(static_cast<char>(width));
  out.append(static_cast<char>(height));
  out.append('\0');  // no palette
  out.append('\0');
  PutU16(out, static_cast<unsigned>(cursor.hotSpot.x()));
  PutU16(out, static_cast<unsigned>(cursor.hotSpot.y()));
  PutU32(out, imageBytes);
  PutU32(out, 22);  // the image follows the 6-byte header and the 16-byte entry

  PutU32(out, 40);  // BITMAPINFOHEADER
  PutU32(out, static_cast<unsigned>(width));
  PutU32(out, static_cast<unsigned>(height * 2));
  PutU16(out, 1);   // planes
  PutU16(out, 32);  // bits per pixel
  PutU32(out, 0);   // no compression
  PutU32(out, colourBytes + maskBytes);
  for (int i = 0; i < 4; ++i) PutU32(out, 0);  // resolution and palette: unused
  for (int y = height - 1; y >= 0; --y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) PutU32(out, row[x]);  // B, G, R, A in memory order
  }
  for (int y = height - 1; y >= 0; --y) {
    QByteArray mask(maskStride, '\0');
    for (int x = 0; x < width; ++x) {
      if (qAlpha(image.pixel(x, y)) == 0) mask[x / 8] = static_cast<char>(mask[x / 8] | (0x80 >> (x % 8)));
    }
    out.append(mask);
  }
  return out;
}

// ---- Output --------------------------------------------------------------------------------------------

bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

int Generate(const QString& folder) {
  QDir().mkpath(folder);
  struct Output {
    const char* name;
    std::function<bool(const QString&)> write;
  };
  const std::vector<Output> outputs = {
      {"check_strip.bmp",
       [](const QString& path) { return CheckBoxStrip().convertToFormat(QImage::Format_RGB888).save(path, "BMP"); }},
      {"calendar_toolbar.bmp",
       [](const QString& path) {
         return CalendarToolbarGlyphs().convertToFormat(QImage::Format_RGB888).save(path, "BMP");
       }},
      {"tree_images.bmp",
       [](const QString& path) { return TreeImages().convertToFormat(QImage::Format_RGB888).save(path, "BMP"); }},
      {"program.ico", [](const QString& path) { return ProgramIcon().save(path, "ICO"); }},
      {"tab_camera.ico", [](const QString& path) { return TabIconImage(TabIcon::Camera).save(path, "ICO"); }},
      {"tab_face.ico", [](const QString& path) { return TabIconImage(TabIcon::Face).save(path, "ICO"); }},
      {"tab_records.ico", [](const QString& path) { return TabIconImage(TabIcon::Records).save(path, "ICO"); }},
      {"tab_settings.ico", [](const QString& path) { return TabIconImage(TabIcon::Settings).save(path, "ICO"); }},
      {"tab_schedule.ico", [](const QString& path) { return TabIconImage(TabIcon::Schedule).save(path, "ICO"); }},
      {"tab_group.ico", [](const QString& path) { return TabIconImage(TabIcon::Group).save(path, "ICO"); }},
      {"tab_temperature.ico",
       [](const QString& path) { return TabIconImage(TabIcon::Temperature).save(path, "ICO"); }},
      {"hand_grab.cur", [](const QString& path) { return WriteBytes(path, EncodeCursor(GrabbingHand())); }},
      {"hand_point.cur", [](const QString& path) { return WriteBytes(path, EncodeCursor(PointingHand())); }},
  };
  int failures = 0;
  for (const Output& output : outputs) {
    const QString path = folder + "/" + output.name;
    if (!output.write(path)) {
      std::fprintf(stderr, "resource pictures: cannot write %s\n", qPrintable(path));
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace skin

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  return skin::Generate(QString::fromLocal8Bit(argv[1]));
}
