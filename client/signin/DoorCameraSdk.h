// The door camera calls over the camera SDK: a login per address, its live stream decoded by the SDK's player
// into the given window, and the display-finish callback after each drawn frame.
#pragma once

#include "client/signin/DoorCamera.h"

IDoorCamera& SdkDoorCamera();
