// A TCP relay on loopback to a database server, which a test uses as the server that fails: cut (every relayed
// connection closed, new ones refused) and restored, or made to lose replies (a statement reaches the server and
// runs, and its answer never comes back: the connection closes instead, as when a server stops after a commit
// and the client's read gives up).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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

  unsigned m_target;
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
