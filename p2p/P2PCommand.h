// One TNP request or response: a number and an owned payload, shared by reference count between the sender and
// the table of requests waiting for their answer.
#pragma once

#include <atomic>
#include <cstdint>

#include "p2p/QNObject.h"

namespace quillon {

class P2PCommand : public QNObject {
 public:
  // A payload of size bytes (plus 4 spare), all zero; no payload for a size of 0 or below.
  static P2PCommand* create(int commandType, int size);
  // A copy of the bytes followed by a zero byte.
  static P2PCommand* createFrom(int commandType, const void* bytes, int size);

  void addRef();
  // Deletes the command when the last reference goes.
  void release();
  int refCount() const { return refCount_; }

  int commandType() const { return commandType_; }
  uint8_t* payload() { return payload_; }
  const uint8_t* payload() const { return payload_; }
  int payloadSize() const { return payloadSize_; }

  // Payload fields are laid down in host order; out-of-range writes are ignored.
  void putU32(int offset, uint32_t value);
  void putU8(int offset, uint8_t value);
  uint32_t getU32(int offset) const;

 private:
  P2PCommand(int commandType, int size);
  ~P2PCommand() override;

  std::atomic<int> refCount_{1};
  int commandType_;
  uint8_t* payload_ = nullptr;
  int payloadSize_ = 0;
};

}  // namespace quillon
