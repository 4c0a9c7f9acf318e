// The player calls: streams found by key in one registry.
#include "platform/camsdk/PlayerStreams.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/PlayerSdk.h"
#include "platform/camsdk/player/FilePlayback.h"
#include "platform/camsdk/player/PlayerStream.h"
#include "platform/win/path.h"

using camsdk::player::DisplayObject;
using camsdk::player::FilePlayback;
using camsdk::player::PlayerStream;

namespace {

using StreamPtr = std::shared_ptr<PlayerStream>;

// Locking: the registry's mutex is held only to find, add or remove an entry; a call works on its stream with the
// registry unlocked, holding its own reference.
struct Registry {
  // Guards both maps.
  std::mutex mutex;
  std::unordered_map<void*, StreamPtr> streams;
  std::unordered_map<void*, std::shared_ptr<FilePlayback>> files;  // recordings playing into the stream of the key
};

// The registry is never destroyed, so a call made while the process exits still finds a valid
// mutex and maps.
Registry& Streams() {
  static auto* registry = new Registry();
  return *registry;
}

// Empties the registry under its lock but stops the entries after letting go: Stop joins threads,
// and a callback on such a thread may itself need the registry. Files go first because their
// readers feed the streams.
void DeleteAllStreams() {
  std::unordered_map<void*, StreamPtr> streams;
  std::unordered_map<void*, std::shared_ptr<FilePlayback>> files;
  {
    std::lock_guard lock(Streams().mutex);
    streams.swap(Streams().streams);
    files.swap(Streams().files);
  }
  for (auto& [key, file] : files) file->Stop();
  for (auto& [key, stream] : streams) stream->Stop(true);
}

std::shared_ptr<FilePlayback> FindFile(void* key) {
  std::lock_guard lock(Streams().mutex);
  auto it = Streams().files.find(key);
  return it != Streams().files.end() ? it->second : nullptr;
}

// Removes the entry while handing it over, so of two callers racing to stop a recording only one
// receives it.
std::shared_ptr<FilePlayback> TakeFile(void* key) {
  std::lock_guard lock(Streams().mutex);
  auto it = Streams().files.find(key);
  if (it == Streams().files.end()) return nullptr;
  auto file = std::move(it->second);
  Streams().files.erase(it);
  return file;
}

StreamPtr Find(void* key) {
  std::lock_guard lock(Streams().mutex);
  auto it = Streams().streams.find(key);
  return it != Streams().streams.end() ? it->second : nullptr;
}

// The stream under the key; a stream closed without waiting is replaced by a fresh one.
StreamPtr FindOrCreate(void* key) {
  // The hook is set once, before the first stream can exist.
  static std::once_flag hook;
  std::call_once(hook, [] { camsdk::SetPlayerReleaseHook(&DeleteAllStreams); });
  StreamPtr closed;
  StreamPtr stream;
  {
    std::lock_guard lock(Streams().mutex);
    StreamPtr& entry = Streams().streams[key];
    // Moving the pointer out leaves the entry null, so the next line fills it just as it does for
    // a new key.
    if (entry && entry->Stopped()) closed = std::move(entry);
    if (!entry) entry = std::make_shared<PlayerStream>(key);
    stream = entry;
  }
  // Joins the old stream's thread, so it waits until the registry is unlocked.
  if (closed) closed->Stop(true);
  return stream;
}

}  // namespace

// Type 0 is video and type 1 is sound. Either creates the stream if the key is new, and the entry
// stays even when the codec is refused; its thread starts later, with Play.
LONG IP_TPS_OpenStream(void* key, const BYTE* pHeader, LONG nSize, LONG nType, LONG) {
  if (key == nullptr || pHeader == nullptr) return IPC_ERR_INVALID_ARGUMENT;
  if (nType == 0) {
    if (nSize < IPC_VIDEO_HEADER_SIZE) return IPC_ERR_INVALID_ARGUMENT;
    _IPC_VIDEO_HEADER header;
    // Copied into a local because a byte pointer promises no alignment for the struct.
    std::memcpy(&header, pHeader, sizeof header);
    return FindOrCreate(key)->OpenVideo(header);
  }
  if (nType == 1) {
    if (nSize < IPC_AUDIO_HEADER_SIZE) return IPC_ERR_INVALID_ARGUMENT;
    _IPC_AUDIO_HEADER header;
    std::memcpy(&header, pHeader, sizeof header);
    return FindOrCreate(key)->OpenAudio(header);
  }
  return IPC_ERR_INVALID_ARGUMENT;
}

LONG IP_TPS_Play(void* key, HWND hWnd) {
  StreamPtr stream = Find(key);
  return stream ? stream->Play(hWnd) : IPC_ERR_NO_PLAYER;
}

LONG IP_TPS_SetBufferTick(void* key, LONG nTicks) {
  StreamPtr stream = Find(key);
  if (!stream) return IPC_ERR_NO_PLAYER;
  stream->SetBufferTick(nTicks);
  return IPC_OK;
}

LONG IP_TPS_SetFullFillStatus(void* key, LONG nFullFill) {
  StreamPtr stream = Find(key);
  if (!stream) return IPC_ERR_NO_PLAYER;
  stream->SetFullFill(nFullFill);
  return IPC_OK;
}

// An unknown key reads as not full rather than as an error code. With a buffer tick of 300, level
// 2 is full once the queued video spans more than 600 ms; the byte limit counts at any level.
LONG IP_TPS_BufferIsFull(void* key, LONG nLevel) {
  StreamPtr stream = Find(key);
  return stream && stream->BufferIsFull(nLevel) ? 1 : 0;
}

// The stream copies the data, so the caller may reuse its memory on return.
LONG IP_TPS_InputVideoData(void* key, const BYTE* pData, LONG nSize, LONG nKeyFrame, LONGLONG nTimeStamp) {
  StreamPtr stream = Find(key);
  return stream ? stream->InputVideo(pData, nSize, nKeyFrame != 0, nTimeStamp) : IPC_ERR_NO_PLAYER;
}

// Sound for a stream that is not being heard is dropped, yet the answer is IPC_OK.
LONG IP_TPS_InputAudioData(void* key, const BYTE* pData, LONG nSize, LONGLONG) {
  StreamPtr stream = Find(key);
  return stream ? stream->InputAudio(pData, nSize) : IPC_ERR_NO_PLAYER;
}

LONG IP_TPS_ClearBuffer(void* key) {
  StreamPtr stream = Find(key);
  if (!stream) return IPC_ERR_NO_PLAYER;
  stream->ClearBuffer();
  return IPC_OK;
}

LONG IP_TPS_RefreshSurface(void* key) {
  StreamPtr stream = Find(key);
  if (!stream) return IPC_ERR_NO_PLAYER;
  stream->Refresh();
  return IPC_OK;
}

LONG IP_TPS_SetVideoOn(void* key, LONG) { return IP_TPS_RefreshSurface(key); }

LONG IP_TPS_CloseStreamWitoutWait(void* key) {
  StreamPtr stream = Find(key);
  if (!stream) return IPC_ERR_NO_PLAYER;
  // Leaves the stopped stream in the registry, where it refuses new frames. FindOrCreate replaces
  // and joins it when the key is opened again, or IP_TPS_DeleteStream removes it.
  stream->Stop(false);
  return IPC_OK;
}

LONG IP_TPS_DeleteStream(void* key) {
  // The reader ends first, as it would otherwise go on feeding a stream being taken down.
  if (auto file = TakeFile(key)) file->Stop();
  StreamPtr stream;
  {
    std::lock_guard lock(Streams().mutex);
    auto it = Streams().streams.find(key);
    if (it == Streams().streams.end()) return IPC_ERR_NO_PLAYER;
    stream = std::move(it->second);
    Streams().streams.erase(it);
  }
  stream->Stop(true);
  return IPC_OK;
}

LONG IP_TPS_AddDisplayObject(void* key, const char* pName, const BYTE* pObject) {
  if (pName == nullptr || pObject == nullptr) return IPC_ERR_INVALID_ARGUMENT;
  StreamPtr stream = Find(key);
  if (!stream) return IPC_ERR_NO_PLAYER;
  DisplayObject object;
  // pObject must point to at least as many bytes as a DisplayObject holds. An object added under a
  // name already in use replaces the earlier one.
  std::memcpy(object.bytes.data(), pObject, object.bytes.size());
  stream->AddDisplayObject(pName, object);
  return IPC_OK;
}

LONG IP_TPS_SetDisplayFinishCallBack(void* key, fDisplayFinishCallBack callback, void* pUser) {
  StreamPtr stream = Find(key);
  if (!stream) return IPC_ERR_NO_PLAYER;
  // Runs on the stream's thread, at the end of each drawing it takes part in. The pair is copied
  // before use, so one call to the old callback may still come after this returns.
  stream->SetDisplayFinish(callback, pUser);
  return IPC_OK;
}

LONG IP_TPS_SetStatusEventCallBack(void* key, fPlayerStatusCallBack callback, void* pUser) {
  StreamPtr stream = Find(key);
  if (!stream) return IPC_ERR_NO_PLAYER;
  stream->SetStatusCallback(callback, pUser);
  return IPC_OK;
}

LONG IP_TPS_CatchPicByFileName(void* key, const char* pPath, LONG) {
  if (pPath == nullptr || *pPath == '\0') return IPC_ERR_INVALID_ARGUMENT;
  StreamPtr stream = Find(key);
  // Queues the request: IPC_OK means accepted, not written. The stream's thread writes the file
  // once it has a frame and then reports through the status callback.
  return stream ? stream->CatchPicture(win::ToNativePath(pPath)) : IPC_ERR_NO_PLAYER;
}

LONG IP_TPS_CatchPic(void* key, const char* pFolder) {
  if (pFolder == nullptr || *pFolder == '\0') return IPC_ERR_INVALID_ARGUMENT;
  std::string folder = win::ToNativePath(pFolder);
  if (folder.back() != '/') folder += '/';
  // Seconds and milliseconds come from this one reading, so they cannot disagree. At 14:07:09 and
  // 42 ms the name ends in 140709-042.jpg.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char name[48];
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%03d.jpg", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
  StreamPtr stream = Find(key);
  return stream ? stream->CatchPicture(folder + name) : IPC_ERR_NO_PLAYER;
}

LONG IP_TPS_PlaySoundShare(void* key) {
  StreamPtr stream = Find(key);
  if (!stream) return IPC_ERR_NO_PLAYER;
  // Takes effect while no stream plays alone; a key set by IP_TPS_PlaySound overrides this flag
  // for all streams.
  stream->SetSound(true);
  return IPC_OK;
}

LONG IP_TPS_StopSoundShare(void* key) {
  StreamPtr stream = Find(key);
  if (!stream) return IPC_ERR_NO_PLAYER;
  stream->SetSound(false);
  return IPC_OK;
}

LONG IP_TPS_PlaySound(void* key) {
  StreamPtr stream = Find(key);
  if (!stream) return IPC_ERR_NO_PLAYER;
  // One key for the whole process, so this also silences the other streams. The refresh wakes this
  // stream's thread to notice it.
  PlayerStream::SetSoloSound(key);
  stream->Refresh();
  return IPC_OK;
}

LONG IP_TPS_StopSound() {
  // With no solo key, each stream goes back to its own shared-sound flag.
  PlayerStream::SetSoloSound(nullptr);
  return IPC_OK;
}

// Mode 2 shows a still picture and mode 4 plays a recording.
LONG IP_TPS_PlayLocFile(void* key, HWND hWnd, const char* pPath, LONG nMode) {
  if (key == nullptr || pPath == nullptr || *pPath == '\0') return IPC_ERR_INVALID_ARGUMENT;
  if (nMode == 2) return FindOrCreate(key)->ShowPicture(hWnd, win::ToNativePath(pPath));
  if (nMode != 4) return IPC_ERR_PLAYER_MODE;
  // Stopped before the new file opens, or two readers would feed one stream.
  if (auto old = TakeFile(key)) old->Stop();
  StreamPtr stream = FindOrCreate(key);
  auto file = std::make_shared<FilePlayback>(stream, hWnd);
  const LONG r = file->Open(win::ToNativePath(pPath));
  if (r != IPC_OK) return r;
  // Locked only now, so reading the file's headers does not block calls for other keys. After a
  // failed Open the key has a stream but no recording.
  std::lock_guard lock(Streams().mutex);
  Streams().files[key] = std::move(file);
  return IPC_OK;
}

// Ends the reader but keeps the stream and its last picture; IP_TPS_DeleteStream removes those.
LONG IP_TPS_StopPlayLocFile(void* key) {
  auto file = TakeFile(key);
  if (!file) return IPC_ERR_NO_PLAYER;
  file->Stop();
  return IPC_OK;
}

LONG IP_TPS_SetPlayBackMode(void* key, LONG nMode) {
  if (!FindFile(key)) return IPC_ERR_NO_PLAYER;
  if (nMode != 1) return IPC_ERR_PLAYER_MODE;
  return IPC_OK;
}

// Takes whole seconds, while IP_TPS_GetPlayTime answers in ms. The reader does the seek later, so
// the old position can still be read for a moment.
LONG IP_TPS_SetPlayTime(void* key, LONG nSeconds) {
  auto file = FindFile(key);
  return file ? file->Seek(nSeconds) : IPC_ERR_NO_PLAYER;
}

LONG IP_TPS_GetPlayTime(void* key, LONG* pMs) {
  auto file = FindFile(key);
  // The position is written even when the result is IPC_ERR_FILE_END.
  return file ? file->Position(pMs) : IPC_ERR_NO_PLAYER;
}

LONG IP_TPS_ControlPlay(void* key, LONG nCommand, LONG nValue) {
  auto file = FindFile(key);
  return file ? file->Control(nCommand, nValue) : IPC_ERR_NO_PLAYER;
}

LONG IP_TPS_SetFileEndMsgWnd(void* key, HWND hWnd, UINT nMessage) {
  auto file = FindFile(key);
  if (!file) return IPC_ERR_NO_PLAYER;
  // Set this before the file ends: the message is posted at the moment of reaching the end, and a
  // window set afterwards hears nothing until a seek leads there again.
  file->SetEndMessage(hWnd, nMessage);
  return IPC_OK;
}

// pSize gives the room in pArea and returns the bytes used, or the bytes needed with
// IPC_ERR_YUV_AREA_SMALL. Success returns the byte count, not IPC_OK; the last three pointers may
// be null.
LONG IP_TPS_CatchYuvBuffer(void* key, BYTE* pArea, LONG* pSize, LONG* pWidth, LONG* pHeight, LONG* pStride) {
  StreamPtr stream = Find(key);
  return stream ? stream->CatchYuv(pArea, pSize, pWidth, pHeight, pStride) : IPC_ERR_NO_PLAYER;
}

LONG camsdk::GetFilePlayState(void* key, FilePlayState* state) {
  auto file = FindFile(key);
  // A missing recording is reported ahead of a null state.
  if (!file || state == nullptr) return file ? LONG{IPC_ERR_INVALID_ARGUMENT} : LONG{IPC_ERR_NO_PLAYER};
  const FilePlayback::State now = file->CurrentState();
  state->speedNum = now.speedNum;
  state->speedDen = now.speedDen;
  state->keyFramesOnly = now.keyOnly;
  state->paused = now.paused;
  state->soundAlone = PlayerStream::SoloSound() == key;
  return IPC_OK;
}
