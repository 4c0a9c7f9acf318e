/*
 * Lets programs of one user find and steer each other's top-level windows over Unix sockets. A
 * process that calls StartWindowLink on its UI thread binds a socket named after its process id in
 * a private folder and answers requests from the Qt event loop. A search asks the other sockets
 * found in that folder and turns the chosen reply into a tagged handle, backed by a table under
 * g_remoteLock. The other calls look that handle up and send one request over a fresh connection.
 * Asking does not need this process to be listening, but it blocks the caller for a bounded time.
 */
#include "platform/ui/window_link.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/window.h"
#include "platform/ui/window_state.h"

namespace ui {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kMagic = 0x4B4E4C57;  // "WLNK"
constexpr std::size_t kMaxText = 1024;         // bytes of UTF-8 per class name or title
constexpr int kAnswerMs = 300;                 // how long a caller waits for peers
constexpr int kReadMs = 200;                   // how long a listener waits for a request's bytes
constexpr std::size_t kMaxPeers = 64;          // sockets asked by one FindWindow
constexpr std::size_t kMaxRemoteHandles = 256;

// The numbers travel over the socket, so renumbering an entry makes programs built before and
// after the change misread each other.
enum Op : std::uint32_t { kFind = 1, kIsIconic, kShow, kForeground, kLastPopup };

// Sent as raw memory: 24 bytes without padding, then the class bytes, then the title bytes, with
// no terminators. Class "Edit" without a title gives classLen 4, titleLen 0xFFFF and 28 bytes in
// all.
struct Request {
  std::uint32_t magic;
  std::uint32_t op;
  std::uint64_t window;
  std::int32_t arg;
  std::uint16_t classLen;  // 0xFFFF: no class given
  std::uint16_t titleLen;  // 0xFFFF: no title given
};
// For kFind and kLastPopup, result tells whether window is filled in; for the other requests it is
// what the local window function returned. An unknown window or operation also leaves it 0.
struct Reply {
  std::uint32_t magic;
  std::int32_t result;
  std::uint64_t window;
};
// Lies above kMaxText, so no real length can be taken for it. An absent text matches anything,
// whereas length 0 is an empty text that was really given.
constexpr std::uint16_t kAbsent = 0xFFFF;

// ---------------------------------------------------------------------------------------------------------------
// The folder and the socket names.

bool OwnedPrivateFolder(const std::string& path) {
  // lstat looks at a symbolic link itself, so a link to a folder fails the S_ISDIR test. Any
  // permission for group or others also fails: 0700 & 077 is 0, but 0755 & 077 leaves 055.
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// The user's private folder of sockets, made when missing; empty when none can be had safely.
std::string LinkFolder() {
  // Off for programs that must not meet each other's windows (the test programs, run side by side).
  if (const char* link = std::getenv("UI_WINDOW_LINK"); link && std::strcmp(link, "off") == 0) return {};
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Programs meet only if they arrive at the same folder, so one started without a usable
  // XDG_RUNTIME_DIR looks under /tmp and does not see those that have one.
  if (runtime && runtime[0] == '/' && OwnedPrivateFolder(runtime)) {
    folder = std::string(runtime) + "/winlink";
  } else {
    folder = "/tmp/winlink-" + std::to_string(getuid());
  }
  // An existing folder is fine, since another process may have made it first. Others can create
  // names in /tmp too, so the owner and mode are checked afterwards in either case.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return OwnedPrivateFolder(folder) ? folder : std::string();
}

bool SocketAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  // The path must leave room for a final zero, which the memset above has already put there. A
  // longer path is refused rather than cut, because a cut one would name another socket.
  if (path.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size());
  return true;
}

std::string SocketPath(const std::string& folder, pid_t pid) { return folder + "/" + std::to_string(pid) + ".sock"; }

// The user id comes from the kernel, not from anything the peer sends. Both the asking and the
// answering side check it before exchanging data.
bool PeerIsThisUser(int fd) {
  ucred cred{};
  socklen_t length = sizeof(cred);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == getuid();
}

// Never negative, because poll takes a negative timeout as waiting forever. Fractions are dropped,
// so less than one millisecond left counts as none.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
}

// Reads exactly `size` bytes from a non-blocking socket before the deadline.
bool ReadAll(int fd, void* buffer, std::size_t size, Clock::time_point deadline) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t got = 0;
  while (got < size) {
    // Reading comes before the deadline check, so bytes that have already arrived are still taken
    // after the time is up. FindRemoteWindow relies on this when a slow peer has used up the
    // shared time.
    const ssize_t n = recv(fd, bytes + got, size - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    // Zero bytes means the peer closed the connection before sending everything. Only "nothing
    // there yet" and an interrupted call lead on to the wait.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
    pollfd p{fd, POLLIN, 0};
    const int ms = RemainingMs(deadline);
    if (ms == 0 || poll(&p, 1, ms) <= 0) return false;
  }
  return true;
}

// MSG_NOSIGNAL turns a peer that has hung up into a failed send; otherwise SIGPIPE would by
// default end the program. A partial send counts as failure and is not continued.
bool WriteAll(int fd, const std::string& data) {
  // Requests and replies are far smaller than a socket's buffer: one send takes them whole.
  return send(fd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

std::string Utf8(LPCTSTR text) {
  if (!text || IS_INTRESOURCE(text)) return {};
  return QString::fromWCharArray(text).toUtf8().toStdString();
}

std::string EncodeRequest(Op op, std::uint64_t window, int arg, LPCTSTR className, LPCTSTR windowName) {
  const bool hasClass = className && !IS_INTRESOURCE(className);
  const std::string cls = Utf8(className), title = Utf8(windowName);
  // The limit counts UTF-8 bytes, not characters, and ReadText applies the same one. The empty
  // result means "cannot be asked", and the callers test for it before using it.
  if (cls.size() > kMaxText || title.size() > kMaxText) return {};
  Request request{kMagic,
                  op,
                  window,
                  arg,
                  hasClass ? static_cast<std::uint16_t>(cls.size()) : kAbsent,
                  windowName ? static_cast<std::uint16_t>(title.size()) : kAbsent};
  std::string data(reinterpret_cast<const char*>(&request), sizeof(request));
  return data + cls + title;
}

// ---------------------------------------------------------------------------------------------------------------
// Handles standing for windows of other processes: odd values in a range no pointer of this process takes.

constexpr std::uintptr_t kRemoteTag = 0xFFFF'E000'0000'0000ull;
// The mask covers the top 20 bits. The rest holds the table index shifted by two, with the low
// bits 01: index 3 gives 3 << 2 | 1 = 13, so the handle is 0xFFFFE0000000000D.
constexpr std::uintptr_t kRemoteMask = 0xFFFF'F000'0000'0000ull;

struct RemoteWindow {
  pid_t pid;
  std::uint64_t window;
};
std::mutex g_remoteLock;
std::vector<RemoteWindow> g_remote;  // guarded by g_remoteLock; index i is handle kRemoteTag | i << 2 | 1

// Turns a peer's window number into a handle of this process. A pair already in the table keeps
// its entry, so repeated searches for one window do not fill the table.
HWND RemoteHandle(pid_t pid, std::uint64_t window) {
  std::lock_guard guard(g_remoteLock);
  auto it = std::find_if(g_remote.begin(), g_remote.end(),
                         [&](const RemoteWindow& w) { return w.pid == pid && w.window == window; });
  if (it == g_remote.end()) {
    if (g_remote.size() >= kMaxRemoteHandles) g_remote.erase(g_remote.begin());  // the oldest handle goes stale
    g_remote.push_back({pid, window});
    it = g_remote.end() - 1;
  }
  const auto index = static_cast<std::uintptr_t>(it - g_remote.begin());
  return reinterpret_cast<HWND>(kRemoteTag | index << 2 | 1);
}

// Copies the entry out under the lock, so the caller can then wait for the peer without holding
// it.
bool LookUpRemote(HWND hwnd, RemoteWindow* out) {
  if (!IsRemoteWindow(hwnd)) return false;
  const std::size_t index = (reinterpret_cast<std::uintptr_t>(hwnd) & ~kRemoteMask) >> 2;
  std::lock_guard guard(g_remoteLock);
  if (index >= g_remote.size()) return false;
  *out = g_remote[index];
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Asking.

struct Pending {
  int fd;
  pid_t pid;
  std::string path;
};

// Connects to a peer's socket; -1 when it is not there (a socket nobody listens on is removed).
int ConnectPeer(const std::string& path) {
  sockaddr_un address;
  if (!SocketAddress(path, &address)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    // Refusal means the socket file outlived its listener. Other errors, such as a full queue of a
    // busy peer, leave the file in place.
    if (errno == ECONNREFUSED) unlink(path.c_str());
    close(fd);
    return -1;
  }
  if (!PeerIsThisUser(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends one request to a peer and waits for its reply.
bool Ask(pid_t pid, const std::string& request, Reply* reply) {
  const std::string folder = LinkFolder();
  if (folder.empty() || request.empty()) return false;
  const int fd = ConnectPeer(SocketPath(folder, pid));
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, request) &&
                  ReadAll(fd, reply, sizeof(*reply), Clock::now() + std::chrono::milliseconds(kAnswerMs)) &&
                  reply->magic == kMagic;
  close(fd);
  return ok;
}

// ---------------------------------------------------------------------------------------------------------------
// Answering.

int g_listenFd = -1;
// The process that bound the socket. After a fork the child holds copies of these variables, and
// this one tells StopListening which process it runs in.
pid_t g_listenPid = 0;
std::string g_listenPath;

// The number comes from another process and may be out of date, so it is looked up among this
// process's windows before use. Child windows and those marked gone are refused.
HWND LocalTopLevel(std::uint64_t window) {
  HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
  WindowState* state = FindWindowState(hwnd);
  return state && !state->IsChild() && !state->gone ? hwnd : nullptr;
}

// Runs on the UI thread, called through the socket notifier, as the window functions used here
// require. A null text means the asker gave none.
Reply Answer(const Request& request, const std::wstring* className, const std::wstring* title) {
  Reply reply{kMagic, 0, 0};
  if (request.op == kFind) {
    HWND found = FindLocalWindow(className ? className->c_str() : nullptr, title ? title->c_str() : nullptr);
    // Only windows a user can see and tell apart are offered to other processes.
    if (found && IsWindowVisible(found) && GetWindowTextLength(found) > 0) {
      reply.result = 1;
      reply.window = reinterpret_cast<std::uintptr_t>(found);
    }
    return reply;
  }
  HWND hwnd = LocalTopLevel(request.window);
  if (!hwnd) return reply;
  switch (request.op) {
    case kIsIconic: reply.result = IsIconic(hwnd); break;
    case kShow: reply.result = ShowWindow(hwnd, request.arg); break;
    case kForeground: reply.result = SetForegroundWindow(hwnd); break;
    case kLastPopup: {
      HWND popup = GetLastActivePopup(hwnd);
      reply.result = popup != nullptr;
      reply.window = reinterpret_cast<std::uintptr_t>(popup);
      break;
    }
    default: break;
  }
  return reply;
}

bool ReadText(int fd, std::uint16_t length, Clock::time_point deadline, std::wstring* out) {
  // Nothing follows in the stream for an absent text, and the output stays untouched. The caller
  // passes a null pointer on to Answer in that case.
  if (length == kAbsent) return true;
  if (length > kMaxText) return false;
  std::string bytes(length, '\0');
  if (length > 0 && !ReadAll(fd, bytes.data(), length, deadline)) return false;
  *out = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdWString();
  return true;
}

void ServeConnection(int fd) {
  if (!PeerIsThisUser(fd)) return;
  // One deadline covers the header and both texts, so a peer that sends slowly holds up the UI
  // thread for about kReadMs at most, not that long for each part.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kReadMs);
  Request request{};
  if (!ReadAll(fd, &request, sizeof(request), deadline) || request.magic != kMagic) return;
  std::wstring className, title;
  // The class must be read before the title, the order in which EncodeRequest appends them.
  if (!ReadText(fd, request.classLen, deadline, &className) || !ReadText(fd, request.titleLen, deadline, &title)) {
    return;
  }
  const Reply reply = Answer(request, request.classLen == kAbsent ? nullptr : &className,
                             request.titleLen == kAbsent ? nullptr : &title);
  WriteAll(fd, std::string(reinterpret_cast<const char*>(&reply), sizeof(reply)));
}

// Takes all waiting connections in one go and serves them in turn. The listening socket does not
// block, so accept4 fails once the queue is empty and ends the loop.
void AcceptWaiting() {
  for (;;) {
    const int fd = accept4(g_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ServeConnection(fd);
    close(fd);
  }
}

void StopListening() {
  // A forked child that exits must not take its parent's socket with it.
  if (g_listenFd < 0 || getpid() != g_listenPid) return;
  unlink(g_listenPath.c_str());
  close(g_listenFd);
  g_listenFd = -1;
}

}  // namespace

void StartWindowLink() {
  static bool started = false;
  if (started || !IsGuiThread()) return;
  // Set before the steps that can fail, so a failed start is not tried again. A call from another
  // thread returns earlier and leaves a later UI-thread call free to start.
  started = true;
  const std::string folder = LinkFolder();
  if (folder.empty()) return;
  const std::string path = SocketPath(folder, getpid());
  sockaddr_un address;
  if (!SocketAddress(path, &address)) return;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  unlink(path.c_str());  // left by an ended process that had this id
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return;
  }
  g_listenFd = fd;
  g_listenPid = getpid();
  g_listenPath = path;
  std::atexit(StopListening);
  // Lives as long as the application object, which lives for the whole process.
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { AcceptWaiting(); });
}

bool IsRemoteWindow(HWND hwnd) {
  const auto value = reinterpret_cast<std::uintptr_t>(hwnd);
  return (value & kRemoteMask) == kRemoteTag && (value & 3) == 1;
}

HWND FindRemoteWindow(LPCTSTR className, LPCTSTR windowName) {
  const std::string folder = LinkFolder();
  const std::string request = EncodeRequest(kFind, 0, 0, className, windowName);
  if (folder.empty() || request.empty()) return nullptr;
  std::vector<pid_t> pids;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      // Accepts only names made of a process id and ".sock": "1234.sock" gives 1234 with ".sock"
      // left over, while "." and ".." give 0. This process is left out, as it would wait for an
      // answer from itself.
      if (pid > 0 && end && std::strcmp(end, ".sock") == 0 && pid != getpid()) pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(dir);
  }
  std::sort(pids.begin(), pids.end());  // the oldest process first, as far as ids tell
  // Done after sorting, so the lowest process ids are the ones kept.
  if (pids.size() > kMaxPeers) pids.resize(kMaxPeers);

  // All peers are asked at once and share one deadline.
  std::vector<Pending> pending;
  for (pid_t pid : pids) {
    const std::string path = SocketPath(folder, pid);
    const int fd = ConnectPeer(path);
    if (fd < 0) continue;
    if (!WriteAll(fd, request)) {
      close(fd);
      continue;
    }
    pending.push_back({fd, pid, path});
  }
  std::vector<std::pair<pid_t, std::uint64_t>> found;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerMs);
  // Goes through the peers in ascending id order and continues after a match, because each socket
  // still has to be closed. The first entry in found is therefore the match with the lowest id.
  for (const Pending& peer : pending) {
    Reply reply{};
    if (ReadAll(peer.fd, &reply, sizeof(reply), deadline) && reply.magic == kMagic && reply.result == 1) {
      found.emplace_back(peer.pid, reply.window);
    }
    close(peer.fd);
  }
  return found.empty() ? nullptr : RemoteHandle(found.front().first, found.front().second);
}

// FALSE can also mean that the handle is unknown or the peer did not answer in time; the caller
// cannot tell these apart.
BOOL RemoteIsIconic(HWND hwnd) {
  RemoteWindow w;
  Reply reply{};
  return LookUpRemote(hwnd, &w) && Ask(w.pid, EncodeRequest(kIsIconic, w.window, 0, nullptr, nullptr), &reply) &&
                 reply.result
             ? TRUE
             : FALSE;
}

// The result is the peer's own ShowWindow result, or FALSE when the peer could not be asked.
BOOL RemoteShowWindow(HWND hwnd, int command) {
  RemoteWindow w;
  Reply reply{};
  return LookUpRemote(hwnd, &w) && Ask(w.pid, EncodeRequest(kShow, w.window, command, nullptr, nullptr), &reply) &&
                 reply.result
             ? TRUE
             : FALSE;
}

BOOL RemoteSetForegroundWindow(HWND hwnd) {
  RemoteWindow w;
  Reply reply{};
  return LookUpRemote(hwnd, &w) && Ask(w.pid, EncodeRequest(kForeground, w.window, 0, nullptr, nullptr), &reply) &&
                 reply.result
             ? TRUE
             : FALSE;
}

// Falls back to the given window when there is no answer, in line with GetLastActivePopup, which
// returns the window itself when it has no pop-up. The peer's number means nothing here, so it
// becomes a handle first.
HWND RemoteLastActivePopup(HWND hwnd) {
  RemoteWindow w;
  Reply reply{};
  if (!LookUpRemote(hwnd, &w) || !Ask(w.pid, EncodeRequest(kLastPopup, w.window, 0, nullptr, nullptr), &reply) ||
      !reply.result) {
    return hwnd;
  }
  return RemoteHandle(w.pid, reply.window);
}

}  // namespace ui
