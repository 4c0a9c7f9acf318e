/*
 * Moves the named variables out of the process environment and into the service's start
 * environment.
 */
#include "client/shell/StartSecrets.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/service.h"

extern char** environ;

namespace {

constexpr const char* kSecretNames[] = {"TELVANE_DB_PASSWORD", "TELVANE_ADMIN_PASSWORD", "TELVANE_APPPWD"};

}  // namespace

int TakeStartSecrets() {
  std::vector<std::string> taken;
  for (const char* name : kSecretNames) {
    const size_t nameLength = std::strlen(name);
    char* entry = nullptr;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      // The '=' test keeps a longer variable name with the same beginning from matching.
      if (std::strncmp(*e, name, nameLength) == 0 && (*e)[nameLength] == '=') {
        entry = *e;
        break;
      }
    }
    if (entry == nullptr) continue;
    // Copies the whole "NAME=value" text, and must do so before the value is zeroed below.
    taken.push_back(entry);
    unsetenv(name);
    // The environment no longer points at the text; the block the process started with still held it.
    std::memset(entry + nameLength + 1, 0, std::strlen(entry + nameLength + 1));
  }
  if (!taken.empty()) win::SetServiceStartEnvironment(taken);
  return static_cast<int>(taken.size());
}
