// The camera SDK's stream calls as the device sessions make them. The sessions call through this table so that
// every session of the program goes through one place; by default it holds the SDK's own calls, and a test may
// swap entries for recorders.
#pragma once

#include <cstdint>

#include "platform/camsdk/StreamRecords.h"
#include "platform/win/types.h"

// Stream numbers: 0 the main stream; any other number selects the sub-stream slot and goes to the SDK as given.
constexpr size_t kStreamHeaderBytes = IPC_STREAM_HEADER_SIZE;

struct DeviceStreamSdk {
  // (login handle, address, user, password, callback, client record, 1) -> play handle, 0 refused.
  typedef LONGLONG (*RealPlayFn)(LONGLONG loginHandle, const char* address, const char* user, const char* password,
                                 fRealDataCallBack callBack, const _IPC_CLIENT_RECORD* client, LONG mode);
  RealPlayFn RealPlayEx;
  // Returns once no further data callback of the stream runs.
  LONG (*StopRealPlay)(LONGLONG playHandle);
  LONG (*StopRealPlayWithoutWait)(LONGLONG playHandle);
  // (play handle, folder, file length, duration seconds, 2, stream number, 1) -> the SDK's result.
  LONG(*StartRecordEx)
  (LONGLONG playHandle, const char* folder, LONG fileLength, LONG duration, LONG mode, LONG stream, LONG flags);
  // Ends the plan recording of a stream; the stream goes on.
  LONG (*StopRecord)(LONGLONG playHandle);
  LONGLONG (*Login)(const char* address, LONG port, const char* user, const char* password, LONG reserved);
  LONG (*Logout)(LONGLONG loginHandle);
  LONG (*LogoutWithoutWait)(LONGLONG loginHandle);
};

// The table every session uses; tests may replace entries and restore them afterwards.
DeviceStreamSdk& GetDeviceStreamSdk();
// The SDK's own calls.
DeviceStreamSdk DefaultDeviceStreamSdk();
