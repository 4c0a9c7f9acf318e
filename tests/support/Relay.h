// A TCP relay on loopback to a database server, which a test uses as the server that fails: cut (every relayed
// connection closed, new ones refused) and restored, or made to lose replies (a statement reaches the server and
// runs, and its answer never comes back: the connection closes instead, as when a server stops after a commit
// and the client's read gives up), or made to refuse statements as a server does (an error packet in place of the
// server's answer: a cluster node out of its cluster, a deadlock, a lock wait timeout).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace telvane::test {

class Relay {
 public:
  Relay(const std::string& host, unsigned port) : m_target(port) {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m_listen, 16);
    socklen_t len = sizeof a;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &m_targetAddr);
    m_thread = std::thread([this] { Run(); });
  }
  ~Relay() {
    m_stop = true;
    m_thread.join();
    for (auto& p : m_pairs) close(p.first), close(p.second);
    close(m_listen);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  unsigned port() const { return m_port; }
  // Down: every relayed connection is closed and new ones are refused until it is up again.
  void SetUp(bool up) { m_up = up; }
  // The server's next answer on any relayed connection is thrown away: that connection closes and the relay goes
  // down until SetUp(true). The statement ran; its sender never hears so.
  void LoseReplies() { m_loseReplies = true; }
  // Answers lost so far.
  int LostReplies() const { return m_nLost.load(); }
  // The next `count` statements (-1: all of them until called again) whose text starts with `prefix` (compared
  // without regard to case, after leading blanks) never reach the server: the relay answers each with error `error`.
  void RefuseStatements(unsigned error, const std::string& prefix, int count) {
    std::lock_guard<std::mutex> lock(m_refuseLock);
    m_refuseError = error;
    m_refusePrefix = prefix;
    m_refuseLeft = count;
  }
  // Statements refused so far.
  int Refused() const { return m_nRefused.load(); }

 private:
  void Run() {
    char buffer[65536];
    while (!m_stop) {
      std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
      for (auto& p : m_pairs) fds.push_back({p.first, POLLIN, 0}), fds.push_back({p.second, POLLIN, 0});
      poll(fds.data(), fds.size(), 20);
      if (!m_up) {
        for (auto& p : m_pairs) close(p.first), close(p.second);
        m_pairs.clear();
      }
      if (fds[0].revents & POLLIN) {
        const int client = accept(m_listen, nullptr, nullptr);
        if (!m_up) {
          close(client);
        } else {
          const int server = socket(AF_INET, SOCK_STREAM, 0);
          sockaddr_in a{};
          a.sin_family = AF_INET;
          a.sin_port = htons(static_cast<uint16_t>(m_target));
          a.sin_addr = m_targetAddr;
          if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            m_pairs.push_back({client, server});
          else
            close(client), close(server);
        }
        continue;
      }
      if (!m_up) continue;
      for (size_t i = 0; i < m_pairs.size(); ++i) {
        for (int side = 0; side < 2; ++side) {
          const pollfd& f = fds[1 + i * 2 + side];
          if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
          const int from = side == 0 ? m_pairs[i].first : m_pairs[i].second;
          const int to = side == 0 ? m_pairs[i].second : m_pairs[i].first;
          const ssize_t n = read(from, buffer, sizeof buffer);
          if (side == 0 && n > 0 && Refuse(buffer, static_cast<size_t>(n), from)) continue;
          const bool lose = side == 1 && n > 0 && m_loseReplies.load();
          if (lose) {
            ++m_nLost;
            m_loseReplies = false;
            m_up = false;
          }
          if (lose || n <= 0 || write(to, buffer, static_cast<size_t>(n)) != n) {
            close(m_pairs[i].first), close(m_pairs[i].second);
            m_pairs.erase(m_pairs.begin() + static_cast<long>(i));
            goto next;
          }
        }
      }
    next:;
    }
  }

  // A whole query packet that is to be refused: answered with an error packet to the client.
  bool Refuse(const char* data, size_t n, int client) {
    std::lock_guard<std::mutex> lock(m_refuseLock);
    if (m_refuseLeft == 0 || n < 5) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    const size_t length = b[0] | (b[1] << 8) | (b[2] << 16);
    if (length + 4 != n || b[4] != 0x03) return false;  // one COM_QUERY packet
    size_t at = 5;
    while (at < n && (data[at] == ' ' || data[at] == '\n' || data[at] == '\t')) ++at;
    const std::string& prefix = m_refusePrefix;
    if (n - at < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(data[at + i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
        return false;
    }
    if (m_refuseLeft > 0) --m_refuseLeft;
    ++m_nRefused;
    const std::string message = "refused by the relay";
    std::string packet(4, '\0');
    packet += static_cast<char>(0xff);
    packet += static_cast<char>(m_refuseError & 0xff);
    packet += static_cast<char>((m_refuseError >> 8) & 0xff);
    packet += "#HY000" + message;
    const size_t payload = packet.size() - 4;
    packet[0] = static_cast<char>(payload & 0xff);
    packet[1] = static_cast<char>((payload >> 8) & 0xff);
    packet[2] = static_cast<char>((payload >> 16) & 0xff);
    packet[3] = static_cast<char>(b[3] + 1);
    return write(client, packet.data(), packet.size()) == static_cast<ssize_t>(packet.size());
  }

  unsigned m_target;
  std::mutex m_refuseLock;
  unsigned m_refuseError = 0;
  std::string m_refusePrefix;
  int m_refuseLeft = 0;
  std::atomic<int> m_nRefused{0};
  in_addr m_targetAddr{};
  int m_listen = -1;
  unsigned m_port = 0;
  std::atomic<bool> m_up{true};
  std::atomic<bool> m_loseReplies{false};
  std::atomic<int> m_nLost{0};
  std::atomic<bool> m_stop{false};
  std::vector<std::pair<int, int>> m_pairs;
  std::thread m_thread;
};

}  // namespace telvane::test
