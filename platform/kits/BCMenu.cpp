/*
 * Measures and paints menu items in one fixed look and attaches that look to menu handles. The
 * creating and loading calls let CMenu produce the handle first and then hand it to SetLook, which
 * registers one painter shared by the whole process. The painter has no fields: sizes come from
 * ItemSize, and PaintItem relies on the same widths, fonts and label splitting, so a change in one
 * needs the matching change in the other.
 */
#include "platform/kits/BCMenu.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QSize>
#include <QString>

namespace {

QColor Colour(COLORREF value) { return QColor(GetRValue(value), GetGValue(value), GetBValue(value)); }

// The label of an item: the part before a tab, "&" markers dropped ("&&" is one "&").
QString Label(const std::wstring& text, QString* shortcut) {
  const size_t tab = text.find(L'\t');
  // With no tab, substr(0, npos) below takes the whole text and the shortcut is emptied.
  // "&Open\tCtrl+O" gives the label "Open" and the shortcut "Ctrl+O".
  if (shortcut) *shortcut = tab == std::wstring::npos ? QString() : QString::fromStdWString(text.substr(tab + 1));
  const std::wstring head = text.substr(0, tab);
  QString label;
  for (size_t i = 0; i < head.size(); ++i) {
    // A lone marker is skipped, even at the end of the text; for a pair the index moves to the
    // second "&", which is then appended. "A&&B&C" becomes "A&BC".
    if (head[i] == L'&') {
      if (i + 1 < head.size() && head[i + 1] == L'&') ++i;
      else continue;
    }
    label += QChar(static_cast<char16_t>(head[i]));
  }
  return label;
}

class LookPainter : public ui::MenuPainter {
 public:
  QSize ItemSize(const ui::MenuItemLook& item, const QFont& font) const override {
    if (item.separator) return QSize(BCMenu::kBandWidth + 2 * BCMenu::kTextGap, BCMenu::kSeparatorHeight);
    QFont used = font;
    // Default items are painted bold, so they are measured bold too; otherwise the label could
    // outgrow its row.
    used.setBold(item.isDefault);
    const QFontMetrics metrics(used);
    QString shortcut;
    const QString label = Label(item.text, &shortcut);
    // A label 60 wide needs 28 + 8 + 60 + 20 = 116 pixels. A shortcut 40 wide adds 24 + 40, giving
    // 180, which keeps at least 24 pixels between the two texts.
    int width = BCMenu::kBandWidth + BCMenu::kTextGap + metrics.horizontalAdvance(label) + BCMenu::kArrowWidth;
    if (!shortcut.isEmpty()) width += 3 * BCMenu::kTextGap + metrics.horizontalAdvance(shortcut);
    return QSize(width, std::max(BCMenu::kItemHeight, metrics.height() + 8));
  }

  void PaintPanel(QPainter& painter, const QRect& rect) const override {
    painter.save();
    painter.fillRect(rect, Colour(BCMenu::kBackColor));
    painter.fillRect(QRect(rect.left(), rect.top(), BCMenu::kBandWidth + 1, rect.height()), Colour(BCMenu::kBandColor));
    // The frame comes after both fills, which would cover it. A one-pixel pen draws one pixel
    // beyond a rectangle's width and height, so the rectangle is shrunk by one to stay inside the
    // panel.
    painter.setPen(Colour(BCMenu::kFrameColor));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
  }

  void PaintItem(QPainter& painter, const QRect& rect, const ui::MenuItemLook& item, const QFont& font) const override {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect band(rect.left(), rect.top(), BCMenu::kBandWidth, rect.height());
    // The row repaints its own background and band, so an earlier highlight or tick does not
    // remain when the item's state changes.
    painter.fillRect(rect, Colour(BCMenu::kBackColor));
    painter.fillRect(band, Colour(BCMenu::kBandColor));
    if (item.separator) {
      const int y = rect.top() + rect.height() / 2;
      painter.setPen(Colour(BCMenu::kFrameColor));
      painter.drawLine(band.right() + BCMenu::kTextGap / 2, y, rect.right() - 2, y);
      // This early exit needs its own restore to balance the save at the top.
      painter.restore();
      return;
    }
    if (item.selected && !item.grayed) {
      // In a 100 x 24 row the outline covers x 2 to 97 and y 1 to 22, leaving two pixels free at
      // the sides and one above and below. It also crosses the band, so the tick has to be drawn
      // later.
      const QRect frame = rect.adjusted(2, 1, -3, -2);
      painter.fillRect(frame, Colour(BCMenu::kSelectFill));
      painter.setPen(Colour(BCMenu::kSelectFrame));
      painter.drawRect(frame);
    }
    const QColor text = Colour(item.grayed ? BCMenu::kGrayTextColor : BCMenu::kTextColor);
    if (item.checked) {
      // A tick in a small box, centred in the band.
      const QRect box(band.center().x() - 7, band.center().y() - 7, 14, 14);
      painter.setPen(Colour(BCMenu::kSelectFrame));
      painter.fillRect(box, Colour(BCMenu::kSelectFill));
      painter.drawRect(box);
      painter.setRenderHint(QPainter::Antialiasing, true);
      QPen tick(item.grayed ? text : Colour(BCMenu::kCheckColor), 2);
      painter.setPen(tick);
      QPainterPath path;
      // With the box at 0,0 the tick runs (3,6), (6,10), (11,3). Antialiasing is on just for these
      // slanted strokes, and off again afterwards.
      path.moveTo(box.left() + 3, box.center().y());
      path.lineTo(box.left() + 6, box.bottom() - 3);
      path.lineTo(box.right() - 2, box.top() + 3);
      painter.drawPath(path);
      painter.setRenderHint(QPainter::Antialiasing, false);
    }
    QFont used = font;
    used.setBold(item.isDefault);
    painter.setFont(used);
    painter.setPen(text);
    QString shortcut;
    const QString label = Label(item.text, &shortcut);
    const QRect textRect(band.right() + 1 + BCMenu::kTextGap, rect.top(),
                         rect.width() - BCMenu::kBandWidth - BCMenu::kTextGap - BCMenu::kArrowWidth, rect.height());
    // Label and shortcut share one rectangle, aligned to opposite edges; the width from ItemSize
    // is what keeps them apart.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    if (!shortcut.isEmpty()) painter.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shortcut);
    if (item.popup) {
      // A filled arrow pointing right.
      painter.setRenderHint(QPainter::Antialiasing, true);
      // In a row from x = 0 to 115 this gives x = 103, so the arrow spans 101 to 105, inside the
      // 20 pixels the text leaves free at the right.
      const int x = rect.right() - BCMenu::kArrowWidth / 2 - 2, y = rect.top() + rect.height() / 2;
      QPainterPath arrow;
      arrow.moveTo(x - 2, y - 4);
      arrow.lineTo(x + 2, y);
      arrow.lineTo(x - 2, y + 4);
      arrow.closeSubpath();
      painter.fillPath(arrow, text);
    }
    painter.restore();
  }
};

std::shared_ptr<ui::MenuPainter> Look() {
  // Created on first use and kept for the life of the process. HasLook compares pointers, so a
  // second instance would make it answer false for menus that have the look.
  static const std::shared_ptr<ui::MenuPainter> look = std::make_shared<LookPainter>();
  return look;
}

}  // namespace

BOOL BCMenu::SetLook(HMENU menu) {
  if (menu == nullptr || !::IsMenu(menu)) return FALSE;
  ui::SetMenuPainter(menu, Look());
  return TRUE;
}

bool BCMenu::HasLook(HMENU menu) { return menu != nullptr && ui::GetMenuPainter(menu) == Look(); }

// SetLook needs the handle that the base call stores in m_hMenu, hence the order; when the base
// call fails, it is not reached and the result is FALSE.
BOOL BCMenu::CreatePopupMenu() { return CMenu::CreatePopupMenu() && SetLook(m_hMenu); }
BOOL BCMenu::CreateMenu() { return CMenu::CreateMenu() && SetLook(m_hMenu); }
BOOL BCMenu::LoadMenu(UINT id) { return CMenu::LoadMenu(id) && SetLook(m_hMenu); }
