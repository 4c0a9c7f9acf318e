// The cameras and groups the logged-in user reaches: the administrator every one; anyone else only those of
// their role's lists (sys_role_device, sys_role_organ, read into the data cache at login). Every page list,
// "all" and action on cameras that is not the administrator's alone asks here.
//
// Threads: any (the cache answers under its lock).
#pragma once

#include <cstdint>

#include "BaseClass/RecordQueries.h"
#include "platform/win/cstring.h"

// True when the logged-in user reaches the camera (its id, or its id text as the cache keys it).
bool RoleHoldsCamera(int64_t deviceId);
bool RoleHoldsCamera(const CString& deviceIdText);
// True when the logged-in user reaches the group.
bool RoleHoldsOrgan(int64_t organId);
// Every camera for the administrator; else the role's cameras, in id order.
CameraScope UserCameraScope();
