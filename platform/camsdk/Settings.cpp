/*
 * Holds the process-wide search targets and timings behind one mutex. Setters replace a whole
 * value and getters return a copy made under the lock, so a caller's copy is untouched by later
 * changes.
 */
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/camsdk/Protocol.h"
#include "platform/camsdk/SdkSettings.h"

namespace camsdk {
namespace {

std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}

std::string DefaultSearchTargets() {
  const char* fromEnv = std::getenv("TELVANE_CAMSDK_SEARCH");
  if (fromEnv && *fromEnv) return fromEnv;
  return "127.0.0.1:" + std::to_string(proto::kDefaultSearchPort);
}

// The environment is read on the first call, so callers hold SettingsMutex() before asking for
// this reference.
std::string& Targets() {
  static std::string targets = DefaultSearchTargets();
  return targets;
}

Timings& CurrentTimings() {
  static Timings timings;
  return timings;
}

}  // namespace

void SetSearchTargets(const char* list) {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  // A null or empty list restores the default, reading the environment afresh.
  Targets() = (list && *list) ? std::string(list) : DefaultSearchTargets();
}

std::string GetSearchTargets() {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  return Targets();
}

void SetTimings(const Timings& timings) {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  CurrentTimings() = timings;
}

Timings GetTimings() {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  return CurrentTimings();
}

}  // namespace camsdk
