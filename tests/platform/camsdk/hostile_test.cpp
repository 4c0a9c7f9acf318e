// Malformed and hostile input from a camera is refused with a log entry and never crashes the layer.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "SdkFixture.h"
#include "platform/camsdk/Net.h"
#include "platform/camsdk/Protocol.h"

namespace camsdk::test {
namespace {

using Hostile = SdkTest;
namespace wire = camsdk::proto;

// Builds messages as a camera would send them, breaks one rule in each, and puts them on a live
// connection or, for searches, in datagrams from FakeResponder. A test then looks for the log line
// that names the fault, for a recorder that received nothing from it, and for a connection that
// either stayed up or was dropped and came back by itself. The loops that send case by case clear
// the log before each one, since an earlier line could satisfy the wait. The recorder is not
// cleared, so its counts are compared with a value taken before or with a running total.
std::string EventBytes(uint32_t code, const std::string& body) {
  wire::Message m;
  m.header.kind = wire::MessageKind::Event;
  m.header.command = code;
  m.body = body;
  return wire::Encode(m);
}

// The default sequence of 0 belongs to no request.
std::string ReplyBytes(uint32_t command, const std::string& body, uint32_t sequence = 0) {
  wire::Message m;
  m.header.kind = wire::MessageKind::Reply;
  m.header.sequence = sequence;
  m.header.command = command;
  m.body = body;
  return wire::Encode(m);
}

// A header whose lengths say what the test wants, whatever follows it.
std::string Header(wire::MessageKind kind, uint32_t bodyLength) {
  // Only the header is produced, so it can promise 1000 bytes while the test decides how many
  // follow, if any.
  wire::Header h;
  h.kind = kind;
  h.bodyLength = bodyLength;
  std::string out(wire::kHeaderSize, '\0');
  wire::EncodeHeader(h, reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

// The first of the four zero bytes ends the XML, and the picture data comes after them. Leaving
// this helper out, as one case does, gives XML without a terminator.
std::string Report(const std::string& xml, size_t pictureBytes) {
  return xml + std::string(4, '\0') + std::string(pictureBytes, 'p');
}

TEST_F(Hostile, MalformedMessagesAreDroppedAndTheConnectionStays) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);
  const std::string bigXml = "<AIReport datalen=\"0\" d=\"" + std::string(70 * 1024, 'x') + "\" />";
  // These faults lie inside a complete message, so the reader still knows where the next one
  // starts and the connection can stay. Even the 5 MB reply is within what a message may carry; it
  // breaks the smaller bound for replies.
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
    // Taken before the message is sent, so that anything it delivers shows as a difference.
    const size_t events = rec_.events().size();
    const size_t replies = rec_.replies().size();
    ASSERT_EQ(camera->SendRaw(c.bytes), 1) << c.name;
    // Waiting for the log line first proves that the message has been handled. Without it the
    // counts below could match merely because nothing had arrived yet.
    EXPECT_TRUE(LogCapture::WaitFor(c.logged)) << c.name;
    EXPECT_EQ(rec_.events().size(), events) << c.name << " reached the program";
    EXPECT_EQ(rec_.replies().size(), replies) << c.name << " reached the program";
  }
  // Still the same connection: a sound report gets through.
  camsim::CaptureSpec spec;
  ASSERT_EQ(camera->SendCapture(spec), 1);
  EXPECT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_REPORT_PICTURES));
  // A second login event would mean that one of the messages had cost the connection.
  EXPECT_EQ(Recorder::Count(rec_.events(), handle, IPC_EVENT_LOGIN_OK), 1u);
}

// A reply reaches the program only when its sequence and command are those of a request sent on the same
// connection; a request stays answerable after its first reply (a face registration is answered twice).
TEST_F(Hostile, RepliesThatAnswerNoRequestAreDroppedAndLogged) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  const std::string body = "<RESPONSE_PARAM SerialNumber=\"X\" />";
  // A real request, answered once, provides a sequence number that the layer knows.
  ASSERT_EQ(IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONTROL_MESSAGE", 1019, 0, ""), IPC_OK);
  ASSERT_TRUE(rec_.WaitReply(handle, 1019));
  const uint32_t asked = camera->LastRequestSequence();
  // Zero would make the first case below the same as the ones that use a real sequence.
  ASSERT_NE(asked, 0u);
  // The refused cases miss on sequence or command. If the request had number 7, then 8 with 1019
  // and 7 with 1012 are dropped, while 7 with 1019 is delivered although it was answered before.
  struct Case {
    const char* name;
    uint32_t sequence;
    uint32_t command;
    bool delivered;
  } cases[] = {
      {"unasked (sequence 0)", 0, 1012, false},
      {"a request not yet sent", asked + 1, 1019, false},
      {"the sequence of a request for another command", asked, 1012, false},
      {"a second answer to the request", asked, 1019, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture::Clear();
    const size_t before = rec_.replies().size();
    ASSERT_EQ(camera->SendRaw(ReplyBytes(c.command, body, c.sequence)), 1);
    if (c.delivered) {
      EXPECT_TRUE(rec_.WaitReplies([&](const auto& rs) { return rs.size() > before; }));
    } else {
      EXPECT_TRUE(LogCapture::WaitFor("answers no request"));
      EXPECT_EQ(rec_.replies().size(), before);
    }
  }
  // A new connection answers nothing of the old one.
  LogCapture::Clear();
  camera->DropConnections();
  ASSERT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_LOGIN_OK) == 2; }));
  const size_t before = rec_.replies().size();
  // The same sequence and command that were delivered in the last case above; only the connection
  // has changed.
  ASSERT_EQ(camera->SendRaw(ReplyBytes(1019, "<RESPONSE_PARAM />", asked)), 1);
  EXPECT_TRUE(LogCapture::WaitFor("answers no request"));
  EXPECT_EQ(rec_.replies().size(), before);
  // And the camera's own answers still arrive, with camsim's unasked reply dropped beside them.
  ASSERT_EQ(camera->SendReply(1012, 0, "SYSTEM_CONTROL_MESSAGE", "<RESPONSE_PARAM FileSystemVersion=\"V9\" />"), 1);
  // Asks for the very command of the unasked reply, which went out first on the same connection.
  // Once the real answer is in, a wrongly delivered V9 would already be recorded.
  ASSERT_EQ(IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONTROL_MESSAGE", 1012, 0, ""), IPC_OK);
  ASSERT_TRUE(rec_.WaitReply(handle, 1012));
  for (const Reply& r : rec_.replies()) EXPECT_EQ(r.data.find("V9"), std::string::npos) << "the unasked reply came";
}

TEST_F(Hostile, BrokenFramingDropsTheConnectionWhichComesBack) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  // thenClose marks the case that is no fault until the connection ends: 10 bytes of a promised
  // 1000 are just an unfinished message. The others are refused while the connection is open, the
  // oversized one on its header alone, since no body is sent.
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
         // Byte 5 of the encoded header holds the kind, and 99 is none of the known ones. The rest
         // of the header stays valid, so only the kind can be refused.
         h[5] = char(99);
         return h;
       }(),
       false, "unknown message kind"},
      {"length larger than the data, then closed", Header(wire::MessageKind::Event, 1000) + "0123456789", true,
       "inside a message"},
  };
  // Starts with the login made above. Each of the four cases adds one, so the total goes from 2 to
  // 5, and a connection that was not dropped, or dropped twice, misses its number.
  size_t logins = 1;
  for (const Case& c : cases) {
    LogCapture::Clear();
    ASSERT_EQ(camera->SendRaw(c.bytes), 1) << c.name;
    if (c.thenClose) {
      // The previous case may have only just reconnected; the partial message has to be on a
      // connection that is logged in before it is closed.
      ASSERT_TRUE(Eventually([&] { return camera->LoggedInConnections() == 1; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the partial message is read before the close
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
  // Changed before the camera and the login exist, so the connection runs with the short bound
  // from its start.
  Timings t = GetTimings();
  // At ten bytes a second the promised 1000 would take about 100 seconds, far beyond these 800 ms.
  t.messageTimeoutMs = 800;
  SetTimings(t);
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  ASSERT_EQ(camera->SendRaw(Header(wire::MessageKind::Event, 1000)), 1);
  // A byte every 100 ms: the connection is never silent, and the message never ends.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    // Ends by itself once the line is logged, so that stray bytes do not go on to break the new
    // connection.
    while (!stop && !LogCapture::Contains("left a message unfinished")) {
      camera->SendRaw("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const bool dropped = LogCapture::WaitFor("left a message unfinished", 8000);
  // Set before the join, which would otherwise never return if the line did not come. The
  // assertion waits until after the join, because leaving the test with a joinable thread would
  // end the whole process.
  stop = true;
  trickle.join();
  ASSERT_TRUE(dropped) << "the connection stayed up with a message that never completed";
  // At least two, not exactly two: a late byte may still reach the new connection and cost it as
  // well.
  EXPECT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_LOGIN_OK) >= 2; }))
      << "no reconnection";
}

// A fake search responder: answers each probe with the given datagram bodies.
class FakeResponder {
 public:
  // Port 0 lets the system choose a free port, which is stored in port_ for target() to name.
  FakeResponder() { fd_ = net::OpenUdp(true, 0, &port_); }
  ~FakeResponder() { net::CloseFd(fd_); }
  std::string target() const { return "127.0.0.1:" + std::to_string(port_); }
  // Waits for one probe and answers it.
  bool AnswerOnce(const std::vector<std::string>& bodies) {
    // Gives up after three seconds, so a search that sends no probe fails the test instead of
    // blocking it in recvfrom.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 3000) <= 0) return false;
    char buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    if (::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length) <= 0) return false;
    // The framing of these datagrams is correct, so only the body can be what gets refused.
    for (const std::string& body : bodies) {
      wire::Message m;
      m.header.kind = wire::MessageKind::SearchReply;
      m.body = body;
      const std::string bytes = wire::Encode(m);
      ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
    // One more datagram without any framing follows the answers, to cover the check that comes
    // before a record is looked at.
    const std::string junk = "not a datagram of ours";
    ::sendto(fd_, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    return true;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A search answer names the camera (its serial number becomes folder and file names) and says where to reach it:
// identities not of their form are refused with a log line; other texts are terminated within their fields.
TEST_F(Hostile, SearchAnswersAreCheckedAndTheirTextsTerminated) {
  FakeResponder responder;
  // The search goes to the responder instead of the simulated cameras, so the records delivered
  // are those of this test.
  SetSearchTargets(responder.target().c_str());
  // The record starts zeroed, so shorter texts end in a NUL. strncpy adds none when the text fills
  // the field, which is how 32 characters of serial number become an unterminated one.
  auto record = [](const char* serial, const char* ip) {
    _IPC_SEARCH_RECORD r{};
    std::strncpy(r.SerialNumber, serial, sizeof r.SerialNumber);
    std::strncpy(r.IpAddress, ip, sizeof r.IpAddress);
    std::strcpy(r.SubnetMask, "255.255.255.0");
    std::strcpy(r.MacAddress, "02:54:56:00:00:01");
    r.ControlPort = 37010;
    return r;
  };
  // The body of an answer is the memory image of the record, so its size must match exactly.
  auto bytes = [](const _IPC_SEARCH_RECORD& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); };
  struct Case {
    const char* name;
    _IPC_SEARCH_RECORD record;
    const char* fault;  // the log names it, or null: delivered
  } cases[] = {
      {"a camera", record("TVS0000001000001", "192.168.1.20"), nullptr},
      {"serial climbing out of folders", record("../../etc/passwd", "192.168.1.21"), "serial number"},
      {"empty serial", record("", "192.168.1.22"), "serial number"},
      {"serial filling its field", record(std::string(32, 'S').c_str(), "192.168.1.23"), "serial number"},
      {"address climbing out of folders", record("TVS2", "..\\..\\x"), "address"},
      {"address of five parts", record("TVS3", "1.2.3.4.5"), "address"},
      {"address part beyond 255", record("TVS4", "192.168.1.256"), "address"},
      {"empty address", record("TVS5", ""), "address"},
      {"gateway that is no address",
       [&] {
         _IPC_SEARCH_RECORD r = record("TVS6", "192.168.1.26");
         std::strcpy(r.Gateway, "/etc/x");
         return r;
       }(),
       "mask, gateway or name server"},
      {"MAC address that is no MAC address",
       [&] {
         _IPC_SEARCH_RECORD r = record("TVS7", "192.168.1.27");
         // Five groups instead of six.
         std::strcpy(r.MacAddress, "02:54:56:00:00");
         return r;
       }(),
       "MAC address"},
      {"unterminated other texts",
       [&] {
         _IPC_SEARCH_RECORD r = record("TVS8", "192.168.1.28");
         // Fills the field to its last byte and leaves no NUL. These are descriptive texts, so the
         // record is still delivered, with the texts cut.
         std::memset(r.DeviceType, 'T', sizeof r.DeviceType);
         std::memset(r.UserData, 'U', sizeof r.UserData);
         std::memset(r.Accounts[19].Status, 'A', sizeof r.Accounts[19].Status);
         return r;
       }(),
       nullptr},
  };
  ASSERT_EQ(IP_NET_DVR_StartSearchIPC(), IPC_OK);
  // The first answer is 100 bytes long, not the size of a record, and has to be refused by its
  // length.
  std::vector<std::string> answers = {std::string(100, 'x')};
  for (const Case& c : cases) answers.push_back(bytes(c.record));
  ASSERT_TRUE(responder.AnswerOnce(answers));
  // Two cases have no fault and must arrive. The last of them is also the last record sent, so the
  // refused ones before it have had their turn.
  ASSERT_TRUE(rec_.WaitSearches([](const auto& r) { return r.size() >= 2; }));
  EXPECT_TRUE(LogCapture::WaitFor("record of 100 bytes"));
  EXPECT_TRUE(LogCapture::WaitFor("malformed answer"));
  EXPECT_TRUE(LogCapture::WaitFor("unterminated text"));
  for (const Case& c : cases) {
    if (c.fault != nullptr) {
      EXPECT_TRUE(LogCapture::WaitFor(std::string("malformed ") + c.fault)) << c.name;
    }
  }
  IP_NET_DVR_StopSearchIPC();
  std::set<std::string> serials;
  for (const auto& s : rec_.searches()) {
    _IPC_SEARCH_RECORD r;
    // Copied out because the bytes are held in a string, which promises no alignment for the
    // record.
    std::memcpy(&r, s.record.data(), sizeof r);
    serials.insert(r.SerialNumber);
    if (std::string(r.SerialNumber) == "TVS8") {
      // One less than the field: the final byte became the NUL and the text before it was kept.
      EXPECT_EQ(std::strlen(r.DeviceType), sizeof r.DeviceType - 1);
      EXPECT_EQ(std::strlen(r.Accounts[19].Status), sizeof r.Accounts[19].Status - 1);
      EXPECT_EQ(std::strlen(r.UserData), sizeof r.UserData - 1);
    }
  }
  // Compares the whole set, so a refused serial number that slipped through fails here even if its
  // log line was written.
  EXPECT_EQ(serials, (std::set<std::string>{"TVS0000001000001", "TVS8"}));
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
  // Exactly one of the two outcomes is checked for a case, so code stays 0 where the report is
  // dropped.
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
    // Needed between cases, since one case's text could also match a line left by another.
    LogCapture::Clear();
    ASSERT_EQ(camera->SendHostile(c.kind), 1);
    if (c.logged) {
      EXPECT_TRUE(LogCapture::WaitFor(c.logged));
    } else {
      // The recorder checks the NUL behind every event's data.
      EXPECT_TRUE(rec_.WaitEvent(handle, c.code));
    }
  }
  // Counted over the whole test, after the reports sent later have been handled, so a late
  // delivery would show as well.
  EXPECT_EQ(Recorder::Count(rec_.events(), handle, IPC_EVENT_ALARM), 0u)
      << "an alarm without its terminator never reaches the program";
  EXPECT_EQ(rec_.Last(handle, IPC_EVENT_PTZ_TEXT).data, "PresetList^1^2^3");
  // Only the crop case may deliver pictures; a second event would mean that one of the broken
  // reports got through.
  EXPECT_EQ(Recorder::Count(rec_.events(), handle, IPC_EVENT_REPORT_PICTURES), 1u);
  // Still logged in and served.
  EXPECT_EQ(Recorder::Count(rec_.events(), handle, IPC_EVENT_NETWORK_ERROR), 0u);
}

}  // namespace
}  // namespace camsdk::test
