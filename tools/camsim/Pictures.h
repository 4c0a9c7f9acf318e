// The JPEG pictures the simulated cameras send: the face picture of the data folder and pictures derived from
// it for the other capture kinds (crops, flips, tints), made once per process.
#pragma once

#include <string>

namespace camsim {

// The data folder: TELVANE_CAMSIM_DATA when set, else the folder the build names.
std::string DataFolder();

// A JPEG for a capture kind (0 full picture, 1 face, 2 body, 3 vehicle, 4 plate, 5 non-motor vehicle; 1000 and
// more: the full picture of that kind). Never empty: without the data folder a plain picture is made.
const std::string& PictureFor(int kind);

}  // namespace camsim
