// The interface of libQuillonForWindows for its host. The host loads the library, looks up getQuillon, calls it
// with its listener and then works through the returned Quillon. The order of the operations below is part of
// the contract with the host: never reorder, insert or remove one.
//
// Texts passed in are copied. Video and audio frames handed to the listener belong to the host, which releases
// them with delete. A payload handed to a result callback belongs to the library and is valid during the call.
// Results: 0 or above is success; -10000 to -10014 are the library's checks, -3011 to -3101 the camera
// protocol's, other negatives come from the P2P session library.
#pragma once

#include <cstdint>

#include "p2p/QNFrame.h"
#include "p2p/QNResult.h"

#define QUILLON_EXPORT __attribute__((visibility("default")))

namespace quillon {

typedef void (*QuillonResultCallback)(const char* cameraID, int result, void* payload, int payloadSize);

// Shares of relayed cameras' video requests moved to stream 2, by time of day. Copied whole.
struct RelayStreamPolicy {
  int32_t defaultPercent;
  int32_t windowPercent;
  struct Window {
    uint32_t start;  // seconds since local midnight, both ends included
    uint32_t end;
  } windows[5];  // a window {0, 0} ends the list
};
static_assert(sizeof(RelayStreamPolicy) == 48, "the host passes a 48-byte record");

// Implemented by the host. Called on library threads, possibly on several at once: camera threads (connect
// results, message callbacks), receive threads (frames, command results, onP2PError) and the timer thread
// (deferred states).
//
// Calls back into the library from inside a listener operation or a result callback: every operation may be
// called there, disconnectCamera of the callback's own camera included, since the library never waits for the
// thread that calls it. On a receive thread disconnectCamera is posted to the camera's thread instead of run at
// once: it returns 0 when posted, and the disconnect happens after the callback has returned, before any
// connect or request posted later. A registerCamera that changes the type of a camera with a session is
// refused there (its session must be closed first, which a receive thread cannot wait for). What the host
// must not do is wait inside a callback for another of its threads that is itself calling the library.
class QuillonListener {
 public:
  virtual void onCameraState(const char* cameraID, int state) = 0;
  virtual void onP2PError(const char* cameraID, int errorCode) = 0;
  // value: the camera's connect mode (0 direct, 1 relay, 3 third mode) or a negative error; attempted is false
  // when the camera was already connected.
  virtual void onConnectResult(const char* cameraID, int value, bool attempted) = 0;
  virtual void onVideoFrame(QNVideoFrame* frame) = 0;
  virtual void onAudioFrame(QNAudioFrame* frame) = 0;
  virtual void onStreamDowngrade(const char* cameraID, int drawn) = 0;

 protected:
  ~QuillonListener() = default;
};

class Quillon {
 public:
  virtual int init() = 0;
  virtual void uninit() = 0;
  // A type change of a camera with a session disconnects it first.
  virtual void registerCamera(const char* cameraID, int p2pType, const char* reservedText, const char* password,
                              bool wakeUp, const char* serverString, const char* p2pKey) = 0;
  virtual void reservedOperation() = 0;
  virtual int connectCamera(const char* cameraID, bool force) = 0;
  // Runs at once on the caller's thread, except on a receive thread (see QuillonListener).
  virtual int disconnectCamera(const char* cameraID) = 0;
  virtual bool isConnected(const char* cameraID) = 0;
  // startTime: seconds since 1970, 0 for live video.
  virtual int startVideoAt(const char* cameraID, uint64_t startTime, int streamType,
                           QuillonResultCallback callback) = 0;
  virtual int startVideo(const char* cameraID, int streamType, QuillonResultCallback callback) = 0;
  virtual int stopVideo(const char* cameraID) = 0;
  virtual int startAudio(const char* cameraID, QuillonResultCallback callback) = 0;
  virtual int stopAudio(const char* cameraID) = 0;
  virtual int unsupportedA(const char* cameraID, int value, QuillonResultCallback callback) = 0;
  virtual int unsupportedB(const char* cameraID, int value, QuillonResultCallback callback) = 0;
  virtual int startTalk(const char* cameraID, int talkParam, int reserved, QuillonResultCallback callback) = 0;
  virtual int stopTalk(const char* cameraID) = 0;
  virtual void sendTalkAudio(const uint8_t* audio, int size, bool withPrefix) = 0;

  // Camera commands: one request each; the callback hears the camera's response.
  virtual int request0330(const char* cameraID, QuillonResultCallback callback) = 0;
  virtual int request1300(const char* cameraID, QuillonResultCallback callback) = 0;
  virtual int requestVideoRecords(const char* cameraID, QuillonResultCallback callback) = 0;
  virtual int switchStream(const char* cameraID, int streamType, QuillonResultCallback callback) = 0;
  virtual int request1329(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request1321(const char* cameraID, int val, int ignored1, int ignored2,
                          QuillonResultCallback callback) = 0;
  // -10007 for a text of 65,535 bytes or more (it travels with its zero byte).
  virtual int request1302(const char* cameraID, const char* text, QuillonResultCallback callback) = 0;
  virtual int request1308(const char* cameraID) = 0;
  virtual int request1309(const char* cameraID, QuillonResultCallback callback) = 0;
  virtual int request1304(const char* cameraID, int byte, QuillonResultCallback callback) = 0;
  virtual int request1305(const char* cameraID, int byte, QuillonResultCallback callback) = 0;
  virtual int request131F(const char* cameraID, int byte, QuillonResultCallback callback) = 0;
  virtual int request130A(const char* cameraID, int byte, QuillonResultCallback callback) = 0;
  virtual int request1315(const char* cameraID, int byte, QuillonResultCallback callback) = 0;
  virtual int request132D(const char* cameraID, int flag, QuillonResultCallback callback) = 0;
  virtual int request132F(const char* cameraID, int flag, QuillonResultCallback callback) = 0;
  virtual int request1325(const char* cameraID, int byte, int val, uint64_t a, uint64_t b,
                          QuillonResultCallback callback) = 0;
  virtual int request1327(const char* cameraID, QuillonResultCallback callback) = 0;
  virtual int request132B(const char* cameraID, int val, int val2, uint64_t a, uint64_t b,
                          QuillonResultCallback callback) = 0;
  virtual int request1335(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request1331(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request1333(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request1337(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request1339(const char* cameraID, QuillonResultCallback callback) = 0;
  virtual int request1341(const char* cameraID, QuillonResultCallback callback) = 0;
  virtual int request1343(const char* cameraID, QuillonResultCallback callback) = 0;
  virtual int request133F(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request1347(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request1349(const char* cameraID, QuillonResultCallback callback) = 0;
  virtual int request1345(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request03C0(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request133B(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request133D(const char* cameraID, QuillonResultCallback callback) = 0;
  virtual int request134F(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request1351(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request1355(const char* cameraID, QuillonResultCallback callback) = 0;
  virtual int request4000(const char* cameraID, QuillonResultCallback callback) = 0;
  virtual int request4002(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request4006(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request4007(const char* cameraID, int val, int val2, QuillonResultCallback callback) = 0;
  virtual int request4009(const char* cameraID, int val, int val2, QuillonResultCallback callback) = 0;
  virtual int request400B(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request4010(const char* cameraID, int val, QuillonResultCallback callback) = 0;
  virtual int request4012(const char* cameraID, int val, int val2) = 0;
  virtual int request4013(const char* cameraID) = 0;
  virtual int request4014(const char* cameraID) = 0;
  virtual int request4015(const char* cameraID, int val, int val2) = 0;

  virtual void setLogLevel(int level) = 0;
  virtual void setLogMask(int mask) = 0;
  virtual void setRelayStreamPolicy(const RelayStreamPolicy* policy) = 0;
  // -10007 for more than 65,535 bytes.
  virtual int sendRawCommand(const char* cameraID, const void* bytes, int size, QuillonResultCallback callback) = 0;

 protected:
  ~Quillon() = default;  // the object lives until the process ends
};

typedef Quillon* (*GetQuillonFunction)(QuillonListener* listener);

}  // namespace quillon

// The library's one export. The first call creates the interface object; every call stores the listener if
// none is stored yet and returns the same object.
extern "C" QUILLON_EXPORT quillon::Quillon* getQuillon(quillon::QuillonListener* listener);
