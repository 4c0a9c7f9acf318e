#include "p2p/TNPFrames.h"

#include <algorithm>

#include "p2p/QNLog.h"

namespace quillon {
namespace {
constexpr int kLogVideoOrder = 26;

// How far seq lies ahead of last on the 16-bit circle; 0 or 0x8000 and above mean at or behind it.
uint16_t ahead(uint16_t seq, uint16_t last) { return static_cast<uint16_t>(seq - last); }
bool isBehind(uint16_t seq, uint16_t last) {
  uint16_t distance = ahead(seq, last);
  return distance == 0 || distance >= 0x8000;
}

void dropFrame(QNVideoFrame* frame, uint16_t last, const char* cameraID) {
  QN_LOG(1, kLogVideoOrder, "cameraID:%s,videoFrameQueue firstFrame seqNumber:%d,lastVideoSeqNumber:%d", cameraID,
         frame->seqNumber, last);
  delete frame;
}

void deliverInOrder(QNVideoFrame* frame, uint16_t& last, const std::function<void(QNVideoFrame*)>& deliver) {
  last = frame->seqNumber;
  deliver(frame);
}

// Queues a frame that is ahead of its turn, keeping the queue in sequence order from last.
void enqueue(std::deque<QNVideoFrame*>& queue, uint16_t last, QNVideoFrame* frame, const char* cameraID) {
  uint16_t distance = ahead(frame->seqNumber, last);
  auto position = std::find_if(queue.begin(), queue.end(),
                               [&](QNVideoFrame* queued) { return ahead(queued->seqNumber, last) >= distance; });
  if (position != queue.end() && (*position)->seqNumber == frame->seqNumber) {
    dropFrame(frame, last, cameraID);  // a second copy of a waiting frame
    return;
  }
  queue.insert(position, frame);
}

// Hands on queued frames from the front while they are next; drops those that fell behind.
void drain(std::deque<QNVideoFrame*>& queue, uint16_t& last, const std::function<void(QNVideoFrame*)>& deliver,
           const char* cameraID) {
  while (!queue.empty()) {
    QNVideoFrame* front = queue.front();
    if (isBehind(front->seqNumber, last)) {
      queue.pop_front();
      dropFrame(front, last, cameraID);
    } else if (ahead(front->seqNumber, last) == 1) {
      queue.pop_front();
      deliverInOrder(front, last, deliver);
    } else {
      QN_LOG(1, kLogVideoOrder, "cameraID:%s,videoFrameQueue firstFrame seqNumber:%d,lastVideoSeqNumber:%d",
             cameraID, front->seqNumber, last);
      return;
    }
  }
}
}  // namespace

QNVideoFrame* createVideoFrame(const char* cameraID, const uint8_t* data, uint32_t size, const QNFrameInfo& info,
                               uint8_t sessionCount) {
  auto* frame = new QNVideoFrame(cameraID, data, size);
  frame->seqNumber = info.seqNumber;
  frame->timestamp = info.timestamp;
  frame->timestamp_ms = info.timestamp_ms;
  frame->infoWord8 = info.word8;
  frame->infoWord10 = info.word10;
  frame->infoByte4Bit7 = (info.byte4 >> 7) & 1;
  frame->infoByte4Low = info.byte4 & 0x0F;
  frame->infoByte4Bit5 = (info.byte4 >> 5) & 1;
  frame->infoByte4Bit4 = (info.byte4 >> 4) & 1;
  frame->infoByte17 = info.byte17;
  frame->sessionCount = sessionCount;
  frame->infoByte3Zero = info.byte3 == 0 ? 1 : 0;
  frame->isIFrame = info.flags == 1 ? 1 : 0;
  frame->infoByte16Set = info.byte16 != 0 ? 1 : 0;
  frame->codec_id = info.codec_id;
  return frame;
}

void sequenceVideoFrame(std::deque<QNVideoFrame*>& queue, uint16_t& last, QNVideoFrame* frame,
                        const std::function<void(QNVideoFrame*)>& deliver, const char* cameraID,
                        bool synchronised) {
  if (!frame) return;
  if (frame->isIFrame) {
    deliverInOrder(frame, last, deliver);
    // Frames that waited were ordered from the old position (or not at all before the first I-frame): drop
    // those the I-frame passed and order the rest from here.
    for (auto it = queue.begin(); it != queue.end();) {
      if (!isBehind((*it)->seqNumber, last)) {
        ++it;
        continue;
      }
      dropFrame(*it, last, cameraID);
      it = queue.erase(it);
    }
    std::stable_sort(queue.begin(), queue.end(), [&](QNVideoFrame* a, QNVideoFrame* b) {
      return ahead(a->seqNumber, last) < ahead(b->seqNumber, last);
    });
  } else if (!synchronised) {
    queue.push_back(frame);
    while (queue.size() > kVideoReorderWindow) {
      dropFrame(queue.front(), last, cameraID);
      queue.pop_front();
    }
    return;
  } else if (ahead(frame->seqNumber, last) == 1) {
    deliverInOrder(frame, last, deliver);
  } else if (isBehind(frame->seqNumber, last)) {
    dropFrame(frame, last, cameraID);
  } else {
    enqueue(queue, last, frame, cameraID);
  }
  drain(queue, last, deliver, cameraID);
  // A gap that kept a full window waiting is lost: go on from the earliest frame that did arrive.
  while (queue.size() > kVideoReorderWindow) {
    last = static_cast<uint16_t>(queue.front()->seqNumber - 1);
    drain(queue, last, deliver, cameraID);
  }
}

}  // namespace quillon
