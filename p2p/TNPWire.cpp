/*
 * Translates between the bytes of TNP packets and host values. Headers and frame info are read and
 * written one byte at a time, which gives the same result on any host, while command payloads are
 * swapped in place from offset tables chosen by command number and direction. Nothing is
 * remembered between calls. The fixed-size encoders and decoders rely on the caller for a buffer
 * of full size; decodeResponse and the payload conversion check the size they are given.
 */
#include "p2p/TNPWire.h"

#include <arpa/inet.h>

#include <cstring>
#include <initializer_list>

namespace quillon {
namespace {

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t readU32(const uint8_t* p) {
  // The casts come before the shifts because a byte of 0x80 or more, promoted to int and shifted
  // by 24, would not fit a signed int. Bytes 00 00 01 2C give 300.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void writeU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void writeU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Byte-order swaps of one field, only when it lies wholly inside the payload. Host and network order differ by
// a swap, so the same operation serves both directions.
class PayloadFields {
 public:
  PayloadFields(uint8_t* payload, int size) : payload_(payload), size_(size) {}

  void u16(int offset) {
    if (!inside(offset, 2)) return;
    uint16_t value;
    // Copied through a local because payload_ + offset need not be aligned for a uint16_t.
    std::memcpy(&value, payload_ + offset, 2);
    value = htons(value);
    std::memcpy(payload_ + offset, &value, 2);
  }
  void u32(int offset) {
    if (!inside(offset, 4)) return;
    uint32_t value;
    std::memcpy(&value, payload_ + offset, 4);
    value = htonl(value);
    std::memcpy(payload_ + offset, &value, 4);
  }
  void u32s(std::initializer_list<int> offsets) {
    for (int offset : offsets) u32(offset);
  }
  // A u16 read in host order (after its conversion); 0 when outside.
  uint16_t hostU16(int offset) const {
    uint16_t value = 0;
    if (inside(offset, 2)) std::memcpy(&value, payload_ + offset, 2);
    return value;
  }
  uint8_t byte(int offset) const { return inside(offset, 1) ? payload_[offset] : 0; }
  int size() const { return size_; }

 private:
  // With a size of 6, a u16 at offset 4 ends at 6 and is swapped; a u32 there would end at 8 and
  // is skipped. Because every access asks here first, the tables can name offsets that a short
  // payload lacks.
  bool inside(int offset, int width) const { return offset >= 0 && offset + width <= size_; }
  uint8_t* payload_;
  int size_;
};

constexpr int kListRecordSize = 12;
// Both list responses have 12 bytes before their first record, and records 12 bytes long.
constexpr int kListFirstRecord = 12;

bool inRange(int value, int first, int last) { return value >= first && value <= last; }

// Numbers not listed here leave the payload as the caller built it, so a new request with
// big-endian fields needs its own case.
void convertRequest(int type, PayloadFields& f) {
  switch (type) {
    case 0x1FF: case 0x350: case 0x3C0: case 0x1304: case 0x1305: case 0x130A: case 0x1315: case 0x131F:
    case 0x1331: case 0x1333: case 0x1335: case 0x1339: case 0x133B: case 0x133D: case 0x133F: case 0x1341:
    case 0x1345: case 0x1347: case 0x1349: case 0x134F: case 0x1351: case 0x1FFE: case 0x4002: case 0x4006:
    case 0x400B: case 0x4010:
      f.u32(0);
      break;
    case 0x1311: case 0x1337: case 0x4007: case 0x4009: case 0x4012: case 0x4015:
      f.u32s({0, 4});
      break;
    case 0x318: case 0x1321:
      f.u32(0);
      f.u16(4);
      f.u16(12);
      break;
    case 0x31A: case 0x31AE:
      f.u32s({0, 4, 8});
      f.u16(12);
      break;
    case 0x1325:
      f.u32s({0, 4, 8, 12, 16, 20});
      break;
    case 0x132B:
      // Offset 8 is left out here, unlike in the case above, so those four bytes go out as the
      // caller stored them.
      f.u32s({0, 4, 12, 16, 20, 24});
      break;
    case 0x2346:
      f.u16(4);
      break;
    default:
      break;
  }
}

bool hasStatusBlock(int type) {
  switch (type) {
    case 0x330: case 0x331: case 0x3C0: case 0x3C1: case 0x1302: case 0x1304: case 0x1305: case 0x130F:
      return true;
    default:
      return inRange(type, 0x130A, 0x130D) || inRange(type, 0x131F, 0x1322) || inRange(type, 0x132D, 0x1336) ||
             inRange(type, 0x133B, 0x1340) || inRange(type, 0x1345, 0x134A) || inRange(type, 0x134F, 0x1352);
  }
}

// The number sets of these branches do not overlap, so their order does not matter; a number in
// none of them leaves the payload untouched.
void convertResponse(int type, PayloadFields& f) {
  if (type == 0x318 || type == 0x319) {
    f.u32s({0, 4});
    int count = f.byte(10);
    // The count comes from the payload, so the size bounds the loop too: with 36 bytes and a count
    // of 5, the records at 12 and 24 are converted and the loop ends at 36.
    for (int i = 0, record = kListFirstRecord; i < count && record < f.size(); ++i, record += kListRecordSize) {
      f.u16(record);
      f.u16(record + 10);
    }
  } else if (type == 0x2347 || type == 0x2348) {
    // Must precede the read of the count below. On a little-endian host, a count of 2 arrives as
    // 00 02 and would read as 512 before the swap.
    f.u16(0);
    int count = f.hostU16(0);
    for (int i = 0, record = kListFirstRecord; i < count && record < f.size(); ++i, record += kListRecordSize) {
      f.u16(record);
      f.u32(record + 8);
    }
  } else if (hasStatusBlock(type)) {
    f.u32s({32, 36, 40, 44});
    // A payload of exactly 344 bytes has a second group of four fields, each 40 bytes after its
    // counterpart in the first (32 + 40 = 72).
    if (f.size() == 344) f.u32s({72, 76, 80, 84});
  } else if (inRange(type, 0x1325, 0x1328)) {
    f.u32s({0, 4, 8, 12, 16, 20});
  } else if (inRange(type, 0x1337, 0x133A) || type == 0x1341 || type == 0x1342) {
    f.u32(0);
  } else if (type == 0x1355 || type == 0x1356) {
    f.u32s({8, 12, 16, 20, 24, 28});
  } else if (inRange(type, 0x4000, 0x4003)) {
    f.u16(0);
    f.u16(2);
  }
}

}  // namespace

void encodeHeader(const TNPHeader& header, uint8_t out[kTNPHeaderSize]) {
  out[0] = header.tnpVersion;
  out[1] = header.ioType;
  out[2] = header.sessionCount;
  out[3] = header.reserved;
  writeU32(out + 4, header.dataSize);
}

TNPHeader decodeHeader(const uint8_t bytes[kTNPHeaderSize]) {
  TNPHeader header;
  header.tnpVersion = bytes[0];
  header.ioType = bytes[1];
  header.sessionCount = bytes[2];
  header.reserved = bytes[3];
  header.dataSize = readU32(bytes + 4);
  return header;
}

void encodeRequestHeader(uint16_t commandType, uint16_t commandNumber, uint16_t exHeaderSize, uint16_t dataSize,
                         const uint8_t authField[32], uint8_t out[kTNPCommandHeaderSize]) {
  writeU16(out, commandType);
  writeU16(out + 2, commandNumber);
  writeU16(out + 4, exHeaderSize);
  writeU16(out + 6, dataSize);
  // The 32 bytes fill offsets 8 to 39, the rest of the header. In a response the result code sits
  // at offset 8 instead.
  std::memcpy(out + kTNPAuthFieldOffset, authField, 32);
}

bool decodeResponse(const uint8_t* bytes, int size, TNPResponse& response) {
  if (!bytes || size < kTNPCommandHeaderSize) return false;
  response.commandType = readU16(bytes);
  response.commandNumber = readU16(bytes + 2);
  response.exHeaderSize = readU16(bytes + 4);
  response.result = readU32(bytes + 8);
  // For a 60-byte packet with an extension of 8, the payload starts at 48 and has 12 bytes. The
  // size comes from the packet length, not from the size field at offset 6. If the extension ends
  // exactly at the packet's end, payload is null but extensionPastEnd stays false.
  int payloadStart = kTNPCommandHeaderSize + response.exHeaderSize;
  response.extensionPastEnd = payloadStart > size;
  response.payloadSize = response.extensionPastEnd ? 0 : size - payloadStart;
  response.payload = response.payloadSize > 0 ? bytes + payloadStart : nullptr;
  return true;
}

QNFrameInfo decodeFrameInfo(const uint8_t bytes[kTNPFrameInfoSize]) {
  QNFrameInfo info;
  info.codec_id = readU16(bytes);
  info.flags = bytes[2];
  info.byte3 = bytes[3];
  info.byte4 = bytes[4];
  info.byte5 = bytes[5];
  info.seqNumber = readU16(bytes + 6);
  info.word8 = readU16(bytes + 8);
  info.word10 = readU16(bytes + 10);
  info.timestamp = readU32(bytes + 12);
  info.byte16 = bytes[16];
  info.byte17 = bytes[17];
  info.reserved[0] = bytes[18];
  info.reserved[1] = bytes[19];
  info.timestamp_ms = readU32(bytes + 20);
  return info;
}

void encodeFrameInfo(const QNFrameInfo& info, uint8_t out[kTNPFrameInfoSize]) {
  writeU16(out, info.codec_id);
  out[2] = info.flags;
  out[3] = info.byte3;
  out[4] = info.byte4;
  out[5] = info.byte5;
  writeU16(out + 6, info.seqNumber);
  writeU16(out + 8, info.word8);
  writeU16(out + 10, info.word10);
  writeU32(out + 12, info.timestamp);
  out[16] = info.byte16;
  out[17] = info.byte17;
  // The reserved bytes are sent as zero whatever info holds, so decoding and encoding again does
  // not preserve them.
  out[18] = 0;
  out[19] = 0;
  writeU32(out + 20, info.timestamp_ms);
}

void packDateTime(uint8_t out[kPackedDateTimeSize], time_t seconds) {
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // tm_year counts from 1900 and tm_mon from 0, hence the additions: time 0 is stored as year
  // 1970, month 1, day 1.
  uint16_t year = static_cast<uint16_t>(utc.tm_year + 1900);
  std::memcpy(out, &year, 2);
  out[2] = static_cast<uint8_t>(utc.tm_mon + 1);
  out[3] = static_cast<uint8_t>(utc.tm_mday);
  out[4] = 0;
  out[5] = static_cast<uint8_t>(utc.tm_hour);
  out[6] = static_cast<uint8_t>(utc.tm_min);
  out[7] = static_cast<uint8_t>(utc.tm_sec);
}

// The direction selects a table, not just a swap: 0x1304 has offset 0 converted in a request, but
// 32 to 44 in a response. Convert each payload once, since a second pass swaps the fields back,
// and for 0x2347 would also take its record count from the wrong byte order.
void convertPayloadByteOrder(int commandType, uint8_t* payload, int size, bool toHost) {
  if (!payload || size <= 0) return;
  PayloadFields fields(payload, size);
  if (toHost)
    convertResponse(commandType, fields);
  else
    convertRequest(commandType, fields);
}

}  // namespace quillon
