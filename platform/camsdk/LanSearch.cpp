#include "platform/camsdk/LanSearch.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/camsdk/Handlers.h"
#include "platform/camsdk/Protocol.h"
#include "platform/camsdk/SdkLog.h"
#include "platform/camsdk/SdkSettings.h"
#include "platform/win/thread.h"

namespace camsdk {
namespace {

struct Target {
  sockaddr_in address{};
  bool loopback = false;
};

std::vector<Target> ResolveTargets() {
  std::vector<Target> out;
  for (const proto::Endpoint& e : proto::ParseEndpoints(GetSearchTargets(), proto::kDefaultSearchPort)) {
    Target t;
    if (!net::Resolve(e.host, e.port, &t.address)) {
      Log(1, "search target %s cannot be resolved; skipped", e.host.c_str());
      continue;
    }
    t.loopback = (ntohl(t.address.sin_addr.s_addr) >> 24) == 127;
    out.push_back(t);
  }
  return out;
}

bool OnlyLoopback(const std::vector<Target>& targets) {
  for (const Target& t : targets)
    if (!t.loopback) return false;
  return true;
}

void SendToAll(int fd, const std::vector<Target>& targets, const std::string& datagram) {
  for (const Target& t : targets)
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&t.address), sizeof t.address);
}

template <size_t N>
bool Terminate(char (&field)[N]) {
  const bool had = std::memchr(field, '\0', N) != nullptr;
  field[N - 1] = '\0';
  return had;
}

}  // namespace

bool TerminateRecordTexts(_IPC_SEARCH_RECORD& r) {
  bool ok = true;
  ok &= Terminate(r.SerialNumber);
  ok &= Terminate(r.DeviceType);
  for (_IPC_ACCOUNT& a : r.Accounts) {
    ok &= Terminate(a.UserName);
    ok &= Terminate(a.Password);
    ok &= Terminate(a.Group);
    ok &= Terminate(a.Status);
  }
  ok &= Terminate(r.MacAddress);
  ok &= Terminate(r.IpAddress);
  ok &= Terminate(r.SubnetMask);
  ok &= Terminate(r.Gateway);
  ok &= Terminate(r.Dns1);
  ok &= Terminate(r.Dns2);
  ok &= Terminate(r.CloudId);
  ok &= Terminate(r.UserData);
  return ok;
}

LanSearch::LanSearch(Sink sink) : sink_(std::move(sink)) {}

LanSearch::~LanSearch() {
  stop_.store(true);
  wake_.Wake();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id())
      win::HandOverOwnThread(std::move(thread_));  // joined once this thread has ended
    else
      thread_.join();
  }
}

void LanSearch::Start() {
  if (running_.load()) return;
  if (thread_.joinable()) thread_.join();  // a stop asked from a callback left it to end by itself
  stop_.store(false);
  running_.store(true);
  thread_ = std::thread([this] { Run(); });
}

void LanSearch::Stop() {
  stop_.store(true);
  wake_.Wake();
  if (thread_.joinable() && !OnSdkThread()) thread_.join();
  running_.store(false);
}

uint16_t LanSearch::KnownControlPort(const std::string& address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = known_.find(address);
  return it == known_.end() ? 0 : it->second;
}

std::set<std::string> LanSearch::KnownAddresses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::set<std::string> out;
  for (const auto& k : known_) out.insert(k.first);
  return out;
}

void LanSearch::Run() {
  MarkSdkThread();
  const std::vector<Target> targets = ResolveTargets();
  int fd = net::OpenUdp(OnlyLoopback(targets), 0, nullptr);
  if (fd < 0) {
    Log(1, "search: no UDP socket (%s)", std::strerror(errno));
    running_.store(false);
    return;
  }
  int64_t nextProbe = 0;
  while (!stop_.load()) {
    const int64_t now = net::NowMs();
    if (now >= nextProbe) {
      proto::Message probe;
      probe.header.kind = proto::MessageKind::SearchProbe;
      SendToAll(fd, targets, proto::Encode(std::move(probe)));
      nextProbe = now + GetTimings().searchIntervalMs;
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    if (::poll(p, 2, int(std::max<int64_t>(1, nextProbe - net::NowMs()))) < 0 && errno != EINTR) break;
    if (p[1].revents & POLLIN) wake_.Drain();
    if (p[0].revents & POLLIN) Receive(fd);
  }
  net::CloseFd(fd);
}

void LanSearch::Receive(int fd) {
  char buffer[proto::kMaxDatagram];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) return;
    if (stop_.load()) return;
    const auto m = proto::DecodeDatagram(buffer, size_t(n));
    if (!m || m->header.kind != proto::MessageKind::SearchReply) {
      Log(1, "search: malformed answer of %zd bytes; ignored", n);
      continue;
    }
    if (m->body.size() != sizeof(_IPC_SEARCH_RECORD)) {
      Log(1, "search: answer with a record of %zu bytes; ignored", m->body.size());
      continue;
    }
    _IPC_SEARCH_RECORD record;
    std::memcpy(&record, m->body.data(), sizeof record);
    if (!TerminateRecordTexts(record)) Log(1, "search: record with an unterminated text; cut");
    {
      std::lock_guard<std::mutex> lock(mutex_);
      known_[record.IpAddress] = uint16_t(record.ControlPort);
    }
    sink_(m->header.argument, record);
  }
}

LONG SendBySerial(bool restore, LONG status, const _IPC_SEARCH_RECORD& record) {
  const std::vector<Target> targets = ResolveTargets();
  int fd = net::OpenUdp(OnlyLoopback(targets), 0, nullptr);
  if (fd < 0) return IPC_ERR_NETWORK;
  proto::Message m;
  m.header.kind = restore ? proto::MessageKind::Restore : proto::MessageKind::Modify;
  const proto::Nonce random = proto::MakeNonce();
  std::memcpy(&m.header.sequence, random.data(), sizeof m.header.sequence);
  m.header.argument = status;
  m.body.assign(reinterpret_cast<const char*>(&record), sizeof record);
  SendToAll(fd, targets, proto::Encode(m));
  const int64_t deadline = net::NowMs() + GetTimings().udpAnswerMs;
  LONG result = IPC_ERR_NO_ANSWER;
  char buffer[proto::kMaxDatagram];
  while (result == IPC_ERR_NO_ANSWER) {
    const int64_t left = deadline - net::NowMs();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(left)) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) continue;
    const auto answer = proto::DecodeDatagram(buffer, size_t(n));
    if (answer && answer->header.kind == proto::MessageKind::Ack && answer->header.sequence == m.header.sequence)
      result = answer->header.status;
  }
  net::CloseFd(fd);
  if (result == IPC_ERR_NO_ANSWER)
    Log(1, "%s of camera %.32s: no answer", restore ? "restore" : "address change", record.SerialNumber);
  return result;
}

}  // namespace camsdk
