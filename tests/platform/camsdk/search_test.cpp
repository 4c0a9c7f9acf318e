// LAN search over UDP, address change and restore by serial number (passwords never on the wire, changes proven by
// the administrator's password, sent only to the address that answered for the serial), answers whose sender is
// not the address they state, the cameras' lock against guessed proofs, this computer's network.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "SdkFixture.h"
#include "platform/camsdk/Net.h"
#include "platform/camsdk/Protocol.h"

namespace camsdk::test {
namespace {

using Search = SdkTest;

// Copies the four bytes because an offset in a string need not be aligned for an int. There is no
// bounds check: the caller makes sure that offset + 4 lies within the record, as the size check on
// each search result does.
int32_t IntAt(const std::string& record, size_t offset) {
  int32_t v;
  std::memcpy(&v, record.data() + offset, 4);
  return v;
}
// Takes the text up to the first NUL at or after the offset, so a field that starts with NUL reads
// as "".
std::string TextAt(const std::string& record, size_t offset) { return std::string(record.c_str() + offset); }

TEST_F(Search, RecordsArriveRepeatedlyWithTheirFieldsAtTheirOffsets) {
  camsim::CameraConfig config;
  config.cloudId = "CLOUD-1";
  config.userData = "user data 1";
  // The administrator stands second on purpose: its fields then check the distance between
  // accounts, and its password is used for the login at the end.
  config.accounts = {{"operator", "op", "Operator", "Enable"}, {"admin", "907135", "Administrator", "Enable"}};
  camsim::Camera* camera = AddCamera(config);
  camsim::CameraConfig old;
  // The older record version goes with user data that must not come through: its field is expected
  // to be empty below.
  old.recordVersion = 1001;
  old.userData = "never shown";
  camsim::Camera* oldCamera = AddCamera(old);

  ASSERT_EQ(IP_NET_DVR_StartSearchIPC(), IPC_OK);
  // Each camera answers every probe while the search runs.
  ASSERT_TRUE(rec_.WaitSearches([&](const auto& results) {
    // Counts results by serial number. Three from each camera show that the probe is repeated,
    // since one round could not give that many.
    std::map<std::string, int> seen;
    for (const auto& r : results) seen[TextAt(r.record, 0)]++;
    return seen[camera->serial()] >= 3 && seen[oldCamera->serial()] >= 3;
  }));
  ASSERT_EQ(IP_NET_DVR_StopSearchIPC(), IPC_OK);

  std::string record, oldRecord;
  // Stopped first, the search adds nothing while this loop reads. Later results overwrite earlier
  // ones, so the last record of each camera is kept; with two cameras, whatever is not the first
  // belongs to the old one.
  for (const auto& r : rec_.searches()) {
    ASSERT_EQ(r.record.size(), 4328u);
    EXPECT_EQ(r.status, 1);
    (TextAt(r.record, 0) == camera->serial() ? record : oldRecord) = r.record;
  }
  EXPECT_EQ(TextAt(record, 32), "AI-IPC-F2");
  // An account takes 120 bytes: user at +0, password at +40, group at +80, status at +112. With
  // the first at 68, the second starts at 188 and its group is at 268.
  EXPECT_EQ(IntAt(record, 64), 2);            // accounts
  EXPECT_EQ(TextAt(record, 68), "operator");  // first account: user, password, group, status
  EXPECT_EQ(TextAt(record, 68 + 40), "") << "a search answer carries no password";
  EXPECT_EQ(TextAt(record, 68 + 80), "Operator");
  EXPECT_EQ(TextAt(record, 68 + 112), "Enable");
  EXPECT_EQ(TextAt(record, 68 + 120), "admin");  // second account
  EXPECT_EQ(TextAt(record, 68 + 120 + 80), "Administrator");
  EXPECT_EQ(IntAt(record, 2472), 554);             // media port
  EXPECT_EQ(IntAt(record, 2480), camera->port());  // control port: where IP_NET_DVR_Login goes
  EXPECT_EQ(IntAt(record, 2484), 80);              // web port
  EXPECT_EQ(TextAt(record, 2488), camera->config().mac);
  EXPECT_EQ(TextAt(record, 2748), "127.0.0.1");
  EXPECT_EQ(TextAt(record, 3004), "255.0.0.0");
  EXPECT_EQ(IntAt(record, 4032), 1002);
  EXPECT_EQ(TextAt(record, 4036), "CLOUD-1");
  EXPECT_EQ(TextAt(record, 4068), "user data 1");
  EXPECT_EQ(IntAt(oldRecord, 4032), 1001);
  EXPECT_EQ(TextAt(oldRecord, 4068), "");

  // The record logs in where it says.
  const LONGLONG handle = IP_NET_DVR_Login(record.c_str() + 2748, IntAt(record, 2480), "admin", "907135", 0);
  EXPECT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_LOGIN_OK));
}

TEST_F(Search, StoppedSearchDeliversNothingMore) {
  AddCamera();
  ASSERT_EQ(IP_NET_DVR_StartSearchIPC(), IPC_OK);
  ASSERT_TRUE(rec_.WaitSearches([](const auto& r) { return !r.empty(); }));
  ASSERT_EQ(IP_NET_DVR_StopSearchIPC(), IPC_OK);
  // Read after the stop has returned, so results delivered before it do not count against it. The
  // restarted search must go beyond this number, because the recorder still holds the old results.
  const size_t seen = rec_.searches().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a window for a wrong delivery to show
  EXPECT_EQ(rec_.searches().size(), seen);
  ASSERT_EQ(IP_NET_DVR_StartSearchIPC(), IPC_OK);  // and starts again
  EXPECT_TRUE(rec_.WaitSearches([&](const auto& r) { return r.size() > seen; }));
}

// The record names the administrator account and its password; the layer proves it and sends no password.
_IPC_SEARCH_RECORD WithAdminPassword(_IPC_SEARCH_RECORD record, const char* password = "907135") {
  // Changes its own copy and puts the administrator in the first slot, over whatever account was
  // there; the caller's record keeps its accounts.
  std::strcpy(record.Accounts[0].UserName, "admin");
  std::strcpy(record.Accounts[0].Password, password);
  return record;
}

TEST_F(Search, AddressChangeAndRestoreBySerialNumber) {
  camsim::Camera* camera = AddCamera();
  AddCamera();
  _IPC_SEARCH_RECORD record = WithAdminPassword(camera->SearchRecord());
  std::strcpy(record.IpAddress, "192.168.1.254");
  std::strcpy(record.SubnetMask, "255.255.255.0");
  std::strcpy(record.Gateway, "192.168.1.1");
  ASSERT_EQ(IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&record), sizeof record), IPC_OK);
  // Read without waiting: success from the call means that the camera has already taken the new
  // address.
  EXPECT_EQ(camera->config().ip, "192.168.1.254");
  EXPECT_EQ(camera->config().gateway, "192.168.1.1");
  EXPECT_EQ(sim_->camera(1)->config().ip, "127.0.0.1") << "only the named camera changes";

  std::strcpy(record.IpAddress, "not an address");
  EXPECT_NE(IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&record), sizeof record), IPC_OK);

  // The record still carries "not an address" from the step above, so this shows as well that a
  // restore goes by the serial number and does not judge the address text.
  EXPECT_EQ(IP_NET_DVR_RestoreIPCEx(1, reinterpret_cast<const char*>(&record), sizeof record), IPC_OK);

  std::strcpy(record.SerialNumber, "NO-SUCH-CAMERA");
  EXPECT_EQ(IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&record), sizeof record), IPC_ERR_NO_ANSWER);
  // 4068 is the offset at which the user data starts, so this length describes a record cut off
  // just before it. It is refused as an argument, before the unknown serial number can matter.
  EXPECT_EQ(IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&record), 4068), IPC_ERR_INVALID_ARGUMENT);
}

// The datagrams a program on the network sees and sends, read and written raw.
class RawPeer {
 public:
  // Port 0 lets the system choose one. The peer need not know it, since answers go back to the
  // address a datagram came from.
  explicit RawPeer(uint16_t searchPort) : port_(searchPort) { fd_ = net::OpenUdp(true, 0, nullptr); }
  ~RawPeer() { net::CloseFd(fd_); }
  void Send(const proto::Message& m) {
    const std::string bytes = proto::Encode(m);
    sockaddr_in to{};
    net::Resolve("127.0.0.1", port_, &to);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  // The raw datagrams that arrive within the time (each whole).
  std::vector<std::string> Receive(int ms) {
    std::vector<std::string> out;
    // Waits out the whole time even after datagrams have arrived, so that tests can demand an
    // exact number of answers and notice one too many. The end is fixed once: with 300 ms and a
    // datagram after 120, the next poll waits 180, not 300 again.
    const int64_t until = net::NowMs() + ms;
    char buffer[proto::kMaxDatagram];
    for (int64_t left = ms; left > 0; left = until - net::NowMs()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, int(left)) <= 0) continue;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      // Built with the length, because the datagrams contain NUL bytes that would cut a plain C
      // string short.
      if (n > 0) out.emplace_back(buffer, size_t(n));
    }
    return out;
  }
  // Sends and waits for the Ack of the same sequence: its status, or nullopt.
  std::optional<int32_t> Request(proto::Message m) {
    // Static, so numbers are not reused between peers in the same run. As the message is a copy,
    // the caller can pass the same one twice: the replay check sends an unchanged body and proof
    // under a new number, and the first Ack cannot be taken for the second.
    static uint32_t sequence = 1000;
    m.header.sequence = ++sequence;
    Send(m);
    const int64_t until = net::NowMs() + 1500 * TimeScale();
    char buffer[proto::kMaxDatagram];
    for (int64_t left = until - net::NowMs(); left > 0; left = until - net::NowMs()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, int(left)) <= 0) continue;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      const auto answer = n > 0 ? proto::DecodeDatagram(buffer, size_t(n)) : std::nullopt;
      // Anything else is skipped and the wait goes on, such as a search answer that came after
      // Receive had ended and still lies in this socket.
      if (answer && answer->header.kind == proto::MessageKind::Ack && answer->header.sequence == m.header.sequence)
        return answer->header.status;
    }
    return std::nullopt;
  }
  // The nonce of a fresh search answer of the camera with this serial.
  proto::Nonce NonceOf(const std::string& serial) {
    // Names the serial in the probe so that other cameras stay silent, then listens for the full
    // window, so each call costs that time. If several answers come, the last nonce wins; with
    // none, the value-initialised nonce is returned without an error.
    proto::Message probe;
    probe.header.kind = proto::MessageKind::SearchProbe;
    probe.body = serial;
    Send(probe);
    proto::Nonce nonce{};
    for (const std::string& bytes : Receive(300 * TimeScale())) {
      const auto answer = proto::DecodeDatagram(bytes.data(), bytes.size());
      if (answer && answer->header.kind == proto::MessageKind::SearchReply) proto::ReadNonce(answer->label, &nonce);
    }
    return nonce;
  }

 private:
  int fd_ = -1;
  uint16_t port_;
};

TEST_F(Search, ASearchAnswerReadRawCarriesNoPassword) {
  camsim::CameraConfig config;
  // Both passwords contain "secret", so one search through the bytes finds either. The other
  // camera keeps its default account, which is why 907135 is looked for as well.
  config.accounts = {{"operator", "op-secret-1", "Operator", "Enable"},
                     {"admin", "admin-secret-2", "Administrator", "Enable"}};
  camsim::Camera* camera = AddCamera(config);
  camsim::Camera* other = AddCamera();
  RawPeer peer(sim_->searchPort());
  proto::Message probe;
  probe.header.kind = proto::MessageKind::SearchProbe;
  peer.Send(probe);
  peer.Send(probe);
  std::vector<std::string> answers = peer.Receive(300 * TimeScale());
  // Two probes to two cameras make four answers; the later count of four different nonces then
  // shows that they differ between probes as well as between cameras.
  ASSERT_EQ(answers.size(), 4u);
  std::set<std::string> nonces;
  for (const std::string& bytes : answers) {
    EXPECT_EQ(bytes.find("secret"), std::string::npos) << "a password in the datagram";
    EXPECT_EQ(bytes.find("907135"), std::string::npos) << "a password in the datagram";
    const auto answer = proto::DecodeDatagram(bytes.data(), bytes.size());
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->body.size(), sizeof(_IPC_SEARCH_RECORD));
    _IPC_SEARCH_RECORD record;
    std::memcpy(&record, answer->body.data(), sizeof record);
    // Compares the full width of the field and not just the text up to its first NUL, so that
    // leftovers behind a terminator are found too.
    for (const _IPC_ACCOUNT& account : record.Accounts)
      EXPECT_EQ(std::string(account.Password, sizeof account.Password), std::string(sizeof account.Password, '\0'));
    EXPECT_EQ(answer->label.size(), proto::kNonceSize);
    nonces.insert(answer->label);
  }
  EXPECT_EQ(nonces.size(), 4u) << "every answer has a nonce of its own";

  // A probe that names a serial number is answered by that camera only.
  probe.body = other->serial();
  peer.Send(probe);
  answers = peer.Receive(300 * TimeScale());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].find(other->serial()), std::string::npos);
  EXPECT_EQ(answers[0].find(camera->serial()), std::string::npos);
}

TEST_F(Search, AResetOrAddressChangeWithoutTheAdministratorsProofIsRefused) {
  camsim::CameraConfig config;
  config.userData = "site data";
  // One account for each way an account can fail or pass: an operator with a correct password, the
  // enabled administrator, and an administrator who is disabled.
  config.accounts = {{"operator", "op-pw", "Operator", "Enable"},
                     {"admin", "admin-pw", "Administrator", "Enable"},
                     {"old", "old-pw", "Administrator", "Disable"}};
  camsim::Camera* camera = AddCamera(config);
  RawPeer peer(sim_->searchPort());
  _IPC_SEARCH_RECORD base = camera->SearchRecord();
  const std::string serial = camera->serial();
  auto bytesOf = [](const _IPC_SEARCH_RECORD& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); };
  _IPC_SEARCH_RECORD moved = base;
  std::strcpy(moved.IpAddress, "127.0.0.9");

  // kind, user, password, nonce source: "fresh", "unissued" or "bare" (no nonce and no proof at all).
  auto request = [&](proto::MessageKind kind, const _IPC_SEARCH_RECORD& record, const std::string& user,
                     const std::string& password, const std::string& nonceFrom) {
    proto::Message m;
    m.header.kind = kind;
    m.label = user;
    if (nonceFrom == "bare") {
      m.body = bytesOf(record);
      return m;
    }
    // "fresh" runs a search round for a nonce this camera has just issued; other values make one
    // locally that the camera has not sent. The proof covers command, nonce, user and record bytes
    // together, so a change to one of them must make it fail.
    const proto::Nonce nonce = nonceFrom == "fresh" ? peer.NonceOf(serial) : proto::MakeNonce();
    m.body =
        proto::CommandBody(bytesOf(record), nonce, proto::CommandProof(password, kind, nonce, user, bytesOf(record)));
    return m;
  };
  const auto restore = proto::MessageKind::Restore;
  const auto modify = proto::MessageKind::Modify;
  proto::Message proofOverTheOldAddress = request(modify, base, "admin", "admin-pw", "fresh");
  // Changes the address after the proof was made. Both texts have nine characters, so the fields
  // behind stay in place. This relies on the record standing at the very start of the body.
  proofOverTheOldAddress.body.replace(offsetof(_IPC_SEARCH_RECORD, IpAddress), 9, "127.0.0.9");
  struct Case {
    const char* name;
    proto::Message message;
    int32_t status;
  } cases[] = {
      {"a reset of the record alone", request(restore, base, "admin", "", "bare"), proto::kRequestUnproven},
      {"an address change of the record alone", request(modify, moved, "admin", "", "bare"), proto::kRequestUnproven},
      {"a wrong password", request(restore, base, "admin", "907135", "fresh"), proto::kRequestUnproven},
      {"an operator's own password", request(restore, base, "operator", "op-pw", "fresh"), proto::kRequestUnproven},
      {"a disabled administrator", request(restore, base, "old", "old-pw", "fresh"), proto::kRequestUnproven},
      {"a nonce the camera never gave", request(restore, base, "admin", "admin-pw", "unissued"),
       proto::kRequestUnproven},
      {"a proof over another address", proofOverTheOldAddress, proto::kRequestUnproven},
  };
  // A refusal must leave no effect, so the state is checked after each case and not just the
  // status. These are seven refusals in a row, and the proven request below must still succeed:
  // default camera settings that lock sooner would break it.
  for (const Case& c : cases) {
    EXPECT_EQ(peer.Request(c.message), std::optional<int32_t>(c.status)) << c.name;
    EXPECT_EQ(camera->RestoreCount(), 0) << c.name;
    EXPECT_EQ(camera->config().ip, "127.0.0.1") << c.name;
  }

  // The administrator's proof over a fresh nonce resets the camera, once: the same datagram again is refused.
  const proto::Message proven = request(restore, base, "admin", "admin-pw", "fresh");
  EXPECT_EQ(peer.Request(proven), std::optional<int32_t>(0));
  EXPECT_EQ(camera->RestoreCount(), 1);
  EXPECT_EQ(camera->config().userData, "");
  EXPECT_EQ(peer.Request(proven), std::optional<int32_t>(proto::kRequestUnproven)) << "a replay";
  EXPECT_EQ(camera->RestoreCount(), 1);

  // Through the layer: the record's account proves the request; a wrong password is the camera's refusal.
  _IPC_SEARCH_RECORD viaSdk = moved;
  // The administrator is the second account in this record, so the layer must pick the account by
  // what it is and not take the first one.
  std::strcpy(viaSdk.Accounts[1].Password, "wrong");
  EXPECT_EQ(IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&viaSdk), sizeof viaSdk), proto::kRequestUnproven);
  EXPECT_EQ(camera->config().ip, "127.0.0.1");
  std::strcpy(viaSdk.Accounts[1].Password, "admin-pw");
  // The same password still proves a change after the reset above, so the reset must leave the
  // administrator's account in place.
  EXPECT_EQ(IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&viaSdk), sizeof viaSdk), IPC_OK);
  EXPECT_EQ(camera->config().ip, "127.0.0.9");
}

// A device on the search port of its own that answers every probe with one record (any serial, any stated address)
// and keeps what it was sent.
class FakeAnswerer {
 public:
  // The socket is open and its port stored before the thread starts, so target() is valid as soon
  // as the object exists and Serve reads a descriptor that no longer changes.
  explicit FakeAnswerer(_IPC_SEARCH_RECORD record) : record_(record) {
    fd_ = net::OpenUdp(true, 0, &port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeAnswerer() {
    // The order matters: the flag is set before the wake so that the woken thread sees it, and the
    // socket is closed only after the join, since the thread may still be polling or sending on
    // it.
    stop_.store(true);
    wake_.Wake();
    thread_.join();
    net::CloseFd(fd_);
  }
  std::string target() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<proto::MessageKind> Received() {
    // Returns a copy made under the lock, because the serving thread may add to the list at the
    // same moment.
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  void Serve() {
    char buffer[proto::kMaxDatagram];
    while (!stop_.load()) {
      pollfd p[2] = {{fd_, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
      // A wake, a timeout or an error leads back to the loop condition, where the stop flag is
      // read. The 200 ms limit bounds the wait even without a wake.
      if (::poll(p, 2, 200) <= 0 || !(p[0].revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      const auto m = n > 0 ? proto::DecodeDatagram(buffer, size_t(n)) : std::nullopt;
      if (!m) continue;
      {
        // Noted before the answer goes out and before the kind is looked at, so a command sent
        // here by mistake shows in Received although it gets no answer. The lock ends with this
        // block and is not held while sending.
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(m->header.kind);
      }
      if (m->header.kind != proto::MessageKind::SearchProbe) continue;
      proto::Message answer;
      answer.header.kind = proto::MessageKind::SearchReply;
      answer.header.argument = 1;
      // Each answer gets a nonce of its own, as a camera's would, so it is not the form of the
      // answer that sets this device apart.
      answer.label = proto::NonceText(proto::MakeNonce());
      answer.body.assign(reinterpret_cast<const char*>(&record_), sizeof record_);
      const std::string bytes = proto::Encode(answer);
      ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
  }

  _IPC_SEARCH_RECORD record_;
  int fd_ = -1;
  uint16_t port_ = 0;
  net::WakePipe wake_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<proto::MessageKind> received_;
  std::thread thread_;
};

_IPC_SEARCH_RECORD RecordAt(_IPC_SEARCH_RECORD record, const char* serial, const char* address) {
  std::strcpy(record.SerialNumber, serial);
  std::strcpy(record.IpAddress, address);
  return record;
}

TEST_F(Search, AnAnswerFromAnotherAddressThanItStatesIsDroppedAndLogged) {
  // A different loopback address for the camera lets its sender address be told from that of the
  // two devices on 127.0.0.1.
  camsim::Camera* camera = AddCamera(camsim::CameraConfig{.ip = "127.0.0.5"});
  // Sent from 127.0.0.1: the first states another loopback address, the second its own.
  FakeAnswerer lying(RecordAt(camera->SearchRecord(), "FAKE-1", "127.0.0.7"));
  FakeAnswerer honest(RecordAt(camera->SearchRecord(), "FAKE-2", "127.0.0.1"));
  SetSearchTargets((sim_->searchTarget() + "," + lying.target() + "," + honest.target()).c_str());
  ASSERT_EQ(IP_NET_DVR_StartSearchIPC(), IPC_OK);
  // Also waits until the lying device has been probed. Otherwise FAKE-1 could be missing simply
  // because nobody had asked it yet.
  ASSERT_TRUE(rec_.WaitSearches([&](const auto& results) {
    std::set<std::string> seen;
    for (const auto& r : results) seen.insert(TextAt(r.record, 0));
    return seen.count(camera->serial()) && seen.count("FAKE-2") && !lying.Received().empty();
  }));
  // The probe reaching the device does not mean that its answer has been handled; the log line
  // does, so the search is stopped only after it.
  ASSERT_TRUE(LogCapture::WaitFor("answer for camera FAKE-1 stating address 127.0.0.7 came from 127.0.0.1; dropped"));
  ASSERT_EQ(IP_NET_DVR_StopSearchIPC(), IPC_OK);
  for (const auto& r : rec_.searches()) {
    EXPECT_NE(TextAt(r.record, 0), "FAKE-1");
    if (TextAt(r.record, 0) == camera->serial()) EXPECT_EQ(TextAt(r.record, 2748), "127.0.0.5");
  }
}

// A change by serial number goes to the camera's own address, over the nonce of its own answer: another search
// target never sees the request or its proof, and a second address answering for the serial stops the send.
TEST_F(Search, AChangeBySerialGoesOnlyToTheAddressThatAnsweredForTheSerial) {
  camsim::Camera* camera = AddCamera(camsim::CameraConfig{.ip = "127.0.0.5"});
  const _IPC_SEARCH_RECORD own = camera->SearchRecord();
  FakeAnswerer bystander(RecordAt(own, "OTHER-SERIAL", "127.0.0.1"));
  SetSearchTargets((sim_->searchTarget() + "," + bystander.target()).c_str());
  _IPC_SEARCH_RECORD change = WithAdminPassword(own);
  std::strcpy(change.IpAddress, "127.0.0.6");
  ASSERT_EQ(IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&change), sizeof change), IPC_OK);
  EXPECT_EQ(camera->config().ip, "127.0.0.6");
  // The whole list is compared: one search probe for the one change, and no command after it.
  EXPECT_EQ(bystander.Received(), std::vector<proto::MessageKind>{proto::MessageKind::SearchProbe});

  // Two answers for one serial: nothing is sent, to either.
  FakeAnswerer twin(RecordAt(own, own.SerialNumber, "127.0.0.1"));
  SetSearchTargets((sim_->searchTarget() + "," + twin.target()).c_str());
  std::strcpy(change.IpAddress, "127.0.0.8");
  // This refusal comes from the layer, before a command goes out, and so differs from
  // kRequestUnproven, which is the camera's own answer to a bad proof.
  EXPECT_EQ(IP_NET_DVR_RestoreIPCEx(1, reinterpret_cast<const char*>(&change), sizeof change), IPC_ERR_REFUSED);
  EXPECT_EQ(IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&change), sizeof change), IPC_ERR_REFUSED);
  EXPECT_TRUE(LogCapture::Contains("answer for it; nothing sent"));
  EXPECT_EQ(camera->config().ip, "127.0.0.6");
  EXPECT_EQ(camera->RestoreCount(), 0);
  // Each call may probe the twin again, so the kinds are checked and not their number.
  for (const proto::MessageKind kind : twin.Received()) EXPECT_EQ(kind, proto::MessageKind::SearchProbe);
}

// The camera's side against guessing: refused proofs come late, and a few in a row lock the command for a
// growing time, during which the right password is refused as well.
TEST_F(Search, WrongProofsThenTheRightOneIsRefusedUntilTheLockEnds) {
  const int scale = TimeScale();
  camsim::CameraConfig config;
  config.accounts = {{"admin", "admin-pw", "Administrator", "Enable"}};
  // Not scaled like the lock times: it is checked only as a lower bound, which a slow machine
  // cannot break.
  config.refusalDelayMs = 150;
  config.failuresBeforeLock = 3;
  config.firstLockMs = 600 * scale;
  config.maxLockMs = 1000 * scale;
  camsim::Camera* camera = AddCamera(config);
  RawPeer peer(sim_->searchPort());
  const _IPC_SEARCH_RECORD record = camera->SearchRecord();
  const std::string bytes(reinterpret_cast<const char*>(&record), sizeof record);
  auto restore = [&](const std::string& password) {
    const proto::Nonce nonce = peer.NonceOf(camera->serial());
    proto::Message m;
    m.header.kind = proto::MessageKind::Restore;
    m.label = "admin";
    m.body = proto::CommandBody(bytes, nonce, proto::CommandProof(password, m.header.kind, nonce, "admin", bytes));
    // The clock starts after NonceOf, whose listening window alone is longer than the 150 ms delay
    // and would make the check for a late answer pass every time.
    const int64_t start = net::NowMs();
    const std::optional<int32_t> status = peer.Request(m);
    return std::make_pair(status, net::NowMs() - start);
  };
  // Three failures reach the limit, yet the third is still answered as unproven; the lock shows
  // from the next request on.
  for (int i = 0; i < 3; ++i) {
    const auto [status, ms] = restore("guess-" + std::to_string(i));
    EXPECT_EQ(status, std::optional<int32_t>(proto::kRequestUnproven));
    EXPECT_GE(ms, 150) << "a refused proof is answered late";
  }
  // Taken once the third refusal is back; the sleep below runs to 50 ms past the lock's length,
  // counted from here. The try in between spends 300 of the 600 ms, both scaled, on its nonce, so
  // a much shorter lock would be over before it is tested.
  const int64_t locked = net::NowMs();
  EXPECT_EQ(restore("admin-pw").first, std::optional<int32_t>(proto::kRequestLocked));
  EXPECT_EQ(camera->RestoreCount(), 0);
  EXPECT_EQ(camera->Locks(), std::vector<std::string>{"request " + std::to_string(600 * scale)});
  std::this_thread::sleep_for(std::chrono::milliseconds(locked + 600 * scale + 50 - net::NowMs()));
  // Also shows that the try refused during the lock did not lengthen it.
  EXPECT_EQ(restore("admin-pw").first, std::optional<int32_t>(0)) << "the lock has ended";
  EXPECT_EQ(camera->RestoreCount(), 1);

  // Logins keep their own count; the lock after a lock lasts twice as long, up to the bound.
  for (int i = 0; i < 3; ++i) {
    const LONGLONG handle = Login(camera, "admin", "wrong");
    // Waiting for each failure before logging out makes sure that the camera has answered, and
    // counted, all three attempts.
    ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_LOGIN_FAILED));
    IP_NET_DVR_Logout(handle);
  }
  // Cleared so that the message looked for below can only come from the login that follows.
  LogCapture::Clear();
  const LONGLONG refused = Login(camera, "admin", "admin-pw");
  ASSERT_TRUE(rec_.WaitEvent(refused, IPC_EVENT_LOGIN_FAILED));
  EXPECT_TRUE(LogCapture::Contains("refused user admin (status -3)"));
  IP_NET_DVR_Logout(refused);
  EXPECT_EQ(camera->LoginCount(), 0);
  EXPECT_EQ(camera->Locks(), (std::vector<std::string>{"request " + std::to_string(600 * scale),
                                                        "login " + std::to_string(600 * scale)}));
  std::this_thread::sleep_for(std::chrono::milliseconds(600 * scale + 50));
  // After a lock, one more failure is enough for the next. Twice 600 would be 1200, but maxLockMs
  // holds it at 1000, both scaled.
  const LONGLONG again = Login(camera, "admin", "wrong");
  ASSERT_TRUE(rec_.WaitEvent(again, IPC_EVENT_LOGIN_FAILED));
  IP_NET_DVR_Logout(again);
  EXPECT_EQ(camera->Locks().back(), "login " + std::to_string(1000 * scale));
}

TEST_F(Search, NetworkParametersAndAddressProposals) {
  char address[32], mask[32];
  // Index 0 gives this computer's address and 1 its mask. Indexes 2 to 4 are checked only for
  // success, as their content depends on the machine, and 5 is the first one refused.
  ASSERT_EQ(IP_NET_DVR_GetNetworkParam(0, address, sizeof address), IPC_OK);
  ASSERT_EQ(IP_NET_DVR_GetNetworkParam(1, mask, sizeof mask), IPC_OK);
  in_addr a{}, m{};
  ASSERT_EQ(inet_pton(AF_INET, address, &a), 1) << address;
  ASSERT_EQ(inet_pton(AF_INET, mask, &m), 1) << mask;
  for (LONG i = 2; i <= 4; ++i) {
    char text[32];
    EXPECT_EQ(IP_NET_DVR_GetNetworkParam(i, text, sizeof text), IPC_OK);
  }
  EXPECT_EQ(IP_NET_DVR_GetNetworkParam(5, address, sizeof address), IPC_ERR_INVALID_ARGUMENT);

  // Each buffer goes in with a serial number and comes back with the proposed address, so it must
  // have room for both. The first serial is asked again after another one, to show that the
  // proposal follows the serial and not the order of calls.
  char first[64] = "TVS0000000000001", second[64] = "TVS0000000000002", again[64] = "TVS0000000000001";
  ASSERT_EQ(IP_NET_DVR_GetOneIPAddress(first, sizeof first), IPC_OK);
  ASSERT_EQ(IP_NET_DVR_GetOneIPAddress(second, sizeof second), IPC_OK);
  ASSERT_EQ(IP_NET_DVR_GetOneIPAddress(again, sizeof again), IPC_OK);
  in_addr p{};
  ASSERT_EQ(inet_pton(AF_INET, first, &p), 1);
  EXPECT_EQ(p.s_addr & m.s_addr, a.s_addr & m.s_addr) << "proposal outside this computer's subnet";
  EXPECT_STRNE(first, address);
  EXPECT_STRNE(first, second);
  EXPECT_STREQ(first, again) << "one camera keeps its proposal";
}

}  // namespace
}  // namespace camsdk::test
