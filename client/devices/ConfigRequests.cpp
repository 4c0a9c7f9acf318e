/*
 * Carries out configuration requests on a camera login through the SDK's calls. A system control
 * is first turned into a plan by PlanSystemControl; the switch then makes the call its kind asks
 * for and returns the SDK's result, or 0 when there is nothing to do. The other two functions are
 * thin wrappers that settle an edge case before or after one SDK call.
 */
#include "client/devices/ConfigRequests.h"

#include "client/devices/ConfigBridgeModel.h"
#include "platform/camsdk/NetSdk.h"

namespace configreq {

LONG SystemControl(LONGLONG handle, LONG command, LONG value, const char* data, CPtzActionInterface* observer) {
  static constexpr const char* kDecoder = "DECODER_CONTROL_MESSAGE";
  const ControlPlan plan = PlanSystemControl(command, data);
  switch (plan.kind) {
    case ControlKind::kDecoder:
      if (observer != nullptr) observer->WriteAUXStringEx(kDecoder, command, value, data);
      return IP_NET_DVR_WriteAUXStringEx(handle, kDecoder, command, value, data);
    case ControlKind::kPutConfig:
      // The first argument tells the observer what is sent: 0 for a configuration file, 1 for an
      // upgrade.
      if (observer != nullptr) observer->UploadMediaFile(0, plan.path.c_str(), "", 0);
      return IP_NET_DVR_SetConfigFile(handle, plan.path.c_str());
    case ControlKind::kUpgrade:
      if (observer != nullptr) observer->UploadMediaFile(1, plan.path.c_str(), "", 0);
      return IP_NET_DVR_Upgrade(handle, plan.path.c_str());
    case ControlKind::kCloseUpgrade: return IP_NET_DVR_CloseUpgradeHandle(handle);
    case ControlKind::kGetFiles: {
      LONG result = 0;
      for (const FileGet& get : plan.gets) {
        // The loop does not stop on an earlier result; a later get overwrites it.
        result = get.type == 2 ? IP_NET_DVR_GetConfigFile(handle, get.savePath.c_str())
                               : IP_NET_DVR_GetFileByName(handle, get.type, get.name.c_str(), get.savePath.c_str());
      }
      return result;
    }
    case ControlKind::kPlain:
      if (observer != nullptr) observer->SystemControl(command, value, data);
      return IP_NET_DVR_SystemControl(handle, command, value, data);
    case ControlKind::kNothing: break;
  }
  return 0;
}

LONG GetDVRConfig(LONGLONG handle, LONG command, LONG channel, void* buffer, LONG size, LONG* returned) {
  // The SDK gets a valid pointer even when the caller passes null, and a call that writes no size
  // reports 0.
  LONG own = 0;
  const LONG result = IP_NET_DVR_GetDVRConfig(handle, command, channel, buffer, size, &own);
  if (returned != nullptr) *returned = own;
  return result;
}

LONG UploadMediaFile(LONGLONG handle, LONG first, const char* file, const char* data, LONG second) {
  // Both must be -1: first -1 with second 0 still goes to the SDK.
  if (first == -1 && second == -1) return 0;
  return IP_NET_DVR_UploadMediaFile(handle, file, first, data, second);
}

}  // namespace configreq
