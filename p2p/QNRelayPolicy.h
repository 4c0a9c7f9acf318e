// The relay stream policy's choice: a share of the video requests of relayed cameras moves to stream 2, with
// another share inside up to five daily windows of local time. The clock can be replaced (tests).
#pragma once

#include <ctime>

#include "p2p/Quillon.h"

namespace quillon {

constexpr int kRelayedStreamType = 2;

typedef time_t (*QNClock)();
// Null restores the system clock.
void setRelayPolicyClock(QNClock clock);
time_t relayPolicyNow();

struct RelayDecision {
  int streamType;
  bool drew;  // a draw decided it (not a window's rule for stream 0)
  int drawn;  // the draw, 0 to 99, when drew
};

// The stream type for a request of a relayed camera at the time now. Draws reseed the C library's generator
// with now, so calls within one second draw alike.
RelayDecision decideRelayStream(const RelayStreamPolicy& policy, int requested, time_t now);

}  // namespace quillon
