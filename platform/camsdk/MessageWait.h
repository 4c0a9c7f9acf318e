// The one receive loop of the layer's connections (a login's session and a real play's stream): read from the
// socket into the frame reader until it yields a message, with a deadline, a stop flag and a wake pipe that
// interrupts the wait so the flag is looked at again.
#pragma once

#include <atomic>

#include "platform/camsdk/Net.h"
#include "platform/camsdk/Protocol.h"

namespace camsdk {

// true with *message filled; false when the deadline passed, the stop flag was set, the reader found the stream
// broken or the connection failed. With skipPings a keep-alive message is read past within the same deadline.
bool ReadNextMessage(int fd, net::WakePipe& wake, const std::atomic<bool>& stop, proto::FrameReader& reader,
                     proto::Message* message, int timeoutMs, bool skipPings);

}  // namespace camsdk
