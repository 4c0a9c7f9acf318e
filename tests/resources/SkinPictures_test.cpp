// The skin folder holds every picture the dialogs and controls load, in the geometry they rely on.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <string>
#include <vector>

#include "tests/resources/QtApp.h"

namespace {

QString SkinPath(const char* name) { return QString(TELVANE_SKIN_DIR) + "/" + name; }

QImage LoadSkin(const char* name) {
  skintest::EnsureQtApp();
  QImage image;
  image.load(SkinPath(name));
  return image;
}

// Four-state strips: normal, hover, selected, disabled side by side. The buttons cut the picture into four
// equal states and size themselves to one state (mode 4).
TEST(SkinPictures, ButtonStripsHaveFourDistinctStatesOfTheExpectedSize) {
  struct Case {
    const char* name;
    int stateWidth;
    int height;
  };
  const Case cases[] = {
      {"close.bmp", 32, 32},  // the dialog base places its close box at 32 x 32
      {"normbnt.png", 80, 28},
      {"defdlgbnt.png", 80, 28},
      {"login_btn.png", 140, 36},
      {"tab/preview.png", 115, 44},  // the caption starts 24 pixels in; the icon fits before it
      {"tab/device.png", 115, 44},
      {"sysmenu/close.png", 22, 16},
      {"sysmenu/min.png", 22, 16},
      {"screen_split/win4.png", 32, 32},
      {"playback/play.png", 32, 32},
      {"toleft.png", 24, 24},
      {"toright.png", 24, 24},
  };
  for (const Case& c : cases) {
    const QImage strip = LoadSkin(c.name);
    ASSERT_FALSE(strip.isNull()) << c.name;
    EXPECT_EQ(strip.width(), 4 * c.stateWidth) << c.name;
    EXPECT_EQ(strip.height(), c.height) << c.name;
    std::vector<QImage> states;
    for (int s = 0; s < 4; ++s) states.push_back(strip.copy(s * c.stateWidth, 0, c.stateWidth, c.height));
    for (int a = 0; a < 4; ++a) {
      EXPECT_FALSE(states[a].isNull());
      for (int b = a + 1; b < 4; ++b) EXPECT_NE(states[a], states[b]) << c.name << ": states " << a << " and " << b;
    }
  }
}

// The check boxes show image 0 unchecked and image 2 checked of a 64 x 16 strip, like the built-in one.
TEST(SkinPictures, CheckBoxStripsMatchTheBuiltInGeometry) {
  for (const char* name : {"checkboxes.bmp", "pvf/pvf_chkbox.bmp"}) {
    const QImage strip = LoadSkin(name);
    ASSERT_EQ(strip.size(), QSize(64, 16)) << name;
    EXPECT_NE(strip.copy(0, 0, 16, 16), strip.copy(32, 0, 16, 16)) << name;
  }
  QFile bmp(SkinPath("checkboxes.bmp"));
  ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
  EXPECT_EQ(bmp.read(2), QByteArray("BM"));  // a real bitmap file, read the same way as PNG
}

TEST(SkinPictures, BackgroundsAndStillPictures) {
  // The style-100 title strip is drawn nine-grid with 40-pixel ends, the title placed in 938ths of the width;
  // the form dialogs use a 40-pixel title bar.
  const QImage title = LoadSkin("titlebg.png");
  EXPECT_EQ(title.size(), QSize(938, 40));
  // The dialog background colour RGB(0,34,93) is where the title strip fades to.
  const QColor bottom = title.pixelColor(469, 37);
  EXPECT_LT(std::abs(bottom.red() - 0) + std::abs(bottom.green() - 34) + std::abs(bottom.blue() - 93), 40);

  // The still picture replaces the busy animation inside its 80 x 80 display area.
  const QImage noSignal = LoadSkin("no_signal.png");
  ASSERT_FALSE(noSignal.isNull());
  EXPECT_LE(noSignal.width(), 80);
  EXPECT_LE(noSignal.height(), 80);

  for (const char* name : {"head.png", "aiface/head.png"}) {
    const QImage head = LoadSkin(name);
    ASSERT_FALSE(head.isNull()) << name;
    EXPECT_GT(head.height(), head.width()) << name;  // a portrait, as the face pictures it stands in for
  }
}

// The busy animation and the alarm indicator: real animations with the frame count and delays we drew,
// each frame with a graphic control extension, playing for ever.
TEST(SkinPictures, AnimationsDecodeIntoTheirFrames) {
  struct Case {
    const char* name;
    QSize size;
    int frames;
    int delayMs;
  };
  const Case cases[] = {{"loading.gif", QSize(80, 80), 12, 80}, {"alarm.gif", QSize(16, 16), 6, 150}};
  skintest::EnsureQtApp();
  for (const Case& c : cases) {
    QImageReader reader(SkinPath(c.name));
    ASSERT_TRUE(reader.canRead()) << c.name;
    EXPECT_EQ(QByteArray(reader.format()), QByteArray("gif"));
    EXPECT_EQ(reader.size(), c.size) << c.name;
    EXPECT_EQ(reader.loopCount(), -1) << c.name;  // for ever
    std::vector<QImage> frames;
    QImage frame;
    while (reader.read(&frame)) {
      frames.push_back(frame);
      EXPECT_EQ(reader.nextImageDelay(), c.delayMs) << c.name << " frame " << frames.size();
    }
    EXPECT_EQ(static_cast<int>(frames.size()), c.frames) << c.name;
    ASSERT_GE(frames.size(), 2u);
    EXPECT_NE(frames[0], frames[1]) << c.name;

    QFile file(SkinPath(c.name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count(QByteArray("\x21\xF9\x04", 3)), c.frames) << c.name;
  }
}

}  // namespace
