// The camera SDK's network layer: the calls, callbacks, records and codes the program uses to reach cameras.
//
// How it behaves:
// - Callbacks run on the layer's own threads, never on the caller's. Their data is valid only during the call
//   and always followed by a NUL byte (not counted in the length). A callback may call back into the layer;
//   no call made from a callback waits for a callback thread (a blocking logout made there only asks).
// - Each callback kind keeps a list of (callback, user value); setting a callback for a user value replaces that
//   handler, a null callback detaches it, handlers of other user values stay. Once a detach made outside a
//   callback returns, that handler is not running and is not called again.
// - IP_NET_DVR_Login returns a handle at once and connects in the background; the progress follows as status
//   events 0-5. With automatic reconnection a lost connection reports event 3 (offline) and, once the camera
//   answers again, event 4 (online); subscriptions are sent again after every login.
// - Sends return at once: 0 accepted, IPC_ERR_NOT_LOGGED_IN for a handle that is not logged in, other negative
//   codes for refusals. Answers arrive later as auxiliary replies: (handle, status << 24 | command, text).
// - After IP_NET_DVR_Cleanup no callback arrives.
#pragma once

#include <cstddef>

#include "platform/camsdk/StreamRecords.h"
#include "platform/win/types.h"

// Status event codes (second argument of the status-event callback).
enum : LONG {
  IPC_EVENT_CONNECTING = 0,
  IPC_EVENT_CONNECTED = 1,
  IPC_EVENT_CONNECT_FAILED = 2,
  IPC_EVENT_NETWORK_ERROR = 3,  // an established connection was lost
  IPC_EVENT_LOGIN_OK = 4,
  IPC_EVENT_LOGIN_FAILED = 5,
  IPC_EVENT_TALK_ON = 6,   // two-way talk started
  IPC_EVENT_TALK_OFF = 7,  // two-way talk ended (stopped, or the connection was lost)
  IPC_EVENT_DOWNLOAD_OK = 16,
  IPC_EVENT_DOWNLOAD_FAILED = 17,
  IPC_EVENT_PTZ_TEXT = 21,   // a text report of the camera (the preset list): text, not terminated within length
  IPC_EVENT_ALARM = 23,      // data: one _IPC_ALARM_RECORD
  IPC_EVENT_RECORD_STATE = 43,  // a plan recording could not be written and stopped: <RecordState ... />
  IPC_EVENT_TALK_BUSY = 35,  // talk refused: the camera talks with another client
  IPC_EVENT_TALK_BAD_PARAMETERS = 36,  // talk refused: the camera cannot take the request
  IPC_EVENT_TALK_AUDIO_DISABLED = 37,  // talk refused: the camera's audio is switched off
  IPC_EVENT_UPLOAD_PROGRESS = 54,      // data: <UploadProgress start=".." filesize=".." />
  IPC_EVENT_DOWNLOAD_PROGRESS = 55,    // data: <DownloadProgress start=".." filesize=".." />
  IPC_EVENT_DOWNLOAD_RESTART = 56,     // the connection was lost during a download, which starts over
  IPC_EVENT_UPLOAD_RESULT = 57,        // the camera's answer to an upload: <UploadResult status=".." /> (0 taken)
  IPC_EVENT_REPORT = 200,              // capture report without picture data
  IPC_EVENT_REPORT_PICTURES = 201,     // capture report: XML, NUL, 3 bytes, "datalen" picture bytes
  IPC_EVENT_DOWNLOAD_START = 202,
};

// Result codes.
enum : LONG {
  IPC_OK = 0,
  IPC_ERR_NOT_LOGGED_IN = -8999996,
  IPC_ERR_RECORD_STOP = -8999968,
  IPC_ERR_NO_ADMIN_RIGHTS = -10000123,
  IPC_ERR_NOT_INITIALISED = -8999901,
  IPC_ERR_INVALID_ARGUMENT = -8999902,
  IPC_ERR_SEND_QUEUE_FULL = -8999903,
  IPC_ERR_OPEN_FILE = -8999904,
  IPC_ERR_FILE_SIZE = -8999905,
  IPC_ERR_BUSY = -8999906,
  IPC_ERR_NO_ANSWER = -8999907,
  IPC_ERR_REFUSED = -8999908,
  IPC_ERR_NETWORK = -8999909,
};

// Auxiliary reply values: the command in the low 24 bits, the camera's status in the top 8.
inline constexpr DWORD IPC_REPLY_COMMAND(DWORD value) { return value & 0x00FFFFFFu; }
inline constexpr DWORD IPC_REPLY_STATUS(DWORD value) { return value >> 24; }
inline constexpr DWORD IPC_MAKE_REPLY_VALUE(LONG status, LONG command) {
  return (DWORD(status & 0xFF) << 24) | (DWORD(command) & 0x00FFFFFFu);
}

#pragma pack(push, 1)

// One account of a camera as its search record lists it.
struct _IPC_ACCOUNT {
  char UserName[40];
  char Password[40];
  char Group[32];  // "Administrator", ...
  char Status[8];  // "Enable" or "Disable"
};
static_assert(sizeof(_IPC_ACCOUNT) == 120);

// One camera found by the LAN search (4,328 bytes); also what the address change and restore take. Texts are
// narrow and NUL-terminated; integers 32-bit little-endian.
struct _IPC_SEARCH_RECORD {
  char SerialNumber[32];
  char DeviceType[32];
  LONG AccountCount;
  _IPC_ACCOUNT Accounts[20];
  LONG Reserved1;
  LONG MediaPort;
  LONG AddedByAddress;  // 1 in records made by address
  LONG ControlPort;     // the port of IP_NET_DVR_Login
  LONG WebPort;
  char MacAddress[256];  // the network block (2488 - 4027) starts here
  LONG Dhcp;
  char IpAddress[256];
  char SubnetMask[256];
  char Gateway[256];
  char Dns1[256];
  char Dns2[256];
  LONG Reserved2;
  LONG RecordVersion;  // up to 1001 the record ends at UserData
  char CloudId[32];
  char UserData[260];
};

// The alarm types of an alarm record (AlarmType), each with the subscription kind that asks for it.
enum : LONG {
  IPC_ALARM_TYPE_IO_INPUT = 1,  // an alarm input of the camera switched ("IO_ALARM")
  IPC_ALARM_TYPE_MOTION = 2,    // motion detected in the picture ("MOTION_ALARM")
};
inline constexpr LONG IPC_ALARM_TYPES[] = {IPC_ALARM_TYPE_IO_INPUT, IPC_ALARM_TYPE_MOTION};

// The alarm record of status event 23 (168 bytes).
struct _IPC_ALARM_RECORD {
  LONG Year;
  LONG Month;
  LONG Day;
  LONG Reserved;
  LONG Hour;
  LONG Minute;
  LONG Second;
  LONG AlarmType;
  LONG Flag;
  LONG Level;
  char Info[128];
};

#pragma pack(pop)

static_assert(sizeof(_IPC_SEARCH_RECORD) == 4328);
static_assert(offsetof(_IPC_SEARCH_RECORD, DeviceType) == 32);
static_assert(offsetof(_IPC_SEARCH_RECORD, AccountCount) == 64);
static_assert(offsetof(_IPC_SEARCH_RECORD, Accounts) == 68);
static_assert(offsetof(_IPC_SEARCH_RECORD, Reserved1) == 2468);
static_assert(offsetof(_IPC_SEARCH_RECORD, MediaPort) == 2472);
static_assert(offsetof(_IPC_SEARCH_RECORD, AddedByAddress) == 2476);
static_assert(offsetof(_IPC_SEARCH_RECORD, ControlPort) == 2480);
static_assert(offsetof(_IPC_SEARCH_RECORD, WebPort) == 2484);
static_assert(offsetof(_IPC_SEARCH_RECORD, MacAddress) == 2488);
static_assert(offsetof(_IPC_SEARCH_RECORD, Dhcp) == 2744);
static_assert(offsetof(_IPC_SEARCH_RECORD, IpAddress) == 2748);
static_assert(offsetof(_IPC_SEARCH_RECORD, SubnetMask) == 3004);
static_assert(offsetof(_IPC_SEARCH_RECORD, Gateway) == 3260);
static_assert(offsetof(_IPC_SEARCH_RECORD, Dns1) == 3516);
static_assert(offsetof(_IPC_SEARCH_RECORD, Dns2) == 3772);
static_assert(offsetof(_IPC_SEARCH_RECORD, Reserved2) == 4028);
static_assert(offsetof(_IPC_SEARCH_RECORD, RecordVersion) == 4032);
static_assert(offsetof(_IPC_SEARCH_RECORD, CloudId) == 4036);
static_assert(offsetof(_IPC_SEARCH_RECORD, UserData) == 4068);

static_assert(sizeof(_IPC_ALARM_RECORD) == 168);
static_assert(offsetof(_IPC_ALARM_RECORD, Hour) == 16);
static_assert(offsetof(_IPC_ALARM_RECORD, AlarmType) == 28);
static_assert(offsetof(_IPC_ALARM_RECORD, Flag) == 32);
static_assert(offsetof(_IPC_ALARM_RECORD, Level) == 36);
static_assert(offsetof(_IPC_ALARM_RECORD, Info) == 40);

inline constexpr LONG IPC_SEARCH_RECORD_SIZE = sizeof(_IPC_SEARCH_RECORD);
inline constexpr LONG IPC_SEARCH_RECORD_SHORT_SIZE = 4068;  // a record of version 1001 or lower
inline constexpr size_t IPC_NETWORK_BLOCK_OFFSET = 2488;
inline constexpr size_t IPC_NETWORK_BLOCK_SIZE = 1540;

// (login handle, event code, data, length, user value) -> ignored.
typedef LONG (*fStatusEventCallBack)(LONGLONG lLoginHandle, LONG nEvent, char* pData, LONG nLength, void* pUser);
// (login handle, status << 24 | command, reply text, length, user value) -> ignored.
typedef LONG (*fAUXResponseCallBack)(LONGLONG lLoginHandle, DWORD dwValue, char* pData, LONG nLength, void* pUser);
// (reserved 0, the status the camera answered with, one 4,328-byte search record, user value) -> ignored.
typedef LONG (*fSearchStatusCallBack)(LONGLONG lReserved, LONG nStatus, char* pRecord, void* pUser);

// Life cycle.
BOOL IP_NET_DVR_Init();
BOOL IP_NET_DVR_Cleanup();
// (login handle or 0 for every login and the default of new ones, enable).
LONG IP_NET_DVR_SetAutoReconnect(LONGLONG lLoginHandle, LONG bEnable);

// Callbacks.
LONG IP_NET_DVR_SetStatusEventCallBack(fStatusEventCallBack pCallBack, void* pUser);
LONG IP_NET_DVR_SetAUXResponseCallBack(fAUXResponseCallBack pCallBack, void* pUser);
LONG IP_NET_DVR_SetSearchStatusCallBack(fSearchStatusCallBack pCallBack, void* pUser);

// Login: a handle at once (0: not initialised or no address); the outcome follows as status events.
LONGLONG IP_NET_DVR_Login(const char* sAddress, LONG nPort, const char* sUser, const char* sPassword, LONG nReserved);
// Ends the login; returns when no further callback for it runs (from a callback it only asks).
LONG IP_NET_DVR_Logout(LONGLONG lLoginHandle);
LONG IP_NET_DVR_LogoutWithoutWait(LONGLONG lLoginHandle);

// Subscriptions, kept by the login and sent again after every login: alarm kinds as a comma list
// ("IO_ALARM,MOTION_ALARM,AI_FACEDETECT_REPORT"); report kinds as "0" followed by (kind, report code) pairs.
LONG IP_NET_DVR_SetRecvIPCAlarmType(LONGLONG lLoginHandle, LONG nChannel, const char* sAlarmTypes);
LONG IP_NET_DVR_SetRecvReportTypeList(LONGLONG lLoginHandle, const char* sReportTypes);
// The layer sets the clock of every logged-in camera whose time differs from this computer's by more than
// nAllowedDiff seconds, at login and then every nIntervalSeconds.
LONG IP_NET_DVR_SetTimeSync(LONG bEnable, LONG nAllowedDiff, LONG nIntervalSeconds);

// Commands; every answer comes as an auxiliary reply with the same command.
LONG IP_NET_DVR_WriteAUXStringEx(LONGLONG lLoginHandle, const char* sMessageType, LONG nCommand, LONG nSubCommand,
                                 const char* sText);
// The request text is the buffer's text (up to its NUL, within nBufferSize when that is positive); *pReturned
// is set to 0: the block arrives as a reply.
LONG IP_NET_DVR_GetDVRConfig(LONGLONG lLoginHandle, LONG nCommand, LONG nChannel, void* pBuffer, LONG nBufferSize,
                             LONG* pReturned);
// nSize 0 or less: the data is a NUL-terminated text.
LONG IP_NET_DVR_SetDVRConfig(LONGLONG lLoginHandle, LONG nCommand, LONG nChannel, const void* pData, LONG nSize);
LONG IP_NET_DVR_PTZControlEx(LONGLONG lLoginHandle, const char* sText);
LONG IP_NET_DVR_SystemControl(LONGLONG lLoginHandle, LONG nCommand, LONG nValue, const char* sData);
// Sends nSize bytes of pData under the name sFile, or, without data, the file sFile itself; progress as event 54.
// nChannel is the kind of upload: 0 the camera's configuration, 1 a firmware upgrade, any other value a media file.
LONG IP_NET_DVR_UploadMediaFile(LONGLONG lLoginHandle, const char* sFile, LONG nChannel, const char* pData, LONG nSize);
// Copies the device information XML the camera gave at login (NUL-terminated, cut to the buffer).
LONG IP_NET_DVR_GetDeviceInfo(LONGLONG lLoginHandle, char* pBuffer, LONG nSize);
// Number of messages waiting to be sent on the login.
LONG IP_NET_DVR_GetSendBufferSize(LONGLONG lLoginHandle);
LONG IP_NET_DVR_SetFastUploadMode(LONGLONG lLoginHandle, LONG bEnable);

// Two-way talk with the camera of a login. Start: 0 asked (the outcome comes as event 6, or 35/36/37); the four
// further arguments are the SDK's and passed as 0. Stop: 0 asked (event 7 follows when talk was on). IsAudioTalkOn:
// 1 while talk is on, else 0.
LONG IP_NET_DVR_StartVoiceCom(LONGLONG lLoginHandle, LONG nReserved1, LONG nReserved2, LONG nReserved3,
                              LONG nReserved4);
LONG IP_NET_DVR_StopVoiceCom(LONGLONG lLoginHandle);
LONG IP_NET_DVR_IsAudioTalkOn(LONGLONG lLoginHandle);

// PTZ. A movement or lens command (speeds 0-10) runs until command 26 (stop) with speeds 0. Presets: 39 go, 8 set
// the present position, 9 delete. The answers are the camera's; the program sees none (the preset list, asked with
// IP_NET_DVR_PTZControlEx "<xml><cmd>GetPresetList</cmd></xml>", comes as event 21).
LONG IP_NET_DVR_PTZControl(LONGLONG lLoginHandle, LONG nCommand, LONG nHorizontalSpeed, LONG nVerticalSpeed);
LONG IP_NET_DVR_PTZPreset(LONGLONG lLoginHandle, LONG nCommand, LONG nPreset);

// Files. Uploads report event 54 and then the camera's answer, 57; downloads 202, 55, 56 and then 16 or 17.
// 0: accepted and started.
LONG IP_NET_DVR_Upgrade(LONGLONG lLoginHandle, const char* sFilePath);
LONG IP_NET_DVR_SetConfigFile(LONGLONG lLoginHandle, const char* sFilePath);
LONG IP_NET_DVR_CloseUpgradeHandle(LONGLONG lLoginHandle);
LONG IP_NET_DVR_GetFileByName(LONGLONG lLoginHandle, LONG nFileType, const char* sRemoteName, const char* sLocalPath);
LONG IP_NET_DVR_GetConfigFile(LONGLONG lLoginHandle, const char* sLocalPath);
// Logs in on its own, fetches one JPEG and writes it to sFile; blocks. nPort 0: the port the search reported
// for that address, else the default. 0 on success, negative: no picture.
LONG IP_NET_DVR_CaptureJPEGPictureWithIp(const char* sAddress, LONG nPort, LONG nChannel, LONG nQuality,
                                         const char* sUser, const char* sPassword, const char* sFile);

// Real play (records and data types in StreamRecords.h). A stream connects on its own beside its login and hands
// every packet to the callback on a thread of its own: first the 1,360-byte stream header (type 2), then video
// (type 0) and audio (type 1) frames. The frame record's User is the client record's User on every call. A lost
// stream connects again (and sends a new header) while the play runs. Logging the login out ends its streams;
// their handles stay valid for the stop calls.
// (login handle, address, user, password, callback, client record, 1) -> play handle; 0 when the login is not
// logged in or an argument is missing. The address is the login's, plain or in the TPS form "tps://<address>"
// (both reach the same stream: the stream always connects where its login is); a user name given replaces the
// login's account.
// With IPC_PLAY_WITHOUT_LOGIN in place of a login handle the play needs no login: it connects to the address
// given (plain or TPS form) at the control port the LAN search found for that address, else at the client
// record's port, with the account given (a user name is then required).
// The stream number IPC_NVR_CHANNEL_STREAM | channel asks a recorder for the live stream of its channel.
LONGLONG IP_NET_DVR_RealPlayEx(LONGLONG lLoginHandle, const char* sAddress, const char* sUser, const char* sPassword,
                               fRealDataCallBack pCallBack, const _IPC_CLIENT_RECORD* pClient, LONG nReserved);
// (login handle, client information, callback, frame record, 1): the stream number is the frame record's (the
// information's channel without one); the login's account.
LONGLONG IP_NET_DVR_RealPlay(LONGLONG lLoginHandle, const _IPC_PLAY_INFO* pInfo, fRealDataCallBack pCallBack,
                             const _IPC_CLIENT_RECORD* pFrame, LONG nReserved);
// Asks the stream to end and returns at once; the handle stays valid for IP_NET_DVR_StopRealPlay.
LONG IP_NET_DVR_StopRealPlayWithoutWait(LONGLONG lPlayHandle);
// Ends the stream and frees the handle; returns when no further data callback of it runs (called on an SDK thread
// it only asks). IPC_ERR_INVALID_ARGUMENT for an unknown handle.
LONG IP_NET_DVR_StopRealPlay(LONGLONG lPlayHandle);

// Plays that need no login (IP_NET_DVR_RealPlayEx) and the stream numbers of a recorder's channels.
inline constexpr LONGLONG IPC_PLAY_WITHOUT_LOGIN = -0x75BCD15;
inline constexpr LONG IPC_NVR_CHANNEL_STREAM = 0x20100;

// Plan recording of a running real play (see PlanRecorder.h): files of nFileSeconds into day folders of sFolder
// for at most nDuration seconds. IPC_OK started (a repeated start with the same settings changes nothing, other
// settings restart it); IPC_ERR_INVALID_ARGUMENT for an unknown handle, a missing folder or a length below 1. The
// recording ends with its stream (stop, logout, cleanup) and closes its file; a file that cannot be written ends
// it with status event 43 of the login. nMode and nFlags are not used.
LONG IP_NET_DVR_StartRecordEx(LONGLONG lPlayHandle, const char* sFolder, LONG nFileSeconds, LONG nDuration,
                              LONG nMode, LONG nStream, LONG nFlags);
// The same for the main stream, as the test tools start it: (play, folder, seconds per file, total seconds).
LONG IP_NET_DVR_StartRecord(LONGLONG lPlayHandle, const char* sFolder, LONG nFileSeconds, LONG nDuration);
// Ends the plan recording of the play; the stream goes on. IPC_ERR_INVALID_ARGUMENT when none runs.
LONG IP_NET_DVR_StopRecord(LONGLONG lPlayHandle);

// Local recording of a stream the program feeds itself: one .mp4 file (sPath, narrow) opened with the stream's
// 1,360-byte header. A handle (non-zero) while it records; 0 when the header has no H.264 video or the file
// cannot be created. The other arguments are not used.
LONGLONG IP_NET_DVR_StartRecordStream(const BYTE* pHeader, const char* sPath, LONG nReserved1, LONG nReserved2,
                                      LONG nMode, LONG nStream, LONG nReserved3);
// One frame (bVideo 1: video with nKeyFrame; 0: audio). IPC_OK; IPC_ERR_RECORD_STOP once the file can no longer
// be written (disk full, write error): the file is closed and the caller stops; IPC_ERR_INVALID_ARGUMENT for an
// unknown handle.
LONG IP_NET_DVR_InputRecordStream(LONGLONG lRecordHandle, const BYTE* pData, LONG nSize, LONG bVideo, LONG nKeyFrame,
                                  LONGLONG nTimeStamp);
// Closes the file and frees the handle.
LONG IP_NET_DVR_StopRecordStream(LONGLONG lRecordHandle);

// LAN search and changes by serial number (no login). Search records carry no account passwords; a change or
// restore names in the record's accounts the administrator account and password to prove it with (the first
// account with a password), and the layer sends a proof, never the password: the camera's refusal of the proof is
// -2.
LONG IP_NET_DVR_StartSearchIPC();
LONG IP_NET_DVR_StopSearchIPC();
LONG IP_NET_DVR_ModifyIPCBySN(const char* pRecord, LONG nSize);
LONG IP_NET_DVR_RestoreIPCEx(LONG nStatus, const char* pRecord, LONG nSize);
// This computer's network: 0 address, 1 subnet mask, 2 gateway, 3 first DNS server, 4 second DNS server.
LONG IP_NET_DVR_GetNetworkParam(LONG nIndex, char* pBuffer, LONG nSize);
// The buffer holds a camera's serial number; on return, a free address of this computer's subnet for it.
LONG IP_NET_DVR_GetOneIPAddress(char* pBuffer, LONG nSize);
