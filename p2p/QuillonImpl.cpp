/*
 * Host calls look up the camera by ID, build a message and post it to that camera's own thread,
 * where processMessage hands it to the engine for the camera's type and passes on the result.
 * Camera answers come back as engine events and find their callback by response number in a table
 * the cameras share; other events go to the single listener. A camera has to be registered first,
 * since that creates the thread its messages go to. Disconnects and talk audio can reach an engine
 * straight from the calling thread. Table locks are released before host callbacks or timer kills
 * run.
 */
#include "p2p/QuillonImpl.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "p2p/P2PCommand.h"
#include "p2p/QNLog.h"
#include "p2p/QNRelayPolicy.h"
#include "p2p/QNThread.h"
#include "p2p/TNPWire.h"
#include "platform/win/mmtimer.h"

namespace quillon {
namespace {
// How long after a video start the state timer fires; until then onCameraState keeps state changes
// from the listener.
constexpr UINT kCameraStateDelayMs = 1000;

bool emptyID(const char* cameraID) { return !cameraID || !*cameraID; }

// Receive threads are the library's plain-loop threads; camera threads run message loops.
bool onReceiveThread() {
  // A null current thread counts as not a receive thread, so disconnectCamera called from there
  // runs directly instead of being posted.
  QNThreadWindows* thread = QNThreadWindows::current();
  return thread && !thread->isMessageLoop();
}

// A 64-bit argument travels as two words, low half first: 0x100000002 becomes 2, then 1.
uint32_t low32(uint64_t value) { return static_cast<uint32_t>(value); }
uint32_t high32(uint64_t value) { return static_cast<uint32_t>(value >> 32); }
// Drops everything above the low byte, so 0x101 gives 1 and -1 gives 0xFF.
uint32_t lowByte(int value) { return static_cast<uint32_t>(value) & 0xFF; }
// Tests the whole int, unlike lowByte: 256 gives 1 here but 0 there.
uint32_t flagByte(int value) { return value != 0 ? 1 : 0; }

}  // namespace

// The engine manager receives this object while the members declared after engines_, among them
// the locks and callback tables, are not built yet, so nothing may call back through the pointer
// during construction.
QuillonImpl::QuillonImpl(P2PEngineFactory engineFactory)
    : cameras_(std::make_unique<QNCameraManager>()),
      engines_(std::make_unique<P2PEngineManager>(this, engineFactory)) {}

// Teardown runs from the users to what they use: timers, camera threads, engines, then the
// registry. The bindings that timers and threads point to are members, so they outlive this body.
QuillonImpl::~QuillonImpl() {
  QN_LOG(1, kLogFacade, "delete all instance...");
  std::map<std::string, UINT> timers;
  {
    QNAutoLock guard(timerLock_);
    // The table is emptied under the lock and the kills follow outside it, because a running timer
    // callback needs the same lock to finish. A callback that looks after the swap finds no entry
    // and returns without reporting.
    timers.swap(cameraStateTimers_);
  }
  for (auto& [id, timer] : timers)
    if (timer) timeKillEvent(timer);
  // Camera threads end while the engines and the registry still exist, since processMessage uses
  // both.
  for (auto& camera : cameras_->allCameras()) camera->thread.reset();
  // Engines go before the registry because their events carry pointers to cameras that the
  // registry holds.
  engines_.reset();
  cameras_.reset();
}

// The exchange succeeds only while the stored pointer is null, so of two threads setting a
// listener at once exactly one wins and the other call has no effect.
void QuillonImpl::setListener(QuillonListener* listener) {
  if (!listener) return;
  QuillonListener* none = nullptr;
  listener_.compare_exchange_strong(none, listener);
}

// ---- Lifecycle and registration ----

int QuillonImpl::init() {
  engines_->startEngine();
  return 0;
}

void QuillonImpl::uninit() {
  // Cleared before the engines stop, so sendTalkAudio calls that begin after this drop their
  // audio.
  talkCamera_ = nullptr;
  engines_->stopEngine();
}

// Also serves to register a known ID again: the camera keeps the thread it has, and a changed type
// first goes through dropSessionForTypeChange. If that refuses, nothing about the camera is
// updated.
void QuillonImpl::registerCamera(const char* cameraID, int p2pType, const char* reservedText, const char* password,
                                 bool wakeUp, const char* serverString, const char* p2pKey) {
  if (!cameraID) return;
  // The old type must still be in place here, because it selects the engine that holds the
  // session; addCamera below receives the new one.
  if (std::shared_ptr<QNCamera> known = cameras_->findCamera(cameraID); known && known->p2pType != p2pType) {
    if (!dropSessionForTypeChange(*known)) return;
  }
  std::shared_ptr<QNCamera> camera =
      cameras_->addCamera(cameraID, p2pType, reservedText, password, serverString, p2pKey, wakeUp);
  if (!camera) return;
  QN_LOG(0, kLogFacade, "registerCamera(cameraID:%s,p2pType:%d,wakeUp:%d)", cameraID, p2pType, wakeUp ? 1 : 0);
  startCameraThread(camera);
}

bool QuillonImpl::dropSessionForTypeChange(QNCamera& camera) {
  // Only the old type's engine knows the session and its receive threads; after the change nothing would.
  P2PEngine* engine = engines_->findEngine(camera.p2pType);
  if (!engine) return true;
  // Either sign is enough to require a disconnect: a held session count, or a state that has moved
  // on from plain registration.
  const bool inUse = camera.holdsSessionCount || camera.state != kStateRegistered;
  std::string cameraID = camera.cameraID();
  // An idle camera may change type on any thread; only a disconnect, which waits for receive
  // threads, is ruled out on one of them.
  if (inUse && onReceiveThread()) {
    QN_LOG(1, kLogFacade, "registerCamera(cameraID:%s) refused: its type cannot change on a receive thread",
           cameraID.c_str());
    return false;
  }
  if (inUse) {
    QN_LOG(0, kLogFacade, "registerCamera(cameraID:%s) disconnects it before its type changes", cameraID.c_str());
    engine->disconnectCamera(&camera);
  }
  return true;
}

void QuillonImpl::reservedOperation() {}

// Gives the camera its message thread once. The lock covers both the check and the creation, so
// two registrations at the same time cannot start two threads for one camera.
void QuillonImpl::startCameraThread(const std::shared_ptr<QNCamera>& camera) {
  QNAutoLock guard(threadLock_);
  if (camera->thread) return;
  auto& binding = bindings_[camera.get()];
  // The binding is held by pointer, so its address stays the same while the map grows; the thread
  // and the state timer keep that raw address. It has to be filled in before the thread that reads
  // it is created.
  binding = std::make_unique<CameraBinding>(CameraBinding{this, camera.get()});
  camera->thread = std::make_unique<QNThreadWindows>(&QuillonImpl::cameraThreadHandler, binding.get(), "CAMERA_THREAD");
  if (!camera->thread->start(true))
    QN_LOG(1, kLogFacade, "start camera thread failed(cameraID:%s)", camera->cameraID().c_str());
}

// Undoes the cast made in postToCamera: the value is the address of a heap QNMessage, which
// processMessage deletes.
bool QuillonImpl::cameraThreadHandler(void* context, WPARAM value) {
  auto* binding = static_cast<CameraBinding*>(context);
  return binding->impl->processMessage(binding->camera, reinterpret_cast<QNMessage*>(value));
}

int QuillonImpl::findRegistered(const char* cameraID, std::shared_ptr<QNCamera>& camera) {
  if (emptyID(cameraID)) return kQNInvalidArgument;
  camera = cameras_->findCamera(cameraID);
  return camera ? 0 : kQNNotRegistered;
}

// Takes ownership of the message in both outcomes. After a successful post the camera thread may
// already have deleted it, so callers must not touch it again.
int QuillonImpl::postToCamera(QNCamera& camera, QNMessage* message) {
  if (!camera.thread || camera.thread->postMessage(reinterpret_cast<WPARAM>(message)) != 0) {
    delete message;
    return kQNPostFailed;
  }
  return 0;
}

// The ID checks come first, so an unknown camera yields kQNNotRegistered even when the payload is
// too long as well.
int QuillonImpl::refuseOversized(const char* cameraID, int requestType, size_t size) {
  std::shared_ptr<QNCamera> camera;
  if (int rc = findRegistered(cameraID, camera)) return rc;
  QN_LOG(1, kLogFacade, "cameraID:%s,commandType:0X%04x,payload of %zu bytes is longer than a request carries",
         cameraID, requestType, size);
  return kQNInvalidArgument;
}

int QuillonImpl::postSimple(const char* cameraID, int type) {
  std::shared_ptr<QNCamera> camera;
  if (int rc = findRegistered(cameraID, camera)) return rc;
  return postToCamera(*camera, new QNMessage(type));
}

// ---- Connection, video, audio and talk ----

int QuillonImpl::connectCamera(const char* cameraID, bool force) {
  std::shared_ptr<QNCamera> camera;
  if (int rc = findRegistered(cameraID, camera)) return rc;
  // The outcome, a failed post included, reaches the host through onConnectResult or not at all.
  postToCamera(*camera, new QNConnectMessage(force));
  return 0;
}

// On other threads the engine disconnects before this returns, and its result is passed on. On a
// receive thread a return of 0 means only that the request was queued.
int QuillonImpl::disconnectCamera(const char* cameraID) {
  std::shared_ptr<QNCamera> camera;
  if (int rc = findRegistered(cameraID, camera)) return rc;
  P2PEngine* engine = engines_->findEngine(camera->p2pType);
  if (!engine) return kQNNoEngine;
  QN_LOG(0, kLogFacade, "disconnectCamera(cameraID:%s)", cameraID);
  // A disconnect waits for the receive threads, and a receive thread may be the caller (a callback) or be
  // inside a callback of its own that waits for this one: from there it runs on the camera thread instead,
  // after the callback has returned and in order with the camera's other posted work.
  if (onReceiveThread()) return postToCamera(*camera, new QNMessage(kMsgDisconnect));
  return engine->disconnectCamera(camera.get());
}

bool QuillonImpl::isConnected(const char* cameraID) {
  if (!cameraID) return false;
  std::shared_ptr<QNCamera> camera = cameras_->findCamera(cameraID);
  if (!camera) return false;
  P2PEngine* engine = engines_->findEngine(camera->p2pType);
  return engine && engine->isConnected(camera.get());
}

// The result callback is stored before the post, so the camera thread finds it even if it finishes
// the start before this call returns.
int QuillonImpl::startVideoAt(const char* cameraID, uint64_t startTime, int streamType,
                              QuillonResultCallback callback) {
  std::shared_ptr<QNCamera> camera;
  if (int rc = findRegistered(cameraID, camera)) return rc;
  // Started before the post so that state changes caused by the start are already held back; the
  // timer then reports the state reached after kCameraStateDelayMs.
  startCameraStateTimer(*camera);
  if (callback) setMessageCallback(kMsgStartVideo, callback);
  return postToCamera(*camera, new QNStartVideoMessage(startTime, streamType));
}

int QuillonImpl::startVideo(const char* cameraID, int streamType, QuillonResultCallback callback) {
  return startVideoAt(cameraID, 0, streamType, callback);
}

int QuillonImpl::stopVideo(const char* cameraID) { return postSimple(cameraID, kMsgStopVideo); }

int QuillonImpl::startAudio(const char* cameraID, QuillonResultCallback callback) {
  std::shared_ptr<QNCamera> camera;
  if (int rc = findRegistered(cameraID, camera)) return rc;
  if (callback) setMessageCallback(kMsgStartAudio, callback);
  return postToCamera(*camera, new QNMessage(kMsgStartAudio));
}

int QuillonImpl::stopAudio(const char* cameraID) { return postSimple(cameraID, kMsgStopAudio); }

// These two answer without checking the ID, and the callback is not invoked.
int QuillonImpl::unsupportedA(const char*, int, QuillonResultCallback) { return kQNNotSupported; }
int QuillonImpl::unsupportedB(const char*, int, QuillonResultCallback) { return kQNNotSupported; }

// Both numbers travel in the message, but processMessage reads only talkParam from it.
int QuillonImpl::startTalk(const char* cameraID, int talkParam, int reserved, QuillonResultCallback callback) {
  std::shared_ptr<QNCamera> camera;
  if (int rc = findRegistered(cameraID, camera)) return rc;
  if (callback) setMessageCallback(kMsgStartTalk, callback);
  return postToCamera(*camera, new QNStartTalkMessage(talkParam, reserved));
}

int QuillonImpl::stopTalk(const char* cameraID) { return postSimple(cameraID, kMsgStopTalk); }

// Runs on the caller's thread and goes straight to the engine, without the camera's message queue.
// Audio is dropped while no camera is the talk target. A null buffer is accepted only with size 0,
// which leaves just the prefix, if one was asked for.
void QuillonImpl::sendTalkAudio(const uint8_t* audio, int size, bool withPrefix) {
  QNCamera* camera = talkCamera_;
  if (!camera || size < 0 || (!audio && size > 0)) return;
  // Taken once per accepted call, so sequence number and timestamp of a frame come from the same
  // value even when several threads send.
  int counter = talkCounter_.fetch_add(1);

  constexpr int kPrefixSize = 8;
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(size) + kPrefixSize);
  if (withPrefix) {
    bytes.resize(kPrefixSize, 0);
    // The low two bits of talkParam land in bits 2 and 3 beside a fixed 1: talkParam 2 gives 0x09,
    // and 5 is cut to 1 and gives 0x05. The other seven prefix bytes stay zero.
    bytes[0] = static_cast<uint8_t>(0x01 | ((camera->talkParam & 3) << 2));
  }
  if (size > 0) bytes.insert(bytes.end(), audio, audio + size);

  QNTalkFrame frame(bytes.data(), static_cast<uint32_t>(bytes.size()));
  frame.frameInfo.codec_id = 0x8F;
  // The sequence number wraps after 65535 while the timestamp goes on: counter 3 gives 3 and 60,
  // counter 65536 gives 0 and 1310720.
  frame.frameInfo.seqNumber = static_cast<uint16_t>(counter);
  frame.frameInfo.timestamp = static_cast<uint32_t>(counter) * 20;
  frame.frameInfo.flags = withPrefix ? 0x11 : 0x02;
  if (P2PEngine* engine = engines_->findEngine(camera->p2pType)) engine->sendAudioFrame(camera, &frame);
}

// ---- Camera commands ----

template <typename Build>
int QuillonImpl::postCommand(const char* cameraID, int responseType, QuillonResultCallback callback, Build build) {
  // Shared path of the camera requests. The build function runs on the caller's thread and only
  // after the ID checks, so camera values it reads are those at the time of the call, not those
  // when the camera thread sends the command.
  std::shared_ptr<QNCamera> camera;
  if (int rc = findRegistered(cameraID, camera)) return rc;
  P2PCommand* command = build(*camera);
  // Registered before the post, since the answer could otherwise arrive before its callback is
  // known. A null callback leaves an earlier one for the same number in place.
  if (responseType != 0 && callback) setResponseCallback(responseType, callback);
  return postToCamera(*camera, new QNCommandMessage(command));
}

int QuillonImpl::postWords(const char* cameraID, int requestType, int size, int responseType,
                           QuillonResultCallback callback, std::initializer_list<uint32_t> words) {
  // The words must fit the stated size: four bytes each, so six words need 24. A size larger than
  // the words leaves zeros behind them, and no words at all gives an all-zero payload.
  return postCommand(cameraID, responseType, callback, [&](QNCamera&) {
    P2PCommand* command = P2PCommand::create(requestType, size);
    int offset = 0;
    for (uint32_t word : words) {
      command->putU32(offset, word);
      offset += 4;
    }
    return command;
  });
}

// The size counts even without words: this request carries four zero bytes.
int QuillonImpl::request0330(const char* id, QuillonResultCallback cb) { return postWords(id, 0x330, 4, 0x331, cb); }
int QuillonImpl::request1300(const char* id, QuillonResultCallback cb) { return postWords(id, 0x1300, 4, 0x1301, cb); }

// Type 0 cameras get an empty request and answer with 0x2348; the others get a time range and
// answer with 0x319. The callback is registered under the number that fits the camera, so its
// payload layout depends on the type.
int QuillonImpl::requestVideoRecords(const char* id, QuillonResultCallback cb) {
  std::shared_ptr<QNCamera> camera;
  if (int rc = findRegistered(id, camera)) return rc;
  if (camera->p2pType == 0) return postWords(id, 0x2347, 0, 0x2348, cb);
  return postCommand(id, 0x319, cb, [](QNCamera&) {
    P2PCommand* command = P2PCommand::create(0x318, 24);
    time_t now = std::time(nullptr);
    command->putU32(0, 111);
    // The range covers the last 24 hours: with now at 100000 it starts at 13600. The two packed
    // times begin 8 bytes apart, at offsets 4 and 12.
    packDateTime(command->payload() + 4, now - 86400);
    packDateTime(command->payload() + 12, now);
    return command;
  });
}

int QuillonImpl::switchStream(const char* id, int streamType, QuillonResultCallback cb) {
  return postCommand(id, 0x1312, cb, [&](QNCamera& camera) {
    // The requested type may be replaced by the relay policy, and the listener may be told so on
    // this thread. The resolved type is stored in the camera, and the payload reads it back from
    // there.
    camera.streamType = getStreamType(&camera, streamType);
    P2PCommand* command = P2PCommand::create(0x1311, 8);
    command->putU32(0, static_cast<uint32_t>(camera.streamType.load()));
    command->putU32(4, camera.curSessionCount);
    return command;
  });
}

int QuillonImpl::request1329(const char* id, int val, QuillonResultCallback cb) {
  return postWords(id, 0x1329, 4, 0x132A, cb, {static_cast<uint32_t>(val)});
}
// Only the first of the 32 payload bytes' eight words carries a value; the two unnamed arguments
// are not sent.
int QuillonImpl::request1321(const char* id, int val, int, int, QuillonResultCallback cb) {
  return postWords(id, 0x1321, 32, 0x1322, cb, {static_cast<uint32_t>(val)});
}

int QuillonImpl::request1302(const char* id, const char* text, QuillonResultCallback cb) {
  const char* value = text ? text : "";
  // Counting the terminator makes "abc" 4 bytes and a null or empty text 1. The limit check below
  // uses this full size, which also keeps the later cast to int in range.
  const size_t size = std::strlen(value) + 1;  // the text travels with its zero byte
  if (size > static_cast<size_t>(kTNPMaxPayloadSize)) return refuseOversized(id, 0x1302, size);
  // The answer number is 0x130F, not the request number plus one. Several requests here break that
  // pattern, so each pair has to be taken as written.
  return postCommand(id, 0x130F, cb, [&](QNCamera&) {
    return P2PCommand::createFrom(0x1302, value, static_cast<int>(size));
  });
}

// A response number of 0 registers no callback, so an answer to this request is not tied to one
// here.
int QuillonImpl::request1308(const char* id) { return postWords(id, 0x1308, 4, 0, nullptr); }
int QuillonImpl::request1309(const char* id, QuillonResultCallback cb) { return postWords(id, 0x1309, 4, 0x1310, cb); }
int QuillonImpl::request1304(const char* id, int byte, QuillonResultCallback cb) {
  // The lowest bit is inverted on the way out: 1 is sent as 0 and 0 as 1. Other bits of the byte
  // survive, so 2 becomes 3.
  return postWords(id, 0x1304, 4, 0x130C, cb, {lowByte(byte) ^ 1});
}
int QuillonImpl::request1305(const char* id, int byte, QuillonResultCallback cb) {
  return postWords(id, 0x1305, 4, 0x130D, cb, {lowByte(byte) ^ 1});
}
int QuillonImpl::request131F(const char* id, int byte, QuillonResultCallback cb) {
  // Sent without the inversion that 0x1304, 0x1305 and 0x130A apply.
  return postWords(id, 0x131F, 4, 0x1320, cb, {lowByte(byte)});
}
int QuillonImpl::request130A(const char* id, int byte, QuillonResultCallback cb) {
  return postWords(id, 0x130A, 4, 0x130B, cb, {lowByte(byte) ^ 1});
}
int QuillonImpl::request1315(const char* id, int byte, QuillonResultCallback cb) {
  return postWords(id, 0x1315, 4, 0x1316, cb, {lowByte(byte)});
}

// The flag travels as its first byte; the word is never byte-swapped on the way.
int QuillonImpl::request132D(const char* id, int flag, QuillonResultCallback cb) {
  return postCommand(id, 0x132E, cb, [&](QNCamera&) {
    P2PCommand* command = P2PCommand::create(0x132D, 4);
    // Writes one byte and leaves the other three zero, so the flag sits at offset 0 without
    // depending on how putU32 orders its bytes.
    command->putU8(0, static_cast<uint8_t>(flagByte(flag)));
    return command;
  });
}
int QuillonImpl::request132F(const char* id, int flag, QuillonResultCallback cb) {
  return postCommand(id, 0x1330, cb, [&](QNCamera&) {
    P2PCommand* command = P2PCommand::create(0x132F, 4);
    command->putU8(0, static_cast<uint8_t>(flagByte(flag)));
    return command;
  });
}

int QuillonImpl::request1325(const char* id, int byte, int val, uint64_t a, uint64_t b, QuillonResultCallback cb) {
  // Six words fill the 24 bytes exactly: the byte, val, then a and b as low and high halves at
  // offsets 8 and 16.
  return postWords(id, 0x1325, 24, 0x1326, cb,
                   {lowByte(byte), static_cast<uint32_t>(val), low32(a), high32(a), low32(b), high32(b)});
}
int QuillonImpl::request1327(const char* id, QuillonResultCallback cb) { return postWords(id, 0x1327, 24, 0x1328, cb); }

int QuillonImpl::request132B(const char* id, int val, int val2, uint64_t a, uint64_t b, QuillonResultCallback cb) {
  return postCommand(id, 0x132C, cb, [&](QNCamera& camera) {
    P2PCommand* command = P2PCommand::create(0x132B, 28);
    // Built here rather than through postWords because the third word comes from the camera, which
    // is known only after the ID lookup. Seven words make up the 28 bytes, so the loop bound and
    // the size have to change together.
    uint32_t words[] = {static_cast<uint32_t>(val), static_cast<uint32_t>(val2), camera.nextSessionCount,
                        low32(a), high32(a), low32(b), high32(b)};
    for (int i = 0; i < 7; ++i) command->putU32(i * 4, words[i]);
    return command;
  });
}

int QuillonImpl::request1335(const char* id, int val, QuillonResultCallback cb) {
  return postWords(id, 0x1335, 4, 0x1336, cb, {static_cast<uint32_t>(val)});
}
int QuillonImpl::request1331(const char* id, int val, QuillonResultCallback cb) {
  return postWords(id, 0x1331, 4, 0x1332, cb, {static_cast<uint32_t>(val)});
}
int QuillonImpl::request1333(const char* id, int val, QuillonResultCallback cb) {
  return postWords(id, 0x1333, 4, 0x1334, cb, {static_cast<uint32_t>(val)});
}

int QuillonImpl::request1337(const char* id, int val, QuillonResultCallback cb) {
  return postCommand(id, 0x1338, cb, [&](QNCamera& camera) {
    P2PCommand* command = P2PCommand::create(0x1337, 8);
    command->putU32(0, static_cast<uint32_t>(val));
    // The session count is read from the camera when the request is built, so it does not follow
    // changes made while the message waits in the queue.
    command->putU32(4, camera.nextSessionCount);
    return command;
  });
}

int QuillonImpl::request1339(const char* id, QuillonResultCallback cb) { return postWords(id, 0x1339, 8, 0x133A, cb); }
int QuillonImpl::request1341(const char* id, QuillonResultCallback cb) { return postWords(id, 0x1341, 4, 0x1342, cb); }
int QuillonImpl::request1343(const char* id, QuillonResultCallback cb) { return postWords(id, 0x1343, 4, 0x1344, cb); }
int QuillonImpl::request133F(const char* id, int val, QuillonResultCallback cb) {
  return postWords(id, 0x133F, 4, 0x1340, cb, {static_cast<uint32_t>(val)});
}
int QuillonImpl::request1347(const char* id, int val, QuillonResultCallback cb) {
  return postWords(id, 0x1347, 4, 0x1348, cb, {static_cast<uint32_t>(val)});
}
int QuillonImpl::request1349(const char* id, QuillonResultCallback cb) { return postWords(id, 0x1349, 4, 0x134A, cb); }
int QuillonImpl::request1345(const char* id, int val, QuillonResultCallback cb) {
  return postWords(id, 0x1345, 4, 0x1346, cb, {static_cast<uint32_t>(val)});
}
int QuillonImpl::request03C0(const char* id, int val, QuillonResultCallback cb) {
  return postWords(id, 0x3C0, 4, 0x3C1, cb, {static_cast<uint32_t>(val)});
}
int QuillonImpl::request133B(const char* id, int val, QuillonResultCallback cb) {
  return postWords(id, 0x133B, 4, 0x133C, cb, {static_cast<uint32_t>(val)});
}
int QuillonImpl::request133D(const char* id, QuillonResultCallback cb) { return postWords(id, 0x133D, 4, 0x133E, cb); }
int QuillonImpl::request134F(const char* id, int val, QuillonResultCallback cb) {
  return postWords(id, 0x134F, 4, 0x1350, cb, {static_cast<uint32_t>(val)});
}
int QuillonImpl::request1351(const char* id, int val, QuillonResultCallback cb) {
  return postWords(id, 0x1351, 4, 0x1352, cb, {static_cast<uint32_t>(val)});
}
// No payload at all, unlike the requests that send four zero bytes.
int QuillonImpl::request1355(const char* id, QuillonResultCallback cb) { return postWords(id, 0x1355, 0, 0x1356, cb); }
int QuillonImpl::request4000(const char* id, QuillonResultCallback cb) { return postWords(id, 0x4000, 0, 0x4001, cb); }
int QuillonImpl::request4002(const char* id, int val, QuillonResultCallback cb) {
  return postWords(id, 0x4002, 4, 0x4003, cb, {static_cast<uint32_t>(val)});
}
int QuillonImpl::request4006(const char* id, int val, QuillonResultCallback cb) {
  // Answers arrive as 0x400D; 0x4007 belongs to a request of its own.
  return postWords(id, 0x4006, 4, 0x400D, cb, {static_cast<uint32_t>(val)});
}
int QuillonImpl::request4007(const char* id, int val, int val2, QuillonResultCallback cb) {
  return postWords(id, 0x4007, 8, 0x4008, cb, {static_cast<uint32_t>(val), static_cast<uint32_t>(val2)});
}
int QuillonImpl::request4009(const char* id, int val, int val2, QuillonResultCallback cb) {
  return postWords(id, 0x4009, 8, 0x400A, cb, {static_cast<uint32_t>(val), static_cast<uint32_t>(val2)});
}
int QuillonImpl::request400B(const char* id, int val, QuillonResultCallback cb) {
  return postWords(id, 0x400B, 4, 0x400C, cb, {static_cast<uint32_t>(val)});
}
int QuillonImpl::request4010(const char* id, int val, QuillonResultCallback cb) {
  return postWords(id, 0x4010, 4, 0x4011, cb, {static_cast<uint32_t>(val)});
}
// Both values are sent, but no callback is taken and no response number is registered.
int QuillonImpl::request4012(const char* id, int val, int val2) {
  return postWords(id, 0x4012, 8, 0, nullptr, {static_cast<uint32_t>(val), static_cast<uint32_t>(val2)});
}
int QuillonImpl::request4013(const char* id) { return postWords(id, 0x4013, 0, 0, nullptr); }
int QuillonImpl::request4014(const char* id) { return postWords(id, 0x4014, 0, 0, nullptr); }
int QuillonImpl::request4015(const char* id, int val, int val2) {
  return postWords(id, 0x4015, 8, 0, nullptr, {static_cast<uint32_t>(val), static_cast<uint32_t>(val2)});
}

// Passes the caller's bytes through as the payload. A null pointer or a size of zero or less sends
// an empty payload, which is why the length limit is checked only when there are bytes.
int QuillonImpl::sendRawCommand(const char* id, const void* bytes, int size, QuillonResultCallback cb) {
  if (bytes && size > kTNPMaxPayloadSize) return refuseOversized(id, 0x4500, static_cast<size_t>(size));
  return postCommand(id, 0x4501, cb, [&](QNCamera&) {
    return P2PCommand::createFrom(0x4500, bytes, bytes && size > 0 ? size : 0);
  });
}

// ---- Log and relay policy ----

void QuillonImpl::setLogLevel(int level) { setGlobalLogLevel(level); }
void QuillonImpl::setLogMask(int mask) { setGlobalLogMask(mask); }

void QuillonImpl::setRelayStreamPolicy(const RelayStreamPolicy* policy) {
  if (!policy) return;
  // The policy is copied under the lock, so getStreamType cannot read a half-written one and the
  // caller's structure is not needed afterwards.
  QNAutoLock guard(policyLock_);
  std::memcpy(&relayPolicy_, policy, sizeof relayPolicy_);
}

// Decides which stream type is really used. The relay policy applies only to type 0 cameras in
// connect mode 1 or 3; a request for type 2 or 3 passes unchanged even there, as does anything for
// a null camera.
int QuillonImpl::getStreamType(QNCamera* camera, int requested) {
  if (!camera || camera->p2pType != 0) return requested;
  int mode = camera->connectMode;
  if ((mode != 1 && mode != 3) || requested == 2 || requested == 3) return requested;

  RelayStreamPolicy policy;
  {
    QNAutoLock guard(policyLock_);
    // Working on a copy lets the decision and the listener call run without the lock, so a
    // listener may set a new policy from inside its callback.
    policy = relayPolicy_;
  }
  RelayDecision decision = decideRelayStream(policy, requested, relayPolicyNow());
  QuillonListener* listener = listener_;
  // The listener hears of it only when the policy made a draw and that draw turned a request for
  // type 1 into the relayed type; other outcomes are applied silently.
  if (decision.drew && decision.streamType == kRelayedStreamType && requested == 1 && listener)
    listener->onStreamDowngrade(camera->cameraID().c_str(), decision.drawn);
  return decision.streamType;
}

// ---- Callback tables ----

void QuillonImpl::setMessageCallback(int type, QuillonResultCallback callback) {
  QNAutoLock guard(callbackLock_);
  messageCallbacks_[type] = callback;
}

// Returns the pointer and releases the lock before the callback is run, so a callback may issue
// requests that register others.
QuillonResultCallback QuillonImpl::messageCallback(int type) {
  QNAutoLock guard(callbackLock_);
  auto it = messageCallbacks_.find(type);
  return it == messageCallbacks_.end() ? nullptr : it->second;
}

// Keyed by response number alone, so the same request to two cameras reports both answers to the
// callback registered last; the ID passed to it tells them apart.
void QuillonImpl::setResponseCallback(int responseType, QuillonResultCallback callback) {
  QNAutoLock guard(callbackLock_);
  responseCallbacks_[responseType] = callback;
}

QuillonResultCallback QuillonImpl::responseCallback(int responseType) {
  QNAutoLock guard(callbackLock_);
  auto it = responseCallbacks_.find(responseType);
  return it == responseCallbacks_.end() ? nullptr : it->second;
}

// ---- Camera threads ----

bool QuillonImpl::processMessage(QNCamera* camera, QNMessage* message) {
  if (!camera || !message) {
    delete message;
    return true;
  }
  P2PEngine* engine = engines_->findEngine(camera->p2pType);
  if (!engine) {
    delete message;
    return true;
  }
  int rc = 0;
  switch (message->type()) {
    case kMsgConnect:
      // The casts in this switch rely on the type number alone, so a message must be created as
      // the class that belongs to its type.
      rc = engine->connectCamera(camera, static_cast<QNConnectMessage*>(message)->force);
      break;
    case kMsgDisconnect:
      rc = engine->disconnectCamera(camera);
      break;
    case kMsgStartVideo: {
      auto* start = static_cast<QNStartVideoMessage*>(message);
      rc = engine->startVideo(camera, start->startTime, start->streamType);
      break;
    }
    case kMsgStopVideo:
      rc = engine->stopVideo(camera);
      break;
    case kMsgStartAudio:
      rc = engine->startAudio(camera);
      break;
    case kMsgStopAudio:
      rc = engine->stopAudio(camera);
      break;
    case kMsgStartTalkPlain:
      rc = engine->startTalk(camera);
      break;
    case kMsgStopTalkPlain:
      rc = engine->stopTalk(camera);
      break;
    case kMsgStartTalk:
      // Set before the camera becomes the talk target, because sendTalkAudio reads talkParam
      // through talkCamera_ on another thread.
      camera->talkParam = static_cast<QNStartTalkMessage*>(message)->talkParam;
      rc = engine->startTalk(camera);
      talkCamera_ = camera;
      // A new talk numbers its frames from 0 again, which also restarts the timestamps.
      talkCounter_ = 0;
      break;
    case kMsgStopTalk:
      rc = engine->stopTalk(camera);
      talkCamera_ = nullptr;
      break;
    case kMsgCommand:
      rc = engine->sendP2PCommand(camera, static_cast<QNCommandMessage*>(message)->command);
      break;
    default:
      break;
  }
  std::string cameraID = camera->cameraID();
  QN_LOG(1, kLogEngine, "Process Message(Type:%d,CameraID:%s) Return:%d...", message->type(), cameraID.c_str(), rc);
  // The callback runs here on the camera thread, so the camera's next message waits until it
  // returns. An unknown message type reaches this point with result 0.
  if (QuillonResultCallback callback = messageCallback(message->type())) {
    QN_LOG(1, kLogEngine, "onResult(Type:%d,CameraID:%s,resultCode:%d)...", message->type(), cameraID.c_str(), rc);
    callback(cameraID.c_str(), rc, nullptr, 0);
  }
  delete message;
  return true;
}

// ---- Camera-state timer ----

void QuillonImpl::startCameraStateTimer(QNCamera& camera) {
  std::string cameraID = camera.cameraID();
  // The previous timer is stopped first, so a quick second start restarts the delay instead of
  // causing two reports.
  stopCameraStateTimer(cameraID);
  CameraBinding* binding;
  {
    QNAutoLock guard(threadLock_);
    auto it = bindings_.find(&camera);
    if (it == bindings_.end()) return;
    binding = it->second.get();
  }
  // The timer fires once. The synchronous flag makes sure no callback runs after a kill has
  // returned, which the destructor relies on before it deletes the cameras.
  UINT timerId = timeSetEvent(kCameraStateDelayMs, 0, &QuillonImpl::cameraStateTimerProc,
                              reinterpret_cast<DWORD_PTR>(binding), TIME_ONESHOT | TIME_KILL_SYNCHRONOUS);
  if (timerId == 0) return;
  {
    QNAutoLock guard(timerLock_);
    cameraStateTimers_[cameraID] = timerId;
  }
  QN_LOG(0, kLogFacade, "startCameraStateTimer(cameraID:%s,cameraStateTimerID:%u)", cameraID.c_str(), timerId);
}

// The entry is set to 0 rather than erased, and 0 means no timer runs. With expected 7 and entry
// 9, a newer timer has taken over and is left alone; with expected 0 whatever is there is stopped.
void QuillonImpl::stopCameraStateTimer(const std::string& cameraID, UINT expected) {
  UINT timerId = 0;
  {
    QNAutoLock guard(timerLock_);
    auto it = cameraStateTimers_.find(cameraID);
    if (it == cameraStateTimers_.end()) return;
    if (expected != 0 && it->second != expected) return;
    timerId = it->second;
    it->second = 0;
  }
  QN_LOG(0, kLogFacade, "stopCameraStateTimer(cameraID:%s,cameraStateTimerID:%u)", cameraID.c_str(), timerId);
  // Outside the table lock: a kill waits for a running timer callback, which takes that lock itself.
  if (timerId != 0) timeKillEvent(timerId);
}

bool QuillonImpl::cameraStateTimerRunning(const std::string& cameraID) {
  QNAutoLock guard(timerLock_);
  auto it = cameraStateTimers_.find(cameraID);
  return it != cameraStateTimers_.end() && it->second != 0;
}

void CALLBACK QuillonImpl::cameraStateTimerProc(UINT timerId, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* binding = reinterpret_cast<CameraBinding*>(user);
  QuillonImpl* impl = binding->impl;
  QNCamera* camera = binding->camera;
  std::string cameraID = camera->cameraID();
  {
    // A timer replaced by a newer start of the same camera has nothing to report.
    QNAutoLock guard(impl->timerLock_);
    auto it = impl->cameraStateTimers_.find(cameraID);
    if (it == impl->cameraStateTimers_.end() || it->second != timerId) return;
  }
  // Reported before the entry is cleared, so direct reports stay held back until this one is out.
  // The state is read now, not when the video start was requested.
  impl->onUpdateCameraState(camera, camera->state);
  // Passing its own ID keeps this from killing a newer timer, for instance one set by a video
  // start inside the listener callback.
  impl->stopCameraStateTimer(cameraID, timerId);
}

// Does not ask whether the timer runs, unlike onCameraState: it is called while the timer's entry
// is still set and would otherwise suppress itself.
void QuillonImpl::onUpdateCameraState(QNCamera* camera, int state) {
  std::string cameraID = camera->cameraID();
  QN_LOG(1, kLogFacade, "onUpdateCameraState==>cameraID:%s,state:%d", cameraID.c_str(), state);
  QuillonListener* listener = listener_;
  if (listener && state != kStateFirstFrame) listener->onCameraState(cameraID.c_str(), state);
}

// ---- Engine events ----

void QuillonImpl::onCameraState(QNCamera* camera, int state) {
  if (!camera) return;
  std::string cameraID = camera->cameraID();
  QN_LOG(1, kLogFacade, "onCameraState==>cameraID:%s,state:%d", cameraID.c_str(), state);
  // While the timer runs the change is only logged, and the timer later reports the state current
  // at that moment. The first-frame state is not forwarded on either path.
  if (cameraStateTimerRunning(cameraID) || state == kStateFirstFrame) return;
  if (QuillonListener* listener = listener_) listener->onCameraState(cameraID.c_str(), state);
}

void QuillonImpl::onP2PError(QNCamera* camera, int code) {
  if (!camera) return;
  std::string cameraID = camera->cameraID();
  QN_LOG(1, kLogFacade, "QN Error==>cameraID:%s,errorCode:%d", cameraID.c_str(), code);
  if (QuillonListener* listener = listener_) listener->onP2PError(cameraID.c_str(), code);
}

// The command's own number selects the callback, so it must equal the response number given to
// postCommand. The callback receives the command's own payload pointer, not a copy, and the
// command is not deleted here.
void QuillonImpl::onCommandResponse(QNCamera* camera, P2PCommand* command, int result) {
  if (!camera || !command) return;
  if (QuillonResultCallback callback = responseCallback(command->commandType()))
    callback(camera->cameraID().c_str(), result, command->payload(), command->payloadSize());
}

void QuillonImpl::onConnectResult(QNCamera* camera, int value, bool attempted) {
  if (!camera) return;
  if (QuillonListener* listener = listener_) listener->onConnectResult(camera->cameraID().c_str(), value, attempted);
}

void QuillonImpl::onRecvVideoFrame(QNCamera*, QNVideoFrame* frame) {
  // Read once into a local, so the test and the call see the same pointer. The frame passes to the
  // listener, which then has to dispose of it; without a listener it is deleted here. Audio frames
  // follow the same rule.
  QuillonListener* listener = listener_;
  if (listener)
    listener->onVideoFrame(frame);
  else
    delete frame;
}

void QuillonImpl::onRecvAudioFrame(QNCamera*, QNAudioFrame* frame) {
  QuillonListener* listener = listener_;
  if (listener)
    listener->onAudioFrame(frame);
  else
    delete frame;
}

// Frees sessions for the given camera by disconnecting others of its type that are connected and
// have cameraFlags 0. With count 2 and three such cameras, the first two are disconnected and the
// third stays.
void QuillonImpl::onSessionTooMany(QNCamera* camera, int count, bool asynchronous) {
  if (!camera || count <= 0) return;
  for (auto& other : cameras_->listCameras(camera->p2pType)) {
    if (other.get() == camera) continue;
    P2PEngine* engine = engines_->findEngine(other->p2pType);
    if (!engine || !engine->isConnected(other.get()) || other->cameraFlags != 0) continue;
    // The asynchronous form only queues the disconnect, so this call does not wait for it; the
    // sessions may still be open on return.
    int rc = asynchronous ? postToCamera(*other, new QNMessage(kMsgDisconnect))
                          : disconnectCamera(other->cameraID().c_str());
    // Only successes count. The error codes are negative, so after a failure the loop tries the
    // next camera, and it may end with fewer than count disconnected.
    if (rc >= 0 && --count == 0) break;
  }
}

}  // namespace quillon
