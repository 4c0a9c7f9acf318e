// Sanitizer runs are several times slower: scripts/test stretches the tests' waits with TELVANE_TEST_TIME_SCALE.
#pragma once

#include <cstdlib>

namespace telvane::test {

// ms stretched by TELVANE_TEST_TIME_SCALE (1 when unset or not a positive number).
inline int Scaled(int ms) {
  const char* text = std::getenv("TELVANE_TEST_TIME_SCALE");
  const int scale = text != nullptr ? std::atoi(text) : 1;
  return ms * (scale > 0 ? scale : 1);
}

}  // namespace telvane::test
