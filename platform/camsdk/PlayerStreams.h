// The camera SDK's player: live streams and pictures shown in a window, each stream addressed by a key the
// caller chooses (the address of the window object that shows it). The library camsdk_player, on the window
// layer; the network layer does not need it.
//
// A live stream: IP_TPS_OpenStream with the video header (and the audio header), IP_TPS_Play into a window, then
// frames through IP_TPS_InputVideoData / IP_TPS_InputAudioData as they arrive, in order, from one thread.
//
// Rules:
// - Input only queues: the call copies the frame and returns. Each stream has a player thread that decodes
//   (H.264, AAC), scales to the window and draws through the window layer, so the window's thread never decodes.
// - The jitter buffer: a frame is shown BufferTick ms after its place on the camera's clock (time stamps in ms),
//   so frames that arrive unevenly show evenly. BufferTick 0 shows each frame as soon as it is decoded. Frames
//   that are late are decoded but only the newest is drawn.
// - IP_TPS_BufferIsFull (key, level) is non-zero when more than level x BufferTick ms of video wait in the queue.
//   Besides, a queue holds at most kMaxQueuedBytes; input beyond it is refused (IPC_ERR_PLAYER_FULL).
// - Decoding starts at a key frame (after an open, IP_TPS_ClearBuffer, or a frame that did not decode); frames
//   before it are dropped, so the window never shows a damaged picture.
// - FullFill 1 stretches the picture over the window; 0 keeps its aspect, with black bars.
// - Display objects are drawn over every picture, in window client pixels.
// - The status callback runs on the player thread; event 7: a snapshot was written.
// - Deleting a stream waits for its thread; after IP_TPS_DeleteStream returns nothing draws into the window.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

enum : LONG {
  IPC_PLAYER_EVENT_SNAPSHOT_DONE = 7,  // status event: the snapshot file is written
};

enum : LONG {
  IPC_ERR_NO_PLAYER = -8999930,       // no stream under this key
  IPC_ERR_PLAYER_FULL = -8999931,     // the stream's queue holds its most; the frame was not taken
  IPC_ERR_PLAYER_DECODER = -8999932,  // no decoder for the stream
  IPC_ERR_PLAYER_MODE = -8999933,     // a file mode this player does not have
  IPC_ERR_NO_FRAME = -8999934,        // no decoded picture yet
  IPC_ERR_FILE_END = -8999935,        // the file has played out (or could not be read further)
  IPC_ERR_YUV_AREA_SMALL = -119993,   // IP_TPS_CatchYuvBuffer: the area is too small; the size says how big
};

inline constexpr int64_t kMaxQueuedBytes = 16 * 1024 * 1024;

// (key, event, parameter, user) -> ignored.
typedef LONG (*fPlayerStatusCallBack)(void* key, LONG nEvent, LONG nParam, void* pUser);
// (key, device context holding the decoded picture at the stream's own size, its width and height, user):
// called on the player thread after each picture is decoded and before it is stretched onto the window, so
// whatever the callback draws shows on the video. The context is valid only during the call.
typedef void (*fDisplayFinishCallBack)(void* key, HDC hDc, LONG nWidth, LONG nHeight, void* pUser);

// Opens (or reopens) the stream's video (type 0: an _IPC_VIDEO_HEADER) or audio (type 1: an _IPC_AUDIO_HEADER).
// A reopen drops what was queued. nReserved is not used.
LONG IP_TPS_OpenStream(void* key, const BYTE* pHeader, LONG nSize, LONG nType, LONG nReserved);
// Shows the stream in the window (null: decode without showing).
LONG IP_TPS_Play(void* key, HWND hWnd);
LONG IP_TPS_SetBufferTick(void* key, LONG nTicks);
LONG IP_TPS_SetFullFillStatus(void* key, LONG nFullFill);
// Non-zero when full (above); 0 when not, or when there is no such stream.
LONG IP_TPS_BufferIsFull(void* key, LONG nLevel);
// IPC_OK: taken. nKeyFrame non-zero marks a key frame; nTimeStamp in ms.
LONG IP_TPS_InputVideoData(void* key, const BYTE* pData, LONG nSize, LONG nKeyFrame, LONGLONG nTimeStamp);
LONG IP_TPS_InputAudioData(void* key, const BYTE* pData, LONG nSize, LONGLONG nTimeStamp);
LONG IP_TPS_ClearBuffer(void* key);
// Draws the last picture again at the window's current size.
LONG IP_TPS_RefreshSurface(void* key);
// Turns the stream's video drawing on. Streams draw from their IP_TPS_Play on, so this only draws the last picture
// again; nReserved is 0. IPC_ERR_NO_PLAYER when there is no such stream yet.
LONG IP_TPS_SetVideoOn(void* key, LONG nReserved);
// Stops decoding and drawing at once without waiting for the player thread; the key stays until deleted.
LONG IP_TPS_CloseStreamWitoutWait(void* key);
// Stops the stream, waits for its thread and forgets the key.
LONG IP_TPS_DeleteStream(void* key);
// Adds or replaces a named display object (1040 bytes: kind at 0, point count at 4, points of three 32-bit
// integers from 8, colour 0x00RRGGBB at 1032). Kind 1 is a rectangle between the first two points.
LONG IP_TPS_AddDisplayObject(void* key, const char* pName, const BYTE* pObject);
LONG IP_TPS_SetStatusEventCallBack(void* key, fPlayerStatusCallBack callback, void* pUser);
// Draws every picture through the callback (null: directly, as before).
LONG IP_TPS_SetDisplayFinishCallBack(void* key, fDisplayFinishCallBack callback, void* pUser);
// Writes the next shown picture, at the stream's size, as JPEG to the path (narrow, the program's code page);
// IPC_OK when started; event 7 follows once the file is complete. nReserved is not used.
LONG IP_TPS_CatchPicByFileName(void* key, const char* pPath, LONG nReserved);
// The same into a folder (narrow, Windows or native form, which must exist): the file is named after the local
// time of the call, "YYYYMMDD-hhmmss-mmm.jpg".
LONG IP_TPS_CatchPic(void* key, const char* pFolder);
// Sound of the stream on the sound device: shared (any number of streams) or alone (IP_TPS_PlaySound silences
// every other stream until IP_TPS_StopSound).
LONG IP_TPS_PlaySoundShare(void* key);
LONG IP_TPS_StopSoundShare(void* key);
LONG IP_TPS_PlaySound(void* key);
LONG IP_TPS_StopSound();
// Shows a file in the window. Mode 2: a picture (JPEG, PNG, BMP); the stream keeps it until the key is deleted
// or another file replaces it. Mode 4: a recording (.mp4 of H.264 and AAC) played from its start at normal speed,
// replacing a recording that played under the key (IPC_ERR_OPEN_FILE: missing or unreadable). Other modes:
// IPC_ERR_PLAYER_MODE.
LONG IP_TPS_PlayLocFile(void* key, HWND hWnd, const char* pPath, LONG nMode);
// Recording playback (mode 4; see player/FilePlayback.h for the speeds). Every call returns IPC_ERR_NO_PLAYER
// when no recording plays under the key.
LONG IP_TPS_StopPlayLocFile(void* key);
// Mode 1: file playback (the only mode); anything else IPC_ERR_PLAYER_MODE.
LONG IP_TPS_SetPlayBackMode(void* key, LONG nMode);
// Moves to nSeconds from the file's start (the key frame before it, then on to it at once).
LONG IP_TPS_SetPlayTime(void* key, LONG nSeconds);
// *pMs: the position in ms from the file's start. IPC_OK while the file plays; IPC_ERR_FILE_END at its end.
LONG IP_TPS_GetPlayTime(void* key, LONG* pMs);
// (1, 1) normal; (4, 2|4|8) slower; (13, 2|4|8) faster; (3, 16|32) faster on key frames; (5, 1) one frame on,
// paused. Negative: not applied.
LONG IP_TPS_ControlPlay(void* key, LONG nCommand, LONG nValue);
// The file's end is posted to the window as nMessage (wParam and lParam 0).
LONG IP_TPS_SetFileEndMsgWnd(void* key, HWND hWnd, UINT nMessage);
// Copies the stream's current picture as YUV 4:2:0 planes (luma, then the two chroma planes at half the luma
// stride, (height + 1) / 2 rows each) into pArea. *pSize: the area's capacity in, the bytes needed out. Returns
// the bytes copied (> 0), IPC_ERR_YUV_AREA_SMALL, IPC_ERR_NO_FRAME or IPC_ERR_NO_PLAYER.
LONG IP_TPS_CatchYuvBuffer(void* key, BYTE* pArea, LONG* pSize, LONG* pWidth, LONG* pHeight, LONG* pStride);

namespace camsdk {
// What the playback commands left in force for the recording under a key. No call of the SDK asks this: the
// program keeps its own speed level; tests and diagnostics read what the player was told.
struct FilePlayState {
  LONG speedNum = 1, speedDen = 1;  // the speed as a fraction of normal
  bool keyFramesOnly = false;       // 16x and 32x
  bool paused = false;              // stepping a frame at a time
  bool soundAlone = false;          // the key's stream is the one heard (IP_TPS_PlaySound)
};
// IPC_OK; IPC_ERR_NO_PLAYER when no recording plays under the key.
LONG GetFilePlayState(void* key, FilePlayState* state);
}  // namespace camsdk
