// The program's compiled resources (Telvane.rc): the add/edit dialog's template, the built-in bitmaps and
// cursors as the controls load them, and the built-in language table.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <set>
#include <string>

#include "platform/ui/app.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resource.h"
#include "platform/ui/window.h"
#include "resources/resource.h"

namespace {

class ProgramResources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument 0 keeps a platform the caller has already chosen. This must come before
    // the application is created, since Qt picks its platform plugin then.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::EnsureApplication();
  }
};

// Returns a pointer into the template's own array, or null if no item has the id, so callers check
// it before reading fields.
const ui::DialogItemTemplate* FindItem(const ui::DialogTemplate& dialog, int id) {
  for (int i = 0; i < dialog.itemCount; ++i) {
    if (dialog.items[i].id == id) return &dialog.items[i];
  }
  return nullptr;
}

TEST_F(ProgramResources, AddEditDialogTemplateHasTheFormFrameSaveButtonAndHiddenCloseBox) {
  const ui::DialogTemplate* dialog = ui::FindDialogTemplate(IDD_UPDATE_DLG);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->cx, 419);
  EXPECT_EQ(dialog->cy, 269);
  struct Expected {
    int id;
    const wchar_t* text;
    short x, y, cx, cy;
    bool visible;
  };
  const Expected items[] = {
      {IDC_BNT_SAVE, L"保存", 324, 247, 64, 17, true},
      {IDC_BTN_CLOSE, L"X", 397, 0, 16, 14, false},
      {IDC_GROUP_FORM, L"", 7, 7, 400, 230, true},
  };
  // Together with the three lookups below, the count shows that the template holds no further
  // controls.
  EXPECT_EQ(dialog->itemCount, 3);
  for (const Expected& e : items) {
    const ui::DialogItemTemplate* item = FindItem(*dialog, e.id);
    // Stops the test here, as the lines below read through the pointer.
    ASSERT_NE(item, nullptr) << e.id;
    EXPECT_STREQ(item->text, e.text) << e.id;
    EXPECT_EQ(item->x, e.x) << e.id;
    EXPECT_EQ(item->y, e.y) << e.id;
    EXPECT_EQ(item->cx, e.cx) << e.id;
    EXPECT_EQ(item->cy, e.cy) << e.id;
    EXPECT_EQ((item->style & WS_VISIBLE) != 0, e.visible) << e.id;
  }
  // The button kind is a number in the low bits, not a set of flags, so it is masked out and
  // compared as a whole. The loop has already shown that the item exists.
  EXPECT_EQ(FindItem(*dialog, IDC_GROUP_FORM)->style & BS_TYPEMASK, static_cast<DWORD>(BS_GROUPBOX));
}

// A loaded resource bitmap, read back through a memory DC as the controls draw it.
class LoadedBitmap {
 public:
  // If loading fails, nothing is selected and m_info stays zero, so the size reads as 0 x 0. Tests
  // assert ok() before they read pixels.
  explicit LoadedBitmap(UINT id) {
    m_ok = m_bitmap.LoadBitmap(id) != FALSE;
    if (!m_ok) return;
    m_bitmap.GetBitmap(&m_info);
    m_dc.CreateCompatibleDC(nullptr);
    m_old = m_dc.SelectObject(&m_bitmap);
  }
  // Puts the former bitmap back while both objects still exist, so that neither is destroyed while
  // the other uses it.
  ~LoadedBitmap() {
    if (m_ok) m_dc.SelectObject(m_old);
  }
  bool ok() const { return m_ok; }
  int width() const { return m_info.bmWidth; }
  int height() const { return m_info.bmHeight; }
  COLORREF At(int x, int y) const { return m_dc.GetPixel(x, y); }
  // The pixels of one cell of a strip, row by row.
  std::basic_string<COLORREF> Cell(int index, int cellWidth) const {
    // A string of colours serves as a list that can be compared and printed by the test macros as
    // a whole.
    std::basic_string<COLORREF> pixels;
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < cellWidth; ++x) pixels.push_back(At(index * cellWidth + x, y));
    return pixels;
  }

 private:
  bool m_ok = false;
  CBitmap m_bitmap;
  BITMAP m_info{};
  // Declared after the bitmap, so it is destroyed before it.
  CDC m_dc;
  CBitmap* m_old = nullptr;
};

TEST_F(ProgramResources, CheckBoxStripShowsCheckedOnlyInImageTwo) {
  LoadedBitmap strip(IDB_CHECKBOX_STRIP);
  ASSERT_TRUE(strip.ok());
  ASSERT_EQ(strip.width(), 64);
  ASSERT_EQ(strip.height(), 16);
  // 64 pixels make four cells of 16. Cell 0 is the reference that cells 1 and 3 must equal and
  // cell 2 must not.
  const auto unchecked = strip.Cell(0, 16);
  EXPECT_EQ(strip.Cell(1, 16), unchecked);
  EXPECT_EQ(strip.Cell(3, 16), unchecked);
  EXPECT_NE(strip.Cell(2, 16), unchecked);
  EXPECT_EQ(strip.At(0, 0), RGB(0, 34, 93));  // drawn on the dialogs' background
}

TEST_F(ProgramResources, CalendarToolbarGlyphsSitOnMagentaInTenCells) {
  LoadedBitmap strip(IDB_CALENDAR_TOOLBAR);
  ASSERT_TRUE(strip.ok());
  ASSERT_EQ(strip.width(), 100);
  ASSERT_EQ(strip.height(), 9);
  const COLORREF magenta = RGB(255, 0, 255);
  const auto blank = std::basic_string<COLORREF>(10 * 9, magenta);
  for (int cell = 0; cell < 10; ++cell) {
    const auto pixels = strip.Cell(cell, 10);
    // Only the transparent colour and the one glyph colour of the half: no blended edges.
    std::set<COLORREF> colours(pixels.begin(), pixels.end());
    // The strip holds two halves of five cells, and the middle one of each, cells 2 and 7, is
    // empty.
    if (cell % 5 == 2) {
      EXPECT_EQ(pixels, blank) << "cell " << cell << " is the blank one";
    } else {
      // Exactly two colours: magenta and one for the glyph. Blended edges would add more and leave
      // a fringe once magenta is made transparent.
      EXPECT_EQ(colours.size(), 2u) << "cell " << cell;
      EXPECT_TRUE(colours.count(magenta)) << "cell " << cell;
    }
  }
  // The highlighted half shows the same glyphs in another colour.
  for (int cell : {0, 1, 3, 4}) {
    auto normal = strip.Cell(cell, 10), highlighted = strip.Cell(cell + 5, 10);
    EXPECT_NE(normal, highlighted);
    // Compares only whether a pixel is background, so the shapes must agree while the colours may
    // differ.
    for (size_t i = 0; i < normal.size(); ++i) EXPECT_EQ(normal[i] == magenta, highlighted[i] == magenta);
  }
  // The single left and right arrows point opposite ways: the right one is the left one mirrored.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(strip.At(10 + x, y) == magenta, strip.At(30 + 9 - x, y) == magenta) << x << "," << y;
}

TEST_F(ProgramResources, HandCursorsLoadWithTheirHotSpots) {
  struct Case {
    UINT id;
    int hotX, hotY;
  };
  for (const Case c : {Case{IDC_CURSOR_HAND_GRAB, 16, 16}, Case{IDC_CURSOR_HAND_POINT, 12, 2}}) {
    const ui::FileResource* file = ui::FindFileResource(L"CURSOR", c.id);
    ASSERT_NE(file, nullptr) << c.id;
    // 22 bytes are the 6-byte file header and one 16-byte directory entry, so the fixed offsets
    // read below lie inside the data.
    ASSERT_GT(file->size, 22u);
    EXPECT_EQ(file->data[2], 2) << "a cursor file, not an icon";
    // In a cursor file the directory entry holds the hot spot at bytes 10 to 13, as two 16-bit
    // numbers with the low byte first.
    EXPECT_EQ(file->data[10] | file->data[11] << 8, c.hotX);
    EXPECT_EQ(file->data[12] | file->data[13] << 8, c.hotY);
    const QImage image = QImage::fromData(file->data, static_cast<int>(file->size), "CUR");
    ASSERT_FALSE(image.isNull()) << c.id;
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(image.pixel(0, 31)), 0) << "the corner stays transparent";
    // Looks one pixel below the hot spot: for the pointing hand that is (12, 3).
    EXPECT_EQ(qAlpha(image.pixel(c.hotX, c.hotY + 1)), 255) << "the hand lies under its hot spot";
    // The checks above read the raw file; this one goes the way a control does, through
    // LoadCursor.
    EXPECT_NE(LoadCursor(nullptr, MAKEINTRESOURCE(c.id)), nullptr) << c.id;
  }
}

TEST_F(ProgramResources, BuiltInLanguageTableIsTheSkinFoldersLangXml) {
  // The resource is found by name, not by number, and the quotation marks are part of that name.
  const ui::FileResource* lang = ui::FindFileResource(L"XML", 0, L"\"LANG.XML\"");
  ASSERT_NE(lang, nullptr);
  // The length is passed along, so the text does not depend on a terminating zero in the resource
  // data.
  const std::string text(reinterpret_cast<const char*>(lang->data), lang->size);
  EXPECT_NE(text.find("<CCFGShowDlg_dlgtitleinfo>"), std::string::npos);
  EXPECT_NE(text.find("lan=\"en-us\""), std::string::npos);
}

}  // namespace
