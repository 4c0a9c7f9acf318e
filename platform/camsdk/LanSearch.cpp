/*
 * Finds cameras by UDP probes, and sends a single camera, named by its serial number, an address
 * change or a restore. The search thread probes its targets at an interval, drops answers that
 * fail the record checks or state an address their sender may not state, notes the control port
 * under that address and passes the record to the sink. SendBySerial needs no running search: on a
 * socket of its own it first probes for the serial to learn the camera's address and nonce, then
 * sends the request with a proof over that nonce and waits for the acknowledgement.
 */
#include "platform/camsdk/LanSearch.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/camsdk/Handlers.h"
#include "platform/camsdk/Protocol.h"
#include "platform/camsdk/SdkLog.h"
#include "platform/camsdk/SdkSettings.h"
#include "platform/win/thread.h"

namespace camsdk {
namespace {

// Room for the answers of a few hundred cameras (the system doubles what is asked, for its bookkeeping).
constexpr int kSearchReceiveBuffer = 2 * 1024 * 1024;
// How long a send by serial listens for a second address answering for the camera after the first answer.
constexpr int64_t kSecondAnswerMs = 150;

struct Target {
  sockaddr_in address{};
  bool loopback = false;
};

// A target that does not resolve is logged and left out, so one bad entry does not stop the
// others. The result may be empty.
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

// One target outside 127.x.x.x makes this false; an empty list gives true.
bool OnlyLoopback(const std::vector<Target>& targets) {
  for (const Target& t : targets)
    if (!t.loopback) return false;
  return true;
}

// Send results are not looked at: a target that cannot be reached does not keep the datagram from
// the rest.
void SendToAll(int fd, const std::vector<Target>& targets, const std::string& datagram) {
  for (const Target& t : targets)
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&t.address), sizeof t.address);
}

template <size_t N>
bool Terminate(char (&field)[N]) {
  // The NUL is looked for before the last byte is overwritten, otherwise the answer would be true
  // for every field. A field filled to its end loses its last character.
  const bool had = std::memchr(field, '\0', N) != nullptr;
  field[N - 1] = '\0';
  return had;
}

// The field up to its NUL; the whole field when it has none.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}

bool IsSerial(std::string_view text, size_t fieldSize) {
  // FieldText gives the full field size when there is no NUL, so the size test also refuses an
  // unterminated serial.
  if (text.empty() || text.size() >= fieldSize) return false;
  for (const char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// Four decimal parts of 0 to 255, one to three digits each.
bool IsDottedIpv4(std::string_view text) {
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    size_t digits = 0;
    int value = 0;
    // Up to four digits are read so that a part that is too long shows as such: "1234" ends with
    // digits at 4 and is refused, and value cannot grow past 9999.
    while (i < text.size() && digits < 4 && std::isdigit(static_cast<unsigned char>(text[i]))) {
      value = value * 10 + (text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    // A dot is required after the first three parts only; whatever follows the fourth fails the
    // final length test, as in "10.0.0.1.".
    if (++parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  return i == text.size();
}

// An empty text passes, so a record may leave its MAC address out. Both "00:11:22:33:44:55" and
// "001122334455" pass with 12 digits; "00:11-22:33:44:55" fails at the changed separator.
bool IsMac(std::string_view text) {
  if (text.empty()) return true;
  int digits = 0;
  char separator = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      ++digits;
      continue;
    }
    // A separator only between pairs, and the same one throughout.
    if ((c != ':' && c != '-') || digits % 2 != 0 || digits == 0 || (separator != 0 && c != separator)) return false;
    // Refuses a separator at the end and two in a row, which the digit count alone would let
    // through.
    if (i + 1 >= text.size() || text[i + 1] == ':' || text[i + 1] == '-') return false;
    separator = c;
  }
  return digits == 12;
}

std::string AddressText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

}  // namespace

bool SenderMayState(const sockaddr_in& sender, const char* stated, bool loopbackSearch) {
  in_addr claimed{};
  if (::inet_pton(AF_INET, stated, &claimed) != 1) return false;
  const bool senderLoopback = (ntohl(sender.sin_addr.s_addr) >> 24) == 127;
  const bool claimedLoopback = (ntohl(claimed.s_addr) >> 24) == 127;
  if (loopbackSearch && senderLoopback && !claimedLoopback) return true;
  return claimed.s_addr == sender.sin_addr.s_addr;
}

// Returns the name of the first part that fails, for the log line, or null when all pass. The
// texts may still lack their NUL here, since FieldText never reads past a field. Serial and
// address are required; the mask, gateway, name servers and MAC address may be empty.
const char* SearchRecordFault(const _IPC_SEARCH_RECORD& r) {
  if (!IsSerial(FieldText(r.SerialNumber), sizeof r.SerialNumber)) return "serial number";
  if (!IsDottedIpv4(FieldText(r.IpAddress))) return "address";
  for (const std::string_view other :
       {FieldText(r.SubnetMask), FieldText(r.Gateway), FieldText(r.Dns1), FieldText(r.Dns2)}) {
    if (!other.empty() && !IsDottedIpv4(other)) return "mask, gateway or name server";
  }
  if (!IsMac(FieldText(r.MacAddress))) return "MAC address";
  return nullptr;
}

// Uses &= and not &&, so the remaining fields are still terminated after one was found without a
// NUL. False means at least one text was cut.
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
  // The flag is set before the wake, so the loop finds it when poll returns; without the wake the
  // thread could sleep until the next probe is due.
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
  // Cleared only after the join above: an earlier thread still on its way out would otherwise see
  // the flag fall and go on searching.
  stop_.store(false);
  running_.store(true);
  thread_ = std::thread([this] { Run(); });
}

// On one of the layer's own threads this does not join, as the caller may be the search thread
// inside its sink. The search thread may then still be finishing when this returns, and the next
// Start or the destructor joins it.
void LanSearch::Stop() {
  stop_.store(true);
  wake_.Wake();
  if (thread_.joinable() && !OnSdkThread()) thread_.join();
  running_.store(false);
}

// The key is the address text as the camera stated it in its record; 0 means no accepted answer
// has stated that address.
uint16_t LanSearch::KnownControlPort(const std::string& address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = known_.find(address);
  return it == known_.end() ? 0 : it->second;
}

// Returns a copy made under the lock, so the caller can walk it while the search adds addresses.
std::set<std::string> LanSearch::KnownAddresses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::set<std::string> out;
  for (const auto& k : known_) out.insert(k.first);
  return out;
}

void LanSearch::Run() {
  MarkSdkThread();
  // Targets are resolved once per run; a changed target list takes effect at the next Start.
  const std::vector<Target> targets = ResolveTargets();
  loopbackSearch_ = OnlyLoopback(targets);
  int fd = net::OpenUdp(OnlyLoopback(targets), 0, nullptr);
  if (fd < 0) {
    Log(1, "search: no UDP socket (%s)", std::strerror(errno));
    running_.store(false);
    return;
  }
  // Every camera of the segment answers a probe at once, each answer a datagram of over 4 KB: the default receive
  // buffer holds a few dozen, and the rest would only be found by later probes. The system may grant less.
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSearchReceiveBuffer, sizeof kSearchReceiveBuffer);
  // Zero makes the first probe due at once.
  int64_t nextProbe = 0;
  while (!stop_.load()) {
    const int64_t now = net::NowMs();
    if (now >= nextProbe) {
      proto::Message probe;
      probe.header.kind = proto::MessageKind::SearchProbe;
      SendToAll(fd, targets, proto::Encode(std::move(probe)));
      nextProbe = now + GetTimings().searchIntervalMs;
    }
    // Watches the socket and the wake descriptor together, so a stop interrupts the wait for
    // answers.
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    // At least 1 ms, because poll takes a negative timeout as no limit: with the next probe due at
    // 5000 and the clock at 5003, the difference of -3 would wait until something arrived.
    if (::poll(p, 2, int(std::max<int64_t>(1, nextProbe - net::NowMs()))) < 0 && errno != EINTR) break;
    if (p[1].revents & POLLIN) wake_.Drain();
    if (p[0].revents & POLLIN) Receive(fd);
  }
  net::CloseFd(fd);
}

// Takes all waiting datagrams in one go and returns when recvfrom fails, so it relies on a socket
// that does not block.
void LanSearch::Receive(int fd) {
  char buffer[proto::kMaxDatagram];
  for (;;) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) return;
    // Tested for each datagram, so a stop called from within the sink ends a burst of answers
    // early.
    if (stop_.load()) return;
    const auto m = proto::DecodeDatagram(buffer, size_t(n));
    if (!m || m->header.kind != proto::MessageKind::SearchReply) {
      Log(1, "search: malformed answer of %zd bytes; ignored", n);
      continue;
    }
    // The body is copied over the record as raw bytes, so only the exact size is accepted.
    if (m->body.size() != sizeof(_IPC_SEARCH_RECORD)) {
      Log(1, "search: answer with a record of %zu bytes; ignored", m->body.size());
      continue;
    }
    _IPC_SEARCH_RECORD record;
    std::memcpy(&record, m->body.data(), sizeof record);
    // Must run before TerminateRecordTexts: once the last byte is set to NUL, a serial without a
    // terminator could no longer be told from a whole one.
    if (const char* fault = SearchRecordFault(record)) {
      Log(1, "search: answer with a malformed %s; ignored", fault);
      continue;
    }
    if (!TerminateRecordTexts(record)) Log(1, "search: record with an unterminated text; cut");
    if (!SenderMayState(from, record.IpAddress, loopbackSearch_)) {
      Log(1, "search: answer for camera %s stating address %s came from %s; dropped", record.SerialNumber,
          record.IpAddress, AddressText(from).c_str());
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      known_[record.IpAddress] = uint16_t(record.ControlPort);
    }
    // Called after the lock is released and the port is noted, so the sink can ask
    // KnownControlPort for this camera without blocking on the mutex.
    sink_(m->header.argument, record);
  }
}

namespace {

// Waits on fd until a datagram satisfies take or the deadline passes; false then.
template <typename Take>
bool AwaitDatagram(int fd, int64_t deadline, Take take) {
  char buffer[proto::kMaxDatagram];
  for (;;) {
    // Worked out anew each round, so unrelated datagrams do not prolong the wait: with a deadline
    // of 2000, one arriving at 1400 leaves at most 600 ms.
    const int64_t left = deadline - net::NowMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(left)) <= 0) continue;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) continue;
    const auto answer = proto::DecodeDatagram(buffer, size_t(n));
    if (answer && take(*answer, from)) return true;
  }
}

// The account whose password proves the request: the first one the caller gave a password, else the first
// administrator (with an empty password).
const _IPC_ACCOUNT* ProvingAccount(const _IPC_SEARCH_RECORD& record) {
  // The count comes from the caller's record and is bounded before it is used as an index: -3
  // gives no account, 25 looks at 20. The group comparison below needs texts that are already
  // terminated.
  const int count = std::clamp<int>(record.AccountCount, 0, 20);
  for (int i = 0; i < count; ++i)
    if (record.Accounts[i].Password[0] != '\0') return &record.Accounts[i];
  for (int i = 0; i < count; ++i)
    if (std::strcmp(record.Accounts[i].Group, "Administrator") == 0) return &record.Accounts[i];
  return count > 0 ? &record.Accounts[0] : nullptr;
}

// The camera's own answer to a probe by serial: where it answered from and the nonce it issued.
struct SerialAnswer {
  sockaddr_in from{};
  proto::Nonce nonce{};
};

// Probes for one serial and takes the answer of the camera that holds it. 0 found; IPC_ERR_NO_ANSWER when no
// believable answer came; IPC_ERR_REFUSED when two addresses answered for the serial (one of them is not the
// camera, and neither gets a proof).
LONG FindBySerial(int fd, const std::vector<Target>& targets, const std::string& serial, const char* what,
                  SerialAnswer* found) {
  proto::Message probe;
  probe.header.kind = proto::MessageKind::SearchProbe;
  probe.body = serial;
  SendToAll(fd, targets, proto::Encode(probe));
  const bool loopbackSearch = OnlyLoopback(targets);
  bool have = false;
  bool conflict = false;
  int64_t deadline = net::NowMs() + GetTimings().udpAnswerMs;
  // The handler returns true, ending the wait, only on a conflict. After a good answer it returns
  // false, to keep listening for a second address.
  AwaitDatagram(fd, deadline, [&](const proto::Message& answer, const sockaddr_in& from) {
    if (answer.header.kind != proto::MessageKind::SearchReply || answer.body.size() != sizeof(_IPC_SEARCH_RECORD))
      return false;
    _IPC_SEARCH_RECORD record;
    std::memcpy(&record, answer.body.data(), sizeof record);
    TerminateRecordTexts(record);
    proto::Nonce nonce{};
    // An answer without a readable nonce is useless here, since the proof is made over it.
    if (serial != record.SerialNumber || !proto::ReadNonce(answer.label, &nonce)) return false;
    if (!SenderMayState(from, record.IpAddress, loopbackSearch)) {
      Log(1, "%s of camera %s: answer stating address %s came from %s; dropped", what, serial.c_str(),
          record.IpAddress, AddressText(from).c_str());
      return false;
    }
    // A repeated answer from the same address is no conflict; the first answer's nonce is kept.
    if (have) {
      if (from.sin_addr.s_addr == found->from.sin_addr.s_addr) return false;
      conflict = true;
      Log(1, "%s of camera %s: both %s and %s answer for it; nothing sent", what, serial.c_str(),
          AddressText(found->from).c_str(), AddressText(from).c_str());
      return true;
    }
    have = true;
    found->from = from;
    found->nonce = nonce;
    // A second address answering for the same serial shows within moments of the first.
    deadline = std::min(deadline, net::NowMs() + kSecondAnswerMs);
    return false;
  });
  // Tested before have, which is also true after a conflict.
  if (conflict) return IPC_ERR_REFUSED;
  if (!have) {
    Log(1, "%s of camera %s: the camera did not answer the search", what, serial.c_str());
    return IPC_ERR_NO_ANSWER;
  }
  return 0;
}

}  // namespace

// Blocks the calling thread through up to two answer waits, one for the search and one for the
// acknowledgement. Returns the status the camera acknowledged with, or an IPC_ERR code when it did
// not get that far.
LONG SendBySerial(bool restore, LONG status, const _IPC_SEARCH_RECORD& given) {
  _IPC_SEARCH_RECORD record = given;
  TerminateRecordTexts(record);
  const _IPC_ACCOUNT* account = ProvingAccount(record);
  const std::string user = account ? account->UserName : "";
  const std::string password = account ? account->Password : "";
  // The passwords are wiped from the copy that goes out; the camera gets only the proof. The user
  // and password are copied first because account points into this same record.
  for (_IPC_ACCOUNT& a : record.Accounts) std::memset(a.Password, 0, sizeof a.Password);
  const std::string serial = record.SerialNumber;

  const std::vector<Target> targets = ResolveTargets();
  int fd = net::OpenUdp(OnlyLoopback(targets), 0, nullptr);
  if (fd < 0) return IPC_ERR_NETWORK;
  const char* what = restore ? "restore" : "address change";
  // The request goes to the camera alone, over a fresh nonce of its own answer: no other target sees its proof.
  SerialAnswer camera;
  const LONG found = FindBySerial(fd, targets, serial, what, &camera);
  // From the opening of the socket on, each way out has to close it.
  if (found != 0) {
    net::CloseFd(fd);
    return found;
  }

  proto::Message m;
  m.header.kind = restore ? proto::MessageKind::Restore : proto::MessageKind::Modify;
  // Random bytes become the sequence number, by which the acknowledgement of this request is told
  // from one meant for another.
  const proto::Nonce random = proto::MakeNonce();
  std::memcpy(&m.header.sequence, random.data(), sizeof m.header.sequence);
  m.header.argument = status;
  m.label = user;
  // The same bytes go into the proof and into the body, so any change to the record has to come
  // before this line.
  const std::string recordBytes(reinterpret_cast<const char*>(&record), sizeof record);
  m.body = proto::CommandBody(recordBytes, camera.nonce,
                              proto::CommandProof(password, m.header.kind, camera.nonce, user, recordBytes));
  const std::string datagram = proto::Encode(m);
  ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&camera.from),
           sizeof camera.from);
  // Stays as it is when the wait runs out. Only an acknowledgement with this sequence number, from
  // the address that answered the search, replaces it.
  LONG result = IPC_ERR_NO_ANSWER;
  AwaitDatagram(fd, net::NowMs() + GetTimings().udpAnswerMs, [&](const proto::Message& answer, const sockaddr_in& from) {
    if (answer.header.kind != proto::MessageKind::Ack || answer.header.sequence != m.header.sequence ||
        from.sin_addr.s_addr != camera.from.sin_addr.s_addr)
      return false;
    result = answer.header.status;
    return true;
  });
  net::CloseFd(fd);
  if (result == IPC_ERR_NO_ANSWER) Log(1, "%s of camera %s: no answer", what, serial.c_str());
  if (result == proto::kRequestUnproven)
    Log(1, "%s of camera %s: the camera did not take the account's proof (user %s)", what, serial.c_str(),
        user.c_str());
  if (result == proto::kRequestLocked)
    Log(1, "%s of camera %s: the camera refuses such requests for a while after wrong proofs", what, serial.c_str());
  return result;
}

}  // namespace camsdk
