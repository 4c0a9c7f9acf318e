// XMysql and a server on another machine: such a host is reached over TLS only, its certificate checked against
// the trusted authority (the connection's, the process default, or the system's). The server is one of the
// launcher's, serving a site on this machine's own non-loopback address; a fake server there that offers no TLS
// is refused before it sees a login. Hosts and host lists of this machine need no TLS.
#include "mysql/XMysql.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// This machine's first IPv4 address that is not loopback; empty when it has none.
std::string OwnAddress() {
  // The list belongs to this function and is freed once after the loop; found holds a copy of the
  // text and outlives it.
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  std::string found;
  for (ifaddrs* at = list; at != nullptr && found.empty(); at = at->ifa_next) {
    // An interface can be listed without an address, so the pointer is checked before its family
    // is read.
    if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(at->ifa_addr)->sin_addr, text, sizeof text);
    if (std::string(text).rfind("127.", 0) != 0) found = text;
  }
  freeifaddrs(list);
  return found;
}

// Returns what the command printed, without line ends at the close. A command that cannot start or
// exits with an error gives an empty string, whatever it printed before.
std::string RunCommand(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    if (pclose(pipe) != 0) return "";
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

// A missing or empty file gives an empty string.
std::string ReadFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// One server serves the whole suite. SetUpTestSuite records how far it got in the static members,
// and SetUp turns that into a skip or a failure for the test.
class XMysqlTlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_address = OwnAddress();
    if (s_address.empty()) return;
    char pattern[] = "/tmp/telvane-tls-test.XXXXXX";
    // mkdtemp writes the final name into the array, so the pattern must be a writable array and
    // not a pointer to a literal. If it fails, s_dir stays empty and the clean-up has nothing to
    // do.
    if (mkdtemp(pattern) == nullptr) return;
    s_dir = pattern;
    const std::string root = TELVANE_SOURCE_DIR;
    s_port = std::atoi(RunCommand(root + "/tests/dataserver/free-port").c_str());
    // The site's server on this machine's address, and a certificate authority the site does not know.
    const std::string start = root + "/dataserver/bin/mysqld start --datadir '" + (s_dir / "data").string() +
                              "' --port " + std::to_string(s_port) + " --listen 0.0.0.0 --network " + s_address +
                              "/32 >'" + (s_dir / "start.log").string() + "' 2>&1";
    // Makes a self-signed certificate with a key that has no passphrase. It is a valid authority
    // file, but it did not sign the site's certificate.
    const std::string foreign = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
                                "-subj /CN=elsewhere -keyout '" + (s_dir / "foreign-key.pem").string() + "' -out '" +
                                (s_dir / "foreign-ca.pem").string() + "' >/dev/null 2>&1";
    // The second command runs only if the server started. If that second one fails, s_started is
    // false although a server is running, so the clean-up goes by s_dir and not by this flag.
    s_started = std::system(start.c_str()) == 0 && std::system(foreign.c_str()) == 0;
    if (s_started) s_password = ReadFirstLine(s_dir / "data" / "db-password.txt");
  }
  static void TearDownTestSuite() {
    if (s_dir.empty()) return;
    // The server is stopped before its data folder is deleted.
    std::system((std::string(TELVANE_SOURCE_DIR) + "/dataserver/bin/mysqld stop --datadir '" +
                 (s_dir / "data").string() + "' >/dev/null 2>&1")
                    .c_str());
    std::error_code error;
    // The overload with an error code does not throw when something cannot be deleted.
    fs::remove_all(s_dir, error);
  }
  void SetUp() override {
    // A machine without such an address cannot run the test, so it is skipped; with an address, a
    // server that did not start is a failure.
    if (s_address.empty()) GTEST_SKIP() << "this machine has no IPv4 address other than loopback";
    ASSERT_TRUE(s_started) << "the site's server did not start; see " << (s_dir / "start.log");
  }
  // The default authority belongs to the process and would otherwise carry over into the next
  // test.
  void TearDown() override { XMysql::SetDefaultTlsCa(""); }

  static std::string SiteCa() { return (s_dir / "data" / "tls-ca.pem").string(); }
  static std::string ForeignCa() { return (s_dir / "foreign-ca.pem").string(); }
  static bool OpenAt(XMysql& db, const std::string& host) {
    return db.Open(host.c_str(), "telvane", "telvane", s_password.c_str(), s_port);
  }
  // The session's TLS cipher, empty on a plain connection. (Connections refuse database.table names, and the
  // status statements read through them: the status table is read from its own database.)
  static std::string Cipher(XMysql& db) {
    // The USE statement changes the connection's current database, so call this after any work
    // that relies on the first one.
    int64_t ignored = 0;
    std::string value;
    EXPECT_TRUE(db.ExecSql("USE information_schema", ignored)) << db.GetLastError();
    EXPECT_TRUE(db.ExecSqlStr("SELECT CONCAT('cipher:', VARIABLE_VALUE) FROM SESSION_STATUS"
                              " WHERE VARIABLE_NAME = 'SSL_CIPHER'",
                              value))
        << db.GetLastError();
    // The prefix tells an empty cipher from a missing answer: "cipher:" alone gives an empty
    // string, while a result without the prefix comes back with "?" in front and so is never
    // empty.
    return value.rfind("cipher:", 0) == 0 ? value.substr(7) : "?" + value;
  }

  static inline std::string s_address;
  static inline fs::path s_dir;
  static inline int s_port = 0;
  static inline bool s_started = false;
  static inline std::string s_password;
};

TEST_F(XMysqlTlsTest, AServerOnAnotherMachineIsReachedOverTlsOnlyWithItsCertificateChecked) {
  const std::string port = std::to_string(s_port);
  const std::string list = s_address + ":" + port + ",127.0.0.1:" + port;
  // An empty connectionCa or defaultCa means that none is set at that level; tls is looked at only
  // when opens is true.
  struct Case {
    const char* name;
    std::string host;
    std::string connectionCa;
    std::string defaultCa;
    bool opens;
    bool tls;
  } cases[] = {
      {"the site's CA", s_address, SiteCa(), "", true, true},
      {"the site's CA as the process default", s_address, "", SiteCa(), true, true},
      {"the connection's CA before the process default", s_address, SiteCa(), ForeignCa(), true, true},
      {"no CA: the system's authorities do not know the site", s_address, "", "", false, false},
      {"another authority", s_address, ForeignCa(), "", false, false},
      {"another authority as the process default", s_address, "", ForeignCa(), false, false},
      {"a host list that names another machine, without the CA", list, "", "", false, false},
      {"a host list that names another machine, with the CA: every entry over TLS", list, SiteCa(), "", true, true},
      {"this machine, without any CA", "127.0.0.1", "", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set in every case, also to empty, so that no case inherits the default of the one before.
    XMysql::SetDefaultTlsCa(c.defaultCa);
    XMysql db;
    db.SetTlsCa(c.connectionCa);
    ASSERT_EQ(OpenAt(db, c.host), c.opens) << db.GetLastError();
    if (c.opens) {
      EXPECT_EQ(Cipher(db) != "", c.tls);
    } else {
      // The error number separates a refusal over TLS from other failures, such as a wrong
      // password or a server that is not running.
      EXPECT_EQ(db.GetLastErrno(), XMysql::kErrTlsRefused);
      EXPECT_NE(db.GetLastError().find("was refused: it offers no TLS, or its certificate"), std::string::npos)
          << db.GetLastError();
      EXPECT_FALSE(db.IsOpen());
    }
  }
}

// A server on another machine that offers no TLS: the client leaves before any login reaches it.
TEST(XMysqlTlsPeer, AServerWithoutTlsIsRefusedBeforeItSeesALogin) {
  const std::string ownAddress = OwnAddress();
  if (ownAddress.empty()) GTEST_SKIP() << "this machine has no IPv4 address other than loopback";
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  // The port stays zero, so bind picks a free one; getsockname below reads back which it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, ownAddress.c_str(), &address.sin_addr);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening starts before the client connects, so the connection waits in the queue even if the
  // thread has not reached accept yet.
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);

  std::atomic<size_t> received{0};
  std::thread server([&] {
    const int peer = accept(listener, nullptr, nullptr);
    if (peer < 0) return;
    // A protocol-10 greeting whose capabilities lack TLS (0x0800).
    std::string greeting;
    greeting += '\x0a';
    // The literal ends at its own zero byte, so the terminator the protocol wants is appended
    // separately.
    greeting += std::string("5.5.5-10.11.0-plain") + '\0';
    // The length is given because the bytes contain zeros; without it the string would end after
    // the first byte.
    greeting += std::string("\x01\x00\x00\x00", 4);
    greeting += std::string("abcdefgh") + '\0';
    // The flags add up to 0x8a209. The low half is sent first as 09 a2, the high half further down
    // as 08 00; bit 0x0800 is clear in them.
    const unsigned capabilities = 0x0001 | 0x0008 | 0x0200 | 0x2000 | 0x8000 | 0x80000;
    greeting += static_cast<char>(capabilities & 0xff);
    greeting += static_cast<char>((capabilities >> 8) & 0xff);
    greeting += '\x2d';
    greeting += std::string("\x02\x00", 2);
    greeting += static_cast<char>((capabilities >> 16) & 0xff);
    greeting += static_cast<char>((capabilities >> 24) & 0xff);
    // 0x15 is 21, the length of the challenge: 8 bytes "abcdefgh", 12 bytes "ijklmnopqrst" and the
    // closing zero. Changing either text means changing this byte.
    greeting += '\x15';
    greeting += std::string(10, '\0');
    greeting += std::string("ijklmnopqrst") + '\0';
    greeting += std::string("mysql_native_password") + '\0';
    std::string packet;
    // The packet header is a length of three bytes, lowest first, then the sequence number 0. The
    // greeting has 87 bytes, so the header is 57 00 00 00.
    packet += static_cast<char>(greeting.size() & 0xff);
    packet += static_cast<char>((greeting.size() >> 8) & 0xff);
    packet += '\0';
    packet += '\0';
    packet += greeting;
    if (write(peer, packet.data(), packet.size()) != static_cast<ssize_t>(packet.size())) {
      close(peer);
      return;
    }
    // The first answer decides: a login packet, or the end of the connection.
    char buffer[512];
    // Waits until the client sends something or closes. A close gives 0 and an error gives -1;
    // neither is counted.
    const ssize_t n = read(peer, buffer, sizeof buffer);
    if (n > 0) received += static_cast<size_t>(n);
    close(peer);
  });

  XMysql db;
  const bool opened = db.Open(ownAddress.c_str(), "telvane", "telvane", "secret-of-the-site", port);
  // Read before Close, so that closing cannot change the value under test.
  const unsigned error = db.GetLastErrno();
  // Close comes before join: the thread may still be waiting in read, and the end of the
  // connection releases it.
  db.Close();
  server.join();
  close(listener);
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, XMysql::kErrTlsRefused);
  EXPECT_EQ(received.load(), 0u) << "the login went to a server that offers no TLS";
}

TEST(XMysqlLocalHost, OnlyLoopbackHostsAndListsOfThemAreThisMachine) {
  struct Case {
    const char* hosts;
    bool local;
  } cases[] = {
      {"", true},
      {"localhost", true},
      {"127.0.0.1", true},
      {"127.9.8.7", true},
      {"::1", true},
      {"[::1]:3306", true},
      {"127.0.0.1:34302, 127.0.0.1:34303", true},
      {"127.0.0.1:34302,192.0.2.9:34303", false},
      {"192.168.1.20", false},
      {"db.site.example", false},
      {"127.0.0.1.site.example", false},
      {"localhost.site.example:3306", false},
      {"127.0.0.256", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hosts);
    EXPECT_EQ(XMysql::IsLocalHost(c.hosts), c.local);
  }
}

}  // namespace
