// The statistics block the main worker thread posts to the main window with WM_CAPTURE_COUNTS every 500 ms.
// The data cache fills the two device counters (CDataCache::countDeviceStates); the worker fills the rest.
#pragma once

#include <cstdint>

struct _CAPTURE_COUNTS {
  int32_t queueLength = 0;      // items in the receive queue when the worker last looked
  int32_t onlineDevices = 0;    // cached devices whose state is not 0
  int32_t offlineDevices = 0;   // cached devices whose state is 0
  int32_t alarms = 0;
  int32_t faces = 0;
  int32_t recognisedFaces = 0;
};
