// Messages posted to a camera thread. The thread destroys each message after running it.
#pragma once

#include <cstdint>

#include "p2p/QNObject.h"

namespace quillon {

// Only a pointer is stored here, so the full class is needed just where release is called.
class P2PCommand;

enum QNMessageType {
  kMsgConnect = 0,
  kMsgDisconnect = 1,
  kMsgStartVideo = 2,
  kMsgStopVideo = 3,
  kMsgStartAudio = 4,
  kMsgStopAudio = 5,
  kMsgStartTalkPlain = 6,
  kMsgStopTalkPlain = 7,
  kMsgStartTalk = 8,
  kMsgStopTalk = 9,
  kMsgCommand = 10,
};

// The receiver reads type() to learn which subclass it holds; the virtual destructor of QNObject
// lets it delete any of them through this base.
class QNMessage : public QNObject {
 public:
  explicit QNMessage(int type) : type_(type) {}
  int type() const { return type_; }

 private:
  int type_;
};

class QNConnectMessage : public QNMessage {
 public:
  explicit QNConnectMessage(bool force) : QNMessage(kMsgConnect), force(force) {}
  bool force;
};

class QNStartVideoMessage : public QNMessage {
 public:
  QNStartVideoMessage(uint64_t startTime, int streamType)
      : QNMessage(kMsgStartVideo), startTime(startTime), streamType(streamType) {}
  uint64_t startTime;
  int streamType;
};

// Goes with kMsgStartTalk; kMsgStartTalkPlain has no class of its own here, as it brings no
// values.
class QNStartTalkMessage : public QNMessage {
 public:
  QNStartTalkMessage(int talkParam, int second) : QNMessage(kMsgStartTalk), talkParam(talkParam), second(second) {}
  int talkParam;
  int second;
};

// Carries one reference to its command and gives it back when destroyed.
class QNCommandMessage : public QNMessage {
 public:
  // Adds no reference: the message takes over one that the caller already holds.
  explicit QNCommandMessage(P2PCommand* command) : QNMessage(kMsgCommand), command(command) {}
  ~QNCommandMessage() override;
  // A copy would release the same single reference a second time.
  QNCommandMessage(const QNCommandMessage&) = delete;
  QNCommandMessage& operator=(const QNCommandMessage&) = delete;
  P2PCommand* command;
};

}  // namespace quillon
