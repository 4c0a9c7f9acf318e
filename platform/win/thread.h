// Threads: creation with a stack size, exit codes, thread ids, sleeping and thread-local storage.
//
// Threads are never killed: TerminateThread cannot safely stop a thread that may hold a lock, so it only
// marks the thread object ended with the given exit code (waits on it return, GetExitCodeThread reports the
// code) and leaves the thread running until its function returns.
//
// A thread made by CreateThread is signalled ended only once it is wholly gone (joined), after every library's
// per-thread data of it has been torn down: a process that ends as soon as its threads are waited for never
// exits under a thread still tearing down. The process's exit itself (the static objects' destruction, the
// application object's among them) waits, up to 5 s, until every such thread that has left its function is
// joined, whether anyone waited for it or not.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/win/handle.h"
#include "platform/win/types.h"

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID parameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

#ifndef CREATE_SUSPENDED
#define CREATE_SUSPENDED 0x00000004u
#endif
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu

// stackSize is the initial (committed) size, as on the original platform: the stack reserved for the thread
// is the default of 1 MiB, or the size rounded up to whole MiB when larger. With
// STACK_SIZE_PARAM_IS_A_RESERVATION the size is the reservation itself (rounded up to whole pages and to the
// system minimum). 0 takes the system default. CREATE_SUSPENDED is not supported (ERROR_INVALID_PARAMETER).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);

// A small number unique to the calling thread for the life of the process; never 0 and never reused.
DWORD GetCurrentThreadId();
// The pseudo handle of the calling thread (DuplicateHandle turns it into a real handle).
HANDLE GetCurrentThread();
DWORD GetThreadId(HANDLE thread);
// STILL_ACTIVE while the thread runs; then its function's result, the code given to ExitThread or the code
// given to TerminateThread.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Marks the thread ended with exitCode and returns TRUE at once; see the note at the top. A thread that
// terminates itself leaves through ExitThread.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
// Ends the calling thread, unwinding its stack (destructors run).
[[noreturn]] void ExitThread(DWORD exitCode);

void Sleep(DWORD milliseconds);
BOOL SwitchToThread();

DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);

namespace win {
// The kernel object of the calling thread (what GetCurrentThread's pseudo handle stands for).
std::shared_ptr<KernelObject> CurrentThreadObject();
// For a std::thread whose owner goes while it runs on it (a stop asked from its own callback): the thread object
// is handed over from the thread itself and joined once the thread has ended, like CreateThread's threads. Does
// nothing for another thread's object.
void HandOverOwnThread(std::thread&& self);
// Runs the body on a thread of its own, joined by the layer when it ends; false when no thread could be made.
bool RunOnOwnThread(std::function<void()> body);
}  // namespace win
