// The camera SDK calls of the video windows, the live-view grid and its toolbar, in one table (with the free-space
// query of snapshots and recordings). By default it holds the SDK's own calls; a test may swap entries for recorders
// and restore them afterwards.
#pragma once

#include <cstdint>

#include "platform/camsdk/PlayerStreams.h"
#include "platform/camsdk/StreamRecords.h"
#include "platform/win/cstring.h"
#include "platform/win/types.h"

// The answer of the recorder to a recorded frame that tells the window to stop its recording.
constexpr LONG kRecordStreamStop = -8999968;

struct VideoSdk {
  LONG (*OpenStream)(void* key, const BYTE* header, LONG size, LONG type, LONG reserved);
  LONG (*SetStatusEventCallBack)(void* key, fPlayerStatusCallBack callback, void* user);
  LONG (*SetDisplayFinishCallBack)(void* key, fDisplayFinishCallBack callback, void* user);
  LONG (*Play)(void* key, HWND hwnd);
  LONG (*SetBufferTick)(void* key, LONG ticks);
  LONG (*SetFullFillStatus)(void* key, LONG fullFill);
  LONG (*AddDisplayObject)(void* key, const char* name, const BYTE* object);
  LONG (*BufferIsFull)(void* key, LONG level);
  LONG (*InputVideoData)(void* key, const BYTE* data, LONG size, LONG keyFrame, LONGLONG timeStamp);
  LONG (*InputAudioData)(void* key, const BYTE* data, LONG size, LONGLONG timeStamp);
  LONG (*ClearBuffer)(void* key);
  LONG (*RefreshSurface)(void* key);
  LONG (*PlaySoundShare)(void* key);
  LONG (*StopSoundShare)(void* key);
  LONG (*CloseStreamWitoutWait)(void* key);
  LONG (*DeleteStream)(void* key);
  LONG (*PlayLocFile)(void* key, HWND hwnd, const char* path, LONG mode);
  LONG (*CatchPicByFileName)(void* key, const char* path, LONG reserved);
  // (1,360-byte stream header, file, 60, 60, 2, stream type, 0) -> record handle, 0 refused.
  LONGLONG (*StartRecordStream)(const BYTE* header, const char* path, LONG a, LONG b, LONG mode, LONG stream,
                                LONG reserved);
  // (handle, data, size, 1 video / 0 audio, key-frame mark / 1, time stamp) -> 0, or kRecordStreamStop.
  LONG (*InputRecordStream)(LONGLONG handle, const BYTE* data, LONG size, LONG video, LONG keyFrame,
                            LONGLONG timeStamp);
  LONG (*StopRecordStream)(LONGLONG handle);
  LONG (*StartVoiceCom)(LONGLONG loginHandle, LONG a, LONG b, LONG c, LONG d);
  LONG (*StopVoiceCom)(LONGLONG loginHandle);
  LONG (*IsAudioTalkOn)(LONGLONG loginHandle);
  // Not the SDK's, but asked with its calls: free space in MB of a drive ("D:"), -1 when unknown.
  int64_t (*DiskFreeMB)(const CString& drive);
};

// The table every video window uses.
VideoSdk& GetVideoSdk();
// The SDK's own calls.
VideoSdk DefaultVideoSdk();
