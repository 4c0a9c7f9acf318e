// One process at a time per lock file: what a program uses to run once per folder.
#pragma once

#include <string>

#include "platform/win/types.h"

namespace win {

// Takes an exclusive lock on the file (native path; made with mode 0600 when missing) and holds it until this
// process ends; programs this process starts do not inherit it. The holder's process id is written into the
// file. 0 taken (or already held by this process); 1 another process holds it (*holder its id, 0 when unknown);
// -1 the file cannot be opened or locked.
int TakeProcessLock(const std::string& path, DWORD* holder);

}  // namespace win
