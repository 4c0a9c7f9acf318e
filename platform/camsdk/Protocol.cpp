/*
 * Turns messages into bytes and back: a fixed big-endian header, then label and body, read from
 * TCP streams through FrameReader and from single datagrams through DecodeDatagram. Both go
 * through DecodeHeader, so the same limits hold for either. On top of that it builds and compares
 * the HMAC proofs of logins and camera commands, and checks report and media bodies before their
 * lengths are used. The free functions keep no state; FrameReader keeps its buffer and first
 * error, and ClientLogin keeps the two nonces of one login, so its calls go TakeChallenge,
 * MakeLogin, Check.
 */
#include "platform/camsdk/Protocol.h"

#include "platform/camsdk/CameraXml.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <tinyxml.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <random>

namespace camsdk::proto {
namespace {

constexpr char kMagic[4] = {'T', 'V', 'C', 'S'};

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
uint16_t GetU16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t GetU32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

// The enum has gaps, and a value in one is refused: 15 and 20 are known, 16 to 19 are not. A new
// kind outside these three ranges must be added here too, or DecodeHeader refuses its messages.
bool IsKnownKind(uint8_t kind) {
  return (kind >= uint8_t(MessageKind::Challenge) && kind <= uint8_t(MessageKind::DownloadEnd)) ||
         (kind >= uint8_t(MessageKind::SearchProbe) && kind <= uint8_t(MessageKind::Ack)) ||
         (kind >= uint8_t(MessageKind::StreamOpen) && kind <= uint8_t(MessageKind::Media));
}

const char* Describe(HeaderError error) {
  switch (error) {
    case HeaderError::None: return "none";
    case HeaderError::BadMagic: return "bad magic";
    case HeaderError::BadVersion: return "unknown protocol version";
    case HeaderError::BadKind: return "unknown message kind";
    case HeaderError::LabelTooLong: return "label longer than allowed";
    case HeaderError::BodyTooLarge: return "body larger than allowed";
  }
  return "?";
}

void EncodeHeader(const Header& h, uint8_t out[kHeaderSize]) {
  std::memcpy(out, kMagic, 4);
  out[4] = kVersion;
  out[5] = uint8_t(h.kind);
  PutU16(out + 6, h.flags);
  PutU32(out + 8, h.sequence);
  PutU32(out + 12, h.command);
  PutU32(out + 16, uint32_t(h.argument));
  PutU32(out + 20, uint32_t(h.status));
  PutU16(out + 24, h.labelLength);
  PutU16(out + 26, 0);
  PutU32(out + 28, h.bodyLength);
}

// Fills *h after the last check, so a refused header leaves the caller's copy unchanged. The
// reserved bytes 26 and 27 are not looked at.
HeaderError DecodeHeader(const uint8_t in[kHeaderSize], Header* h) {
  if (std::memcmp(in, kMagic, 4) != 0) return HeaderError::BadMagic;
  if (in[4] != kVersion) return HeaderError::BadVersion;
  if (!IsKnownKind(in[5])) return HeaderError::BadKind;
  Header out;
  out.kind = MessageKind(in[5]);
  out.flags = GetU16(in + 6);
  out.sequence = GetU32(in + 8);
  out.command = GetU32(in + 12);
  out.argument = int32_t(GetU32(in + 16));
  out.status = int32_t(GetU32(in + 20));
  out.labelLength = GetU16(in + 24);
  out.bodyLength = GetU32(in + 28);
  // These limits bound what FrameReader waits for per message: at most 32 + 64 + 16,777,216 =
  // 16,777,312 bytes.
  if (out.labelLength > kMaxLabel) return HeaderError::LabelTooLong;
  if (out.bodyLength > kMaxBody) return HeaderError::BodyTooLarge;
  *h = out;
  return HeaderError::None;
}

std::string Encode(MessageKind kind, const Message& message) {
  Message copy = message;
  copy.header.kind = kind;
  return Encode(std::move(copy));
}

std::string Encode(Message message) {
  Header h = message.header;
  // A longer label is cut because DecodeHeader on the other side would refuse the whole message.
  // The body is not cut: callers keep it within kMaxBody.
  if (message.label.size() > kMaxLabel) message.label.resize(kMaxLabel);
  h.labelLength = uint16_t(message.label.size());
  h.bodyLength = uint32_t(message.body.size());
  std::string out(kHeaderSize, '\0');
  EncodeHeader(h, reinterpret_cast<uint8_t*>(out.data()));
  out.reserve(kHeaderSize + message.label.size() + message.body.size());
  out += message.label;
  out += message.body;
  return out;
}

void FrameReader::Feed(const char* data, size_t size) {
  if (failed()) return;
  // Compact once the consumed prefix dominates, so a long stream does not grow the buffer.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    // With 180 bytes buffered and 100 consumed, 100 >= 90 and the 80 left move to the front.
    // Waiting for half keeps the bytes moved to about the number consumed, instead of moving the
    // rest after each message.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(data, size);
}

bool FrameReader::Next(Message* out) {
  if (failed() || pending() < kHeaderSize) return false;
  const auto* head = reinterpret_cast<const uint8_t*>(buffer_.data() + start_);
  Header h;
  HeaderError e = DecodeHeader(head, &h);
  if (e != HeaderError::None) {
    // Without a valid header the message length is unknown, so the start of the next one cannot be
    // found. Feed and Next do nothing from here on.
    error_ = e;
    return false;
  }
  const size_t total = kHeaderSize + h.labelLength + size_t(h.bodyLength);
  // Nothing is consumed yet: *out stays as it was, and the next call decodes the same header
  // again. A label of 5 and a body of 100 bytes need 137 bytes pending.
  if (pending() < total) return false;
  out->header = h;
  out->label.assign(buffer_, start_ + kHeaderSize, h.labelLength);
  out->body.assign(buffer_, start_ + kHeaderSize + h.labelLength, h.bodyLength);
  start_ += total;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return true;
}

std::optional<Message> DecodeDatagram(const char* data, size_t size) {
  if (size < kHeaderSize) return std::nullopt;
  Message m;
  if (DecodeHeader(reinterpret_cast<const uint8_t*>(data), &m.header) != HeaderError::None) return std::nullopt;
  // The size must match exactly, so trailing bytes are refused as well as missing ones. A search
  // reply with a 16-byte label and a 4,328-byte body is 4,376 bytes.
  if (kHeaderSize + m.header.labelLength + size_t(m.header.bodyLength) != size) return std::nullopt;
  m.label.assign(data + kHeaderSize, m.header.labelLength);
  m.body.assign(data + kHeaderSize + m.header.labelLength, m.header.bodyLength);
  return m;
}

Nonce MakeNonce() {
  Nonce n{};
  if (RAND_bytes(n.data(), int(n.size())) != 1) {
    // RAND_bytes can fail; one draw per byte then fills the nonce, which would otherwise keep its
    // initial value.
    std::random_device rd;
    for (auto& b : n) b = uint8_t(rd());
  }
  return n;
}

namespace {

std::string Hmac(std::string_view key, std::string_view message) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLength = 0;
  HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), mac, &macLength);
  // The MAC is raw binary and may hold zero bytes, so the string takes its length (32 for SHA-256)
  // instead of ending at a NUL.
  return std::string(reinterpret_cast<const char*>(mac), macLength);
}

}  // namespace

std::string NonceText(const Nonce& nonce) {
  return std::string(reinterpret_cast<const char*>(nonce.data()), nonce.size());
}

bool ReadNonce(std::string_view text, Nonce* nonce) {
  if (text.size() != kNonceSize) return false;
  std::memcpy(nonce->data(), text.data(), kNonceSize);
  return true;
}

bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are collected with OR rather than returned at the first one, so the loop runs to
  // the end; one differing bit anywhere leaves diff nonzero.
  for (size_t i = 0; i < a.size(); ++i) diff |= uint8_t(a[i] ^ b[i]);
  return diff == 0;
}

std::string LoginProof(std::string_view password, const Nonce& nonce, std::string_view user) {
  return Hmac(password, NonceText(nonce) + std::string(user));
}

bool ProofMatches(std::string_view proof, std::string_view password, const Nonce& nonce, std::string_view user) {
  return SameBytes(proof, LoginProof(password, nonce, user));
}

std::string CameraProof(std::string_view password, const Nonce& clientNonce, const Nonce& cameraNonce,
                        std::string_view user) {
  // The "camera" prefix keeps this proof apart from LoginProof, which uses the same key. Both
  // nonces have a fixed size, so the parts need no separators, but both sides must join them in
  // this order.
  return Hmac(password, "camera" + NonceText(clientNonce) + NonceText(cameraNonce) + std::string(user));
}

std::string LoginBody(std::string_view password, const Nonce& cameraNonce, const Nonce& clientNonce,
                      std::string_view user) {
  return LoginProof(password, cameraNonce, user) + NonceText(clientNonce);
}

bool ReadLoginBody(std::string_view body, std::string* proof, Nonce* clientNonce) {
  if (body.size() != kLoginBodySize) return false;
  proof->assign(body.substr(0, kProofSize));
  return ReadNonce(body.substr(kProofSize), clientNonce);
}

ClientLogin::ClientLogin(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)) {
  // Encode would cut the label to the same length. Cutting here makes the proofs cover the very
  // name the camera reads from the label.
  if (user_.size() > kMaxLabel) user_.resize(kMaxLabel);
}

bool ClientLogin::TakeChallenge(const Message& challenge) {
  return challenge.header.kind == MessageKind::Challenge && ReadNonce(challenge.body, &cameraNonce_);
}

// Call after TakeChallenge, since the proof covers cameraNonce_. Each call replaces clientNonce_,
// so Check can accept an answer to the latest Login and not to an earlier one.
Message ClientLogin::MakeLogin(uint32_t sequence) {
  clientNonce_ = MakeNonce();
  Message login;
  login.header.kind = MessageKind::Login;
  login.header.sequence = sequence;
  login.label = user_;
  login.body = LoginBody(password_, cameraNonce_, clientNonce_, user_);
  return login;
}

ClientLogin::Answer ClientLogin::Check(const Message& result) const {
  if (result.header.status != 0) return Answer::Refused;
  // The label carries the proof as 32 raw bytes, which fits kMaxLabel, so Encode does not cut it.
  return SameBytes(result.label, CameraProof(password_, clientNonce_, cameraNonce_, user_)) ? Answer::Accepted
                                                                                            : Answer::Unproven;
}

std::string CommandProof(std::string_view password, MessageKind kind, const Nonce& nonce, std::string_view user,
                         std::string_view record) {
  std::string message(1, char(kind));
  message += NonceText(nonce);
  // The length byte marks where the user ends: without it, user "ab" with record "c" and user "a"
  // with record "bc" would give the same proof. The leading kind byte likewise keeps a Modify
  // proof from holding for a Restore.
  message += char(user.size());
  message += user;
  message += record;
  return Hmac(password, message);
}

std::string CommandBody(std::string_view record, const Nonce& nonce, std::string_view proof) {
  return std::string(record) + NonceText(nonce) + std::string(proof);
}

bool ReadCommandBody(std::string_view body, size_t recordSize, std::string* record, Nonce* nonce, std::string* proof) {
  // This check keeps the slices below in range. With a 4,328-byte record the body is 4,376 bytes:
  // the nonce starts at 4,328 and the proof at 4,344.
  if (body.size() != recordSize + kNonceSize + kProofSize) return false;
  record->assign(body.substr(0, recordSize));
  proof->assign(body.substr(recordSize + kNonceSize));
  return ReadNonce(body.substr(recordSize, kNonceSize), nonce);
}

const char* Describe(ReportError error) {
  switch (error) {
    case ReportError::None: return "none";
    case ReportError::MissingTerminator: return "report XML without its terminating NUL";
    case ReportError::XmlTooLarge: return "report XML larger than allowed";
    case ReportError::NoRoot: return "report without an XML element";
    case ReportError::XmlTooDeep: return "report XML nested deeper than allowed";
    case ReportError::BadDataLength: return "report with a negative datalen";
    case ReportError::DataLengthBeyondBody: return "report datalen larger than the data received";
  }
  return "?";
}

ReportError CheckReport(std::string_view body, bool withPictures, ReportView* view) {
  // One byte more than the limit is searched, so XML of exactly 65,536 bytes with its NUL right
  // behind is accepted. Without a NUL, the body size decides which error is reported.
  const size_t searchable = std::min(body.size(), kMaxReportXml + 1);
  const void* nul = std::memchr(body.data(), '\0', searchable);
  if (!nul) return body.size() > kMaxReportXml ? ReportError::XmlTooLarge : ReportError::MissingTerminator;
  const size_t xmlLength = size_t(static_cast<const char*>(nul) - body.data());
  if (xmlLength > kMaxReportXml) return ReportError::XmlTooLarge;
  TiXmlDocument doc;
  // The parser gets a pointer without a length, so the terminator must have been found before this
  // call.
  const int read = ReadCameraXml(doc, body.data(), XmlOrigin{0, nullptr}, kReportXmlBounds);
  if (read == kXmlTooDeep) return ReportError::XmlTooDeep;
  const TiXmlElement* root = doc.RootElement();
  if (read != kXmlRead || !root) return ReportError::NoRoot;
  const long long dataLength = ReadDecimal(root->Attribute("datalen"));
  if (dataLength < 0) return ReportError::BadDataLength;
  // The pictures start behind the XML, its NUL and three more bytes: a 1,104-byte body with 100
  // bytes of XML has room for 1,000. The inner min stops the unsigned subtraction from wrapping
  // when the body ends within those four bytes.
  if (withPictures && (unsigned long long)dataLength > body.size() - std::min(body.size(), xmlLength + 4))
    return ReportError::DataLengthBeyondBody;
  if (view) {
    view->xmlLength = xmlLength;
    view->dataLength = dataLength;
  }
  return ReportError::None;
}

std::string EncodeMedia(int32_t dataType, int32_t keyMark, int64_t timeStamp, std::string_view data,
                        long long dataLength) {
  Header h;
  h.kind = MessageKind::Media;
  h.command = uint32_t(dataType);
  h.argument = keyMark;
  // The header counts the bytes really sent, whatever dataLength says, so the receiver still finds
  // the next message when the prefix announces another length.
  h.bodyLength = uint32_t(kMediaPrefix + data.size());
  std::string out(kHeaderSize + kMediaPrefix, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  EncodeHeader(h, p);
  // The stamp is split into two 32-bit halves, high one first: 4,294,967,301 goes out as 1 and 5.
  // The cast to unsigned lets negative stamps keep their bits.
  PutU32(p + kHeaderSize, uint32_t(uint64_t(timeStamp) >> 32));
  PutU32(p + kHeaderSize + 4, uint32_t(uint64_t(timeStamp)));
  PutU32(p + kHeaderSize + 8, uint32_t(dataLength < 0 ? (long long)data.size() : dataLength));
  out.append(data);
  return out;
}

const char* Describe(MediaError error) {
  switch (error) {
    case MediaError::None: return "none";
    case MediaError::ShortBody: return "media message shorter than its prefix";
    case MediaError::LengthMismatch: return "media length other than the data received";
  }
  return "?";
}

MediaError DecodeMedia(std::string_view body, MediaView* view) {
  if (body.size() < kMediaPrefix) return MediaError::ShortBody;
  const auto* p = reinterpret_cast<const uint8_t*>(body.data());
  const uint64_t stamp = (uint64_t(GetU32(p)) << 32) | GetU32(p + 4);
  // The size check above keeps this subtraction from wrapping. A 1,016-byte body must announce
  // 1,000; *view is filled after both checks have passed.
  if (GetU32(p + 8) != body.size() - kMediaPrefix) return MediaError::LengthMismatch;
  view->timeStamp = int64_t(stamp);
  view->offset = kMediaPrefix;
  view->size = body.size() - kMediaPrefix;
  return MediaError::None;
}

// With default port 37010, "cam1:8000; cam2" gives cam1 at 8000 and cam2 at 37010. Entries such as
// "cam1:", "cam1:80x", "cam1:70000" and ":8000" are left out without an error.
std::vector<Endpoint> ParseEndpoints(std::string_view text, uint16_t defaultPort) {
  std::vector<Endpoint> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ',' || text[i] == ';' || std::isspace(uint8_t(text[i])))) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ',' && text[j] != ';' && !std::isspace(uint8_t(text[j]))) ++j;
    std::string_view item = text.substr(i, j - i);
    i = j;
    if (item.empty()) continue;
    Endpoint e;
    e.port = defaultPort;
    const size_t colon = item.rfind(':');
    if (colon != std::string_view::npos) {
      const std::string portText(item.substr(colon + 1));
      char* end = nullptr;
      const long port = std::strtol(portText.c_str(), &end, 10);
      // strtol stops at the first character that is no digit, so *end shows leftovers. A number
      // too big for long comes back as its largest value and fails the range test.
      if (portText.empty() || *end != '\0' || port <= 0 || port > 65535) continue;
      e.port = uint16_t(port);
      item = item.substr(0, colon);
    }
    if (item.empty()) continue;
    e.host = std::string(item);
    out.push_back(std::move(e));
  }
  return out;
}

// A missing attribute (null) counts as 0. "12ab" gives 12, and "-5" gives -5, which CheckReport
// refuses as a negative datalen.
long long ReadDecimal(const char* text) { return text ? std::strtoll(text, nullptr, 10) : 0; }

}  // namespace camsdk::proto
