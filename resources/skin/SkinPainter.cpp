/*
 * Renders button faces and small vector icons with QPainter, and lays the looks of one control
 * side by side in a single image. MakeStrip makes that image and calls the supplied painter once
 * per state, and such a callback can combine the drawing functions below, taking its colours from
 * GlyphColour. The functions derive their shapes from the rectangle passed in and share nothing
 * but the painter. They set the pen or brush they need and leave it changed, so code drawing
 * afterwards must set its own.
 */
#include "resources/skin/SkinPainter.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>

namespace skin {
namespace {

struct FaceColours {
  QColor top, bottom, border;
};

// The strong flag matters only for the hover and normal looks; selected and disabled give the same
// colours either way. A value outside the enum falls to the normal colours.
FaceColours FaceFor(State state, bool strong) {
  switch (state) {
    case State::Hover:
      return strong ? FaceColours{QColor(48, 150, 230), QColor(20, 96, 180), QColor(120, 210, 255)}
                    : FaceColours{QColor(46, 108, 196), QColor(22, 70, 146), QColor(96, 168, 240)};
    case State::Selected:
      return {QColor(10, 120, 170), QColor(6, 80, 126), colours::kAccent};
    case State::Disabled:
      return {QColor(62, 74, 100), QColor(46, 56, 80), QColor(86, 101, 127)};
    case State::Normal:
    default:
      return strong ? FaceColours{QColor(30, 118, 206), QColor(12, 74, 152), QColor(76, 160, 236)}
                    : FaceColours{QColor(27, 78, 155), QColor(14, 53, 115), QColor(58, 120, 200)};
  }
}

}  // namespace

// Cell s is painted for the State whose numeric value is s, so the enum's order fixes the cell
// order and code cutting up the strip must agree with it. With stateWidth 20, state 2 occupies x
// 40 to 59.
QImage MakeStrip(int stateWidth, int height, const StatePainter& paint, const QColor& fill) {
  QImage strip(stateWidth * 4, height, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so the fill must come before any painting.
  strip.fill(fill);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int s = 0; s < 4; ++s) {
    // Without save and restore the offsets would add up: at width 20 the third cell would start at
    // 60 instead of 40. It also drops pen, brush and clip changes made by the callback.
    p.save();
    p.translate(s * stateWidth, 0);
    // Set after the translation, so the clip is in cell coordinates and stops a shape from
    // spilling into the next state.
    p.setClipRect(QRect(0, 0, stateWidth, height));
    paint(p, QRectF(0, 0, stateWidth, height), static_cast<State>(s));
    p.restore();
  }
  return strip;
}

void DrawButtonFace(QPainter& p, const QRectF& cell, State state, bool strong, qreal radius) {
  const FaceColours face = FaceFor(state, strong);
  // A pen one unit wide is centred on its path, so the half-unit inset makes the border fill
  // exactly the outermost pixel row and column of a whole-number cell.
  const QRectF body = cell.adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient gradient(body.topLeft(), body.bottomLeft());
  gradient.setColorAt(0.0, face.top);
  gradient.setColorAt(1.0, face.bottom);
  p.setPen(QPen(face.border, 1.0));
  p.setBrush(gradient);
  p.drawRoundedRect(body, radius, radius);
  // A faint light line under the top edge gives the face some depth.
  if (state != State::Disabled) {
    QColor gloss(255, 255, 255, 46);
    p.setPen(QPen(gloss, 1.0));
    // Both ends stop one radius short so the line stays clear of the rounded corners.
    p.drawLine(QPointF(body.left() + radius, body.top() + 1.5), QPointF(body.right() - radius, body.top() + 1.5));
  }
}

QColor GlyphColour(State state) {
  switch (state) {
    case State::Hover:
      return Qt::white;
    case State::Selected:
      return colours::kAccent;
    case State::Disabled:
      return colours::kDisabled;
    case State::Normal:
    default:
      return colours::kText;
  }
}

// The round caps reach half the pen width past the box corners, so leave that margin inside a
// clipped cell.
void DrawCross(QPainter& p, const QRectF& box, const QColor& colour, qreal width) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(box.topLeft(), box.bottomRight());
  p.drawLine(box.topRight(), box.bottomLeft());
}

void DrawMinus(QPainter& p, const QRectF& box, const QColor& colour, qreal width) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
}

void DrawPlayTriangle(QPainter& p, const QRectF& box, const QColor& colour) {
  // The left edge is moved in by a fifth because a triangle's weight lies near its base. In a box
  // 20 wide it runs from 4 to 20, with its centroid at about 9.3, close to the middle.
  const QPolygonF triangle{QPointF(box.left() + box.width() * 0.2, box.top()),
                           QPointF(box.right(), box.center().y()),
                           QPointF(box.left() + box.width() * 0.2, box.bottom())};
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(triangle);
}

void DrawSplitGrid(QPainter& p, const QRectF& box, const QColor& colour, int cells) {
  const qreal gap = 2.0;
  // Gaps lie only between tiles, so the grid ends flush with the box: width 20 and 3 cells give
  // tiles of 5.33 at a step of 7.33, and the last ends at 20. The box must be larger than the
  // gaps' total.
  const qreal w = (box.width() - gap * (cells - 1)) / cells;
  const qreal h = (box.height() - gap * (cells - 1)) / cells;
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  for (int row = 0; row < cells; ++row) {
    for (int col = 0; col < cells; ++col) {
      p.drawRoundedRect(QRectF(box.left() + col * (w + gap), box.top() + row * (h + gap), w, h), 1.5, 1.5);
    }
  }
}

void DrawArrow(QPainter& p, const QRectF& box, const QColor& colour, bool left) {
  // The two directions mirror each other: in a box 20 wide the left arrow has its tip at 5 and
  // tails at 14, the right one its tip at 15 and tails at 6.
  const qreal tipX = left ? box.left() + box.width() * 0.25 : box.right() - box.width() * 0.25;
  const qreal tailX = left ? box.right() - box.width() * 0.3 : box.left() + box.width() * 0.3;
  QPainterPath chevron;
  chevron.moveTo(tailX, box.top() + box.height() * 0.15);
  chevron.lineTo(tipX, box.center().y());
  chevron.lineTo(tailX, box.bottom() - box.height() * 0.15);
  p.setPen(QPen(colour, box.width() * 0.16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(chevron);
}

void DrawEye(QPainter& p, const QRectF& box, const QColor& colour) {
  QPainterPath eye;
  eye.moveTo(box.left(), box.center().y());
  // The control point lies outside the box, but a quadratic curve only gets halfway to it: at
  // height 20 it is at -6 and the lid peaks at 2.
  eye.quadTo(box.center().x(), box.top() - box.height() * 0.3, box.right(), box.center().y());
  eye.quadTo(box.center().x(), box.bottom() + box.height() * 0.3, box.left(), box.center().y());
  p.setPen(QPen(colour, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(eye);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  const qreal r = box.height() * 0.28;
  p.drawEllipse(box.center(), r, r);
}

void DrawCamera(QPainter& p, const QRectF& box, const QColor& colour) {
  const QRectF body(box.left(), box.top() + box.height() * 0.25, box.width() * 0.72, box.height() * 0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(body, 2.0, 2.0);
  // The lens starts one unit right of the body, leaving a visible gap, and flares one unit above
  // and below it.
  const QPolygonF lens{QPointF(body.right() + 1, body.center().y()),
                       QPointF(box.right(), body.top() - 1), QPointF(box.right(), body.bottom() + 1)};
  p.drawPolygon(lens);
}

void DrawPerson(QPainter& p, const QRectF& box, const QColor& body, const QColor& background) {
  // This paints over the whole box, so anything meant to show on top must be drawn afterwards.
  p.fillRect(box, background);
  const qreal headR = box.width() * 0.2;
  const QPointF headCentre(box.center().x(), box.top() + box.height() * 0.36);
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  p.drawEllipse(headCentre, headR, headR * 1.12);
  QPainterPath shoulders;
  const qreal top = box.top() + box.height() * 0.62;
  shoulders.moveTo(box.left() + box.width() * 0.12, box.bottom());
  // The curve rises three quarters of the way to its control points, peaking at about 0.715 of the
  // height. In a square box the head ends near 0.584, so the two stay apart.
  shoulders.cubicTo(box.left() + box.width() * 0.12, top, box.right() - box.width() * 0.12, top,
                    box.right() - box.width() * 0.12, box.bottom());
  shoulders.closeSubpath();
  p.drawPath(shoulders);
}

void DrawBell(QPainter& p, const QRectF& box, const QColor& colour) {
  QPainterPath bell;
  const qreal cx = box.center().x();
  bell.moveTo(box.left(), box.bottom() - box.height() * 0.18);
  bell.cubicTo(box.left() + box.width() * 0.18, box.bottom() - box.height() * 0.35, box.left() + box.width() * 0.12,
               box.top(), cx, box.top());
  bell.cubicTo(box.right() - box.width() * 0.12, box.top(), box.right() - box.width() * 0.18,
               box.bottom() - box.height() * 0.35, box.right(), box.bottom() - box.height() * 0.18);
  bell.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(bell);
  const qreal r = box.width() * 0.12;
  // The clapper touches the bottom of the box and overlaps the bell: in a box of 20 it spans 15.2
  // to 20 while the bell ends at 16.4.
  p.drawEllipse(QPointF(cx, box.bottom() - r), r, r);
}

// One look value carries both tick and condition, so only Selected shows a tick and a ticked box
// cannot also appear disabled or hovered.
void DrawCheckBox(QPainter& p, const QRectF& cell, State look, bool rounded) {
  const QRectF box = cell.adjusted(2.5, 2.5, -2.5, -2.5);
  const qreal radius = rounded ? 3.5 : 1.5;
  const QColor border = look == State::Disabled ? colours::kDisabled
                        : look == State::Hover  ? colours::kAccent
                                                : QColor(170, 200, 240);
  p.setPen(QPen(border, 1.0));
  p.setBrush(look == State::Selected ? QColor(18, 110, 200) : colours::kBackgroundDeep);
  p.drawRoundedRect(box, radius, radius);
  if (look != State::Selected) return;
  QPainterPath tick;
  // These offsets are fixed units and do not scale with the cell. An 18 unit cell gives a box from
  // 2.5 to 15.5 and a tick through (4.7, 9), (7.1, 13.1) and (13.5, 4.9).
  tick.moveTo(box.left() + 2.2, box.center().y());
  tick.lineTo(box.left() + 4.6, box.bottom() - 2.4);
  tick.lineTo(box.right() - 2.0, box.top() + 2.4);
  p.setPen(QPen(rounded ? colours::kAccent : QColor(Qt::white), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
}

}  // namespace skin
