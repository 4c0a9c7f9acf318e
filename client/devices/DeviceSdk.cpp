/*
 * Fills each entry of the stream-call table with an SDK function. The shared table is built on the
 * first call and returned by reference, so a replaced entry stays in force for later callers.
 */
#include "client/devices/DeviceSdk.h"

#include "platform/camsdk/NetSdk.h"

DeviceStreamSdk DefaultDeviceStreamSdk() {
  DeviceStreamSdk sdk{};
  sdk.RealPlayEx = &IP_NET_DVR_RealPlayEx;
  sdk.StopRealPlay = &IP_NET_DVR_StopRealPlay;
  sdk.StopRealPlayWithoutWait = &IP_NET_DVR_StopRealPlayWithoutWait;
  sdk.StartRecordEx = &IP_NET_DVR_StartRecordEx;
  sdk.StopRecord = &IP_NET_DVR_StopRecord;
  sdk.Login = &IP_NET_DVR_Login;
  sdk.Logout = &IP_NET_DVR_Logout;
  sdk.LogoutWithoutWait = &IP_NET_DVR_LogoutWithoutWait;
  return sdk;
}

DeviceStreamSdk& GetDeviceStreamSdk() {
  static DeviceStreamSdk sdk = DefaultDeviceStreamSdk();
  return sdk;
}
