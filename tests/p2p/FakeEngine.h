// An engine whose transport is a script: connects succeed or fail as the test says, sends are recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/P2PEngine.h"

namespace quillon::test {

struct SentCommand {
  std::string cameraID;
  int commandType;
  std::vector<uint8_t> payload;
};

struct TooManyCall {
  std::string cameraID;
  int count;
  bool asynchronous;
};

class FakeEngine : public P2PEngine {
 public:
  explicit FakeEngine(P2PEngineHandler* handler) : P2PEngine(handler) {}

  // Results of the next doConnectCamera calls; 0 (success) when the script is empty. kSessionThenFail opens a
  // session and then fails the way a session check does.
  static constexpr int kSessionThenFail = -99999;
  void scriptConnects(std::vector<int> results);

  int startEngine() override;
  void stopEngine() override;
  int doConnectCamera(QNCamera* camera) override;
  int doDisconnectCamera(QNCamera* camera) override;
  int doStartVideo(QNCamera* camera, uint64_t startTime) override;
  int doSendP2PCommand(QNCamera* camera, P2PCommand* command) override;
  int doSendAudioFrame(QNCamera* camera, QNTalkFrame* frame) override;
  void onSessionTooMany(QNCamera* camera, int count, bool asynchronous) override;
  // Recorded as "stopAudio:ID": tests post it behind other messages to know the camera thread got there.
  int stopAudio(QNCamera* camera) override;

  // Everything the engine was asked to do, in order: "connect:ID", "startVideo:ID", "0x2ff:ID" ...
  std::vector<std::string> events();
  std::vector<SentCommand> sent();
  std::vector<TooManyCall> tooManyCalls();
  std::vector<std::vector<uint8_t>> talkFrames();
  std::vector<QNFrameInfo> talkInfos();
  // The thread each camera's engine work ran on, in order.
  std::vector<std::pair<std::string, std::thread::id>> threads();
  int starts();

 private:
  void record(const std::string& event, QNCamera* camera);

  std::mutex lock_;
  std::deque<int> script_;
  std::vector<std::string> events_;
  std::vector<SentCommand> sent_;
  std::vector<TooManyCall> tooMany_;
  std::vector<std::vector<uint8_t>> talk_;
  std::vector<QNFrameInfo> talkInfos_;
  std::vector<std::pair<std::string, std::thread::id>> threads_;
  int starts_ = 0;
  int nextSession_ = 0;
};

// The factory tests hand to QuillonImpl; the engine it made last.
P2PEngine* createFakeEngine(int p2pType, P2PEngineHandler* handler);
FakeEngine* lastFakeEngine();

}  // namespace quillon::test
