/*
 * Resolves a setting from the environment, the configuration file or a built-in value, in that
 * order. The file is read anew on each lookup that reaches it, so an edit counts from the next
 * lookup.
 */
#include "p2p/QNSettings.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>

namespace quillon {
namespace {
constexpr char kSettingsFileName[] = "QuillonForWindows.conf";
constexpr char kBuiltinConnectKey[] = "Kr7TqWm2ZxVe9UoYs4Ha";

std::string trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// The first line with the name wins, even if its value is empty. A file that cannot be opened
// yields no lines and so returns false.
bool readFromFile(const char* name, std::string& value) {
  std::ifstream file(settingsFilePath());
  std::string line;
  while (std::getline(file, line)) {
    line = trim(line);
    // '#' marks a comment only at the start of a line; later in a line it is part of the value.
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first '=', so "a = b=c" gives the value "b=c".
    size_t equals = line.find('=');
    if (equals == std::string::npos || trim(line.substr(0, equals)) != name) continue;
    value = trim(line.substr(equals + 1));
    return true;
  }
  return false;
}
}  // namespace

std::string settingsFilePath() {
  // Looks up this function's own address, which leads to the library file and not to the host
  // program.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&settingsFilePath), &info) || !info.dli_fname) return kSettingsFileName;
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? kSettingsFileName : path.substr(0, slash + 1) + kSettingsFileName;
}

std::string settingValue(const char* name, const char* environmentName, const char* builtinValue) {
  if (environmentName) {
    const char* value = std::getenv(environmentName);
    // An empty variable counts as unset.
    if (value && *value) return value;
  }
  std::string fromFile;
  if (name && readFromFile(name, fromFile) && !fromFile.empty()) return fromFile;
  return builtinValue ? builtinValue : "";
}

std::string defaultConnectKey() { return settingValue("p2pKey", "QUILLON_P2P_KEY", kBuiltinConnectKey); }

}  // namespace quillon
