/*
 * Moves data over an established session and checks order, completeness, time-outs, the different
 * ways a session ends, and a full write queue. Each test opens a Pair: the client's end is driven
 * through the PPPP_ calls on its handle, the device's end through its DeviceSession. Bytes cross
 * threads on the way, so where a step depends on their arrival, the test first polls
 * PPPP_Check_Buffer until it shows them.
 */
#include <future>

#include "platform/pppp/Session.h"

#include "PpppFixture.h"

namespace pppp::test {
namespace {

using PpppSession = PpppTest;

TEST_F(PpppSession, ChannelsKeepTheirOwnOrderInBothDirections) {
  auto device = startDevice();
  auto s = open(*device);
  // Interleave writes over all eight channels; each channel must read back its own messages in order.
  for (int round = 0; round < 3; ++round)
    for (uint8_t ch = 0; ch < PPPP_CHANNEL_COUNT; ++ch) {
      // The length of 4 used below holds only while channel and round are single digits, as in
      // "c2r1" for channel 2, round 1.
      std::string toDevice = "c" + std::to_string(ch) + "r" + std::to_string(round);
      std::string toClient = "d" + std::to_string(ch) + "r" + std::to_string(round);
      ASSERT_EQ(PPPP_Write(s.handle, ch, toDevice.data(), 4), 4);
      ASSERT_EQ(s.device->write(ch, toClient.data(), 4), 4);
    }
  // Channels are read from 7 down to 0, against the order of writing, so bytes of one channel must
  // not wait for another to be read. The decrement sits in the condition because an unsigned
  // counter never falls below 0.
  for (uint8_t ch = PPPP_CHANNEL_COUNT; ch-- > 0;)
    for (int round = 0; round < 3; ++round) {
      auto suffix = std::to_string(ch) + "r" + std::to_string(round);
      auto atClient = readBytes(s.handle, ch, 4);
      auto atDevice = readBytes(*s.device, ch, 4);
      EXPECT_EQ(atClient.first, 0);
      EXPECT_EQ(atClient.second, bytes("d" + suffix));
      EXPECT_EQ(atDevice.first, 0);
      EXPECT_EQ(atDevice.second, bytes("c" + suffix));
    }
}

TEST_F(PpppSession, MegabyteFramesArriveWhole) {
  auto device = startDevice();
  auto s = open(*device);
  constexpr int32_t kFrame = 1024 * 1024;
  constexpr unsigned kFrames = 3;
  std::vector<std::vector<char>> frames;  // frames[channel - 2][n]
  // Seeds run from 20 to 52 without repeats, so a frame from the wrong channel or round differs
  // from the expected one in its first byte.
  for (uint8_t ch = 2; ch <= 5; ++ch)
    for (unsigned n = 0; n < kFrames; ++n) frames.push_back(pattern(kFrame, ch * 10 + n));
  // Frames lie channel by channel: channel 3, frame 1 is at (3 - 2) * 3 + 1 = 4.
  auto frameOf = [&](uint8_t ch, unsigned n) -> const std::vector<char>& { return frames[(ch - 2) * kFrames + n]; };
  // Four video channels at once, several frames each, as a camera streams them.
  std::vector<std::future<void>> readers;
  // Readers start before the writes, so every channel is being drained while this thread sends.
  // The channel is captured by value because the loop variable changes while the tasks run.
  for (uint8_t ch = 2; ch <= 5; ++ch)
    readers.push_back(std::async(std::launch::async, [&, ch] {
      for (unsigned n = 0; n < kFrames; ++n) {
        auto [rc, got] = readBytes(s.handle, ch, kFrame);
        // A failing ASSERT returns from this lambda only, which works because it returns void; the
        // other readers carry on.
        ASSERT_EQ(rc, 0);
        ASSERT_TRUE(got == frameOf(ch, n)) << "channel " << int(ch) << " frame " << n;
      }
    }));
  for (unsigned n = 0; n < kFrames; ++n)
    for (uint8_t ch = 2; ch <= 5; ++ch) ASSERT_EQ(s.device->write(ch, frameOf(ch, n).data(), kFrame), kFrame);
  for (auto& r : readers) r.get();

  auto upstream = pattern(kFrame, 99);
  ASSERT_EQ(PPPP_Write(s.handle, 1, upstream.data(), kFrame), kFrame);
  auto [rc, got] = readBytes(*s.device, 1, kFrame);
  ASSERT_EQ(rc, 0);
  EXPECT_TRUE(got == upstream);
}

TEST_F(PpppSession, ReadLargerThanTheChannelLimitCompletes) {
  auto device = startDevice();
  auto s = open(*device);
  // One and a half times the receive limit: the read has to take bytes out while more arrive.
  // Waiting until the whole amount is buffered would never end.
  const auto big = static_cast<int32_t>(Session::kReceiveLimit + Session::kReceiveLimit / 2);
  auto data = pattern(static_cast<size_t>(big), 7);
  // The write gets its own thread because it may not finish before the read below makes room.
  auto writer = std::async(std::launch::async, [&] { return s.device->write(3, data.data(), big); });
  auto [rc, got] = readBytes(s.handle, 3, big);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(got == data);
  EXPECT_EQ(writer.get(), big);
}

TEST_F(PpppSession, TimeOutHandsOverWhatArrived) {
  auto device = startDevice();
  auto s = open(*device);
  auto [rc, nothing] = readBytes(s.handle, 0, 8, 0);
  EXPECT_EQ(rc, ERROR_PPPP_TIME_OUT);
  EXPECT_TRUE(nothing.empty());

  ASSERT_EQ(s.device->write(0, "abcde", 5), 5);
  // Without this wait the bytes might come after the 50 ms read has ended, and the partial result
  // would vary from run to run.
  ASSERT_TRUE(eventually([&] {
    uint32_t waiting = 0;
    return PPPP_Check_Buffer(s.handle, 0, nullptr, &waiting) == 0 && waiting == 5;
  }));
  const auto start = std::chrono::steady_clock::now();
  // Asks for 8 bytes with 5 there: the read waits out its full 50 ms, then returns the time-out
  // code together with the 5 bytes.
  auto [late, partial] = readBytes(s.handle, 0, 8, 50);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(late, ERROR_PPPP_TIME_OUT);
  EXPECT_EQ(partial, bytes("abcde"));

  ASSERT_EQ(s.device->write(0, "fgh", 3), 3);
  auto [next, rest] = readBytes(s.handle, 0, 3);
  EXPECT_EQ(next, 0);
  EXPECT_EQ(rest, bytes("fgh")) << "bytes handed over at the time-out are not read twice";
}

TEST_F(PpppSession, ForceCloseEndsEveryBlockedReadAtOnce) {
  auto device = startDevice();
  auto s = open(*device);
  // Six bytes are fewer than the 64 asked for below, so the read on channel 1 blocks like the
  // others although data is waiting.
  ASSERT_EQ(s.device->write(1, "queued", 6), 6);
  std::vector<std::future<int>> reads;
  for (uint8_t ch = 0; ch < 6; ++ch)
    reads.push_back(std::async(std::launch::async, [&, ch] {
      char buffer[64];
      int32_t n = sizeof buffer;
      return PPPP_Read(s.handle, ch, buffer, &n, PPPP_WAIT_FOREVER);
    }));
  ASSERT_TRUE(eventually([&] {
    uint32_t waiting = 0;
    return PPPP_Check_Buffer(s.handle, 1, nullptr, &waiting) == 0 && waiting == 6;
  }));
  EXPECT_EQ(PPPP_ForceClose(s.handle), 0);
  for (auto& r : reads) EXPECT_EQ(r.get(), ERROR_PPPP_SESSION_CLOSED);

  auto [after, none] = readBytes(s.handle, 1, 6);
  EXPECT_EQ(after, ERROR_PPPP_SESSION_CLOSED) << "the bytes left behind are dropped";
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(PPPP_Write(s.handle, 0, "x", 1), ERROR_PPPP_SESSION_CLOSED);
  EXPECT_EQ(PPPP_Check(s.handle, nullptr), ERROR_PPPP_SESSION_CLOSED);

  // The device gets the closed code, not ERROR_PPPP_SESSION_LOST, which is kept for a connection
  // that breaks off.
  auto [atDevice, nothing] = readBytes(*s.device, 0, 4);
  EXPECT_EQ(atDevice, ERROR_PPPP_SESSION_CLOSED) << "the device sees an orderly end";
}

TEST_F(PpppSession, RemoteCloseDrainsThenReportsClosed) {
  auto device = startDevice();
  auto s = open(*device);
  ASSERT_EQ(s.device->write(0, "0123456789", 10), 10);
  s.device->close();
  EXPECT_EQ(s.device->write(0, "x", 1), ERROR_PPPP_SESSION_CLOSED);

  // Unlike a close by the client, a close by the peer leaves received bytes readable. Ten bytes in
  // reads of four give 4, 4, then 2 together with the closed code, then none.
  EXPECT_EQ(readBytes(s.handle, 0, 4), std::make_pair(0, bytes("0123")));
  EXPECT_EQ(readBytes(s.handle, 0, 4), std::make_pair(0, bytes("4567")));
  EXPECT_EQ(readBytes(s.handle, 0, 4), std::make_pair(ERROR_PPPP_SESSION_CLOSED, bytes("89")));
  EXPECT_EQ(readBytes(s.handle, 0, 4), std::make_pair(ERROR_PPPP_SESSION_CLOSED, std::vector<char>{}));
  EXPECT_EQ(readBytes(s.handle, 5, 4).first, ERROR_PPPP_SESSION_CLOSED);
  PPPP_SessionInfo info;
  // The record is filled in even though the call itself returns an error.
  EXPECT_EQ(PPPP_Check(s.handle, &info), ERROR_PPPP_SESSION_CLOSED);
  EXPECT_EQ(info.status, ERROR_PPPP_SESSION_CLOSED);
  EXPECT_EQ(PPPP_ForceClose(s.handle), 0) << "the handle stays until the client closes it";
}

TEST_F(PpppSession, DroppedConnectionEndsWithSessionLost) {
  auto device = startDevice();
  auto s = open(*device);
  ASSERT_EQ(s.device->write(2, "frame", 5), 5);
  // The frame must have reached the client before the drop, since bytes still under way could be
  // lost with the connection.
  ASSERT_TRUE(eventually([&] {
    uint32_t waiting = 0;
    return PPPP_Check_Buffer(s.handle, 2, nullptr, &waiting) == 0 && waiting == 5;
  }));
  auto blocked = std::async(std::launch::async, [&] { return readBytes(s.handle, 0, 8, PPPP_WAIT_FOREVER); });
  s.device->drop();
  // Waiting for this result first makes sure the client has noticed the loss before the next two
  // checks. The read on channel 2 still returns 0 because all 5 bytes were there.
  EXPECT_EQ(blocked.get().first, ERROR_PPPP_SESSION_LOST);
  EXPECT_EQ(readBytes(s.handle, 2, 5), std::make_pair(0, bytes("frame"))) << "what arrived is still handed out";
  EXPECT_EQ(PPPP_Check(s.handle, nullptr), ERROR_PPPP_SESSION_LOST);
}

TEST_F(PpppSession, CheckBufferShowsWritesAPeerDoesNotTake) {
  auto device = startDevice();
  auto s = open(*device);
  s.device->stall(true);
  // Fill the connection until bytes stay queued on channel 1, then until the queue refuses more.
  const auto chunk = pattern(256 * 1024, 1);
  size_t written = 0;
  int rc = 0;
  while ((rc = PPPP_Write(s.handle, 1, chunk.data(), static_cast<int32_t>(chunk.size()))) > 0) {
    written += chunk.size();
    // Ends the test if writes are accepted without limit; otherwise the loop would not stop.
    ASSERT_LT(written, size_t{512} * 1024 * 1024) << "the queue never filled";
  }
  EXPECT_EQ(rc, ERROR_PPPP_BUFFER_FULL);
  uint32_t queued = 0, other = 0;
  ASSERT_EQ(PPPP_Check_Buffer(s.handle, 1, &queued, nullptr), 0);
  ASSERT_EQ(PPPP_Check_Buffer(s.handle, 0, &other, nullptr), 0);
  // Writing is refused once the queue has reached its limit, so the last accepted chunk may carry
  // it past that mark. The count is kept per channel, hence 0 on channel 0.
  EXPECT_GE(queued, PPPP_WRITE_QUEUE_LIMIT);
  EXPECT_EQ(other, 0u);

  // Once the device answers again everything arrives, in order, and the queue empties.
  s.device->stall(false);
  std::vector<char> received(written);
  int32_t n = static_cast<int32_t>(written);
  ASSERT_EQ(s.device->read(1, received.data(), &n, kGenerousMs), 0);
  // Writes are taken whole or not at all, so the total is a multiple of the chunk size and each
  // 256 KiB block must equal the same pattern.
  for (size_t offset = 0; offset < written; offset += chunk.size())
    ASSERT_TRUE(std::equal(chunk.begin(), chunk.end(), received.begin() + static_cast<long>(offset)));
  ASSERT_TRUE(eventually([&] { return PPPP_Check_Buffer(s.handle, 1, &queued, nullptr) == 0 && queued == 0; }));
  EXPECT_EQ(PPPP_Write(s.handle, 1, "more", 4), 4);
}

TEST_F(PpppSession, ArgumentErrors) {
  auto device = startDevice();
  auto s = open(*device);
  char buffer[4];
  int32_t size = 4;
  int32_t negative = -1;
  uint32_t count = 0;
  // The calls run while the table is being built, in the order listed; the loop below only
  // compares stored results. A write of 0 bytes is no error and returns 0, the number written.
  struct Case {
    const char* what;
    int rc;
    int expected;
  } cases[] = {
      {"read channel 8", PPPP_Read(s.handle, 8, buffer, &size, 0), ERROR_PPPP_INVALID_PARAMETER},
      {"read without size", PPPP_Read(s.handle, 0, buffer, nullptr, 0), ERROR_PPPP_INVALID_PARAMETER},
      {"read negative size", PPPP_Read(s.handle, 0, buffer, &negative, 0), ERROR_PPPP_INVALID_PARAMETER},
      {"read into null", PPPP_Read(s.handle, 0, nullptr, &size, 0), ERROR_PPPP_INVALID_PARAMETER},
      {"write channel 8", PPPP_Write(s.handle, 8, "x", 1), ERROR_PPPP_INVALID_PARAMETER},
      {"write negative size", PPPP_Write(s.handle, 0, "x", -1), ERROR_PPPP_INVALID_PARAMETER},
      {"write from null", PPPP_Write(s.handle, 0, nullptr, 1), ERROR_PPPP_INVALID_PARAMETER},
      {"write nothing", PPPP_Write(s.handle, 0, "x", 0), 0},
      {"buffer check channel 8", PPPP_Check_Buffer(s.handle, 8, &count, nullptr), ERROR_PPPP_INVALID_PARAMETER},
      {"read unknown handle", PPPP_Read(s.handle + 100, 0, buffer, &size, 0), ERROR_PPPP_INVALID_SESSION_HANDLE},
      {"write unknown handle", PPPP_Write(-5, 0, "x", 1), ERROR_PPPP_INVALID_SESSION_HANDLE},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rc, c.expected) << c.what;
  EXPECT_EQ(PPPP_Check(s.handle, nullptr), 0) << "the session survives bad calls";
}

}  // namespace
}  // namespace pppp::test
