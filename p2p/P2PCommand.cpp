/*
 * Builds the payloads of requests and counts their references. A new command starts with one
 * reference, held by whoever created it, and the release that takes the count to zero frees the
 * command together with its payload.
 */
#include "p2p/P2PCommand.h"

#include <cstring>

namespace quillon {

P2PCommand::P2PCommand(int commandType, int size) : commandType_(commandType) {
  if (size > 0) {
    payload_ = new uint8_t[static_cast<size_t>(size) + 4]();
    payloadSize_ = size;
  }
}

P2PCommand::~P2PCommand() { delete[] payload_; }

P2PCommand* P2PCommand::create(int commandType, int size) { return new P2PCommand(commandType, size); }

P2PCommand* P2PCommand::createFrom(int commandType, const void* bytes, int size) {
  P2PCommand* command = new P2PCommand(commandType, bytes ? size : 0);
  // Null bytes made the size 0, so there is no payload and nothing is copied.
  if (command->payload_) std::memcpy(command->payload_, bytes, static_cast<size_t>(size));
  return command;
}

void P2PCommand::addRef() { refCount_.fetch_add(1); }

void P2PCommand::release() {
  if (refCount_.fetch_sub(1) == 1) delete this;
}

void P2PCommand::putU32(int offset, uint32_t value) {
  // The spare bytes don't count: in an 8-byte payload, offset 4 is the last one accepted.
  if (offset < 0 || offset + 4 > payloadSize_) return;
  std::memcpy(payload_ + offset, &value, 4);
}

void P2PCommand::putU8(int offset, uint8_t value) {
  if (offset < 0 || offset >= payloadSize_) return;
  payload_[offset] = value;
}

uint32_t P2PCommand::getU32(int offset) const {
  uint32_t value = 0;
  if (offset >= 0 && offset + 4 <= payloadSize_) std::memcpy(&value, payload_ + offset, 4);
  return value;
}

}  // namespace quillon
