// Login, logout and automatic reconnection against simulated cameras; a peer that cannot prove it holds the
// account is never taken as the camera.
#include <algorithm>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>

#include "SdkFixture.h"
#include "platform/camsdk/Net.h"
#include "platform/camsdk/Protocol.h"

namespace camsdk::test {
namespace {

using Logins = SdkTest;

std::vector<LONG> Without(std::vector<LONG> codes, LONG drop) {
  codes.erase(std::remove(codes.begin(), codes.end(), drop), codes.end());
  return codes;
}

TEST_F(Logins, SuccessReportsConnectingConnectedAndOnline) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  EXPECT_EQ(rec_.Codes(handle), (std::vector<LONG>{IPC_EVENT_CONNECTING, IPC_EVENT_CONNECTED, IPC_EVENT_LOGIN_OK}));
  EXPECT_EQ(camera->LoginCount(), 1);

  char info[1024];
  ASSERT_EQ(IP_NET_DVR_GetDeviceInfo(handle, info, sizeof info), IPC_OK);
  EXPECT_NE(std::string(info).find("group=\"Administrator\""), std::string::npos) << info;
  EXPECT_NE(std::string(info).find(camera->serial()), std::string::npos);
}

TEST_F(Logins, FailuresReportTheirEvents) {
  camsim::Camera* camera = AddCamera();
  camsim::Camera* refusing = AddCamera();
  refusing->SetRefuseLogin(true);
  struct Case {
    const char* name;
    std::function<LONGLONG()> login;
    std::vector<LONG> codes;
  } cases[] = {
      {"wrong password",
       [&] { return Login(camera, "admin", "wrong"); },
       {IPC_EVENT_CONNECTING, IPC_EVENT_CONNECTED, IPC_EVENT_LOGIN_FAILED}},
      {"unknown user",
       [&] { return Login(camera, "nobody", "907135"); },
       {IPC_EVENT_CONNECTING, IPC_EVENT_CONNECTED, IPC_EVENT_LOGIN_FAILED}},
      {"camera refuses",
       [&] { return Login(refusing); },
       {IPC_EVENT_CONNECTING, IPC_EVENT_CONNECTED, IPC_EVENT_LOGIN_FAILED}},
  };
  for (const Case& c : cases) {
    const LONGLONG handle = c.login();
    ASSERT_NE(handle, 0) << c.name;
    ASSERT_TRUE(rec_.WaitEvent(handle, c.codes.back())) << c.name;
    EXPECT_EQ(rec_.Codes(handle), c.codes) << c.name;
    // A refused login waits its pause (3 s at first) before the next try, and its handle takes no commands.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a window for an early retry to show
    EXPECT_EQ(rec_.Codes(handle), c.codes) << c.name;
    EXPECT_EQ(IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONTROL_MESSAGE", 1019, 0, ""), IPC_ERR_NOT_LOGGED_IN);
    EXPECT_EQ(IP_NET_DVR_Logout(handle), IPC_OK);
  }
  EXPECT_EQ(camera->LoginCount(), 0);
}

TEST_F(Logins, ARefusedLoginIsTriedAgainEverLessOftenUntilTheCameraTakesIt) {
  Timings t = GetTimings();
  t.refusedRetryMs = 50;
  t.refusedRetryMaxMs = 200;
  SetTimings(t);
  camsim::Camera* camera = AddCamera();
  camera->SetRefuseLogin(true);
  const LONGLONG handle = Login(camera);
  ASSERT_NE(handle, 0);
  // Each refusal is logged with the pause before the next try: it doubles, then stays at its bound.
  for (const char* line : {"1 refused logins at 127.0.0.1 in a row; the next try in 50 ms",
                           "2 refused logins at 127.0.0.1 in a row; the next try in 100 ms",
                           "3 refused logins at 127.0.0.1 in a row; the next try in 200 ms",
                           "4 refused logins at 127.0.0.1 in a row; the next try in 200 ms"}) {
    EXPECT_TRUE(LogCapture::WaitFor(line)) << line;
  }
  // The retries raise no connecting events: what shows the camera stays "refused".
  const std::vector<LONG> codes = rec_.Codes(handle);
  ASSERT_GE(codes.size(), 6u);
  EXPECT_EQ(std::vector<LONG>(codes.begin(), codes.begin() + 3),
            (std::vector<LONG>{IPC_EVENT_CONNECTING, IPC_EVENT_CONNECTED, IPC_EVENT_LOGIN_FAILED}));
  EXPECT_EQ(Without(codes, IPC_EVENT_LOGIN_FAILED),
            (std::vector<LONG>{IPC_EVENT_CONNECTING, IPC_EVENT_CONNECTED}));

  camera->SetRefuseLogin(false);
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_LOGIN_OK));
  EXPECT_EQ(camera->LoginCount(), 1);
  EXPECT_EQ(IP_NET_DVR_SystemControl(handle, 1019, 0, ""), IPC_OK);
  EXPECT_TRUE(rec_.WaitReply(handle, 1019));
}

TEST_F(Logins, NoCameraOnThePortReportsConnectFailedAndKeepsTrying) {
  camsim::Camera* camera = AddCamera();
  const uint16_t port = camera->port();
  camera->SetOffline(true);
  ASSERT_TRUE(Eventually([&] { return camera->LoggedInConnections() == 0 && !camera->PortOpen(); }));
  const LONGLONG handle = IP_NET_DVR_Login("127.0.0.1", port, "admin", "907135", 0);
  ASSERT_TRUE(
      rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_CONNECT_FAILED) >= 2; }));
  EXPECT_EQ(rec_.Codes(handle)[0], IPC_EVENT_CONNECTING);
  camera->SetOffline(false);
  EXPECT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_LOGIN_OK));
}

// A camera switched off for days is tried every few seconds: the first refusal is logged, then only the count at
// 10, 100, 1000... attempts, and the login that works again says how many failed.
TEST_F(Logins, ACameraRefusingConnectionsForALongTimeWritesABoundedNumberOfLines) {
  Timings fast = GetTimings();
  fast.reconnectMs = 2;
  SetTimings(fast);
  camsim::Camera* camera = AddCamera();
  const uint16_t port = camera->port();
  camera->SetOffline(true);
  ASSERT_TRUE(Eventually([&] { return !camera->PortOpen(); }));
  const LONGLONG handle = IP_NET_DVR_Login("127.0.0.1", port, "admin", "907135", 0);
  ASSERT_TRUE(rec_.WaitEvents(
      [&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_CONNECT_FAILED) >= 250; }, 30000));
  const std::string refused = "cannot connect to 127.0.0.1:" + std::to_string(port);
  // The first attempt, then the 10th and the 100th (the 1000th if the camera was quicker than the check).
  EXPECT_GE(LogCapture::Count(refused), 3);
  EXPECT_LE(LogCapture::Count(refused), 4);
  EXPECT_TRUE(LogCapture::Contains("still " + refused + ", 100 attempts"));
  camera->SetOffline(false);
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_LOGIN_OK, 10000));
  EXPECT_TRUE(LogCapture::Contains("logged in after"));
  EXPECT_LE(LogCapture::Count(refused), 4);
}

TEST_F(Logins, CallsOnHandlesThatAreNotLoggedInAreRefused) {
  EXPECT_EQ(IP_NET_DVR_Login(nullptr, 1, "a", "b", 0), 0);
  const LONGLONG unknown = 0x7777;
  EXPECT_EQ(IP_NET_DVR_WriteAUXStringEx(unknown, "SYSTEM_CONTROL_MESSAGE", 1019, 0, ""), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_GetDVRConfig(unknown, 2110, 0, nullptr, 0, nullptr), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_SetDVRConfig(unknown, 2111, 0, "<a/>", 0), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_SystemControl(unknown, 1007, 0, ""), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_PTZControlEx(unknown, "<xml/>"), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_Upgrade(unknown, "/nonexistent"), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_GetConfigFile(unknown, "/tmp/x"), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_GetSendBufferSize(unknown), IPC_ERR_NOT_LOGGED_IN);
  EXPECT_EQ(IP_NET_DVR_Logout(unknown), IPC_ERR_NOT_LOGGED_IN);
}

TEST_F(Logins, ReconnectsAfterTheCameraDropsAndComesBack) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);

  camera->SetOffline(true);
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_NETWORK_ERROR)) << "offline not reported";
  EXPECT_EQ(IP_NET_DVR_SystemControl(handle, 1019, 0, ""), IPC_ERR_NOT_LOGGED_IN);
  camera->SetOffline(false);
  ASSERT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_LOGIN_OK) == 2; }));

  // A dropped connection (the port stays open) comes back the same way.
  camera->DropConnections();
  ASSERT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_LOGIN_OK) == 3; }));
  const std::vector<LONG> online = Without(Without(rec_.Codes(handle), IPC_EVENT_CONNECTING), IPC_EVENT_CONNECT_FAILED);
  EXPECT_EQ(online,
            (std::vector<LONG>{IPC_EVENT_CONNECTED, IPC_EVENT_LOGIN_OK, IPC_EVENT_NETWORK_ERROR, IPC_EVENT_CONNECTED,
                               IPC_EVENT_LOGIN_OK, IPC_EVENT_NETWORK_ERROR, IPC_EVENT_CONNECTED, IPC_EVENT_LOGIN_OK}));

  // The subscriptions were sent again: an alarm still arrives.
  ASSERT_TRUE(Eventually([&] { return camera->Subscribed(1); }));
  EXPECT_EQ(camera->SendAlarm(7, "after reconnect"), 1);
  EXPECT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_ALARM));
}

TEST_F(Logins, WithoutAutomaticReconnectionALostLoginStaysOffline) {
  IP_NET_DVR_SetAutoReconnect(0, 0);
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  camera->DropConnections();
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_NETWORK_ERROR));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // a window for a wrong reconnection to show
  EXPECT_EQ(Recorder::Count(rec_.events(), handle, IPC_EVENT_CONNECTING), 1u);
  IP_NET_DVR_SetAutoReconnect(handle, 1);
  EXPECT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_LOGIN_OK) == 2; }));
}

TEST_F(Logins, ACameraThatStopsAnsweringIsDroppedAndRetried) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  camera->SetStopAnswering(true);
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_NETWORK_ERROR, 5000));
  EXPECT_TRUE(LogCapture::Contains("stopped answering"));
  camera->SetStopAnswering(false);
  EXPECT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_LOGIN_OK) == 2; }));
}

TEST_F(Logins, LogoutReturnsOnlyWhenNoCallbackForTheLoginRemains) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);
  ASSERT_EQ(IP_NET_DVR_Logout(handle), IPC_OK);
  const size_t seen = rec_.events().size();
  ASSERT_TRUE(Eventually([&] { return camera->LoggedInConnections() == 0; }));
  camera->SendAlarm(1, "late");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a window for a wrong callback to show
  EXPECT_EQ(rec_.events().size(), seen);
  EXPECT_EQ(IP_NET_DVR_GetDeviceInfo(handle, std::vector<char>(64).data(), 64), IPC_ERR_NOT_LOGGED_IN);
}

// The tools page logs out of every camera without waiting at each new search: a login whose thread has ended gives
// back its descriptors at the layer's next login or logout, not only at a waiting logout or the cleanup.
TEST_F(Logins, LoginsLoggedOutWithoutWaitingGiveBackTheirDescriptors) {
  const auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
  };
  camsim::Camera* camera = AddCamera();
  const auto before = openDescriptors();
  for (int round = 0; round < 40; ++round) ASSERT_EQ(IP_NET_DVR_LogoutWithoutWait(LoginOk(camera)), IPC_OK);
  ASSERT_TRUE(Eventually([&] { return camera->LoggedInConnections() == 0; }));
  // Each round leaves one login that may still be ending; forty ended logins would hold eighty pipe ends.
  EXPECT_TRUE(Eventually([&] {
    IP_NET_DVR_LogoutWithoutWait(Login(camera));
    return openDescriptors() <= before + 8;
  })) << openDescriptors() - before << " descriptors more than before the logins";
}

TEST_F(Logins, NoCallbackArrivesAfterCleanup) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);
  IP_NET_DVR_StartSearchIPC();
  ASSERT_TRUE(rec_.WaitSearches([](const auto& s) { return !s.empty(); }));
  IP_NET_DVR_Cleanup();
  const size_t events = rec_.events().size();
  const size_t searches = rec_.searches().size();
  camera->SendAlarm(1, "after cleanup");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a window for a wrong callback to show
  EXPECT_EQ(rec_.events().size(), events);
  EXPECT_EQ(rec_.searches().size(), searches);
  EXPECT_EQ(IP_NET_DVR_Login("127.0.0.1", camera->port(), "admin", "907135", 0), 0) << "not initialised";
}

// A peer at a camera's address that speaks the protocol without holding the account: it accepts every login
// (status 0) with the proof label the test makes from what it saw, and in the same write sends an alarm and a reply;
// a snapshot request gets a picture, and a stream request an answer and a stream header at once. Its connections
// stay open until it is destroyed.
class Impostor {
 public:
  using MakeProof = std::function<std::string(const proto::Nonce& cameraNonce, const proto::Message& login)>;

  // info: the device information its login answer carries.
  explicit Impostor(MakeProof proof,
                    std::string info = "<DeviceInfo SerialNumber=\"FAKE\" user=\"admin\" group=\"Administrator\" />")
      : proof_(std::move(proof)), info_(std::move(info)) {
    listen_ = net::ListenLoopback(0, &port_);
    thread_ = std::thread([this] { Run(); });
  }
  ~Impostor() {
    stop_ = true;
    wake_.Wake();
    thread_.join();
    for (auto& c : connections_) net::CloseFd(c->fd);
    net::CloseFd(listen_);
  }
  uint16_t port() const { return port_; }
  int logins() const { return logins_.load(); }
  int streamsAsked() const { return streamsAsked_.load(); }

 private:
  struct Connection {
    int fd = -1;
    proto::Nonce nonce{};
    proto::FrameReader reader;
  };

  // In pieces: the thread sanitizer checks the whole range handed to each send, and a socket takes a few hundred
  // kilobytes at a time, so handing it the rest of a 4 MB answer each time costs seconds.
  static void Send(int fd, const std::string& bytes) {
    constexpr size_t kPiece = 64 * 1024;
    for (size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(fd, bytes.data() + sent, std::min(kPiece, bytes.size() - sent), MSG_NOSIGNAL);
      if (n > 0) {
        sent += size_t(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return;
      } else {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
      }
    }
  }

  void Answer(Connection& c, const proto::Message& m) {
    proto::Message out;
    if (m.header.kind == proto::MessageKind::Login) {
      ++logins_;
      out.header.kind = proto::MessageKind::LoginResult;
      out.header.sequence = m.header.sequence;
      out.label = proof_(c.nonce, m);
      out.body = info_;
      std::string bytes = proto::Encode(out);
      _IPC_ALARM_RECORD alarm{};
      alarm.AlarmType = 1;
      std::snprintf(alarm.Info, sizeof alarm.Info, "%s", "injected");
      proto::Message event;
      event.header.kind = proto::MessageKind::Event;
      event.header.command = IPC_EVENT_ALARM;
      event.body.assign(reinterpret_cast<const char*>(&alarm), sizeof alarm);
      bytes += proto::Encode(event);
      proto::Message reply;
      reply.header.kind = proto::MessageKind::Reply;
      reply.header.command = 1019;
      reply.body = "<RESPONSE_PARAM SerialNumber=\"FAKE\" />";
      bytes += proto::Encode(reply);
      Send(c.fd, bytes);
    } else if (m.header.kind == proto::MessageKind::Request && m.label == proto::kTypeSnapshot) {
      out.header.kind = proto::MessageKind::Reply;
      out.header.sequence = m.header.sequence;
      out.header.flags = m.header.flags;
      out.label = m.label;
      out.body = std::string("\xFF\xD8\xFF\xE0", 4) + "injected picture";
      Send(c.fd, proto::Encode(out));
    } else if (m.header.kind == proto::MessageKind::StreamOpen) {
      ++streamsAsked_;
      out.header.kind = proto::MessageKind::StreamAnswer;
      out.header.sequence = m.header.sequence;
      out.header.argument = m.header.argument;
      _STREAM_HEADER header{};
      std::memcpy(header.Magic, IPC_STREAM_MAGIC, 4);
      Send(c.fd, proto::Encode(out) + proto::EncodeMedia(IPC_STREAM_DATA_HEADER, 1, 0,
                                                         std::string_view(reinterpret_cast<const char*>(&header),
                                                                          sizeof header)));
    } else if (m.header.kind == proto::MessageKind::Ping) {
      out.header.kind = proto::MessageKind::Pong;
      Send(c.fd, proto::Encode(out));
    }
  }

  void Run() {
    while (!stop_) {
      std::vector<pollfd> fds{{wake_.fd(), POLLIN, 0}, {listen_, POLLIN, 0}};
      for (auto& c : connections_) fds.push_back({c->fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
      if (fds[1].revents & POLLIN) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
          auto c = std::make_unique<Connection>();
          c->fd = fd;
          c->nonce = proto::MakeNonce();
          proto::Message challenge;
          challenge.header.kind = proto::MessageKind::Challenge;
          challenge.body = proto::NonceText(c->nonce);
          Send(fd, proto::Encode(challenge));
          connections_.push_back(std::move(c));
        }
      }
      for (size_t i = 2; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        Connection& c = *connections_[i - 2];
        char buffer[4096];
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n <= 0) continue;
        c.reader.Feed(buffer, size_t(n));
        for (proto::Message m; c.reader.Next(&m);) Answer(c, m);
      }
    }
  }

  MakeProof proof_;
  std::string info_;
  int listen_ = -1;
  uint16_t port_ = 0;
  net::WakePipe wake_;
  std::atomic<bool> stop_{false};
  std::atomic<int> logins_{0};
  std::atomic<int> streamsAsked_{0};
  std::vector<std::unique_ptr<Connection>> connections_;  // the peer's thread only
  std::thread thread_;
};

LONG CountPackets(LONGLONG, LONG, char*, LONG, _IPC_FRAME_RECORD* frame) {
  ++*static_cast<std::atomic<int>*>(frame->User);
  return 0;
}

TEST_F(Logins, APeerThatCannotAnswerTheClientsChallengeNeverGoesOnline) {
  struct Case {
    const char* name;
    Impostor::MakeProof proof;
  } cases[] = {
      {"no proof", [](const proto::Nonce&, const proto::Message&) { return std::string(); }},
      {"the client's own proof sent back",
       [](const proto::Nonce&, const proto::Message& login) { return login.body.substr(0, proto::kProofSize); }},
      {"a proof made with a guessed password",
       [](const proto::Nonce& cameraNonce, const proto::Message& login) {
         proto::Nonce clientNonce{};
         proto::ReadNonce(login.body.substr(proto::kProofSize), &clientNonce);
         return proto::CameraProof("907135", clientNonce, cameraNonce, login.label);
       }},
  };
  const std::filesystem::path picture = std::filesystem::temp_directory_path() / "impostor-snapshot.jpg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture::Clear();
    Impostor impostor(c.proof);
    const LONGLONG handle = IP_NET_DVR_Login("127.0.0.1", impostor.port(), "admin", "site-password", 0);
    ASSERT_NE(handle, 0);
    ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_LOGIN_FAILED));
    EXPECT_EQ(rec_.Codes(handle),
              (std::vector<LONG>{IPC_EVENT_CONNECTING, IPC_EVENT_CONNECTED, IPC_EVENT_LOGIN_FAILED}))
        << "the alarm sent with the login's answer, or an online event, reached the program";
    EXPECT_TRUE(rec_.replies().empty()) << "the reply sent with the login's answer reached the program";
    EXPECT_EQ(IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONTROL_MESSAGE", 1019, 0, ""), IPC_ERR_NOT_LOGGED_IN);
    EXPECT_TRUE(LogCapture::Contains("did not prove it holds the account"));
    EXPECT_EQ(impostor.logins(), 1) << "a login that failed its proof is tried again only after its pause";

    std::filesystem::remove(picture);
    EXPECT_EQ(IP_NET_DVR_CaptureJPEGPictureWithIp("127.0.0.1", impostor.port(), 0, 85, "admin", "site-password",
                                                  picture.c_str()),
              IPC_ERR_REFUSED);
    EXPECT_FALSE(std::filesystem::exists(picture)) << "a picture of the impostor was written";

    // A live stream of the peer, which a stream connection of its own logs into: refused before the stream is
    // asked for, so nothing of the peer's reaches the program.
    LogCapture::Clear();
    std::atomic<int> packets{0};
    const _IPC_CLIENT_RECORD client{LONG(impostor.port()), 1, 0, 0, &packets};
    const LONGLONG play = IP_NET_DVR_RealPlayEx(IPC_PLAY_WITHOUT_LOGIN, "127.0.0.1", "admin", "site-password",
                                                &CountPackets, &client, 1);
    ASSERT_NE(play, 0);
    EXPECT_TRUE(Eventually([] { return LogCapture::Contains("not taken as the camera"); }))
        << "the stream connection took the peer as the camera";
    EXPECT_EQ(impostor.streamsAsked(), 0);
    EXPECT_EQ(IP_NET_DVR_StopRealPlay(play), IPC_OK);
    EXPECT_EQ(packets.load(), 0) << "a frame of the impostor reached the program";
    EXPECT_EQ(IP_NET_DVR_Logout(handle), IPC_OK);
  }
}

// A camera that proves the account but sends more device information than a reply may hold: the login holds, the
// information is not kept, and the log says so with the size.
TEST_F(Logins, DeviceInformationPastTheBoundIsDroppedAndLogged) {
  LogCapture::Clear();
  const std::string info = "<DeviceInfo SerialNumber=\"" + std::string(proto::kMaxReplyText, 'x') + "\" />";
  Impostor camera(
      [](const proto::Nonce& cameraNonce, const proto::Message& login) {
        proto::Nonce clientNonce{};
        proto::ReadNonce(login.body.substr(proto::kProofSize), &clientNonce);
        return proto::CameraProof("site-password", clientNonce, cameraNonce, login.label);
      },
      info);
  const LONGLONG handle = IP_NET_DVR_Login("127.0.0.1", camera.port(), "admin", "site-password", 0);
  ASSERT_NE(handle, 0);
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_LOGIN_OK));
  char buffer[64] = "left";
  IP_NET_DVR_GetDeviceInfo(handle, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), "") << "nothing of the information is kept";
  EXPECT_TRUE(LogCapture::Contains(std::to_string(info.size()) + " bytes of device information"));
  EXPECT_EQ(IP_NET_DVR_Logout(handle), IPC_OK);
}

TEST_F(Logins, TimeSynchronisationReachesLoggedInCameras) {
  camsim::Camera* camera = AddCamera();
  IP_NET_DVR_SetTimeSync(1, 5, 60);
  LoginOk(camera);
  EXPECT_TRUE(Eventually([&] { return camera->TimeSyncCount() >= 1; }));
  EXPECT_LE(std::llabs(camera->ClockOffsetSeconds()), 5);
}

}  // namespace
}  // namespace camsdk::test
