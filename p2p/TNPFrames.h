// Video frame records and their ordering. Video of one camera arrives on four channels at once; frames are
// handed on strictly in sequence, with I-frames as resynchronisation points. Sequence numbers are 16-bit and
// wrap (0 follows 65535). A frame waits for a missing predecessor only while fewer than kVideoReorderWindow
// frames queue behind it; then the gap is given up and delivery goes on from the earliest waiting frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "p2p/QNFrame.h"

namespace quillon {

// About half a second of video at 30 frames per second.
constexpr size_t kVideoReorderWindow = 16;

// The record of one video frame: a copy of the media bytes and the frame info fields the host reads.
QNVideoFrame* createVideoFrame(const char* cameraID, const uint8_t* data, uint32_t size, const QNFrameInfo& info,
                               uint8_t sessionCount);

// Takes frame (owned from here on) into the sequence whose last delivered number is last: delivers every frame
// that is now next, in order, keeps later ones in queue (ascending), and destroys frames at or behind last and
// duplicates. Updates last. Until synchronised (the first I-frame after a video start) only an I-frame goes
// out; frames before it wait in arrival order, the oldest giving way when the window is full. The caller holds
// the camera's video queue lock.
void sequenceVideoFrame(std::deque<QNVideoFrame*>& queue, uint16_t& last, QNVideoFrame* frame,
                        const std::function<void(QNVideoFrame*)>& deliver, const char* cameraID,
                        bool synchronised = true);

}  // namespace quillon
