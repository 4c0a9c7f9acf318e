// The records of a live stream as the camera SDK hands them to real-play data callbacks, and as the player layer
// reads them: the 1,360-byte stream header (data type 2), the video and audio frames (data types 0 and 1) with
// their 24-byte frame record, and the 24-byte client record a real play is opened with. Shared by the network
// layer, the player layer, camsim and the program.
//
// A stream is: one header, then frames. Video is H.264 in Annex B form (start codes); every key frame carries its
// SPS and PPS in front of the picture, so a decoder may start at any key frame. Audio is AAC, one ADTS frame per
// packet. Time stamps are milliseconds of the camera's wall clock (Unix epoch, UTC), the same for the video and
// the audio of one stream.
//
// Integers are little-endian. Texts are none. Every byte not named here is 0.
#pragma once

#include <cstddef>

#include "platform/win/types.h"

// Data types of a real-play data callback.
enum : LONG {
  IPC_STREAM_DATA_VIDEO = 0,   // one video frame; the frame record says whether it is a key frame
  IPC_STREAM_DATA_AUDIO = 1,   // one audio frame
  IPC_STREAM_DATA_HEADER = 2,  // the stream header, always IPC_STREAM_HEADER_SIZE bytes
};

// Codec values of the video and audio headers.
enum : LONG {
  IPC_CODEC_NONE = 0,
  IPC_CODEC_H264 = 1,  // Annex B
  IPC_CODEC_AAC = 2,   // ADTS frames
};

inline constexpr LONG IPC_STREAM_HEADER_SIZE = 1360;
inline constexpr LONG IPC_VIDEO_HEADER_SIZE = 536;
inline constexpr LONG IPC_AUDIO_HEADER_SIZE = 276;
inline constexpr LONG IPC_VIDEO_EXTRA_MAX = 248;  // SPS and PPS
inline constexpr LONG IPC_AUDIO_EXTRA_MAX = 64;   // AudioSpecificConfig
inline constexpr char IPC_STREAM_MAGIC[4] = {'T', 'V', 'S', 'H'};

#pragma pack(push, 1)

// What a video decoder needs to open the stream (the player's video header, IP_TPS_OpenStream type 0).
struct _IPC_VIDEO_HEADER {
  LONG Codec;                       // IPC_CODEC_H264
  LONG ExtraSize;                   // bytes of Extra in use
  BYTE Extra[IPC_VIDEO_EXTRA_MAX];  // SPS then PPS, each behind a 4-byte start code
  LONG Width;                       // pixels
  LONG Height;
  LONG BitRate;      // bits per second the encoder aims at; 0 unknown
  LONG FrameRate;    // frames per second; below 1 means unknown (the program then assumes 25)
  LONG KeyInterval;  // frames from one key frame to the next
  LONG Profile;      // H.264 profile_idc
  BYTE Reserved[IPC_VIDEO_HEADER_SIZE - 280];
};

// What an audio decoder needs (the player's audio header, IP_TPS_OpenStream type 1).
struct _IPC_AUDIO_HEADER {
  LONG Codec;  // IPC_CODEC_AAC, or IPC_CODEC_NONE
  LONG SampleRate;
  LONG Channels;
  LONG BitsPerSample;  // of the decoded samples
  LONG BitRate;
  LONG ExtraSize;
  BYTE Extra[IPC_AUDIO_EXTRA_MAX];  // AudioSpecificConfig
  BYTE Reserved[IPC_AUDIO_HEADER_SIZE - 88];
};

// The stream header: data type 2 of a real play; what a local recording is opened with.
struct _STREAM_HEADER {
  char Magic[4];       // IPC_STREAM_MAGIC
  LONG Version;        // 1
  LONG StreamType;     // the stream number the real play asked for
  LONG Channel;        // 0
  LONGLONG StartTime;  // time stamp of the stream's first frame, ms
  BYTE Reserved1[8];
  WORD VideoPresent;  // non-zero when the stream carries video
  WORD AudioPresent;  // non-zero when the stream carries audio
  _IPC_VIDEO_HEADER Video;
  _IPC_AUDIO_HEADER Audio;
  BYTE Reserved2[IPC_STREAM_HEADER_SIZE - 848];
};

// The record passed with every packet of a real play (the data callback's last argument).
struct _IPC_FRAME_RECORD {
  LONG KeyFrame;  // non-zero for a video key frame; 1 for audio and for the header
  LONG Reserved;
  LONGLONG TimeStamp;  // ms, the camera's clock
  void* User;          // the user value of the real play's client record; a subscriber may overwrite it
};

// The record a real play is opened with (IP_NET_DVR_RealPlayEx's client record, IP_NET_DVR_RealPlay's frame
// record): the SDK copies it and hands User back in every packet's frame record.
struct _IPC_CLIENT_RECORD {
  LONG Port;    // the camera's video port, as the program knows it
  LONG Mode;    // 1
  LONG Stream;  // stream number: 0 main, any other value the sub stream
  LONG Reserved;
  void* User;
};

// IP_NET_DVR_RealPlay's client information.
struct _IPC_PLAY_INFO {
  LONG Channel;
  LONG Mode;               // 1
  HWND Window;             // not used: the program draws through the player layer
  char* MultiCastAddress;  // not used
};

#pragma pack(pop)

static_assert(sizeof(_IPC_VIDEO_HEADER) == IPC_VIDEO_HEADER_SIZE);
static_assert(sizeof(_IPC_AUDIO_HEADER) == IPC_AUDIO_HEADER_SIZE);
static_assert(sizeof(_STREAM_HEADER) == IPC_STREAM_HEADER_SIZE);
static_assert(offsetof(_STREAM_HEADER, VideoPresent) == 32);
static_assert(offsetof(_STREAM_HEADER, AudioPresent) == 34);
static_assert(offsetof(_STREAM_HEADER, Video) == 36);
static_assert(offsetof(_STREAM_HEADER, Video) + offsetof(_IPC_VIDEO_HEADER, Width) == 292);
static_assert(offsetof(_STREAM_HEADER, Video) + offsetof(_IPC_VIDEO_HEADER, Height) == 296);
static_assert(offsetof(_STREAM_HEADER, Video) + offsetof(_IPC_VIDEO_HEADER, FrameRate) == 304);
static_assert(offsetof(_STREAM_HEADER, Audio) == 572);
static_assert(sizeof(_IPC_FRAME_RECORD) == 24);
static_assert(offsetof(_IPC_FRAME_RECORD, TimeStamp) == 8);
static_assert(offsetof(_IPC_FRAME_RECORD, User) == 16);
static_assert(sizeof(_IPC_CLIENT_RECORD) == 24);
static_assert(offsetof(_IPC_CLIENT_RECORD, User) == 16);

// (play handle, data type, data, size, frame record) -> ignored. The data is valid only during the call.
typedef LONG (*fRealDataCallBack)(LONGLONG lPlayHandle, LONG nDataType, char* pBuffer, LONG nSize,
                                  _IPC_FRAME_RECORD* pFrame);
