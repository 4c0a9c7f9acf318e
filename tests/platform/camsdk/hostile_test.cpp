// Malformed and hostile input from a camera is refused with a log entry and never crashes the layer.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "SdkFixture.h"
#include "platform/camsdk/Net.h"
#include "platform/camsdk/Protocol.h"

namespace camsdk::test {
namespace {

using Hostile = SdkTest;
namespace wire = camsdk::proto;

std::string EventBytes(uint32_t code, const std::string& body) {
  wire::Message m;
  m.header.kind = wire::MessageKind::Event;
  m.header.command = code;
  m.body = body;
  return wire::Encode(m);
}

std::string ReplyBytes(uint32_t command, const std::string& body) {
  wire::Message m;
  m.header.kind = wire::MessageKind::Reply;
  m.header.command = command;
  m.body = body;
  return wire::Encode(m);
}

// A header whose lengths say what the test wants, whatever follows it.
std::string Header(wire::MessageKind kind, uint32_t bodyLength) {
  wire::Header h;
  h.kind = kind;
  h.bodyLength = bodyLength;
  std::string out(wire::kHeaderSize, '\0');
  wire::EncodeHeader(h, reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

std::string Report(const std::string& xml, size_t pictureBytes) {
  return xml + std::string(4, '\0') + std::string(pictureBytes, 'p');
}

TEST_F(Hostile, MalformedMessagesAreDroppedAndTheConnectionStays) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);
  const std::string bigXml = "<AIReport datalen=\"0\" d=\"" + std::string(70 * 1024, 'x') + "\" />";
  struct Case {
    const char* name;
    std::string bytes;
    const char* logged;
  } cases[] = {
      {"datalen larger than the data", EventBytes(201, Report("<AIReport count=\"1\" datalen=\"5000\" />", 100)),
       "datalen larger than the data"},
      {"negative datalen", EventBytes(201, Report("<AIReport datalen=\"-4\" />", 0)), "negative datalen"},
      {"report XML without terminator", EventBytes(201, "<AIReport count=\"1\" datalen=\"0\" />"),
       "without its terminating NUL"},
      {"oversized report XML", EventBytes(201, Report(bigXml, 0)), "report XML larger than allowed"},
      {"report that is no XML", EventBytes(200, Report("no xml here", 0)), "without an XML element"},
      {"event only the layer reports", EventBytes(IPC_EVENT_LOGIN_OK, ""), "only the layer reports"},
      {"oversized text event", EventBytes(21, std::string(100 * 1024, 't')), "event 21 of camera"},
      {"oversized reply", ReplyBytes(1019, std::string(5 * 1024 * 1024, 'r')), "larger than allowed"},
      {"reply command beyond 24 bits", ReplyBytes(0x1000000, "x"), "out of range"},
      {"download nobody asked for", Header(wire::MessageKind::DownloadData, 0), "nobody asked for"},
      {"five-byte alarm record", EventBytes(IPC_EVENT_ALARM, "12345"), "malformed alarm record (5 bytes)"},
      {"alarm record with an unterminated Info", EventBytes(IPC_EVENT_ALARM, std::string(sizeof(_IPC_ALARM_RECORD), 'i')),
       "malformed alarm record (168 bytes)"},
  };
  for (const Case& c : cases) {
    LogCapture::Clear();
    const size_t events = rec_.events().size();
    const size_t replies = rec_.replies().size();
    ASSERT_EQ(camera->SendRaw(c.bytes), 1) << c.name;
    EXPECT_TRUE(LogCapture::WaitFor(c.logged)) << c.name;
    EXPECT_EQ(rec_.events().size(), events) << c.name << " reached the program";
    EXPECT_EQ(rec_.replies().size(), replies) << c.name << " reached the program";
  }
  // Still the same connection: a sound report gets through.
  camsim::CaptureSpec spec;
  ASSERT_EQ(camera->SendCapture(spec), 1);
  EXPECT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_REPORT_PICTURES));
  EXPECT_EQ(Recorder::Count(rec_.events(), handle, IPC_EVENT_LOGIN_OK), 1u);
}

TEST_F(Hostile, BrokenFramingDropsTheConnectionWhichComesBack) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  struct Case {
    const char* name;
    std::string bytes;
    bool thenClose;
    const char* logged;
  } cases[] = {
      {"body length beyond the limit", Header(wire::MessageKind::Event, 32u * 1024 * 1024), false,
       "body larger than allowed"},
      {"bad magic", std::string(40, 'G'), false, "bad magic"},
      {"unknown kind",
       [] {
         std::string h = Header(wire::MessageKind::Event, 0);
         h[5] = char(99);
         return h;
       }(),
       false, "unknown message kind"},
      {"length larger than the data, then closed", Header(wire::MessageKind::Event, 1000) + "0123456789", true,
       "inside a message"},
  };
  size_t logins = 1;
  for (const Case& c : cases) {
    LogCapture::Clear();
    ASSERT_EQ(camera->SendRaw(c.bytes), 1) << c.name;
    if (c.thenClose) {
      ASSERT_TRUE(Eventually([&] { return camera->LoggedInConnections() == 1; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      camera->DropConnections();
    }
    EXPECT_TRUE(LogCapture::WaitFor(c.logged)) << c.name;
    ++logins;
    ASSERT_TRUE(rec_.WaitEvents([&](const auto& es) {
      return Recorder::Count(es, handle, IPC_EVENT_LOGIN_OK) == logins;
    })) << c.name
        << ": no reconnection";
  }
}

TEST_F(Hostile, AMessageThatOnlyTricklesInDropsItsConnectionWithinTheBound) {
  Timings t = GetTimings();
  t.messageTimeoutMs = 800;
  SetTimings(t);
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  ASSERT_EQ(camera->SendRaw(Header(wire::MessageKind::Event, 1000)), 1);
  // A byte every 100 ms: the connection is never silent, and the message never ends.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop && !LogCapture::Contains("left a message unfinished")) {
      camera->SendRaw("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const bool dropped = LogCapture::WaitFor("left a message unfinished", 8000);
  stop = true;
  trickle.join();
  ASSERT_TRUE(dropped) << "the connection stayed up with a message that never completed";
  EXPECT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_LOGIN_OK) >= 2; }))
      << "no reconnection";
}

// A fake search responder: answers each probe with the given datagram bodies.
class FakeResponder {
 public:
  FakeResponder() { fd_ = net::OpenUdp(true, 0, &port_); }
  ~FakeResponder() { net::CloseFd(fd_); }
  std::string target() const { return "127.0.0.1:" + std::to_string(port_); }
  // Waits for one probe and answers it.
  bool AnswerOnce(const std::vector<std::string>& bodies) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 3000) <= 0) return false;
    char buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    if (::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length) <= 0) return false;
    for (const std::string& body : bodies) {
      wire::Message m;
      m.header.kind = wire::MessageKind::SearchReply;
      m.body = body;
      const std::string bytes = wire::Encode(m);
      ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
    const std::string junk = "not a datagram of ours";
    ::sendto(fd_, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    return true;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

TEST_F(Hostile, SearchAnswersAreCheckedAndTheirTextsTerminated) {
  FakeResponder responder;
  SetSearchTargets(responder.target().c_str());
  ASSERT_EQ(IP_NET_DVR_StartSearchIPC(), IPC_OK);
  std::string unterminated(sizeof(_IPC_SEARCH_RECORD), 'A');
  ASSERT_TRUE(responder.AnswerOnce({std::string(100, 'x'), unterminated}));
  ASSERT_TRUE(rec_.WaitSearches([](const auto& r) { return !r.empty(); }));
  EXPECT_TRUE(LogCapture::WaitFor("record of 100 bytes"));
  EXPECT_TRUE(LogCapture::WaitFor("malformed answer"));
  EXPECT_TRUE(LogCapture::WaitFor("unterminated text"));
  IP_NET_DVR_StopSearchIPC();
  const std::string record = rec_.searches().front().record;
  _IPC_SEARCH_RECORD r;
  std::memcpy(&r, record.data(), sizeof r);
  EXPECT_EQ(std::strlen(r.SerialNumber), sizeof r.SerialNumber - 1);
  EXPECT_EQ(std::strlen(r.Accounts[19].Status), sizeof r.Accounts[19].Status - 1);
  EXPECT_EQ(std::strlen(r.IpAddress), sizeof r.IpAddress - 1);
  EXPECT_EQ(std::strlen(r.UserData), sizeof r.UserData - 1);
}

}  // namespace
}  // namespace camsdk::test

namespace camsdk::test {
namespace {

// camsim's hostile reports: the layer drops what breaks its own checks (an alarm record's Info must be terminated)
// and terminates what it passes on; what it passes (crops outside the data, full-length texts) is left to the
// program's own checks.
TEST_F(Hostile, CamsimHostileReports) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);
  struct Case {
    camsim::HostileReport kind;
    const char* logged;  // the layer drops it with this log text, or null: delivered
    LONG code;
  } cases[] = {
      {camsim::HostileReport::DataBeyondEvent, "datalen larger than the data received", 0},
      {camsim::HostileReport::UnterminatedXml, "without its terminating NUL", 0},
      {camsim::HostileReport::OversizedXml, "larger than allowed", 0},
      {camsim::HostileReport::CropOutsideData, nullptr, IPC_EVENT_REPORT_PICTURES},
      {camsim::HostileReport::UnterminatedAlarm, "malformed alarm record", 0},
      {camsim::HostileReport::UnterminatedText, nullptr, IPC_EVENT_PTZ_TEXT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    LogCapture::Clear();
    ASSERT_EQ(camera->SendHostile(c.kind), 1);
    if (c.logged) {
      EXPECT_TRUE(LogCapture::WaitFor(c.logged));
    } else {
      // The recorder checks the NUL behind every event's data.
      EXPECT_TRUE(rec_.WaitEvent(handle, c.code));
    }
  }
  EXPECT_EQ(Recorder::Count(rec_.events(), handle, IPC_EVENT_ALARM), 0u)
      << "an alarm without its terminator never reaches the program";
  EXPECT_EQ(rec_.Last(handle, IPC_EVENT_PTZ_TEXT).data, "PresetList^1^2^3");
  EXPECT_EQ(Recorder::Count(rec_.events(), handle, IPC_EVENT_REPORT_PICTURES), 1u);
  // Still logged in and served.
  EXPECT_EQ(Recorder::Count(rec_.events(), handle, IPC_EVENT_NETWORK_ERROR), 0u);
}

}  // namespace
}  // namespace camsdk::test
