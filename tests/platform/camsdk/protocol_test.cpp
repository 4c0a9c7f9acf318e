// The wire format on its own: framing, the login proof and the report check.
#include <gtest/gtest.h>

#include "platform/camsdk/Protocol.h"

namespace camsdk::proto {
namespace {

// Gives each header field its own non-zero value, so one that is dropped or swapped between Encode
// and FrameReader shows in the comparison. The negative argument also checks that the sign
// survives.
Message Sample(MessageKind kind, std::string label, std::string body) {
  Message m;
  m.header.kind = kind;
  m.header.sequence = 77;
  m.header.command = 0x00ABCDEF;
  m.header.argument = -5;
  m.header.status = 3;
  m.label = std::move(label);
  m.body = std::move(body);
  return m;
}

TEST(Protocol, MessagesSurviveAnyCutOfTheStream) {
  const std::string stream = Encode(Sample(MessageKind::Request, "SYSTEM_CONTROL_MESSAGE", "<a/>")) +
                             Encode(Sample(MessageKind::Event, "", std::string(100000, 'z'))) +
                             Encode(Sample(MessageKind::Ping, "", ""));
  // One byte at a time cuts the stream at every possible place, 7 lets the cuts drift through
  // headers and bodies, 4096 spreads the 100000-byte body over some 25 feeds, and the full size
  // puts all three messages into one feed, which the inner loop has to take out one by one.
  for (size_t step : {size_t(1), size_t(7), size_t(4096), stream.size()}) {
    FrameReader reader;
    std::vector<Message> got;
    for (size_t i = 0; i < stream.size(); i += step) {
      reader.Feed(stream.data() + i, std::min(step, stream.size() - i));
      Message m;
      while (reader.Next(&m)) got.push_back(m);
    }
    ASSERT_EQ(got.size(), 3u) << "step " << step;
    EXPECT_EQ(got[0].label, "SYSTEM_CONTROL_MESSAGE");
    EXPECT_EQ(got[0].header.sequence, 77u);
    EXPECT_EQ(got[0].header.command, 0x00ABCDEFu);
    EXPECT_EQ(got[0].header.argument, -5);
    EXPECT_EQ(got[0].header.status, 3);
    EXPECT_EQ(got[1].body, std::string(100000, 'z'));
    EXPECT_EQ(got[2].header.kind, MessageKind::Ping);
    // A rest here would mean that the reader took a wrong length somewhere, even if the three
    // messages look right.
    EXPECT_EQ(reader.pending(), 0u);
  }
}

TEST(Protocol, HeadersOutOfRangeFailTheReader) {
  auto corrupt = [](size_t offset, uint8_t value) {
    std::string bytes = Encode(Sample(MessageKind::Reply, "x", "y"));
    bytes[offset] = char(value);
    return bytes;
  };
  // Label "x" and body "y" have length 1, and the lengths travel high byte first: 0x01 at offset
  // 24 turns 0x0001 into 0x0101 = 257, and 0x02 at offset 28 turns 0x00000001 into 0x02000001,
  // just over 32 MiB.
  const struct {
    std::string bytes;
    HeaderError error;
  } cases[] = {
      {corrupt(0, 'X'), HeaderError::BadMagic},
      {corrupt(4, 2), HeaderError::BadVersion},
      {corrupt(5, 0), HeaderError::BadKind},
      {corrupt(24, 0x01), HeaderError::LabelTooLong},  // label length 256 + 1
      {corrupt(28, 0x02), HeaderError::BodyTooLarge},  // body length above 16 MiB
  };
  for (const auto& c : cases) {
    FrameReader reader;
    reader.Feed(c.bytes.data(), c.bytes.size());
    Message m;
    // Next also returns false while a message is incomplete, so error() has to be checked as well.
    EXPECT_FALSE(reader.Next(&m));
    EXPECT_EQ(reader.error(), c.error) << Describe(c.error);
    reader.Feed("more", 4);
    EXPECT_FALSE(reader.Next(&m)) << "a failed stream stays failed";
  }
}

// A datagram comes whole or not at all, so any difference from the header's lengths is an error
// here, where FrameReader would wait for more or keep the rest for the next message. Ten bytes end
// inside the header, whose body length only starts at offset 28.
TEST(Protocol, DatagramLengthsMustMatch) {
  const std::string bytes = Encode(Sample(MessageKind::SearchReply, "", std::string(4328, 'r')));
  ASSERT_TRUE(DecodeDatagram(bytes.data(), bytes.size()).has_value());
  EXPECT_FALSE(DecodeDatagram(bytes.data(), bytes.size() - 1).has_value());
  EXPECT_FALSE(DecodeDatagram((bytes + "x").data(), bytes.size() + 1).has_value());
  EXPECT_FALSE(DecodeDatagram(bytes.data(), 10).has_value());
}

TEST(Protocol, LoginProofBindsPasswordNonceAndUser) {
  const Nonce nonce = MakeNonce();
  const std::string proof = LoginProof("907135", nonce, "admin");
  EXPECT_EQ(proof.size(), kProofSize);
  EXPECT_EQ(proof.find("907135"), std::string::npos);
  EXPECT_TRUE(ProofMatches(proof, "907135", nonce, "admin"));
  EXPECT_FALSE(ProofMatches(proof, "907136", nonce, "admin"));
  // A proof made for one login must not fit the next, which has a new nonce.
  EXPECT_FALSE(ProofMatches(proof, "907135", MakeNonce(), "admin"));
  EXPECT_FALSE(ProofMatches(proof, "907135", nonce, "admin2"));
  EXPECT_FALSE(ProofMatches(proof.substr(1), "907135", nonce, "admin"));
}

// The client goes online only on the camera's proof over this login's two nonces; whatever else a peer answers
// with status 0 is not taken as the camera.
TEST(Protocol, TheLoginIsAcceptedOnlyOnTheCamerasProof) {
  const Nonce cameraNonce = MakeNonce();
  // The login keeps state between the steps: TakeChallenge has to come first, since MakeLogin
  // builds its proof over the camera's nonce, and Check needs both that nonce and the client nonce
  // that MakeLogin sent.
  ClientLogin login("admin", "907135");
  Message challenge;
  challenge.header.kind = MessageKind::Challenge;
  challenge.body = NonceText(cameraNonce);
  ASSERT_TRUE(login.TakeChallenge(challenge));
  const Message sent = login.MakeLogin(9);
  ASSERT_EQ(sent.body.size(), kLoginBodySize);
  EXPECT_EQ(sent.body.find("907135"), std::string::npos);
  std::string clientProof;
  Nonce clientNonce{};
  // From here the test plays the camera, which needs the client's nonce from the login body to
  // compute its own proof.
  ASSERT_TRUE(ReadLoginBody(sent.body, &clientProof, &clientNonce));
  EXPECT_TRUE(ProofMatches(clientProof, "907135", cameraNonce, "admin"));

  // Every case but the refusal has status 0, so the label alone decides between Accepted and
  // Unproven. A peer can return the client's own proof without knowing the password, so the two
  // directions must yield different proofs.
  struct Case {
    const char* name;
    int32_t status;
    std::string label;
    ClientLogin::Answer expected;
  } cases[] = {
      {"the camera's proof", 0, CameraProof("907135", clientNonce, cameraNonce, "admin"),
       ClientLogin::Answer::Accepted},
      {"no proof", 0, "", ClientLogin::Answer::Unproven},
      {"the client's own proof sent back", 0, clientProof, ClientLogin::Answer::Unproven},
      {"a proof under another password", 0, CameraProof("123456", clientNonce, cameraNonce, "admin"),
       ClientLogin::Answer::Unproven},
      {"a proof over another client nonce", 0, CameraProof("907135", MakeNonce(), cameraNonce, "admin"),
       ClientLogin::Answer::Unproven},
      {"a proof for another user", 0, CameraProof("907135", clientNonce, cameraNonce, "root"),
       ClientLogin::Answer::Unproven},
      {"a refusal", kLoginRefused, "", ClientLogin::Answer::Refused},
  };
  // One login checks all results in turn, so the accepted first answer must not influence the
  // later ones.
  for (const Case& c : cases) {
    Message result;
    result.header.kind = MessageKind::LoginResult;
    result.header.status = c.status;
    result.label = c.label;
    EXPECT_EQ(login.Check(result), c.expected) << c.name;
  }

  Message notAChallenge = challenge;
  notAChallenge.body.pop_back();
  EXPECT_FALSE(ClientLogin("admin", "907135").TakeChallenge(notAChallenge));
}

// A change or restore proof covers the kind, the nonce, the user and every byte of the request.
TEST(Protocol, TheCommandProofCoversTheWholeRequest) {
  const Nonce nonce = MakeNonce();
  const std::string record(4328, 'r');
  const std::string proof = CommandProof("907135", MessageKind::Restore, nonce, "admin", record);
  std::string changed = record;
  // A byte far inside the record; a proof over only its beginning would miss the change.
  changed[3000] = 's';
  EXPECT_TRUE(SameBytes(proof, CommandProof("907135", MessageKind::Restore, nonce, "admin", record)));
  EXPECT_FALSE(SameBytes(proof, CommandProof("907135", MessageKind::Modify, nonce, "admin", record)));
  EXPECT_FALSE(SameBytes(proof, CommandProof("907135", MessageKind::Restore, MakeNonce(), "admin", record)));
  EXPECT_FALSE(SameBytes(proof, CommandProof("907135", MessageKind::Restore, nonce, "admin2", record)));
  EXPECT_FALSE(SameBytes(proof, CommandProof("907135", MessageKind::Restore, nonce, "admin", changed)));
  EXPECT_FALSE(SameBytes(proof, CommandProof("907136", MessageKind::Restore, nonce, "admin", record)));

  std::string readRecord, readProof;
  Nonce readNonce{};
  // The reader is told how long the record must be and finds the nonce and the proof besides it;
  // the bare record tried below has the right length but lacks both.
  ASSERT_TRUE(ReadCommandBody(CommandBody(record, nonce, proof), record.size(), &readRecord, &readNonce, &readProof));
  EXPECT_EQ(readRecord, record);
  EXPECT_EQ(readNonce, nonce);
  EXPECT_EQ(readProof, proof);
  EXPECT_FALSE(ReadCommandBody(record, record.size(), &readRecord, &readNonce, &readProof)) << "a bare record";
}

TEST(Protocol, ReportCheck) {
  auto report = [](const std::string& xml, size_t picture) {
    return xml + std::string(4, '\0') + std::string(picture, 'p');
  };
  // The picture starts four bytes after the end of the XML. With datalen 10, ten bytes behind the
  // zeros fit and nine do not. A single zero is enough to end the XML, so the fifth case fails on
  // its 3 absent picture bytes and not on the terminator. The last case has no zero at all, yet
  // its size is what gets reported.
  const struct {
    std::string body;
    bool pictures;
    ReportError error;
  } cases[] = {
      {report("<R datalen=\"10\" />", 10), true, ReportError::None},
      {report("<R datalen=\"10\" />", 9), true, ReportError::DataLengthBeyondBody},
      {report("<R />", 0), true, ReportError::None},
      {"<R datalen=\"0\" />", true, ReportError::MissingTerminator},
      {std::string("<R datalen=\"3\" />") + '\0', true, ReportError::DataLengthBeyondBody},
      {report("<R datalen=\"-1\" />", 0), true, ReportError::BadDataLength},
      {report("<R datalen=\"5000\" />", 0), false, ReportError::None},  // without pictures the length is the program's
      {report("garbage", 0), false, ReportError::NoRoot},
      {report("<R a=\"" + std::string(kMaxReportXml, 'x') + "\" />", 0), true, ReportError::XmlTooLarge},
      {std::string(kMaxReportXml + 10, 'x'), true, ReportError::XmlTooLarge},
  };
  for (const auto& c : cases) {
    ReportView view;
    EXPECT_EQ(CheckReport(c.body, c.pictures, &view), c.error) << c.body.substr(0, 40);
  }
  ReportView view;
  ASSERT_EQ(CheckReport(report("<R datalen=\"10\" />", 10), true, &view), ReportError::None);
  // The XML is 18 characters long without its zeros, so the ten picture bytes begin at 18 + 4 =
  // 22.
  EXPECT_EQ(view.xmlLength, 18u);
  EXPECT_EQ(view.dataLength, 10);
}

// A media prefix must announce exactly the bytes behind it; a negative stamp and an empty frame survive.
TEST(Protocol, MediaPrefixAnnouncesItsData) {
  // The text "frame bytes" is 11 bytes long: 12 and 10 miss it by one on either side, and
  // 0xFFFFFFFF would wrap round if it were added to an offset in 32 bits.
  struct Case {
    std::string data;
    int64_t stamp;
    long long announced;  // -1: the data's length
    MediaError expected;
  } cases[] = {
      {"frame bytes", 1700000000123, -1, MediaError::None},         {"", -5, -1, MediaError::None},
      {"frame bytes", 1, 12, MediaError::LengthMismatch},           {"frame bytes", 1, 10, MediaError::LengthMismatch},
      {"frame bytes", 1, 0xFFFFFFFFLL, MediaError::LengthMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data + "/" + std::to_string(c.announced));
    FrameReader reader;
    const std::string bytes = EncodeMedia(0, 1, c.stamp, c.data, c.announced);
    reader.Feed(bytes.data(), bytes.size());
    Message m;
    // The framing passes even a wrong announcement, since the message's own lengths are right; it
    // is DecodeMedia that compares it with the data.
    ASSERT_TRUE(reader.Next(&m));
    EXPECT_EQ(m.header.kind, MessageKind::Media);
    EXPECT_EQ(m.header.argument, 1);
    MediaView view;
    ASSERT_EQ(DecodeMedia(m.body, &view), c.expected);
    if (c.expected != MediaError::None) continue;
    EXPECT_EQ(view.timeStamp, c.stamp);
    EXPECT_EQ(m.body.substr(view.offset, view.size), c.data);
  }
  MediaView view;
  EXPECT_EQ(DecodeMedia(std::string(kMediaPrefix - 1, '\0'), &view), MediaError::ShortBody);
}

TEST(Protocol, Endpoints) {
  // Commas, semicolons and blanks all separate entries, and an entry without a port gets 37020.
  // Three of the six are dropped: port 0, port 70000 above the limit of 65535, and the one with no
  // host.
  const auto e = ParseEndpoints(" 127.0.0.1:5000, 192.168.1.255 ;host:1 bad:0 x:70000 :5", 37020);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].host, "127.0.0.1");
  EXPECT_EQ(e[0].port, 5000);
  EXPECT_EQ(e[1].host, "192.168.1.255");
  EXPECT_EQ(e[1].port, 37020);
  EXPECT_EQ(e[2].host, "host");
  EXPECT_EQ(e[2].port, 1);
}

}  // namespace
}  // namespace camsdk::proto
