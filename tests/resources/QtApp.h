// One offscreen Qt application for the tests of this folder (image plugins are found through it).
#pragma once

#include <QGuiApplication>

namespace skintest {

inline void EnsureQtApp() {
  static int argc = 1;
  static char name[] = "resources_skin_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

}  // namespace skintest
