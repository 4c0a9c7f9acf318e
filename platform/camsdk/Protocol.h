// The protocol the camera SDK layer speaks with cameras (camsim plays the camera side). Shared by both sides.
//
// TCP, one connection per login. Every message is a 32-byte header and its payload:
//
//   offset size field
//        0    4 magic "TVCS"
//        4    1 version (1)
//        5    1 kind (MessageKind)
//        6    2 flags (bit 0: internal, the reply is the layer's own and never reaches the program)
//        8    4 sequence: requests number themselves; a reply echoes the number of its request
//       12    4 command: command number, event code or file kind
//       16    4 argument (signed): sub command, channel, value, size or offset, by kind
//       20    4 status (signed): 0 success, otherwise the camera's refusal
//       24    2 label length (0 - kMaxLabel): message type text, user name or file name
//       26    2 reserved, 0
//       28    4 body length (0 - kMaxBody)
//   then the label bytes, then the body bytes.
// Integers are big-endian. A reader takes a message only when all of its announced bytes have arrived and
// refuses a header whose magic, version, kind or lengths are out of range (the connection is then dropped).
//
// The conversation:
//   camera  Challenge   body: 16-byte nonce
//   client  Login       label: user name; body: LoginProof (HMAC-SHA256(password, camera nonce | user)) and the
//                       client's own 16-byte nonce (the password never travels)
//   camera  LoginResult status 0 or kLoginRefused; on 0 the label is CameraProof (HMAC-SHA256 of the password over
//                       "camera", the client's nonce, the camera's nonce and the user): the client goes online only
//                       when it matches, so nothing that lacks the account's password is taken as the camera.
//                       Body: device information XML
//           <DeviceInfo SerialNumber=".." DeviceType=".." FileSystemVersion=".." user=".." group=".." />
//   client  Request     label: message type ("SYSTEM_CONFIG_GET_MESSAGE", "SYSTEM_CONTROL_MESSAGE", ... or one of
//                       the layer's own types below); command; argument = sub command or channel; body: text
//   camera  Reply       command and status of the answer; body: text (XML "RESPONSE_PARAM" or a block)
//   camera  Event       command = status event code; body = event data (alarm record, capture report, text)
//   either  Ping/Pong   keep-alive; a connection that stays silent past the dead time-out is dropped
//   client  UploadBegin command = file kind, argument = size, label = file name; UploadData (argument = offset,
//                       body = at most kMaxChunk bytes) ...; UploadEnd; camera answers UploadResult (status)
//   client  Request "GET_FILE" (label), argument = file type, body = remote name; camera answers DownloadBegin
//                       (argument = size, or status < 0), DownloadData (argument = offset) ..., DownloadEnd
//
// Real play: every stream has a connection of its own. After the login (as above) the client sends StreamOpen
// (argument = stream number); the camera answers StreamAnswer (status 0, or its refusal) and then sends Media
// messages until the connection closes: command = data type (0 video, 1 audio, 2 stream header), argument = key
// frame mark, body = the 16-byte media prefix and the data:
//        0    8 time stamp, ms (signed)
//        8    4 data length: the bytes that follow the prefix
//       12    4 reserved, 0
// Pings keep a stream connection alive like any other.
//
// Talk and PTZ travel as requests of the layer's own types (internal: the program sees no reply): TALK_START and
// TALK_STOP (the camera's status: 0 or the talk refusal 35 busy, 36 bad parameters, 37 audio disabled); PTZ_MOVE
// (command = PTZ command, body "<PTZ HSpeed=".." VSpeed=".." />"); PTZ_PRESET (command = 39 go, 8 set, 9 delete;
// argument = preset number). Text reports (preset lists) come back as event 21.
//
// A capture report (events 200 and 201) is a NUL-terminated XML text, three more bytes, then the root's
// "datalen" picture bytes; its XML is at most kMaxReportXml bytes.
//
// UDP, one datagram per message, same header: SearchProbe is answered by SearchReply with one 4,328-byte search
// record per camera (account passwords left empty) and, in the label, a 16-byte nonce the camera issued for it; a
// probe whose body is a serial number is answered by that camera only. Modify and Restore name the camera by the
// serial number of their record: label = an administrator account's user name; body = the record (passwords
// empty), the nonce of one of the camera's search answers and CommandProof over them. The camera takes each nonce
// once and answers Ack (status; kRequestUnproven when the proof does not hold) with the same sequence. The answer
// of a camera comes from the address its record states: a client drops search answers whose sender is another
// address, and sends a Modify or Restore only to the address that answered its probe.
//
// Guessing a password. A camera keeps two counts of refused proofs, one for Login, one for Modify and Restore
// together, over all peers (a peer's address proves nothing on UDP). Every refused proof is answered
// kRefusalDelayMs late. After kFailuresBeforeLock refusals in a row the command is locked for kFirstLockMs; each
// refusal after a lock has ended locks it again for twice as long, up to kMaxLockMs. While locked, every try is
// refused with kLoginLocked or kRequestLocked without checking its proof (its nonce is taken all the same), so a
// right password waits for the end of the lock. The camera logs each lock with its length. A proof that holds
// outside a lock ends the count and the lengths start again from kFirstLockMs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace camsdk::proto {

inline constexpr size_t kHeaderSize = 32;
inline constexpr uint8_t kVersion = 1;
inline constexpr size_t kMaxLabel = 64;
inline constexpr uint32_t kMaxBody = 16u * 1024 * 1024;
inline constexpr size_t kMaxChunk = 256 * 1024;
inline constexpr size_t kMaxReportXml = 64 * 1024;
// The largest replies a camera gives: a face list of 50,000 entries (2.8 MB) and a record page of 20 records with
// their pictures inline (1.6 MB with camsim's pictures, about 4 MB with 150 KB ones).
inline constexpr size_t kMaxReplyText = 4u * 1024 * 1024;
inline constexpr size_t kNonceSize = 16;
inline constexpr size_t kProofSize = 32;
inline constexpr size_t kMaxDatagram = 8192;
inline constexpr uint16_t kFlagInternal = 0x0001;

inline constexpr int32_t kLoginRefused = -1;
// Ack status of a Modify or Restore whose proof does not hold (unknown or used nonce, not an administrator, wrong
// password).
inline constexpr int32_t kRequestUnproven = -2;
// LoginResult and Ack status while the camera refuses the command after wrong proofs.
inline constexpr int32_t kLoginLocked = -3;
inline constexpr int32_t kRequestLocked = -3;
// The rule against guessing (above).
inline constexpr int kRefusalDelayMs = 500;
inline constexpr int kFailuresBeforeLock = 5;
inline constexpr int kFirstLockMs = 30 * 1000;
inline constexpr int kMaxLockMs = 30 * 60 * 1000;

// Default ports: a camera's control port and the UDP port that answers the LAN search.
inline constexpr uint16_t kDefaultControlPort = 37010;
inline constexpr uint16_t kDefaultSearchPort = 37020;

// Message types of the layer's own requests (labels); camera command numbers travel in "command".
inline constexpr std::string_view kTypeGetConfig = "DVR_CONFIG_GET";
inline constexpr std::string_view kTypeSetConfig = "DVR_CONFIG_SET";
inline constexpr std::string_view kTypeSystemControl = "SYSTEM_CONTROL_MESSAGE";
inline constexpr std::string_view kTypePtzControl = "PTZ_CONTROL_MESSAGE";
inline constexpr std::string_view kTypeSubscribeAlarms = "SUBSCRIBE_ALARM";
inline constexpr std::string_view kTypeSubscribeReports = "SUBSCRIBE_REPORT";
inline constexpr std::string_view kTypeTimeSync = "TIME_SYNC";
inline constexpr std::string_view kTypeGetFile = "GET_FILE";
inline constexpr std::string_view kTypeSnapshot = "CAPTURE_JPEG";
inline constexpr std::string_view kTypeTalkStart = "TALK_START";
inline constexpr std::string_view kTypeTalkStop = "TALK_STOP";
inline constexpr std::string_view kTypePtzMove = "PTZ_MOVE";
inline constexpr std::string_view kTypePtzPreset = "PTZ_PRESET";

// The configuration read (kTypeGetConfig) whose answer is the camera's configuration catalogue
// (platform/camsdk/config/ConfigCatalogue.h).
inline constexpr int32_t kConfigCatalogueCommand = 3000;

// Talk refusals, as camera status and as the status event the program receives.
inline constexpr int32_t kTalkBusy = 35;
inline constexpr int32_t kTalkBadParameters = 36;
inline constexpr int32_t kTalkAudioDisabled = 37;

inline constexpr size_t kMediaPrefix = 16;

enum class MessageKind : uint8_t {
  Challenge = 1,
  Login = 2,
  LoginResult = 3,
  Request = 4,
  Reply = 5,
  Event = 6,
  Ping = 7,
  Pong = 8,
  UploadBegin = 9,
  UploadData = 10,
  UploadEnd = 11,
  UploadResult = 12,
  DownloadBegin = 13,
  DownloadData = 14,
  DownloadEnd = 15,
  SearchProbe = 20,
  SearchReply = 21,
  Modify = 22,
  Restore = 23,
  Ack = 24,
  StreamOpen = 30,
  StreamAnswer = 31,
  Media = 32,
};
bool IsKnownKind(uint8_t kind);

// File kinds of an upload (command of UploadBegin).
enum FileKind : uint32_t { kFileConfig = 0, kFileFirmware = 1, kFileMedia = 2 };

struct Header {
  MessageKind kind = MessageKind::Ping;
  uint16_t flags = 0;
  uint32_t sequence = 0;
  uint32_t command = 0;
  int32_t argument = 0;
  int32_t status = 0;
  uint16_t labelLength = 0;
  uint32_t bodyLength = 0;
};

enum class HeaderError { None, BadMagic, BadVersion, BadKind, LabelTooLong, BodyTooLarge };
const char* Describe(HeaderError error);

void EncodeHeader(const Header& header, uint8_t out[kHeaderSize]);
HeaderError DecodeHeader(const uint8_t in[kHeaderSize], Header* header);

struct Message {
  Header header;
  std::string label;
  std::string body;
};

// One whole message as bytes; label and body lengths are taken from the strings.
std::string Encode(MessageKind kind, const Message& message);
std::string Encode(Message message);

// Cuts messages out of a byte stream. Feed received bytes; Next() gives each whole message. After a header
// error the reader stays failed: the stream can no longer be trusted.
class FrameReader {
 public:
  void Feed(const char* data, size_t size);
  // True and fills *out when a whole message is buffered.
  bool Next(Message* out);
  HeaderError error() const { return error_; }
  bool failed() const { return error_ != HeaderError::None; }
  // Bytes of an incomplete message still waiting for the rest.
  size_t pending() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  size_t start_ = 0;
  HeaderError error_ = HeaderError::None;
};

// Parses one datagram; empty when its header is malformed or its lengths disagree with the datagram size.
std::optional<Message> DecodeDatagram(const char* data, size_t size);

using Nonce = std::array<uint8_t, kNonceSize>;
Nonce MakeNonce();
std::string NonceText(const Nonce& nonce);
// False when the text is not kNonceSize bytes.
bool ReadNonce(std::string_view text, Nonce* nonce);
// Compares in time that does not depend on where the texts differ.
bool SameBytes(std::string_view a, std::string_view b);

// The client's proof: HMAC-SHA256(password, camera nonce | user).
std::string LoginProof(std::string_view password, const Nonce& nonce, std::string_view user);
bool ProofMatches(std::string_view proof, std::string_view password, const Nonce& nonce, std::string_view user);
// The camera's proof in its LoginResult: HMAC-SHA256(password, "camera" | client nonce | camera nonce | user).
std::string CameraProof(std::string_view password, const Nonce& clientNonce, const Nonce& cameraNonce,
                        std::string_view user);

// The Login body: LoginProof followed by the client's nonce.
inline constexpr size_t kLoginBodySize = kProofSize + kNonceSize;
std::string LoginBody(std::string_view password, const Nonce& cameraNonce, const Nonce& clientNonce,
                      std::string_view user);
// False when the body is not kLoginBodySize bytes.
bool ReadLoginBody(std::string_view body, std::string* proof, Nonce* clientNonce);

// The client's half of one login: the camera's Challenge, the Login to send, and the check of the LoginResult.
class ClientLogin {
 public:
  ClientLogin(std::string user, std::string password);
  // False when the message is no Challenge with a nonce.
  bool TakeChallenge(const Message& challenge);
  // The Login message (label cut to kMaxLabel), with a fresh client nonce.
  Message MakeLogin(uint32_t sequence);
  enum class Answer { Accepted, Refused, Unproven };
  // Accepted only for status 0 with the camera's proof over this login's nonces.
  Answer Check(const Message& result) const;
  const std::string& user() const { return user_; }

 private:
  std::string user_;
  std::string password_;
  Nonce cameraNonce_{};
  Nonce clientNonce_{};
};

// The proof of a Modify or Restore: HMAC-SHA256(password, kind | nonce | user | record), the record with its account
// passwords empty.
std::string CommandProof(std::string_view password, MessageKind kind, const Nonce& nonce, std::string_view user,
                         std::string_view record);
// The body of a Modify or Restore: record, nonce, proof.
std::string CommandBody(std::string_view record, const Nonce& nonce, std::string_view proof);
// False when the body is not a record of recordSize bytes, a nonce and a proof.
bool ReadCommandBody(std::string_view body, size_t recordSize, std::string* record, Nonce* nonce, std::string* proof);

// The capture report's parts as they arrive in an event body.
struct ReportView {
  size_t xmlLength = 0;      // without the NUL
  long long dataLength = 0;  // root "datalen"
};
enum class ReportError {
  None,
  MissingTerminator,
  XmlTooLarge,
  XmlTooDeep,
  NoRoot,
  BadDataLength,
  DataLengthBeyondBody
};
const char* Describe(ReportError error);
// Checks a report body: terminated XML within kMaxReportXml and the nesting bound of camera texts
// (platform/camsdk/CameraXml.h), a root element, and "datalen" picture bytes that lie inside the body (report with
// pictures) or "datalen" not above 1024 (report without, withPictures false).
ReportError CheckReport(std::string_view body, bool withPictures, ReportView* view);

// One Media message: the whole message bytes. dataLength is what the prefix announces (the data's own length when
// negative); a camera's fault switch may announce more than it sends.
std::string EncodeMedia(int32_t dataType, int32_t keyMark, int64_t timeStamp, std::string_view data,
                        long long dataLength = -1);
struct MediaView {
  int64_t timeStamp = 0;
  size_t offset = 0;  // of the data within the body
  size_t size = 0;
};
enum class MediaError { None, ShortBody, LengthMismatch };
const char* Describe(MediaError error);
// Checks a Media body: the prefix is whole and announces exactly the bytes that follow it.
MediaError DecodeMedia(std::string_view body, MediaView* view);

// "host:port" list separated by commas, blanks or semicolons; a missing port is defaultPort. Entries that do not
// parse are skipped.
struct Endpoint {
  std::string host;
  uint16_t port = 0;
};
std::vector<Endpoint> ParseEndpoints(std::string_view text, uint16_t defaultPort);

// Reads a decimal attribute the way the program does (leading digits, 0 when none).
long long ReadDecimal(const char* text);

}  // namespace camsdk::proto
