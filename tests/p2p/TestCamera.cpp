/*
 * Plays the camera end of TNP sessions for tests. An accept thread takes sessions from the device
 * and starts two readers for each, one for commands on channel 0 and one for talk on channel 1.
 * The readers turn packets into records under lock_ and signal changed_, on which the waiting test
 * calls sleep. Commands are answered on the reader's own thread from the scripted maps, while
 * media goes out on the test's thread, so both pass through write(), which sends one packet at a
 * time.
 */
#include "tests/p2p/TestCamera.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>

namespace quillon::test {
namespace {

// The user name the library proves its requests for, unless QUILLON_AUTH_USER says otherwise.
constexpr char kAuthUser[] = "tnp_viewer";
constexpr uint32_t kHeaderSize = 8;
// Four 16-bit fields, then 32 bytes that hold the authentication field in a request and begin with
// the result in a response.
constexpr uint32_t kCommandHeaderSize = 40;
constexpr uint32_t kFrameInfoSize = 24;

// Stores the high byte first, so 0x0102 becomes 01 02. It writes in place and never grows the
// vector, which must already reach past at + 1.
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v >> 8);
  out[at + 1] = static_cast<uint8_t>(v);
}
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
// Each byte is widened to unsigned before its shift, so a first byte of 0x80 or more does not land
// in the sign bit of an int.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Byte 3 stays zero. dataSize counts the body alone, without these 8 bytes, and is taken as given
// so that a caller can announce a size that differs from what follows.
std::vector<uint8_t> header(uint8_t version, uint8_t ioType, uint8_t sessionCount, uint32_t dataSize) {
  std::vector<uint8_t> bytes(kHeaderSize, 0);
  bytes[0] = version;
  bytes[1] = ioType;
  bytes[2] = sessionCount;
  put32(bytes, 4, dataSize);
  return bytes;
}

// The key is the password with "0" appended, cut or zero-filled to 16 bytes: "abc" gives "abc0"
// and twelve zeros, while a password of 16 or more characters loses the "0" to the cut.
void mediaKey(const std::string& password, uint8_t key[16]) {
  std::memset(key, 0, 16);
  std::string text = password + "0";
  std::memcpy(key, text.data(), std::min<size_t>(16, text.size()));
}

// Encrypts in place with AES-128 in ECB mode. The length must be a multiple of 16: with padding
// off the output is exactly as long as the input and needs no final call, but a partial last block
// would stay unencrypted.
void encryptBlocks(const std::string& password, uint8_t* data, int length) {
  uint8_t key[16];
  mediaKey(password, key);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key, nullptr);
  EVP_CIPHER_CTX_set_padding(context, 0);
  int written = 0;
  EVP_EncryptUpdate(context, data, &written, data, length);
  EVP_CIPHER_CTX_free(context);
}

// Reads one whole packet body; false when the session ended.
bool readExactly(pppp::DeviceSession& session, int channel, uint8_t* buffer, int32_t size) {
  if (size == 0) return true;
  // Goes in as the number of bytes wanted; the session reports success as 0.
  int32_t got = size;
  return session.read(static_cast<uint8_t>(channel), reinterpret_cast<char*>(buffer), &got, PPPP_WAIT_FOREVER) == 0;
}
}  // namespace

TestCamera::TestCamera(std::string id, TestCameraOptions options)
    : id_(std::move(id)), options_(std::move(options)), device_(id_, pppp::DeviceOptions{options_.key, options_.mode, 0}) {
  // The thread starts last, when every member it uses has been constructed, and the device already
  // listens when the constructor returns.
  device_.listen();
  acceptor_ = std::thread([this] { acceptLoop(); });
}

TestCamera::~TestCamera() {
  {
    // acceptLoop tests stopping_ under this same lock before it adds readers, so none are added
    // once it is set. The lock must be released before the joins, because the loops need it to
    // finish.
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  device_.stop();  // ends the accept wait and every session, so the readers return
  // Joined before the readers, since the acceptor is what appends to readers_ and the vector must
  // not change while it is walked.
  acceptor_.join();
  for (auto& reader : readers_) reader.join();
}

void TestCamera::acceptLoop() {
  for (;;) {
    auto session = device_.accept(100);
    std::lock_guard<std::mutex> guard(lock_);
    // The accept call comes back without a session from time to time, which lets the loop see this
    // flag. A session that arrives during the shutdown gets no readers.
    if (stopping_) return;
    if (!session) continue;
    // The newest session becomes the target of all sends. Readers of an earlier one hold their own
    // reference and carry on until their reads fail.
    session_ = session;
    ++sessionsAccepted_;
    readers_.emplace_back([this, session] { commandLoop(session); });
    readers_.emplace_back([this, session] { talkLoop(session); });
    changed_.notify_all();
  }
}

// Fills nonce and info as soon as the field has a comma and only zeros behind its text, even if
// the proof then fails, so a test can inspect both. A full proof takes 15 + 1 + 15 = 31
// characters, which leaves at least one zero in the 32-byte field.
bool TestCamera::validAuth(const std::vector<uint8_t>& field, std::string& nonce, std::string& info) const {
  // strnlen stops at 32, so a field without any zero byte is not read past its end.
  std::string text(reinterpret_cast<const char*>(field.data()), strnlen(reinterpret_cast<const char*>(field.data()), 32));
  bool zerosAfter = std::all_of(field.begin() + static_cast<long>(text.size()), field.end(), [](uint8_t b) { return b == 0; });
  size_t comma = text.find(',');
  if (comma == std::string::npos || !zerosAfter) return false;
  nonce = text.substr(0, comma);
  info = text.substr(comma + 1);
  if (options_.password.empty()) return text == ",";
  return nonce.size() == 15 && info == expectedAuthInfo(nonce, options_.password);
}

// Reads header and body in turn until a read fails or a size is out of range. Returning ends only
// this reader; it does not close the session.
void TestCamera::commandLoop(std::shared_ptr<pppp::DeviceSession> session) {
  std::vector<uint8_t> buffer(70000);
  for (;;) {
    if (!readExactly(*session, 0, buffer.data(), kHeaderSize)) return;
    uint32_t dataSize = get32(buffer.data() + 4);
    ReceivedRequest request;
    request.tnpVersion = buffer[0];
    request.ioType = buffer[1];
    if (dataSize < kCommandHeaderSize || dataSize > buffer.size()) return;
    if (!readExactly(*session, 0, buffer.data(), static_cast<int32_t>(dataSize))) return;
    request.commandType = get16(buffer.data());
    request.commandNumber = get16(buffer.data() + 2);
    request.exHeaderSize = get16(buffer.data() + 4);
    // This is the 16-bit size inside the command header. The payload's end comes from the outer
    // 32-bit dataSize instead: with 60 there and an extra header of 4, the payload is bytes 44 to
    // 59.
    request.dataSize = get16(buffer.data() + 6);
    request.rawAuthField.assign(buffer.begin() + 8, buffer.begin() + 40);
    request.authValid = validAuth(request.rawAuthField, request.nonce, request.authInfo);
    request.payload.assign(buffer.begin() + kCommandHeaderSize + request.exHeaderSize, buffer.begin() + dataSize);
    {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back(request);
      changed_.notify_all();
    }
    // Runs after the lock is released, because answer() takes it again. A test woken by the record
    // may therefore run before the answer has been sent.
    if (options_.autoReply) answer(request);
  }
}

void TestCamera::talkLoop(std::shared_ptr<pppp::DeviceSession> session) {
  std::vector<uint8_t> buffer(300000);
  for (;;) {
    if (!readExactly(*session, 1, buffer.data(), kHeaderSize)) return;
    ReceivedTalk talk;
    talk.tnpVersion = buffer[0];
    talk.ioType = buffer[1];
    talk.dataSize = get32(buffer.data() + 4);
    // A body of exactly 24 bytes is accepted and recorded with empty data.
    if (talk.dataSize < kFrameInfoSize || talk.dataSize > buffer.size()) return;
    if (!readExactly(*session, 1, buffer.data(), static_cast<int32_t>(talk.dataSize))) return;
    const uint8_t* fi = buffer.data();
    talk.info.codec_id = get16(fi);
    talk.info.flags = fi[2];
    talk.info.seqNumber = get16(fi + 6);
    talk.info.timestamp = get32(fi + 12);
    talk.info.timestamp_ms = get32(fi + 20);
    talk.data.assign(buffer.begin() + kFrameInfoSize, buffer.begin() + talk.dataSize);
    std::lock_guard<std::mutex> guard(lock_);
    talk_.push_back(std::move(talk));
    changed_.notify_all();
  }
}

// A scripted response number wins over the default of request + 1, so 0x0320 is answered with
// 0x0321. The payload is then looked up by that response number, not by the request's.
void TestCamera::answer(const ReceivedRequest& request) {
  uint16_t response;
  uint32_t result = 0;
  std::vector<uint8_t> payload;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto number = responseNumbers_.find(request.commandType);
    response = number != responseNumbers_.end() ? number->second
               : request.commandType == 0xFF00   ? 0xFF01
                                                 : static_cast<uint16_t>(request.commandType + 1);
    auto scripted = results_.find(request.commandType);
    if (scripted != results_.end() && !scripted->second.empty()) {
      result = scripted->second.front();
      // Results are used up from the front until one is left: {5, 0} answers 5 once and 0 from
      // then on. Without a script the result is 0.
      if (scripted->second.size() > 1) scripted->second.erase(scripted->second.begin());
    }
    auto bytes = payloads_.find(response);
    if (bytes != payloads_.end()) payload = bytes->second;
  }
  // Sent outside the block above, since sendPacket locks lock_ for the version and would deadlock
  // here.
  sendResponse(response, request.commandNumber, result, payload);
}

void TestCamera::setResponseNumber(uint16_t request, uint16_t response) {
  std::lock_guard<std::mutex> guard(lock_);
  responseNumbers_[request] = response;
}

// Replaces whatever is left of an earlier script; an empty list brings back result 0.
void TestCamera::setResults(uint16_t request, std::vector<uint32_t> results) {
  std::lock_guard<std::mutex> guard(lock_);
  results_[request] = std::move(results);
}

void TestCamera::setPayload(uint16_t response, std::vector<uint8_t> payload) {
  std::lock_guard<std::mutex> guard(lock_);
  payloads_[response] = std::move(payload);
}

// Also decides whether audio is encrypted, which sendAudio does only above version 1.
void TestCamera::setTnpVersion(uint8_t version) {
  std::lock_guard<std::mutex> guard(lock_);
  options_.tnpVersion = version;
}

// The condition runs with lock_ held, so it must read the members directly; calling requests() or
// talk() from it would lock twice. It is tested before the first sleep, so a state already reached
// returns at once.
bool TestCamera::waitUntil(std::chrono::milliseconds timeout, const std::function<bool()>& condition) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, timeout, condition);
}

// session_ is never reset, so this stays true after the first session has ended. A reconnect shows
// in sessionsAccepted() instead.
bool TestCamera::waitForSession(std::chrono::milliseconds timeout) {
  return waitUntil(timeout, [&] { return session_ != nullptr; });
}

bool TestCamera::waitForRequests(size_t count, std::chrono::milliseconds timeout) {
  return waitUntil(timeout, [&] { return requests_.size() >= count; });
}

bool TestCamera::waitForRequest(uint16_t commandType, std::chrono::milliseconds timeout) {
  return waitUntil(timeout, [&] {
    return std::any_of(requests_.begin(), requests_.end(), [&](auto& r) { return r.commandType == commandType; });
  });
}

bool TestCamera::waitForTalk(size_t count, std::chrono::milliseconds timeout) {
  return waitUntil(timeout, [&] { return talk_.size() >= count; });
}

std::vector<ReceivedRequest> TestCamera::requests() {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

std::vector<ReceivedRequest> TestCamera::requestsOf(uint16_t commandType) {
  std::vector<ReceivedRequest> found;
  for (auto& request : requests())
    if (request.commandType == commandType) found.push_back(request);
  return found;
}

std::vector<ReceivedTalk> TestCamera::talk() {
  std::lock_guard<std::mutex> guard(lock_);
  return talk_;
}

// Restarts the counts that waitForRequests and waitForTalk compare with; scripts and session stay.
void TestCamera::clearRecords() {
  std::lock_guard<std::mutex> guard(lock_);
  requests_.clear();
  talk_.clear();
}

int TestCamera::sessionsAccepted() {
  std::lock_guard<std::mutex> guard(lock_);
  return sessionsAccepted_;
}

std::shared_ptr<pppp::DeviceSession> TestCamera::current() {
  std::lock_guard<std::mutex> guard(lock_);
  return session_;
}

int TestCamera::write(int channel, const std::vector<uint8_t>& bytes) {
  auto session = current();
  if (!session) return ERROR_PPPP_INVALID_SESSION_HANDLE;
  // Taken after current() has released lock_, so a write that blocks does not stop the readers
  // from recording.
  std::lock_guard<std::mutex> guard(writeLock_);
  return session->write(static_cast<uint8_t>(channel), reinterpret_cast<const char*>(bytes.data()),
                        static_cast<int32_t>(bytes.size()));
}

// With dataSize 100 and a body of 10 bytes, the peer is left waiting for 90 more.
int TestCamera::sendPacket(int channel, uint32_t dataSize, const std::vector<uint8_t>& body) {
  uint8_t version;
  {
    std::lock_guard<std::mutex> guard(lock_);
    version = options_.tnpVersion;
  }
  std::vector<uint8_t> packet = header(version, channel == 0 ? 3 : 2, 0, dataSize);
  packet.insert(packet.end(), body.begin(), body.end());
  return write(channel, packet);
}

// The extra header is sent as zeros and counts towards the body: a payload of 10 with an extra
// header of 4 makes 40 + 4 + 10 = 54 bytes.
int TestCamera::sendResponse(uint16_t commandType, uint16_t commandNumber, uint32_t result,
                             const std::vector<uint8_t>& payload, uint16_t exHeaderSize) {
  std::vector<uint8_t> body(kCommandHeaderSize + exHeaderSize, 0);
  put16(body, 0, commandType);
  put16(body, 2, commandNumber);
  put16(body, 4, exHeaderSize);
  put16(body, 6, static_cast<uint16_t>(payload.size()));
  put32(body, 8, result);
  body.insert(body.end(), payload.begin(), payload.end());
  return sendPacket(0, static_cast<uint32_t>(body.size()), body);
}

int TestCamera::sendVideo(int channel, uint16_t seq, bool iFrame, const std::vector<uint8_t>& media,
                          uint8_t sessionCount) {
  std::vector<uint8_t> body(kFrameInfoSize, 0);
  put16(body, 0, 0x4E);
  body[2] = iFrame ? 1 : 0;
  body[4] = 0xB5;  // bits 7, 5, 4 and low nibble 5
  put16(body, 6, seq);
  put16(body, 8, 0x0102);
  put16(body, 10, 0x0304);
  // Both stamps follow from seq: 3 gives 1003 here and 120 at offset 20.
  put32(body, 12, 1000u + seq);
  body[16] = 7;
  body[17] = 9;
  put32(body, 20, 40u * seq);
  // Only I-frames are encrypted, whatever the TNP version.
  std::vector<uint8_t> sent = iFrame && !options_.password.empty() ? encryptIFrameStart(options_.password, media) : media;
  body.insert(body.end(), sent.begin(), sent.end());
  uint8_t version;
  {
    std::lock_guard<std::mutex> guard(lock_);
    version = options_.tnpVersion;
  }
  // Built here and not by sendPacket, which always sends a session count of 0.
  std::vector<uint8_t> packet = header(version, 2, sessionCount, static_cast<uint32_t>(body.size()));
  packet.insert(packet.end(), body.begin(), body.end());
  return write(channel, packet);
}

int TestCamera::sendAudio(uint16_t seq, uint16_t codec, uint8_t flags, const std::vector<uint8_t>& audio) {
  std::vector<uint8_t> body(kFrameInfoSize, 0);
  put16(body, 0, codec);
  body[2] = flags;
  put16(body, 6, seq);
  put32(body, 12, 500u + seq);
  put32(body, 20, 20u * seq);
  uint8_t version;
  {
    std::lock_guard<std::mutex> guard(lock_);
    version = options_.tnpVersion;
  }
  std::vector<uint8_t> sent = version > 1 && !options_.password.empty() ? encryptAudio(options_.password, audio) : audio;
  body.insert(body.end(), sent.begin(), sent.end());
  return sendPacket(1, static_cast<uint32_t>(body.size()), body);
}

void TestCamera::closeSession() {
  if (auto session = current()) session->close();
}

void TestCamera::dropSession() {
  if (auto session = current()) session->drop();
}

// Encrypts bytes 4 to 35, two cipher blocks, and leaves the first four and the rest plain. Media
// shorter than 36 bytes comes back unchanged.
std::vector<uint8_t> TestCamera::encryptIFrameStart(const std::string& password, std::vector<uint8_t> media) {
  if (media.size() >= 36) encryptBlocks(password, media.data() + 4, 32);
  return media;
}

std::vector<uint8_t> TestCamera::encryptAudio(const std::string& password, std::vector<uint8_t> audio) {
  // Rounds down to whole blocks: of 50 bytes, 48 are encrypted and the last 2 stay plain.
  int whole = static_cast<int>(audio.size() / 16 * 16);
  if (whole > 0) encryptBlocks(password, audio.data(), whole);
  return audio;
}

// HMAC-SHA1 of the user and nonce text, keyed with the password. The 20-byte digest becomes 28
// Base64 characters, of which the first 15 are the proof.
std::string TestCamera::expectedAuthInfo(const std::string& nonce, const std::string& password) {
  std::string message = std::string("user=") + kAuthUser + "&nonce=" + nonce;
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  HMAC(EVP_sha1(), password.data(), static_cast<int>(password.size()), reinterpret_cast<const uint8_t*>(message.data()),
       message.size(), digest, &length);
  char text[64] = {};
  EVP_EncodeBlock(reinterpret_cast<uint8_t*>(text), digest, static_cast<int>(length));
  return std::string(text, 15);
}

}  // namespace quillon::test
