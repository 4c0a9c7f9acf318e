/*
 * Implements the record of one camera and its TNP variant. Texts pass through two helpers that
 * hold the record's field lock just for the copy, while the numeric fields are atomics used
 * directly. The TNP record adds one lock for its frame queue and one for its pending commands, and
 * it frees the receivers, frames and command references it still holds when it is destroyed.
 */
#include "p2p/QNCamera.h"

#include "p2p/P2PCommand.h"
#include "p2p/QNFrame.h"
#include "p2p/QNLog.h"
#include "p2p/QNThread.h"

namespace quillon {
namespace {
// Returns a copy made while the guard is still held, so the caller's string is unaffected by a
// later write to the field.
std::string readText(QNLock& lock, const std::string& field) {
  QNAutoLock guard(lock);
  return field;
}

void writeText(QNLock& lock, std::string& field, const std::string& value) {
  QNAutoLock guard(lock);
  field = value;
}
}  // namespace

QNCamera::QNCamera() = default;
QNCamera::~QNCamera() = default;

// Reads the atomic once so that both tests see the same value: 80, 90 and 99 count as connected,
// 85 and 50 do not.
bool QNCamera::isConnected() {
  int current = state;
  return current >= kStateReceiving && current != kStateVideoFailed;
}

// The ID, password, stream type and p2pType survive, so the record can be connected again without
// a new registration.
void QNCamera::reset() {
  state = kStateRegistered;
  connectMode = 0;
  cameraFlags = 0;
  curSessionCount = 0;
  nextSessionCount = 0;
  setSessionPassword("");
  lastVideoSeqNumber = 0;
}

bool QNCamera::needsAuth() { return !password().empty(); }
// Media counts as encrypted only when a password is set too; the encryptedMedia flag alone is not
// enough.
bool QNCamera::isEncrypted() { return needsAuth() && encryptedMedia; }

void QNCamera::lock() {
  // The ID is copied first, so the field lock is already released when this thread blocks on the
  // camera lock.
  std::string id = cameraID();
  QN_LOG(0, 10, "lock CameraID:%s...", id.c_str());
  cameraLock_.lock();
  QN_LOG(0, 10, "lock CameraID:%s end", id.c_str());
}

bool QNCamera::tryLock() { return cameraLock_.tryLock(); }

void QNCamera::unlock() {
  std::string id = cameraID();
  QN_LOG(0, 10, "unlock CameraID:%s...", id.c_str());
  cameraLock_.unlock();
  QN_LOG(0, 10, "unlock CameraID:%s...", id.c_str());
}

std::string QNCamera::cameraID() const { return readText(fieldLock_, cameraID_); }
std::string QNCamera::reservedText() const { return readText(fieldLock_, reservedText_); }
std::string QNCamera::password() const { return readText(fieldLock_, password_); }
std::string QNCamera::sessionPassword() const { return readText(fieldLock_, sessionPassword_); }
std::string QNCamera::authNonce() const { return readText(fieldLock_, authNonce_); }
std::string QNCamera::authInfo() const { return readText(fieldLock_, authInfo_); }
std::string QNCamera::authSuffix() const { return readText(fieldLock_, authSuffix_); }
void QNCamera::setCameraID(const std::string& v) { writeText(fieldLock_, cameraID_, v); }
void QNCamera::setReservedText(const std::string& v) { writeText(fieldLock_, reservedText_, v); }
void QNCamera::setPassword(const std::string& v) { writeText(fieldLock_, password_, v); }
void QNCamera::setSessionPassword(const std::string& v) { writeText(fieldLock_, sessionPassword_, v); }
void QNCamera::setAuthNonce(const std::string& v) { writeText(fieldLock_, authNonce_, v); }
void QNCamera::setAuthInfo(const std::string& v) { writeText(fieldLock_, authInfo_, v); }
void QNCamera::setAuthSuffix(const std::string& v) { writeText(fieldLock_, authSuffix_, v); }

TNPCamera::TNPCamera() = default;

// Receivers go before the queue and the pending commands. Commands are released rather than
// deleted because the map holds just one reference to each.
TNPCamera::~TNPCamera() {
  for (auto& [channel, receiver] : receiveThreads) delete receiver;
  receiveThreads.clear();
  clearVideoQueue();
  QNAutoLock guard(pendingLock);
  for (auto& [number, command] : pendingCommands) command->release();
  pendingCommands.clear();
}

// Handle 0 is a valid session; the -100 set by reset reads as unconnected.
bool TNPCamera::isConnected() { return sessionID >= 0; }

void TNPCamera::reset() {
  QNCamera::reset();
  sessionID = -100;
  commandNumber = 0;
}

// Takes the queue lock itself. A thread already inside lockVideoQueue may still call this, since a
// critical section can be re-entered by its owner.
void TNPCamera::clearVideoQueue() {
  QNAutoLock guard(videoQueueLock_);
  for (QNVideoFrame* frame : videoFrameQueue) delete frame;
  videoFrameQueue.clear();
}

void TNPCamera::lockVideoQueue() { videoQueueLock_.lock(); }
bool TNPCamera::tryLockVideoQueue() { return videoQueueLock_.tryLock(); }
void TNPCamera::unlockVideoQueue() { videoQueueLock_.unlock(); }

// Gives a borrowed pointer, or null for a channel without a receiver; the map keeps ownership. No
// lock is taken here.
QNThreadWindows* TNPCamera::getReceiveThread(int channel) {
  auto it = receiveThreads.find(channel);
  return it == receiveThreads.end() ? nullptr : it->second;
}

std::string TNPCamera::serverString() const { return readText(fieldLock_, serverString_); }
std::string TNPCamera::p2pKey() const { return readText(fieldLock_, p2pKey_); }
void TNPCamera::setServerString(const std::string& v) { writeText(fieldLock_, serverString_, v); }
void TNPCamera::setP2PKey(const std::string& v) { writeText(fieldLock_, p2pKey_, v); }

}  // namespace quillon
