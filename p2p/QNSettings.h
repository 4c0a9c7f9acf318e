// Settings of the library. Each is looked up in the environment first, then in "QuillonForWindows.conf" beside
// the library file ("name=value" lines, '#' starts a comment), and falls back to its built-in value. Values may
// be secrets: nothing here logs them.
#pragma once

#include <string>

namespace quillon {

std::string settingValue(const char* name, const char* environmentName, const char* builtinValue);

// The P2P connect key of cameras registered without one (setting "p2pKey", environment QUILLON_P2P_KEY).
std::string defaultConnectKey();

// Where the configuration file is looked for: the folder of the file this code was loaded from.
std::string settingsFilePath();

}  // namespace quillon
