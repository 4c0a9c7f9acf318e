/*
 * Implements the start, input and stop calls for local recordings on top of a handle registry.
 * Start opens the file before registering it, so a handle never refers to a file that failed to
 * open. Input looks the recording up, then writes under that recording's own lock. Stop and the
 * cleanup remove it from the registry first and close it afterwards, while shared ownership keeps
 * it alive for a thread still inside a write.
 */
#include "platform/camsdk/StreamRecording.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/camsdk/Mp4Writer.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/SdkLog.h"
#include "platform/win/path.h"

namespace camsdk {
namespace {

struct StreamRecording {
  std::mutex mutex;
  Mp4Writer file;
  // Guarded by mutex; once true it stays true, and no frame is written after it.
  bool stopped = false;
};

class Registry {
 public:
  LONGLONG Add(std::shared_ptr<StreamRecording> recording) {
    std::lock_guard<std::mutex> lock(mutex_);
    const LONGLONG handle = next_++;
    map_[handle] = std::move(recording);
    return handle;
  }
  std::shared_ptr<StreamRecording> Find(LONGLONG handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = map_.find(handle);
    return it == map_.end() ? nullptr : it->second;
  }
  // Lookup and removal happen under one lock, so of two stops racing on a handle only one gets the
  // recording and the other gets null.
  std::shared_ptr<StreamRecording> Take(LONGLONG handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = map_.find(handle);
    if (it == map_.end()) return nullptr;
    auto recording = std::move(it->second);
    map_.erase(it);
    return recording;
  }
  std::map<LONGLONG, std::shared_ptr<StreamRecording>> TakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(map_);
  }

 private:
  std::mutex mutex_;
  std::map<LONGLONG, std::shared_ptr<StreamRecording>> map_;
  LONGLONG next_ = 0x7000001;
};

Registry& Recordings() {
  static Registry* registry = new Registry;  // never destroyed: a stream thread may still be writing at exit
  return *registry;
}

// Waits for a frame being written to finish. A thread that found the recording earlier but locks
// it later sees stopped and leaves the closed file alone.
void CloseRecording(StreamRecording& recording) {
  std::lock_guard<std::mutex> lock(recording.mutex);
  recording.stopped = true;
  recording.file.Close();
}

}  // namespace

void CloseStreamRecordings() {
  for (auto& entry : Recordings().TakeAll()) CloseRecording(*entry.second);
}

}  // namespace camsdk

LONGLONG IP_NET_DVR_StartRecordStream(const BYTE* pHeader, const char* sPath, LONG, LONG, LONG, LONG, LONG) {
  if (pHeader == nullptr || sPath == nullptr || *sPath == 0) return 0;
  _STREAM_HEADER header;
  // Copied because a byte pointer promises no alignment for the struct; the caller must supply all
  // 1,360 bytes.
  std::memcpy(&header, pHeader, sizeof header);
  auto recording = std::make_shared<camsdk::StreamRecording>();
  const std::string path = win::ToNativePath(std::string_view(sPath));
  // Failure is reported as 0, which cannot be mistaken for a recording since handles count up from
  // a positive number.
  if (recording->file.Open(path, header) != IPC_OK) return 0;
  camsdk::Log(2, "local recording to %s", path.c_str());
  return camsdk::Recordings().Add(std::move(recording));
}

LONG IP_NET_DVR_InputRecordStream(LONGLONG lRecordHandle, const BYTE* pData, LONG nSize, LONG bVideo, LONG nKeyFrame,
                                  LONGLONG nTimeStamp) {
  auto recording = camsdk::Recordings().Find(lRecordHandle);
  if (!recording) return IPC_ERR_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> lock(recording->mutex);
  if (recording->stopped) return IPC_ERR_RECORD_STOP;
  // An empty frame is skipped as a success, but only after the stopped test, so a recording that
  // has ended still says so.
  if (pData == nullptr || nSize <= 0) return IPC_OK;
  const int r = bVideo ? recording->file.WriteVideo(pData, size_t(nSize), nKeyFrame != 0, nTimeStamp)
                       : recording->file.WriteAudio(pData, size_t(nSize), nTimeStamp);
  if (r == IPC_OK) return IPC_OK;
  // What was written stays playable; the caller stops the recording.
  recording->stopped = true;
  // The handle stays registered, so later frames keep getting IPC_ERR_RECORD_STOP until the caller
  // stops it.
  recording->file.Close();
  return IPC_ERR_RECORD_STOP;
}

LONG IP_NET_DVR_StopRecordStream(LONGLONG lRecordHandle) {
  auto recording = camsdk::Recordings().Take(lRecordHandle);
  if (!recording) return IPC_ERR_INVALID_ARGUMENT;
  camsdk::CloseRecording(*recording);
  return IPC_OK;
}
