// CDeviceSelectTarget: what a sub-page of the device tabs offers to take the camera clicked in the device tree.
// The tabs hand the click to their current page when it is one.
#pragma once

struct _DEVICE_INFO;

class CDeviceSelectTarget {
 public:
  virtual ~CDeviceSelectTarget() = default;
  // device: the cache's record (UI thread); sameItem: the same tree item was clicked the previous time.
  // Returns 0; a null device is ignored.
  virtual int SelectDevice(_DEVICE_INFO* device, bool sameItem) = 0;
};
