#include "client/devices/DeviceSdk.h"

#include "platform/camsdk/NetSdk.h"

namespace {

// Real play is not part of the network layer yet: streams are refused.
LONGLONG RefuseRealPlay(LONGLONG, const char*, const char*, const char*, fRealDataCallBack, _IPC_CLIENT_RECORD*, LONG) {
  return 0;
}
LONG NoStop(LONGLONG) { return 0; }
LONG RefuseRecord(LONGLONG, const char*, LONG, LONG, LONG, LONG, LONG) { return IPC_ERR_INVALID_ARGUMENT; }

}  // namespace

DeviceStreamSdk DefaultDeviceStreamSdk() {
  DeviceStreamSdk sdk{};
  sdk.RealPlayEx = &RefuseRealPlay;
  sdk.StopRealPlay = &NoStop;
  sdk.StopRealPlayWithoutWait = &NoStop;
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
