/*
 * Carries out Winsock calls on BSD sockets and turns the results into the Windows form. A failing
 * socket call leaves its reason in errno, set by the system or by the argument checks here, and
 * WSAGetLastError translates it only when asked, so a caller must ask before another call changes
 * errno. WSAStartup instead returns its error code directly. The start-up count is shared by all
 * threads under one lock, while the error state is per thread. ListAdapters stands apart and joins
 * the system's interface list with its routing table.
 */
#include "platform/win/socket.h"

#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <cstdlib>

#include "platform/win/codepage.h"

namespace {

std::mutex g_startupLock;
int g_startupCount = 0;
// A Winsock error with no errno of its own (WSANOTINITIALISED), reported while errno stays 0.
thread_local int t_winsockOnlyError = 0;

// INVALID_SOCKET has all bits set and narrows to -1, so a system call on it fails with EBADF,
// which reads as WSAENOTSOCK.
int Fd(SOCKET s) { return static_cast<int>(s); }

struct ErrnoToWsa {
  int err;
  int wsa;
};

// Searched by WSAGetLastError. Several errno values may share one Winsock number: EPIPE and
// ECONNRESET both read as WSAECONNRESET, so a caller cannot tell them apart.
constexpr ErrnoToWsa kSocketErrors[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},  // a closed or never-opened socket
    {EACCES, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEWOULDBLOCK},  // a non-blocking connect under way reads the Windows way
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

// Tells whether a call with these flags would wait: MSG_DONTWAIT rules it out for one call,
// O_NONBLOCK for the descriptor. A descriptor whose state cannot be read counts as non-blocking.
bool IsBlocking(int fd, int flags) {
  if (flags & MSG_DONTWAIT) return false;
  int state = fcntl(fd, F_GETFL);
  return state >= 0 && (state & O_NONBLOCK) == 0;
}

bool IsTimeoutOption(int level, int name) { return level == SOL_SOCKET && (name == SO_RCVTIMEO || name == SO_SNDTIMEO); }

// Copies a socket address out under the Windows rule: a length too small for the address is WSAEFAULT.
bool CopyAddressOut(const sockaddr_storage& address, socklen_t actual, sockaddr* out, int* outLength) {
  if (!out) return true;
  // The address is never cut short: an IPv4 address of 16 bytes offered a length of 8 fails, with
  // buffer and length untouched.
  if (!outLength || *outLength < 0 || static_cast<socklen_t>(*outLength) < actual) {
    errno = EFAULT;
    return false;
  }
  memcpy(out, &address, actual);
  *outLength = static_cast<int>(actual);
  return true;
}

std::string DottedIpv4(const sockaddr* address) {
  if (!address || address->sa_family != AF_INET) return {};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  return text;
}

// Default gateways by interface, from the kernel's IPv4 routing table (gateway written as little-endian hex).
std::map<std::string, std::string> DefaultGateways() {
  std::map<std::string, std::string> gateways;
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // the column titles
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway;
    unsigned flags = 0;
    if (!(fields >> name >> destination >> gateway >> std::hex >> flags)) continue;
    // Keeps default routes that pass through a gateway; the first such line of an interface wins.
    if (destination != "00000000" || !(flags & 0x2) || gateways.count(name)) continue;  // 0x2: via a gateway
    in_addr address;
    // On a little-endian machine "0101A8C0" becomes 0x0101A8C0, whose bytes in memory are C0 A8 01
    // 01, that is 192.168.1.1.
    address.s_addr = static_cast<in_addr_t>(strtoul(gateway.c_str(), nullptr, 16));
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    gateways[name] = text;
  }
  return gateways;
}

UINT AdapterType(const std::string& name, unsigned short hardwareType) {
  struct stat st;
  // Tested first because wireless interfaces commonly report the Ethernet hardware type as well.
  if (stat(("/sys/class/net/" + name + "/wireless").c_str(), &st) == 0) return 71;
  return hardwareType == ARPHRD_ETHER ? 6 : 1;
}

}  // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) {
  if (!data) return WSAEFAULT;
  BYTE major = LOBYTE(versionRequested), minor = HIBYTE(versionRequested);
  if (major == 0) return WSAVERNOTSUPPORTED;
  // The major version is the low byte. A request for 1.1 is granted as 1.1, while 2.3 or 3.0 is
  // lowered to 2.2.
  WORD granted = (major > 2 || (major == 2 && minor > 2)) ? MAKEWORD(2, 2) : versionRequested;
  memset(data, 0, sizeof *data);
  data->wVersion = granted;
  data->wHighVersion = MAKEWORD(2, 2);
  data->iMaxSockets = 0;
  data->iMaxUdpDg = 0;
  snprintf(data->szDescription, sizeof data->szDescription, "WinSock 2.0");
  snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
  std::lock_guard<std::mutex> lock(g_startupLock);
  if (g_startupCount++ == 0) signal(SIGPIPE, SIG_IGN);  // a send to a closed peer is an error, not an exit
  return 0;
}

int WSACleanup() {
  std::lock_guard<std::mutex> lock(g_startupLock);
  if (g_startupCount == 0) {
    // errno must be 0 here, as WSAGetLastError looks at the Winsock-only error just in that case.
    errno = 0;
    t_winsockOnlyError = WSANOTINITIALISED;
    return SOCKET_ERROR;
  }
  --g_startupCount;
  return 0;
}

int WSAGetLastError() {
  int err = errno;
  if (err == 0) return t_winsockOnlyError;
  // A newer errno failure outdates the Winsock-only error, which would otherwise reappear once
  // errno is 0 again.
  t_winsockOnlyError = 0;
  for (const ErrnoToWsa& entry : kSocketErrors)
    if (entry.err == err) return entry.wsa;
  return WSABASEERR + err;  // no Winsock name: keep it distinct
}

int closesocket(SOCKET s) { return close(Fd(s)) == 0 ? 0 : SOCKET_ERROR; }

int ioctlsocket(SOCKET s, long command, u_long* arg) {
  if (!arg) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  int fd = Fd(s);
  if (command == static_cast<long>(FIONBIO)) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return SOCKET_ERROR;
    // The other status flags are read and written back, because F_SETFL replaces the whole set.
    flags = *arg ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0 ? 0 : SOCKET_ERROR;
  }
  if (command == static_cast<long>(FIONREAD)) {
    // The kernel fills an int here, while u_long can be wider, so the count passes through a local
    // of the right size.
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0) return SOCKET_ERROR;
    *arg = static_cast<u_long>(waiting);
    return 0;
  }
  errno = EINVAL;
  return SOCKET_ERROR;
}

int InetPtonA(int family, const char* text, void* address) {
  if (!text || !address) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  // The result is 1 when parsed, 0 for text that is no address of the family, and -1 with errno
  // set for an unsupported family.
  return inet_pton(family, text, address);
}

int InetPtonW(int family, const wchar_t* text, void* address) {
  if (!text) return InetPtonA(family, nullptr, address);
  return InetPtonA(family, win::WideToUtf8(text).c_str(), address);
}

const char* InetNtopA(int family, const void* address, char* buffer, size_t size) {
  return inet_ntop(family, address, buffer, static_cast<socklen_t>(size));
}

const wchar_t* InetNtopW(int family, const void* address, wchar_t* buffer, size_t size) {
  char text[INET6_ADDRSTRLEN] = {};
  if (!buffer || !inet_ntop(family, address, text, sizeof text)) return nullptr;
  size_t length = strlen(text);
  if (length + 1 > size) {
    errno = ENOSPC;
    return nullptr;
  }
  std::copy(text, text + length + 1, buffer);  // the text is ASCII
  return buffer;
}

namespace win {

int SetSocketOption(SOCKET s, int level, int name, const char* value, int length) {
  if (length < 0) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  // Only a value of exactly DWORD size is read as milliseconds; another length, such as that of a
  // timeval, goes to the system unchanged.
  if (IsTimeoutOption(level, name) && value && length == static_cast<int>(sizeof(DWORD))) {
    DWORD ms;
    memcpy(&ms, value, sizeof ms);
    timeval tv;
    // 1500 ms becomes 1 second and 500000 microseconds; 0 ms gives a zero timeval, which means no
    // time-out.
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return ::setsockopt(Fd(s), level, name, &tv, sizeof tv) == 0 ? 0 : SOCKET_ERROR;
  }
  return ::setsockopt(Fd(s), level, name, value, static_cast<socklen_t>(length)) == 0 ? 0 : SOCKET_ERROR;
}

int GetSocketOption(SOCKET s, int level, int name, char* value, int* length) {
  if (!value || !length || *length < 0) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  // Here a larger buffer qualifies too: it gets the DWORD, and the length is lowered to match.
  if (IsTimeoutOption(level, name) && *length >= static_cast<int>(sizeof(DWORD))) {
    timeval tv{};
    socklen_t size = sizeof tv;
    if (::getsockopt(Fd(s), level, name, &tv, &size) != 0) return SOCKET_ERROR;
    DWORD ms = static_cast<DWORD>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
    memcpy(value, &ms, sizeof ms);
    *length = static_cast<int>(sizeof ms);
    return 0;
  }
  socklen_t size = static_cast<socklen_t>(*length);
  if (::getsockopt(Fd(s), level, name, value, &size) != 0) return SOCKET_ERROR;
  *length = static_cast<int>(size);
  return 0;
}

// Uses recvmsg because its msg_flags tell whether a datagram was cut. Interrupted waits are
// restarted, so a signal does not surface as WSAEINTR. A null buffer is accepted only with length
// 0, and asking for the sender requires a length pointer.
int ReceiveFrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
  if (length < 0 || (length > 0 && !buffer) || (from && !fromLength)) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  int fd = Fd(s);
  sockaddr_storage address{};
  iovec part{buffer, static_cast<size_t>(length)};
  msghdr message{};
  message.msg_name = &address;
  message.msg_namelen = sizeof address;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  ssize_t received;
  do {
    received = recvmsg(fd, &message, flags);
  } while (received < 0 && errno == EINTR);
  if (received < 0) {
    // A blocking socket that gave up waiting has run into its SO_RCVTIMEO.
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && IsBlocking(fd, flags)) errno = ETIMEDOUT;
    return SOCKET_ERROR;
  }
  // Copied before the truncation test, so a WSAEMSGSIZE result still comes with its sender.
  if (!CopyAddressOut(address, message.msg_namelen, from, fromLength)) return SOCKET_ERROR;
  // A datagram of 150 bytes read into a buffer of 100 fills the buffer and returns SOCKET_ERROR,
  // not 100.
  if (message.msg_flags & MSG_TRUNC) {
    errno = EMSGSIZE;  // the buffer holds the first bytes; the rest of the datagram is gone
    return SOCKET_ERROR;
  }
  return static_cast<int>(received);
}

SOCKET AcceptSocket(SOCKET s, sockaddr* address, int* length) {
  if (address && !length) {
    errno = EFAULT;
    return INVALID_SOCKET;
  }
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  int fd;
  do {
    // Close-on-exec is set in the same step as the accept, so a program started by another thread
    // in between cannot inherit the connection.
    fd = accept4(Fd(s), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return INVALID_SOCKET;
  if (!CopyAddressOut(peer, size, address, length)) {
    // The caller never learns of this descriptor, so it would leak if it stayed open.
    close(fd);
    return INVALID_SOCKET;
  }
  return static_cast<SOCKET>(fd);
}

int SocketName(SOCKET s, sockaddr* address, int* length) {
  sockaddr_storage own{};
  socklen_t size = sizeof own;
  // CopyAddressOut takes a null address as not wanted; here the address is the whole result, so
  // null is refused first.
  if (!address || !length) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  if (::getsockname(Fd(s), reinterpret_cast<sockaddr*>(&own), &size) != 0) return SOCKET_ERROR;
  return CopyAddressOut(own, size, address, length) ? 0 : SOCKET_ERROR;
}

int PeerName(SOCKET s, sockaddr* address, int* length) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (!address || !length) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  if (::getpeername(Fd(s), reinterpret_cast<sockaddr*>(&peer), &size) != 0) return SOCKET_ERROR;
  return CopyAddressOut(peer, size, address, length) ? 0 : SOCKET_ERROR;
}

std::vector<AdapterInfo> ListAdapters() {
  std::vector<AdapterInfo> adapters;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return adapters;
  std::map<std::string, std::string> gateways = DefaultGateways();
  // The system list has one entry per address, so an adapter is gathered from several: the first
  // entry of a name creates it and later ones add to it. The returned reference holds only until
  // the next creation, since the vector may move its elements.
  auto adapterNamed = [&adapters](const std::string& name) -> AdapterInfo& {
    for (AdapterInfo& adapter : adapters)
      if (adapter.name == name) return adapter;
    adapters.emplace_back();
    adapters.back().name = name;
    adapters.back().description = name;
    return adapters.back();
  };
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_name || !entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    std::string name = entry->ifa_name;
    name = name.substr(0, name.find(':'));  // an address label "eth0:1" belongs to eth0
    // This entry carries the hardware address and type; without one the MAC stays empty and the
    // type keeps its default of 1. IPv6 entries match neither branch.
    if (entry->ifa_addr->sa_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
      AdapterInfo& adapter = adapterNamed(name);
      // A hardware address can be longer than the 8 bytes of the field (InfiniBand uses 20); the
      // excess is cut off.
      size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
      adapter.mac.assign(link->sll_addr, link->sll_addr + length);
      adapter.type = AdapterType(name, link->sll_hatype);
    } else if (entry->ifa_addr->sa_family == AF_INET) {
      AdapterInfo& adapter = adapterNamed(name);
      adapter.addresses.push_back({DottedIpv4(entry->ifa_addr), DottedIpv4(entry->ifa_netmask)});
    }
  }
  freeifaddrs(list);
  for (AdapterInfo& adapter : adapters) {
    auto gateway = gateways.find(adapter.name);
    if (gateway != gateways.end()) adapter.gateway = gateway->second;
  }
  return adapters;
}

}  // namespace win
