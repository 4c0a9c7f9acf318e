// Shared by the UI foundation's tests: the Qt application (headless), the skin folder of the build tree as the
// program's skin folder, pictures written on the fly, and the canvas of a memory DC.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "platform/ui/app.h"
#include "platform/ui/gdi.h"
#include "tests/support/TestSkin.h"

namespace uibase {

class UiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    telvane::test::UseTestSkin(telvane::test::LanguageTable::kLeave);
  }
};

inline ::testing::Environment* const g_uiEnvironment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

// A horizontal strip of equal-width blocks in the given colours.
inline std::wstring WriteStrip(const QTemporaryDir& dir, const char* name, int width, int height,
                               const std::vector<QColor>& colors) {
  QImage picture(width, height, QImage::Format_ARGB32);
  const int block = width / static_cast<int>(colors.size());
  for (int x = 0; x < width; ++x) {
    const QColor color = colors[std::min(static_cast<size_t>(x / block), colors.size() - 1)];
    for (int y = 0; y < height; ++y) picture.setPixelColor(x, y, color);
  }
  const QString path = dir.filePath(name);
  picture.save(path);
  return path.toStdWString();
}

// A memory DC with its own bitmap, filled with one colour.
struct Canvas {
  Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255)) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(width, height, 1, 32, nullptr);
    old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, width, height, fill);
  }
  ~Canvas() { dc.SelectObject(old); }
  COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
  // True when some pixel of the rectangle has the colour.
  bool Contains(const RECT& rect, COLORREF color) const {
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int x = rect.left; x < rect.right; ++x)
        if (At(x, y) == color) return true;
    return false;
  }
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
};

}  // namespace uibase
