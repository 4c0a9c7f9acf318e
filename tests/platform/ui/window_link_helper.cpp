// A second process for the window link tests: shows a minimised dialog with the title given as its argument,
// prints "ready" once it is there and "restored" when something restores it, and ends after 20 seconds.
#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/window.h"
#include "platform/ui/window_state.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::wstring title = QString::fromUtf8(argv[1]).toStdWString();
  HWND hwnd = CreateWindowEx(0, L"#32770", title.c_str(), WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr,
                             nullptr, nullptr);
  if (!hwnd) return 3;
  QWidget* widget = ui::FindWindowState(hwnd)->widget;
  widget->showMinimized();
  QCoreApplication::processEvents();
  std::printf("ready\n");
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool reported = false;
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!reported && !widget->isMinimized()) {
      std::printf("restored\n");
      std::fflush(stdout);
      reported = true;
    }
  }
  return 0;
}
