/*
 * Lists printer names from an installed source function when there is one, otherwise from Qt, with
 * one mutex guarding that function.
 */
#include "platform/ui/printers.h"

#include <QPrinterInfo>
#include <QStringList>

#include <mutex>

namespace ui {
namespace {

std::mutex g_lock;
std::function<std::vector<std::wstring>()> g_source;

}  // namespace

void SetPrinterSource(std::function<std::vector<std::wstring>()> source) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_source = std::move(source);
}

std::vector<std::wstring> EnumPrinterNames() {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    // Runs with g_lock held; a source that calls back into either function here would lock it
    // twice.
    if (g_source) return g_source();
  }
  std::vector<std::wstring> names;
  for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdWString());
  return names;
}

}  // namespace ui
