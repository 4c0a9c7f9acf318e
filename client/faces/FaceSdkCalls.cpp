/*
 * Forwards the face library's camera calls to the SDK and returns its results unchanged.
 */
#include "client/faces/FaceSdkCalls.h"

#include "platform/camsdk/NetSdk.h"

long CFaceSdkCalls::WriteAuxString(int64_t loginHandle, const char* messageType, long command, const char* body) {
  return IP_NET_DVR_WriteAUXStringEx(loginHandle, messageType, static_cast<LONG>(command), 0, body);
}

long CFaceSdkCalls::SendBufferSize(int64_t loginHandle) { return IP_NET_DVR_GetSendBufferSize(loginHandle); }

CFaceSdkCalls& CFaceSdkCalls::Real() {
  // Built on first use and shared by later callers.
  static CFaceSdkCalls calls;
  return calls;
}
