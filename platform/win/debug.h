// Debugger output and thread names. There is no debugger listening here: OutputDebugStringA writes to stderr
// only when TELVANE_DEBUG_OUTPUT is set (to anything but "0"), and goes nowhere otherwise. A hook lets a test
// (or a host that wants the lines) receive every text as a debugger would.
#pragma once

#include "platform/win/types.h"

void OutputDebugStringA(LPCSTR text);

namespace win {
// Receives every text handed to OutputDebugStringA, whether or not stderr gets it. Null removes the hook.
typedef void (*DebugOutputHook)(const char* text, void* context);
void SetDebugOutputHook(DebugOutputHook hook, void* context);

// Names the calling thread for debuggers and process tools (the kernel keeps 15 characters).
void SetCurrentThreadName(const char* name);
}  // namespace win
