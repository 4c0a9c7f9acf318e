#include "tools/camsim/Simulator.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/Protocol.h"

namespace camsim {

namespace proto = camsdk::proto;

Simulator::Simulator(uint16_t searchPort) {
  searchFd_ = camsdk::net::OpenUdp(true, searchPort, &searchPort_);
  if (searchFd_ >= 0) searchThread_ = std::thread([this] { ServeSearch(); });
}

Simulator::~Simulator() {
  stop_.store(true);
  wake_.Wake();
  if (searchThread_.joinable()) searchThread_.join();
  if (generatorThread_.joinable()) generatorThread_.join();
  camsdk::net::CloseFd(searchFd_);
  std::lock_guard<std::mutex> lock(mutex_);
  cameras_.clear();
}

std::string Simulator::searchTarget() const { return "127.0.0.1:" + std::to_string(searchPort_); }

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
  while (!stop_.load()) {
    pollfd p[2] = {{searchFd_, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    if (::poll(p, 2, 200) < 0 && errno != EINTR) return;
    if (!(p[0].revents & POLLIN)) continue;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(searchFd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n > 0) AnswerDatagram(buffer, size_t(n), &from, fromLength);
  }
}

void Simulator::AnswerDatagram(const char* data, size_t size, const void* from, unsigned fromLength) {
  const auto m = proto::DecodeDatagram(data, size);
  if (!m) return;
  if (!answerSearch_.load()) {
    unanswered_.fetch_add(1);
    return;
  }
  auto sendBack = [&](const proto::Message& answer) {
    const std::string bytes = proto::Encode(answer);
    ::sendto(searchFd_, bytes.data(), bytes.size(), 0, static_cast<const sockaddr*>(from), fromLength);
  };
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
      answer.label = proto::NonceText(c->IssueSearchNonce());
      answer.body.assign(reinterpret_cast<const char*>(&record), sizeof record);
      sendBack(answer);
    }
    if (hostileSearch_.load()) {
      _IPC_SEARCH_RECORD record{};
      std::memset(record.SerialNumber, 'H', sizeof record.SerialNumber);
      std::memset(record.DeviceType, 'T', sizeof record.DeviceType);
      std::memset(record.MacAddress, 'M', sizeof record.MacAddress);
      std::memset(record.IpAddress, '.', sizeof record.IpAddress);
      std::memcpy(record.IpAddress, "..\\../evil/", 11);
      record.ControlPort = 18999;
      record.MediaPort = 554;
      record.RecordVersion = 1002;
      proto::Message answer;
      answer.header.kind = proto::MessageKind::SearchReply;
      answer.header.argument = 1;
      answer.body.assign(reinterpret_cast<const char*>(&record), sizeof record);
      sendBack(answer);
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
  _IPC_SEARCH_RECORD record;
  std::memcpy(&record, m->body.data(), sizeof record);
  record.SerialNumber[sizeof record.SerialNumber - 1] = '\0';
  for (Camera* c : cameras) {
    if (c->serial() != record.SerialNumber) continue;
    proto::Message ack;
    ack.header.kind = proto::MessageKind::Ack;
    ack.header.sequence = m->header.sequence;
    ack.header.status =
        whole ? c->CheckCommandProof(m->header.kind, m->label, nonce, proof, recordBytes) : proto::kRequestUnproven;
    if (ack.header.status == 0)
      ack.header.status =
          m->header.kind == proto::MessageKind::Modify ? c->ApplyNetworkBlock(record) : c->RestoreFactory();
    sendBack(ack);
    return;
  }
}

void Simulator::StartGenerators() {
  if (!generatorThread_.joinable()) generatorThread_ = std::thread([this] { RunGenerators(); });
}

void Simulator::RunGenerators() {
  std::mt19937 random(12345);
  std::vector<int64_t> nextCapture, nextAlarm;
  size_t nextUser = 0;
  while (!stop_.load()) {
    std::vector<Camera*> cameras;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& c : cameras_) cameras.push_back(c.get());
    }
    nextCapture.resize(cameras.size(), 0);
    nextAlarm.resize(cameras.size(), 0);
    const int64_t now = camsdk::net::NowMs();
    for (size_t i = 0; i < cameras.size(); ++i) {
      const CameraConfig config = cameras[i]->config();
      if (config.captureIntervalMs > 0 && now >= nextCapture[i]) {
        nextCapture[i] = now + config.captureIntervalMs;
        CaptureSpec spec;
        spec.kind = 1 + int(random() % 5);
        spec.temperature = 360 + int(random() % 20);
        spec.result = 1 + int(random() % 2);
        if (spec.result == 1 && !users_.empty()) {
          spec.kind = 1;  // a chosen user is recognised by face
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
    pollfd p{wake_.fd(), POLLIN, 0};
    ::poll(&p, 1, 50);
  }
}

}  // namespace camsim
