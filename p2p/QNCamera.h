// Registered cameras. Numeric fields that several threads touch are atomic; texts are read and written through
// accessors under the record's own field lock. The camera lock (lock/tryLock/unlock) covers connect and
// disconnect only.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "p2p/QNLock.h"
#include "p2p/QNObject.h"

namespace quillon {

class QNThreadWindows;
class QNVideoFrame;
class P2PCommand;

enum QNCameraState {
  kStateRegistered = 10,
  kStateConnecting = 30,
  kStateConnectFailed = 35,
  kStateSessionUp = 50,
  kStateReceiving = 80,
  kStateVideoFailed = 85,
  kStateVideoStarted = 90,
  kStateFirstFrame = 99,
};

enum QNCameraFlag : uint8_t {
  kFlagVideoStartPending = 0x01,
  kFlagVideoOn = 0x02,
  kFlagAudioOn = 0x04,
  kFlagTalkOn = 0x08,
  kFlagPlayback = 0x10,
};

class QNCamera : public QNObject {
 public:
  QNCamera();
  ~QNCamera() override;
  QNCamera(const QNCamera&) = delete;
  QNCamera& operator=(const QNCamera&) = delete;

  // State at or above 80 and not 85.
  virtual bool isConnected();
  // Back to a registered, unconnected camera (state 10, no flags, no session password).
  virtual void reset();
  virtual bool needsAuth();
  virtual bool isEncrypted();
  virtual void lock();
  virtual bool tryLock();
  virtual void unlock();

  std::string cameraID() const;
  std::string reservedText() const;
  std::string password() const;
  std::string sessionPassword() const;
  std::string authNonce() const;
  std::string authInfo() const;
  std::string authSuffix() const;
  void setCameraID(const std::string& value);
  void setReservedText(const std::string& value);
  void setPassword(const std::string& value);
  void setSessionPassword(const std::string& value);
  void setAuthNonce(const std::string& value);
  void setAuthInfo(const std::string& value);
  void setAuthSuffix(const std::string& value);

  bool hasFlags(uint8_t bits) const { return (cameraFlags & bits) != 0; }
  void setFlags(uint8_t bits) { cameraFlags.fetch_or(bits); }
  void clearFlags(uint8_t bits) { cameraFlags.fetch_and(static_cast<uint8_t>(~bits)); }

  std::atomic<int> p2pType{0};
  std::atomic<uint8_t> curSessionCount{0};
  std::atomic<uint8_t> nextSessionCount{0};
  std::atomic<int> state{kStateRegistered};
  std::atomic<int> connectMode{0};
  std::atomic<int> streamType{0};
  std::atomic<uint8_t> cameraFlags{0};
  std::atomic<bool> wakeUp{false};
  std::atomic<uint16_t> lastVideoSeqNumber{0};
  std::atomic<bool> encryptedMedia{false};
  std::atomic<int> talkParam{1};
  // The camera's message-loop thread; created once by the first registration, owned by the record.
  std::unique_ptr<QNThreadWindows> thread;
  // True while this camera holds one unit of its engine's open-session count, so that it is given back once.
  std::atomic<bool> holdsSessionCount{false};

 protected:
  mutable QNLock fieldLock_;

 private:
  QNLock cameraLock_;
  std::string cameraID_;
  std::string reservedText_;
  std::string password_;
  std::string sessionPassword_;
  std::string authNonce_;
  std::string authInfo_;
  std::string authSuffix_;
};

// A camera reached over TNP (p2pType 0).
class TNPCamera : public QNCamera {
 public:
  TNPCamera();
  // Stops the receive threads, drops queued frames and gives back the pending commands.
  ~TNPCamera() override;

  // A session handle at 0 or above.
  bool isConnected() override;
  // Also forgets the session and restarts command numbering; pending commands stay.
  void reset() override;

  virtual void clearVideoQueue();
  virtual void lockVideoQueue();
  virtual bool tryLockVideoQueue();
  virtual void unlockVideoQueue();
  virtual QNThreadWindows* getReceiveThread(int channel);

  std::string serverString() const;
  std::string p2pKey() const;
  void setServerString(const std::string& value);
  void setP2PKey(const std::string& value);

  std::atomic<int> sessionID{-100};
  std::atomic<uint8_t> tnpVersion{2};
  std::atomic<uint16_t> commandNumber{0};
  // Receive loops by channel; written by the camera thread under the camera lock.
  std::map<int, QNThreadWindows*> receiveThreads;
  // Frames waiting for their turn, guarded by the video queue lock.
  std::deque<QNVideoFrame*> videoFrameQueue;
  // Requests sent and not yet answered (one reference each), guarded by pendingLock.
  std::map<uint16_t, P2PCommand*> pendingCommands;
  QNLock pendingLock;

 private:
  QNLock videoQueueLock_;
  std::string serverString_;
  std::string p2pKey_;
};

}  // namespace quillon
