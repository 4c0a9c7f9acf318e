// One open session: a connected socket carrying eight channels, with a receive thread that sorts incoming
// frames into per-channel buffers and a send thread that empties the write queue. Both ends (the client API
// and the device side) use it.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pppp/Net.h"
#include "platform/pppp/PPPP_API.h"

namespace pppp {

struct SessionSetup {
  int fd = -1;  // connected, non-blocking; the session owns it from now on
  uint8_t role = PPPP_ROLE_CLIENT;
  uint8_t mode = PPPP_MODE_DIRECT;
  bool wakeUp = false;
  std::string cameraId;
  uint32_t connectTimeMs = 0;
};

class Session {
 public:
  // Bytes one channel may hold unread before the receive thread stops taking frames off the connection
  // (more when a read waits for a larger block).
  static constexpr size_t kReceiveLimit = 4 * 1024 * 1024;

  explicit Session(SessionSetup setup);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts the receive and send threads: 0, or ERROR_PPPP_OUT_OF_RESOURCES.
  int start();

  // PPPP_Read and PPPP_Write semantics; a write waits up to timeoutMs for room in the queue.
  int read(uint8_t channel, char* buffer, int32_t* size, uint32_t timeoutMs);
  int write(uint8_t channel, const char* data, int32_t size, uint32_t timeoutMs);
  int check(PPPP_SessionInfo* info) const;
  int buffered(uint8_t channel, uint32_t* toWrite, uint32_t* toRead) const;
  // 0 while open, else the code reads end with.
  int status() const;

  // Sends what is queued, then ends the connection in order: the peer's reads drain and return
  // ERROR_PPPP_SESSION_CLOSED. Our own reads and writes return that code at once.
  void closeGracefully();
  // Ends the session now: blocked reads return ERROR_PPPP_SESSION_CLOSED, queued writes are dropped.
  void forceClose();
  // Resets the connection without an orderly end (the peer sees ERROR_PPPP_SESSION_LOST).
  void drop();
  // While stalled the session neither takes frames off the connection nor sends: a peer that stopped answering.
  void setStalled(bool stalled);

 private:
  struct Chunk {
    std::vector<char> bytes;
    size_t offset = 0;
  };
  struct Channel {
    std::deque<Chunk> chunks;
    size_t bytes = 0;        // unread bytes in chunks
    size_t queued = 0;       // bytes of this channel waiting to be sent
    int waiters = 0;         // reads waiting for more
    size_t largestWant = 0;  // the largest size a waiting read asked for
  };
  struct OutFrame {
    std::vector<uint8_t> bytes;  // header and payload
    uint8_t channel = 0;
    size_t payload = 0;
  };

  void receiveLoop();
  void sendLoop();
  bool receiveOneFrame();
  // Records how the session ended (the first code stays) and wakes every waiter; caller holds mutex_.
  void endLocked(int code);
  void stop(bool reset);
  bool channelFull(const Channel& c) const;
  static void takeBytes(Channel& c, char* out, size_t n);
  static bool validChannel(uint8_t channel) { return channel < PPPP_CHANNEL_COUNT; }

  const SessionSetup setup_;
  const net::Clock::time_point openedAt_;
  int wakeFd_ = -1;
  net::Endpoints endpoints_;

  mutable std::mutex mutex_;
  std::condition_variable dataArrived_;  // reads
  std::condition_variable roomForData_;  // the receive thread: a channel was read or a waiter wants more
  std::condition_variable frameQueued_;  // the send thread
  std::condition_variable roomInQueue_;  // writes waiting for the queue
  std::array<Channel, PPPP_CHANNEL_COUNT> channels_;
  std::deque<OutFrame> sendQueue_;
  size_t queuedTotal_ = 0;
  int endCode_ = 0;          // 0 while open
  bool closedHere_ = false;  // closed by this end: reads return at once
  bool finishing_ = false;   // closing in order: the send thread empties the queue, then ends sending
  bool stopping_ = false;    // the threads are to leave
  bool stalled_ = false;

  std::mutex stopMutex_;  // one stop at a time; the threads are joined once
  bool stopped_ = false;
  std::thread receiver_;
  std::thread sender_;
};

}  // namespace pppp
