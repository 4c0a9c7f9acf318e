// The TNP wire format: the 8-byte packet header, command requests and responses on channel 0, the 24-byte
// frame info of media packets, the packed date-time, and the per-command byte order of payload fields. Header
// fields are big-endian; payload fields only where convertPayloadByteOrder says so.
#pragma once

#include <cstdint>
#include <ctime>

#include "p2p/QNFrame.h"

namespace quillon {

constexpr int kTNPHeaderSize = 8;
constexpr int kTNPCommandHeaderSize = 40;
// The command header carries a payload's size in 16 bits.
constexpr int kTNPMaxPayloadSize = 0xFFFF;
constexpr int kTNPFrameInfoSize = 24;
constexpr int kTNPAuthFieldOffset = 8;
constexpr int kPackedDateTimeSize = 8;

enum TNPChannel { kChannelCommand = 0, kChannelAudio = 1, kChannelVideoFirst = 2, kChannelVideoLast = 5 };
enum TNPIoType : uint8_t { kIoTypeAudio = 2, kIoTypeCommand = 3 };

// Request and response numbers the protocol itself uses.
enum TNPCommandNumber {
  kTNPAuthRequest = 0xFF00,
  kTNPAuthResponse = 0xFF01,
  kTNPInternalResponse = 0xFFFF,
  kTNPStartLiveVideo = 0x2345,
  kTNPStartPlayback = 0x2346,
  kTNPCameraError = 0x2349,
  kTNPVideoRecords = 0x2347,
  kTNPVideoRecordsResponse = 0x2348,
  kTNPRecordSearch = 0x318,
  kTNPRecordSearchResponse = 0x319,
};

struct TNPHeader {
  uint8_t tnpVersion = 0;
  uint8_t ioType = 0;
  uint8_t sessionCount = 0;
  uint8_t reserved = 0;
  uint32_t dataSize = 0;
};

void encodeHeader(const TNPHeader& header, uint8_t out[kTNPHeaderSize]);
TNPHeader decodeHeader(const uint8_t bytes[kTNPHeaderSize]);

// The 40 bytes that open a request: numbers, sizes and the authentication field.
void encodeRequestHeader(uint16_t commandType, uint16_t commandNumber, uint16_t exHeaderSize, uint16_t dataSize,
                         const uint8_t authField[32], uint8_t out[kTNPCommandHeaderSize]);

// A response as received; payload points into the received bytes.
struct TNPResponse {
  uint16_t commandType = 0;
  uint16_t commandNumber = 0;
  uint16_t exHeaderSize = 0;
  uint32_t result = 0;
  const uint8_t* payload = nullptr;
  int payloadSize = 0;
  bool extensionPastEnd = false;  // the extension size ran past the packet: no payload
};

// False when the bytes are shorter than the response header. A response whose extension runs past its end is
// decoded without a payload (extensionPastEnd set), so that the request it answers still completes.
bool decodeResponse(const uint8_t* bytes, int size, TNPResponse& response);

// Frame info between wire order (big-endian words) and host order.
QNFrameInfo decodeFrameInfo(const uint8_t bytes[kTNPFrameInfoSize]);
void encodeFrameInfo(const QNFrameInfo& info, uint8_t out[kTNPFrameInfoSize]);

// u16 year (host order), u8 month, u8 day, u8 0, u8 hour, u8 minute, u8 second of a UTC time.
void packDateTime(uint8_t out[kPackedDateTimeSize], time_t seconds);

// Converts, in place, the payload fields that travel big-endian for this command number: host to network for
// a request being sent (toHost false), network to host for a response received (toHost true). Fields that do
// not lie wholly inside the payload are left alone.
void convertPayloadByteOrder(int commandType, uint8_t* payload, int size, bool toHost);

}  // namespace quillon
