/*
 * Runs a set of cameras with two background threads: one answers datagrams on the search sockets,
 * the other makes random captures and alarms. The search thread polls its sockets, sends acks that
 * have fallen due, then decodes each datagram and passes it to the cameras it concerns. The camera
 * list is shared under a mutex; both threads copy the pointers and call the cameras without
 * holding it. That works because cameras are only added while the threads run and are destroyed
 * after both are joined.
 */
#include "tools/camsim/Simulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/Protocol.h"

namespace camsim {

namespace proto = camsdk::proto;

// Without a socket no thread starts, and ok() reports the failure.
Simulator::Simulator(uint16_t searchPort) {
  searchFd_ = camsdk::net::OpenUdp(true, searchPort, &searchPort_);
  if (searchFd_ >= 0) searchThread_ = std::thread([this] { ServeSearch(); });
}

// The order matters: the flag is set before the wake-up so that a woken thread sees it, and both
// threads are joined before the sockets and cameras they use go away.
Simulator::~Simulator() {
  stop_.store(true);
  wake_.Wake();
  if (searchThread_.joinable()) searchThread_.join();
  if (generatorThread_.joinable()) generatorThread_.join();
  camsdk::net::CloseFd(searchFd_);
  for (auto& entry : addressFds_) camsdk::net::CloseFd(entry.second);
  std::lock_guard<std::mutex> lock(mutex_);
  cameras_.clear();
}

std::string Simulator::searchTarget() const { return "127.0.0.1:" + std::to_string(searchPort_); }

// The number is the count of cameras so far plus one, so a camera that fails to start leaves its
// number to the next. The returned pointer stays valid until the simulator is destroyed, since a
// growing vector moves the owning pointers and not the cameras.
Camera* Simulator::AddCamera(CameraConfig config) {
  std::lock_guard<std::mutex> lock(mutex_);
  CompleteIdentity(config, int(cameras_.size()) + 1);
  auto camera = std::make_unique<Camera>(std::move(config));
  if (!camera->Start()) return nullptr;
  cameras_.push_back(std::move(camera));
  return cameras_.back().get();
}

Camera* Simulator::camera(size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return index < cameras_.size() ? cameras_[index].get() : nullptr;
}

size_t Simulator::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cameras_.size();
}

void Simulator::ServeSearch() {
  char buffer[proto::kMaxDatagram];
  std::vector<pollfd> fds;
  while (!stop_.load()) {
    // Rebuilt each round because SocketFor may have opened another socket. The wake pipe keeps
    // index 0, so the reading loop below starts at 1.
    fds.assign(1, pollfd{wake_.fd(), POLLIN, 0});
    fds.push_back(pollfd{searchFd_, POLLIN, 0});
    for (const auto& entry : addressFds_) fds.push_back(pollfd{entry.second, POLLIN, 0});
    int timeout = 200;
    // The front ack is the earliest. One due in 50 ms shortens the wait to 50, and an overdue one
    // makes it 0.
    if (!pendingAcks_.empty())
      timeout = int(std::clamp<int64_t>(pendingAcks_.front().due - camsdk::net::NowMs(), 0, timeout));
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) wake_.Drain();
    SendDueAcks();
    // Takes one datagram per socket and round; poll reports the socket again at once if more are
    // waiting. Sockets opened during this loop join in the next round.
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t n =
          ::recvfrom(fds[i].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n > 0) AnswerDatagram(fds[i].fd, buffer, size_t(n), from);
    }
  }
}

int Simulator::SocketFor(const std::string& address) {
  in_addr a{};
  if (::inet_pton(AF_INET, address.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127 ||
      ntohl(a.s_addr) == INADDR_LOOPBACK)
    return searchFd_;
  const auto known = addressFds_.find(address);
  if (known != addressFds_.end()) return known->second;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_addr = a;
  bound.sin_port = htons(searchPort_);
  // A failure is not stored, so the next reply from that address tries again.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0) {
    if (fd >= 0) ::close(fd);
    std::fprintf(stderr, "camsim: no search socket at %s; its cameras answer from 127.0.0.1\n", address.c_str());
    return searchFd_;
  }
  addressFds_.emplace(address, fd);
  return fd;
}

// Relies on the list being sorted by due time: with acks due at 100, 150 and 300 and now at 200,
// the first two are sent and removed together. An ack is removed whether or not its send succeeds.
void Simulator::SendDueAcks() {
  const int64_t now = camsdk::net::NowMs();
  size_t due = 0;
  for (; due < pendingAcks_.size() && pendingAcks_[due].due <= now; ++due) {
    const PendingAck& ack = pendingAcks_[due];
    ::sendto(ack.fd, ack.bytes.data(), ack.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&ack.to), sizeof ack.to);
  }
  pendingAcks_.erase(pendingAcks_.begin(), pendingAcks_.begin() + long(due));
}

void Simulator::AnswerDatagram(int fd, const char* data, size_t size, const sockaddr_in& from) {
  const auto m = proto::DecodeDatagram(data, size);
  if (!m) return;
  // Checked after decoding, so datagrams that do not decode are left out of the count.
  if (!answerSearch_.load()) {
    unanswered_.fetch_add(1);
    return;
  }
  // A camera answers from the address its record states (a loopback address of its own; others share 127.0.0.1).
  auto sendBack = [&](int fromFd, const proto::Message& answer) {
    const std::string bytes = proto::Encode(answer);
    ::sendto(fromFd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
  };
  // Copied under the lock, which is released before any camera is called, so AddCamera does not
  // have to wait for the answers.
  std::vector<Camera*> cameras;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& c : cameras_) cameras.push_back(c.get());
  }
  if (m->header.kind == proto::MessageKind::SearchProbe) {
    for (Camera* c : cameras) {
      if (!m->body.empty() && c->serial() != m->body) continue;  // a probe for one camera
      const _IPC_SEARCH_RECORD record = c->SearchRecord();
      proto::Message answer;
      answer.header.kind = proto::MessageKind::SearchReply;
      answer.header.argument = 1;  // found on the local segment
      // Issued anew for each reply. A later Modify or Restore carries a nonce that the camera
      // checks together with the proof.
      answer.label = proto::NonceText(c->IssueSearchNonce());
      answer.body.assign(reinterpret_cast<const char*>(&record), sizeof record);
      sendBack(SocketFor(record.IpAddress), answer);
    }
    // Comes in addition to the cameras' own replies, even for a probe that names one camera.
    if (hostileSearch_.load()) {
      _IPC_SEARCH_RECORD record{};
      std::memset(record.SerialNumber, 'H', sizeof record.SerialNumber);
      std::memset(record.DeviceType, 'T', sizeof record.DeviceType);
      std::memset(record.MacAddress, 'M', sizeof record.MacAddress);
      std::memset(record.IpAddress, '.', sizeof record.IpAddress);
      // Copies the 11 characters without their zero, so the dots after them run on to the end of
      // the field.
      std::memcpy(record.IpAddress, "..\\../evil/", 11);
      record.ControlPort = 18999;
      record.MediaPort = 554;
      record.RecordVersion = 1002;
      proto::Message answer;
      answer.header.kind = proto::MessageKind::SearchReply;
      answer.header.argument = 1;
      answer.body.assign(reinterpret_cast<const char*>(&record), sizeof record);
      sendBack(searchFd_, answer);
    }
    return;
  }
  if (m->header.kind != proto::MessageKind::Modify && m->header.kind != proto::MessageKind::Restore) return;
  std::string recordBytes;
  std::string proof;
  proto::Nonce nonce{};
  const bool whole = proto::ReadCommandBody(m->body, sizeof(_IPC_SEARCH_RECORD), &recordBytes, &nonce, &proof);
  // A request without its proof still names a camera: that camera answers with the refusal.
  if (!whole && m->body.size() < sizeof(_IPC_SEARCH_RECORD)) return;
  // The record leads the body, so it can be read even when the rest is incomplete. Copying it
  // avoids relying on the alignment of the string's bytes.
  _IPC_SEARCH_RECORD record;
  std::memcpy(&record, m->body.data(), sizeof record);
  // The serial number comes from the network and may fill its field; the zero keeps the comparison
  // below from reading past it.
  record.SerialNumber[sizeof record.SerialNumber - 1] = '\0';
  for (Camera* c : cameras) {
    if (c->serial() != record.SerialNumber) continue;
    proto::Message ack;
    ack.header.kind = proto::MessageKind::Ack;
    ack.header.sequence = m->header.sequence;
    // An incomplete request gets its refusal without asking the camera. With 0 the proof holds,
    // and only then is the command carried out.
    ack.header.status =
        whole ? c->CheckCommandProof(m->header.kind, m->label, nonce, proof, recordBytes) : proto::kRequestUnproven;
    if (ack.header.status == 0) {
      // The result of the command replaces the status, so this ack can still report a failure, but
      // it goes out at once.
      ack.header.status =
          m->header.kind == proto::MessageKind::Modify ? c->ApplyNetworkBlock(record) : c->RestoreFactory();
      sendBack(fd, ack);
      return;
    }
    // A refused proof is answered late; the search port serves everyone else meanwhile.
    PendingAck late{camsdk::net::NowMs() + c->RefusalDelayMs(), fd, from, proto::Encode(ack)};
    // Keeps the list sorted, as SendDueAcks and the poll timeout need. Acks due at the same time
    // stay in order of arrival, since upper_bound places a new one after its equals.
    const auto at = std::upper_bound(pendingAcks_.begin(), pendingAcks_.end(), late.due,
                                     [](int64_t due, const PendingAck& p) { return due < p.due; });
    pendingAcks_.insert(at, std::move(late));
    return;
  }
}

// A second call does nothing while the thread object is joinable, so there is at most one
// generator thread.
void Simulator::StartGenerators() {
  if (!generatorThread_.joinable()) generatorThread_ = std::thread([this] { RunGenerators(); });
}

void Simulator::RunGenerators() {
  // The fixed seed gives the same sequence of draws in each run, though which camera gets which
  // draw depends on timing.
  std::mt19937 random(12345);
  std::vector<int64_t> nextCapture, nextAlarm;
  size_t nextUser = 0;
  while (!stop_.load()) {
    std::vector<Camera*> cameras;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& c : cameras_) cameras.push_back(c.get());
    }
    // Cameras added since the last round get 0 and so fire in this round if their interval is set.
    // Indexes keep matching their cameras because the list only grows.
    nextCapture.resize(cameras.size(), 0);
    nextAlarm.resize(cameras.size(), 0);
    const int64_t now = camsdk::net::NowMs();
    for (size_t i = 0; i < cameras.size(); ++i) {
      const CameraConfig config = cameras[i]->config();
      if (config.captureIntervalMs > 0 && now >= nextCapture[i]) {
        // Counted from now and not from the missed due time, so a delayed round causes one capture
        // and no burst to catch up.
        nextCapture[i] = now + config.captureIntervalMs;
        CaptureSpec spec;
        spec.kind = 1 + int(random() % 5);
        spec.temperature = 360 + int(random() % 20);
        spec.result = 1 + int(random() % 2);
        if (spec.result == 1 && !users_.empty()) {
          spec.kind = 1;  // a chosen user is recognised by face
          // Goes round the list across all cameras: with three users the picks are 0, 1, 2, 0. The
          // users are read without a lock, which is why they must be set before the thread starts.
          const auto& user = users_[nextUser++ % users_.size()];
          spec.userId = user.first;
          spec.faceId = user.first;
          spec.userName = user.second;
          spec.similar = 9000;
        } else if (spec.result == 1) {
          spec.userId = std::to_string(1000 + random() % 50);
          spec.faceId = spec.userId;
          spec.userName = "user" + spec.userId;
          spec.similar = 9000;
        }
        // Set after the branches above because a chosen user changes the kind to 1.
        spec.vehicleCycle = spec.kind == 5 ? 1 : 0;
        cameras[i]->SendCapture(spec);
      }
      if (config.alarmIntervalMs > 0 && now >= nextAlarm[i]) {
        nextAlarm[i] = now + config.alarmIntervalMs;
        if (random() % 2)
          cameras[i]->SendAlarm(IPC_ALARM_TYPE_MOTION, "motion", "MOTION_ALARM");
        else
          cameras[i]->SendAlarm(IPC_ALARM_TYPE_IO_INPUT, "io input 1", "IO_ALARM");
      }
    }
    // Limits a round to about 50 ms, so shorter intervals are not reached. The search thread may
    // drain the pipe first at shutdown; the timeout then still brings this loop back to the stop
    // flag.
    pollfd p{wake_.fd(), POLLIN, 0};
    ::poll(&p, 1, 50);
  }
}

}  // namespace camsim
