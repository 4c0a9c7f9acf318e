// Many simulated cameras in one process and the UDP port that answers their LAN search, address changes and
// restores. Tests create one with cameras on ephemeral loopback ports and script it; the camsim program runs
// one for demos.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/camsdk/Net.h"
#include "tools/camsim/Camera.h"
#include "tools/camsim/CameraConfig.h"

namespace camsim {

class Simulator {
 public:
  // searchPort 0: an ephemeral port (tests); the demo program uses the SDK's default search port.
  explicit Simulator(uint16_t searchPort = 0);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // False when the search port cannot be opened.
  bool ok() const { return searchFd_ >= 0; }
  uint16_t searchPort() const { return searchPort_; }
  // The search target for the SDK layer: "127.0.0.1:<search port>".
  std::string searchTarget() const;

  // Adds and starts a camera (identity completed from its number); null when its port cannot be opened.
  Camera* AddCamera(CameraConfig config = {});
  Camera* camera(size_t index) const;
  size_t size() const;

  // Starts the capture and alarm generators of every camera whose intervals are set.
  void StartGenerators();
  // The users the generators' recognised faces (Result 1) are, in turn (UserID and name); empty: users 1000 to
  // 1049 at random. Set before StartGenerators.
  void SetRecognisedUsers(std::vector<std::pair<std::string, std::string>> users) { users_ = std::move(users); }
  void SetSearchAnswering(bool answer) { answerSearch_.store(answer); }
  // The requests that came to the search port while answering was off, and were left unanswered.
  size_t UnansweredRequests() const { return unanswered_.load(); }
  // With it on, every probe is also answered with one hostile record: texts filling their fields without a
  // terminator, an address holding ".." and separators.
  void SetHostileSearchRecord(bool on) { hostileSearch_.store(on); }

 private:
  void ServeSearch();
  // A datagram that came in on fd; answers to probes leave from each camera's own address, acks from fd.
  void AnswerDatagram(int fd, const char* data, size_t size, const sockaddr_in& from);
  // The search socket at a camera's stated address: one of its own for a loopback address other than 127.0.0.1
  // (bound on the search port, so requests sent there arrive too), else the shared one. Search thread only.
  int SocketFor(const std::string& address);
  void SendDueAcks();
  void RunGenerators();

  // Acks of refused proofs, sent when due (in due order). Search thread only.
  struct PendingAck {
    int64_t due = 0;
    int fd = -1;
    sockaddr_in to{};
    std::string bytes;
  };
  std::vector<PendingAck> pendingAcks_;
  std::map<std::string, int> addressFds_;  // stated address -> socket; search thread only (closed at the end)

  uint16_t searchPort_ = 0;
  int searchFd_ = -1;
  camsdk::net::WakePipe wake_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> hostileSearch_{false};
  std::atomic<bool> answerSearch_{true};
  std::atomic<size_t> unanswered_{0};
  std::thread searchThread_;
  std::thread generatorThread_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Camera>> cameras_;
  std::vector<std::pair<std::string, std::string>> users_;  // read by the generator thread only after its start
};

}  // namespace camsim
