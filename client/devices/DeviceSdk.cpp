#include "client/devices/DeviceSdk.h"

#include "platform/camsdk/NetSdk.h"

namespace {

// Recording to files is not part of the network layer yet: a start is refused.
LONG RefuseRecord(LONGLONG, const char*, LONG, LONG, LONG, LONG, LONG) { return IPC_ERR_INVALID_ARGUMENT; }

}  // namespace

DeviceStreamSdk DefaultDeviceStreamSdk() {
  DeviceStreamSdk sdk{};
  sdk.RealPlayEx = &IP_NET_DVR_RealPlayEx;
  sdk.StopRealPlay = &IP_NET_DVR_StopRealPlay;
  sdk.StopRealPlayWithoutWait = &IP_NET_DVR_StopRealPlayWithoutWait;
  sdk.StartRecordEx = &RefuseRecord;
  sdk.Login = &IP_NET_DVR_Login;
  sdk.Logout = &IP_NET_DVR_Logout;
  sdk.LogoutWithoutWait = &IP_NET_DVR_LogoutWithoutWait;
  return sdk;
}

DeviceStreamSdk& GetDeviceStreamSdk() {
  static DeviceStreamSdk sdk = DefaultDeviceStreamSdk();
  return sdk;
}
