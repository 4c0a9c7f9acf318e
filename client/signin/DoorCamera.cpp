/*
 * Chooses which door camera implementation callers get: the one set as override, otherwise the
 * SDK's.
 */
#include "client/signin/DoorCamera.h"

#include <atomic>

#include "client/signin/DoorCameraSdk.h"

namespace {

std::atomic<IDoorCamera*> g_override{nullptr};

}  // namespace

IDoorCamera& DoorCamera() {
  // Loaded once, so the null test and the use see the same pointer.
  IDoorCamera* calls = g_override.load();
  return calls != nullptr ? *calls : SdkDoorCamera();
}

void SetDoorCamera(IDoorCamera* calls) { g_override = calls; }
