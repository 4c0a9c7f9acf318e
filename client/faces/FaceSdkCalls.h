// The camera SDK calls of the face library, behind one seam so that tests can record them: the auxiliary
// string request (752, 753, 754, 759, 761) and the send buffer's fill level that paces the import.
#pragma once

#include <cstdint>

class CFaceSdkCalls {
 public:
  virtual ~CFaceSdkCalls() = default;
  // IP_NET_DVR_WriteAUXStringEx with sub command 0.
  virtual long WriteAuxString(int64_t loginHandle, const char* messageType, long command, const char* body);
  // IP_NET_DVR_GetSendBufferSize.
  virtual long SendBufferSize(int64_t loginHandle);
  // The calls into the camera SDK itself.
  static CFaceSdkCalls& Real();
};
