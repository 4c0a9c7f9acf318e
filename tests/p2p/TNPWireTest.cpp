// The TNP wire format: headers, requests, responses, frame info, the packed date-time and the byte order of
// payload fields per command number.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "p2p/TNPWire.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Payload bytes as the library lays them down: u32 words in host order.
Bytes hostWords(std::initializer_list<uint32_t> words) {
  Bytes bytes(words.size() * 4);
  size_t at = 0;
  for (uint32_t word : words) {
    std::memcpy(bytes.data() + at, &word, 4);
    at += 4;
  }
  return bytes;
}

// The same words big-endian, as they travel.
Bytes wireWords(std::initializer_list<uint32_t> words) {
  Bytes bytes;
  for (uint32_t word : words)
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
  return bytes;
}

TEST(TNPWire, HeaderEncodesBigEndianAndDecodesBack) {
  struct Case {
    TNPHeader header;
    Bytes bytes;
  } cases[] = {
      {{2, 3, 0, 0, 48}, {2, 3, 0, 0, 0, 0, 0, 48}},
      {{1, 2, 7, 0, 0x01020304}, {1, 2, 7, 0, 1, 2, 3, 4}},
      {{3, 0, 255, 9, 0xFFFFFFFF}, {3, 0, 255, 9, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    uint8_t out[kTNPHeaderSize];
    encodeHeader(c.header, out);
    EXPECT_EQ(c.bytes, Bytes(out, out + kTNPHeaderSize));
    TNPHeader back = decodeHeader(c.bytes.data());
    EXPECT_EQ(c.header.tnpVersion, back.tnpVersion);
    EXPECT_EQ(c.header.ioType, back.ioType);
    EXPECT_EQ(c.header.sessionCount, back.sessionCount);
    EXPECT_EQ(c.header.dataSize, back.dataSize);
  }
}

TEST(TNPWire, RequestHeaderCarriesNumbersSizesAndTheAuthField) {
  uint8_t auth[32] = {};
  std::memcpy(auth, "ABCDEFGHabcdefg,0123456789abcde", 31);
  uint8_t out[kTNPCommandHeaderSize];
  encodeRequestHeader(0x1311, 0x0102, 0, 8, auth, out);
  EXPECT_EQ(Bytes(out, out + 8), (Bytes{0x13, 0x11, 0x01, 0x02, 0, 0, 0, 8}));
  EXPECT_EQ(std::memcmp(out + 8, auth, 32), 0);
}

TEST(TNPWire, ResponsesAreCheckedAgainstTheBytesReceived) {
  Bytes body(40, 0);
  body[0] = 0x13, body[1] = 0x01;  // response 0x1301
  body[2] = 0x00, body[3] = 0x05;  // to request number 5
  body[11] = 2;                    // result 2
  TNPResponse response;
  ASSERT_TRUE(decodeResponse(body.data(), 40, response));
  EXPECT_EQ(response.commandType, 0x1301);
  EXPECT_EQ(response.commandNumber, 5);
  EXPECT_EQ(response.result, 2u);
  EXPECT_EQ(response.payloadSize, 0);
  EXPECT_EQ(response.payload, nullptr);

  body[5] = 4;  // an extension of 4 bytes, then a payload of 3
  body.insert(body.end(), {0xE0, 0xE1, 0xE2, 0xE3, 7, 8, 9});
  ASSERT_TRUE(decodeResponse(body.data(), static_cast<int>(body.size()), response));
  ASSERT_EQ(response.payloadSize, 3);
  EXPECT_EQ(response.payload[0], 7);

  EXPECT_FALSE(response.extensionPastEnd);
  EXPECT_FALSE(decodeResponse(body.data(), 39, response));  // shorter than the response header
  body[5] = 200;                                             // extension past the end: no payload, still a reply
  ASSERT_TRUE(decodeResponse(body.data(), static_cast<int>(body.size()), response));
  EXPECT_TRUE(response.extensionPastEnd);
  EXPECT_EQ(response.commandNumber, 5);
  EXPECT_EQ(response.payloadSize, 0);
  EXPECT_EQ(response.payload, nullptr);
  EXPECT_FALSE(decodeResponse(nullptr, 100, response));
}

TEST(TNPWire, FrameInfoWordsAreBigEndianAndSingleBytesStay) {
  Bytes wire = {0x00, 0x8F, 0x05, 0x00, 0xB5, 0x09, 0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04,
                0x11, 0x22, 0x33, 0x44, 0x01, 0x7F, 0x00, 0x00, 0xA0, 0xB0, 0xC0, 0xD0};
  QNFrameInfo info = decodeFrameInfo(wire.data());
  EXPECT_EQ(info.codec_id, 0x8F);
  EXPECT_EQ(info.flags, 0x05);
  EXPECT_EQ(info.byte4, 0xB5);
  EXPECT_EQ(info.byte5, 0x09);
  EXPECT_EQ(info.seqNumber, 0xFFFE);
  EXPECT_EQ(info.word8, 0x0102);
  EXPECT_EQ(info.word10, 0x0304);
  EXPECT_EQ(info.timestamp, 0x11223344u);
  EXPECT_EQ(info.byte16, 0x01);
  EXPECT_EQ(info.byte17, 0x7F);
  EXPECT_EQ(info.timestamp_ms, 0xA0B0C0D0u);
  uint8_t back[kTNPFrameInfoSize];
  encodeFrameInfo(info, back);
  EXPECT_EQ(wire, Bytes(back, back + kTNPFrameInfoSize));
}

TEST(TNPWire, PackedDateTimeIsUtcWithTheYearInHostOrder) {
  uint8_t out[kPackedDateTimeSize];
  packDateTime(out, 1614834367);  // 2021-03-04 05:06:07 UTC
  uint16_t year;
  std::memcpy(&year, out, 2);
  EXPECT_EQ(year, 2021);
  EXPECT_EQ(Bytes(out + 2, out + 8), (Bytes{3, 4, 0, 5, 6, 7}));
}

// Requests are converted host -> network when sent; only the fields of the table, and only inside the payload.
TEST(TNPWire, RequestPayloadsAreConvertedByTheirNumber) {
  struct Case {
    int type;
    Bytes payload;
    Bytes expected;
  } cases[] = {
      {0x1311, hostWords({1, 5}), wireWords({1, 5})},
      {0x1329, hostWords({1}), {1, 0, 0, 0}},  // not in the table
      {0x350, hostWords({3}), wireWords({3})},
      {0x1325, hostWords({1, 2, 3, 4, 5, 6}), wireWords({1, 2, 3, 4, 5, 6})},
      // 0x132B leaves the word at 8 (the session count) as it was laid down.
      {0x132B, hostWords({1, 2, 3, 4, 5, 6, 7}),
       [] {
         Bytes b = wireWords({1, 2, 0, 4, 5, 6, 7});
         uint32_t three = 3;
         std::memcpy(b.data() + 8, &three, 4);
         return b;
       }()},
      {0x4012, hostWords({0x01020304, 9}), wireWords({0x01020304, 9})},
      {0x1FFE, hostWords({7, 7}), [] { Bytes b = wireWords({7}); Bytes h = hostWords({7}); b.insert(b.end(), h.begin(), h.end()); return b; }()},
      {0x1304, Bytes{1, 0}, Bytes{1, 0}},  // the word does not fit: left alone
  };
  for (const auto& c : cases) {
    Bytes payload = c.payload;
    convertPayloadByteOrder(c.type, payload.data(), static_cast<int>(payload.size()), false);
    EXPECT_EQ(c.expected, payload) << std::hex << c.type;
  }
}

TEST(TNPWire, RequestsWithDateTimesConvertWordsAndYears) {
  // 0x318: u32 at 0, the years at 4 and 12. 0x31A: u32 at 0, 4 and 8, u16 at 12. 0x2346: the year at 4 only.
  Bytes search(24, 0);
  uint32_t kind = 111;
  std::memcpy(search.data(), &kind, 4);
  packDateTime(search.data() + 4, 1614834367);
  packDateTime(search.data() + 12, 1614834367 + 86400);
  convertPayloadByteOrder(0x318, search.data(), 24, false);
  EXPECT_EQ(Bytes(search.begin(), search.begin() + 8), (Bytes{0, 0, 0, 111, 0x07, 0xE5, 3, 4}));
  EXPECT_EQ(Bytes(search.begin() + 12, search.begin() + 16), (Bytes{0x07, 0xE5, 3, 5}));

  Bytes stop = hostWords({1, 2, 3, 0x0000BBAA, 0, 0});
  convertPayloadByteOrder(0x31AE, stop.data(), 24, false);
  EXPECT_EQ(Bytes(stop.begin(), stop.begin() + 12), wireWords({1, 2, 3}));
  EXPECT_EQ(Bytes(stop.begin() + 12, stop.begin() + 16), (Bytes{0xBB, 0xAA, 0, 0}));

  Bytes playback = {9, 1, 1, 0};
  playback.resize(12);
  packDateTime(playback.data() + 4, 1614834367);
  convertPayloadByteOrder(0x2346, playback.data(), 12, false);
  EXPECT_EQ(playback, (Bytes{9, 1, 1, 0, 0x07, 0xE5, 3, 4, 0, 5, 6, 7}));
}

// Responses are converted network -> host when received.
TEST(TNPWire, ResponsePayloadsAreConvertedByTheirNumber) {
  auto statusBlock = [](size_t size) {
    Bytes b(size, 0);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i);
    return b;
  };
  auto hostAt = [](const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };

  Bytes small = {1, 2, 3, 4};  // 0x1304 of 4 bytes: its fields lie at 32 to 47
  convertPayloadByteOrder(0x1304, small.data(), 4, true);
  EXPECT_EQ(small, (Bytes{1, 2, 3, 4}));

  Bytes status = statusBlock(48);
  convertPayloadByteOrder(0x130C, status.data(), 48, true);
  EXPECT_EQ(hostAt(status, 32), 0x20212223u);
  EXPECT_EQ(hostAt(status, 44), 0x2C2D2E2Fu);
  EXPECT_EQ(Bytes(status.begin(), status.begin() + 4), (Bytes{0, 1, 2, 3}));

  Bytes full = statusBlock(344), almost = statusBlock(343);
  convertPayloadByteOrder(0x331, full.data(), 344, true);
  convertPayloadByteOrder(0x331, almost.data(), 343, true);
  EXPECT_EQ(hostAt(full, 72), 0x48494A4Bu);
  EXPECT_EQ(Bytes(almost.begin() + 72, almost.begin() + 76), (Bytes{0x48, 0x49, 0x4A, 0x4B}));

  Bytes words = wireWords({1, 2, 3, 4, 5, 6, 7, 8});
  convertPayloadByteOrder(0x1356, words.data(), 32, true);
  EXPECT_EQ(Bytes(words.begin(), words.begin() + 8), wireWords({1, 2}));
  EXPECT_EQ(hostAt(words, 8), 3u);
  EXPECT_EQ(hostAt(words, 28), 8u);

  Bytes pair = {0x12, 0x34, 0x56, 0x78};
  convertPayloadByteOrder(0x4001, pair.data(), 4, true);
  uint16_t first, second;
  std::memcpy(&first, pair.data(), 2);
  std::memcpy(&second, pair.data() + 2, 2);
  EXPECT_EQ(first, 0x1234);
  EXPECT_EQ(second, 0x5678);

  Bytes one = wireWords({9, 9});
  convertPayloadByteOrder(0x1342, one.data(), 8, true);
  EXPECT_EQ(hostAt(one, 0), 9u);
  EXPECT_EQ(Bytes(one.begin() + 4, one.end()), wireWords({9}));

  Bytes none = wireWords({9});
  convertPayloadByteOrder(0x1343, none.data(), 4, true);  // not in the table
  EXPECT_EQ(none, wireWords({9}));
}

TEST(TNPWire, RecordListsConvertTheirCountAndEachRecord) {
  // 0x2348 with count 2: a block of 12 bytes, then two records of 12 (u16 at 0 and u32 at 8 in each).
  Bytes list(36, 0);
  list[1] = 2;
  for (int r = 0; r < 2; ++r) {
    size_t at = 12 + 12 * r;
    list[at] = 0x01, list[at + 1] = static_cast<uint8_t>(0x10 + r);
    list[at + 8] = 0xAA, list[at + 11] = static_cast<uint8_t>(r);
  }
  convertPayloadByteOrder(0x2348, list.data(), 36, true);
  uint16_t count, id;
  uint32_t value;
  std::memcpy(&count, list.data(), 2);
  EXPECT_EQ(count, 2);
  std::memcpy(&id, list.data() + 24, 2);
  std::memcpy(&value, list.data() + 32, 4);
  EXPECT_EQ(id, 0x0111);
  EXPECT_EQ(value, 0xAA000001u);

  // A count larger than the records received converts what is there and nothing past the end.
  Bytes shortList(20, 0);
  shortList[1] = 200;
  shortList[13] = 0x01;
  convertPayloadByteOrder(0x2347, shortList.data(), 20, true);
  std::memcpy(&id, shortList.data() + 12, 2);
  EXPECT_EQ(id, 0x0001);

  // 0x319: the count is the byte at 10; in each record the u16 at 0 and at 10.
  Bytes found(24, 0);
  found[3] = 1, found[10] = 1, found[12] = 0x07, found[13] = 0xE5, found[22] = 0x01, found[23] = 0x02;
  convertPayloadByteOrder(0x319, found.data(), 24, true);
  uint32_t first;
  std::memcpy(&first, found.data(), 4);
  EXPECT_EQ(first, 1u);
  std::memcpy(&id, found.data() + 12, 2);
  EXPECT_EQ(id, 2021);
  std::memcpy(&id, found.data() + 22, 2);
  EXPECT_EQ(id, 0x0102);
}

}  // namespace
}  // namespace quillon::test
