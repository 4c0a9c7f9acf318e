#include "platform/ui/app.h"
#include "platform/ui/modal.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/ui/window_state.h"
#include "platform/ui/wnd.h"
#include "platform/win/message.h"
#include "platform/win/thread.h"

namespace ui {
namespace {

// Messages handed out per wake before Qt gets to paint and take input again.
constexpr int kBatch = 64;
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 0x7E1);

struct Loop {
  HWND window = nullptr;  // null for the thread's main loop
  QEventLoop* qt = nullptr;
  bool ended = false;
  bool quit = false;
  INT_PTR result = 0;
};

// Loops of the UI thread, innermost last.
std::vector<Loop*>& Loops() {
  static std::vector<Loop*> loops;
  return loops;
}

std::function<void(HWND)>& ModalStartHook() {
  static std::function<void(HWND)> hook;
  return hook;
}

bool IsInputMessage(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MBUTTONDBLCLK) || message == WM_MOUSEWHEEL ||
         (message >= WM_KEYDOWN && message <= WM_SYSKEYUP) || message == WM_MOUSEHOVER || message == WM_MOUSELEAVE;
}

// Ends the innermost loop for a WM_QUIT it met; a modal loop posts the quit again for the loop around it.
void QuitInnermost(int code) {
  auto& loops = Loops();
  if (loops.empty()) {
    PostQuitMessage(code);  // nobody runs a loop: keep it for whoever runs one next
    return;
  }
  Loop* loop = loops.back();
  loop->ended = true;
  loop->quit = true;
  loop->result = loop->window ? -1 : code;
  if (loop->qt) loop->qt->exit(0);
}

// Takes and handles one waiting message; false when there was none (or WM_QUIT, which ends a loop).
bool HandleOne() {
  MSG msg;
  if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    QuitInnermost(static_cast<int>(msg.wParam));
    return false;
  }
  if (!PreTranslate(&msg)) DispatchMessage(&msg);
  if (IsInputMessage(msg.message)) InputMessageDone(msg);
  return true;
}

// Wakes Qt when a message arrives for the UI thread; Qt then pumps a batch.
class Bridge : public QObject {
 public:
  std::atomic<bool> wakePending{false};
  bool hold = false;      // PumpMessages is draining Qt's events: it does the pumping itself
  bool deferred = false;  // a wake arrived while holding

  void Wake() {
    if (!wakePending.exchange(true)) QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() != kWakeEvent) return QObject::event(e);
    wakePending = false;
    if (hold) {
      deferred = true;
      return true;
    }
    int handled = 0;
    while (handled < kBatch && HandleOne()) ++handled;
    MSG peek;
    if (handled == kBatch || PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE)) Wake();
    return true;
  }
};

Bridge* TheBridge() {
  static Bridge* bridge = nullptr;
  if (!bridge) {
    bridge = new Bridge;
    win::SetQueueWakeHook([b = bridge] { b->Wake(); });
  }
  return bridge;
}

bool IsProcessMainThread() { return gettid() == getpid(); }

// Pages fill rows of many small blocks on job threads and free them on the window thread when the next page
// comes. By default the heap of a job thread is handed back to the system after each such free and faulted in
// again, page by page, by the next job, which made a page job several times slower than the same query on the
// window thread. The process keeps up to this much free memory at the top of each heap for the next job; blocks
// larger than the mapping limit still get mappings of their own and go back to the system when freed.
constexpr int kHeapKeepBytes = 32 << 20;
constexpr int kHeapMappingLimit = 4 << 20;

void KeepFreedHeapForReuse() {
  mallopt(M_TRIM_THRESHOLD, kHeapKeepBytes);
  mallopt(M_MMAP_THRESHOLD, kHeapMappingLimit);
}

int g_argc = 1;
char g_arg0[] = "Telvane";
char* g_argv[] = {g_arg0, nullptr};

}  // namespace

void EnsureApplication() {
  if (QCoreApplication::instance()) {
    if (IsGuiThread()) TheBridge();
    return;
  }
  if (!IsProcessMainThread()) return;  // windows of other threads are message-only
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  KeepFreedHeapForReuse();
  new QApplication(g_argc, g_argv);  // lives for the whole process
  QApplication::setQuitOnLastWindowClosed(false);
  TheBridge();
}

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

BOOL PreTranslate(MSG* msg) {
  CWinThread* thread = AfxGetThread();
  if (thread && IsGuiThread()) return thread->PreTranslateMessage(msg);
  CWnd* main = AfxGetMainWnd();
  return CWnd::WalkPreTranslateTree(main ? main->GetSafeHwnd() : nullptr, msg);
}

int PumpMessages(int maxCount) {
  if (IsGuiThread()) {
    Bridge* bridge = TheBridge();
    bridge->hold = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    bridge->hold = false;
    if (bridge->deferred) bridge->deferred = false, bridge->Wake();
  }
  int handled = 0;
  while (handled < maxCount) {
    MSG peek;
    if (!PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE) || peek.message == WM_QUIT) break;
    if (!HandleOne()) break;
    ++handled;
  }
  return handled;
}

int PumpDuringCommand(HWND window, UINT first, UINT last) {
  if (IsGuiThread()) {
    Bridge* bridge = TheBridge();
    bridge->hold = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    bridge->hold = false;
    if (bridge->deferred) bridge->deferred = false, bridge->Wake();
  }
  struct Range {
    UINT first;
    UINT last;
  };
  static constexpr Range kRefused[] = {{WM_CLOSE, WM_CLOSE},
                                       {WM_NCLBUTTONDOWN, 0x00A9u},  // caption clicks
                                       {WM_KEYDOWN, 0x0109u},        // keys and their characters
                                       {WM_COMMAND, WM_SYSCOMMAND},
                                       {WM_LBUTTONDOWN, WM_MOUSEHWHEEL}};
  static constexpr Range kHandled[] = {{WM_MOUSEMOVE, WM_MOUSEMOVE}, {WM_MOUSEHOVER, WM_MOUSEHOVER},
                                       {WM_MOUSELEAVE, WM_MOUSELEAVE}};
  const auto starts = [](UINT message) {
    return message == WM_CLOSE || message == WM_COMMAND || message == WM_SYSCOMMAND || message == WM_KEYDOWN ||
           message == WM_SYSKEYDOWN || message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK ||
           message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDOWN ||
           message == WM_MBUTTONDBLCLK || message == WM_NCLBUTTONDOWN || message == WM_NCLBUTTONDBLCLK;
  };
  int refused = 0;
  MSG msg;
  for (const Range& range : kRefused) {
    while (PeekMessage(&msg, nullptr, range.first, range.last, PM_REMOVE)) {
      // The input's record goes with it (a key's characters, posted now, are refused in turn).
      if (IsInputMessage(msg.message)) InputMessageDone(msg);
      if (starts(msg.message)) ++refused;
    }
  }
  const auto handle = [](MSG& message) {
    if (!PreTranslate(&message)) DispatchMessage(&message);
    if (IsInputMessage(message.message)) InputMessageDone(message);
  };
  for (const Range& range : kHandled) {
    while (PeekMessage(&msg, nullptr, range.first, range.last, PM_REMOVE)) handle(msg);
  }
  if (window != nullptr) {
    while (PeekMessage(&msg, window, first, last, PM_REMOVE)) handle(msg);
  }
  return refused;
}

int RunMessageLoop() {
  if (!IsGuiThread()) {
    MSG msg;
    BOOL got;
    while ((got = GetMessage(&msg, nullptr, 0, 0)) != 0 && got != -1) {
      if (!PreTranslate(&msg)) DispatchMessage(&msg);
    }
    return got == 0 ? static_cast<int>(msg.wParam) : -1;
  }
  Loop loop;
  QEventLoop qt;
  loop.qt = &qt;
  Loops().push_back(&loop);
  TheBridge()->Wake();
  while (!loop.ended) qt.exec();
  Loops().pop_back();
  return static_cast<int>(loop.result);
}

INT_PTR RunModalLoop(HWND window) {
  Loop loop;
  loop.window = window;
  QEventLoop qt;
  loop.qt = &qt;
  Loops().push_back(&loop);
  if (IsGuiThread()) {
    TheBridge()->Wake();
    if (auto& hook = ModalStartHook()) {
      auto run = hook;
      run(window);
    }
    while (!loop.ended && IsWindow(window)) {
      qt.exec();
    }
  } else {
    while (!loop.ended && IsWindow(window)) {
      MSG msg;
      BOOL got = GetMessage(&msg, nullptr, 0, 0);
      if (got == 0 || got == -1) {
        loop.quit = true;
        loop.result = -1;
        break;
      }
      if (!PreTranslate(&msg)) DispatchMessage(&msg);
    }
  }
  auto& loops = Loops();
  loops.erase(std::find(loops.begin(), loops.end(), &loop));
  if (loop.quit) PostQuitMessage(0);
  return loop.ended ? loop.result : -1;
}

BOOL EndModalLoop(HWND window, INT_PTR result) {
  for (Loop* loop : Loops()) {
    if (loop->window != window) continue;
    loop->ended = true;
    loop->result = result;
    if (loop->qt) loop->qt->exit(0);
    // Wake the thread in case it waits in GetMessage (a loop without Qt).
    PostMessage(window, WM_NULL, 0, 0);
    return TRUE;
  }
  return FALSE;
}

bool InModalLoop(HWND window) {
  for (Loop* loop : Loops()) {
    if (loop->window == window) return true;
  }
  return false;
}

std::vector<HWND> ModalWindowsInside(HWND window) {
  const std::vector<Loop*>& loops = Loops();
  size_t first = 0;
  for (size_t i = 0; i < loops.size(); ++i) {
    if (window != nullptr && loops[i]->window == window) first = i + 1;
  }
  std::vector<HWND> inside;
  for (size_t i = loops.size(); i > first; --i) {
    if (loops[i - 1]->window != nullptr) inside.push_back(loops[i - 1]->window);
  }
  return inside;
}

void SetModalStartHook(std::function<void(HWND)> hook) { ModalStartHook() = std::move(hook); }

}  // namespace ui

// -----------------------------------------------------------------------------------------------------------------
// The application object.

namespace {
CWinApp* g_app = nullptr;
}

CWinThread::CWinThread() = default;
CWinThread::~CWinThread() = default;

int CWinThread::Run() {
  m_exitCode = ui::RunMessageLoop();
  return ExitInstance();
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  CWnd* main = GetMainWnd();
  HWND stop = main ? main->GetSafeHwnd() : nullptr;
  if (CWnd::WalkPreTranslateTree(stop, msg)) return TRUE;
  // A window outside the main window's tree (a modeless top-level window) still passes the main window.
  if (stop && msg->hwnd && GetAncestor(msg->hwnd, GA_ROOTOWNER) != stop && msg->hwnd != stop) {
    return main->PreTranslateMessage(msg);
  }
  return FALSE;
}

CWinApp::CWinApp(LPCTSTR appName) {
  g_app = this;
  m_strAppName = appName ? appName : L"Telvane";
  m_pszAppName = m_strAppName.GetString();
  m_lpCmdLine = m_cmdLine.GetString();
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

HCURSOR CWinApp::LoadCursor(UINT id) const { return ::LoadCursor(m_hInstance, MAKEINTRESOURCE(id)); }
HCURSOR CWinApp::LoadStandardCursor(LPCTSTR name) const { return ::LoadCursor(nullptr, name); }
HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIcon(m_hInstance, MAKEINTRESOURCE(id)); }

CWinApp* AfxGetApp() { return g_app; }
CWinThread* AfxGetThread() { return g_app; }
HINSTANCE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : nullptr; }
HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }
LPCTSTR AfxGetAppName() { return g_app ? g_app->m_pszAppName : L"Telvane"; }
void AfxPostQuitMessage(int exitCode) { PostQuitMessage(exitCode); }

CWnd* AfxGetMainWnd() { return g_app ? g_app->GetMainWnd() : nullptr; }

int AfxWinMain(int argc, char** argv) {
  ui::EnsureApplication();
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  // The command line after the program name, space separated, as the program expects it.
  CString line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += L" ";
    line += CString(argv[i]);
  }
  app->m_cmdLine = line;
  app->m_lpCmdLine = app->m_cmdLine.GetString();
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

namespace ui {
CString ProgramTitle() { return CString(AfxGetAppName()); }
}  // namespace ui
