/* PPPP_API: P2P sessions to cameras, addressed by camera id, carrying bytes on eight numbered channels.
 *
 * Transport: one TCP connection per session, the channels framed over it. The server string given to
 * PPPP_Connect says where a camera id is reached:
 *
 *     "CAMERA-ID=HOST:PORT[;CAMERA-ID=HOST:PORT...]"
 *
 * HOST is a numeric IPv4 address, PORT 1-65535; blanks around entries are ignored. A camera id is 1 to
 * PPPP_MAX_ID_LENGTH printable ASCII characters other than blank, '=' and ';', matched exactly. The device side
 * (PPPP_Device.h) checks the id and the connect key; the key itself never travels, only a keyed proof of it.
 *
 * Handles are ints >= 0 and are never reused within a process. Negative results are the codes below.
 * Every call is thread-safe.
 */
#ifndef PLATFORM_PPPP_PPPP_API_H
#define PLATFORM_PPPP_PPPP_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define ERROR_PPPP_SUCCESSFUL 0
/* No socket, thread or memory for a new session, locally or on the device. Closing idle sessions may help. */
#define ERROR_PPPP_OUT_OF_RESOURCES (-18)
/* PPPP_Initialize has not been called, or PPPP_DeInitialize ran since. */
#define ERROR_PPPP_NOT_INITIALIZED (-3001)
/* PPPP_Initialize while already initialized; nothing changes. */
#define ERROR_PPPP_ALREADY_INITIALIZED (-3002)
/* PPPP_Read: the time-out passed before the wanted size arrived (the size tells what did). PPPP_Connect: the
 * device did not answer within the connect time-out. */
#define ERROR_PPPP_TIME_OUT (-3003)
/* The camera id is malformed, or the device at the address answers to another id. */
#define ERROR_PPPP_INVALID_ID (-3004)
/* A null pointer, a negative size, a channel above 7 or a text longer than allowed. */
#define ERROR_PPPP_INVALID_PARAMETER (-3005)
/* The server string has no address for the camera id, or nothing accepts connections there. */
#define ERROR_PPPP_DEVICE_NOT_ONLINE (-3006)
/* The server string is empty or one of its entries is malformed. */
#define ERROR_PPPP_INVALID_SERVER_STRING (-3007)
/* The device refused the connect key. */
#define ERROR_PPPP_INVALID_KEY (-3008)
/* The handle was never given out by PPPP_Connect. */
#define ERROR_PPPP_INVALID_SESSION_HANDLE (-3009)
/* PPPP_Connect_Break aborted the connect. */
#define ERROR_PPPP_USER_CONNECT_BREAK (-3010)
/* The connection broke without an orderly close (reset by the peer or a network error); reads still hand
 * out what had arrived before. */
#define ERROR_PPPP_SESSION_LOST (-3013)
/* The session was closed: by the device (reads first hand out what had arrived), or by PPPP_ForceClose or
 * PPPP_DeInitialize (every read returns at once; later calls with the handle get this code too). */
#define ERROR_PPPP_SESSION_CLOSED (-3014)
/* PPPP_Write: PPPP_WRITE_QUEUE_LIMIT bytes already wait to be sent on this session; try again later. */
#define ERROR_PPPP_BUFFER_FULL (-3015)
/* The peer sent something that is not this protocol (bad handshake, bad frame header). */
#define ERROR_PPPP_PROTOCOL (-3016)
/* The session table is full (the limit of PPPP_Initialize), or the device takes no more sessions. */
#define ERROR_PPPP_MAX_SESSION (-3017)

#define PPPP_CHANNEL_COUNT 8
#define PPPP_MAX_ID_LENGTH 31
#define PPPP_MAX_KEY_LENGTH 64
/* PPPP_Read's time-out for "wait without limit". */
#define PPPP_WAIT_FOREVER 0xFFFFFFFFu
/* Session limit when PPPP_Initialize is given 0. */
#define PPPP_DEFAULT_MAX_SESSIONS 256u
/* Bytes that may wait to be sent on one session before PPPP_Write refuses more. */
#define PPPP_WRITE_QUEUE_LIMIT (4u * 1024u * 1024u)

/* Session modes reported in PPPP_SessionInfo.mode. */
#define PPPP_MODE_DIRECT 0
#define PPPP_MODE_RELAY 1
#define PPPP_MODE_OTHER 2

/* Session roles reported in PPPP_SessionInfo.role. */
#define PPPP_ROLE_CLIENT 0
#define PPPP_ROLE_DEVICE 1

/* The session record of PPPP_Check: 92 bytes, no padding. Addresses and ports are in network byte order. */
#pragma pack(push, 1)
typedef struct PPPP_SessionInfo {
  int32_t handle;                        /*  0: the session handle */
  int32_t status;                        /*  4: 0 while open, else the code reads end with */
  char cameraId[PPPP_MAX_ID_LENGTH + 1]; /*  8: the camera id, zero-terminated */
  uint32_t remoteAddr;                   /* 40: IPv4 address of the peer */
  uint16_t remotePort;                   /* 44 */
  uint16_t localPort;                    /* 46 */
  uint32_t localAddr;                    /* 48 */
  uint32_t connectTime;                  /* 52: ms from the connect call to the open session */
  uint32_t connectTimeDirect;            /* 56: the same when the mode is direct, else 0 */
  uint32_t connectTimeRelay;             /* 60: the same when the mode is relay, else 0 */
  uint32_t aliveTime;                    /* 64: ms since the session opened */
  uint8_t reserved1[20];                 /* 68: zero */
  uint8_t role;                          /* 88: PPPP_ROLE_CLIENT or PPPP_ROLE_DEVICE */
  uint8_t mode;                          /* 89: PPPP_MODE_DIRECT, PPPP_MODE_RELAY or PPPP_MODE_OTHER */
  uint8_t wakeUp;                        /* 90: 1 when opened by PPPP_WakeUp_And_Connect */
  uint8_t reserved2;                     /* 91: zero */
} PPPP_SessionInfo;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(PPPP_SessionInfo) == 92, "the session record is 92 bytes");
static_assert(offsetof(PPPP_SessionInfo, connectTime) == 52 && offsetof(PPPP_SessionInfo, connectTimeDirect) == 56 &&
                  offsetof(PPPP_SessionInfo, connectTimeRelay) == 60 && offsetof(PPPP_SessionInfo, mode) == 89,
              "callers read the connect times and the mode at fixed offsets");
#else
_Static_assert(sizeof(PPPP_SessionInfo) == 92, "the session record is 92 bytes");
#endif

/* Debug output settings; accepted and kept. The library writes no diagnostic output of its own. */
int32_t PPPP_Config_Debug(int32_t output, int32_t level);

/* Sets the library up. initString is reserved (null or empty). maxSessions bounds the sessions not yet released
 * by PPPP_ForceClose, connects in progress included (a session the device closed still counts); 0 means
 * PPPP_DEFAULT_MAX_SESSIONS. The environment variable TELVANE_PPPP_MAX_SESSIONS
 * can only lower it; TELVANE_PPPP_CONNECT_TIMEOUT_MS replaces the connect time-out (default 10000 ms). */
int32_t PPPP_Initialize(const char* initString, uint32_t maxSessions);

/* Closes every session (their reads return ERROR_PPPP_SESSION_CLOSED), aborts connects in progress and waits
 * for them to return. */
int32_t PPPP_DeInitialize(void);

/* The version as bytes major.minor.patch.build, major in the top byte. */
uint32_t PPPP_GetAPIVersion(void);

/* Opens a session to the camera: a handle >= 0, or a negative code. connectFlags and localPort are reserved
 * (any value; 0 for the port). connectKey (up to PPPP_MAX_KEY_LENGTH characters, null = empty) must match the
 * device's key when the device has one. Blocks until the session is open, the connect time-out passes or
 * PPPP_Connect_Break aborts it. */
int32_t PPPP_Connect(const char* cameraId, uint8_t connectFlags, uint16_t localPort, const char* serverString,
                     const char* connectKey);

/* As PPPP_Connect, and asks a sleeping device to wake up for the session. */
int32_t PPPP_WakeUp_And_Connect(const char* cameraId, uint8_t connectFlags, uint16_t localPort,
                                const char* serverString, const char* connectKey);

/* Fills *info (may be null) and returns 0 while the session is open; once it is closed or lost, returns the
 * code its reads end with (the record is still filled). */
int32_t PPPP_Check(int32_t session, PPPP_SessionInfo* info);

/* Bytes of the channel still waiting to be sent (*writeSize) and received but not yet read (*readSize);
 * either pointer may be null. Returns 0, or the session's end code once it is closed or lost. */
int32_t PPPP_Check_Buffer(int32_t session, uint8_t channel, uint32_t* writeSize, uint32_t* readSize);

/* Reads exactly *size bytes of the channel, waiting at most timeoutMs (PPPP_WAIT_FOREVER: no limit).
 * Returns 0 with *size unchanged when they are all there; ERROR_PPPP_TIME_OUT with *size set to the bytes
 * that did arrive (they are consumed); once the session is closed or lost and its bytes handed out, its end
 * code with *size set to the last bytes (possibly 0). */
int32_t PPPP_Read(int32_t session, uint8_t channel, char* buffer, int32_t* size, uint32_t timeoutMs);

/* Queues size bytes for the channel and returns size at once; ERROR_PPPP_BUFFER_FULL when the session's queue
 * is full, the session's end code when it is closed or lost. */
int32_t PPPP_Write(int32_t session, uint8_t channel, const char* buffer, int32_t size);

/* Closes the session now: pending writes are dropped, blocked reads return ERROR_PPPP_SESSION_CLOSED, the
 * handle is released. */
int32_t PPPP_ForceClose(int32_t session);

/* Aborts every connect to this camera id that is in progress now; they return ERROR_PPPP_USER_CONNECT_BREAK.
 * A connect that starts afterwards is not affected. Returns 0 (also when none was running). */
int32_t PPPP_Connect_Break(const char* cameraId);

#ifdef __cplusplus
}
#endif

#endif
