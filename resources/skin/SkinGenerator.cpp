// Draws every skin picture of the client into the skin folder given as the only argument. Run at build
// time (resources/CMakeLists.txt); needs no display: Qt runs on its offscreen platform.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <array>
#include <functional>
#include <numbers>
#include <vector>

#include "resources/skin/GifWriter.h"
#include "resources/skin/SkinPainter.h"

namespace skin {
namespace {

// ---- Button strips -------------------------------------------------------------------------------------

QImage PlainButton(int width, int height, bool strong, qreal radius) {
  // At 275 pixels wide, ptz_btn.png is as wide as the picture PtzBackground() draws.
  return MakeStrip(width, height, [=](QPainter& p, const QRectF& cell, State state) {
    DrawButtonFace(p, cell, state, strong, radius);
  });
}

// The dialog close box: a quiet glyph that turns red under the mouse. BMP: drawn on the title colour.
QImage CloseBox(int size, const QColor& fill) {
  // The glyph scales with the box: at 32 pixels the cross is inset by 10.88, which leaves 10.24,
  // and its line is 32 / 14 = 2.29 wide. The fill depends on the target: a BMP is saved without
  // alpha, so close.bmp passes an opaque colour, while the PNG versions pass Qt::transparent.
  return MakeStrip(size, size, [size](QPainter& p, const QRectF& cell, State state) {
    const QRectF face = cell.adjusted(3, 3, -3, -3);
    // The red face has to come before the cross, which it would otherwise cover. Normal and
    // Disabled cells get no face.
    if (state == State::Hover || state == State::Selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(state == State::Hover ? QColor(214, 52, 52) : QColor(150, 28, 28));
      p.drawRoundedRect(face, 4, 4);
    }
    const qreal inset = size * 0.34;
    DrawCross(p, cell.adjusted(inset, inset, -inset, -inset),
              state == State::Disabled ? colours::kDisabled : QColor(Qt::white), size / 14.0);
  }, fill);
}

QImage IconButton(int size, const std::function<void(QPainter&, const QRectF&, const QColor&)>& icon) {
  // The common frame of the square buttons: the face first, then the icon in the middle 44 percent
  // of the cell, in the colour GlyphColour gives for the state. At size 32 the inset is 8.96 and
  // the icon gets a box of 14.08 x 14.08; at size 22 it gets 9.68 x 9.68. An icon function should
  // therefore take its measures from the box it is handed, not from the button.
  return MakeStrip(size, size, [=](QPainter& p, const QRectF& cell, State state) {
    DrawButtonFace(p, cell.adjusted(1, 1, -1, -1), state, false, 5);
    const qreal inset = size * 0.28;
    icon(p, cell.adjusted(inset, inset, -inset, -inset), GlyphColour(state));
  });
}

// A PTZ button: a chevron turned to its direction (0 right, -90 up), for the PTZ panel's eight directions.
QImage PtzDirection(qreal degrees) {
  return IconButton(32, [=](QPainter& p, const QRectF& b, const QColor& c) {
    // Moving the origin to the centre, turning and moving back rotates the arrow in place;
    // rotate() alone would swing it about the painter's origin. Positive angles turn clockwise
    // because y grows downwards, so 90 points down and -135 to the upper left. save() and
    // restore() keep the turn from whatever is drawn next.
    p.save();
    p.translate(b.center());
    p.rotate(degrees);
    p.translate(-b.center());
    DrawArrow(p, b, c, false);
    p.restore();
  });
}

// The PTZ panel's automatic pan: a ring around a dot.
QImage PtzAuto() {
  return IconButton(32, [](QPainter& p, const QRectF& b, const QColor& c) {
    // Half of the pen lies outside the ellipse: 0.84 of 1.69 pixels in a box of 14.08. The inset
    // of 1 keeps the ring inside the box.
    p.setPen(QPen(c, b.width() * 0.12));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(b.adjusted(1, 1, -1, -1));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(b.center(), b.width() * 0.14, b.width() * 0.14);
  });
}

// The PTZ panel's lens buttons: plus and minus.
QImage PtzLens(bool plus) {
  return IconButton(32, [=](QPainter& p, const QRectF& b, const QColor& c) {
    // The horizontal bar belongs to both signs. The plus draws the same bar again, turned by 90
    // degrees about the centre of the box, so its two strokes match in length and thickness.
    DrawMinus(p, b, c, b.width() * 0.16);
    if (!plus) return;
    p.save();
    p.translate(b.center());
    p.rotate(90);
    p.translate(-b.center());
    DrawMinus(p, b, c, b.width() * 0.16);
    p.restore();
  });
}

// The PTZ panel's background: dark, with a faint line between the direction pad and the lens rows.
QImage PtzBackground() {
  QImage image(275, 192, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  // A new QImage holds undefined pixels, so an opaque fill of the whole rectangle has to stay the
  // first step.
  QLinearGradient gradient(0, 0, 0, 192);
  gradient.setColorAt(0.0, QColor(38, 38, 42));
  gradient.setColorAt(1.0, QColor(24, 24, 26));
  p.fillRect(image.rect(), gradient);
  p.setPen(QColor(60, 60, 66));
  // The upright line halves the 275 pixels and ends at y 118, 6 short of the cross line, which
  // itself stays 8 pixels clear of both edges.
  p.drawLine(138, 8, 138, 118);
  p.drawLine(8, 124, 267, 124);
  return image;
}

// A main tab: an icon in the 24 pixels left of the caption; the selected tab carries the accent underline.
QImage TabButton(int width, int height, const std::function<void(QPainter&, const QRectF&, const QColor&)>& icon) {
  return MakeStrip(width, height, [=](QPainter& p, const QRectF& cell, State state) {
    // Hover and Selected share this plate and differ in its colours: those of the hover plate have
    // alpha 200 and let the ground through, those of the selected one are opaque.
    if (state == State::Hover || state == State::Selected) {
      QLinearGradient gradient(cell.topLeft(), cell.bottomLeft());
      gradient.setColorAt(0.0, state == State::Selected ? QColor(16, 92, 170) : QColor(30, 78, 150, 200));
      gradient.setColorAt(1.0, state == State::Selected ? QColor(4, 54, 112) : QColor(12, 50, 108, 200));
      p.setPen(Qt::NoPen);
      p.setBrush(gradient);
      p.drawRoundedRect(cell.adjusted(1, 3, -1, 2), 5, 5);
    }
    if (state == State::Selected) {
      // Painted after the plate, so that the accent lies over its lower edge. With 6 pixels free
      // at both ends, a tab of 115 pixels gets a line of 103.
      p.fillRect(QRectF(cell.left() + 6, cell.bottom() - 3, cell.width() - 12, 3), colours::kAccent);
    }
    // The icon is centred in height: y is 14 in a tab 44 high and 7 in one 30 high. Its x of 5
    // counts from the painter's origin and not from cell.left(), so this relies on cells that
    // start at the origin.
    const qreal side = 16;
    icon(p, QRectF(5, (height - side) / 2.0, side, side), GlyphColour(state));
  });
}

// A 22 x 16 system button of the navigation bar with a glyph of plain strokes: maximise (a box), restore (two
// boxes), the menu (three bars), close (a cross that turns red under the mouse) or minimise (a bar).
QImage SystemBox(int glyph) {
  const int width = 22, height = 16;
  return MakeStrip(width, height, [glyph](QPainter& p, const QRectF& cell, State state) {
    // Close has its own flat red for Hover. Its Selected state falls through to the common button
    // face, and Normal and Disabled get no face.
    if (state == State::Hover && glyph == 3) {
      p.fillRect(cell, QColor(214, 52, 52));
    } else if (state != State::Normal && state != State::Disabled) {
      DrawButtonFace(p, cell.adjusted(1, 1, -1, -1), state);
    }
    // The five glyphs share this 10 x 10 box about the centre of the cell, which leaves 3 pixels
    // above and below it in the height of 16.
    const QRectF box(cell.center().x() - 5, cell.center().y() - 5, 10, 10);
    if (glyph == 3) {
      DrawCross(p, box.adjusted(1, 1, -1, -1), state == State::Disabled ? colours::kDisabled : QColor(Qt::white), 1.6);
      return;
    }
    // Close and minimise return early because helpers draw them with their own line width. The pen
    // set below serves the stroked glyphs: 0, 1 and, through the last branch, 2.
    if (glyph == 4) {
      DrawMinus(p, box, GlyphColour(state), 1.6);
      return;
    }
    p.setPen(QPen(GlyphColour(state), 1.4));
    p.setBrush(Qt::NoBrush);
    if (glyph == 0) {
      p.drawRect(box);
    } else if (glyph == 1) {
      // Two 7 x 7 squares shifted by 3 against each other, the first at the upper right and the
      // second at the lower left. Neither is filled, so the outlines cross where they overlap.
      p.drawRect(box.adjusted(box.width() * 0.3, 0, 0, -box.height() * 0.3));
      p.drawRect(box.adjusted(0, box.height() * 0.3, -box.width() * 0.3, 0));
    } else {
      for (int i = 0; i < 3; ++i) {
        // The bars lie at 1.5, 5 and 8.5 of the 10 pixels, evenly spaced about the middle.
        const qreal y = box.top() + box.height() * (0.15 + 0.35 * i);
        p.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
      }
    }
  });
}

// The navigation bar's band: deep blue with a lighter line along its top band and a thin accent at the bottom.
QImage MainTop() {
  const int width = 1368, height = 80;
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, 0, height);
  gradient.setColorAt(0.0, QColor(10, 58, 128));
  gradient.setColorAt(0.5, QColor(4, 42, 104));
  gradient.setColorAt(1.0, QColor(0, 30, 82));
  // The gradient covers the whole band, so the two thin lines have to follow it. The accent takes
  // the last two rows, y 78 and 79.
  p.fillRect(image.rect(), gradient);
  p.fillRect(QRect(0, 38, width, 1), QColor(40, 100, 180));
  p.fillRect(QRect(0, height - 2, width, 2), colours::kAccent);
  return image;
}

// The device tree's search glyph: a lens with its handle.
void DrawLens(QPainter& p, const QRectF& box, const QColor& colour) {
  p.setPen(QPen(colour, box.width() / 7.0));
  p.setBrush(Qt::NoBrush);
  // The lens takes the upper left 68 percent of the box. The handle starts 0.36 of the lens width
  // from its centre in x and in y, just past the rim, which a diagonal crosses at 0.5 * cos 45 =
  // 0.354, and so does not show inside the glass.
  const QRectF lens(box.left(), box.top(), box.width() * 0.68, box.height() * 0.68);
  p.drawEllipse(lens);
  p.drawLine(lens.center() + QPointF(lens.width() * 0.36, lens.height() * 0.36), box.bottomRight());
}

// A folder glyph for the list buttons.
void DrawList(QPainter& p, const QRectF& box, const QColor& colour) {
  p.setPen(QPen(colour, box.width() / 9.0));
  // Three bars at 20, 50 and 80 percent of the height: in the 16-pixel box of a tab at 3.2, 8 and
  // 12.8.
  for (int i = 0; i < 3; ++i) {
    const qreal y = box.top() + box.height() * (0.2 + 0.3 * i);
    p.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
  }
}

// The attendance glyph: a time clock's face with its hands at nine o'clock.
void DrawTimeClock(QPainter& p, const QRectF& box, const QColor& colour) {
  // The shorter side sets the size, so the face stays a circle in a box that is not square.
  const qreal side = std::min(box.width(), box.height());
  const QRectF face(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  p.setPen(QPen(colour, side / 9.0));
  p.setBrush(Qt::NoBrush);
  // The inset of side / 18 is half of the pen's side / 9, which puts the outer edge of the rim
  // exactly on the edge of the face.
  p.drawEllipse(face.adjusted(side / 18, side / 18, -side / 18, -side / 18));
  p.setPen(QPen(colour, side / 10.0, Qt::SolidLine, Qt::RoundCap));
  // The longer hand (0.3 of the side) points up and the shorter one (0.24) to the left, which
  // reads as nine o'clock.
  p.drawLine(face.center(), face.center() - QPointF(0, side * 0.3));
  p.drawLine(face.center(), face.center() - QPointF(side * 0.24, 0));
}

// ---- Check boxes ---------------------------------------------------------------------------------------

// Four 16 x 16 images: unchecked, unchecked under the mouse, checked, disabled. The controls show 0 and 2.
QImage CheckStrip(bool rounded) {
  // The state is passed on unchanged, unlike in the program's built-in strip, so DrawCheckBox
  // decides the look of the four images. The background fill is needed because both strips are
  // saved as BMP, without alpha.
  return MakeStrip(16, 16, [rounded](QPainter& p, const QRectF& cell, State state) {
    DrawCheckBox(p, cell, state, rounded);
  }, colours::kBackground);
}

// ---- Backgrounds and pictures --------------------------------------------------------------------------

// The title strip of style-100 dialogs, drawn nine-grid with 40-pixel ends; the title sits between
// 355/938 and 575/938 of the width.
QImage TitleBar() {
  const int width = 938, height = 40;
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The gradient ends in the background colour, so the strip runs into the dialog below it apart
  // from the line in its last two rows.
  QLinearGradient gradient(0, 0, 0, height);
  gradient.setColorAt(0.0, colours::kTitleTop);
  gradient.setColorAt(1.0, colours::kBackground);
  p.fillRect(image.rect(), gradient);
  // The plate behind the title.
  QPainterPath plate;
  // A trapezoid centred on x 469, the middle of 938: 268 wide at the top and 232 at the bottom. It
  // ends at y 36 and leaves two rows free above the line at y 38.
  plate.moveTo(335, 0);
  plate.lineTo(603, 0);
  plate.lineTo(585, height - 4);
  plate.lineTo(353, height - 4);
  plate.closeSubpath();
  p.fillPath(plate, QColor(255, 255, 255, 22));
  p.fillRect(QRectF(0, height - 2, width, 2), QColor(5, 231, 236, 150));
  p.fillRect(QRectF(0, 0, width, 1), QColor(120, 170, 240, 120));
  // Accent marks in the unscaled ends.
  p.fillRect(QRectF(12, 12, 4, 16), colours::kAccent);
  // Both marks lie between x 12 and 24, within the 40 pixels that nine-grid drawing does not
  // stretch. Placed beyond x 40, they would widen with the dialog.
  p.fillRect(QRectF(20, 12, 4, 16), QColor(5, 231, 236, 110));
  return image;
}

QImage Head(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  DrawPerson(p, QRectF(0, 0, width, height), QColor(120, 150, 196), QColor(22, 46, 92));
  return image;
}

// The visitor card of the welcome screen: a light panel with a ring where the face sits and a band for the name.
QImage SigninCard() {
  const int width = 620, height = 340;
  QImage image(width, height, QImage::Format_ARGB32);
  // The panel leaves the area outside its rounded corners unpainted, so the image has to be
  // cleared first for the corners to come out transparent.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient field(0, 0, 0, height);
  field.setColorAt(0.0, QColor(250, 252, 255));
  field.setColorAt(1.0, QColor(214, 228, 246));
  p.setPen(Qt::NoPen);
  p.setBrush(field);
  p.drawRoundedRect(QRectF(0, 0, width, height), 12, 12);
  p.setBrush(QColor(40, 90, 170));
  // The pen is still Qt::NoPen here, so the band has no outline; the pen for the ring is set only
  // afterwards.
  p.drawRect(QRectF(0, 205, width, 34));
  p.setPen(QPen(QColor(40, 90, 170), 4));
  p.setBrush(Qt::NoBrush);
  // Centred at x 221, the ring spans y 16 to 194. Half of its 4-pixel pen takes it to 196, 9
  // pixels above the band at 205.
  p.drawEllipse(QRectF((width - 178) / 2.0, 16, 178, 178));
  p.end();
  return image;
}

// Shown centred on black when a video window's stream does not come: a camera crossed out.
QImage NoSignal() {
  const int size = 80;
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The box is centred in the 80 pixels: 14 + 52 + 14 across and 20 + 40 + 20 down. The red stroke
  // is drawn second, so that it crosses over the camera.
  DrawCamera(p, QRectF(14, 20, 52, 40), QColor(138, 154, 182));
  p.setPen(QPen(colours::kAlarm, 5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(16, 16), QPointF(64, 64));
  return image;
}

// ---- Animations ----------------------------------------------------------------------------------------

// The busy animation: twelve dots on a ring, the bright one moving clockwise; 80 ms per frame. Everything
// around the dots is transparent, so it shows whatever lies beneath (the white lists of the job pages): the
// dots are smoothed against white, the last palette entry, which is the transparent index, and each frame is
// cleared before the next.
QByteArray LoadingGif() {
  const int size = 80, dots = 12;
  // Five stops make four ramps of 64 entries, 256 in sum, so the last index is 255. The ramp up
  // from black gives the darkened dots of the tail close matches; the order of the stops matters
  // because white has to come last.
  const QList<QRgb> palette = RampPalette({qRgb(0, 0, 0), colours::kBackground.rgb(), qRgb(30, 120, 220),
                                           colours::kAccent.rgb(), qRgb(255, 255, 255)});
  const int transparent = static_cast<int>(palette.size()) - 1;
  std::vector<GifFrame> frames;
  for (int frame = 0; frame < dots; ++frame) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(palette[transparent]);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int dot = 0; dot < dots; ++dot) {
      // In frame 3, dot 3 has age 0, dot 2 has age 1 and dot 4 has age 11. Adding dots keeps the
      // left side of % from going negative.
      const int age = (frame - dot + dots) % dots;  // 0: the head of the trail
      // Taking off a quarter turn puts dot 0 at the top, and growing angles run clockwise because
      // y points down. The ring's radius of 27 and the largest dot's radius of 6 make 33, within
      // the 40 pixels from the centre to the edge.
      const double angle = 2 * std::numbers::pi * dot / dots - std::numbers::pi / 2;
      const QPointF centre(size / 2.0 + 27 * std::cos(angle), size / 2.0 + 27 * std::sin(angle));
      QColor colour = age == 0 ? colours::kAccent : QColor(30, 120, 220);
      // The tail fades by darkening and not by alpha, as a GIF pixel is either opaque or
      // transparent. Dividing by 13 keeps the oldest dot off black: at age 11 it has 2/13, about
      // 15 percent, of its brightness, and a radius of 2.8.
      colour = QColor::fromRgbF(colour.redF() * (1.0 - age / 13.0), colour.greenF() * (1.0 - age / 13.0),
                                colour.blueF() * (1.0 - age / 13.0));
      p.setBrush(colour);
      const double radius = age == 0 ? 6.0 : 5.0 - age * 0.2;
      p.drawEllipse(centre, radius, radius);
    }
    p.end();
    // Twelve frames of 8 hundredths make one turn in 0.96 seconds. The last value has to be the
    // index of the colour the image was filled with, or the ground would show as a white square.
    frames.push_back({ToIndexed(image, palette), 8, 2, QPoint(0, 0), transparent});
  }
  return EncodeGif(QSize(size, size), palette, transparent, frames);
}

// The alarm indicator of the tab bar: a bell that glows and fades; 150 ms per frame. It is 16 pixels high like
// the badge, and its background (palette entry 0) is transparent, so the badge shows the navigation bar around it.
QByteArray AlarmGif() {
  const int size = 16, count = 6;
  // The background is the first stop so that it takes entry 0. ToIndexed keeps the lowest index on
  // a tie, so untouched ground comes out as 0, the index the frames declare transparent.
  const QList<QRgb> palette = RampPalette({colours::kBackground.rgb(), qRgb(110, 20, 30), colours::kAlarm.rgb(),
                                           qRgb(255, 210, 90), qRgb(255, 255, 255)});
  std::vector<GifFrame> frames;
  for (int frame = 0; frame < count; ++frame) {
    // The six frames get 0, 0.25, 0.75, 1, 0.75 and 0.25. The cosine closes the cycle, so the jump
    // from the last frame back to the first is no larger than the other steps.
    const double glow = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * frame / count);  // 0 .. 1 .. 0
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colours::kBackground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The halo fades to nothing at radius 8. The corners of the square lie farther out, so they
    // keep the ground colour and stay transparent. In frame 0 the glow is 0 and the halo vanishes
    // altogether.
    QRadialGradient halo(QPointF(8, 8), 8);
    halo.setColorAt(0.0, QColor(235, 45, 45, static_cast<int>(200 * glow)));
    halo.setColorAt(1.0, QColor(235, 45, 45, 0));
    p.fillRect(image.rect(), halo);
    // Green grows with the square of the glow, so the bell turns red before it turns orange: green
    // is 0.12 at glow 0, 0.15 at 0.25 and 0.67 at 1. The largest values stay within the 0 to 1
    // that fromRgbF accepts.
    const QColor bell = QColor::fromRgbF(0.55 + 0.45 * glow, 0.12 + 0.55 * glow * glow, 0.12);
    DrawBell(p, QRectF(3, 2, 10, 13), bell);
    p.end();
    // One cycle takes six times 15 hundredths, 0.9 seconds. Disposal 2 clears the bell and its
    // halo before the next frame, which leaves its own transparent pixels unpainted.
    frames.push_back({ToIndexed(image, palette), 15, 2, QPoint(0, 0), 0});
  }
  return EncodeGif(QSize(size, size), palette, 0, frames);
}

// ---- Start-up and login backgrounds ----------------------------------------------------------------------

// A deep blue field with a soft light from the upper left, a grid of faint lens rings and a camera outline in
// the lower right; the title band (y 80 to 140) is left plain for the application title.
QImage Backdrop(int width, int height, bool withCamera) {
  QImage image(width, height, QImage::Format_ARGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The field runs from corner to corner and is opaque, so it also covers the undefined pixels of
  // the new image. The light, the rings and the camera are translucent and have to follow it.
  QLinearGradient field(0, 0, width, height);
  field.setColorAt(0.0, QColor(18, 70, 150));
  field.setColorAt(1.0, QColor(4, 22, 60));
  p.fillRect(image.rect(), field);
  // Position and reach follow the size: at 700 x 468 the light is centred on (140, 70.2) and fades
  // out at a radius of 490.
  QRadialGradient light(QPointF(width * 0.2, height * 0.15), width * 0.7);
  light.setColorAt(0.0, QColor(120, 180, 255, 70));
  light.setColorAt(1.0, QColor(120, 180, 255, 0));
  p.fillRect(image.rect(), light);
  p.setPen(QPen(QColor(255, 255, 255, 18), 1.2));
  p.setBrush(Qt::NoBrush);
  // Rows start at 180, so the highest ring reaches up to y 162, clear of the title band and of the
  // line at 150. A height of 468 gives five rows, the last at 460 cut off by the edge; a height of
  // 340 gives three, the last at 320. These positions are fixed pixels and do not scale with the
  // image.
  for (int y = 180; y < height; y += 70) {
    for (int x = 30; x < width; x += 70) p.drawEllipse(QPointF(x, y), 18, 18);
  }
  if (withCamera) {
    // Given as shares of the size: at 700 x 468 the box starts at (434, 243.36) and measures 210 x
    // 149.76.
    const QRectF box(width * 0.62, height * 0.52, width * 0.3, height * 0.32);
    DrawCamera(p, box, QColor(255, 255, 255, 150));
  }
  p.setPen(QPen(QColor(255, 255, 255, 60), 2));
  p.drawLine(QPointF(width * 0.25, 150), QPointF(width * 0.75, 150));
  p.end();
  return image;
}

// A framed panel on the dark blue of the pages: a title band along the top and, for the capture strip's display
// modes, the lines between its cells (mode 0: none; 2 and more: a middle line; 3 and more: rows on the sides).
QImage CapturePanel(int width, int height, int mode) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, 0, height);
  gradient.setColorAt(0.0, QColor(0, 40, 104));
  gradient.setColorAt(1.0, colours::kBackground);
  p.fillRect(image.rect(), gradient);
  p.fillRect(QRectF(0, 0, width, 26), QColor(255, 255, 255, 18));
  p.setPen(QPen(QColor(5, 231, 236, 120), 1));
  // The half pixels put the one-pixel frame on the centres of the outermost pixels, and the line
  // at 26.5 fills the row just below the title band.
  p.drawRect(QRectF(0.5, 0.5, width - 1, height - 1));
  p.drawLine(QPointF(0, 26.5), QPointF(width, 26.5));
  p.setPen(QPen(QColor(120, 170, 240, 90), 1));
  // The modes add up to cells: 2 gives one on each side, 3 one on the left and two on the right, 4
  // two and two, 5 two and three. Modes 0 and 1 come out alike, without lines.
  if (mode >= 2) p.drawLine(QPointF(width / 2.0, 30), QPointF(width / 2.0, height - 4));
  // Half of the space below the 26-pixel title band: 100.5 at a height of 175 and 133 at 240.
  const double middle = (height - 26) / 2.0 + 26;
  if (mode >= 4) p.drawLine(QPointF(4, middle), QPointF(width / 2.0 - 4, middle));
  if (mode == 3 || mode == 4) p.drawLine(QPointF(width / 2.0 + 4, middle), QPointF(width - 4, middle));
  if (mode == 5) {
    // At a height of 240 a third of the space is 71.33, so the two lines lie at 97.33 and 168.67.
    // The left side keeps its single line at the middle.
    const double third = (height - 26) / 3.0;
    p.drawLine(QPointF(width / 2.0 + 4, third + 26), QPointF(width - 4, third + 26));
    p.drawLine(QPointF(width / 2.0 + 4, 2 * third + 26), QPointF(width - 4, 2 * third + 26));
  }
  p.end();
  return image;
}

// The temperature page's count panel: two boxes for today's normal and abnormal counts side by side and one
// for their sum below (numbers at y 37-67 and 172-202, titles at 85-115 and 220-250).
QImage TemperatureCountPanel() {
  const int width = 590;
  const int height = 260;
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // The boxes leave gaps and rounded corners unpainted, where the page's own background colour has
  // to show.
  image.fill(colours::kBackground);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The upper boxes are 288 wide with 6 pixels between them; the lower one spans both, 288 + 6 +
  // 288 = 582. The edge colours below are matched by position: green for normal, red for abnormal,
  // cyan for the sum, so the two arrays have to keep the same order.
  const QRectF boxes[] = {QRectF(4, 4, 288, 124), QRectF(298, 4, 288, 124), QRectF(4, 138, 582, 118)};
  const QColor edges[] = {QColor(0, 200, 90), QColor(230, 60, 60), QColor(5, 231, 236)};
  for (int i = 0; i < 3; ++i) {
    QLinearGradient gradient(boxes[i].topLeft(), boxes[i].bottomLeft());
    gradient.setColorAt(0.0, QColor(0, 52, 128));
    gradient.setColorAt(1.0, QColor(0, 30, 80));
    p.setBrush(gradient);
    p.setPen(QPen(edges[i], 1.5));
    p.drawRoundedRect(boxes[i], 6, 6);
  }
  p.end();
  return image;
}

// ---- Output --------------------------------------------------------------------------------------------

struct Picture {
  const char* path;  // relative to the skin folder
  // Generate() calls this when the picture's turn comes, so building the list draws nothing and
  // the pictures need not be in memory together.
  std::function<QImage()> draw;
};

// GIFs have their own record because Qt's image classes cannot write the format: encode returns
// the finished bytes of the file, which go to WriteFile as they are.
struct Animation {
  const char* path;
  std::function<QByteArray()> encode;
};

bool WriteFile(const QString& path, const QByteArray& bytes) {
  // The list has paths such as pvf/type0.png, so the folder may not exist yet. The result of
  // mkpath is not looked at; a folder that could not be made shows up as a failed open().
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  // A write that stores fewer bytes than asked for counts as a failure too. The file is closed
  // when it goes out of scope.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool SaveImage(const QString& path, const QImage& image) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  // The suffix alone picks the format. Format_RGB888 drops the alpha channel and gives a 24-bit
  // bitmap, so a picture listed as .bmp has to be drawn on an opaque fill; PNG keeps the alpha.
  if (path.endsWith(".bmp")) return image.convertToFormat(QImage::Format_RGB888).save(path, "BMP");
  return image.save(path, "PNG");
}


// A layout icon: panes given in cells of a grid of the size, each {column, row, columns wide, rows high}.
void DrawLayout(QPainter& p, const QRectF& box, const QColor& colour, int grid, std::vector<std::array<int, 4>> panes) {
  // One gap is added to the width before dividing, as the last column has no gap after it: grid *
  // cell - gap is then exactly the width. A box of 14.08 and a grid of 3 give cells of 5.19, so a
  // pane two cells wide is 8.89 and one of a single cell 3.69; with the gap of 1.5 they fill the
  // 14.08. The height uses the same cell, so the box has to be square.
  const qreal gap = 1.5;
  const qreal cell = (box.width() + gap) / grid;
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  for (const auto& pane : panes) {
    p.drawRect(QRectF(box.left() + pane[0] * cell, box.top() + pane[1] * cell, pane[2] * cell - gap, pane[3] * cell - gap));
  }
}

std::function<void(QPainter&, const QRectF&, const QColor&)> LayoutGlyph(int grid, std::vector<std::array<int, 4>> panes) {
  // Captured by copy: the returned function outlives the parameters of this call, and references
  // to them would dangle.
  return [=](QPainter& p, const QRectF& b, const QColor& c) { DrawLayout(p, b, c, grid, panes); };
}

std::function<void(QPainter&, const QRectF&, const QColor&)> SquareGlyph(int k) {
  // Adapts DrawSplitGrid to the signature IconButton expects by fixing its last argument. The
  // pictures named 36, 49 and 64 pass 6, 7 and 8.
  return [=](QPainter& p, const QRectF& b, const QColor& c) { DrawSplitGrid(p, b, c, k); };
}

void DrawStopSquare(QPainter& p, const QRectF& box, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  // Taking 15 percent off all four sides leaves a square of 70 percent, 9.86 pixels in a box of
  // 14.08.
  p.drawRect(box.adjusted(box.width() * 0.15, box.height() * 0.15, -box.width() * 0.15, -box.height() * 0.15));
}

void DrawStopAll(QPainter& p, const QRectF& box, const QColor& colour) {
  // Two squares of 62 percent, the rear one shifted by the remaining 38 percent so that it ends at
  // the lower right corner of the box. The outlined one is drawn first, so the filled one hides
  // the part of the outline that lies behind it.
  const QRectF half(box.left(), box.top(), box.width() * 0.62, box.height() * 0.62);
  p.setPen(QPen(colour, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRect(half.translated(box.width() * 0.38, box.height() * 0.38));
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRect(half);
}

void DrawFullScreen(QPainter& p, const QRectF& box, const QColor& colour) {
  p.setPen(QPen(colour, 2.0));
  const qreal k = box.width() * 0.32;
  // The corners run clockwise from the upper left, and dx and dy hold the signs that lead inwards
  // from them: at the upper right, x goes back (-1) and y goes on (1). The three arrays have to
  // keep the same order, or a bracket would leave the box.
  const QPointF corners[4] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
  const int dx[4] = {1, -1, -1, 1};
  const int dy[4] = {1, 1, -1, -1};
  for (int i = 0; i < 4; ++i) {
    p.drawLine(corners[i], corners[i] + QPointF(dx[i] * k, 0));
    p.drawLine(corners[i], corners[i] + QPointF(0, dy[i] * k));
  }
}

void DrawSpeaker(QPainter& p, const QRectF& box, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  const qreal w = box.width(), h = box.height();
  QPolygonF cone;
  // Six points, clockwise: the narrow back from 35 to 65 percent of the height, then the cone
  // opening to the full height at 55 percent of the width.
  cone << QPointF(box.left(), box.top() + h * 0.35) << QPointF(box.left() + w * 0.25, box.top() + h * 0.35)
       << QPointF(box.left() + w * 0.55, box.top()) << QPointF(box.left() + w * 0.55, box.bottom())
       << QPointF(box.left() + w * 0.25, box.top() + h * 0.65) << QPointF(box.left(), box.top() + h * 0.65);
  p.drawPolygon(cone);
  p.setPen(QPen(colour, 1.5));
  p.setBrush(Qt::NoBrush);
  // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. Starting at
  // -60 and spanning 120 degrees gives a sound wave that bulges to the right. It needs the empty
  // brush and the pen set just before.
  p.drawArc(QRectF(box.left() + w * 0.45, box.top() + h * 0.2, w * 0.4, h * 0.6), -60 * 16, 120 * 16);
}

void DrawMicrophone(QPainter& p, const QRectF& box, const QColor& colour, bool on) {
  const qreal w = box.width(), h = box.height();
  p.setPen(Qt::NoPen);
  // The on state colours the capsule alone; the bracket and the stand keep the colour of the
  // button's state in both pictures.
  p.setBrush(on ? QColor(90, 220, 120) : colour);
  p.drawRoundedRect(QRectF(box.left() + w * 0.35, box.top(), w * 0.3, h * 0.6), w * 0.15, w * 0.15);
  p.setPen(QPen(colour, 1.5));
  p.setBrush(Qt::NoBrush);
  // Half a turn from nine o'clock by way of six gives the cradle under the capsule. Its lowest
  // point is at 0.25 + 0.5 = 0.75 of the height, which is where the stand begins.
  p.drawArc(QRectF(box.left() + w * 0.2, box.top() + h * 0.25, w * 0.6, h * 0.5), 180 * 16, 180 * 16);
  p.drawLine(QPointF(box.center().x(), box.top() + h * 0.75), QPointF(box.center().x(), box.bottom()));
}

// The status strip's backdrop: a dark panel with two faint row lines.
QImage StateBackdrop() {
  QImage image(280, 40, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, 0, 40);
  gradient.setColorAt(0.0, QColor(8, 44, 104));
  gradient.setColorAt(1.0, QColor(0, 26, 70));
  p.fillRect(image.rect(), gradient);
  p.setPen(QColor(40, 90, 160));
  // drawRect() with a one-pixel pen covers one pixel more than the rectangle's width and height.
  // Without the -1 the right and bottom edges would fall outside the image.
  p.drawRect(image.rect().adjusted(0, 0, -1, -1));
  return image;
}

// The preview toolbar's backdrop.
QImage ToolbarBackdrop() {
  QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, 0, 40);
  gradient.setColorAt(0.0, QColor(14, 52, 112));
  gradient.setColorAt(1.0, QColor(0, 30, 80));
  p.fillRect(image.rect(), gradient);
  p.setPen(QColor(46, 96, 170));
  p.drawLine(0, 0, 400, 0);
  return image;
}

int Generate(const QString& folder) {
  // Trims 3 pixels above and below, so the eye gets 16 x 10 of a tab's 16 x 16 box and comes out
  // wider than high.
  auto eye = [](QPainter& p, const QRectF& box, const QColor& c) { DrawEye(p, box.adjusted(0, 3, 0, -3), c); };
  // Paths are relative to the skin folder, and their suffix decides the format in SaveImage.
  // Functions without arguments are listed by name; the others are wrapped in lambdas that fix
  // their arguments.
  const std::vector<Picture> pictures = {
      {"close.bmp", [] { return CloseBox(32, colours::kTitleTop.darker(115)); }},
      {"checkboxes.bmp", [] { return CheckStrip(false); }},
      {"pvf/pvf_chkbox.bmp", [] { return CheckStrip(true); }},
      {"normbnt.png", [] { return PlainButton(80, 28, false, 4); }},
      {"defdlgbnt.png", [] { return PlainButton(80, 28, true, 4); }},
      {"login_btn.png", [] { return PlainButton(140, 36, true, 6); }},
      {"tab/preview.png", [=] { return TabButton(115, 44, eye); }},
      {"tab/device.png", [] { return TabButton(115, 44, DrawCamera); }},
      {"tab/play_back.png", [] { return TabButton(115, 44, DrawPlayTriangle); }},
      {"tab/zhineng.png",
       [] {
         return TabButton(115, 44, [](QPainter& p, const QRectF& b, const QColor& c) { DrawPerson(p, b, c, QColor(0, 34, 93)); });
       }},
      {"tab/devicecfg.png",
       [] {
         return TabButton(115, 44, [](QPainter& p, const QRectF& b, const QColor& c) { DrawSplitGrid(p, b, c, 2); });
       }},
      {"tab/signedin.png", [] { return TabButton(115, 44, DrawList); }},
      {"tab/attendance.png", [] { return TabButton(115, 44, DrawTimeClock); }},
      {"tab/cfgmng.png",
       [] {
         return TabButton(115, 44, [](QPainter& p, const QRectF& b, const QColor& c) { DrawSplitGrid(p, b, c, 3); });
       }},
      {"tab/user.png",
       [] {
         return TabButton(115, 44, [](QPainter& p, const QRectF& b, const QColor& c) { DrawPerson(p, b, c, QColor(0, 34, 93)); });
       }},
      {"sysmenu/max.png", [] { return SystemBox(0); }},
      {"sysmenu/restore.png", [] { return SystemBox(1); }},
      {"sysmenu/menu.png", [] { return SystemBox(2); }},
      {"mainttop.png", MainTop},
      {"ptz/ptz_btn.png", [] { return PlainButton(275, 24, false, 0); }},
      {"ptz/leftup.png", [] { return PtzDirection(-135); }},
      {"ptz/up.png", [] { return PtzDirection(-90); }},
      {"ptz/rightup.png", [] { return PtzDirection(-45); }},
      {"ptz/left.png", [] { return PtzDirection(180); }},
      {"ptz/auto.png", PtzAuto},
      {"ptz/right.png", [] { return PtzDirection(0); }},
      {"ptz/leftdown.png", [] { return PtzDirection(135); }},
      {"ptz/down.png", [] { return PtzDirection(90); }},
      {"ptz/rightdown.png", [] { return PtzDirection(45); }},
      {"ptz/add.png", [] { return PtzLens(true); }},
      {"ptz/sub.png", [] { return PtzLens(false); }},
      {"left.png", PtzBackground},
      {"preview/devicelist.png", [] { return TabButton(100, 30, DrawList); }},
      {"preview/grouplist.png", [] { return TabButton(100, 30, DrawList); }},
      {"preview/maplist.png", [] { return TabButton(100, 30, DrawList); }},
      {"search.png", [] { return IconButton(22, DrawLens); }},
      {"sysmenu/close.png", [] { return SystemBox(3); }},
      {"sysmenu/min.png", [] { return SystemBox(4); }},
      {"screen_split/win4.png",
       [] { return IconButton(32, [](QPainter& p, const QRectF& b, const QColor& c) { DrawSplitGrid(p, b, c, 2); }); }},
      {"playback/play.png", [] { return IconButton(32, DrawPlayTriangle); }},
      {"screen_split/win1.png", [] { return IconButton(32, SquareGlyph(1)); }},
      {"screen_split/win6.png",
       [] {
         // Six panes: a large one of 2 x 2 cells and five single ones down the right side and back
         // along the bottom, 4 + 5 = 9 cells of the 3 x 3 grid.
         return IconButton(
             32, LayoutGlyph(3, {{0, 0, 2, 2}, {2, 0, 1, 1}, {2, 1, 1, 1}, {2, 2, 1, 1}, {1, 2, 1, 1}, {0, 2, 1, 1}}));
       }},
      {"screen_split/win8.png",
       [] {
         // Eight panes on a 4 x 4 grid: one of 3 x 3 cells and seven single ones round it, 9 + 7 =
         // 16.
         return IconButton(32, LayoutGlyph(4, {{0, 0, 3, 3}, {3, 0, 1, 1}, {3, 1, 1, 1}, {3, 2, 1, 1}, {3, 3, 1, 1},
                                               {2, 3, 1, 1}, {1, 3, 1, 1}, {0, 3, 1, 1}}));
       }},
      {"screen_split/win9.png", [] { return IconButton(32, SquareGlyph(3)); }},
      {"screen_split/win10.png",
       [] {
         // Ten panes: two of double width on top and two rows of four. They use three of the four
         // grid rows, so the lowest quarter of the icon stays empty.
         return IconButton(32, LayoutGlyph(4, {{0, 0, 2, 1}, {2, 0, 2, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1},
                                               {3, 1, 1, 1}, {0, 2, 1, 1}, {1, 2, 1, 1}, {2, 2, 1, 1}, {3, 2, 1, 1}}));
       }},
      {"screen_split/win13.png",
       [] {
         // Thirteen panes: twelve single ones form the rim round a centre of 2 x 2 cells, 12 + 4 =
         // 16.
         return IconButton(32, LayoutGlyph(4, {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 1, 1}, {0, 1, 1, 1},
                                               {1, 1, 2, 2}, {3, 1, 1, 1}, {0, 2, 1, 1}, {3, 2, 1, 1}, {0, 3, 1, 1},
                                               {1, 3, 1, 1}, {2, 3, 1, 1}, {3, 3, 1, 1}}));
       }},
      {"screen_split/win16.png", [] { return IconButton(32, SquareGlyph(4)); }},
      {"screen_split/win25.png", [] { return IconButton(32, SquareGlyph(5)); }},
      {"screen_split/36.png", [] { return IconButton(32, SquareGlyph(6)); }},
      {"screen_split/49.png", [] { return IconButton(32, SquareGlyph(7)); }},
      {"screen_split/64.png", [] { return IconButton(32, SquareGlyph(8)); }},
      {"screen_split/Fullscreen.png", [] { return IconButton(32, DrawFullScreen); }},
      {"screen_split/stop.png", [] { return IconButton(32, DrawStopSquare); }},
      {"screen_split/Stopall.png", [] { return IconButton(32, DrawStopAll); }},
      {"screen_split/sound.png", [] { return IconButton(32, DrawSpeaker); }},
      {"screen_split/audio.png",
       [] {
         return IconButton(32, [](QPainter& p, const QRectF& b, const QColor& c) { DrawMicrophone(p, b, c, false); });
       }},
      {"screen_split/audioon.png",
       [] {
         return IconButton(32, [](QPainter& p, const QRectF& b, const QColor& c) { DrawMicrophone(p, b, c, true); });
       }},
      {"screen_split/state.png", StateBackdrop},
      {"tabdlg.png", ToolbarBackdrop},
      {"playback/stop.png",
       [] {
         return IconButton(32, [](QPainter& p, const QRectF& b, const QColor& c) { p.fillRect(b.adjusted(1, 1, -1, -1), c); });
       }},
      {"playback/step.png",
       [] {
         return IconButton(32, [](QPainter& p, const QRectF& b, const QColor& c) {
           // The triangle gets the left two thirds of the box and the bar the last quarter, which
           // leaves a twelfth of the width between them.
           DrawPlayTriangle(p, b.adjusted(0, 0, -b.width() / 3, 0), c);
           p.fillRect(QRectF(b.right() - b.width() / 4, b.top(), b.width() / 4, b.height()), c);
         });
       }},
      {"playback/slow.png",
       [] { return IconButton(32, [](QPainter& p, const QRectF& b, const QColor& c) { DrawArrow(p, b, c, true); }); }},
      {"playback/fast.png",
       [] { return IconButton(32, [](QPainter& p, const QRectF& b, const QColor& c) { DrawArrow(p, b, c, false); }); }},
      {"playback/sound.png",
       [] {
         return IconButton(32, [](QPainter& p, const QRectF& b, const QColor& c) {
           QPolygonF speaker;
           // Built like DrawSpeaker but wider: the cone reaches 60 percent of the width instead of
           // 55, and the box of the arc ends at 95 percent instead of 85.
           speaker << QPointF(b.left(), b.top() + b.height() * 0.35) << QPointF(b.left() + b.width() * 0.3, b.top() + b.height() * 0.35)
                   << QPointF(b.left() + b.width() * 0.6, b.top()) << QPointF(b.left() + b.width() * 0.6, b.bottom())
                   << QPointF(b.left() + b.width() * 0.3, b.top() + b.height() * 0.65) << QPointF(b.left(), b.top() + b.height() * 0.65);
           p.setPen(Qt::NoPen);
           p.setBrush(c);
           p.drawPolygon(speaker);
           p.setPen(QPen(c, 1.5));
           p.setBrush(Qt::NoBrush);
           p.drawArc(QRectF(b.left() + b.width() * 0.45, b.top() + b.height() * 0.2, b.width() * 0.5, b.height() * 0.6), -60 * 16, 120 * 16);
         });
       }},
      {"playback/win1.png",
       [] { return IconButton(32, [](QPainter& p, const QRectF& b, const QColor& c) { DrawSplitGrid(p, b, c, 1); }); }},
      {"playback/win4.png",
       [] { return IconButton(32, [](QPainter& p, const QRectF& b, const QColor& c) { DrawSplitGrid(p, b, c, 2); }); }},
      {"playback/calendar.png",
       [] { return IconButton(32, [](QPainter& p, const QRectF& b, const QColor& c) { DrawSplitGrid(p, b, c, 3); }); }},
      {"playback/Fullscreen.png",
       [] { return IconButton(32, [](QPainter& p, const QRectF& b, const QColor& c) { DrawSplitGrid(p, b, c, 1); }); }},
      {"close.png", [] { return CloseBox(32, Qt::transparent); }},
      {"tabdlg.png",
       [] {
         QImage image(400, 30, QImage::Format_ARGB32);
         QPainter p(&image);
         QLinearGradient gradient(0, 0, 0, 30);
         gradient.setColorAt(0.0, QColor(12, 72, 140));
         gradient.setColorAt(1.0, QColor(2, 57, 118));
         p.fillRect(image.rect(), gradient);
         return image;
       }},
      {"toleft.png",
       [] { return IconButton(24, [](QPainter& p, const QRectF& b, const QColor& c) { DrawArrow(p, b, c, true); }); }},
      {"toright.png",
       [] { return IconButton(24, [](QPainter& p, const QRectF& b, const QColor& c) { DrawArrow(p, b, c, false); }); }},
      {"titlebg.png", TitleBar},
      {"head.png", [] { return Head(100, 120); }},
      {"pvf/type0.png", [] { return CapturePanel(1200, 175, 0); }},
      {"pvf/type1.png", [] { return CapturePanel(1200, 175, 1); }},
      {"pvf/type2.png", [] { return CapturePanel(1200, 175, 2); }},
      {"pvf/type3.png", [] { return CapturePanel(1200, 175, 3); }},
      {"pvf/type4.png", [] { return CapturePanel(1200, 175, 4); }},
      // Five kinds need room for two rows of large pictures on the left and three rows on the right.
      {"pvf/type5.png", [] { return CapturePanel(1200, 240, 5); }},
      {"pvf/moreinfo_bg.png", [] { return CapturePanel(321, 460, 0); }},
      {"aiface/facelistbg.png", [] { return CapturePanel(1000, 160, 0); }},
      {"aiface/regback.png", [] { return CapturePanel(320, 700, 0); }},
      {"aiface/recbg.png", [] { return CapturePanel(312, 106, 0); }},
      {"aiface/head.png", [] { return Head(64, 80); }},
      {"aiface/tempfilter_count.png", TemperatureCountPanel},
      {"signinbg.png", SigninCard},
      {"no_signal.png", NoSignal},
      {"ranvik_splash.png", [] { return Backdrop(700, 468, true); }},
      {"splash_close.png", [] { return CloseBox(32, Qt::transparent); }},
      {"login.png", [] { return Backdrop(600, 340, false); }},
  };
  const std::vector<Animation> animations = {{"loading.gif", LoadingGif}, {"alarm.gif", AlarmGif}};

  // A failed file is reported and counted, and the loops go on, so one run names every file that
  // could not be written.
  int failures = 0;
  for (const Picture& picture : pictures) {
    const QString path = folder + "/" + picture.path;
    if (!SaveImage(path, picture.draw())) {
      std::fprintf(stderr, "skin: cannot write %s\n", qPrintable(path));
      ++failures;
    }
  }
  for (const Animation& animation : animations) {
    const QString path = folder + "/" + animation.path;
    if (!WriteFile(path, animation.encode())) {
      std::fprintf(stderr, "skin: cannot write %s\n", qPrintable(path));
      ++failures;
    }
  }
  // The count is reduced to 0 or 1, as it serves as the exit code of the program and a non-zero
  // code makes a build step fail.
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace skin

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SKIN_FOLDER\n", argv[0]);
    // Differs from the 1 that Generate() returns for failed files, so the caller can tell wrong
    // usage from a write error.
    return 2;
  }
  // Has to come before the QGuiApplication, which picks its platform plugin while it is
  // constructed. A value already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Has to exist before the first picture is painted and to live until Generate() has returned.
  QGuiApplication app(argc, argv);
  // Command-line arguments arrive in the local 8-bit encoding, so a folder name with other than
  // ASCII letters needs this conversion.
  return skin::Generate(QString::fromLocal8Bit(argv[1]));
}
