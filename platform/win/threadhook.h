// A hook into CreateThread for tests that make a thread's creation slow (a loaded machine): it runs on the
// creating thread at the start of every CreateThread, before anything is made, and may block. Null removes it.
#pragma once

#include <functional>

namespace win {
void SetCreateThreadHook(std::function<void()> hook);
}  // namespace win
