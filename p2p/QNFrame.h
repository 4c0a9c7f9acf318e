// Frame records. Video and audio records are handed to the host's listener, which owns them from then on and
// releases them with delete (the destructor frees the data). The fields keep the order and natural alignment
// the host reads them in.
#pragma once

#include <cstdint>

#include "p2p/QNObject.h"

namespace quillon {

constexpr int kQNCameraIDSize = 32;

// The 24-byte frame info of a media packet, in host order.
struct QNFrameInfo {
  uint16_t codec_id = 0;
  uint8_t flags = 0;
  uint8_t byte3 = 0;
  uint8_t byte4 = 0;
  uint8_t byte5 = 0;
  uint16_t seqNumber = 0;
  uint16_t word8 = 0;
  uint16_t word10 = 0;
  uint32_t timestamp = 0;
  uint8_t byte16 = 0;
  uint8_t byte17 = 0;
  uint8_t reserved[2] = {0, 0};
  uint32_t timestamp_ms = 0;
};
static_assert(sizeof(QNFrameInfo) == 24, "frame info is 24 bytes on the wire");

class QNVideoFrame : public QNObject {
 public:
  QNVideoFrame(const char* cameraID, const uint8_t* bytes, uint32_t size);
  ~QNVideoFrame() override;
  QNVideoFrame(const QNVideoFrame&) = delete;
  QNVideoFrame& operator=(const QNVideoFrame&) = delete;

  char cameraID[kQNCameraIDSize] = {};
  uint8_t* data = nullptr;
  uint32_t dataSize = 0;
  uint16_t seqNumber = 0;
  uint32_t timestamp = 0;
  uint32_t timestamp_ms = 0;
  uint32_t infoWord8 = 0;
  uint32_t infoWord10 = 0;
  uint32_t infoByte4Bit7 = 0;
  uint32_t infoByte4Low = 0;
  uint32_t infoByte4Bit5 = 0;
  uint32_t infoByte4Bit4 = 0;
  uint32_t infoByte17 = 0;
  uint8_t sessionCount = 0;
  uint8_t infoByte3Zero = 0;
  uint8_t isIFrame = 0;
  uint8_t infoByte16Set = 0;
  uint16_t codec_id = 0;
};

class QNAudioFrame : public QNObject {
 public:
  QNAudioFrame(const char* cameraID, const uint8_t* bytes, uint32_t size);
  ~QNAudioFrame() override;
  QNAudioFrame(const QNAudioFrame&) = delete;
  QNAudioFrame& operator=(const QNAudioFrame&) = delete;

  char cameraID[kQNCameraIDSize] = {};
  uint8_t* data = nullptr;
  uint32_t reserved = 0;
  uint32_t dataSize = 0;
  uint16_t seqNumber = 0;
  uint32_t timestamp = 0;
  uint32_t timestamp_ms = 0;
  int codec = 0;
  int sampleRate = 0;
  int channels = 0;
  int bitsPerSample = 0;
};

// Talk audio on its way to the talk camera.
class QNTalkFrame : public QNObject {
 public:
  QNTalkFrame(const uint8_t* bytes, uint32_t size);
  ~QNTalkFrame() override;
  QNTalkFrame(const QNTalkFrame&) = delete;
  QNTalkFrame& operator=(const QNTalkFrame&) = delete;

  uint8_t* data = nullptr;
  uint32_t dataSize = 0;
  QNFrameInfo frameInfo;
};

}  // namespace quillon
