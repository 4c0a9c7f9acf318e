// Drawing of the skin pictures: the dark-blue palette of the client, four-state button strips and the small
// icons drawn on them. Everything is drawn with QPainter on QImage; no platform window is needed.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>

#include <functional>

namespace skin {

// The client's colours: the dialog background RGB(0,34,93) and the accent of selected tabs RGB(5,231,236).
namespace colours {
inline const QColor kBackground(0, 34, 93);
inline const QColor kBackgroundDeep(0, 20, 58);
inline const QColor kTitleTop(18, 66, 150);
inline const QColor kAccent(5, 231, 236);
inline const QColor kText(235, 242, 255);
inline const QColor kDisabled(120, 132, 155);
inline const QColor kAlarm(235, 45, 45);
}  // namespace colours

// The states of a strip, left to right.
enum class State { Normal = 0, Hover = 1, Selected = 2, Disabled = 3 };

// Draws one state into its cell; the painter is translated to the cell and antialiased.
using StatePainter = std::function<void(QPainter&, const QRectF& cell, State state)>;

// A strip of four cells of stateWidth x height: normal, hover, selected, disabled. Transparent background
// unless a fill colour is given (BMP pictures have no alpha).
QImage MakeStrip(int stateWidth, int height, const StatePainter& paint, const QColor& fill = Qt::transparent);

// A rounded button face in the state's colours; `strong` is the highlighted look of default buttons.
void DrawButtonFace(QPainter& p, const QRectF& cell, State state, bool strong = false, qreal radius = 4.0);

// The colour of icons and glyphs in the state.
QColor GlyphColour(State state);

// Icons, drawn centred in the box in the given colour.
void DrawCross(QPainter& p, const QRectF& box, const QColor& colour, qreal width);
void DrawMinus(QPainter& p, const QRectF& box, const QColor& colour, qreal width);
void DrawPlayTriangle(QPainter& p, const QRectF& box, const QColor& colour);
void DrawSplitGrid(QPainter& p, const QRectF& box, const QColor& colour, int cells);
void DrawArrow(QPainter& p, const QRectF& box, const QColor& colour, bool left);
void DrawEye(QPainter& p, const QRectF& box, const QColor& colour);
void DrawCamera(QPainter& p, const QRectF& box, const QColor& colour);
void DrawPerson(QPainter& p, const QRectF& box, const QColor& body, const QColor& background);
void DrawBell(QPainter& p, const QRectF& box, const QColor& colour);

// One check-box image in its cell: the box in the look of the state, with the tick when it is Selected.
// `rounded` is the softer look of the capture views.
void DrawCheckBox(QPainter& p, const QRectF& cell, State look, bool rounded);

}  // namespace skin
