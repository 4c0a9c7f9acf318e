// A QGuiApplication for the drawing tests (fonts need one), started headless before the first test.
#pragma once

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace uitest {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "ui_test";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) m_app = new QGuiApplication(argc, argv);
  }

 private:
  QGuiApplication* m_app = nullptr;
};

inline ::testing::Environment* const g_guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// 0x00RRGGBB of a picture's pixel, for comparing with RGB() values.
inline unsigned Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

}  // namespace uitest
