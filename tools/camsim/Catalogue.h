// The configuration catalogue a simulated camera answers (the configuration read of
// camsdk::proto::kConfigCatalogueCommand): the sections of its configuration store with their fields, titled in
// Chinese, English and Russian.
#pragma once

#include <cstdint>
#include <string>

namespace camsim {

std::string CatalogueXml();
// The store's block (read command) that a catalogue section's save command writes; -1 when no section saves
// with that command.
int32_t CatalogueBlockOfSave(int32_t setCommand);

}  // namespace camsim
