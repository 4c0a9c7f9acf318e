// Winsock on BSD sockets. The BSD functions and structures (socket, bind, connect, sendto, sockaddr_in,
// inet_addr, inet_ntoa, fd_set, FD_SET ...) are used as they stand; this header adds the Winsock names and
// replaces the few calls whose Windows form means something else here:
// - setsockopt/getsockopt with SO_RCVTIMEO/SO_SNDTIMEO take a DWORD of milliseconds, as on Windows;
// - recv/recvfrom report a receive time-out as WSAETIMEDOUT and a datagram longer than the buffer as
//   WSAEMSGSIZE (the buffer holds its first bytes), and take the Windows int lengths;
// - accept/getsockname/getpeername take an int* length and return SOCKET.
// These replacements are chosen only for calls made with a SOCKET (and a char buffer where one is passed);
// calls made with an int descriptor reach the BSD functions unchanged.
//
// Other differences from Winsock:
// - select: the first argument must be the highest socket plus one (Windows ignores it).
// - The address is in_addr::s_addr (there is no S_un union).
// - WSAStartup also makes sends on a closed connection fail with WSAECONNRESET-like errors instead of raising
//   SIGPIPE (SIGPIPE is ignored process-wide from then on).
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <string>
#include <type_traits>
#include <vector>

#include "platform/win/types.h"

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)(~0ULL))
#define SOCKET_ERROR (-1)

#ifndef MAKEWORD
#define MAKEWORD(low, high) ((WORD)(((BYTE)(((DWORD_PTR)(low)) & 0xff)) | (((WORD)((BYTE)(((DWORD_PTR)(high)) & 0xff))) << 8)))
#endif

#define SD_RECEIVE SHUT_RD
#define SD_SEND SHUT_WR
#define SD_BOTH SHUT_RDWR

typedef struct sockaddr SOCKADDR;
typedef struct sockaddr* PSOCKADDR;
typedef struct sockaddr* LPSOCKADDR;
typedef struct sockaddr_in SOCKADDR_IN;
typedef struct sockaddr_in* PSOCKADDR_IN;
typedef struct sockaddr_in* LPSOCKADDR_IN;
typedef struct in_addr IN_ADDR;
typedef struct hostent HOSTENT;
typedef struct timeval TIMEVAL;

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
typedef WSADATA* LPWSADATA;

// Winsock error numbers.
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093

// Counted: each successful WSAStartup needs one WSACleanup. Versions below 1.0 are refused; the version
// granted is the one asked for, up to 2.2.
int WSAStartup(WORD versionRequested, WSADATA* data);
// SOCKET_ERROR with WSANOTINITIALISED when there was no matching WSAStartup.
int WSACleanup();
// The calling thread's last socket error: errno in Winsock numbers (0 when errno is 0).
int WSAGetLastError();

int closesocket(SOCKET s);
// FIONBIO (non-zero *arg: non-blocking) and FIONREAD (bytes waiting).
int ioctlsocket(SOCKET s, long command, u_long* arg);

int InetPtonW(int family, const wchar_t* text, void* address);
int InetPtonA(int family, const char* text, void* address);
const wchar_t* InetNtopW(int family, const void* address, wchar_t* buffer, size_t size);
const char* InetNtopA(int family, const void* address, char* buffer, size_t size);
inline int InetPton(int family, const wchar_t* text, void* address) { return InetPtonW(family, text, address); }
inline const wchar_t* InetNtop(int family, const void* address, wchar_t* buffer, size_t size) {
  return InetNtopW(family, address, buffer, size);
}

namespace win {
template <typename S>
concept WinSocket = std::is_same_v<S, SOCKET>;

int SetSocketOption(SOCKET s, int level, int name, const char* value, int length);
int GetSocketOption(SOCKET s, int level, int name, char* value, int* length);
int ReceiveFrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
SOCKET AcceptSocket(SOCKET s, sockaddr* address, int* length);
int SocketName(SOCKET s, sockaddr* address, int* length);
int PeerName(SOCKET s, sockaddr* address, int* length);

// One network adapter, the way the adapter list of Windows describes it (loopback is not listed).
struct AdapterAddress {
  std::string address;  // dotted IPv4
  std::string mask;     // dotted IPv4
};
struct AdapterInfo {
  std::string name;            // interface name, "eth0"
  std::string description;     // the same name (there is no separate description here)
  std::vector<BYTE> mac;       // hardware address; empty when the interface has none
  UINT type = 1;               // 6 Ethernet, 71 wireless, 1 other (MIB_IF_TYPE_* numbers)
  std::vector<AdapterAddress> addresses;  // IPv4 addresses in the system's order; may be empty
  std::string gateway;         // the interface's IPv4 default gateway, empty when it has none
};
std::vector<AdapterInfo> ListAdapters();
}  // namespace win

// The Windows forms of the calls below are chosen for SOCKET arguments only (see the top of this file).
template <win::WinSocket S>
inline int setsockopt(S s, int level, int name, const char* value, int length) {
  return win::SetSocketOption(s, level, name, value, length);
}
template <win::WinSocket S>
inline int getsockopt(S s, int level, int name, char* value, int* length) {
  return win::GetSocketOption(s, level, name, value, length);
}
template <win::WinSocket S, typename Length>
  requires std::is_integral_v<Length>
inline int recv(S s, char* buffer, Length length, int flags) {
  return win::ReceiveFrom(s, buffer, static_cast<int>(length), flags, nullptr, nullptr);
}
template <win::WinSocket S, typename Length>
  requires std::is_integral_v<Length>
inline int recvfrom(S s, char* buffer, Length length, int flags, sockaddr* from, int* fromLength) {
  return win::ReceiveFrom(s, buffer, static_cast<int>(length), flags, from, fromLength);
}
template <win::WinSocket S>
inline SOCKET accept(S s, sockaddr* address, int* length) {
  return win::AcceptSocket(s, address, length);
}
template <win::WinSocket S>
inline int getsockname(S s, sockaddr* address, int* length) {
  return win::SocketName(s, address, length);
}
template <win::WinSocket S>
inline int getpeername(S s, sockaddr* address, int* length) {
  return win::PeerName(s, address, length);
}
