// Winsock calls on loopback sockets: UDP round trip, DWORD receive time-out, non-blocking mode, error numbers.
#include "platform/win/socket.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "tests/support/Wait.h"

namespace {

// Every fixture test runs between one WSAStartup and one WSACleanup, and TearDown closes each
// socket recorded in open_, even when an assertion ends the test early. Bound builds on Open and
// hands back the address the system picked, which the tests use as the target of sendto or
// connect. Failure checks come in pairs, the return value first and then WSAGetLastError at once,
// because a later call could change the error number. Calls that need no open startup, such as the
// text conversions and the adapter list, are tested outside the fixture.
class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa_), 0); }
  void TearDown() override {
    // Sockets go first, because closesocket needs a startup that is still open. The zero from
    // WSACleanup also shows that the test kept the startup count balanced.
    for (SOCKET s : open_) closesocket(s);
    EXPECT_EQ(WSACleanup(), 0);
  }

  SOCKET Open(int type) {
    SOCKET s = socket(AF_INET, type, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    // TearDown closes whatever is recorded here, so a test that closes a socket itself takes it
    // from socket or accept instead.
    open_.push_back(s);
    return s;
  }

  // A socket bound to 127.0.0.1 on an ephemeral port; its address in *address.
  SOCKET Bound(int type, sockaddr_in* address) {
    SOCKET s = Open(type);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr("127.0.0.1");
    // Port 0 leaves the choice to the system, so getsockname must follow bind to learn the real
    // number. A fixed port could already be in use.
    local.sin_port = 0;
    EXPECT_EQ(bind(s, reinterpret_cast<SOCKADDR*>(&local), sizeof local), 0);
    // Goes in as the room in *address and comes back as the number of bytes written.
    int length = sizeof *address;
    EXPECT_EQ(getsockname(s, reinterpret_cast<SOCKADDR*>(address), &length), 0);
    EXPECT_EQ(length, static_cast<int>(sizeof *address));
    return s;
  }

  WSADATA wsa_{};
  std::vector<SOCKET> open_;
};

TEST_F(SocketTest, StartupIsCounted) {
  EXPECT_EQ(wsa_.wVersion, MAKEWORD(2, 2));
  WSADATA more{};
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &more), 0);
  EXPECT_EQ(WSACleanup(), 0);  // the fixture's own startup is still open
  // A refused startup adds nothing to the count, so no cleanup answers it. The 1.1 startup after
  // it does count and gets its own.
  EXPECT_EQ(WSAStartup(MAKEWORD(0, 0), &more), WSAVERNOTSUPPORTED);
  EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &more), 0);
  EXPECT_EQ(more.wVersion, MAKEWORD(1, 1));
  EXPECT_EQ(WSACleanup(), 0);
}

// Stands outside the fixture because no startup may be open here. It also relies on earlier tests
// in the same process having balanced theirs.
TEST(SocketStartup, CleanupWithoutStartupFails) {
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST_F(SocketTest, UdpRoundTripOnLoopback) {
  sockaddr_in receiverAddress{}, senderAddress{};
  SOCKET receiver = Bound(SOCK_DGRAM, &receiverAddress);
  SOCKET sender = Bound(SOCK_DGRAM, &senderAddress);
  const char text[] = "Telvane:05-17 09:47:51,this=0x0,Tid=0x1,hello\r\n";
  // strlen leaves out the terminating null, so the datagram carries the text alone and the
  // receiver has to build its string from the received count.
  ASSERT_EQ(sendto(sender, text, static_cast<int>(strlen(text)), 0, reinterpret_cast<SOCKADDR*>(&receiverAddress),
                   sizeof receiverAddress),
            static_cast<int>(strlen(text)));

  char buffer[256];
  sockaddr_in from{};
  int fromLength = sizeof from;
  int received = recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<SOCKADDR*>(&from), &fromLength);
  ASSERT_EQ(received, static_cast<int>(strlen(text)));
  EXPECT_EQ(std::string(buffer, received), text);
  EXPECT_EQ(fromLength, static_cast<int>(sizeof from));
  EXPECT_STREQ(inet_ntoa(from.sin_addr), "127.0.0.1");
  // Both ports are in network byte order, so they compare without conversion. The sender was bound
  // beforehand so that its port is known.
  EXPECT_EQ(from.sin_port, senderAddress.sin_port);
}

TEST_F(SocketTest, ReceiveTimeOutIsDwordMilliseconds) {
  sockaddr_in address{};
  SOCKET s = Bound(SOCK_DGRAM, &address);
  DWORD timeout = 150;
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout), 0);
  DWORD readBack = 0;
  int length = sizeof readBack;
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&readBack), &length), 0);
  EXPECT_NEAR(readBack, 150u, 20u);  // the kernel keeps time-outs in clock ticks
  EXPECT_EQ(length, 4);

  char buffer[16];
  auto start = std::chrono::steady_clock::now();
  // Nothing sends to this port, so only the time-out can end the call.
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(100));  // a DWORD read as a timeval would not wait at all
  EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST_F(SocketTest, NonBlockingModeAndWaitingBytes) {
  sockaddr_in address{};
  SOCKET s = Bound(SOCK_DGRAM, &address);
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  char buffer[16];
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  SOCKET sender = Open(SOCK_DGRAM);
  ASSERT_EQ(sendto(sender, "12345", 5, 0, reinterpret_cast<SOCKADDR*>(&address), sizeof address), 5);
  u_long waiting = 0;
  // Delivery may lag behind sendto, and s no longer blocks, so a recv straight away could still
  // find the queue empty. Polling the byte count first removes that race.
  EXPECT_TRUE(telvane::test::WaitUntil([&] { return ioctlsocket(s, FIONREAD, &waiting) == 0 && waiting != 0; }));
  EXPECT_EQ(waiting, 5u);
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), 5);
}

TEST_F(SocketTest, DatagramLongerThanTheBufferIsAnError) {
  sockaddr_in address{};
  SOCKET s = Bound(SOCK_DGRAM, &address);
  SOCKET sender = Open(SOCK_DGRAM);
  ASSERT_EQ(sendto(sender, "0123456789", 10, 0, reinterpret_cast<SOCKADDR*>(&address), sizeof address), 10);
  char buffer[4];
  sockaddr_in from{};
  int fromLength = sizeof from;
  // Ten bytes do not fit in four: the call returns an error instead of a length, yet the first
  // four bytes are in the buffer. That is why the check below takes its length from the buffer.
  EXPECT_EQ(recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<SOCKADDR*>(&from), &fromLength), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(std::string(buffer, 4), "0123");
}

TEST_F(SocketTest, SendingToAClosedConnectionFailsWithoutEndingTheProcess) {
  sockaddr_in address{};
  SOCKET listener = Bound(SOCK_STREAM, &address);
  ASSERT_EQ(listen(listener, 1), 0);
  SOCKET client = Open(SOCK_STREAM);
  // The connection completes in the listen queue before accept is called, so a single thread can
  // play both ends.
  ASSERT_EQ(connect(client, reinterpret_cast<SOCKADDR*>(&address), sizeof address), 0);
  sockaddr_in peer{};
  int peerLength = sizeof peer;
  SOCKET served = accept(listener, reinterpret_cast<SOCKADDR*>(&peer), &peerLength);
  ASSERT_NE(served, INVALID_SOCKET);
  EXPECT_STREQ(inet_ntoa(peer.sin_addr), "127.0.0.1");
  ASSERT_EQ(shutdown(served, SD_BOTH), 0);
  // This socket came from accept and is not in open_, so it is closed here.
  closesocket(served);

  int result = 0;
  // The first sends may succeed, as they only hand bytes to the local stack before the reset is
  // noticed. The loop stops at the first error, so WSAGetLastError belongs to the send that
  // failed.
  for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i) result = send(client, "x", 1, 0);
  EXPECT_EQ(result, SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(SocketTest, ClosedSocketReportsNotASocket) {
  // Created without Open, so that TearDown does not close the same handle a second time.
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_EQ(closesocket(s), 0);
  char buffer[4];
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST(SocketText, AddressTextConversions) {
  struct Case {
    const wchar_t* text;
    // 1 means converted, 0 means not a dotted quad: 256 exceeds an octet, and 1.2.3 has only three
    // parts, a short form that inet_addr would accept.
    int result;
    // Null where the conversion must fail, which also skips the way back to text.
    const char* dotted;
  } cases[] = {
      {L"192.0.2.10", 1, "192.0.2.10"},
      {L"127.0.0.1", 1, "127.0.0.1"},
      {L"256.1.1.1", 0, nullptr},
      {L"1.2.3", 0, nullptr},
      {L"", 0, nullptr},
  };
  for (const Case& c : cases) {
    in_addr address{};
    EXPECT_EQ(InetPton(AF_INET, c.text, &address), c.result);
    if (c.dotted) {
      wchar_t back[INET_ADDRSTRLEN];
      ASSERT_NE(InetNtop(AF_INET, &address, back, INET_ADDRSTRLEN), nullptr);
      EXPECT_EQ(std::wstring(back), c.text);
      EXPECT_EQ(address.s_addr, inet_addr(c.dotted));
    }
  }
  EXPECT_EQ(inet_addr("not an address"), INADDR_NONE);
}

TEST(SocketAdapters, ListsTheMachinesAdaptersWithoutLoopback) {
  // A machine without adapters passes too, since the checks apply only to entries that are listed.
  for (const win::AdapterInfo& adapter : win::ListAdapters()) {
    EXPECT_FALSE(adapter.name.empty());
    EXPECT_NE(adapter.name, "lo");
    for (const win::AdapterAddress& a : adapter.addresses) {
      in_addr parsed{};
      EXPECT_EQ(inet_pton(AF_INET, a.address.c_str(), &parsed), 1) << a.address;
      EXPECT_EQ(inet_pton(AF_INET, a.mask.c_str(), &parsed), 1) << a.mask;
      EXPECT_NE(a.address, "127.0.0.1");
    }
    if (!adapter.gateway.empty()) {
      in_addr parsed{};
      EXPECT_EQ(inet_pton(AF_INET, adapter.gateway.c_str(), &parsed), 1) << adapter.gateway;
    }
  }
}

}  // namespace
