/*
 * Runs a camera's session from connect to disconnect and leaves the transport to the virtual do*
 * calls. Requests go through sendRequest and sendP2PCommand to doSendP2PCommand, while received
 * data goes through makeVideoFrame or makeAudioFrame to the onRecv* methods, which filter, decrypt
 * and pass it to the handler. The camera's flags link the two directions: starting and stopping
 * set and clear them, and the onRecv* methods drop frames according to them. The session count,
 * guarded by lock_, limits connects that are not forced.
 */
#include "p2p/P2PEngine.h"

#include "p2p/P2PCommand.h"
#include "p2p/P2PEngineHandler.h"
#include "p2p/QNCamera.h"
#include "p2p/QNLog.h"
#include "p2p/TNPAuth.h"
#include "p2p/TNPFrames.h"

namespace quillon {
namespace {
bool sessionTableFull(int rc) { return rc == kPPPPMaxSession || rc == kPPPPSessionTableFull; }

// Indexed by the audio flags shifted right by two: flags 0x0E give index 3, which is 16000.
const int kSampleRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
}  // namespace

P2PEngine::P2PEngine(P2PEngineHandler* handler) : handler_(handler) {}
P2PEngine::~P2PEngine() = default;

int P2PEngine::startEngine() { return 0; }

int P2PEngine::restartEngine() {
  stopEngine();
  return startEngine();
}

void P2PEngine::stopEngine() {}

int P2PEngine::openSessionCount() {
  QNAutoLock guard(lock_);
  return openSessionCount_;
}

void P2PEngine::addSessionCount(QNCamera* camera) {
  // The lock keeps the camera's mark and the total in step, so a camera adds at most one unit
  // however often it is counted.
  QNAutoLock guard(lock_);
  // A camera still holding a unit (its old session was dropped without a disconnect) reuses it.
  if (!camera->holdsSessionCount.exchange(true)) ++openSessionCount_;
}

void P2PEngine::releaseSessionCount(QNCamera* camera) {
  QNAutoLock guard(lock_);
  // A second release finds the mark already cleared and takes nothing off the total.
  if (camera->holdsSessionCount.exchange(false) && openSessionCount_ > 0) --openSessionCount_;
}

int P2PEngine::connectCamera(QNCamera* camera, bool force) {
  if (!camera) return kQNInvalidArgument;
  camera->lock();
  // An existing session is a success reported with attempted false. Here, as on the other early
  // exits, the camera is unlocked before the handler is called, so the handler doesn't run under
  // this lock.
  if (isConnected(camera)) {
    camera->unlock();
    onConnectResult(camera, camera->connectMode, false);
    return 0;
  }
  if (!isStarted() && startEngine() < 0) {
    QN_LOG(1, kLogEngine, "P2P Module isn't init!");
    camera->unlock();
    onConnectResult(camera, kQNEngineStartFailed, true);
    return kQNEngineStartFailed;
  }
  // With 256 sessions counted, an unforced connect is refused here. startVideo forces its connect
  // and so may go past the limit.
  if (!force && openSessionCount() >= kMaxOpenSessions) {
    camera->unlock();
    onConnectResult(camera, kQNTooManySessions, true);
    return kQNTooManySessions;
  }
  camera->unlock();

  // A session that ended without a disconnect (lost, or closed by the camera) still holds its slot in the
  // session library and its receive threads: give them back before opening a new one.
  if (camera->holdsSessionCount) doDisconnectCamera(camera);

  int rc = 0;
  // A second attempt is made only when the first found the session table full. Other failures, and
  // a second full table, end the loop.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    // Counted before connecting, so that attempts still in progress weigh on the limit too. A
    // failed attempt gives its unit back below.
    addSessionCount(camera);
    camera->reset();
    prepareConnectAuth(*camera);
    rc = doConnectCamera(camera);
    int excess;
    if (rc >= 0) {
      camera->setSessionPassword(camera->password());
      // Positive only after forced connects: with 258 sessions counted the excess is 2.
      excess = openSessionCount() - kMaxOpenSessions;
    } else {
      releaseSessionCount(camera);
      excess = sessionTableFull(rc) ? 3 : openSessionCount() - kMaxOpenSessions;
    }
    if (sessionTableFull(rc) && attempt == 1) {
      // The handler is told of the full table before the retry, with asynchronous false. If the
      // table is still full on the second attempt, the same count of 3 is reported with
      // asynchronous true.
      onSessionTooMany(camera, 3, false);
      continue;
    }
    if (excess > 0) onSessionTooMany(camera, excess, true);
    break;
  }

  // The handler hears one result for both attempts, and authentication starts after it has been
  // told of the success.
  if (rc < 0) {
    onConnectResult(camera, rc, true);
  } else {
    onConnectResult(camera, camera->connectMode, true);
    authenticate(camera);
  }
  return rc;
}

int P2PEngine::disconnectCamera(QNCamera* camera) {
  if (!camera) return kQNInvalidArgument;
  // The stop calls come before doDisconnectCamera because sendP2PCommand refuses a camera that is
  // no longer connected.
  if (camera->hasFlags(kFlagVideoOn)) stopVideo(camera);
  if (camera->hasFlags(kFlagAudioOn)) stopAudio(camera);
  if (camera->hasFlags(kFlagTalkOn)) stopTalk(camera);
  return doDisconnectCamera(camera);
}

int P2PEngine::startVideo(QNCamera* camera, uint64_t startTime, int streamType) {
  if (!camera) return kQNInvalidArgument;
  if (!isConnected(camera)) {
    int rc = connectCamera(camera, true);
    if (rc < 0) return rc;
  }
  if (streamType != kKeepStreamType)
    camera->streamType = handler_ ? handler_->getStreamType(camera, streamType) : streamType;
  // While this flag is set, onRecvAudioFrame drops audio; the first video frame delivered clears
  // it. It is set before the request so that it can't be set again after that frame.
  camera->setFlags(kFlagVideoStartPending);
  // A start time of 0 means live video, so a running playback is ended first.
  if (startTime == 0 && camera->hasFlags(kFlagPlayback)) stopPlayback(camera);

  int rc = doStartVideo(camera, startTime);
  if (rc < 0) {
    camera->clearFlags(kFlagVideoOn);
    onCameraState(camera, kStateVideoFailed);
  } else {
    camera->setFlags(kFlagVideoOn);
    // The signed reading keeps values with the top bit set from counting as playback: all bits set
    // reads as -1.
    if (static_cast<int64_t>(startTime) > 0) camera->setFlags(kFlagPlayback);
    onCameraState(camera, kStateVideoStarted);
  }
  return rc;
}

int P2PEngine::startLiveVideo(QNCamera* camera, int streamType) { return startVideo(camera, 0, streamType); }

int P2PEngine::stopVideo(QNCamera* camera) {
  if (!camera) return kQNInvalidArgument;
  if (camera->hasFlags(kFlagPlayback)) stopPlayback(camera);
  // The flags go first: a frame the camera sends before it has taken the stop is no longer delivered.
  const bool videoOn = camera->hasFlags(kFlagVideoOn);
  // Zero clears every flag, which is why videoOn was read first; testing the flag afterwards would
  // never send the stop request.
  camera->cameraFlags = 0;
  int current = camera->state;
  // Lowers the state to kStateReceiving but never raises it. If another thread changes the state
  // meanwhile, the exchange fails, current is reloaded and the test is made again.
  while (current >= kStateReceiving && !camera->state.compare_exchange_weak(current, kStateReceiving)) {
  }
  return videoOn ? sendRequest(camera, kReqStopVideo, 8) : 0;
}

int P2PEngine::stopPlayback(QNCamera* camera) {
  if (!camera) return kQNInvalidArgument;
  // Cleared before sending, so playback counts as ended even when the request fails.
  camera->clearFlags(kFlagPlayback);
  int type = camera->needsAuth() ? kReqStopPlaybackAuth : kReqStopPlayback;
  return sendRequest(camera, type, 24, 4, 1);
}

int P2PEngine::startAudio(QNCamera* camera) {
  if (!camera) return kQNInvalidArgument;
  int rc = sendRequest(camera, kReqStartAudio, 8);
  // Set only once the request was sent; until then onRecvAudioFrame drops the camera's audio.
  if (rc >= 0) camera->setFlags(kFlagAudioOn);
  return rc;
}

int P2PEngine::stopAudio(QNCamera* camera) {
  if (!camera) return kQNInvalidArgument;
  // The result of the request is ignored: the flag is cleared and 0 returned even when the camera
  // can't be reached.
  if (camera->hasFlags(kFlagAudioOn)) sendRequest(camera, kReqStopAudio, 8);
  camera->clearFlags(kFlagAudioOn);
  return 0;
}

int P2PEngine::startTalk(QNCamera* camera) {
  if (!camera) return kQNInvalidArgument;
  int rc = sendRequest(camera, kReqStartTalk, 4, 0, static_cast<uint32_t>(camera->talkParam.load()));
  if (rc >= 0) camera->setFlags(kFlagTalkOn);
  return rc;
}

int P2PEngine::stopTalk(QNCamera* camera) {
  if (!camera) return kQNInvalidArgument;
  if (camera->hasFlags(kFlagTalkOn)) sendRequest(camera, kReqStopTalk, 8);
  camera->clearFlags(kFlagTalkOn);
  return 0;
}

int P2PEngine::sendRequest(QNCamera* camera, int commandType, int size, int wordOffset, uint32_t word) {
  P2PCommand* command = P2PCommand::create(commandType, size);
  if (wordOffset >= 0) command->putU32(wordOffset, word);
  int rc = sendP2PCommand(camera, command);
  // Gives back the creator's reference. An engine that keeps the command past doSendP2PCommand
  // must hold a reference of its own, or it is deleted here.
  command->release();
  return rc;
}

int P2PEngine::sendAudioFrame(QNCamera* camera, QNTalkFrame* frame) {
  if (!camera || !frame) return kQNInvalidArgument;
  // The refusals here don't delete the frame.
  if (!isConnected(camera)) return kQNNotConnected;
  return doSendAudioFrame(camera, frame);
}

int P2PEngine::sendP2PCommand(QNCamera* camera, P2PCommand* command) {
  if (!camera || !command) return kQNInvalidArgument;
  if (!isConnected(camera)) return kQNNotConnected;
  int rc = doSendP2PCommand(camera, command);
  // Positive results of the transport become 0, so callers see either 0 or a negative error.
  if (rc >= 0) return 0;
  QN_LOG(1, kLogEngine, "doSendP2PCommand ==> return:%d,cameraID:%s,commandType:0X%04x", rc,
         camera->cameraID().c_str(), command->commandType());
  return rc;
}

bool P2PEngine::isConnected(QNCamera* camera) { return camera && camera->isConnected(); }

// These defaults report success without doing anything, so an engine that leaves one out gets no
// error from it.
int P2PEngine::doConnectCamera(QNCamera*) { return 0; }
int P2PEngine::doDisconnectCamera(QNCamera*) { return 0; }
int P2PEngine::doStartVideo(QNCamera*, uint64_t) { return 0; }
int P2PEngine::doSendP2PCommand(QNCamera*, P2PCommand*) { return 0; }
int P2PEngine::doSendAudioFrame(QNCamera*, QNTalkFrame*) { return 0; }
void P2PEngine::convertByteOrder(P2PCommand*, bool) {}
void P2PEngine::authenticate(QNCamera*) {}

void P2PEngine::onCommandResponse(QNCamera* camera, P2PCommand* command, int result) {
  if (handler_) handler_->onCommandResponse(camera, command, result);
}

void P2PEngine::onCameraState(QNCamera* camera, int state) {
  if (!camera) return;
  QN_LOG(1, kLogEngine, "cameraID:%s,state:%d", camera->cameraID().c_str(), state);
  // Stored before the handler is called, so a handler that reads the camera's state finds the new
  // one.
  camera->state = state;
  if (handler_) handler_->onCameraState(camera, state);
}

void P2PEngine::onP2PError(QNCamera* camera, int code) {
  if (handler_) handler_->onP2PError(camera, code);
}

void P2PEngine::onConnectResult(QNCamera* camera, int value, bool attempted) {
  if (handler_) handler_->onConnectResult(camera, value, attempted);
}

void P2PEngine::onSessionTooMany(QNCamera* camera, int count, bool asynchronous) {
  QN_LOG(1, kLogEngine, "cameraID:%s", camera ? camera->cameraID().c_str() : "");
  if (handler_) handler_->onSessionTooMany(camera, count, asynchronous);
}

// Takes ownership of the frame: each path either deletes it or passes it to the handler.
void P2PEngine::onRecvVideoFrame(QNCamera* camera, QNVideoFrame* frame) {
  if (!camera || !frame) {
    delete frame;
    return;
  }
  QN_LOG(1, 24,
         "onRecvVideoFrame ==> cameraID:%s,isIFrame:%d,seqNumber:%d,timestamp:%u,timestamp_ms:%u,sessionCount:%d,"
         "camera->curSessionCount:%d,dataSize:%d",
         frame->cameraID, frame->isIFrame, frame->seqNumber, frame->timestamp, frame->timestamp_ms,
         frame->sessionCount, camera->curSessionCount.load(), static_cast<int>(frame->dataSize));
  if (!camera->hasFlags(kFlagVideoOn)) {
    delete frame;
    return;
  }
  // The expected count moves on when a frame carries it, and wraps from 255 to 0. A frame with
  // another count is still delivered.
  uint8_t next = camera->nextSessionCount;
  if (frame->sessionCount == next) {
    camera->curSessionCount = next;
    camera->nextSessionCount = static_cast<uint8_t>(next + 1);
  }
  // Later frames find the state already reached, so the first frame is not announced again for
  // each of them.
  if (camera->state < kStateFirstFrame) onCameraState(camera, kStateFirstFrame);
  camera->clearFlags(kFlagVideoStartPending);
  decryptVideoFrameStart(*camera, frame->data, frame->dataSize, frame->isIFrame != 0);
  if (handler_)
    handler_->onRecvVideoFrame(camera, frame);
  else
    delete frame;
}

void P2PEngine::onRecvAudioFrame(QNCamera* camera, QNAudioFrame* frame) {
  if (!camera || !frame) {
    delete frame;
    return;
  }
  QN_LOG(1, kLogAudio, "onRecvAudioFrame ==> cameraID:%s,seqNumber:%d,timestamp:%u,timestamp_ms:%u,dataSize:%d",
         frame->cameraID, frame->seqNumber, frame->timestamp, frame->timestamp_ms, static_cast<int>(frame->dataSize));
  if (camera->hasFlags(kFlagVideoStartPending) || !camera->hasFlags(kFlagAudioOn)) {
    delete frame;
    return;
  }
  // Decrypted in place, after the checks, so dropped frames cost no decryption.
  decryptAudioFrame(*camera, frame->data, frame->dataSize);
  if (handler_)
    handler_->onRecvAudioFrame(camera, frame);
  else
    delete frame;
}

void P2PEngine::makeVideoFrame(QNCamera* camera, const uint8_t* data, uint32_t size, const QNFrameInfo& info,
                               uint8_t sessionCount) {
  if (!camera) return;
  onRecvVideoFrame(camera, createVideoFrame(camera->cameraID().c_str(), data, size, info, sessionCount));
}

void P2PEngine::makeAudioFrame(QNCamera* camera, const uint8_t* data, uint32_t size, const QNFrameInfo& info) {
  if (!camera || !data || size == 0) return;
  auto* frame = new QNAudioFrame(camera->cameraID().c_str(), data, size);
  frame->seqNumber = info.seqNumber;
  frame->timestamp = info.timestamp;
  frame->timestamp_ms = info.timestamp_ms;
  // 0x8C becomes 0, 0x8F becomes 2 and every other codec 1.
  frame->codec = info.codec_id == 0x8C ? 0 : info.codec_id == 0x8F ? 2 : 1;
  unsigned rateIndex = info.flags >> 2;
  // Indices past the table are not defined by the cameras; the lowest rate is the safe reading.
  frame->sampleRate = rateIndex < sizeof kSampleRates / sizeof kSampleRates[0] ? kSampleRates[rateIndex] : 8000;
  // Bit 0 selects stereo and bit 1 selects 16-bit samples: flags 0x0E mean one channel of 16 bits.
  frame->channels = (info.flags & 1) + 1;
  // Codec 0x8C at 8000 is taken as mono even when the stereo bit is set. This includes rates that
  // fell back to 8000.
  if (info.codec_id == 0x8C && frame->sampleRate == 8000) frame->channels = 1;
  frame->bitsPerSample = (info.flags & 2) ? 16 : 8;
  onRecvAudioFrame(camera, frame);
}

}  // namespace quillon
