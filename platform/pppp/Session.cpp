/*
 * Runs one session over a connected socket with two threads: one takes frames off the socket and
 * files their bytes by channel, the other sends the queued frames. Callers of read and write meet
 * these threads through the channel buffers and the send queue, under mutex_ and its condition
 * variables. The first end code set stays, and setting it wakes all waiters. No bytes move until
 * start() has run, and stop() joins both threads before it closes the socket.
 */
#include "platform/pppp/Session.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/pppp/Wire.h"

namespace pppp {

using net::Io;

Session::Session(SessionSetup setup)
    : setup_(std::move(setup)),
      openedAt_(net::Clock::now()),
      wakeFd_(net::makeWakeFd()),
      endpoints_(net::endpointsOf(setup_.fd)) {}

Session::~Session() { stop(false); }

int Session::start() {
  if (wakeFd_ < 0) return ERROR_PPPP_OUT_OF_RESOURCES;
  try {
    receiver_ = std::thread([this] { receiveLoop(); });
    sender_ = std::thread([this] { sendLoop(); });
  } catch (const std::system_error&) {
    return ERROR_PPPP_OUT_OF_RESOURCES;  // the destructor joins whichever thread did start
  }
  return 0;
}

int Session::read(uint8_t channel, char* buffer, int32_t* size, uint32_t timeoutMs) {
  if (!validChannel(channel) || !size || *size < 0 || (!buffer && *size > 0)) return ERROR_PPPP_INVALID_PARAMETER;
  const size_t want = static_cast<size_t>(*size);
  const auto deadline = net::deadlineAfter(timeoutMs);
  std::unique_lock lock(mutex_);
  Channel& c = channels_[channel];
  // An ended session also counts as ready, so a reader gets the bytes that are left instead of
  // waiting for more that cannot come.
  auto ready = [&] { return endCode_ != 0 || c.bytes >= want; };
  if (!ready() && timeoutMs != 0) {
    ++c.waiters;
    c.largestWant = std::max(c.largestWant, want);
    roomForData_.notify_all();  // a block larger than the channel limit must still be let in
    if (deadline == net::kNoDeadline)
      dataArrived_.wait(lock, ready);
    else
      dataArrived_.wait_until(lock, deadline, ready);
    if (--c.waiters == 0) c.largestWant = 0;
  }
  // A close from this side has discarded the received bytes, so there is no partial result to hand
  // out.
  if (closedHere_) {
    *size = 0;
    return endCode_;
  }
  // With 100 bytes wanted and 60 there at the time-out, the 60 are consumed, *size becomes 60 and
  // the result is ERROR_PPPP_TIME_OUT.
  const size_t n = std::min(want, c.bytes);
  takeBytes(c, buffer, n);
  if (n > 0) roomForData_.notify_all();
  if (n == want) return 0;
  *size = static_cast<int32_t>(n);
  return endCode_ != 0 ? endCode_ : ERROR_PPPP_TIME_OUT;
}

int Session::write(uint8_t channel, const char* data, int32_t size, uint32_t timeoutMs) {
  if (!validChannel(channel) || size < 0 || (!data && size > 0)) return ERROR_PPPP_INVALID_PARAMETER;

  // Frame the bytes before taking the lock: a megabyte is copied without holding up the other threads.
  std::deque<OutFrame> frames;
  for (size_t offset = 0; offset < static_cast<size_t>(size);) {
    const size_t n = std::min<size_t>(wire::kMaxFramePayload, static_cast<size_t>(size) - offset);
    OutFrame f;
    f.channel = channel;
    f.payload = n;
    f.bytes.resize(wire::kFrameHeaderSize + n);
    wire::encodeFrameHeader({channel, static_cast<uint32_t>(n)}, f.bytes.data());
    std::memcpy(f.bytes.data() + wire::kFrameHeaderSize, data + offset, n);
    frames.push_back(std::move(f));
    offset += n;
  }

  const auto deadline = net::deadlineAfter(timeoutMs);
  std::unique_lock lock(mutex_);
  // Only what is already queued decides, not the size of this write: with one byte less than the
  // limit waiting, a whole megabyte is still admitted. A block is therefore never split between
  // accepted and refused.
  auto admitted = [&] { return endCode_ != 0 || queuedTotal_ < PPPP_WRITE_QUEUE_LIMIT; };
  if (!admitted() && timeoutMs != 0) {
    if (deadline == net::kNoDeadline)
      roomInQueue_.wait(lock, admitted);
    else
      roomInQueue_.wait_until(lock, deadline, admitted);
  }
  if (endCode_ != 0) return endCode_;
  if (queuedTotal_ >= PPPP_WRITE_QUEUE_LIMIT) return ERROR_PPPP_BUFFER_FULL;
  // All frames of one call go in under one lock, so another writer's frames cannot land between
  // them.
  for (auto& f : frames) sendQueue_.push_back(std::move(f));
  channels_[channel].queued += static_cast<size_t>(size);
  queuedTotal_ += static_cast<size_t>(size);
  frameQueued_.notify_one();
  return size;
}

int Session::check(PPPP_SessionInfo* info) const {
  std::lock_guard lock(mutex_);
  if (info) {
    std::memset(info, 0, sizeof *info);
    info->status = endCode_;
    // At most PPPP_MAX_ID_LENGTH bytes go into a zeroed field one byte longer, so the id stays
    // terminated.
    std::memcpy(info->cameraId, setup_.cameraId.data(), std::min(setup_.cameraId.size(), size_t{PPPP_MAX_ID_LENGTH}));
    info->remoteAddr = endpoints_.remoteAddr;
    info->remotePort = endpoints_.remotePort;
    info->localAddr = endpoints_.localAddr;
    info->localPort = endpoints_.localPort;
    info->connectTime = setup_.connectTimeMs;
    info->connectTimeDirect = setup_.mode == PPPP_MODE_DIRECT ? setup_.connectTimeMs : 0;
    info->connectTimeRelay = setup_.mode == PPPP_MODE_RELAY ? setup_.connectTimeMs : 0;
    auto alive = std::chrono::duration_cast<std::chrono::milliseconds>(net::Clock::now() - openedAt_).count();
    info->aliveTime = static_cast<uint32_t>(std::min<long long>(alive, UINT32_MAX));
    info->role = setup_.role;
    info->mode = setup_.mode;
    info->wakeUp = setup_.wakeUp ? 1 : 0;
  }
  return endCode_;
}

int Session::buffered(uint8_t channel, uint32_t* toWrite, uint32_t* toRead) const {
  if (!validChannel(channel)) return ERROR_PPPP_INVALID_PARAMETER;
  std::lock_guard lock(mutex_);
  const Channel& c = channels_[channel];
  if (toWrite) *toWrite = static_cast<uint32_t>(std::min<size_t>(c.queued, UINT32_MAX));
  if (toRead) *toRead = static_cast<uint32_t>(std::min<size_t>(c.bytes, UINT32_MAX));
  return endCode_;
}

int Session::status() const {
  std::lock_guard lock(mutex_);
  return endCode_;
}

void Session::closeGracefully() {
  std::lock_guard lock(mutex_);
  if (endCode_ != 0) return;
  // Both flags must be set before endLocked(): closedHere_ makes it drop the received bytes,
  // finishing_ makes it keep the send queue. The sender then empties the queue and shuts down its
  // direction, without this call waiting for it.
  closedHere_ = true;
  finishing_ = true;
  endLocked(ERROR_PPPP_SESSION_CLOSED);
}

void Session::forceClose() {
  {
    std::lock_guard lock(mutex_);
    closedHere_ = true;
    endLocked(ERROR_PPPP_SESSION_CLOSED);
  }
  // Must run with mutex_ released, since stop() joins threads that need it to finish.
  stop(false);
}

void Session::drop() {
  {
    std::lock_guard lock(mutex_);
    closedHere_ = true;
    endLocked(ERROR_PPPP_SESSION_LOST);
  }
  stop(true);
}

void Session::setStalled(bool stalled) {
  std::lock_guard lock(mutex_);
  stalled_ = stalled;
  roomForData_.notify_all();
  frameQueued_.notify_all();
}

void Session::receiveLoop() {
  while (receiveOneFrame()) {}
}

bool Session::receiveOneFrame() {
  {
    std::unique_lock lock(mutex_);
    // Both loops look at stalled_ between frames, so a frame already under way is completed first.
    roomForData_.wait(lock, [&] { return stopping_ || !stalled_; });
    if (stopping_ || endCode_ != 0) return false;
  }

  uint8_t header[wire::kFrameHeaderSize];
  size_t got = 0;
  Io io = net::recvAll(setup_.fd, header, sizeof header, wakeFd_, net::kNoDeadline, &got);
  if (io != Io::Ok) {
    std::lock_guard lock(mutex_);
    if (io == Io::Eof && got == 0)
      endLocked(ERROR_PPPP_SESSION_CLOSED);  // the peer ended in order, between frames
    else if (io != Io::Woken)
      endLocked(ERROR_PPPP_SESSION_LOST);
    return false;
  }
  auto frame = wire::decodeFrameHeader(header);
  if (!frame) {
    std::lock_guard lock(mutex_);
    endLocked(ERROR_PPPP_PROTOCOL);
    return false;
  }

  Chunk chunk;
  chunk.bytes.resize(frame->length);
  io = net::recvAll(setup_.fd, chunk.bytes.data(), frame->length, wakeFd_, net::kNoDeadline, &got);
  std::unique_lock lock(mutex_);
  if (io != Io::Ok) {
    if (io != Io::Woken) endLocked(ERROR_PPPP_SESSION_LOST);  // ended inside a frame
    return false;
  }
  Channel& c = channels_[frame->channel];
  // This single thread serves all channels, so one full channel holds up the others too. Unread
  // data then piles up in the connection, which slows the peer down. Fullness is tested before the
  // chunk is added, so a channel can exceed its limit by up to one frame.
  roomForData_.wait(lock, [&] { return stopping_ || endCode_ != 0 || !channelFull(c); });
  if (stopping_ || endCode_ != 0) return false;
  c.bytes += chunk.bytes.size();
  c.chunks.push_back(std::move(chunk));
  dataArrived_.notify_all();
  return true;
}

void Session::sendLoop() {
  for (;;) {
    OutFrame frame;
    {
      std::unique_lock lock(mutex_);
      frameQueued_.wait(lock, [&] { return stopping_ || (!stalled_ && (!sendQueue_.empty() || finishing_)); });
      if (stopping_) return;
      if (sendQueue_.empty()) break;  // closing in order and everything is sent
      frame = std::move(sendQueue_.front());
      sendQueue_.pop_front();
    }
    // Sent without the lock, so writers can go on queueing while the peer is slow.
    Io io = net::sendAll(setup_.fd, frame.bytes.data(), frame.bytes.size(), wakeFd_, net::kNoDeadline);
    std::lock_guard lock(mutex_);
    // Counted until the connection took it, so that the buffer check shows a peer that stopped reading.
    channels_[frame.channel].queued -= frame.payload;
    queuedTotal_ -= frame.payload;
    roomInQueue_.notify_all();
    // A failed or interrupted send may have stopped in the middle of a frame, so nothing more can
    // follow it on this connection.
    if (io != Io::Ok) {
      if (io != Io::Woken) endLocked(ERROR_PPPP_SESSION_LOST);
      return;
    }
  }
  // Reached only after an orderly close with an empty queue. The peer sees the stream end between
  // frames, which its receiver reports as ERROR_PPPP_SESSION_CLOSED.
  net::shutdownSending(setup_.fd);
}

void Session::endLocked(int code) {
  // The caller holds mutex_. The first code wins: a forced close after a lost connection still
  // reports ERROR_PPPP_SESSION_LOST.
  if (endCode_ == 0) endCode_ = code;
  if (closedHere_) {
    // Nothing of this end is read or sent any more.
    for (auto& c : channels_) {
      c.chunks.clear();
      c.bytes = 0;
    }
    if (!finishing_) {
      for (const auto& f : sendQueue_) {
        // Subtracted frame by frame, not set to zero: a frame that sendLoop() has already taken is
        // still counted and subtracts itself later, which would wrap a zeroed counter below 0.
        channels_[f.channel].queued -= f.payload;
        queuedTotal_ -= f.payload;
      }
      sendQueue_.clear();
    }
  }
  dataArrived_.notify_all();
  roomForData_.notify_all();
  frameQueued_.notify_all();
  roomInQueue_.notify_all();
}

void Session::stop(bool reset) {
  // A second caller waits here until the first has finished, then finds stopped_ set, so the
  // descriptors are closed just once.
  std::lock_guard stopLock(stopMutex_);
  if (stopped_) return;
  stopped_ = true;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dataArrived_.notify_all();
    roomForData_.notify_all();
    frameQueued_.notify_all();
    roomInQueue_.notify_all();
  }
  // The notifications reach threads waiting on a condition, this one reaches a thread blocked on
  // the socket; the joins need both.
  net::signalWake(wakeFd_);
  if (receiver_.joinable()) receiver_.join();
  if (sender_.joinable()) sender_.join();
  if (reset) net::setResetOnClose(setup_.fd);
  // Closed only after the joins: a thread still using the number could otherwise hit an unrelated
  // descriptor that was given it since.
  net::closeFd(setup_.fd);
  net::closeFd(wakeFd_);
}

bool Session::channelFull(const Channel& c) const {
  if (c.bytes < kReceiveLimit) return false;
  // A reader waiting for more than the channel holds lifts the limit. Otherwise a read of twice
  // kReceiveLimit would wait for bytes that the receiver refuses to store.
  return !(c.waiters > 0 && c.largestWant > c.bytes);
}

void Session::takeBytes(Channel& c, char* out, size_t n) {
  // The caller holds mutex_ and asks for no more than c.bytes, or the loop would run out of
  // chunks. Taking 15 bytes from two chunks of 10 removes the first and leaves the second at
  // offset 5.
  c.bytes -= n;
  while (n > 0) {
    Chunk& front = c.chunks.front();
    const size_t take = std::min(n, front.bytes.size() - front.offset);
    std::memcpy(out, front.bytes.data() + front.offset, take);
    out += take;
    n -= take;
    front.offset += take;
    if (front.offset == front.bytes.size()) c.chunks.pop_front();
  }
}

}  // namespace pppp
