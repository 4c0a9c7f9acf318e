// The printers of this computer (local printers and printer connections), by name in the system's order, as
// the print spooler lists them. Tests replace the list with SetPrinterSource.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui {

std::vector<std::wstring> EnumPrinterNames();
// An empty function restores the system's list.
void SetPrinterSource(std::function<std::vector<std::wstring>()> source);

}  // namespace ui
