/*
 * Hands debug text to an optional hook and, when the environment asks for it, to stderr. Hook and
 * context share one process-wide slot and change together under its lock.
 */
#include "platform/win/debug.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
struct HookSlot {
  std::mutex lock;
  win::DebugOutputHook hook = nullptr;
  void* context = nullptr;
};

HookSlot& Slot() {
  static HookSlot* slot = new HookSlot;  // never freed: output may come from threads ending after main
  return *slot;
}

bool StderrWanted() {
  // Read once; later changes to the environment have no effect.
  static const bool wanted = [] {
    const char* value = std::getenv("TELVANE_DEBUG_OUTPUT");
    return value && *value && std::strcmp(value, "0") != 0;
  }();
  return wanted;
}
}  // namespace

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  {
    HookSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    // Runs with the lock held, so a hook must not call back into these functions.
    if (slot.hook) slot.hook(text, slot.context);
  }
  if (StderrWanted()) std::fputs(text, stderr);
}

namespace win {
void SetDebugOutputHook(DebugOutputHook hook, void* context) {
  HookSlot& slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  slot.hook = hook;
  slot.context = context;
}

void SetCurrentThreadName(const char* name) {
  if (!name || !*name) return;
  char cut[16];
  std::strncpy(cut, name, sizeof cut - 1);
  // strncpy adds no terminator when it fills all 15 places.
  cut[sizeof cut - 1] = '\0';
  pthread_setname_np(pthread_self(), cut);
}
}  // namespace win
