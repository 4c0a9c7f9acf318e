// The window-messaging core: window handles bound to the thread that created them, one message queue per
// thread, posted and sent messages, message loops, pumps and timers. The UI layer builds its windows on it and
// wakes its event loop through the queue wake hook; nothing here knows of any UI toolkit.
//
// Semantics kept from the original platform:
// - A thread gets its queue on its first call that needs one (creating a window, retrieving, pumping or
//   waiting for messages, a send to another thread's window, a thread timer, the wake hook, PostQuitMessage);
//   PostThreadMessage to a thread without a queue fails with ERROR_INVALID_THREAD_ID.
// - PostMessage works from any thread and fails for a window that no longer exists. A queue holds at most
//   10,000 posted messages (ERROR_NOT_ENOUGH_QUOTA beyond).
// - SendMessage on the window's own thread calls its procedure directly. From another thread it queues the
//   message for the owner thread and blocks until that thread has handled it; while blocked, the sender still
//   handles messages sent to itself, so two threads sending to each other do not deadlock. It returns 0 when
//   the window is gone or goes away (or its thread ends) before handling the message.
// - Retrieval order: messages sent from other threads are handled first (inside GetMessage, PeekMessage and
//   the pumps, never returned), then posted messages in posting order, then WM_QUIT once the posted messages
//   are gone, then WM_TIMER of due timers. A due timer has at most one WM_TIMER waiting (later expiries are
//   coalesced into it).
// - When a window is destroyed, its waiting posted messages and timers are dropped; when a thread ends, its
//   windows and queue go with it.
#pragma once

#include <functional>

#include "platform/win/types.h"

#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444u
#endif
#ifndef ERROR_NOT_ENOUGH_QUOTA
#define ERROR_NOT_ENOUGH_QUOTA 1816u
#endif
#ifndef ERROR_WINDOW_OF_OTHER_THREAD
#define ERROR_WINDOW_OF_OTHER_THREAD 1408u
#endif

// Message numbers.
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETREDRAW 0x000Bu
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_ERASEBKGND 0x0014u
#define WM_SHOWWINDOW 0x0018u
#define WM_SETCURSOR 0x0020u
#define WM_GETMINMAXINFO 0x0024u
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_NOTIFY 0x004Eu
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_TIMER 0x0113u
#define WM_HSCROLL 0x0114u
#define WM_VSCROLL 0x0115u
#define WM_CTLCOLORMSGBOX 0x0132u
#define WM_CTLCOLOREDIT 0x0133u
#define WM_CTLCOLORLISTBOX 0x0134u
#define WM_CTLCOLORBTN 0x0135u
#define WM_CTLCOLORDLG 0x0136u
#define WM_CTLCOLORSCROLLBAR 0x0137u
#define WM_CTLCOLORSTATIC 0x0138u
#define WM_MOUSEFIRST 0x0200u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_RBUTTONDBLCLK 0x0206u
#define WM_MBUTTONDOWN 0x0207u
#define WM_MBUTTONUP 0x0208u
#define WM_MOUSEWHEEL 0x020Au
#define WM_MOUSELAST 0x020Au
#define WM_MOUSEHOVER 0x02A1u
#define WM_MOUSELEAVE 0x02A3u

// PeekMessage options.
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

// SendMessageTimeout options. SMTO_BLOCK keeps the sender from handling messages sent to it while it waits.
#define SMTO_NORMAL 0x0000u
#define SMTO_BLOCK 0x0001u
#define SMTO_ABORTIFHUNG 0x0002u

#define USER_TIMER_MINIMUM 0x0000000Au
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;
typedef DWORD_PTR* PDWORD_PTR;

typedef void(CALLBACK* TIMERPROC)(HWND hwnd, UINT message, UINT_PTR idEvent, DWORD time);

namespace win {

// A window procedure with the userdata given at registration.
using WndProcLike = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, void* userdata);

// Registers a window owned by the calling thread. Handles are never reused.
HWND CreateWindowHandle(WndProcLike procedure, void* userdata);
// On the owner thread only (FALSE with ERROR_ACCESS_DENIED elsewhere): sends WM_DESTROY and then WM_NCDESTROY
// to the procedure, then forgets the window: its waiting messages and timers are dropped, and threads blocked
// sending to it return 0.
BOOL DestroyWindowHandle(HWND hwnd);
void* GetWindowUserData(HWND hwnd);
// The owner thread's id; 0 for a window that does not exist.
DWORD GetWindowThreadId(HWND hwnd);

// Handles the messages waiting for the calling thread without blocking: messages sent from other threads
// first, then posted messages and due timers, at most maxCount in all. WM_QUIT stops the pump and stays in the
// queue for the thread's message loop. Returns how many were handled.
int PumpMessages(int maxCount);

// Called, from whatever thread delivers it, each time a message (posted, sent, timer or quit) arrives in the
// calling thread's queue; null removes the hook. Once this returns, the previous hook is no longer running
// and is never called again. The hook must only wake the thread: it must not call into this core.
using QueueWakeHook = std::function<void()>;
void SetQueueWakeHook(QueueWakeHook hook);

// Blocks until the calling thread has a message to retrieve or handle, or the time-out passes (INFINITE
// waits for ever). Handles nothing. TRUE when a message is waiting.
BOOL WaitForMessage(DWORD milliseconds);

}  // namespace win

BOOL IsWindow(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

// A null hwnd posts to the calling thread's queue, as PostThreadMessage would.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Like SendMessage, but gives up after the time-out: returns 0 with ERROR_TIMEOUT. A message not yet taken up
// by the owner thread is then withdrawn, so the owner never handles it after the sender has moved on.
LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                           PDWORD_PTR result);
void PostQuitMessage(int exitCode);

// Filters: a null hwnd takes the messages of every window of the thread and thread messages; (HWND)-1 thread
// messages only; a window handle only that window's messages. minFilter = maxFilter = 0 takes every number;
// WM_QUIT passes any filter. GetMessage returns 0 for WM_QUIT, -1 for a filter window that does not exist or
// belongs to another thread, and TRUE otherwise.
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT minFilter, UINT maxFilter);
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT minFilter, UINT maxFilter, UINT removeFlags);
// Calls the procedure of the message's window (which must belong to the calling thread), or a WM_TIMER's
// TIMERPROC; returns its result, 0 for thread messages and windows that no longer exist.
LRESULT DispatchMessage(const MSG* msg);

// Timers. With a window: the id names the timer on that window (setting it again restarts it); without one a
// new id is returned and WM_TIMER goes to the calling thread's queue with a null hwnd. Elapse is clamped to
// USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM. A TIMERPROC is called by DispatchMessage in place of the window
// procedure. Returns 0 for a window that does not exist.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapse, TIMERPROC timerProc);
// Stops the timer and drops its waiting WM_TIMER. FALSE when there is no such timer.
BOOL KillTimer(HWND hwnd, UINT_PTR idEvent);

inline BOOL PostMessageW(HWND h, UINT m, WPARAM w, LPARAM l) { return PostMessage(h, m, w, l); }
inline BOOL PostThreadMessageW(DWORD t, UINT m, WPARAM w, LPARAM l) { return PostThreadMessage(t, m, w, l); }
inline LRESULT SendMessageW(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessage(h, m, w, l); }
inline LRESULT SendMessageTimeoutW(HWND h, UINT m, WPARAM w, LPARAM l, UINT f, UINT t, PDWORD_PTR r) {
  return SendMessageTimeout(h, m, w, l, f, t, r);
}
inline BOOL GetMessageW(LPMSG msg, HWND h, UINT mn, UINT mx) { return GetMessage(msg, h, mn, mx); }
inline BOOL PeekMessageW(LPMSG msg, HWND h, UINT mn, UINT mx, UINT f) { return PeekMessage(msg, h, mn, mx, f); }
inline LRESULT DispatchMessageW(const MSG* msg) { return DispatchMessage(msg); }
