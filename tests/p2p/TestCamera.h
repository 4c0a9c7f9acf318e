// A camera of our own that speaks the camera side of TNP over the device side of the session library: it
// checks the authentication field of every request, answers requests with chosen results and payloads, streams
// video (channels 2 to 5, I-frame starts encrypted) and audio (channel 1) on demand, records talk audio, and
// misbehaves when told to (raw bytes of any shape, unknown response numbers, closing or dropping mid-packet).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/QNFrame.h"
#include "platform/pppp/PPPP_Device.h"

namespace quillon::test {

struct TestCameraOptions {
  std::string password;          // proves requests and keys the media; empty: no authentication, plain media
  std::string key;               // connect key of the session library; empty accepts any
  uint8_t mode = PPPP_MODE_DIRECT;
  uint8_t tnpVersion = 2;        // sent in every header
  bool autoReply = true;         // answer every request as scripted
};

struct ReceivedRequest {
  uint8_t tnpVersion = 0;
  uint8_t ioType = 0;
  uint16_t commandType = 0;
  uint16_t commandNumber = 0;
  uint16_t exHeaderSize = 0;
  uint16_t dataSize = 0;
  std::string nonce;             // the part of the authentication field before the comma
  std::string authInfo;          // the part after it
  std::vector<uint8_t> rawAuthField;
  bool authValid = false;        // proven with the camera's password (without one: the field is "," and zeros)
  std::vector<uint8_t> payload;  // as it travelled
};

struct ReceivedTalk {
  uint8_t tnpVersion = 0;
  uint8_t ioType = 0;
  uint32_t dataSize = 0;
  QNFrameInfo info;              // host order
  std::vector<uint8_t> data;
};

class TestCamera {
 public:
  explicit TestCamera(std::string id, TestCameraOptions options = {});
  ~TestCamera();
  TestCamera(const TestCamera&) = delete;
  TestCamera& operator=(const TestCamera&) = delete;

  const std::string& id() const { return id_; }
  std::string serverString() const { return device_.serverString(); }
  pppp::Device& device() { return device_; }

  // Answers: the response number of a request (default request + 1, 0xFF01 for 0xFF00), the results of the
  // next answers (the last one repeats), the payload of a response, and requests left unanswered.
  void setResponseNumber(uint16_t request, uint16_t response);
  void setResults(uint16_t request, std::vector<uint32_t> results);
  void setPayload(uint16_t response, std::vector<uint8_t> payload);
  void setTnpVersion(uint8_t version);

  bool waitForSession(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool waitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool waitForRequest(uint16_t commandType, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool waitForTalk(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::vector<ReceivedRequest> requests();
  std::vector<ReceivedRequest> requestsOf(uint16_t commandType);
  std::vector<ReceivedTalk> talk();
  void clearRecords();
  int sessionsAccepted();

  // Sends on the current session; the result of the device write (negative without a session).
  int sendResponse(uint16_t commandType, uint16_t commandNumber, uint32_t result, const std::vector<uint8_t>& payload,
                   uint16_t exHeaderSize = 0);
  int sendVideo(int channel, uint16_t seq, bool iFrame, const std::vector<uint8_t>& media, uint8_t sessionCount = 0);
  int sendAudio(uint16_t seq, uint16_t codec, uint8_t flags, const std::vector<uint8_t>& audio);
  // A header announcing dataSize bytes followed by body (of any length).
  int sendPacket(int channel, uint32_t dataSize, const std::vector<uint8_t>& body);
  void closeSession();
  void dropSession();

  // The camera's own encryption, for tests that compare.
  static std::vector<uint8_t> encryptIFrameStart(const std::string& password, std::vector<uint8_t> media);
  static std::vector<uint8_t> encryptAudio(const std::string& password, std::vector<uint8_t> audio);
  static std::string expectedAuthInfo(const std::string& nonce, const std::string& password);

 private:
  void acceptLoop();
  void commandLoop(std::shared_ptr<pppp::DeviceSession> session);
  void talkLoop(std::shared_ptr<pppp::DeviceSession> session);
  void answer(const ReceivedRequest& request);
  bool validAuth(const std::vector<uint8_t>& field, std::string& nonce, std::string& info) const;
  std::shared_ptr<pppp::DeviceSession> current();
  int write(int channel, const std::vector<uint8_t>& bytes);
  bool waitUntil(std::chrono::milliseconds timeout, const std::function<bool()>& condition);

  std::string id_;
  TestCameraOptions options_;
  pppp::Device device_;

  std::mutex lock_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::shared_ptr<pppp::DeviceSession> session_;
  int sessionsAccepted_ = 0;
  std::map<uint16_t, uint16_t> responseNumbers_;
  std::map<uint16_t, std::vector<uint32_t>> results_;
  std::map<uint16_t, std::vector<uint8_t>> payloads_;
  std::vector<ReceivedRequest> requests_;
  std::vector<ReceivedTalk> talk_;
  std::mutex writeLock_;  // one packet at a time per session
  std::thread acceptor_;
  std::vector<std::thread> readers_;
};

}  // namespace quillon::test
