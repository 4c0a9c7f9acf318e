// Simulated cameras in a process of their own for the benches that play streams: camsim is started with its
// search, captures and alarms off, and its control ports are read from its first lines of output.
// TELVANE_CAMSIM_PATH names the camsim program (the bench's CMakeLists.txt defines it).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

class CamsimProcess {
 public:
  CamsimProcess() = default;
  CamsimProcess(const CamsimProcess&) = delete;
  CamsimProcess& operator=(const CamsimProcess&) = delete;
  ~CamsimProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }

  // True when camsim runs with count cameras, their ports in `ports`.
  bool Start(int count) {
    int out[2];
    if (pipe(out) != 0) return false;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      const std::string cameras = std::to_string(count);
      execl(TELVANE_CAMSIM_PATH, "camsim", "--cameras", cameras.c_str(), "--search-port", "0", "--captures", "0",
            "--alarms", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    if (m_pid < 0) {
      close(out[0]);
      return false;
    }
    FILE* lines = fdopen(out[0], "r");
    char line[512];
    while (lines != nullptr && std::fgets(line, sizeof line, lines) != nullptr) {
      char serial[128];
      unsigned port = 0;
      if (std::sscanf(line, "camera %127s 127.0.0.1:%u", serial, &port) == 2) ports.push_back(static_cast<int>(port));
      if (std::strncmp(line, "search answered", 15) == 0) break;
    }
    if (lines != nullptr) std::fclose(lines);
    return static_cast<int>(ports.size()) == count;
  }

  std::vector<int> ports;

 private:
  pid_t m_pid = -1;
};

}  // namespace bench
