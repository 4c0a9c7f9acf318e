// The tests' one wait off the window thread: a condition polled until it holds or the time runs out. A test on
// the window thread waits with ui::testing::PumpUntil instead, so that posted messages are handled meanwhile.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/TimeScale.h"

namespace telvane::test {

// True as soon as the condition holds; false when it still does not after timeoutMs (stretched by Scaled). The
// condition is asked again every pollMs: a costly one (a query, a walk of the process table) asks less often.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000, int pollMs = 1) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Scaled(timeoutMs));
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
  return true;
}

}  // namespace telvane::test
