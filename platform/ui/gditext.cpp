// Text output: DrawText with its formats, TextOut/ExtTextOut and text measurement.
#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>
#include <cwchar>

#include "platform/ui/gdi_qt.h"
#include "platform/ui/textwatch.h"

using namespace ui;
using namespace ui::detail;

namespace {

// A line laid out for drawing: its text and the index of the character a "&" prefix underlines (-1: none).
struct TextLine {
  QString text;
  int underline = -1;
};

// A negative length means the text ends at its terminator; otherwise exactly that many characters
// are taken, and no terminator is needed. Null text gives an empty string whatever the length.
QString ToQString(LPCWSTR text, int length) {
  if (text == nullptr) return QString();
  const size_t n = length < 0 ? wcslen(text) : static_cast<size_t>(length);
  return QString::fromWCharArray(text, static_cast<qsizetype>(n));
}

// Removes "&" prefixes ("&&" is a literal "&") and notes which character the last prefix underlines.
TextLine StripPrefixes(const QString& text) {
  TextLine line;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // The bounds test leaves a "&" at the very end as an ordinary character. "Save && E&xit"
    // becomes "Save & Exit" with underline 8, the x.
    if (text[i] == u'&' && i + 1 < text.size()) {
      ++i;
      // The index is taken before the character is appended, so it counts positions in the
      // stripped text, not in the source.
      if (text[i] != u'&') line.underline = static_cast<int>(line.text.size());
    }
    line.text += text[i];
  }
  return line;
}

QString ExpandTabs(const QString& text) {
  QString out;
  for (QChar c : text) {
    if (c == u'\t') {
      // Adds at least one space and then fills up to the next multiple of eight characters: "ab"
      // and a tab give eight characters, while a tab after eight characters gives sixteen. Stops
      // are counted in characters, not pixels.
      do out += u' ';
      while (out.size() % 8 != 0);
    } else {
      out += c;
    }
  }
  return out;
}

// One threshold in place of a table of ranges: kana, Han characters, Hangul syllables and
// fullwidth forms all lie above it.
bool IsCjk(QChar c) { return c.unicode() >= 0x2E80; }

// Greedy word wrapping: breaks after spaces and between East Asian characters; a single word wider than the
// line stays whole, as on Windows.
QStringList WrapLine(const QString& text, const QFontMetrics& metrics, int width) {
  QStringList lines;
  QString current;
  qsizetype i = 0;
  while (i < text.size()) {
    // The next unit: a run of non-space Latin characters, a single CJK character, or a run of spaces.
    qsizetype end = i + 1;
    if (text[i].isSpace()) {
      while (end < text.size() && text[end].isSpace()) ++end;
    } else if (!IsCjk(text[i])) {
      while (end < text.size() && !text[end].isSpace() && !IsCjk(text[end])) ++end;
    }
    const QString unit = text.mid(i, end - i);
    // Spaces never cause a break; they stay at the end of the line and are trimmed below. With
    // room for eight fixed-width characters, "one two three" collects "one two ", then "three"
    // would make 13, so it starts the next line. The test for an empty line lets an overlong word
    // stand alone without a blank line before it.
    if (!current.isEmpty() && !unit[0].isSpace() && metrics.horizontalAdvance(current + unit) > width) {
      lines << current;
      current.clear();
    }
    if (!(current.isEmpty() && unit[0].isSpace() && !lines.isEmpty())) current += unit;
    i = end;
  }
  // Added even when empty, so a blank paragraph still yields one line and keeps its height.
  lines << current;
  // Trailing spaces would otherwise count in the measured width and shift centred and
  // right-aligned lines.
  for (QString& line : lines) {
    while (line.size() > 0 && line.back().isSpace()) line.chop(1);
  }
  return lines;
}

std::vector<TextLine> LayOutLines(const QString& raw, UINT format, const QFontMetrics& metrics, int width) {
  QString text = (format & DT_EXPANDTABS) ? ExpandTabs(raw) : raw;
  QStringList paragraphs;
  if (format & DT_SINGLELINE) {
    // Line breaks become spaces one character at a time, so a "\r\n" pair leaves two spaces.
    paragraphs << QString(text).replace(u'\r', u' ').replace(u'\n', u' ');
  } else {
    // The pair is replaced first so that "\r\n" counts as one break; converting single "\r"
    // characters first would turn each pair into two breaks and add a blank line.
    paragraphs = text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n').split(u'\n');
  }
  std::vector<TextLine> lines;
  for (const QString& paragraph : paragraphs) {
    // Prefixes are removed before wrapping, so that the "&" characters, which are not drawn, do
    // not count in the line widths.
    TextLine stripped = (format & DT_NOPREFIX) ? TextLine{paragraph, -1} : StripPrefixes(paragraph);
    if ((format & DT_HIDEPREFIX) != 0) stripped.underline = -1;
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
      const QStringList wrapped = WrapLine(stripped.text, metrics, width);
      int offset = 0;
      for (const QString& piece : wrapped) {
        // The underline index is relative to the paragraph and is moved to the current piece.
        // Outside the piece it becomes -1; an index that was -1 stays negative because the offset
        // only grows.
        const int u = stripped.underline - offset;
        lines.push_back(TextLine{piece, u >= 0 && u < piece.size() ? u : -1});
        offset += static_cast<int>(piece.size());
        // Spaces dropped at a break do not count towards the next line's underline offset exactly; good enough
        // for the one underlined character a prefix marks.
      }
    } else {
      lines.push_back(stripped);
    }
  }
  return lines;
}

void Elide(TextLine& line, UINT format, const QFontMetrics& metrics, int width) {
  if (!(format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))) return;
  if (metrics.horizontalAdvance(line.text) <= width) return;
  // The path format takes precedence over the other two when several are set.
  const Qt::TextElideMode mode = (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
  line.text = metrics.elidedText(line.text, mode, std::max(0, width));
  // Forgets the underline if it falls in the last three characters, where an ellipsis may now
  // stand, or past the shortened text. With ten characters left, indexes 0 to 6 keep theirs.
  if (line.underline >= line.text.size() - 3) line.underline = -1;
}

int LineHeight(const QFontMetrics& metrics, UINT format) {
  // A font may report a negative leading, which is treated as zero so that lines do not move
  // closer together.
  return metrics.height() + ((format & DT_EXTERNALLEADING) ? std::max(0, metrics.leading()) : 0);
}

// Here y is the top of the line, while Qt draws text from the baseline, hence the added ascent.
// The background goes first so that it does not cover the text. The caller must already have set
// the painter's font and pen.
void DrawLine(QPainter& painter, const Dc& dc, const QFontMetrics& metrics, const TextLine& line, int x, int y,
              int lineHeight) {
  const int width = metrics.horizontalAdvance(line.text);
  if (dc.state.bkMode == OPAQUE && width > 0) painter.fillRect(QRect(x, y, width, lineHeight), ToQColor(dc.state.bkColor));
  painter.drawText(QPoint(x, y + metrics.ascent()), line.text);
  if (line.underline >= 0 && line.underline < line.text.size()) {
    // The underline starts after the width of the text before the marked character and sits one
    // pixel below the baseline row.
    const int left = x + metrics.horizontalAdvance(line.text.left(line.underline));
    const int charWidth = metrics.horizontalAdvance(line.text.mid(line.underline, 1));
    painter.fillRect(QRect(left, y + metrics.ascent() + 1, charWidth, 1), ToQColor(dc.state.textColor));
  }
}

// Tells the text watcher where the lines of a DrawText go, before any ellipsis, and the room they had.
void ReportLines(HDC hdc, const QString& raw, const std::vector<TextLine>& lines, UINT format,
                 const QFontMetrics& metrics, const RECT& rect, int lineHeight) {
  const int boxWidth = rect.right - rect.left;
  int widest = 0;
  for (const TextLine& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line.text));
  const int height = lineHeight * static_cast<int>(lines.size());
  int left = rect.left;
  if (format & DT_CENTER) left = rect.left + (boxWidth - widest) / 2;
  else if (format & DT_RIGHT) left = rect.right - widest;
  int top = rect.top;
  // Repeats the vertical placement in DrawText; the two must change together, or the reported box
  // will no longer match the drawn text.
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) top = rect.top + (rect.bottom - rect.top - lineHeight) / 2;
  else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) top = rect.bottom - lineHeight;
  // Stands for unlimited room. Limits of 2 to the 20th, rather than the largest int, leave space
  // to subtract the edges without overflow.
  const RECT room = (format & DT_NOCLIP) ? RECT{-(1 << 20), -(1 << 20), 1 << 20, 1 << 20} : rect;
  ReportDrawnText(hdc, raw.toStdWString(), RECT{left, top, left + widest, top + height}, room);
}

}  // namespace

int DrawText(HDC hdc, LPCWSTR text, int length, LPRECT rect, UINT format) {
  DcPtr dc = LookupDc(hdc);
  if (!dc || rect == nullptr) return 0;
  const QFont font = FontFor(dc->state);
  const QFontMetrics metrics(font);
  const int lineHeight = LineHeight(metrics, format);
  const QString raw = ToQString(text, length);
  const int boxWidth = rect->right - rect->left;

  // Empty text draws and reports nothing, but a single-line measurement still gives one line of
  // height, with zero width.
  if (raw.isEmpty()) {
    if (format & DT_CALCRECT) {
      rect->right = rect->left;
      rect->bottom = rect->top + ((format & DT_SINGLELINE) ? lineHeight : 0);
    }
    return (format & DT_SINGLELINE) ? lineHeight : 0;
  }

  std::vector<TextLine> lines = LayOutLines(raw, format, metrics, boxWidth);
  if (format & DT_SINGLELINE) lines.resize(1);
  const int textHeight = lineHeight * static_cast<int>(lines.size());

  // Measures only: nothing is drawn, and left and top stay as they were. The incoming width
  // controls the wrapping, yet the result can be wider if a single word does not fit. Three lines
  // of 16 from top 10 give bottom 58 and a return value of 48.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const TextLine& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line.text));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + textHeight;
    return textHeight;
  }

  // Must come before Elide, which changes the lines in place; the watcher gets the full widths.
  if (WatchingTexts()) ReportLines(hdc, raw, lines, format, metrics, *rect, lineHeight);
  for (TextLine& line : lines) Elide(line, format, metrics, boxWidth);

  int top = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      top = rect->bottom - lineHeight;
  }

  // Where each line goes: aligned within the rectangle, one line height apart.
  std::vector<QPoint> origins;
  QRect bounds;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int width = metrics.horizontalAdvance(lines[i].text);
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (boxWidth - width) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - width;
    origins.emplace_back(x, top + lineHeight * static_cast<int>(i));
    // The two extra pixels leave room for glyphs that reach past their advance width. The first
    // union with the null rectangle simply yields the first line's box.
    bounds |= QRect(origins.back(), QSize(width + 2, lineHeight));
  }
  const QRegion clip(QRect(rect->left, rect->top, boxWidth, rect->bottom - rect->top));
  PaintOnDc(
      hdc, bounds,
      [&](QPainter& painter, Dc& d) {
        painter.setFont(font);
        painter.setPen(ToQColor(d.state.textColor));
        for (size_t i = 0; i < lines.size(); ++i)
          DrawLine(painter, d, metrics, lines[i], origins[i].x(), origins[i].y(), lineHeight);
      },
      (format & DT_NOCLIP) ? nullptr : &clip);

  // For these formats the result runs from the top of the rectangle to the bottom of the text: a
  // 16-pixel line centred in a 40-pixel box starts at 12 and returns 28.
  if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) return top - rect->top + textHeight;
  return textHeight;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length, const INT*) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return FALSE;
  // Null text counts as empty whatever the length, so a call can be made just to fill the
  // rectangle with ETO_OPAQUE.
  const QString string = ToQString(text, text != nullptr ? static_cast<int>(length) : 0);
  const QFont font = FontFor(dc->state);
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(string);
  const UINT align = dc->state.textAlign;
  const bool updateCp = (align & TA_UPDATECP) != 0;
  // With TA_UPDATECP the position passed in is ignored and the DC's current position is used.
  if (updateCp) x = dc->state.currentPos.x(), y = dc->state.currentPos.y();

  int left = x;
  // The bits of TA_CENTER include TA_RIGHT, so centre is tested first and against the whole mask;
  // a plain bit test would take right-aligned text for centred.
  if ((align & TA_CENTER) == TA_CENTER)
    left = x - width / 2;
  else if (align & TA_RIGHT)
    left = x - width;
  int top = y;
  // Same pattern: the bits of TA_BASELINE include TA_BOTTOM.
  if ((align & TA_BASELINE) == TA_BASELINE)
    top = y - metrics.ascent();
  else if (align & TA_BOTTOM)
    top = y - metrics.height();

  const QRect textBox(left, top, width, metrics.height());
  QRect opaqueBox;
  // A RECT excludes its right and bottom edges, while a QRect built from two points includes both:
  // left 10 and right 20 become columns 10 to 19.
  if (rect != nullptr) opaqueBox = QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
  if (WatchingTexts() && !string.isEmpty()) {
    const bool clips = rect != nullptr && (options & ETO_CLIPPED);
    ReportDrawnText(hdc, string.toStdWString(), RECT{left, top, left + width, top + metrics.height()},
                    clips ? *rect : RECT{-(1 << 20), -(1 << 20), 1 << 20, 1 << 20});
  }
  const QRegion clip(opaqueBox);
  const bool clipped = rect != nullptr && (options & ETO_CLIPPED);
  PaintOnDc(
      hdc, textBox.united(opaqueBox),
      [&](QPainter& painter, Dc& d) {
        if ((options & ETO_OPAQUE) && !opaqueBox.isEmpty()) painter.fillRect(opaqueBox, ToQColor(d.state.bkColor));
        if (string.isEmpty()) return;
        if (d.state.bkMode == OPAQUE && !(options & ETO_OPAQUE)) painter.fillRect(textBox, ToQColor(d.state.bkColor));
        painter.setFont(font);
        painter.setPen(ToQColor(d.state.textColor));
        painter.drawText(QPoint(left, top + metrics.ascent()), string);
      },
      clipped ? &clip : nullptr);
  // Moves the current position so that the next call continues from this text. From x = 100 with a
  // width of 30 it becomes 130 for left alignment, 70 for right, and stays at 100 for centre.
  if (updateCp) dc->state.currentPos.rx() += ((align & TA_CENTER) == TA_CENTER) ? 0 : ((align & TA_RIGHT) ? -width : width);
  return TRUE;
}

BOOL TextOut(HDC hdc, int x, int y, LPCWSTR text, int length) {
  // A negative length is refused here, so the -1 that DrawText accepts for terminated text does
  // not work with this function.
  if (text == nullptr || length < 0) return FALSE;
  return ExtTextOut(hdc, x, y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
}

BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR text, int length, SIZE* size) {
  DcPtr dc = LookupDc(hdc);
  // Null text is accepted with a length of zero and gives width 0 with the full font height. Tabs
  // and "&" are measured as ordinary characters.
  if (!dc || size == nullptr || length < 0 || (text == nullptr && length > 0)) return FALSE;
  const QFontMetrics metrics(FontFor(dc->state));
  *size = SIZE{metrics.horizontalAdvance(ToQString(text, length)), metrics.height()};
  return TRUE;
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm) {
  DcPtr dc = LookupDc(hdc);
  if (!dc || tm == nullptr) return FALSE;
  const QFont font = FontFor(dc->state);
  const QFontMetrics metrics(font);
  // Weight, style flags, pitch and character set below come from the requested LOGFONT, while the
  // sizes come from the font Qt measures.
  const LOGFONT& lf = dc->state.font->logFont;
  *tm = TEXTMETRICW{};
  tm->tmHeight = metrics.height();
  tm->tmAscent = metrics.ascent();
  tm->tmDescent = metrics.descent();
  tm->tmInternalLeading = std::max(0, metrics.height() - font.pixelSize());
  tm->tmExternalLeading = std::max(0, metrics.leading());
  tm->tmAveCharWidth = metrics.averageCharWidth();
  tm->tmMaxCharWidth = metrics.maxWidth();
  // A weight of zero in a LOGFONT means no preference, so it is reported as normal.
  tm->tmWeight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = lf.lfItalic;
  tm->tmUnderlined = lf.lfUnderline;
  tm->tmStruckOut = lf.lfStrikeOut;
  tm->tmPitchAndFamily = lf.lfPitchAndFamily;
  tm->tmCharSet = lf.lfCharSet;
  return TRUE;
}

// The face actually used (the CJK font for the Chinese system faces).
int GetTextFace(HDC hdc, int count, LPWSTR face) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return 0;
  const std::wstring name = QFontInfo(FontFor(dc->state)).family().toStdWString();
  // The size query includes the terminator, but the count returned after copying does not. "Arial"
  // gives 6 here; with room for 4 characters the copy is "Ari" and the result is 3.
  if (face == nullptr) return static_cast<int>(name.size()) + 1;
  if (count <= 0) return 0;
  const size_t n = std::min(name.size(), static_cast<size_t>(count - 1));
  std::wmemcpy(face, name.data(), n);
  face[n] = 0;
  return static_cast<int>(n);
}
