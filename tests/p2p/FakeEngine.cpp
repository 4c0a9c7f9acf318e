/*
 * Stands in for a real engine: it overrides the steps that would reach a camera and records them,
 * while the P2PEngine base keeps its own logic for sessions, flags and states. A connect takes its
 * result from a script, or succeeds when the script is empty, and reports the states a real
 * attempt would pass through. Camera threads and the test thread both use the logs, so these are
 * guarded by lock_, and the getters return copies.
 */
#include "tests/p2p/FakeEngine.h"

#include <cstdio>

#include "p2p/P2PCommand.h"
#include "p2p/P2PEngineManager.h"
#include "p2p/QNCamera.h"

namespace quillon::test {
namespace {
std::atomic<FakeEngine*> g_lastEngine{nullptr};
}

P2PEngine* createFakeEngine(int p2pType, P2PEngineHandler* handler) {
  // Other types get no engine, which lets tests register a camera that has none.
  if (p2pType != 0) return nullptr;
  auto* engine = new FakeEngine(handler);
  g_lastEngine = engine;
  return engine;
}

FakeEngine* lastFakeEngine() { return g_lastEngine; }

void FakeEngine::scriptConnects(std::vector<int> results) {
  std::lock_guard<std::mutex> guard(lock_);
  // Replaces what is left of an earlier script. Each connect takes one result from the front.
  script_.assign(results.begin(), results.end());
}

// Takes lock_ itself, and the mutex is not recursive, so callers must not hold it.
void FakeEngine::record(const std::string& event, QNCamera* camera) {
  std::lock_guard<std::mutex> guard(lock_);
  std::string id = camera ? camera->cameraID() : "";
  events_.push_back(event + ":" + id);
  threads_.emplace_back(id, std::this_thread::get_id());
}

int FakeEngine::startEngine() {
  std::lock_guard<std::mutex> guard(lock_);
  ++starts_;
  setStarted(true);
  return 0;
}

void FakeEngine::stopEngine() { setStarted(false); }

int FakeEngine::doConnectCamera(QNCamera* camera) {
  record("connect", camera);
  int rc = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!script_.empty()) {
      rc = script_.front();
      script_.pop_front();
    }
  }
  auto* tnp = dynamic_cast<TNPCamera*>(camera);
  // Reported without holding lock_, so that whatever handles the state may call back into this
  // engine.
  onCameraState(camera, kStateConnecting);
  if (rc == kSessionThenFail) {
    // The session opened and then failed its check: the engine closes it before reporting the failure.
    if (tnp) tnp->sessionID = 1000;
    onCameraState(camera, kStateConnectFailed);
    doDisconnectCamera(camera);
    return -3013;
  }
  if (rc < 0) {
    onCameraState(camera, kStateConnectFailed);
    return rc;
  }
  if (tnp) {
    std::lock_guard<std::mutex> guard(lock_);
    // Each successful connect gets a new number, so no session shares its ID with an earlier one
    // from this counter.
    tnp->sessionID = nextSession_++;
  }
  onCameraState(camera, kStateSessionUp);
  onCameraState(camera, kStateReceiving);
  return 0;
}

int FakeEngine::doDisconnectCamera(QNCamera* camera) {
  record("disconnect", camera);
  camera->lock();
  auto* tnp = dynamic_cast<TNPCamera*>(camera);
  // A camera without a session must not lower the count. This comes before reset, while the record
  // still describes the open session.
  if (tnp && tnp->sessionID >= 0) releaseSessionCount(camera);
  camera->reset();
  camera->unlock();
  return 0;
}

int FakeEngine::doStartVideo(QNCamera* camera, uint64_t startTime) {
  record("startVideo", camera);
  return 0;
}

int FakeEngine::doSendP2PCommand(QNCamera* camera, P2PCommand* command) {
  char name[16];
  std::snprintf(name, sizeof name, "0x%x", command->commandType());
  // Recorded before lock_ is taken below, because record locks it too.
  record(name, camera);
  std::lock_guard<std::mutex> guard(lock_);
  const uint8_t* bytes = command->payload();
  sent_.push_back({camera->cameraID(), command->commandType(),
                   std::vector<uint8_t>(bytes, bytes + command->payloadSize())});
  return 0;
}

int FakeEngine::doSendAudioFrame(QNCamera* camera, QNTalkFrame* frame) {
  std::lock_guard<std::mutex> guard(lock_);
  talk_.emplace_back(frame->data, frame->data + frame->dataSize);
  talkInfos_.push_back(frame->frameInfo);
  return 0;
}

void FakeEngine::onSessionTooMany(QNCamera* camera, int count, bool asynchronous) {
  {
    // The lock ends with this block: the base call can disconnect idle cameras on this same
    // thread, which records events and would block on a lock still held.
    std::lock_guard<std::mutex> guard(lock_);
    tooMany_.push_back({camera->cameraID(), count, asynchronous});
  }
  P2PEngine::onSessionTooMany(camera, count, asynchronous);
}

int FakeEngine::stopAudio(QNCamera* camera) {
  // The event is logged even if the base finds no audio to stop, so tests can use it as a marker.
  record("stopAudio", camera);
  return P2PEngine::stopAudio(camera);
}

std::vector<std::string> FakeEngine::events() {
  std::lock_guard<std::mutex> guard(lock_);
  return events_;
}
std::vector<SentCommand> FakeEngine::sent() {
  std::lock_guard<std::mutex> guard(lock_);
  return sent_;
}
std::vector<TooManyCall> FakeEngine::tooManyCalls() {
  std::lock_guard<std::mutex> guard(lock_);
  return tooMany_;
}
std::vector<std::vector<uint8_t>> FakeEngine::talkFrames() {
  std::lock_guard<std::mutex> guard(lock_);
  return talk_;
}
std::vector<QNFrameInfo> FakeEngine::talkInfos() {
  std::lock_guard<std::mutex> guard(lock_);
  return talkInfos_;
}
std::vector<std::pair<std::string, std::thread::id>> FakeEngine::threads() {
  std::lock_guard<std::mutex> guard(lock_);
  return threads_;
}
int FakeEngine::starts() {
  std::lock_guard<std::mutex> guard(lock_);
  return starts_;
}

}  // namespace quillon::test

// Statically linked test programs take the fake as the library's engine set.
namespace quillon {
P2PEngine* createDefaultEngine(int p2pType, P2PEngineHandler* handler) {
  return test::createFakeEngine(p2pType, handler);
}
}  // namespace quillon
