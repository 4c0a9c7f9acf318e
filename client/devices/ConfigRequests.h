// The configuration window's requests carried out on one camera login: the interface operations of the remote
// configuration sheet and of the configuration bridge pass their calls here with their login handle. An
// observer, when given, hears each action before the camera does (a system control as the action it becomes:
// a decoder command as WriteAUXStringEx, a configuration file put or an upgrade as UploadMediaFile, any other
// passed-on command as SystemControl; ending an upgrade and fetching files are not repeated).
#pragma once

#include "platform/camsdk/ConfigManage.h"
#include "platform/win/types.h"

namespace configreq {

LONG SystemControl(LONGLONG handle, LONG command, LONG value, const char* data, CPtzActionInterface* observer);
// IP_NET_DVR_GetDVRConfig with a returned-size variable of its own, copied out when the pointer is given.
LONG GetDVRConfig(LONGLONG handle, LONG command, LONG channel, void* buffer, LONG size, LONG* returned);
// 0 without a call when both numbers are -1.
LONG UploadMediaFile(LONGLONG handle, LONG first, const char* file, const char* data, LONG second);

}  // namespace configreq
