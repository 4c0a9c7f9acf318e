// One recording file: a live stream (H.264 Annex B video, AAC in ADTS frames) written as fragmented .mp4 through
// libavformat. Every key frame closes a fragment and flushes it to the file, so a file that is still being
// written, or that a crash cut off, plays up to its last key frame in any standard player.
//
// Rules:
// - The file is created by Open; the container header is written at the first key frame (its SPS and PPS come
//   from the stream header, else from that key frame). Video before it and audio before the first video are
//   dropped, so a file always starts on a key frame.
// - Time stamps are the stream's milliseconds; the file's time starts at 0 with its first key frame. A stamp
//   that goes backwards is moved just after the previous one of its track.
// - A write that fails (disk full, I/O error) makes the writer failed: every later call returns
//   IPC_ERR_RECORD_STOP and Close leaves what was written.
//
// Ownership: one owner; not thread-safe (the owner serialises calls).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/camsdk/StreamRecords.h"

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace camsdk {

// Where recording files' bytes go: ::write unless another function was set. Tests stand a full disk here.
using RecordWriteFn = ssize_t (*)(int fd, const void* data, size_t size);
void SetRecordWriteFunction(RecordWriteFn fn);  // null: ::write again

class Mp4Writer {
 public:
  Mp4Writer() = default;
  ~Mp4Writer();
  Mp4Writer(const Mp4Writer&) = delete;
  Mp4Writer& operator=(const Mp4Writer&) = delete;

  // Creates the file (native path; an existing file is replaced, or with replace false left alone and the open
  // fails). IPC_OK; IPC_ERR_INVALID_ARGUMENT when the header announces no H.264 video; IPC_ERR_OPEN_FILE when the
  // file cannot be created (openError() then holds the system's reason).
  int Open(const std::string& nativePath, const _STREAM_HEADER& header, bool replace = true);
  int openError() const { return openError_; }
  // IPC_OK written or dropped (see above); IPC_ERR_RECORD_STOP once the file cannot be written.
  int WriteVideo(const BYTE* data, size_t size, bool keyFrame, int64_t stampMs);
  int WriteAudio(const BYTE* data, size_t size, int64_t stampMs);
  // Writes the last fragment and closes the file. IPC_OK, or IPC_ERR_RECORD_STOP when the end could not be
  // written (the fragments before it stay playable). A second call does nothing.
  int Close();

  bool started() const { return started_; }
  bool failed() const { return failed_; }
  // Stream stamps of the first and the last video frame written.
  int64_t firstStampMs() const { return firstStamp_; }
  int64_t lastStampMs() const { return lastVideoStamp_; }
  const std::string& path() const { return path_; }

 private:
  int Start(const BYTE* keyFrame, size_t size);
  int Write(int streamIndex, const BYTE* data, size_t size, int64_t stampMs, bool keyFrame);
  int Fail();

  std::string path_;
  _STREAM_HEADER header_{};
  int fd_ = -1;
  int openError_ = 0;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVPacket* packet_ = nullptr;  // reused for every frame
  int audioIndex_ = -1;
  bool started_ = false;
  bool failed_ = false;
  bool closed_ = false;
  int64_t firstStamp_ = 0;
  int64_t lastVideoStamp_ = 0;
  int64_t lastDts_[2] = {-1, -1};
};

}  // namespace camsdk
