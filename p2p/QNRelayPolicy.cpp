/*
 * Decides whether a relayed camera's video request keeps its stream or moves to stream 2. The
 * local time of day selects a percentage, then a draw from 0 to 99 is held against it.
 */
#include "p2p/QNRelayPolicy.h"

#include <atomic>
#include <cstdlib>

#include "p2p/QNLock.h"

namespace quillon {
namespace {
std::atomic<QNClock> g_clock{nullptr};

// srand and rand share one generator; one draw at a time.
QNLock& drawLock() {
  // Never deleted, so it stays usable while other statics are destroyed at exit.
  static QNLock* lock = new QNLock;
  return *lock;
}

// Seconds since local midnight: 01:02:03 gives 3723.
uint32_t localTimeOfDay(time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}
}  // namespace

void setRelayPolicyClock(QNClock clock) { g_clock = clock; }

time_t relayPolicyNow() {
  // Read once, so the pointer tested is the pointer called.
  QNClock clock = g_clock;
  return clock ? clock() : std::time(nullptr);
}

RelayDecision decideRelayStream(const RelayStreamPolicy& policy, int requested, time_t now) {
  int percent = policy.defaultPercent;
  uint32_t timeOfDay = localTimeOfDay(now);
  for (const auto& window : policy.windows) {
    if (window.start == 0 && window.end == 0) break;
    // The first match wins. A span over midnight takes two windows, since start may not exceed
    // end.
    if (window.start <= timeOfDay && timeOfDay <= window.end) {
      percent = policy.windowPercent;
      if (requested == 0) return {kRelayedStreamType, false, 0};
      break;
    }
  }
  int drawn;
  {
    QNAutoLock guard(drawLock());
    std::srand(static_cast<unsigned>(now));
    drawn = std::rand() % 100;
  }
  // At 30 percent, draws 0 to 29 move the request and 30 to 99 keep it.
  return {drawn >= percent ? requested : kRelayedStreamType, true, drawn};
}

}  // namespace quillon
