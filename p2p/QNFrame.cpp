/*
 * Builds the frame records, each with its own heap copy of the payload, so the source buffer can
 * be reused at once. The destructors free that copy.
 */
#include "p2p/QNFrame.h"

#include <cstring>

#include "p2p/QNLog.h"

namespace quillon {
namespace {
void copyCameraID(char (&target)[kQNCameraIDSize], const char* cameraID) {
  // Copies at most 31 characters; the zero-filled array supplies the terminator, and longer IDs
  // are cut.
  if (cameraID) std::strncpy(target, cameraID, kQNCameraIDSize - 1);
}

uint8_t* copyBytes(const uint8_t* bytes, uint32_t size) {
  if (!bytes || size == 0) return nullptr;
  uint8_t* copy = new uint8_t[size];
  std::memcpy(copy, bytes, size);
  return copy;
}
}  // namespace

// The dataSize initializer reads data, so data must stay declared before it. Null bytes or size 0
// leave a null pointer with size 0.
QNVideoFrame::QNVideoFrame(const char* id, const uint8_t* bytes, uint32_t size)
    : data(copyBytes(bytes, size)), dataSize(data ? size : 0) {
  copyCameraID(cameraID, id);
}
QNVideoFrame::~QNVideoFrame() { delete[] data; }

QNAudioFrame::QNAudioFrame(const char* id, const uint8_t* bytes, uint32_t size)
    : data(copyBytes(bytes, size)), dataSize(data ? size : 0) {
  copyCameraID(cameraID, id);
  // Logs sequence number 0, since the field is assigned only after construction.
  QN_LOG(1, kLogAudio, "create audioFrame(cameraID:%s,seqNumber:%u)", cameraID, static_cast<unsigned>(seqNumber));
}
QNAudioFrame::~QNAudioFrame() {
  QN_LOG(1, kLogAudio, "delete audioFrame(cameraID:%s,seqNumber:%u)", cameraID, static_cast<unsigned>(seqNumber));
  delete[] data;
}

QNTalkFrame::QNTalkFrame(const uint8_t* bytes, uint32_t size) : data(copyBytes(bytes, size)), dataSize(data ? size : 0) {}
QNTalkFrame::~QNTalkFrame() { delete[] data; }

}  // namespace quillon
