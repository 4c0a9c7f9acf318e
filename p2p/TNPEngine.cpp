/*
 * Runs camera sessions over the PPPP peer-to-peer library. doConnectCamera opens a session and
 * starts one receive thread per channel; each thread reads a header and then a body, and
 * dispatchPacket passes the body on as a command response, audio or video. Outgoing commands are
 * numbered and kept in pendingCommands until a response with that number takes them out. The
 * camera lock covers session setup and teardown, pendingLock the numbering, and the video queue
 * lock the frame order. doDisconnectCamera must close the session before it waits for the threads,
 * because their reads have no time limit.
 */
#include "p2p/TNPEngine.h"

#include <cstring>
#include <memory>
#include <vector>

#include "p2p/P2PCommand.h"
#include "p2p/QNLog.h"
#include "p2p/QNSettings.h"
#include "p2p/QNThread.h"
#include "p2p/TNPAuth.h"
#include "p2p/TNPFrames.h"
#include "p2p/TNPWire.h"

namespace quillon {
namespace {
constexpr int kLogTNP = 10;
constexpr int kLogVideoFrames = 26;
constexpr int kLogTalk = 42;
constexpr uint8_t kConnectFlags = 0x49;
constexpr int kDebugOutput = 1;
constexpr int kDebugLevel = 0x95;
constexpr uint32_t kSessionLimit = 0x102;
// Response results as processCommandData treats them: 1 becomes kQNCameraRefused, 2 and 4 become
// kQNCameraBusy, and 3 asks for the pending command to be sent again under a new number.
constexpr int kResultRefused = 1;
constexpr int kResultBusy = 2;
constexpr int kResultResend = 3;
constexpr int kResultBusyToo = 4;
// A receive loop that lost its place in the stream (a body read ended partway); reported as a lost session.
constexpr int kStreamOutOfStep = 1;

TNPCamera* asTNP(QNCamera* camera) { return dynamic_cast<TNPCamera*>(camera); }
}  // namespace

// receiveLoop accepts only bodies smaller than this size, because it writes a zero byte after the
// body. A size given here is therefore one more than the longest body the channel can take.
int receiveBufferSize(int channel) {
  switch (channel) {
    case kChannelCommand: return kCommandBufferSize;
    case kChannelAudio: return kAudioBufferSize;
    case 2: case 4: return kLargeVideoBufferSize;
    default: return kSmallVideoBufferSize;
  }
}

// A receive loop of one channel. It owns what its loop needs, so nothing is handed over between threads.
class TNPEngine::ReceiveThread : public QNThreadWindows {
 public:
  ReceiveThread(TNPEngine* engine, TNPCamera* camera, int channel, int session)
      : QNThreadWindows(&TNPEngine::receiveDataThreadProcessor, &context_, "TNP_RECV_DATA"),
        context_{engine, camera, channel, session, this} {}
  // The loop ends once the session is closed; wait for it before the context goes.
  ~ReceiveThread() override { stop(-1); }

  // session is a copy taken when the thread is created, so the loop keeps reading its own session
  // even if the camera's sessionID changes. The pointers own nothing; engine and camera must
  // outlive the thread.
  struct Context {
    TNPEngine* engine;
    TNPCamera* camera;
    int channel;
    int session;
    ReceiveThread* thread;
  };

 private:
  Context context_;
};

TNPEngine::TNPEngine(P2PEngineHandler* handler) : P2PEngine(handler) {}

TNPEngine::~TNPEngine() {
  std::set<TNPCamera*> cameras;
  {
    // The set is copied because doDisconnectCamera erases from activeCameras_ and takes
    // activeLock_ itself; walking the original would invalidate the iterator.
    QNAutoLock guard(activeLock_);
    cameras = activeCameras_;
  }
  for (TNPCamera* camera : cameras) doDisconnectCamera(camera);
  stopEngine();
}

// ---- Engine and sessions ----

int TNPEngine::startEngine() {
  if (isStarted()) {
    QN_LOG(1, kLogTNP, "TNP already inited ,Don't need to init!");
    return 0;
  }
  PPPP_Config_Debug(kDebugOutput, kDebugLevel);
  int rc = PPPP_Initialize(nullptr, kSessionLimit);
  QN_LOG(1, kLogTNP, "PPPP_Initialize return:%d", rc);
  QN_LOG(1, kLogTNP, "PPPP API Version:0x%X", PPPP_GetAPIVersion());
  setStarted(true);
  return 0;
}

void TNPEngine::stopEngine() {
  if (!isStarted()) return;
  PPPP_DeInitialize();
  setStarted(false);
}

bool TNPEngine::isConnected(QNCamera* camera) {
  TNPCamera* tnp = asTNP(camera);
  if (!tnp) return P2PEngine::isConnected(camera);
  int session = tnp->sessionID;
  return session >= 0 && PPPP_Check(session, nullptr) >= 0;
}

int TNPEngine::checkSession(QNCamera* camera, PPPP_SessionInfo* info) {
  TNPCamera* tnp = asTNP(camera);
  if (!tnp || tnp->sessionID < 0) return kQNNoSession;
  return PPPP_Check(tnp->sessionID, info);
}

int TNPEngine::checkSessionAndRefresh(QNCamera* camera) {
  PPPP_SessionInfo info{};
  int rc = checkSession(camera, &info);
  if (rc < 0)
    doDisconnectCamera(camera);
  else
    applySessionMode(camera, info);
  return rc;
}

void TNPEngine::applySessionMode(QNCamera* camera, const PPPP_SessionInfo& info) {
  switch (info.mode) {
    case PPPP_MODE_DIRECT: camera->connectMode = 0; break;
    case PPPP_MODE_RELAY: camera->connectMode = 1; break;
    case PPPP_MODE_OTHER: camera->connectMode = 3; break;
    default: break;
  }
}

// Runs the connect itself outside the camera lock, so doDisconnectCamera can step in meanwhile.
// Two checks under the lock catch that: one when the connect returns, one before the receive
// threads start. A failed connect or check ends in kStateConnectFailed and a full disconnect, and
// the negative result carries the reason.
int TNPEngine::doConnectCamera(QNCamera* camera) {
  TNPCamera* tnp = asTNP(camera);
  if (!tnp) return kQNInvalidArgument;
  onCameraState(camera, kStateConnecting);
  QN_LOG(1, kLogTNP, "TNP connectFlag:0x%x,%d", kConnectFlags, kConnectFlags);

  std::string cameraID = camera->cameraID();
  std::string server = tnp->serverString();
  std::string key = tnp->p2pKey();
  if (key.empty()) key = defaultConnectKey();
  int session = camera->wakeUp ? PPPP_WakeUp_And_Connect(cameraID.c_str(), kConnectFlags, 0, server.c_str(), key.c_str())
                               : PPPP_Connect(cameraID.c_str(), kConnectFlags, 0, server.c_str(), key.c_str());
  QN_LOG(1, kLogTNP, "PPPP_ConnectByServer(CameraID:%s, ServerString:%s) ==> Return:%d", cameraID.c_str(),
         server.c_str(), session);

  int rc = session;
  if (session >= 0) {
    // A disconnect while the connect ran has reset the camera; its break may have come too late to stop the
    // connect, so the session that came back is closed here instead of being kept.
    camera->lock();
    bool cancelled = camera->state != kStateConnecting;
    if (cancelled) {
      PPPP_ForceClose(session);
      rc = ERROR_PPPP_USER_CONNECT_BREAK;
    } else {
      tnp->sessionID = session;
    }
    camera->unlock();
  } else {
    tnp->sessionID = session;
  }

  PPPP_SessionInfo info{};
  if (rc >= 0) rc = PPPP_Check(session, &info);
  if (rc >= 0) {
    // The receive threads are started under the camera lock, which a disconnect holds while it ends them.
    camera->lock();
    // The lock was free during PPPP_Check, so a disconnect may have closed this session meanwhile.
    // On a match the lock stays held until the threads are started; on a mismatch it is released
    // here, so the failure path below runs without it.
    if (tnp->sessionID != session) {
      camera->unlock();
      rc = ERROR_PPPP_USER_CONNECT_BREAK;
    }
  }
  if (rc >= 0) {
    applySessionMode(camera, info);
    QN_LOG(1, kLogTNP,
           "Get Session Info(CameraID:%s) ==> ConnectMode:%s,ConnectTime:%dMS,ConnectTimeP2P:%dMS,"
           "ConnectTimeRelay:%dMS",
           cameraID.c_str(), info.mode != 0 ? "Relay" : "P2P", static_cast<int>(info.connectTime),
           static_cast<int>(info.connectTimeDirect), static_cast<int>(info.connectTimeRelay));
    startReceiveDataThread(tnp);
    camera->unlock();
    onCameraState(camera, kStateSessionUp);
    onCameraState(camera, kStateReceiving);
    return rc;
  }
  QN_LOG(1, kLogTNP, "Get Session Info(CameraID:%s) ==> Error: %d", cameraID.c_str(), rc);
  onCameraState(camera, kStateConnectFailed);
  doDisconnectCamera(camera);
  return rc;
}

// Ends a session in a fixed order under the camera lock. First each thread is only asked to stop,
// then closing the session makes its blocked read return, and only then does the forced pass wait
// for the threads and delete them. Waiting before the close would block for as long as a read gets
// no data.
int TNPEngine::doDisconnectCamera(QNCamera* camera) {
  TNPCamera* tnp = asTNP(camera);
  if (!tnp) return 0;
  std::string cameraID = camera->cameraID();
  QN_LOG(0, kLogTNP, "doDisconnectCamera CameraID:%s", cameraID.c_str());
  camera->lock();
  stopReceiveDataThread(tnp, false);
  if (tnp->sessionID >= 0) {
    PPPP_ForceClose(tnp->sessionID);
    releaseSessionCount(camera);
  } else if (camera->state == kStateConnecting) {
    // While connecting there is no session number to close yet, so the connect is broken off by
    // camera ID.
    PPPP_Connect_Break(cameraID.c_str());
  }
  camera->reset();
  QN_LOG(0, kLogTNP, "doDisconnectCamera CameraID:%s...1...", cameraID.c_str());
  stopReceiveDataThread(tnp, true);
  {
    QNAutoLock guard(activeLock_);
    activeCameras_.erase(tnp);
  }
  tnp->clearVideoQueue();
  camera->unlock();
  QN_LOG(0, kLogTNP, "doDisconnectCamera CameraID:%s end", cameraID.c_str());
  return 0;
}

// ---- Video, audio and talk ----

int TNPEngine::doStartVideo(QNCamera* camera, uint64_t startTime) {
  TNPCamera* tnp = asTNP(camera);
  if (!tnp) return kQNInvalidArgument;
  tnp->clearVideoQueue();
  bool playback = startTime > 0;
  // Live video needs bytes 0 to 2 of a 4-byte payload; playback keeps the same start and adds the
  // packed time at offset 4, in the remaining 8 of its 12 bytes.
  P2PCommand* command = P2PCommand::create(playback ? kTNPStartPlayback : kTNPStartLiveVideo, playback ? 12 : 4);
  command->putU8(0, camera->nextSessionCount);
  command->putU8(1, static_cast<uint8_t>(camera->streamType.load()));
  command->putU8(2, 1);
  if (playback) packDateTime(command->payload() + 4, static_cast<time_t>(startTime));
  int rc = sendP2PCommand(camera, command);
  command->release();
  return rc;
}

int TNPEngine::stopVideo(QNCamera* camera) {
  P2PEngine::stopVideo(camera);
  if (TNPCamera* tnp = asTNP(camera)) tnp->clearVideoQueue();
  return 0;
}

int TNPEngine::doSendAudioFrame(QNCamera* camera, QNTalkFrame* frame) {
  TNPCamera* tnp = asTNP(camera);
  if (!tnp || !frame) return kQNEngineNotStarted;
  int session = tnp->sessionID;
  uint32_t waiting = 0;
  PPPP_Check_Buffer(session, kChannelAudio, &waiting, nullptr);
  // Talk is live, so when more than kTalkQueueLimit is still waiting to go out, the frame is
  // dropped instead of adding to the delay.
  if (waiting > kTalkQueueLimit) return kQNEngineNotStarted;

  std::vector<uint8_t> packet(kTNPHeaderSize + kTNPFrameInfoSize + frame->dataSize);
  TNPHeader header;
  header.tnpVersion = tnp->tnpVersion;
  header.ioType = kIoTypeAudio;
  header.dataSize = frame->dataSize + kTNPFrameInfoSize;
  encodeHeader(header, packet.data());
  encodeFrameInfo(frame->frameInfo, packet.data() + kTNPHeaderSize);
  if (frame->dataSize > 0) std::memcpy(packet.data() + kTNPHeaderSize + kTNPFrameInfoSize, frame->data, frame->dataSize);
  int rc = PPPP_Write(session, kChannelAudio, reinterpret_cast<const char*>(packet.data()),
                      static_cast<int32_t>(packet.size()));
  QN_LOG(1, kLogTalk,
         "sendAudioData==>ret:%d,packetSize:%d,dataSize:%d,pstStreamIOHead->nDataSize:%d,"
         "htonl(pstStreamIOHead->nDataSize):%d,seqNumber:%d",
         rc, static_cast<int>(packet.size()), static_cast<int>(frame->dataSize), static_cast<int>(header.dataSize),
         static_cast<int>(header.dataSize), frame->frameInfo.seqNumber);
  return rc;
}

// ---- Commands ----

void TNPEngine::convertByteOrder(P2PCommand* command, bool toHost) {
  if (command) convertPayloadByteOrder(command->commandType(), command->payload(), command->payloadSize(), toHost);
}

// The suffix is set before the request, because sendTNPCommand appends it to the nonce. Later
// requests reuse the stored suffix behind a new random start.
void TNPEngine::authenticate(QNCamera* camera) {
  if (!camera) return;
  camera->setAuthSuffix(randomText(kAuthSuffixLength));
  sendRequest(camera, kTNPAuthRequest, 0);
}

// Converts the payload to network order in place, so the caller's command is changed and must not
// be passed through here a second time.
int TNPEngine::doSendP2PCommand(QNCamera* camera, P2PCommand* command) {
  TNPCamera* tnp = asTNP(camera);
  if (!isStarted() || !tnp || !command) return kQNEngineNotStarted;
  if (tnp->sessionID < 0) return kQNNoSession;
  convertByteOrder(command, false);
  // The lock spans both the send and the storing. The command is thus filed under the number it
  // was sent with, and a quick response waits in takePending until the entry exists.
  QNAutoLock guard(tnp->pendingLock);
  int rc = sendTNPCommand(tnp, command->commandType(), nullptr, 0, command->payload(), command->payloadSize());
  if (rc >= 0) {
    // pendingCommands holds a reference of its own, released when the response comes or when the
    // numbering restarts.
    command->addRef();
    storePendingAndAdvance(tnp, command);
  }
  return rc;
}

// Takes over one reference to the command: it goes into the map, or is released if the number is
// already taken, in which case the older entry stays. The caller must hold pendingLock.
void TNPEngine::storePendingAndAdvance(TNPCamera* camera, P2PCommand* command) {
  uint16_t number = camera->commandNumber;
  if (!camera->pendingCommands.emplace(number, command).second) command->release();
  advanceCommandNumber(camera);
}

void TNPEngine::advanceCommandNumber(TNPCamera* camera) {
  uint16_t number = camera->commandNumber;
  if (number != 0xFFFF) {
    camera->commandNumber = static_cast<uint16_t>(number + 1);
    return;
  }
  // After the last number the numbering starts again; nothing sent before can be told apart any more.
  camera->commandNumber = 0;
  for (auto& [waiting, command] : camera->pendingCommands) command->release();
  camera->pendingCommands.clear();
}

// Builds and writes one command packet: TNP header, command header, extension, payload. It uses
// commandNumber without advancing it; the callers hold pendingLock and advance only after a
// successful write, so a failed send leaves the number free for the next command.
int TNPEngine::sendTNPCommand(TNPCamera* camera, int commandType, const uint8_t* extension, int extensionSize,
                              const uint8_t* payload, int payloadSize) {
  int session = camera->sessionID;
  if (session < 0) return kQNNoSession;
  // The command header stores both sizes in 16 bits, so a size of 65536 would turn into 0.
  if (extensionSize < 0 || payloadSize < 0 || extensionSize > 0xFFFF || payloadSize > 0xFFFF) return kQNInvalidArgument;
  if (camera->needsAuth()) {
    // Once authenticate has set the suffix, 8 fresh characters and its 7 make a nonce of 15. With
    // the comma and the 15-character proof they fill the 31 usable bytes of the field.
    std::string nonce = randomText(kRequestNonceLength) + camera->authSuffix();
    camera->setAuthNonce(nonce);
    camera->setAuthInfo(makeAuthInfo(nonce, camera->sessionPassword()));
  }
  uint8_t authField[kAuthFieldSize];
  buildAuthField(camera->authNonce(), camera->authInfo(), authField);

  uint16_t number = camera->commandNumber;
  std::vector<uint8_t> packet(static_cast<size_t>(kTNPHeaderSize + kTNPCommandHeaderSize + extensionSize + payloadSize));
  TNPHeader header;
  header.tnpVersion = camera->tnpVersion;
  header.ioType = kIoTypeCommand;
  header.dataSize = static_cast<uint32_t>(kTNPCommandHeaderSize + extensionSize + payloadSize);
  encodeHeader(header, packet.data());
  encodeRequestHeader(static_cast<uint16_t>(commandType), number, static_cast<uint16_t>(extensionSize),
                      static_cast<uint16_t>(payloadSize), authField, packet.data() + kTNPHeaderSize);
  uint8_t* body = packet.data() + kTNPHeaderSize + kTNPCommandHeaderSize;
  if (extension && extensionSize > 0) std::memcpy(body, extension, static_cast<size_t>(extensionSize));
  if (payload && payloadSize > 0) std::memcpy(body + extensionSize, payload, static_cast<size_t>(payloadSize));

  int rc = PPPP_Write(session, kChannelCommand, reinterpret_cast<const char*>(packet.data()),
                      static_cast<int32_t>(packet.size()));
  QN_LOG(1, kLogTNP,
         "sendTNPCommand ==> cameraID:%s,channel:%d,tnpVersion:%d,commandType:0X%04x,commandNumber:%d,"
         "exHeaderSize:%d,dataSize:%d,return:%d",
         camera->cameraID().c_str(), kChannelCommand, header.tnpVersion, commandType, number, extensionSize,
         payloadSize, rc);
  return rc;
}

// Answers a camera's request to repeat a command. The command goes out under the current number
// and its map entry moves along with its reference: with 5 waiting and 9 next, it is sent as 9,
// entry 5 is erased, entry 9 is added and the next number is 10. If the write fails, entry 5 stays
// for takePending to remove.
int TNPEngine::resendPending(TNPCamera* camera, uint16_t oldNumber) {
  QNAutoLock guard(camera->pendingLock);
  auto it = camera->pendingCommands.find(oldNumber);
  if (!isStarted() || it == camera->pendingCommands.end()) return kQNEngineNotStarted;
  if (camera->sessionID < 0) return kQNNoSession;
  P2PCommand* command = it->second;
  // The payload went out in network order the first time and is sent as it stands.
  int rc = sendTNPCommand(camera, command->commandType(), nullptr, 0, command->payload(), command->payloadSize());
  if (rc < 0) return rc;
  camera->pendingCommands.erase(it);
  storePendingAndAdvance(camera, command);
  return 0;
}

// True once per stored command: taking the entry out also releases the map's reference, so a
// repeated response with the same number finds nothing.
bool TNPEngine::takePending(TNPCamera* camera, uint16_t number) {
  QNAutoLock guard(camera->pendingLock);
  auto it = camera->pendingCommands.find(number);
  if (it == camera->pendingCommands.end()) return false;
  it->second->release();
  camera->pendingCommands.erase(it);
  return true;
}

// Matches a response to its request and passes it to onCommandResponse. A refused or busy result
// is reported as an error and, except for an empty record search, still delivered with its code.
// Internal and authentication responses end here once their pending entry is gone.
void TNPEngine::processCommandData(TNPCamera* camera, const uint8_t* bytes, int size) {
  TNPResponse response;
  if (!decodeResponse(bytes, size, response)) {
    refusePacket(camera, kChannelCommand, size, "command response");
    onP2PError(camera, kQNMalformed);
    return;
  }
  std::string cameraID = camera->cameraID();
  QN_LOG(1, kLogTNP,
         "receiveCommandThread ==> cameraID:%s,reqCommandType:0X%04x,respCommandType:0X%04x,commandNumber:%d,"
         "exHeaderSize:%d,result:%d",
         cameraID.c_str(), response.commandType, response.commandType, response.commandNumber,
         response.exHeaderSize, static_cast<int>(response.result));
  if (response.extensionPastEnd)
    QN_LOG(1, kLogTNP, "cameraID:%s,commandNumber:%d,extension of %d bytes runs past the %d-byte response; no payload",
           cameraID.c_str(), response.commandNumber, response.exHeaderSize, size);

  int resultCode = 0;
  if (response.result == kResultResend) {
    resultCode = resendPending(camera, response.commandNumber);
    // The resent command now waits under its new number, so this response is finished. If
    // resending failed, the code below treats the response as the final answer and hands on the
    // failure code.
    if (resultCode == 0) return;
  }
  // The camera's own notices answer no request; anything else must answer one that waits.
  if (!takePending(camera, response.commandNumber) && response.commandType != kTNPCameraError) {
    QN_LOG(1, kLogTNP, "cameraID:%s,commandType:0X%04x,commandNumber:%d not pending, dropped", cameraID.c_str(),
           response.commandType, response.commandNumber);
    return;
  }
  if (response.result == kResultRefused || response.result == kResultBusy || response.result == kResultBusyToo) {
    resultCode = response.result == kResultRefused ? kQNCameraRefused : kQNCameraBusy;
    onCameraState(camera, kStateVideoFailed);
    onP2PError(camera, resultCode);
  }
  if (response.commandType == kTNPInternalResponse || response.commandType == kTNPAuthResponse) return;

  P2PCommand* command = P2PCommand::createFrom(response.commandType, response.payload, response.payloadSize);
  if (response.commandType == kTNPCameraError) {
    // This replaces a code set above. A first payload byte of 1 selects the special code; an empty
    // payload gets the general one.
    resultCode = response.payloadSize > 0 && response.payload[0] == 1 ? kQNCameraError2349One : kQNCameraError2349;
    onP2PError(camera, resultCode);
  } else if ((response.commandType == kTNPRecordSearch || response.commandType == kTNPRecordSearchResponse ||
              response.commandType == kTNPVideoRecordsResponse) &&
             response.payloadSize <= 0) {
    QN_LOG(1, kLogTNP, "Pull Video Record Failed");
    command->release();
    return;
  }
  QN_LOG(1, kLogTNP, "Receive Command:0X%04x", response.commandType);
  convertByteOrder(command, true);
  QN_LOG(1, kLogTNP, "receiveCommand,Camera ID:%s,commandType:0X%04x,resultCode:%d", cameraID.c_str(),
         response.commandType, resultCode);
  onCommandResponse(camera, command, resultCode);
  command->release();
}

void TNPEngine::processAudioData(TNPCamera* camera, const uint8_t* bytes, int size) {
  if (size < kTNPFrameInfoSize) {
    refusePacket(camera, kChannelAudio, size, "audio frame");
    return;
  }
  QNFrameInfo info = decodeFrameInfo(bytes);
  QN_LOG(1, kLogAudio,
         "processAudioData ==> channel:%d,readDataSize:%d,audioDataSize:%d,audioFrameInfo.flags:%d,"
         "audioFrameInfo.codec_id:%d,audioFrameInfo.timestamp:%u,audioFrameInfo.timestamp_ms:%u,"
         "audioFrameInfo.seqNumber:%d",
         kChannelAudio, size, size - kTNPFrameInfoSize, info.flags, info.codec_id, info.timestamp, info.timestamp_ms,
         info.seqNumber);
  if (size > kTNPFrameInfoSize)
    makeAudioFrame(camera, bytes + kTNPFrameInfoSize, static_cast<uint32_t>(size - kTNPFrameInfoSize), info);
}

void TNPEngine::processVideoData(TNPCamera* camera, const uint8_t* bytes, int size, uint8_t sessionCount) {
  if (!camera->hasFlags(kFlagVideoOn)) return;
  if (size < kTNPFrameInfoSize) {
    refusePacket(camera, kChannelVideoFirst, size, "video frame");
    return;
  }
  QNFrameInfo info = decodeFrameInfo(bytes);
  uint32_t videoSize = static_cast<uint32_t>(size - kTNPFrameInfoSize);
  std::string cameraID = camera->cameraID();
  QN_LOG(1, kLogVideoFrames,
         "cameraID:%s,videoFrameInfo.flags:%d,videoFrameInfo.seqNumber:%d,videoFrameInfo.timestamp:%u,"
         "videoFrameInfo.timestamp_ms:%u,videoDataSize:%u,lastVideoSeqNumber:%d",
         cameraID.c_str(), info.flags, info.seqNumber, info.timestamp, info.timestamp_ms, videoSize,
         camera->lastVideoSeqNumber.load());
  QNVideoFrame* frame =
      createVideoFrame(cameraID.c_str(), bytes + kTNPFrameInfoSize, videoSize, info, sessionCount);

  // Ordering and delivery happen under the queue lock, so frames of the four channels go out one at a time and
  // in sequence.
  camera->lockVideoQueue();
  uint16_t last = camera->lastVideoSeqNumber;
  // Before the first I-frame of a start nothing is decodable, and its sequence position is not known yet.
  bool synchronised = !camera->hasFlags(kFlagVideoStartPending);
  sequenceVideoFrame(
      camera->videoFrameQueue, last, frame,
      [&](QNVideoFrame* next) {
        camera->lastVideoSeqNumber = next->seqNumber;
        onRecvVideoFrame(camera, next);
      },
      cameraID.c_str(), synchronised);
  // Written back while the queue lock is held, so the next frame, perhaps on another video
  // channel's thread, continues from this position.
  camera->lastVideoSeqNumber = last;
  camera->unlockVideoQueue();
}

// Counts and logs a body that is too short for its fixed part. The body was read in full, so the
// stream is still at a packet boundary and the receive loop goes on with the next header.
void TNPEngine::refusePacket(TNPCamera* camera, int channel, int size, const char* what) {
  ++refusedPackets_;
  QN_LOG(1, kLogTNP, "cameraID:%s,channel:%d,%s of %d bytes is too short, refused", camera->cameraID().c_str(),
         channel, what, size);
}

// ---- Receive threads ----

void TNPEngine::startReceiveDataThread(TNPCamera* camera) {
  {
    QNAutoLock guard(activeLock_);
    activeCameras_.insert(camera);
  }
  for (int channel = 0; channel < kReceiveChannels; ++channel) startReceiveDataThread(camera, channel);
}

void TNPEngine::startReceiveDataThread(TNPCamera* camera, int channel) {
  std::string cameraID = camera->cameraID();
  QN_LOG(0, kLogTNP, "startReceiveDataThread CameraID:%s,channel:%d...", cameraID.c_str(), channel);
  if (camera->getReceiveThread(channel)) stopReceiveDataThread(camera, channel, true);
  auto* thread = new ReceiveThread(this, camera, channel, camera->sessionID);
  camera->receiveThreads[channel] = thread;
  if (!thread->start(false))
    QN_LOG(1, kLogTNP, "start receive thread failed(CameraID:%s,channel:%d)", cameraID.c_str(), channel);
}

void TNPEngine::stopReceiveDataThread(TNPCamera* camera, bool force) {
  std::string cameraID = camera->cameraID();
  QN_LOG(0, kLogTNP, "stopReceiveDataThread CameraID:%s,force:%d...", cameraID.c_str(), force ? 1 : 0);
  for (int channel = 0; channel < kReceiveChannels; ++channel) stopReceiveDataThread(camera, channel, force);
  QN_LOG(0, kLogTNP, "stopReceiveDataThread CameraID:%s,force:%d end", cameraID.c_str(), force ? 1 : 0);
}

// Without force the thread is only asked to stop and its object stays, so all channels can be told
// before one is waited for. With force the call waits for the loop, then removes the map entry and
// deletes the object. A channel without a thread is ignored.
void TNPEngine::stopReceiveDataThread(TNPCamera* camera, int channel, bool force) {
  QNThreadWindows* thread = camera->getReceiveThread(channel);
  if (!thread) return;
  std::string cameraID = camera->cameraID();
  QN_LOG(0, kLogTNP, "stopReceiveDataThread CameraID:%s,channel:%d,force:%d...", cameraID.c_str(), channel,
         force ? 1 : 0);
  if (!force) {
    thread->stop(0);
    return;
  }
  thread->stop(-1);
  camera->receiveThreads.erase(channel);
  delete thread;
  QN_LOG(0, kLogTNP, "stopReceiveDataThread CameraID:%s,channel:%d,force:%d end", cameraID.c_str(), channel, 1);
}

// Thread entry: runs receiveLoop and decides whether its failure is reported. A broken session can
// end the loops of several channels, so only the command channel speaks for it; a stream out of
// step is known to one channel alone and is reported from there. After a requested stop nothing is
// reported.
bool TNPEngine::receiveDataThreadProcessor(void* context, WPARAM) {
  auto* receive = static_cast<ReceiveThread::Context*>(context);
  TNPEngine* engine = receive->engine;
  TNPCamera* camera = receive->camera;
  std::string cameraID = camera->cameraID();
  QN_LOG(0, kLogTNP, "Thread(Camera:%s,Channel:%d) Start...", cameraID.c_str(), receive->channel);
  int code = engine->receiveLoop(camera, receive->channel, receive->session, *receive->thread);
  const bool outOfStep = code == kStreamOutOfStep;
  if (outOfStep) code = ERROR_PPPP_SESSION_LOST;
  if (code != 0 && (receive->channel == kChannelCommand || outOfStep) && !receive->thread->isStopRequested())
    engine->onP2PError(camera, code);
  QN_LOG(0, kLogTNP, "Thread(Camera:%s,Channel:%d) End...", cameraID.c_str(), receive->channel);
  return false;
}

// Reads packets until a stop, a closed session or an error; 0 means an ordinary end. The first
// read takes the fixed header, whose dataSize gives the length of the second read into the same
// buffer, so the header must be decoded before the body overwrites it.
int TNPEngine::receiveLoop(TNPCamera* camera, int channel, int session, QNThreadWindows& thread) {
  const int bufferSize = receiveBufferSize(channel);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(bufferSize)]);
  char* bytes = reinterpret_cast<char*>(buffer.get());
  while (!thread.isStopRequested()) {
    int32_t size = kTNPHeaderSize;
    int rc = PPPP_Read(session, static_cast<uint8_t>(channel), bytes, &size, PPPP_WAIT_FOREVER);
    if (rc == ERROR_PPPP_SESSION_CLOSED) return 0;
    if (rc != 0 && rc != ERROR_PPPP_TIME_OUT) return rc;
    // size goes in as the wanted length and comes back as the length read. A time-out with no
    // bytes just means waiting again, but part of a header leaves no packet boundary to continue
    // from.
    if (size == 0) continue;
    if (size != kTNPHeaderSize) return kQNMalformed;

    TNPHeader header = decodeHeader(buffer.get());
    camera->tnpVersion = header.tnpVersion;
    camera->encryptedMedia = header.tnpVersion > 1;
    QN_LOG(0, kLogTNP, "Channel:%d,TNPHeader == > tnpVersion:%d,ioType:%d,dataSize:%d", channel, header.tnpVersion,
           header.ioType, static_cast<int>(header.dataSize));
    if (header.dataSize == 0) continue;
    // The comparison includes equality because one byte is kept for the zero written after the
    // body: a buffer of 1024 bytes takes a body of at most 1023.
    if (header.dataSize >= static_cast<uint32_t>(bufferSize)) return kQNMalformed;

    const int32_t wanted = static_cast<int32_t>(header.dataSize);
    size = wanted;
    rc = PPPP_Read(session, static_cast<uint8_t>(channel), bytes, &size, PPPP_WAIT_FOREVER);
    if (rc == ERROR_PPPP_TIME_OUT && size == wanted) rc = 0;
    if (rc == ERROR_PPPP_SESSION_CLOSED) {
      QN_LOG(1, kLogTNP, "Session Closed,receiveDataThread Break...");
      return 0;
    }
    if (rc == ERROR_PPPP_TIME_OUT) {
      // Part of a body came: the next bytes are no header, and the stream cannot be found again. The session
      // is reported lost on whichever channel this happened, and the host reconnects.
      QN_LOG(1, kLogTNP, "Channel:%d,body read ended after %d of %d bytes; session out of step", channel,
             static_cast<int>(size), static_cast<int>(wanted));
      return kStreamOutOfStep;
    }
    if (rc != 0) return rc;
    buffer[static_cast<size_t>(wanted)] = 0;
    dispatchPacket(camera, channel, buffer.get(), wanted, header.sessionCount);
  }
  return 0;
}

// Runs on the receive thread of its channel. A channel other than command and audio is handled as
// video.
void TNPEngine::dispatchPacket(TNPCamera* camera, int channel, const uint8_t* bytes, int size, uint8_t sessionCount) {
  if (channel == kChannelCommand)
    processCommandData(camera, bytes, size);
  else if (channel == kChannelAudio)
    processAudioData(camera, bytes, size);
  else
    processVideoData(camera, bytes, size, sessionCount);
}

}  // namespace quillon
